#!/usr/bin/env bash
# Builds the release tree with the benchmarks (the same build directory and settings as
# scripts/test.sh) and runs every benchmark program in bench/. The start-up benchmark opens
# real windows and runs under Xvfb; the others need no display.
#
# Each program's own output goes to BUILD/bench-results/<name>.txt (its run context and
# warnings to <name>.log); the plain-text summary of all of them, figures and ratios, goes to
# BUILD/bench-results/summary.txt and is printed at the end.
#
#   scripts/run-benchmarks.sh [NAME...]   only the named programs (e.g. startup_bench)
#
# PIXVEIL_BENCH_BUILD_DIR picks another build directory than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
build=${PIXVEIL_BENCH_BUILD_DIR:-build}

"$root/scripts/install-deps.sh"

echo "== release build with benchmarks ($build)"
# An existing tree keeps the generator it was made with (CMake refuses to switch it).
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXVEIL_WERROR=ON \
      -DPIXVEIL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

results="$build/bench-results"
mkdir -p "$results"
summary="$results/summary.txt"

# Programs that open windows and therefore need a display.
needs_display() {
  case "$1" in
    startup_bench) return 0 ;;
    *) return 1 ;;
  esac
}

run_one() {
  local program=$1 name
  name=$(basename "$program")
  if needs_display "$name"; then
    # A virtual display started next to other users of Xvfb can be lost while it starts up;
    # a start-up run whose window system did not come up is repeated, at most twice.
    local attempt
    for attempt in 1 2 3; do
      xvfb-run -a -s "-screen 0 1600x1000x24" "$program" >"$results/$name.txt" \
        2>"$results/$name.log" || return 1
      grep -q "window system could not be initialised" "$results/$name.txt" || return 0
      echo "   (no display came up, attempt $attempt)" >&2
    done
    return 1
  fi
  "$program" >"$results/$name.txt" 2>"$results/$name.log"
}

shopt -s nullglob
programs=()
if [ $# -gt 0 ]; then
  for name in "$@"; do programs+=("$build/bench/$name"); done
else
  for program in "$build"/bench/*_bench; do
    [ -x "$program" ] && programs+=("$program")
  done
fi

{
  echo "Pixveil benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs," \
       "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
} >"$summary"

failed=()
for program in "${programs[@]}"; do
  name=$(basename "$program")
  if [ ! -x "$program" ]; then
    echo "no benchmark program $program" >&2
    failed+=("$name")
    continue
  fi
  echo "== $name"
  if ! run_one "$program"; then
    failed+=("$name")
  elif grep -q "ERROR OCCURRED" "$results/$name.txt"; then
    failed+=("$name")  # a benchmark inside it could not run
  fi
  { echo; echo "== $name"; cat "$results/$name.txt"; } >>"$summary"
done

echo
cat "$summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo >&2
  echo "benchmarks that failed or reported errors: ${failed[*]} (see $results/*.log)" >&2
  exit 1
fi
