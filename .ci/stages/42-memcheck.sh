#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The encoder's suites under valgrind's memcheck, its storage not zero-filled
# and, here, not filled with the tests' noise either (QARN_STORAGE_UNFILLED):
# memcheck then reports any read of a byte the library did not write, and
# any read or write outside a block. Two shards, one a core.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive

packages=(cmake g++ make libgtest-dev libgif-dev pkg-config valgrind)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi

build=build-memcheck
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQARN_BUILD_TOOLS=OFF
cmake --build "$build" -j"$(nproc)" --target qarn_tests

suites='*CompressExample*:Compress.*:CompressToDestination.*:*CommittedStreams*:EncoderObject.*:EncoderLoops.*'
suites+=':FaultInjection.*Storage*:FaultInjection.*Compressor*:*WriterRefusalSweep*Compressor*:MemoryPerCall.*'
# The levels, but not the run of giflib and Pillow, which is another process's.
suites+=':EncoderLevels.*-EncoderLevels.GiflibAndPillow*'
pids=()
for shard in 0 1; do
  QARN_STORAGE_UNFILLED=1 GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard \
    valgrind --error-exitcode=1 --quiet "$build/tests/qarn_tests" --gtest_filter="$suites" \
    > "$build/memcheck-$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
tail -n 3 "$build"/memcheck-*.log
[ $status = 0 ] || { cat "$build"/memcheck-*.log >&2; echo "memcheck reported errors (above)" >&2; }
exit $status
