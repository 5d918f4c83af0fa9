// SPDX-License-Identifier: MIT
// Working storage for the tests: the C library's allocator, counted, with
// chosen requests failing. An unfilled block comes filled with noise, so that
// every test shows a read of a byte the library did not write; with
// QARN_TEST_UNFILLED=leave in the environment it is left as malloc gives it,
// for valgrind's memcheck, which then reports any such read itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

namespace {

void* Acquire(std::size_t bytes, bool zeroFilled) {
    ++requests;
    largest = std::max(largest, static_cast<long long>(bytes));
    if (requests == failingRequest) return nullptr;
    void* block = zeroFilled ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    ++acquires;
    bytesAcquired += static_cast<long long>(bytes);
    static const bool noise = [] {
        const char* setting = std::getenv("QARN_TEST_UNFILLED");
        return setting == nullptr || std::strcmp(setting, "leave") != 0;
    }();
    if (!zeroFilled && noise) {
        // Changes from block to block, so that no stale value passes for a right one twice.
        static thread_local std::uint32_t state = 0x9E3779B9u;
        auto* bytesOut = static_cast<std::uint8_t*>(block);
        // The first 16 MiB: the tests use their largest blocks (a 2 GiB output
        // block) at the start only, and noise over all of one costs seconds
        // and gigabytes of memory.
        const std::size_t noisy = std::min<std::size_t>(bytes, std::size_t(16) << 20);
        for (std::size_t i = 0; i < noisy; ++i) {
            state = state * 1664525u + 1013904223u;
            bytesOut[i] = std::uint8_t(state >> 24);
        }
    }
    return block;
}

}  // namespace

void* AcquireStorage(std::size_t bytes) noexcept { return Acquire(bytes, true); }

void* AcquireUnfilledStorage(std::size_t bytes) noexcept { return Acquire(bytes, false); }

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
