#!/usr/bin/env bash
# The real window's view under Xvfb, as a new user meets it: the window fits a small screen;
# a screenshot and a 24-megapixel photo are wholly visible after opening, at 1280 x 720 and at
# 1600 x 1000; the title names the file and marks unsaved edits; a search that finishes after
# a GTK dialog was used is drawn without any input; and rewriting GTK's recent-files list
# while the window sits idle draws no frame. Every wait is on the observed state or frame
# counters.
#   view_window.sh PROGRAM OBSERVATION_FILE
set -euo pipefail
program=$1
observation=$2

# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"
# shellcheck source=observed_state.sh
source "$(dirname "${BASH_SOURCE[0]}")/observed_state.sh"
step=""
fail() {
    echo "view_window: $step: $*" >&2
    [ -s "$observation" ] && grep -v '^widget ' "$observation" | tr '\n' ' ' >&2 && echo >&2
    exit 1
}
log() { echo "view_window: $step: $*"; }
work=$(mktemp -d)
# The work folder (the program's output, the screenshots) stays when a check failed.
# shellcheck disable=SC2154  # status is set inside the trap
trap 'status=$?; stop_processes; if [ $status = 0 ]; then rm -rf "$work"; else echo "view_window: see $work" >&2; fi; exit $status' EXIT

widget() { sed -n "s/^widget $1\t//p" "$observation" 2>/dev/null | head -n 1; }
obs_not() { [ -s "$observation" ] && [ "$(obs "$1")" != "$2" ]; }

export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
recent="$XDG_DATA_HOME/recently-used.xbel"
write_recent() {  # a valid list naming $1
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">\n<bookmark href="file:///tmp/%s.png" added="2024-01-01T00:00:00Z" modified="2024-01-01T00:00:00Z" visited="2024-01-01T00:00:00Z"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="image/png"/><bookmark:applications><bookmark:application name="other" exec="other %%u" modified="2024-01-01T00:00:00Z" count="1"/></bookmark:applications></metadata></info></bookmark>\n</xbel>\n' "$1" >"$recent.new"
    mv "$recent.new" "$recent"
}
write_recent first

# The pictures: a screenshot's size, and a 24-megapixel photo with a mark in its far corner.
convert -size 1920x1080 xc:'#6080a0' -fill white -draw 'rectangle 1800,1000 1919,1079' \
    "$work/screenshot.png"
convert -size 6000x4000 xc:'#806040' -fill white -draw 'rectangle 5800,3800 5999,3999' \
    -quality 80 "$work/photo.jpg"

# start SCREEN FILE: a private Xvfb of that size and the program opening FILE.
start() {
    local screen=$1 file=$2
    mkdir -p "$work/$screen"
    start_xvfb "$work/$screen" "$screen"
    rm -f "$observation"
    "$program" "$file" >"$work/$screen/program.log" 2>&1 &
    app_pid=$!
    watch_over "$app_pid"
    wait_for 60 "the picture to open" obs_not image none
    wait_for 10 "the window" find_window
}
stop() {
    stop_processes
    # shellcheck disable=SC2034  # private_xvfb.sh's, started anew by the next session
    app_pid="" xvfb_pid="" watchdogs=""
}
find_window() {
    window=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Pixveil$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ]
}
# Visible windows of the program besides the main window: a GTK dialog.
dialog_shown() {
    local w
    dialog=""
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        [ "$w" = "$window" ] || dialog=$w
    done
    [ -n "$dialog" ]
}
dialog_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; }
no_dialog() { ! dialog_shown; }

# The window lies on the screen, and the whole picture in the canvas's view, fitted to it.
check_fit() {
    local screen_w=${1%x*} screen_h=${1#*x}
    read -r win_w win_h < <(xwininfo -id "$window" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
    if [ "$win_w" -gt "$screen_w" ] || [ "$win_h" -gt "$screen_h" ]; then
        fail "the window is ${win_w}x$win_h on a ${screen_w}x$screen_h screen"
    fi
    obs_is fitted 1 || fail "the picture is not fitted"
    local image view_min view_max canvas zoom
    image=$(obs image) view_min=$(obs view_min) view_max=$(obs view_max) canvas=$(widget '##canvas')
    zoom=$(obs zoom)
    awk -v image="$image" -v vmin="$view_min" -v vmax="$view_max" -v canvas="$canvas" \
        -v zoom="$zoom" -v win_h="$win_h" 'BEGIN {
        split(image, i, " "); split(vmin, a, " "); split(vmax, b, " "); split(canvas, c, " ")
        w = int(i[1] * zoom); h = int(i[2] * zoom)
        ok = zoom <= 1 && c[1] == a[1] && c[2] == a[2] && c[3] == a[1] + w && c[4] == a[2] + h
        ok = ok && c[3] <= b[1] && c[4] <= b[2] && b[2] <= win_h
        # fitted: one side fills the view within a point
        ok = ok && (b[1] - c[3] <= 1 || b[2] - c[4] <= 1)
        if (!ok) { printf "shown %s..%s in view %s..%s at zoom %s\n", a[1] " " a[2], c[3] " " c[4], vmin, vmax, zoom; exit 1 }
    }' || fail "the picture is not wholly visible, fitted"
    log "window ${win_w}x$win_h, picture $image shown at zoom $zoom, whole"
}

title() { xdotool getwindowname "$window" 2>/dev/null; }
title_is() { [ "$(title)" = "$1" ]; }

# ---- A screenshot on a 1280 x 720 screen; the title
step="1280x720"
start 1280x720 "$work/screenshot.png"
check_fit 1280x720
wait_for 10 "the title to name the file" title_is "screenshot.png — Pixveil"
read -r cx cy < <(widget '##canvas' | awk '{print int(($1 + $3) / 2), int(($2 + $4) / 2)}')
xdotool mousemove --window "$window" "$cx" "$cy" mousedown 1 mousemove --window "$window" \
    $((cx + 30)) "$cy" mouseup 1
wait_for 10 "the stroke" obs_is history_size 2
wait_for 10 "the title to mark the edit" title_is "*screenshot.png — Pixveil"
log "title \"$(title)\""
stop

# ---- A 24-megapixel photo on a 1600 x 1000 screen; a search after a dialog; idle wake-ups
step="1600x1000"
start 1600x1000 "$work/photo.jpg"
check_fit 1600x1000
xdotool mousemove --window "$window" 5 5
xdotool key --window "$window" ctrl+o
wait_for 20 "the open dialog" dialog_shown
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
wait_for 10 "the dialog to take the keyboard" dialog_focused
xdotool key --clearmodifiers Escape
wait_for 20 "the open dialog to close" no_dialog
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+shift+f
wait_for 20 "the face search to start" obs_is detecting 1
# Not a key nor the pointer from here on: the finished search must show by itself.
wait_for 120 "the finished search to be drawn without input" obs_is detecting 0
obs_not status_message "検出中…" || fail "the status still says 検出中…"
log "search drawn without input: \"$(obs status_message)\""

# The recent-files list rewritten by another program while the window sits idle: GLib serves
# its file monitor, and nothing is drawn. A frame would follow the wake-up at once, on the
# loop's thread, so once a later wake-up has been counted any frame of an earlier one has been
# observed too: the list is rewritten until two wake-ups have come.
frames=$(obs frame) wakes=$(obs idle_wakes)
cpu_before=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
for round in 1 2; do
    seen=$(obs idle_wakes)
    for n in 1 2 3 4 5; do write_recent "round$round-$n"; done
    wait_for 20 "GLib to report the changed list" obs_not idle_wakes "$seen"
done
cpu_after=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
[ "$(obs frame)" = "$frames" ] ||
    fail "$(($(obs frame) - frames)) frames drawn while only the recent-files list changed"
log "the list changed, $(($(obs idle_wakes) - wakes)) wake-ups, no frame, $((cpu_after - cpu_before)) ticks of CPU"
stop

# ---- A scale of 2 (GDK_SCALE, as GTK's dialogs follow it): the interface doubles, and at 100 %
# a checkerboard of single pixels shows pixel for pixel; Ctrl+wheel, middle-drag and
# Space-drag navigate it.
step="scale 2"
convert -size 400x300 pattern:gray50 -type TrueColor "PNG24:$work/checker.png"
GDK_SCALE=2 start 1600x1000 "$work/checker.png"
obs_is interface_scale 2 || fail "the interface scale is $(obs interface_scale)"
awk -v f="$(obs font_size)" 'BEGIN { exit !(f >= 26) }' || fail "the font is $(obs font_size) pixels"
xdotool mousemove --window "$window" 5 5
xdotool key --window "$window" ctrl+1
# The frame that set the zoom drew the picture at it before the observer wrote it down.
wait_for 10 "100 %" obs_is zoom 1
read -r x0 y0 x1 y1 < <(widget '##canvas')
read -r win_x win_y < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$((x1 - x0))x$((y1 - y0))+$((win_x + x0))+$((win_y + y0))" +repage \
    -type TrueColor "PNG24:$work/shown.png"
[ "$((x1 - x0))x$((y1 - y0))" = "400x300" ] || fail "shown as $((x1 - x0))x$((y1 - y0)) at 100 %"
differing=$(compare -metric AE "$work/checker.png" "$work/shown.png" null: 2>&1 || true)
[ "$differing" = "0" ] || fail "$differing pixels differ from the picture at 100 %"
log "font $(obs font_size) px; at 100 % the checkerboard shows pixel for pixel"

# Ctrl+wheel about the pointer: the picture point under it stays there within a pixel.
for _ in 1 2 3 4; do
    before=$(obs zoom)
    xdotool key --window "$window" ctrl+equal
    wait_for 10 "the zoom to step" obs_not zoom "$before"
done
# the point under the pointer in picture pixels, and where it lies after one notch
point_under() {  # pointer x y -> picture x y
    read -r vx vy < <(obs view_min)
    read -r ox oy < <(obs scroll_offset)
    awk -v px="$1" -v py="$2" -v vx="$vx" -v vy="$vy" -v ox="$ox" -v oy="$oy" -v z="$(obs zoom)" \
        'function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
         BEGIN { printf "%.3f %.3f\n", (px - round(vx - ox)) / z, (py - round(vy - oy)) / z }'
}
px=700 py=450
xdotool mousemove --window "$window" "$px" "$py"
read -r ux uy < <(point_under "$px" "$py")
zoom_before=$(obs zoom)
xdotool keydown ctrl click 4 keyup ctrl
wait_for 10 "Ctrl+wheel to zoom" obs_not zoom "$zoom_before"
read -r vx vy < <(obs view_min)
read -r ox oy < <(obs scroll_offset)
awk -v ux="$ux" -v uy="$uy" -v vx="$vx" -v vy="$vy" -v ox="$ox" -v oy="$oy" -v z="$(obs zoom)" \
    -v px="$px" -v py="$py" 'function round(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    function abs(v) { return v < 0 ? -v : v }
    BEGIN { sx = round(vx - ox) + ux * z; sy = round(vy - oy) + uy * z
            exit !(abs(sx - px) <= 1 && abs(sy - py) <= 1) }' ||
    fail "Ctrl+wheel moved the point under the pointer"
log "Ctrl+wheel: zoom $zoom_before -> $(obs zoom), the point under the pointer kept"

# Middle-drag and Space + left drag move the picture by the drag, and edit nothing.
for way in middle space; do
    read -r ox oy < <(obs scroll_offset)
    xdotool mousemove --window "$window" 800 500
    # Separate calls, each step seen by a frame: within one call xdotool lets a key go when a
    # button goes down.
    if [ "$way" = middle ]; then
        xdotool mousedown 2
    else
        xdotool keydown space
        xdotool mousedown 1
    fi
    wait_for 10 "the $way drag to take the picture" obs_is panning 1
    xdotool mousemove --window "$window" 760 470
    xdotool mousemove --window "$window" 740 450
    if [ "$way" = middle ]; then
        xdotool mouseup 2
    else
        xdotool mouseup 1
        xdotool keyup space
    fi
    expected="$((${ox%.*} + 60)) $((${oy%.*} + 50))"
    panned() { obs_is scroll_offset "$expected" && obs_is panning 0; }
    wait_for 10 "the $way drag to pan to $expected" panned
    obs_is history_size 1 || fail "the $way drag edited the picture"
    log "$way drag: offset $ox $oy -> $(obs scroll_offset)"
done
stop
echo "view_window: passed"
