#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests that need Python: the ctypes example against the shared library,
# and Pillow reading the GIF files gif_encode writes. The README's test command
# skips them where python3 or Pillow is missing; here they must run. The stage
# builds what they run itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(cmake g++ make libgtest-dev libgif-dev pkg-config python3 python3-pil)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-python
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target QarnLib qarn_gif_example_tests
QARN_REQUIRE_PYTHON=1 QARN_REQUIRE_PILLOW=1 \
  ctest --test-dir "$build" -R '^(ctypes_example|GifExamples\.)' --no-tests=error --output-on-failure
