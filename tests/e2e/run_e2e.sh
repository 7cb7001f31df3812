#!/usr/bin/env bash
# End-to-end session with the real program under Xvfb, driven from outside with xdotool as a
# person would drive it: open a picture through the real GTK dialog, paint with the brush, drag
# a rectangle, draw a free-form outline, undo, save, redo, try a cut-off file, a wrongly named
# file, a cancelled dialog, an unknown extension and an unwritable folder, save as PNG, JPEG
# and WebP through the real dialog, accept the dialog's proposal, zoom, scroll with the wheel
# and the scroll bar, widen the side panel, open a photo-sized JPEG file, type into the size
# sliders, edit the shrunk photo, close the window. Then the saved files and two screenshots
# are compared with the edits computed again from pixveil_core (pixveil_e2e_checker).
#
# The program under test is pixveil_observed, whose observer writes the control rectangles and
# the state after every frame to the observation file. The driver waits on that state after
# every action instead of sleeping, so it does not depend on how fast frames come.
#
# Options: --program P --real-program pixveil --checker C --close-window W --observation FILE
#          --fixture PNG --work DIR
#          [--screenshot OUT.png]   also store the screenshot of the editing session in OUT.png
# "check && check || fail" is meant: fail when any of the checks does not hold.
# shellcheck disable=SC2015
set -euo pipefail

program="" real_program="" checker="" close_window="" observation="" fixture="" work="" screenshot_out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --program) program=$2 ;;
        --real-program) real_program=$2 ;;
        --checker) checker=$2 ;;
        --close-window) close_window=$2 ;;
        --observation) observation=$2 ;;
        --fixture) fixture=$2 ;;
        --work) work=$2 ;;
        --screenshot) screenshot_out=$2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
for tool in Xvfb xdotool xwininfo convert import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# ---- Processes and clean-up --------------------------------------------------------------

xvfb_pid="" app_pid="" watchdogs="" start_seconds=$SECONDS

# When this script is killed outright (a CTest timeout may send SIGKILL), no trap runs; a
# watchdog per started process then ends that process within a second.
watch_over() {
    local parent=$$ child=$1
    (
        while kill -0 "$parent" 2>/dev/null; do sleep 1; done
        kill -9 "$child" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    watchdogs="$watchdogs $!"
}

cleanup() {
    local status=$?
    for w in $watchdogs; do kill "$w" 2>/dev/null || true; done
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        sleep 0.3
        kill -9 "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { printf '[e2e %3ds] %s\n' "$((SECONDS - start_seconds))" "$*"; }

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$observation" ]; then
        echo "---- last observed state" >&2
        grep -v '^widget ' "$observation" >&2 || true
    fi
    if [ -s "$work/program.log" ]; then
        echo "---- program output" >&2
        tail -n 40 "$work/program.log" >&2
    fi
    if [ -n "$xvfb_pid" ] && [ -n "${DISPLAY:-}" ]; then
        import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
    fi
    exit 1
}

# ---- Reading the observed state ----------------------------------------------------------

# The value of one key of the last frame's observation (everything after "key ").
obs() { sed -n "s/^$1 //p" "$observation" 2>/dev/null | head -n 1; }

# wait_for <seconds> <description> <command...>: polls until the command succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${seconds}s waiting for: $what"
        sleep 0.03
    done
}

obs_is() { [ "$(obs "$1")" = "$2" ]; }
obs_starts_with() { case "$(obs "$1")" in "$2"*) return 0 ;; *) return 1 ;; esac; }
frame_after() { [ "$(obs frame)" -gt "$1" ] 2>/dev/null; }

# Waits until at least two more frames have been produced, so that input sent before this call
# has been seen and drawn. Only for the middle of a stroke: the program then asks for frame
# after frame, while at rest it may draw nothing until the next input arrives.
settle() {
    local start
    start=$(obs frame)
    wait_for 10 "two frames after frame $start" frame_after "$((start + 1))"
}

# Root-window coordinates of the centre of the control labelled $1.
widget_center() {
    local line
    line=$(grep -F -m 1 "widget $1"$'\t' "$observation" || true)
    [ -n "$line" ] || return 1
    echo "${line#*$'\t'}" | awk -v wx="$win_x" -v wy="$win_y" \
        '{ printf "%d %d\n", wx + int(($1 + $3) / 2), wy + int(($2 + $4) / 2) }'
}

# Moves the pointer and gives the program a moment to see it. (xdotool's --sync would wait
# forever when the pointer is already there.)
pointer_to() {
    xdotool mousemove "$1" "$2"
    sleep 0.08
}

press_release() {
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# Presses the keys together and holds them for a few frames before letting go in reverse order.
# The toolkit samples key states once per frame, so a press and release that both fall between
# two slow frames would be lost; typed characters are queued and need no such care.
hold_keys() {
    local keys=("$@") i
    for ((i = 0; i < ${#keys[@]}; i++)); do xdotool keydown "${keys[i]}"; done
    sleep 0.15
    for ((i = ${#keys[@]} - 1; i >= 0; i--)); do xdotool keyup "${keys[i]}"; done
}

click_widget() {
    local at
    wait_for 10 "the control \"$1\"" widget_center "$1" >/dev/null
    at=$(widget_center "$1")
    # shellcheck disable=SC2086
    pointer_to $at
    press_release
}

# ---- The screen and the program ------------------------------------------------------------

rm -rf "$work"
mkdir -p "$work/in" "$work/out" "$work/home" "$(dirname "$observation")"
rm -f "$observation" "$observation.tmp" "$observation.dabs"
cp "$fixture" "$work/in/face.png"
# A PNG file cut off in the middle of its image data, and a whole one named as a JPEG file.
head -c 4000 "$fixture" >"$work/in/broken.png"
cp "$fixture" "$work/in/misnamed.jpg"
# A photo-sized JPEG file: shown shrunk to fit, decoded by the JPEG decoder, no PNG chunks.
convert "$fixture" -resize '1920x1080!' -quality 90 "$work/in/photo.jpg"

# Without any display the window cannot be made: the real program says so in one line and
# ends with status 101.
if [ -n "$real_program" ]; then
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$real_program" >"$work/no_display.log" 2>&1 || status=$?
    [ "$status" -eq 101 ] || fail "without a display the program ended with status $status, not 101"
    [ "$(wc -l <"$work/no_display.log")" -eq 1 ] && grep -q '^Failed to run application: ' "$work/no_display.log" ||
        fail "without a display the program wrote: $(cat "$work/no_display.log")"
    log "no display: $(cat "$work/no_display.log")"
fi

# Xvfb picks a free display itself and tells its number through a pipe.
display_pipe="$work/display"
mkfifo "$display_pipe"
Xvfb -displayfd 6 -screen 0 1600x1000x24 -nolisten tcp -noreset 6>"$display_pipe" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
watch_over "$xvfb_pid"
display_number=""
read -r -t 20 display_number <"$display_pipe" || fail "Xvfb did not start (see $work/xvfb.log)"
export DISPLAY=":$display_number"
log "Xvfb on $DISPLAY"

# The program's environment is the session's, not the test's: Mesa's software renderer, GTK on
# X11 without the accessibility bus, and a private home so no recent-files list is touched.
# A UTF-8 locale, whatever the host's: xdotool needs it to type Japanese file names, and GTK
# then shows its dialogs the same way on every machine.
export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

main_window=""
find_main_window() {
    kill -0 "$app_pid" 2>/dev/null || return 1
    main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Pixveil$' 2>/dev/null | head -n 1 || true)
    [ -n "$main_window" ]
}
# A window that does not appear while the program keeps running (a loaded machine, an X server
# still settling) gets one more start; a program that exits on its own fails the test at once.
# Started without arguments: the session opens its picture through the dialog.
for attempt in 1 2; do
    "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    watch_over "$app_pid"
    deadline=$((SECONDS + 30))
    until find_main_window || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$app_pid" 2>/dev/null; do
        sleep 0.1
    done
    [ -n "$main_window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before showing its window"
    log "no window after 30s on attempt $attempt"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
done
[ -n "$main_window" ] || fail "the program showed no window titled Pixveil"
[ "$(xdotool getwindowname "$main_window")" = "Pixveil" ] || fail "window title is not Pixveil"
has_control() { [ -s "$observation" ] && grep -q -F "widget $1"$'\t' "$observation"; }
wait_for 20 "the control 開く in the observed frames" has_control "開く"

read -r win_x win_y win_w win_h < <(xwininfo -id "$main_window" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
log "window $main_window at $win_x,$win_y size ${win_w}x$win_h"
timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null || true

# The start state: nothing open, the brush, the default sizes.
obs_is image none || fail "a picture is open at start"
obs_is tool 0 || fail "the start tool is not the brush"
obs_is brush_size 30 && obs_is mosaic_size 12 || fail "the start sizes are not 30 and 12"
obs_is has_status_message 0 || fail "a status message is shown at start"
! has_control "ファイル: " && ! has_control "##status_message" ||
    fail "the file or the status label is laid out before anything was opened"
has_control "画像を開いてください" || fail "the empty canvas does not show its placeholder"

# ---- The GTK dialogs ---------------------------------------------------------------------

dialog_window=""
find_dialog() {
    local w
    dialog_window=""
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        [ "$w" = "$main_window" ] || dialog_window=$w
    done
    [ -n "$dialog_window" ]
}
no_dialog() { ! find_dialog; }

# Clicks $1, waits for the dialog, focuses it and runs the keystrokes given as the rest.
use_dialog() {
    local button=$1
    shift
    click_widget "$button"
    wait_for 20 "the file dialog after \"$button\"" find_dialog
    sleep 0.3
    timeout 5 xdotool windowfocus --sync "$dialog_window" 2>/dev/null || true
    sleep 0.2
    "$@"
    wait_for 20 "the file dialog to close" no_dialog
}

# Types a path. A character outside the keyboard map is typed by remapping a spare key for
# it, which GTK can read late when the next character follows at once (a character was seen
# to vanish), so such text goes slowly.
type_text() {
    local run
    while IFS= read -r run; do
        if LC_ALL=C grep -q '[^ -~]' <<<"$run"; then
            xdotool type --delay 150 "$run"
        else
            xdotool type --delay 8 "$run"
        fi
    done < <(LC_ALL=C grep -o -E '[ -~]+|[^ -~]+' <<<"$1")
}
type_location() {
    xdotool key --clearmodifiers ctrl+l
    sleep 0.2
    type_text "$1"
    sleep 0.2
    xdotool key Return
}
type_save_name() {
    xdotool key --clearmodifiers ctrl+a
    sleep 0.1
    type_text "$1"
    sleep 0.2
    xdotool key Return
}
press_escape() { xdotool key Escape; }

open_file() { use_dialog "開く" type_location "$1"; }

saved_ok() { obs_is status_message "保存しました: $1" && obs_is file_path "$1"; }
save_as() {
    rm -f "$1"
    use_dialog "保存" type_save_name "$1"
    wait_for 20 "the status \"保存しました: $1\"" saved_ok "$1"
    [ -s "$1" ] || fail "the status says saved, but $1 is missing or empty"
    obs_is file_name "$(basename "$1")" || fail "the file label does not show $(basename "$1")"
    has_control "ファイル: " && has_control "##status_message" ||
        fail "the side panel does not lay out the file and the status label"
    log "saved $1"
}

# ---- Opening -----------------------------------------------------------------------------

input="$work/in/face.png"
open_file "$input"
wait_for 20 "the picture to open" obs_is image "640 400"
obs_is file_path "$input" || fail "file_path is $(obs file_path), expected $input"
obs_is file_name face.png || fail "file_name is $(obs file_name)"
obs_is history_size 1 || fail "a fresh picture has $(obs history_size) history entries"
obs_is metadata_chunks 3 || fail "the opened PNG gave $(obs metadata_chunks) metadata chunks, expected 3"
log "opened $input"

# The canvas mapping: at zoom 1 a 640 x 400 picture is shown at its own size, so with the view
# scrolled to the start pixel (x, y) lies under the window point ceil(view_min) + (x, y).
obs_is zoom 1 || fail "zoom after open is $(obs zoom)"
obs_is scroll_offset "0 0" || fail "scroll offset after open is $(obs scroll_offset)"
read -r view_x view_y < <(obs view_min)
[ -n "${view_x:-}" ] || fail "the observer found no canvas view"
read -r origin_x origin_y < <(awk -v x="$view_x" -v y="$view_y" \
    'function ceil(v) { return (v == int(v)) ? v : int(v) + 1 } BEGIN { print ceil(x), ceil(y) }')
log "picture origin at window point $origin_x,$origin_y"
# The canvas's own record of the visible picture agrees: all of it, right there.
visible=$(grep -F "widget ##canvas"$'\t' "$observation" | cut -f2)
whole=$(awk -v x="$view_x" -v y="$view_y" 'BEGIN { print x, y, x + 640, y + 400 }')
[ "$visible" = "$whole" ] ||
    fail "the canvas says the visible picture is [$visible], expected [$whole]"
! has_control "画像を開いてください" || fail "the placeholder is still shown with a picture open"

# Root coordinates of pixel (x, y).
at_pixel() { echo "$((win_x + origin_x + $1)) $((win_y + origin_y + $2))"; }
move_to_pixel() {
    # shellcheck disable=SC2046
    pointer_to $(at_pixel "$1" "$2")
}

history_before=1
stroke_done() {
    obs_is stroke_active 0 && obs_is history_size "$((history_before + 1))"
}
finish_stroke() {
    xdotool mouseup "${1:-1}"
    wait_for 10 "the stroke to end with a new history entry" stroke_done
    history_before=$((history_before + 1))
    obs_is history_index "$((history_before - 1))" || fail "history_index is $(obs history_index)"
}

plan="$work/plan.txt"
{
    echo "source $work/in/face.rgba 640 400 $input"
    echo "mosaic 12"
    echo "brush 30"
} >"$plan"

# ---- A press beside the picture, on the empty part of the view: no stroke -----------------

pointer_to "$((win_x + origin_x + 300))" "$((win_y + origin_y + 500))"
xdotool mousedown 1
pointer_to "$((win_x + origin_x + 320))" "$((win_y + origin_y + 520))"
sleep 0.4
obs_is stroke_active 0 || fail "a press below the picture started a stroke"
xdotool mouseup 1
sleep 0.3
obs_is history_size 1 && obs_is last_brush_point none || fail "a press below the picture edited it"

# ---- Brush over the eyes -----------------------------------------------------------------

dabs=(140 175 165 178 190 175 215 172 240 175)
dab_is() { obs_is last_brush_point "$1 $2"; }
obs_is tool 0 || click_widget "筆"
move_to_pixel "${dabs[0]}" "${dabs[1]}"
sleep 0.1
xdotool mousedown 1
wait_for 10 "the first dab at ${dabs[0]},${dabs[1]}" dab_is "${dabs[0]}" "${dabs[1]}"
obs_is stroke_active 1 || fail "no stroke after pressing on the picture"
for ((i = 2; i < ${#dabs[@]}; i += 2)); do
    move_to_pixel "${dabs[i]}" "${dabs[i + 1]}"
    wait_for 10 "a dab at ${dabs[i]},${dabs[i + 1]}" dab_is "${dabs[i]}" "${dabs[i + 1]}"
done
finish_stroke
obs_is last_brush_point none || fail "the dab centre is kept after the brush stroke"
# The dab log must hold exactly the pointer's path: one dab per position, nothing else.
logged=$(awk '{ printf "%s %s ", $2, $3 }' "$observation.dabs" | sed 's/ $//')
[ "$logged" = "${dabs[*]}" ] || fail "dabs stamped at [$logged], pointer was at [${dabs[*]}]"
echo "stroke brush ${dabs[*]}" >>"$plan"
log "brush stroke of $((${#dabs[@]} / 2)) dabs"

# ---- Rectangle over the name card --------------------------------------------------------

click_widget "選択範囲"
wait_for 10 "the rectangle tool" obs_is tool 1
rect=(370 125 600 246)
move_to_pixel "${rect[0]}" "${rect[1]}"
sleep 0.1
xdotool mousedown 1
wait_for 10 "the rectangle's first corner" obs_is rect_start "${rect[0]} ${rect[1]}"
move_to_pixel 480 200
wait_for 10 "the rectangle's moving corner" obs_is rect_end "480 200"
move_to_pixel "${rect[2]}" "${rect[3]}"
wait_for 10 "the rectangle's last corner" obs_is rect_end "${rect[2]} ${rect[3]}"
obs_is rect_start "${rect[0]} ${rect[1]}" || fail "the first corner moved"
settle
finish_stroke
obs_is rect_start none || fail "the rectangle is kept after its stroke"
echo "stroke rect ${rect[*]}" >>"$plan"
log "rectangle ${rect[*]}"

# ---- Free-form outline around the mouth --------------------------------------------------

click_widget "自由選択"
wait_for 10 "the free-form tool" obs_is tool 2
outline=(130 228 190 222 252 230 262 268 228 296 160 298 118 266)
move_to_pixel "${outline[0]}" "${outline[1]}"
sleep 0.1
xdotool mousedown 1
wait_for 10 "the outline's first point" obs_is free_count 1
for ((i = 2; i < ${#outline[@]}; i += 2)); do
    move_to_pixel "${outline[i]}" "${outline[i + 1]}"
    wait_for 10 "outline point $((i / 2 + 1))" obs_is free_last "${outline[i]} ${outline[i + 1]}"
done
settle
obs_is free_count "$((${#outline[@]} / 2))" || fail "the outline has $(obs free_count) points"

# The screenshot: brush and rectangle done, the dotted outline still open under the pointer.
sleep 0.2
import -window root "$work/screen.png" &&
    convert "$work/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage \
        "$work/screenshot.png" || fail "could not take the screenshot"
finish_stroke
obs_is free_count 0 || fail "the outline is kept after its stroke"
echo "stroke free ${outline[*]}" >>"$plan"
log "free-form outline of $((${#outline[@]} / 2)) points"

# ---- Undo, save the undone state, redo ---------------------------------------------------

click_widget "Undo"
wait_for 10 "Undo to step back" obs_is history_index 2
obs_is history_size 4 || fail "Undo changed the history's length"
save_as "$work/out/after_undo.png"
click_widget "Redo"
wait_for 10 "Redo to step forward" obs_is history_index 3

# What the window shows after Undo and Redo: the pointer goes to an empty part of the side
# panel first, so no tooltip lies over the picture.
pointer_to "$((win_x + 40))" "$((win_y + win_h - 40))"
sleep 0.6
import -window root "$work/screen.png" &&
    convert "$work/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage \
        "$work/after_redo.png" || fail "could not take the screenshot after Redo"

# Between strokes the brush ring follows the pointer over the picture.
click_widget "筆"
wait_for 10 "the brush" obs_is tool 0
move_to_pixel 500 340
sleep 0.6
import -window root "$work/screen.png" &&
    convert "$work/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage \
        "$work/brush_ring.png" || fail "could not take the screenshot of the brush ring"
obs_is history_size 4 && obs_is stroke_active 0 || fail "hovering with the brush edited the picture"

# ---- What must not change anything --------------------------------------------------------

# A broken file: an error in the status line, the picture and its history stay.
open_file "$work/in/broken.png"
wait_for 20 "the open error" obs_starts_with status_message "画像を開けませんでした: "
obs_is file_name after_undo.png || fail "a failed open changed the file label to $(obs file_name)"
obs_is history_size 4 && obs_is history_index 3 || fail "a failed open changed the history"
obs_is image "640 400" || fail "a failed open changed the picture"
grep -q "Error loading image: " "$work/program.log" || fail "no 'Error loading image: ' on stderr"
log "broken file refused: $(obs status_message)"

# A PNG file named .jpg goes to the JPEG decoder, which refuses it; again nothing else moves.
refused_again() {
    obs_starts_with status_message "画像を開けませんでした: " &&
        [ "$(obs status_message)" != "$error_text" ]
}
error_text=$(obs status_message)
open_file "$work/in/misnamed.jpg"
wait_for 20 "the open error for misnamed.jpg" refused_again
obs_is file_name after_undo.png && obs_is history_size 4 && obs_is history_index 3 &&
    obs_is metadata_chunks 3 || fail "a failed open changed the file, the history or the metadata"
log "misnamed file refused: $(obs status_message)"

# A cancelled dialog: the earlier message stays, nothing else moves.
error_text=$(obs status_message)
generation=$(obs edit_generation)
use_dialog "開く" press_escape
sleep 0.3
obs_is status_message "$error_text" || fail "cancelling the dialog changed the status line"
obs_is edit_generation "$generation" || fail "cancelling the dialog changed the layers"

# An extension no encoder knows: the failure is reported, the current file stays.
rm -f "$work/out/notes.txt"
use_dialog "保存" type_save_name "$work/out/notes.txt"
wait_for 20 "the save error" obs_starts_with status_message "保存に失敗しました: "
obs_is file_name after_undo.png || fail "a failed save changed the file label to $(obs file_name)"
log "unknown extension refused: $(obs status_message)"

# A folder nobody can create files in, not even root: the system's error is reported.
save_error_text=$(obs status_message)
refused_write() {
    obs_starts_with status_message "保存に失敗しました: " &&
        [ "$(obs status_message)" != "$save_error_text" ]
}
use_dialog "保存" type_save_name "/proc/pixveil-e2e.png"
wait_for 20 "the write error in /proc" refused_write
obs_is file_name after_undo.png || fail "a failed write changed the file label to $(obs file_name)"
log "unwritable folder refused: $(obs status_message)"

# ---- The three formats -------------------------------------------------------------------

save_as "$work/out/final.png"
save_as "$work/out/final.jpg"
# A Japanese file name goes through the dialog, the file system and the status line intact.
save_as "$work/out/モザイク写真.png"
save_as "$work/out/final.webp"
obs_is history_size 4 && obs_is history_index 3 || fail "saving changed the history"

# Accepting the dialog's proposal: it offers the current file's name in that file's folder, so
# Return means replacing final.webp, which GTK asks to confirm. The replaced file is the same
# picture again, which the checker verifies below.
dialog_count() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -c -v -x "$main_window"; }
confirm_shown() { [ "$(dialog_count)" -ge 2 ]; }
replaced() { [ "$(stat -c %Y "$work/out/final.webp")" -gt 1000000000 ] && saved_ok "$work/out/final.webp"; }
touch -d '2001-01-01 00:00:00' "$work/out/final.webp"
click_widget "保存"
wait_for 20 "the save dialog" find_dialog
sleep 0.3
timeout 5 xdotool windowfocus --sync "$dialog_window" 2>/dev/null || true
sleep 0.2
xdotool key Return
wait_for 20 "GTK's question before replacing final.webp" confirm_shown
sleep 0.3
# The question is the newest window: a client's window ids grow as it makes them.
question=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -v -x "$main_window" | sort -n | tail -n 1)
timeout 5 xdotool windowfocus --sync "$question" 2>/dev/null || true
sleep 0.2
xdotool key Return
wait_for 20 "the file dialog to close" no_dialog
wait_for 20 "final.webp replaced in place of the proposal" replaced
log "the proposal final.webp in out/ was accepted and replaced"

# ---- Zoom and scrolling: the pointer still lands on the right pixel -----------------------

# "+" until the zoom stops at exactly 2.
zoom_differs() { [ "$(obs zoom)" != "$1" ]; }
for _ in $(seq 12); do
    [ "$(obs zoom)" = 2 ] && break
    zoom_before=$(obs zoom)
    click_widget "+"
    wait_for 10 "zoom to grow from $zoom_before" zoom_differs "$zoom_before"
done
obs_is zoom 2 || fail "\"+\" stopped at zoom $(obs zoom), not 2"

# The view is smaller than the 1280 x 800 points of the picture now, so it scrolls. A wheel
# notch towards the user (X button 5) moves the view down the picture (the offset grows), one
# away from the user (button 4) moves it back up.
wheel_over_canvas() {
    pointer_to "$((win_x + origin_x + 500))" "$((win_y + origin_y + 300))"
    xdotool click "$1"
}
offset_y() { obs scroll_offset | awk '{ print $2 }'; }
offset_y_is() { awk -v a="$(offset_y)" -v b="$1" -v op="$2" \
    'BEGIN { exit !((op == "<") ? (a + 0 < b + 0) : (a + 0 > b + 0)) }'; }
y0=$(offset_y)
wheel_over_canvas 5
wait_for 10 "the wheel towards the user to raise the offset from $y0" offset_y_is "$y0" ">"
y1=$(offset_y)
wheel_over_canvas 4
wait_for 10 "the wheel away from the user to lower the offset from $y1" offset_y_is "$y1" "<"
log "zoom 2, wheel moved the offset from $y0 to $y1 and back to $(offset_y)"

# The horizontal scroll bar along the bottom of the view: a click beside the thumb pages by
# 0.9 of the inner width (here more than the whole range, so it goes to the end), and a drag
# moves the picture by C / L points per point of pointer movement.
read -r view_max_x view_max_y < <(obs view_max)
offset_x() { obs scroll_offset | awk '{ print $1 }'; }
offset_x_near() { awk -v a="$(offset_x)" -v b="$1" 'BEGIN { d = a - b; exit !(d < 0.01 && d > -0.01) }'; }
read -r inner_w range_x track_y < <(awk -v x0="$view_x" -v x1="$view_max_x" -v y1="$view_max_y" \
    'BEGIN { iw = x1 - x0 - 14; print iw, 1280 - iw, int(y1 - 7) }')
track_left=$(awk -v x="$view_x" 'BEGIN { print int(x) + 3 }')
track_right=$(awk -v x="$view_x" -v w="$inner_w" 'BEGIN { print int(x + w) - 3 }')
pointer_to "$((win_x + track_right))" "$((win_y + track_y))"
press_release
wait_for 10 "a click right of the thumb to scroll to the end ($range_x)" offset_x_near "$range_x"
pointer_to "$((win_x + track_left))" "$((win_y + track_y))"
press_release
wait_for 10 "a click left of the thumb to scroll to the start" offset_x_near 0
track_middle=$(( (track_left + track_right) / 2 ))
pointer_to "$((win_x + track_middle))" "$((win_y + track_y))"
xdotool mousedown 1
sleep 0.1
pointer_to "$((win_x + track_middle + 50))" "$((win_y + track_y))"
sleep 0.1
xdotool mouseup 1
dragged_to=$(awk -v w="$inner_w" 'BEGIN { printf "%.6f", 50 * 1280 / w }')
wait_for 10 "a 50-point drag of the bar to scroll by $dragged_to" offset_x_near "$dragged_to"
log "horizontal bar: paged to $range_x and back to 0, dragged to $(offset_x)"

# At zoom 2 a window point p shows pixel trunc((p - view_min + scroll_offset) / 2).
pixel_under() {
    read -r ox oy < <(obs scroll_offset)
    awk -v px="$1" -v py="$2" -v vx="$view_x" -v vy="$view_y" -v ox="$ox" -v oy="$oy" \
        'BEGIN { printf "%d %d\n", int((px - vx + ox) / 2), int((py - vy + oy) / 2) }'
}
# This time with the right button: any button operates the canvas.
click_widget "選択範囲"
wait_for 10 "the rectangle tool" obs_is tool 1
pointer_to "$((win_x + 600))" "$((win_y + 400))"
want=$(pixel_under 600 400)
history_before=$(obs history_size)
xdotool mousedown 3
wait_for 10 "the corner under window point 600,400 to be pixel $want" obs_is rect_start "$want"
pointer_to "$((win_x + 733))" "$((win_y + 517))"
want_end=$(pixel_under 733 517)
wait_for 10 "the moving corner to be pixel $want_end" obs_is rect_end "$want_end"
# Back to the first corner: the release commits an empty rectangle, which changes no pixel.
pointer_to "$((win_x + 600))" "$((win_y + 400))"
wait_for 10 "the moving corner back at $want" obs_is rect_end "$want"
finish_stroke 3
log "at zoom 2 window point 600,400 hit pixel $want and 733,517 pixel $want_end (right button)"

click_widget "100%"
wait_for 10 "zoom reset" obs_is zoom 1

# ---- The side panel's edge: dragged wider, the canvas follows ----------------------------

# The edge lies where the canvas's panel begins, one window padding left of the view.
panel_edge=$(awk -v x="$view_x" 'BEGIN { print int(x) - 8 }')
view_moved() { obs view_min | awk -v want="$1" '{ exit !($1 == want) }'; }
pointer_to "$((win_x + panel_edge))" "$((win_y + 500))"
xdotool mousedown 1
sleep 0.1
pointer_to "$((win_x + panel_edge + 60))" "$((win_y + 500))"
sleep 0.1
xdotool mouseup 1
wait_for 10 "the canvas to start 60 points further right" view_moved "$((origin_x + 60))"
# The pixel under the pointer moved with it: pixel (100, 100) is now 60 points further right.
pointer_to "$((win_x + origin_x + 60 + 100))" "$((win_y + origin_y + 100))"
history_before=$(obs history_size)
xdotool mousedown 1
wait_for 10 "pixel 100,100 under the moved canvas" obs_is rect_start "100 100"
finish_stroke
log "side panel dragged 60 points wider; the canvas and its mapping followed"

# ---- A second picture: a 1920 x 1080 JPEG photo -----------------------------------------

# Opening starts afresh: one history entry, zoom 1, no scroll, no status line, no chunks; the
# tool and the sizes stay as they were.
tool_before=$(obs tool)
open_file "$work/in/photo.jpg"
wait_for 20 "the photo to open" obs_is image "1920 1080"
obs_is history_size 1 && obs_is history_index 0 || fail "the new picture kept history entries"
obs_is zoom 1 && obs_is scroll_offset "0 0" || fail "the new picture kept the zoom or the scroll"
obs_is has_status_message 0 || fail "the status line stayed after a successful open"
obs_is metadata_chunks 0 || fail "a JPEG file gave $(obs metadata_chunks) PNG metadata chunks"
obs_is tool "$tool_before" && obs_is brush_size 30 && obs_is mosaic_size 12 ||
    fail "opening changed the tool or the sizes"
obs_is file_name photo.jpg || fail "file_name is $(obs file_name)"

# Shrunk to fit 1400 x 900: scale 1400 / 1920, so window point p shows pixel
# trunc((p - view_min) * 1920 / 1400). The corners are taken from the observed state and must
# agree with that within the rounding of single precision.
read -r photo_vx photo_vy < <(obs view_min)
pixel_of_photo() {
    awk -v px="$1" -v py="$2" -v vx="$photo_vx" -v vy="$photo_vy" \
        'BEGIN { printf "%d %d\n", int((px - vx) * 1920 / 1400), int((py - vy) * 1920 / 1400) }'
}
near_pixel() {
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " "); split(b, q, " ");
        dx = p[1] - q[1]; dy = p[2] - q[2]; exit !(dx * dx <= 1 && dy * dy <= 1) }'
}
# The two size sliders, typed into as a person does (Ctrl+click, then the number): values
# beyond the range are stored as the nearest bound.
type_into_slider() {
    local at
    at=$(widget_center "$1") || fail "no slider $1"
    timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null || true
    # shellcheck disable=SC2086
    pointer_to $at
    xdotool keydown ctrl
    press_release
    xdotool keyup ctrl
    sleep 0.2
    hold_keys ctrl a
    xdotool type --delay 20 "$2"
    hold_keys Return
}
type_into_slider "##brush_size" 500
wait_for 10 "brush size 500 to be stored as 100" obs_is brush_size 100
type_into_slider "##brush_size" 45
wait_for 10 "brush size 45" obs_is brush_size 45
type_into_slider "##mosaic_size" 2
wait_for 10 "mosaic size 2 to be stored as 4" obs_is mosaic_size 4
type_into_slider "##mosaic_size" 20
wait_for 10 "mosaic size 20" obs_is mosaic_size 20
obs_is history_size 1 && obs_is history_index 0 || fail "changing the sizes touched the history"
log "sliders: 500 gave brush size 100, 2 gave mosaic size 4; now 45 and 20"

obs_is tool 1 || click_widget "選択範囲"
wait_for 10 "the rectangle tool" obs_is tool 1
a_x=$(awk -v x="$photo_vx" 'BEGIN { print int(x) + 131 }') a_y=$(awk -v y="$photo_vy" 'BEGIN { print int(y) + 97 }')
b_x=$((a_x + 403)) b_y=$((a_y + 251))
pointer_to "$((win_x + a_x))" "$((win_y + a_y))"
history_before=1
xdotool mousedown 1
has_rect_start() { ! obs_is rect_start none; }
wait_for 10 "the photo rectangle's first corner" has_rect_start
pointer_to "$((win_x + b_x))" "$((win_y + b_y))"
moved_corner() { ! obs_is rect_end "$(obs rect_start)"; }
wait_for 10 "the photo rectangle's moving corner" moved_corner
settle
photo_start=$(obs rect_start) photo_end=$(obs rect_end)
near_pixel "$photo_start" "$(pixel_of_photo "$a_x" "$a_y")" ||
    fail "window point $a_x,$a_y gave pixel $photo_start, expected about $(pixel_of_photo "$a_x" "$a_y")"
near_pixel "$photo_end" "$(pixel_of_photo "$b_x" "$b_y")" ||
    fail "window point $b_x,$b_y gave pixel $photo_end, expected about $(pixel_of_photo "$b_x" "$b_y")"
finish_stroke

# A brush stroke on the shrunk photo, dabs where the observed state says they were stamped,
# each within a pixel of the fitted mapping.
click_widget "筆"
wait_for 10 "the brush" obs_is tool 0
dabs_before=$(wc -l <"$observation.dabs")
photo_dabs=()
dab_changed() { ! obs_is last_brush_point "$1" && ! obs_is last_brush_point none; }
for point in "900 520" "940 540" "985 560"; do
    read -r px py <<<"$point"
    pointer_to "$((win_x + px))" "$((win_y + py))"
    if [ ${#photo_dabs[@]} -eq 0 ]; then
        xdotool mousedown 1
        wait_for 10 "the first dab on the photo" dab_changed none
    else
        wait_for 10 "a dab under window point $px,$py" dab_changed "${photo_dabs[*]: -2:1} ${photo_dabs[*]: -1}"
    fi
    dab=$(obs last_brush_point)
    near_pixel "$dab" "$(pixel_of_photo "$px" "$py")" ||
        fail "window point $px,$py stamped at $dab, expected about $(pixel_of_photo "$px" "$py")"
    read -r dx dy <<<"$dab"
    photo_dabs+=("$dx" "$dy")
done
finish_stroke
logged=$(tail -n +"$((dabs_before + 1))" "$observation.dabs" | awk '{ printf "%s %s ", $2, $3 }' | sed 's/ $//')
[ "$logged" = "${photo_dabs[*]}" ] || fail "photo dabs stamped at [$logged], pointer was at [${photo_dabs[*]}]"
save_as "$work/out/photo_edit.png"
log "photo: rectangle from pixel $photo_start to $photo_end, dabs ${photo_dabs[*]}, saved as PNG"

"$close_window" "$main_window" || fail "could not ask the window to close"
status=0
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not exit after its window was closed"; fi
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status after the window was closed"
log "window closed, exit status 0"

# Every dialog of the session was driven by keystrokes faster than a person types; none of it
# may leave a warning of GTK or GLib on stderr.
if grep -E -e '-(CRITICAL|WARNING) \*\*' "$work/program.log" >&2; then
    fail "the program wrote the warnings above on stderr"
fi

# ---- The saved files ---------------------------------------------------------------------

convert "$input" -depth 8 rgba:"$work/in/face.rgba"
convert "$work/out/after_undo.png" -depth 8 rgba:"$work/out/after_undo.rgba"
convert "$work/out/final.png" -depth 8 rgba:"$work/out/final.rgba"
convert "$work/out/final.webp" -depth 8 rgba:"$work/out/final_webp.rgba"
convert "$work/out/モザイク写真.png" -depth 8 rgba:"$work/out/japanese.rgba"
{
    echo "png $work/out/after_undo.png $work/out/after_undo.rgba 2"
    echo "png $work/out/final.png $work/out/final.rgba 3"
    echo "png $work/out/モザイク写真.png $work/out/japanese.rgba 3"
    echo "webp $work/out/final.webp $work/out/final_webp.rgba 3"
    echo "jpeg $work/out/final.jpg 3"
    # Between the strokes: right of the brush and the mouth, left of the card, and below all.
    echo "untouched 275 0 365 400"
    echo "untouched 0 305 640 400"
    echo "untouched 370 0 640 120"
    echo "untouched 0 0 100 220"
} >>"$plan"
convert "$work/screenshot.png" -depth 8 rgba:"$work/screenshot.rgba"
convert "$work/after_redo.png" -depth 8 rgba:"$work/after_redo.rgba"
convert "$work/brush_ring.png" -depth 8 rgba:"$work/brush_ring.rgba"
{
    echo "screen $work/screenshot.rgba $win_w $win_h $origin_x $origin_y 2 outline 2"
    echo "screen $work/after_redo.rgba $win_w $win_h $origin_x $origin_y 3"
    echo "screen $work/brush_ring.rgba $win_w $win_h $origin_x $origin_y 3 ring 500 340 30"
} >>"$plan"
"$checker" "$plan" || fail "the saved files do not match the edits (plan: $plan)"

convert "$work/in/photo.jpg" -depth 8 rgba:"$work/in/photo.rgba"
convert "$work/out/photo_edit.png" -depth 8 rgba:"$work/out/photo_edit.rgba"
photo_plan="$work/photo_plan.txt"
{
    echo "source $work/in/photo.rgba 1920 1080 $work/in/photo.jpg"
    echo "mosaic 20"
    echo "brush 45"
    echo "stroke rect $photo_start $photo_end"
    echo "stroke brush ${photo_dabs[*]}"
    echo "png $work/out/photo_edit.png $work/out/photo_edit.rgba 2"
} >"$photo_plan"
"$checker" "$photo_plan" || fail "the saved photo does not match its edit (plan: $photo_plan)"

if [ -n "$screenshot_out" ]; then
    mkdir -p "$(dirname "$screenshot_out")"
    convert "$work/screenshot.png" -strip -define png:compression-level=9 "$screenshot_out"
    log "screenshot written to $screenshot_out ($(stat -c %s "$screenshot_out") bytes)"
fi
log "passed"
