#!/usr/bin/env bash
# Installs what is missing, builds Pixveil and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pixveil
exec ./build/src/pixveil
