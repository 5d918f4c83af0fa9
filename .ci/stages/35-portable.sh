#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library built with the portable fallback of every compiler-specific
# helper (QARN_PORTABLE=ON) by GCC, and the whole suite run: the committed
# streams show that it writes the same bytes. First, that nothing in the
# library's sources but src/lzw/compiler.h speaks to one compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(cmake g++ make libgtest-dev libgif-dev pkg-config)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

# Spellings that another compiler would not take, in the library and in
# qarn.hpp; and in the library, code chosen by compiler. (qarn.hpp may test a
# compiler's macros for the language level and exceptions: they only select.)
spellings='__attribute__|__builtin_|__forceinline|__declspec|__inline|__restrict|__asm|#pragma +(GCC|clang|warning|optimize|inline)'
compilers='_MSC_VER|__GNUC__|__clang__|__INTEL_COMPILER'
found=$({ grep -rnE "$spellings" src include/qarn.hpp || true; grep -rnE "$compilers" src || true; } |
        grep -v '^src/lzw/compiler\.h:' || true)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "compiler-specific code outside src/lzw/compiler.h (above)" >&2
  exit 1
fi

build=build-portable
cmake -S . -B "$build" -DQARN_PORTABLE=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
grep -q -- '-DQARN_PORTABLE.*src/compress/encoder\.cpp' "$build/compile_commands.json" ||
  { echo "the engines are not built with QARN_PORTABLE" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
