#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: runs every fuzz_* target for SECONDS each, starting from
# its seed corpus in fuzz/corpus/<name> when there is one. Fails on the first finding.
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
count=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "-- $name (${seconds}s)"
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
      "$work" "${seeds[@]}" 2>&1 | grep -E '^(stat::number_of_executed_units|==.*ERROR|SUMMARY)' || true)
  # With nullglob an unmatched pattern vanishes, so the list is empty when nothing was found
  # (a bare `ls` would list the current directory and report a finding every time).
  findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-*)
  if [ ${#findings[@]} -gt 0 ]; then
    echo "fuzzer $name found a failing input" >&2
    exit 1
  fi
  rm -rf "$work"
  count=$((count + 1))
done
echo "$count fuzz targets ran clean"
