// SPDX-License-Identifier: MIT
// A second build of the library for the storage section: the library's
// objects over the test kit's counting storage, in a module of its own. The
// program loads it beside the shared library it times, so that counting
// changes nothing in the calls that are timed; the module binds its own calls
// to itself.
#pragma once

#include "../codecs/qarn_codec.h"

namespace qarn::bench {

// The module's four calls and its storage counts (see testkit/storage_probe.h).
struct CountedLibrary {
    QarnCalls calls;
    void (*resetCounts)();
    int (*acquires)();
    int (*releases)();
    long long (*largestAcquire)();
    long long (*bytesAcquired)();
};

}  // namespace qarn::bench

// The one symbol the program looks up in the module.
extern "C" const qarn::bench::CountedLibrary* QarnCountedLibrary();
