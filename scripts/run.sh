#!/usr/bin/env bash
# Installs what building and running Pixveil needs and is missing, builds the two programs
# (in build-app/, apart from the test command's build/, so both can run side by side) and
# opens the window. Arguments go to the program: ./scripts/run.sh photo.jpg
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --run
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)" --target pixveil
exec ./build-app/src/pixveil "$@"
