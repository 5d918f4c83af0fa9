#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every fuzz target for a bounded time from its committed seed corpus, all at
# once through fuzz/campaign.sh, built as the README's fuzzing command builds
# them: clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, the
# tool, the examples and the tests included. A crash, a failed check, a
# sanitizer report, a leak or an input slower than the timeout fails the stage;
# the input that did it is left in build-fuzz/campaign/<target>/.
# QARN_FUZZ_SECONDS sets the time per target (120 by default: on CI's two
# cores the five targets share them, so each gets about 48 s of CPU).
set -euo pipefail
cd "$(dirname "$0")/../.."

export DEBIAN_FRONTEND=noninteractive
packages="clang libclang-rt-14-dev cmake make libgif-dev libgtest-dev"
# The package lists are fresh when .ci/run ran before; a stage run alone fetches them.
apt-get install -y --no-install-recommends $packages || { apt-get update && apt-get install -y --no-install-recommends $packages; }

QARN_CAMPAIGN_SECONDS=${QARN_FUZZ_SECONDS:-120} bash fuzz/campaign.sh build-fuzz
