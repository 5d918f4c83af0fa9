#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QarnLib.dll and the qarn tool for 32-bit Windows: cross-compiled with
# mingw-w64, their export and import tables shown, the test suite (the tool's
# tests included) run under wine through ctest.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib/windows.sh

if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
   ! dpkg -s wine32:i386 googletest cmake make >/dev/null 2>&1; then
  dpkg --add-architecture i386
  apt-get update
  apt-get install -y --no-install-recommends g++-mingw-w64-i686 wine wine32:i386 googletest cmake make
fi

build=build-win
mkdir -p "$build"

start_wine "$build" win32 wine

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

show_tables i686-w64-mingw32-objdump "$build"

# wine's text-mode output ends lines with CR LF.
# A test that fails is run once more before it fails the stage: wine now and
# then fails to start a program on a busy machine, with the test sound.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 --repeat until-pass:2 | tr -d '\r'
