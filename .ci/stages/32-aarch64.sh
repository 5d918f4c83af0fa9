#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library and its tests cross-compiled for 64-bit ARM Linux with Debian's
# cross compiler, the whole suite run under qemu-user through ctest. The
# committed streams test shows that it writes the same bytes as x86-64.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(g++-aarch64-linux-gnu qemu-user googletest cmake make pkg-config)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-aarch64
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
aarch64-linux-gnu-readelf -h "$build/src/libqarn.so" | grep -E 'Data:|Machine:'
aarch64-linux-gnu-readelf -h "$build/src/libqarn.so" | grep -q 'Machine: *AArch64' ||
  { echo "$build/src/libqarn.so is not built for aarch64" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
