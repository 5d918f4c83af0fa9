#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library and its tests built for 32-bit Linux (-m32) and run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

if ! dpkg -s gcc-multilib g++-multilib googletest >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends gcc-multilib g++-multilib googletest
fi

# Both flags: the C compiler's checks (FindThreads, say) would otherwise run 64-bit.
cmake -S . -B build-m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_BUILD_TYPE=Release
cmake --build build-m32 -j"$(nproc)"
readelf -h build-m32/src/libqarn.so | grep -E 'Class:|Machine:'
readelf -h build-m32/src/libqarn.so | grep -q 'Class: *ELF32' ||
  { echo "build-m32/src/libqarn.so is not a 32-bit library" >&2; exit 1; }
ctest --test-dir build-m32 --output-on-failure -j"$(nproc)" --timeout 300
