#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GIF interoperability test that has the encoders Debian ships today write
# the test pictures afresh (tests/fixtures/make-gifs.sh). The README's test
# command skips it where they are missing; here it must run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends imagemagick python3-pil giflib-tools gifsicle netpbm
QARN_REQUIRE_GIF_ENCODERS=1 ctest --test-dir build -R '^GifFreshlyEncoded\.' --no-tests=error --output-on-failure
