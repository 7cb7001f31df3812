#!/usr/bin/env bash
# Installs what is missing, builds Pixveil and runs every test:
#   1. the release build (warnings are errors) with all unit, headless UI, window and
#      end-to-end tests under Xvfb, and the menu entry and AppStream file validated;
#      then the decoder tests once more under valgrind;
#   2. the Debian package built, installed into a clean Debian 12 root, started under Xvfb
#      and purged (scripts/test-package.sh; about 75 s the first time, 35 s once its clean
#      root and downloads are kept in build/package-test);
#   3. the same unit and headless UI tests built with AddressSanitizer and UBSan;
#   4. a short bounded run of each fuzz target (libFuzzer, clang);
#   5. the batch tool on many machines: GNU parallel over ssh on 127.0.0.1 and a one-node
#      Slurm cluster, where they can run (as root, with the packages of
#      scripts/install-deps.sh); each says when it is skipped, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== decoder tests under valgrind"
# Every byte a decoder hands out must come from the file: memcheck fails the run on any use of
# a byte that no one wrote (the libraries' own buffers included). About 25 s; of the JPEG XL
# tests the one that decodes every truncation takes minutes there and is left out.
valgrind_tests=(decoded_bytes_test codec_decoder_cases_test codec_bad_input_test codec_test
                codec_pngsuite_test heif_codec_test "jxl_codec_test --gtest_filter=-*Truncation*")
for t in "${valgrind_tests[@]}"; do
  read -r -a command <<<"$t"
  valgrind -q --error-exitcode=99 --leak-check=no "build/tests/fileio/${command[0]}" \
    "${command[@]:1}" --gtest_brief=1
done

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

echo "== many machines: GNU parallel over ssh, and Slurm"
slow_test() {  # a script that exits 77 when it cannot run here, saying why
  local status=0
  "$@" || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then exit "$status"; fi
}
slow_test "$root/scripts/test-parallel-ssh.sh" build
slow_test "$root/scripts/test-slurm.sh" build

echo "== all tests passed"
