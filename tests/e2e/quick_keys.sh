#!/usr/bin/env bash
# Key strokes shorter than a frame must still act: xdotool types Ctrl+"=" three times and
# Ctrl+0 once, each as press and release sent back to back, and the observed zoom must follow
# the zoom buttons exactly (1 -> 1.3 -> 1).
#   quick_keys.sh PROGRAM OBSERVATION_FILE
set -euo pipefail
program=$1
observation=$2

cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -f "${display_pipe:-}"
}
trap cleanup EXIT
fail() { echo "quick_keys: $*" >&2; exit 1; }

display_pipe=$(mktemp -u)
mkfifo "$display_pipe"
Xvfb -displayfd 6 -screen 0 1600x1000x24 -nolisten tcp -noreset 6>"$display_pipe" \
  >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <"$display_pipe" || fail "Xvfb did not start"
export DISPLAY=":$display_number" LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1

mkdir -p "$(dirname "$observation")"
rm -f "$observation"
"$program" >/dev/null 2>&1 &
program_pid=$!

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
wait_zoom 1.30000007
xdotool key --delay 0 ctrl+0
wait_zoom 1
echo "quick_keys: passed"
