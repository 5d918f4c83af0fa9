// SPDX-License-Identifier: MIT
// Working storage from KERNEL32's global-memory allocator.
#include <windows.h>

#include "storage.h"

namespace qarn::detail {

void* AcquireStorage(std::size_t bytes) noexcept { return ::GlobalAlloc(GMEM_ZEROINIT, bytes); }

void* AcquireUnfilledStorage(std::size_t bytes) noexcept { return ::GlobalAlloc(GMEM_FIXED, bytes); }

void ReleaseStorage(void* block) noexcept {
    if (block != nullptr) ::GlobalFree(block);
}

}  // namespace qarn::detail
