# The machinery of the end-to-end scenarios, sourced by e2e_scenario.sh: a private Xvfb, the
# observed program in it, the state it reports after every frame, and the person's actions
# through xdotool. Every wait is on that state or on the frame counter, never a fixed time: a
# check that something did not change first sees frames drawn after the action.
# shellcheck shell=bash

# ---- Processes and clean-up --------------------------------------------------------------

# The private Xvfb, the watchdogs and the traps that end both processes.
# shellcheck source=private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_xvfb.sh"

start_seconds=$SECONDS main_window=""

log() { printf '[%s %3ds] %s\n' "$scenario" "$((SECONDS - start_seconds))" "$*"; }

fail() {
    echo "FAIL [$scenario]: $*" >&2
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

# obs, obs_is, frame_after and wait_for.
# shellcheck source=observed_state.sh
source "$(dirname "${BASH_SOURCE[0]}")/observed_state.sh"
frame() { obs frame; }

# Waits until $1 more frames than frame $2 (default: the current one) have been drawn. Only
# after input or during a stroke: at rest the program draws nothing.
wait_frames() {
    local count=$1 from=${2:-$(frame)}
    wait_for 30 "$count frames after frame $from" frame_after "$((from + count - 1))"
}

# Waits until a frame has read the input sent after frame $1 was observed. The frame under
# way when the input came may have read the window's events just before it, so the frame
# after that one is waited for too (the program draws two frames after any input).
wait_seen() {
    wait_frames 2 "$1"
}

# Has $1 frames drawn at rest, each after a one-point move of the pointer there and back, so
# that a check of what did not change has seen the program run meanwhile.
nudged_frames() {
    local i from
    for ((i = 0; i < $1; i++)); do
        from=$(frame)
        xdotool mousemove_relative -- 1 0
        xdotool mousemove_relative -- -1 0
        wait_seen "$from"
    done
}

has_control() { [ -s "$observation" ] && grep -q -F "widget $1"$'\t' "$observation"; }

# Root-window coordinates of the centre of the control labelled $1.
widget_center() {
    local line
    line=$(grep -F -m 1 "widget $1"$'\t' "$observation" || true)
    [ -n "$line" ] || return 1
    echo "${line#*$'\t'}" | awk -v wx="$win_x" -v wy="$win_y" \
        '{ printf "%d %d\n", wx + int(($1 + $3) / 2), wy + int(($2 + $4) / 2) }'
}

# ---- The person's actions ----------------------------------------------------------------

# Moves the pointer and waits until a frame has seen it. A pointer already there moves no
# more and brings no frame: then there is nothing to wait for. (xdotool's --sync would wait
# forever in that case.)
pointer_to() {
    local from X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X $Y" != "$1 $2" ] || return 0
    from=$(frame)
    xdotool mousemove "$1" "$2"
    wait_seen "$from"
}

# A press and a release, each seen by a frame of its own: the toolkit samples the buttons once
# per frame, so both in one frame would be lost. With "opens-dialog" the frames after the
# release are not waited for: the release's frame stays open as long as the modal dialog it
# opened; with "ends-program" neither: the program ends in the release's frame.
press_release() {
    local from
    from=$(frame)
    xdotool mousedown 1
    wait_seen "$from"
    from=$(frame)
    xdotool mouseup 1
    case "${1:-}" in
        opens-dialog | ends-program) ;;
        *) wait_seen "$from" ;;
    esac
}

# Presses the keys together and lets go in reverse order once a frame has seen them.
hold_keys() {
    local keys=("$@") i from
    from=$(frame)
    for ((i = 0; i < ${#keys[@]}; i++)); do xdotool keydown "${keys[i]}"; done
    wait_seen "$from"
    for ((i = ${#keys[@]} - 1; i >= 0; i--)); do xdotool keyup "${keys[i]}"; done
}

click_widget() {
    local at
    wait_for 10 "the control \"$1\"" widget_center "$1" >/dev/null
    at=$(widget_center "$1")
    # shellcheck disable=SC2086
    pointer_to $at
    press_release "${2:-}"
}

# ---- The screen and the program ------------------------------------------------------------

# A fresh work folder with the fixture in it, a private Xvfb and the observed program with its
# window found.
start_session() {
    rm -rf "$work"
    mkdir -p "$work/in" "$work/out" "$work/home" "$(dirname "$observation")"
    rm -f "$observation" "$observation.tmp" "$observation.dabs"
    cp "$fixture" "$work/in/face.png"

    start_xvfb "$work"

    # The program's environment is the session's, not the test's: Mesa's software renderer, GTK
    # on X11 without the accessibility bus, a private home so no recent-files list is touched,
    # and a UTF-8 locale so GTK shows its dialogs the same way on every machine.
    export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
    export XDG_RUNTIME_DIR="$work/home/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

    "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    watch_over "$app_pid"
    wait_for 30 "the window titled Pixveil" find_main_window
    wait_for 20 "the control 開く in the observed frames" has_control "開く"
    read -r win_x win_y win_w win_h < <(xwininfo -id "$main_window" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null || true
    log "window $main_window at $win_x,$win_y size ${win_w}x$win_h on $DISPLAY"
    # The checker computes the plain mosaic exactly, so the scenarios untick "復元防止",
    # which starts ticked.
    wait_for 10 "復元防止 observed ticked" obs_is secure_mosaic 1
    click_widget "復元防止"
    wait_for 10 "復元防止 unticked" obs_is secure_mosaic 0
}

find_main_window() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before showing its window"
    main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Pixveil$' 2>/dev/null | head -n 1 || true)
    [ -n "$main_window" ]
}

# The window's contents as a PNG file.
screenshot() {
    import -window root "$work/screen.png" &&
        convert "$work/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$1" ||
        fail "could not take the screenshot $1"
}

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
dialog_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog_window" ]; }

# Presses $1 until the dialog has closed: GTK's location bar completes what was typed and may
# take a key pressed while it does so for itself.
close_dialog_with() {
    local tries=0
    until no_dialog; do
        ((tries++ < 10)) || fail "the file dialog did not close with $1"
        xdotool key --clearmodifiers "$1"
        wait_for_a_while_for no_dialog
    done
}
# Polls for up to two seconds; true when the condition came to hold.
wait_for_a_while_for() {
    local deadline=$((SECONDS + 2))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 0
        sleep 0.02
    done
}

# Clicks the button $1, waits for its dialog to take the keyboard, types the rest of the
# arguments into it as xdotool key sequences and texts ("key:..." or "text:..."), and closes
# it with the last one ("close:KEY").
use_dialog() {
    local button=$1 step
    shift
    click_widget "$button" opens-dialog
    wait_for 20 "the file dialog after \"$button\"" find_dialog
    xdotool windowfocus --sync "$dialog_window" 2>/dev/null || true
    wait_for 10 "the file dialog to take the keyboard" dialog_focused
    for step in "$@"; do
        case "$step" in
            key:*) xdotool key --clearmodifiers "${step#key:}" ;;
            text:*) xdotool type --delay 8 "${step#text:}" ;;
            close:*) close_dialog_with "${step#close:}" ;;
        esac
    done
    wait_for 20 "the file dialog to close" no_dialog
}

# The location bar takes a whole path, typed after Ctrl+L.
open_file() { use_dialog "開く" key:ctrl+l "text:$1" close:Return; }

# The status after a save: the path, and a note when the opened file's metadata stayed behind.
saved_ok() {
    { obs_is status_message "保存しました: $1" ||
        obs_is status_message "保存しました: $1 (位置・名前・機器などの情報は削除しました)"; } &&
        obs_is file_path "$1"
}
# Saves under the typed name $1; the file written is $2 (default: $1).
save_as() {
    local written=${2:-$1}
    rm -f "$written"
    use_dialog "保存" key:ctrl+a "text:$1" close:Return
    wait_for 20 "the status \"保存しました: $written\"" saved_ok "$written"
    [ -s "$written" ] || fail "the status says saved, but $written is missing or empty"
    obs_is file_name "$(basename "$written")" || fail "the file label does not show $(basename "$written")"
    log "saved $written"
}

# ---- The picture on the canvas -------------------------------------------------------------

# Opens face.png (640 x 400, shown at its own size at zoom 1) and notes where its top-left
# pixel lies in the window.
open_face() {
    input="$work/in/face.png"
    open_file "$input"
    wait_for 20 "the picture to open" obs_is image "640 400"
    obs_is file_name face.png || fail "file_name is $(obs file_name)"
    obs_is history_size 1 || fail "a fresh picture has $(obs history_size) history entries"
    local view_x view_y
    read -r view_x view_y < <(obs view_min)
    [ -n "${view_x:-}" ] || fail "the observer found no canvas view"
    read -r origin_x origin_y < <(awk -v x="$view_x" -v y="$view_y" \
        'function ceil(v) { return (v == int(v)) ? v : int(v) + 1 } BEGIN { print ceil(x), ceil(y) }')
    plan="$work/plan.txt"
    {
        echo "source $work/in/face.rgba 640 400 $input"
        echo "mosaic 12"
        echo "brush 30"
    } >"$plan"
    convert "$input" -depth 8 rgba:"$work/in/face.rgba"
    history_before=1
    log "opened $input, picture at window point $origin_x,$origin_y"
}

# Root coordinates of pixel (x, y).
at_pixel() { echo "$((win_x + origin_x + $1)) $((win_y + origin_y + $2))"; }
move_to_pixel() {
    # shellcheck disable=SC2046
    pointer_to $(at_pixel "$1" "$2")
}

stroke_done() { obs_is stroke_active 0 && obs_is history_size "$((history_before + 1))"; }
finish_stroke() {
    xdotool mouseup 1
    wait_for 10 "the stroke to end with a new history entry" stroke_done
    history_before=$((history_before + 1))
}

# A brush stroke through the pixels given as x y pairs, each stamped as the observer reports.
brush_stroke() {
    local points=("$@") i
    obs_is tool 0 || click_widget "筆"
    wait_for 10 "the brush" obs_is tool 0
    move_to_pixel "${points[0]}" "${points[1]}"
    xdotool mousedown 1
    for ((i = 0; i < ${#points[@]}; i += 2)); do
        ((i == 0)) || move_to_pixel "${points[i]}" "${points[i + 1]}"
        wait_for 10 "a dab at ${points[i]},${points[i + 1]}" \
            obs_is last_brush_point "${points[i]} ${points[i + 1]}"
    done
    finish_stroke
    echo "stroke brush ${points[*]}" >>"$plan"
}

# A rectangle from pixel ($1, $2) to pixel ($3, $4).
rectangle_stroke() {
    click_widget "選択範囲"
    wait_for 10 "the rectangle tool" obs_is tool 1
    move_to_pixel "$1" "$2"
    xdotool mousedown 1
    wait_for 10 "the rectangle's first corner" obs_is rect_start "$1 $2"
    move_to_pixel "$3" "$4"
    wait_for 10 "the rectangle's last corner" obs_is rect_end "$3 $4"
    finish_stroke
    echo "stroke rect $1 $2 $3 $4" >>"$plan"
}

# The window as shown once the pointer rests on an empty part of the side panel (so no
# tooltip or brush ring lies over the picture) and the frames after it were drawn.
resting_screenshot() {
    pointer_to "$((win_x + 40))" "$((win_y + win_h - 40))"
    nudged_frames 2
    screenshot "$1"
    convert "$1" -depth 8 rgba:"${1%.png}.rgba"
}

run_checker() {
    "$checker" "$plan" || fail "what was saved or shown does not match the edits (plan: $plan)"
}
