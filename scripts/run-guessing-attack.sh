#!/usr/bin/env bash
# Builds the release tree and runs the guessing attack on mosaicked four-digit numbers with
# the full count: 200 trials for each of 12, 24 and 48 px and block sizes from half the font
# height to twice it; a rectangle, a brush line, and a plain rectangle or brush beside a
# protected text box in either order; black text on white and on a transparent background;
# PNG and JPEG. Extra arguments go to the program (e.g. --marks rectangle,brush
# --backgrounds white to run a part).
set -euo pipefail
cd "$(dirname "$0")/.."
"$(pwd)/scripts/install-deps.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXVEIL_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target mosaic_guessing_attack
exec build/tests/attack/mosaic_guessing_attack --trials 200 "$@"
