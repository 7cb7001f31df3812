#!/usr/bin/env bash
# Regenerates docs/screenshot.png: builds the program and runs the end-to-end stroke scenario
# under Xvfb (tests/e2e/e2e_scenario.sh), which takes the screenshot after its strokes and
# checks it against the composed picture as usual. Nothing here needs a real display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pixveil_e2e_screenshot
