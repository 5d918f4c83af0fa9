// SPDX-License-Identifier: MIT
// Whole pages of memory whose access can be changed: the one piece of the
// guarded memory that differs between systems.
#pragma once

#include <cstddef>

namespace qarn::test::pages {

enum class Access { none, read, readWrite };

std::size_t Size();
// `bytes` (whole pages) of inaccessible memory; aborts when none can be had.
void* Reserve(std::size_t bytes);
void Protect(void* first, std::size_t bytes, Access access);
void Release(void* first, std::size_t bytes);

}  // namespace qarn::test::pages
