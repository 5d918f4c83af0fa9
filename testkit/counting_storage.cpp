// SPDX-License-Identifier: MIT
// Working storage for the tests: the C library's calloc, counted, with chosen
// requests failing.
#include <algorithm>
#include <cstdlib>

#include "../src/interface/storage.h"
#include "storage_probe.h"

namespace {
// Each thread has its own counters, so a test sees and resets only what its own thread did.
thread_local int acquires = 0;
thread_local int releases = 0;
thread_local int requests = 0;
thread_local int failingRequest = 0;
thread_local long long largest = 0;
thread_local long long bytesAcquired = 0;
}  // namespace

namespace qarn::detail {

void* AcquireStorage(std::size_t bytes) noexcept {
    ++requests;
    // Recorded before the request can fail, so a refused request still counts towards the largest,
    // though not towards the bytes acquired.
    largest = std::max(largest, static_cast<long long>(bytes));
    if (requests == failingRequest) return nullptr;
    void* block = std::calloc(1, bytes);
    if (block != nullptr) {
        ++acquires;
        bytesAcquired += static_cast<long long>(bytes);
    }
    return block;
}

void ReleaseStorage(void* block) noexcept {
    // Null releases go uncounted, as failed acquires do, so the two counts match once every block
    // is given back.
    if (block == nullptr) return;
    ++releases;
    std::free(block);
}

}  // namespace qarn::detail

namespace qarn::test {

void StorageProbe::Reset() {
    acquires = releases = requests = failingRequest = 0;
    largest = bytesAcquired = 0;
}
// Counting starts anew, so `n` is relative to this call: 1 fails the very next request and later
// ones go through. 0 fails none, since `requests` is at least 1 when compared.
void StorageProbe::FailAcquire(int n) {
    requests = 0;
    failingRequest = n;
}
int StorageProbe::Acquires() { return acquires; }
int StorageProbe::Releases() { return releases; }
long long StorageProbe::LargestAcquire() { return largest; }
long long StorageProbe::BytesAcquired() { return bytesAcquired; }

}  // namespace qarn::test
