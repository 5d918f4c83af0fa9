#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library and its tests for big-endian s390x Linux, run under qemu-user
# (.ci/lib/linux-under-qemu.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib/linux-under-qemu.sh
run_under_qemu s390x-linux-gnu s390x-linux 'IBM S/390'
