#!/usr/bin/env bash
# Key strokes shorter than a frame must still act: xdotool types Ctrl+"=" three times and
# Ctrl+0 once, each as press and release sent back to back, and the observed zoom must follow
# the zoom buttons exactly (100 % -> 150 -> 200 -> 300 %, then the fit: 100 % without a
# picture).
#   quick_keys.sh PROGRAM OBSERVATION_FILE
set -euo pipefail
program=$1
observation=$2

# The private Xvfb and the program are ended on exit, and by watchdogs when the script is
# killed outright (a CTest timeout).
# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"
fail() { echo "quick_keys: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'status=$?; stop_processes; rm -rf "$work"; exit $status' EXIT

start_xvfb "$work"
export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1

mkdir -p "$(dirname "$observation")"
rm -f "$observation"
"$program" >/dev/null 2>&1 &
app_pid=$!
watch_over "$app_pid"

zoom() { sed -n 's/^zoom //p' "$observation" 2>/dev/null | head -1; }
# Polls the observed state (every 20 ms, for at most 30 s) until $1 holds.
wait_until() {
  local deadline=$((SECONDS + 30))
  until eval "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
wait_zoom() {  # expected value, as the observer prints it
  want=$1
  wait_until '[ "$(zoom)" = "$want" ]' || fail "zoom is '$(zoom)', expected $want"
}

wait_until 'xdotool search --name "^Pixveil$" >/dev/null 2>&1 && [ -s "$observation" ]' ||
  fail "no window titled Pixveil"
wait_zoom 1
xdotool mousemove 800 500
# Each stroke waits until the zoom it gives has been drawn, so the three are the presses of
# three frames (strokes sent before a frame read the one before would be one held key).
for stroke in 1 2 3; do
  before=$(zoom)
  xdotool key --delay 0 ctrl+equal
  wait_until '[ "$(zoom)" != "$before" ]' ||
    fail "stroke $stroke of Ctrl+= did not act: zoom stays '$before'"
done
wait_zoom 3
xdotool key --delay 0 ctrl+0
wait_zoom 1
echo "quick_keys: passed"
