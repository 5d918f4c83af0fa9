#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Round-trips a file through the qarn tool and prints the sizes, the ratio and
# the throughput. Fails unless the decompressed file equals the original.
#   tools/roundtrip-sample.sh [QARN_BINARY [FILE]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qarn="${1:-${root}/build/tools/qarn}"
sample="${2:-${root}/samples/harbour-log.txt}"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# -v prints: qarn: NAME: compressed IN -> OUT bytes (P% of the original), T ms, R MB/s
"${qarn}" -v -o "${work}/sample.lzw" "${sample}" 2>"${work}/compress.log"
"${qarn}" -d -v -o "${work}/sample.out" "${work}/sample.lzw" 2>"${work}/decompress.log"
cmp -s "${sample}" "${work}/sample.out" || { echo "round trip FAILED: output differs" >&2; exit 1; }

# The summary after the name, which may hold spaces and colons of its own.
summary() { sed -E 's/^qarn: .*: ((de)?compressed [0-9]+ -> )/\1/' "$1"; }
read -r _ original _ compressed _ ratio _ _ _ compress_seconds _ compress_rate _ < <(summary "${work}/compress.log")
read -r _ _ _ _ _ _ _ _ _ decompress_seconds _ decompress_rate _ < <(summary "${work}/decompress.log")
printf 'sample      %s\n' "${sample#"${root}"/}"
printf 'original    %s bytes\n' "${original}"
printf 'compressed  %s bytes (%s of the original)\n' "${compressed}" "${ratio#(}"
printf 'compress    %s ms, %s MB/s\n' "${compress_seconds}" "${compress_rate}"
printf 'decompress  %s ms, %s MB/s\n' "${decompress_seconds}" "${decompress_rate}"
printf 'round trip  identical\n'
