#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the benchmarks building and running: every section of qarn_compare on
# tiny inputs (seconds, not minutes), once more on a file as a user would, the
# profiler's one-run helper and a short pass of the Google Benchmark suites.
# The figures mean nothing here; every output is still checked.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
packages=(cmake g++ make libgif-dev libbenchmark-dev)
apt-get install -y --no-install-recommends "${packages[@]}" ||
  { apt-get update && apt-get install -y --no-install-recommends "${packages[@]}"; }

cmake -S . -B build-bench -DQARN_BUILD_BENCHMARKS=ON -DQARN_BUILD_TESTS=OFF
cmake --build build-bench -j
build-bench/bench/qarn_compare --sections all --size 64K --reps 1 --stream-gib 0.01 --bomb-repeats 1000
build-bench/bench/qarn_compare --sections large,calls --reps 1 --file README.md
build-bench/bench/qarn_run_once decompress text 65536
build-bench/bench/qarn_throughput --benchmark_min_time=0.01
