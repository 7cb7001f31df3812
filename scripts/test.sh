#!/usr/bin/env bash
# Installs what is missing, builds Pixveil and runs every test:
#   1. the release build (warnings are errors) with all unit, headless UI, window and
#      end-to-end tests under Xvfb, and the menu entry and AppStream file validated;
#   2. the Debian package built, installed into a clean Debian 12 root, started under Xvfb
#      and purged (scripts/test-package.sh; about 75 s the first time, 35 s once its clean
#      root and downloads are kept in build/package-test);
#   3. the same unit and headless UI tests built with AddressSanitizer and UBSan;
#   4. a short bounded run of each fuzz target (libFuzzer, clang).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package on a clean Debian 12 root"
"$root/scripts/test-package.sh" build

echo "== sanitizer build (ASan + UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The guessing attack is a statistical check of the mosaic, not of memory: the release run
# covers it (under the sanitizers it takes minutes).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'window|e2e|attack'

echo "== fuzz targets (bounded run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
"$root/scripts/run-fuzzers.sh" build-fuzz "${PIXVEIL_FUZZ_SECONDS:-15}"

echo "== all tests passed"
