#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engines' suites under valgrind's memcheck, with the tests' storage left
# as malloc gives it: the engines take their working storage without zero
# fill, so a read of a byte they did not write first would be reported here
# (and fails the stage). Two halves run at once, one per core.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
packages="cmake g++ make libgtest-dev valgrind"
apt-get install -y --no-install-recommends $packages || { apt-get update && apt-get install -y --no-install-recommends $packages; }

cmake -S . -B build-memcheck -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARN_BUILD_TOOLS=OFF
cmake --build build-memcheck -j "$(nproc)" --target qarn_tests

export QARN_TEST_UNFILLED=leave
run() {
  valgrind --error-exitcode=1 --quiet build-memcheck/tests/qarn_tests --gtest_brief=1 --gtest_filter="$1"
}
# Every way through the decoder, then through the encoder and both memory calls.
run '*Decompress*:*Decode*:HostileStreams.*:DecoderObject.*:CppDecoder.*:StreamingCalls.*:*CommittedStreams*:KeepFirst.*:MemoryPerCall.*' &
decoder=$!
# (The levels' check against giflib and Pillow is other processes' reading.)
run '*Compress*:*Encode*:*EncoderObject*:CppEncoder*:MemoryCalls.*:RoundTrip.*:FaultInjection.*:Engines/*:*CodeTable*:Records.*-EncoderLevels.GiflibAndPillow*' &
encoder=$!
status=0
wait "$decoder" || status=1
wait "$encoder" || status=1
exit "$status"
