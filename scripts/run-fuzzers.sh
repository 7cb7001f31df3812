#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: runs every fuzz_* target for SECONDS each, starting from
# its seed corpus in fuzz/corpus/<name> when there is one. Fails on the first finding: a crash,
# a leak, a timeout or running out of memory (over the RSS limit, or one allocation over the
# malloc limit).
set -euo pipefail
# The fuzzers run inside a directory of their own, so the build directory is made absolute.
build=$(cd "$1" && pwd)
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
  # The HEIF decoder is held to a tighter budget: a picture at the decoded-size limit takes
  # libheif under 1.5 GiB, in single allocations of at most its 512 MiB RGBA plane, so a file
  # that makes it allocate far more (a canvas larger than its items state) is a finding.
  limits=(-rss_limit_mb=4096)
  [ "$name" = fuzz_decode_heif ] && limits=(-rss_limit_mb=2048 -malloc_limit_mb=768)
  log=$(mktemp)  # outside $work, which is the corpus the fuzzer reads and writes
  echo "-- $name (${seconds}s)"
  status=0
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
      "$work" "${seeds[@]}") >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|==.*ERROR|SUMMARY)' "$log" || true
  # With nullglob an unmatched pattern vanishes, so the list is empty when nothing was found
  # (a bare `ls` would list the current directory and report a finding every time).
  findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
  if [ ${#findings[@]} -gt 0 ]; then
    echo "fuzzer $name found a failing input: ${findings[*]}" >&2
    exit 1
  fi
  # A fuzzer that could not start, or stopped for another reason, fails the run as well.
  if [ "$status" -ne 0 ]; then
    tail -n 20 "$log" >&2
    echo "fuzzer $name exited with status $status" >&2
    exit 1
  fi
  rm -rf "$work" "$log"
  count=$((count + 1))
done
echo "$count fuzz targets ran clean"
