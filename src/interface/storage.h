// SPDX-License-Identifier: MIT
// Working storage: every block a call uses is taken here and given back here.
//
// One platform file implements these two functions (the C library's calloc
// and free, or KERNEL32's GlobalAlloc and GlobalFree on Windows). Nothing else
// in the library knows the platform. The tests link their own implementation,
// which counts blocks and fails chosen requests.
#pragma once

#include <cstddef>

namespace qarn::detail {

// A block of at least `bytes` bytes, every one of them 0; or null.
void* AcquireStorage(std::size_t bytes) noexcept;

// Gives back a block that AcquireStorage returned. Null is ignored.
void ReleaseStorage(void* block) noexcept;

}  // namespace qarn::detail
