// SPDX-License-Identifier: MIT
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "guarded_pages.h"

namespace qarn::test::pages {

// Implements the page functions with mmap and mprotect. Reserve maps private anonymous memory with
// no access, and Protect opens or closes parts of it later; a failure in either prints the
// system's reason and aborts.
std::size_t Size() { return std::size_t(sysconf(_SC_PAGESIZE)); }

void* Reserve(std::size_t bytes) {
    void* mapping = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not a null pointer.
    if (mapping == MAP_FAILED) {
        std::perror("mmap");
        std::abort();
    }
    return mapping;
}

void Protect(void* first, std::size_t bytes, Access access) {
    const int protection = access == Access::readWrite ? PROT_READ | PROT_WRITE
                           : access == Access::read    ? PROT_READ
                                                       : PROT_NONE;
    if (mprotect(first, bytes, protection) != 0) {
        std::perror("mprotect");
        std::abort();
    }
}

void Release(void* first, std::size_t bytes) { munmap(first, bytes); }

}  // namespace qarn::test::pages
