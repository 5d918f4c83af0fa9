#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library and its tests built for 32-bit x86 Linux and run natively.
# Debian's i686 cross compiler rather than gcc-multilib, which conflicts with
# the s390x and aarch64 cross compilers of the other stages.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

# The i386 C and C++ libraries, which the programs run with.
packages=(g++-i686-linux-gnu libc6:i386 libstdc++6:i386 googletest cmake make pkg-config)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  dpkg --add-architecture i386
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

# Configured twice, as when the stage runs again: the toolchain file given
# again stays relative, and the install test's consumers must still find it.
for configure in first again; do
  cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake -DCMAKE_BUILD_TYPE=Release
done
cmake --build build-m32 -j"$(nproc)"
i686-linux-gnu-readelf -h build-m32/src/libqarn.so | grep -E 'Class:|Machine:'
i686-linux-gnu-readelf -h build-m32/src/libqarn.so | grep -q 'Class: *ELF32' ||
  { echo "build-m32/src/libqarn.so is not a 32-bit library" >&2; exit 1; }
ctest --test-dir build-m32 --output-on-failure -j"$(nproc)" --timeout 300
