// SPDX-License-Identifier: MIT
// Working storage: every block a call uses is taken here and given back here.
//
// One platform file implements these three functions (the C library's
// calloc, malloc and free, or KERNEL32's GlobalAlloc and GlobalFree on
// Windows). Nothing else in the library knows the platform. The tests link
// their own implementation, which counts blocks, fails chosen requests and
// fills unfilled blocks with noise.
#pragma once

#include <cstddef>

namespace qarn::detail {

// A block of at least `bytes` bytes, every one of them 0; or null.
void* AcquireStorage(std::size_t bytes) noexcept;

// A block of at least `bytes` bytes whose contents are undefined; or null.
// The engines take this wherever they write every byte before they read it:
// zero-filling a block costs a small call more than its coding.
void* AcquireUnfilledStorage(std::size_t bytes) noexcept;

// Gives back a block that either acquire returned. Null is ignored.
void ReleaseStorage(void* block) noexcept;

}  // namespace qarn::detail
