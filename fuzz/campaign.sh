#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A fuzzing campaign: every libFuzzer target at once, one process each (so
# SECONDS of wall time are as many CPU-seconds per target), niced so that other
# work on the machine goes first, each from its committed seeds with its own
# dictionary (fuzz/<target>.dict) or the code stream's. Then a table of executions, speed, coverage and findings
# per target. Exits 1 when a target found something.
#
#   fuzz/campaign.sh [BUILD_DIR]        (default build-fuzz; run from anywhere)
#
# QARN_CAMPAIGN_SECONDS sets the time per target (1800: 30 CPU-minutes). The
# build directory is configured and built first (niced, QARN_BUILD_JOBS jobs,
# all cores by default) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, as the README says. New
# inputs go to BUILD_DIR/campaign/<target>/corpus, whatever a target found to
# BUILD_DIR/campaign/<target>/ as crash-*, leak-*, timeout-* or oom-*, its log
# to BUILD_DIR/campaign/<target>/log; the committed corpus stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
seconds=${QARN_CAMPAIGN_SECONDS:-1800}

CC=clang CXX=clang++ cmake -S . -B "$build" -DQARN_BUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 10 cmake --build "$build" -j "${QARN_BUILD_JOBS:-$(nproc)}" >/dev/null

targets=()
for fuzzer in "$build"/fuzz/qarn_*_fuzzer; do
  name=${fuzzer##*/qarn_}
  targets+=("${name%_fuzzer}")
done

# Leaks fail a run; a finding ends that target's run with its input saved.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for name in "${targets[@]}"; do
  work="$build/campaign/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  dictionary=fuzz/code_stream.dict
  [ ! -e "fuzz/$name.dict" ] || dictionary=fuzz/$name.dict
  nice -n 10 "$build/fuzz/qarn_${name}_fuzzer" "$work/corpus" "fuzz/corpus/$name" \
    -dict="$dictionary" -max_total_time="$seconds" -max_len=16384 -timeout=20 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/" > "$work/log" 2>&1 &
  pids+=($!)
done
echo "fuzzing ${targets[*]} for $seconds s each, in parallel"
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# libFuzzer's last status line ("#N ... cov: C ft: F corp: K/S ...") and final stats.
printf '%-22s %12s %8s %10s %10s %10s %s\n' target executions exec/s edges features corpus findings
for name in "${targets[@]}"; do
  work="$build/campaign/$name"
  line=$(grep -E '^#[0-9]+' "$work/log" | tail -n 1)
  field() { sed -nE "s/.* $1: ([^ ]+).*/\1/p" <<<"$line"; }
  edges=$(sed -nE 's/.*Loaded 1 modules +\(([0-9]+) inline 8-bit counters\).*/\1/p' "$work/log" | head -n 1)
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$work/log")
  speed=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$work/log")
  findings=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | sort)
  printf '%-22s %12s %8s %10s %10s %10s %s\n' "$name" "${runs:-?}" "${speed:-?}" "$(field cov)/${edges:-?}" \
    "$(field ft)" "$(field corp)" "$(grep -c . <<<"$findings" || true)"
  [ -z "$findings" ] || { sed 's/^/    /' <<<"$findings"; status=1; }
done
exit "$status"
