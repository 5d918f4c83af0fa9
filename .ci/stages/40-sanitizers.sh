#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with GCC and with clang, then the threads test under ThreadSanitizer.
# Every build has the tool and the examples in it, as the README's commands
# build them. Any report, a leak included, ends the test process with a
# failure and so fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
packages="cmake g++ clang libclang-rt-14-dev make libgtest-dev libgif-dev pkg-config"
# The package lists are fresh when .ci/run ran before; a stage run alone fetches them.
apt-get install -y --no-install-recommends $packages || { apt-get update && apt-get install -y --no-install-recommends $packages; }

jobs=$(nproc)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARN_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-asan-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARN_SANITIZE=address,undefined
cmake --build build-asan-clang -j "$jobs"
ctest --test-dir build-asan-clang --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARN_SANITIZE=thread
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/qarn_tests --gtest_filter='Threads.*'
