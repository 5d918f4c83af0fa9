// SPDX-License-Identifier: MIT
// Working storage from the C library's allocator.
#include <cstdlib>

#include "storage.h"

namespace qarn::detail {

void* AcquireStorage(std::size_t bytes) noexcept { return std::calloc(1, bytes); }

void* AcquireUnfilledStorage(std::size_t bytes) noexcept { return std::malloc(bytes); }

void ReleaseStorage(void* block) noexcept { std::free(block); }

}  // namespace qarn::detail
