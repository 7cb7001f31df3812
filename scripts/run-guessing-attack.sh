#!/usr/bin/env bash
# Builds the release tree and runs the guessing attack on mosaicked four-digit numbers with
# the full count: 200 trials for each of 12, 24 and 48 px and block sizes from half the font
# height to twice it, rectangle and brush, PNG and JPEG. Extra arguments go to the program
# (e.g. --wrap clamp --amplitude 192 --channels shared to measure other offsets).
set -euo pipefail
cd "$(dirname "$0")/.."
"$(pwd)/scripts/install-deps.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXVEIL_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target mosaic_guessing_attack
exec build/tests/attack/mosaic_guessing_attack --trials 200 "$@"
