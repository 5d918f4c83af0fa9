// SPDX-License-Identifier: MIT
#include "counted_library.h"

#include "testkit/storage_probe.h"

extern "C" const qarn::bench::CountedLibrary* QarnCountedLibrary() {
    using qarn::test::StorageProbe;
    // The initialisers are positional and must follow the field order of CountedLibrary. Being
    // static, the table outlives the call, so its address can be returned.
    static const qarn::bench::CountedLibrary library{
        {QarnCompressEx, QarnDecompressEx, QarnCompress, QarnDecompress},
        StorageProbe::Reset,
        StorageProbe::Acquires,
        StorageProbe::Releases,
        StorageProbe::LargestAcquire,
        StorageProbe::BytesAcquired};
    return &library;
}
