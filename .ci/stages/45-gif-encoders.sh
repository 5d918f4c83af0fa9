#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GIF interoperability test that has the encoders Debian ships today write
# the test pictures afresh (tests/fixtures/make-gifs.sh). The README's test
# command skips it where they are missing; here it must run. The stage builds
# the test program it runs itself.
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
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQARN_BUILD_TOOLS=OFF
cmake --build "$build" -j"$(nproc)" --target qarn_tests
QARN_REQUIRE_GIF_ENCODERS=1 ctest --test-dir "$build" -R '^GifFreshlyEncoded\.' --no-tests=error --output-on-failure
