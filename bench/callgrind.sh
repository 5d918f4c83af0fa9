#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instruction counts per byte of one engine on one input, under callgrind:
# stable from run to run, and available where perf is not.
#
#   bench/callgrind.sh [ENGINE] [INPUT] [BYTES]
#     ENGINE  compress, compress-memory (QarnCompress), decompress, decompress-memory
#             (QarnDecompress), giflib-compress, giflib-decompress, or all (default compress; all
#             leaves the memory calls out)
#     INPUT   text, machine-code, palettized, random, long-run, or all (default text)
#     BYTES   input size (default 1048576)
#   BUILD_DIR       the benchmark build (default build-bench; configured and built if missing)
#   CALLGRIND_OPTS  more callgrind options, e.g. "--branch-sim=yes --cache-sim=yes" (then see
#                   callgrind_annotate on the kept profile for the extra events)
#
# Only the run itself is counted (callgrind --toggle-collect=MeasuredRun), not
# the generation of the input. Per byte means per uncompressed byte in both
# directions. Each profile stays in $BUILD_DIR/callgrind/ for callgrind_annotate.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
engine="${1:-compress}"
input="${2:-text}"
bytes="${3:-1048576}"

command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
if [ ! -x "$build/bench/qarn_run_once" ]; then
  cmake -S "$root" -B "$build" -DQARN_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" -j --target qarn_run_once >/dev/null
fi

engines=("$engine")
[ "$engine" = all ] && engines=(compress giflib-compress decompress giflib-decompress)
inputs=("$input")
[ "$input" = all ] && inputs=(text machine-code palettized random long-run)

mkdir -p "$build/callgrind"
printf '%-18s %-13s %10s %16s %12s\n' engine input bytes instructions "per byte"
for e in "${engines[@]}"; do
  for i in "${inputs[@]}"; do
    profile="$build/callgrind/$e-$i.out"
    # shellcheck disable=SC2086  # CALLGRIND_OPTS is a list of words
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=MeasuredRun ${CALLGRIND_OPTS:-} \
      --callgrind-out-file="$profile" "$build/bench/qarn_run_once" "$e" "$i" "$bytes" \
      >/dev/null 2>"$profile.log" || { echo "callgrind.sh: $e on $i failed, see $profile.log" >&2; exit 1; }
    instructions="$(awk '/^(summary|totals):/ { print $2; exit }' "$profile")"
    printf '%-18s %-13s %10d %16d %12.2f\n' "$e" "$i" "$bytes" "$instructions" \
      "$(awk -v n="$instructions" -v b="$bytes" 'BEGIN { print n / b }')"
  done
done
if [ "${#engines[@]}" -eq 1 ] && [ "${#inputs[@]}" -eq 1 ]; then
  echo
  callgrind_annotate --inclusive=no --auto=no "$profile" 2>/dev/null | sed -n '/^Ir/,$p' | head -n 16
fi
