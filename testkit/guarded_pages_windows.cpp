// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "guarded_pages.h"

namespace qarn::test::pages {

// Implements the page functions with VirtualAlloc and VirtualProtect; a failure to reserve or
// protect prints the error code and aborts.
std::size_t Size() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return std::size_t(system.dwPageSize);
}

void* Reserve(std::size_t bytes) {
    // Committed at once, because VirtualProtect can change access only on committed pages.
    void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (pages == nullptr) {
        std::fprintf(stderr, "VirtualAlloc failed: %lu\n", GetLastError());
        std::abort();
    }
    return pages;
}

void Protect(void* first, std::size_t bytes, Access access) {
    const DWORD protection = access == Access::readWrite ? PAGE_READWRITE
                             : access == Access::read    ? PAGE_READONLY
                                                         : PAGE_NOACCESS;
    // VirtualProtect fails without a place to store the old protection, though it isn't used here.
    DWORD before = 0;
    if (!VirtualProtect(first, bytes, protection, &before)) {
        std::fprintf(stderr, "VirtualProtect failed: %lu\n", GetLastError());
        std::abort();
    }
}

// MEM_RELEASE demands size 0 and the address VirtualAlloc returned.
void Release(void* first, std::size_t) { VirtualFree(first, 0, MEM_RELEASE); }

}  // namespace qarn::test::pages
