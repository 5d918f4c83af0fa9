#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the benchmarks building and running: a tiny comparison (seconds, not
# minutes), the storage counts and a short pass of the Google Benchmark suites.
# The figures mean nothing here; every output is still checked.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
packages=(libgif-dev libbenchmark-dev)
apt-get install -y --no-install-recommends "${packages[@]}" ||
  { apt-get update && apt-get install -y --no-install-recommends "${packages[@]}"; }

cmake -S . -B build-bench -DQARN_BUILD_BENCHMARKS=ON -DQARN_BUILD_TESTS=OFF
cmake --build build-bench -j
build-bench/bench/qarn_compare --size 64K --reps 1 --stream-gib 0.01
build-bench/bench/qarn_storage
build-bench/bench/qarn_throughput --benchmark_min_time=0.01
