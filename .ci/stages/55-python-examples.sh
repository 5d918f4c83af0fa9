#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests that need Python: the ctypes example against the shared library,
# and Pillow reading the GIF files gif_encode writes. The README's test command
# skips them where python3 or Pillow is missing; here they must run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends python3 python3-pil
QARN_REQUIRE_PYTHON=1 QARN_REQUIRE_PILLOW=1 \
  ctest --test-dir build -R '^(ctypes_example|GifExamples\.)' --no-tests=error --output-on-failure
