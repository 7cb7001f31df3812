#!/usr/bin/env bash
# One end-to-end scenario with the real program under its own Xvfb, driven from outside with
# xdotool as a person would drive it. Each scenario checks what only a real window can show:
# the GTK dialogs, the picture on screen, the keyboard, the process's exit. Sliders, scroll
# bars, the panel's edge and the zoom buttons are the headless frame tests' business.
#
#   e2e_scenario.sh --scenario NAME --program P --real-program pixveil --checker C
#                   --close-window W --observation FILE --fixture PNG --work DIR
#                   [--screenshot OUT.png]
#
# Scenarios:
#   dialog_round_trip   open through the GTK open dialog, edit, save through the GTK save
#                       dialog as PNG, JPEG, WebP and without an extension; a cancelled dialog
#                       changes nothing; the checker compares every saved file with the edit;
#                       each of the PNG, JPEG and WebP files opens again through the open
#                       dialog as the picture the file holds
#   stroke_on_screen    a brush stroke and a rectangle, then the screenshot against the
#                       composed picture (with --screenshot, also stored for the README)
#   undo_redo_on_screen Undo, and the keyboard's Ctrl+Y and Ctrl+Z, each shown on screen
#   close_window        the window manager's close button ends the process with status 0
#   close_with_unsaved_edits
#                       after an edit the close button asks first: キャンセル keeps the window
#                       and the edit, 保存しない then ends the process with status 0
#   told_to_end_with_unsaved_edits
#                       after an edit, SIGTERM asks as the close button does and keeps the
#                       window and the edit; a second SIGTERM ends the process at once with
#                       status 143 (128 + SIGTERM)
#   no_display          without a display the program says why on one line and ends with 101
# "check && check || fail" is meant: fail when any of the checks does not hold.
# shellcheck disable=SC2015
set -euo pipefail

scenario="" program="" real_program="" checker="" close_window="" observation="" fixture=""
work="" screenshot_out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --scenario) scenario=$2 ;;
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
work="$work/$scenario"
for tool in Xvfb xdotool xwininfo convert import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# shellcheck source=e2e_session.sh
source "$(dirname "$0")/e2e_session.sh"

# ---- Scenarios ---------------------------------------------------------------------------

scenario_dialog_round_trip() {
    start_session
    obs_is image none || fail "a picture is open at start"
    open_face
    obs_is metadata_chunks 3 || fail "the opened PNG gave $(obs metadata_chunks) chunks, expected 3"
    brush_stroke 140 175 190 175 240 175

    # A cancelled dialog: frames go on after it, and nothing changed.
    local before
    before=$(grep -v -E '^(frame|widget|idle_wakes) ' "$observation")
    use_dialog "保存" close:Escape
    nudged_frames 2
    [ "$(grep -v -E '^(frame|widget|idle_wakes) ' "$observation")" = "$before" ] ||
        fail "a cancelled save dialog changed the state"

    save_as "$work/out/edit.png"
    save_as "$work/out/edit.jpg"
    save_as "$work/out/edit.webp"
    save_as "$work/out/plain" "$work/out/plain.png"
    local f
    for f in edit.png plain.png edit.webp; do
        convert "$work/out/$f" -depth 8 rgba:"$work/out/$f.rgba"
    done
    {
        echo "png $work/out/edit.png $work/out/edit.png.rgba 1"
        echo "png $work/out/plain.png $work/out/plain.png.rgba 1"
        echo "webp $work/out/edit.webp $work/out/edit.webp.rgba 1"
        echo "jpeg $work/out/edit.jpg 1"
        echo "untouched 0 240 640 400"
    } >>"$plan"

    # Each saved format opens again through the dialog, as the picture its file holds (the
    # checker compares the pixels the program then held with the file's).
    local raw
    for f in edit.png edit.jpg edit.webp; do
        open_file "$work/out/$f"
        wait_for 20 "the saved $f to open again" obs_is file_name "$f"
        obs_is image "640 400" || fail "the reopened $f is $(obs image) pixels, expected 640 400"
        obs_is history_size 1 ||
            fail "the reopened $f has $(obs history_size) history entries, expected 1"
        raw=""
        [ "$f" = edit.jpg ] || raw="$work/out/$f.rgba"
        echo "reopened $work/out/$f $(obs image_digest) $raw" >>"$plan"
        log "reopened $f"
    done
    run_checker
    # Every dialog was driven by keystrokes faster than a person types; none of it may leave
    # a warning of GTK or GLib on stderr.
    if grep -E -e '-(CRITICAL|WARNING) \*\*' "$work/program.log" >&2; then
        fail "the program wrote the warnings above on stderr"
    fi
}

scenario_stroke_on_screen() {
    start_session
    open_face
    brush_stroke 140 175 165 178 190 175 215 172 240 175
    rectangle_stroke 370 125 600 246
    resting_screenshot "$work/shown.png"
    echo "screen $work/shown.rgba $win_w $win_h $origin_x $origin_y 2" >>"$plan"
    run_checker
    if [ -n "$screenshot_out" ]; then
        mkdir -p "$(dirname "$screenshot_out")"
        convert "$work/shown.png" -strip -define png:compression-level=9 "$screenshot_out"
        log "screenshot written to $screenshot_out"
    fi
}

scenario_undo_redo_on_screen() {
    start_session
    open_face
    brush_stroke 140 175 190 175 240 175
    rectangle_stroke 370 125 600 246

    click_widget "Undo"
    wait_for 10 "Undo to step back" obs_is history_index 1
    resting_screenshot "$work/undone.png"
    # The quick keys of Redo and Undo, held until a frame has seen them.
    hold_keys ctrl y
    wait_for 10 "Ctrl+Y to step forward" obs_is history_index 2
    resting_screenshot "$work/redone.png"
    hold_keys ctrl z
    hold_keys ctrl z
    wait_for 10 "Ctrl+Z twice to step back to the blank layer" obs_is history_index 0
    resting_screenshot "$work/blank.png"
    obs_is history_size 3 || fail "undo and redo changed the history's length"
    {
        echo "screen $work/undone.rgba $win_w $win_h $origin_x $origin_y 1"
        echo "screen $work/redone.rgba $win_w $win_h $origin_x $origin_y 2"
        echo "screen $work/blank.rgba $win_w $win_h $origin_x $origin_y 0"
    } >>"$plan"
    run_checker
}

# Gives the program thirty seconds to end after `what`, and fails unless it ends with the
# status given (default 0).
expect_exit() {
    local what=$1 expected=${2:-0} status=0 deadline=$((SECONDS + 30))
    while kill -0 "$app_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program did not exit after $what"
        sleep 0.02
    done
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq "$expected" ] ||
        fail "the program exited with status $status after $what, not $expected"
}

scenario_close_window() {
    start_session
    "$close_window" "$main_window" || fail "could not ask the window to close"
    expect_exit "the window was closed"
}

no_control() { ! has_control "$1"; }

scenario_close_with_unsaved_edits() {
    start_session
    open_face
    brush_stroke 200 150 260 180
    "$close_window" "$main_window" || fail "could not ask the window to close"
    wait_for 10 "the unsaved-edits question" has_control "##unsaved_cancel"
    click_widget "##unsaved_cancel"
    wait_for 10 "the question to go away" no_control "##unsaved_cancel"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the close was cancelled"
    obs_is history_size 2 || fail "the edit is gone after キャンセル"

    "$close_window" "$main_window" || fail "could not ask the window to close"
    wait_for 10 "the unsaved-edits question again" has_control "##unsaved_discard"
    click_widget "##unsaved_discard" ends-program
    expect_exit "保存しない"
}

scenario_told_to_end_with_unsaved_edits() {
    start_session
    open_face
    brush_stroke 200 150 260 180
    kill -TERM "$app_pid"
    wait_for 10 "the unsaved-edits question after SIGTERM" has_control "##unsaved_cancel"
    kill -0 "$app_pid" 2>/dev/null || fail "SIGTERM ended the program without asking"
    obs_is history_size 2 || fail "the edit is gone after SIGTERM"

    kill -TERM "$app_pid"
    expect_exit "a second SIGTERM" 143
}

scenario_no_display() {
    mkdir -p "$work"
    local status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$real_program" >"$work/no_display.log" 2>&1 || status=$?
    [ "$status" -eq 101 ] || fail "without a display the program ended with status $status, not 101"
    [ "$(wc -l <"$work/no_display.log")" -eq 1 ] && grep -q '^Failed to run application: ' "$work/no_display.log" ||
        fail "without a display the program wrote: $(cat "$work/no_display.log")"
}

declare -F "scenario_$scenario" >/dev/null || { echo "unknown scenario '$scenario'" >&2; exit 2; }
"scenario_$scenario"
log "passed"
