#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each fuzz target for a bounded time from its committed seed corpus, built
# with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer. A
# crash, a failed check, a sanitizer report, a leak or an input slower than
# the timeout makes the fuzzer exit non-zero and fails the stage; the input
# that did it is left in build-fuzz/artifacts/.
# QARN_FUZZ_SECONDS sets the time per target (60 by default).
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
packages="clang libclang-rt-14-dev cmake make"
# The package lists are fresh when .ci/run ran before; a stage run alone fetches them.
apt-get install -y --no-install-recommends $packages || { apt-get update && apt-get install -y --no-install-recommends $packages; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQARN_BUILD_FUZZERS=ON -DQARN_BUILD_TESTS=OFF -DQARN_BUILD_TOOLS=OFF
cmake --build build-fuzz -j "$(nproc)"

seconds=${QARN_FUZZ_SECONDS:-60}
mkdir -p build-fuzz/artifacts
for name in decompress round_trip memory_calls; do
  echo "--- fuzzing ${name} for ${seconds} s"
  # New inputs go to a scratch copy; the committed corpus stays as it is.
  rm -rf "build-fuzz/corpus/${name}"
  mkdir -p "build-fuzz/corpus/${name}"
  "build-fuzz/fuzz/qarn_${name}_fuzzer" "build-fuzz/corpus/${name}" "fuzz/corpus/${name}" \
    -max_total_time="${seconds}" -max_len=16384 -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/${name}-"
done
