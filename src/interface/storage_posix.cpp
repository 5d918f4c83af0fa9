// SPDX-License-Identifier: MIT
// Working storage from the C library's zero-filled allocator.
#include <cstdlib>

#include "storage.h"

namespace qarn::detail {

void* AcquireStorage(std::size_t bytes) noexcept { return std::calloc(1, bytes); }

void ReleaseStorage(void* block) noexcept { std::free(block); }

}  // namespace qarn::detail
