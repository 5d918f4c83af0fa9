#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GIF tests that have the encoders Debian ships today (ImageMagick, Pillow,
# giflib's tools, gifsicle, netpbm) write the test pictures afresh
# (tests/fixtures/make-gifs.sh): the decoder must read them as Pillow and
# giflib do, and qarn-gif must recompress them into files that are no larger
# and that giflib and Pillow read as the same frames and palettes. The tests of
# qarn-gif against Pillow run on the committed fixtures too. The README's test
# command skips all of these where the encoders or Pillow are missing; here
# they must run. The stage builds the test programs it runs itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(cmake g++ make libgtest-dev libgif-dev pkg-config
          imagemagick python3-pil giflib-tools gifsicle netpbm)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-gif-encoders
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target qarn_tests qarn_tool_tests qarn-gif
QARN_REQUIRE_GIF_ENCODERS=1 QARN_REQUIRE_PILLOW=1 \
  ctest --test-dir "$build" -R '^(GifFreshlyEncoded|GifTool)\.' --no-tests=error --output-on-failure
