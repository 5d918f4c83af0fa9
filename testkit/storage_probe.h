// SPDX-License-Identifier: MIT
// Test seam over the library's working storage: the test library links
// counting_storage.cpp in place of the platform allocator. Counts are per
// thread, so tests may run calls on several threads at once.
#pragma once

namespace qarn::test {

struct StorageProbe {
    // Zeroes the counts and stops failing.
    static void Reset();
    // Makes the n-th acquire from now on fail (1 = the next one); 0 never.
    static void FailAcquire(int n);
    static int Acquires();              // successful acquires
    static int Releases();              // releases of a block
    static long long LargestAcquire();  // bytes of the largest block asked for
    static long long BytesAcquired();   // bytes of all successful acquires together
};

}  // namespace qarn::test
