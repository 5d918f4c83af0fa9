#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library and its tests for 64-bit ARM Linux, run under qemu-user
# (.ci/lib/linux-under-qemu.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib/linux-under-qemu.sh
run_under_qemu aarch64-linux-gnu aarch64-linux 'AArch64'
