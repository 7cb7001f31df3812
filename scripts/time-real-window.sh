#!/usr/bin/env bash
# Times the real program's window from outside, as a person uses it: under a private Xvfb with
# Mesa's software OpenGL (llvmpipe), driven with xdotool, at 24 and 96 MP (6000 x 4000 and
# 12000 x 8000 photo-like pictures, JPEG quality 75; PNG too with --formats "jpg png"):
#   open       from the key that confirms the GTK open dialog (its location bar holds the
#              path) to the end of the first frame whose display texture shows the new picture;
#   rectangle  a drag over the whole picture with 選択範囲 at a zoom where it fits, from the
#              button's release to the end of the first frame whose texture shows the mosaic;
#   undo/redo  from the Ctrl+Z / Ctrl+Y key stroke to the end of the first frame showing it;
#   input      a one-point move of the pointer to the end of the frame it brings: what the
#              driving itself (xdotool's start, the X server, one idle frame) adds to each figure.
# Each is repeated (--reps, default 3: every repetition opens the file again) and the medians
# are printed with their ratios against baselines measured in the same process and OpenGL
# context (bench/window_timer.cpp): open against reading and decoding the same file with the
# program's decoder; rectangle, undo and redo against one full composition of two plain
# pictures plus one full texture upload of that size. The baselines are measured before and
# after each file's repetitions; their mean is used. A second table splits open into the
# dialog (Return to the end of the frame the modal dialog ran in), the worker's decode (frames
# going on meanwhile) and the frame that installs the picture and builds its texture, and the
# rectangle into its release frame (mosaic, history) and the upload frame after it. Every run's
# figures and both baselines go to SCRATCH/results.txt. Not part of the tests: a measurement.
#
# Every wait is on the state the program logs after each frame (the one exception: before the
# input figure, the program is taken to be at rest once no frame came for 0.2 s); every time is
# taken from the program's own clock (CLOCK_REALTIME at the end of the frame, after glFinish)
# against the script's EPOCHREALTIME taken right before the xdotool call that acts. GTK's
# location bar takes the first Return after a typed path for its completion; the Return that
# closes the dialog is the one timed.
#
#   scripts/time-real-window.sh [--cores LIST] [--reps N] [--formats "jpg png"]
#                               [--sizes "24MP 96MP"]
#
#   --cores LIST   the cores the program is pinned to with taskset (default: 7 cores, 8-14 on
#                  a machine of 15 or more, else the first 7); Xvfb and xdotool are not pinned
#   PIXVEIL_BENCH_BUILD_DIR  build directory (default build/), built RelWithDebInfo
#   PIXVEIL_BENCH_JOBS       build jobs (default 6)
#   PIXVEIL_WINDOW_DIR       scratch directory for the pictures and logs (default
#                            /tmp/pixveil-window); the pictures are made once and kept
#
# Needs Xvfb, xdotool, xwininfo and taskset (scripts/install-deps.sh installs the first three).
# The conditions waited on are functions called through wait_for.
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PIXVEIL_BENCH_BUILD_DIR:-build}
jobs=${PIXVEIL_BENCH_JOBS:-6}
scratch=${PIXVEIL_WINDOW_DIR:-/tmp/pixveil-window}
reps=3 formats="jpg" sizes="24MP 96MP" cores=""
baseline_reps=5
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores=$2 ;;
        --reps) reps=$2 ;;
        --formats) formats=$2 ;;
        --sizes) sizes=$2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$cores" ]; then
    n=$(nproc)
    if [ "$n" -ge 15 ]; then cores=8-14; else cores="0-$((n < 7 ? n - 1 : 6))"; fi
fi
declare -A dims=([24MP]="6000 4000" [96MP]="12000 8000")
for tool in Xvfb xdotool xwininfo taskset awk; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

# ---- The timer and the picture maker, in the release tree
echo "== release build of window_timer ($build)" >&2
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXVEIL_WERROR=ON \
      -DPIXVEIL_BUILD_GUI=ON -DPIXVEIL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target window_timer open_save_timer >/dev/null
timer=$(realpath "$build/bench/window_timer")
maker=$(realpath "$build/bench/open_save_timer")

mkdir -p "$scratch"
scratch=$(realpath "$scratch")
for s in $sizes; do
    [ -n "${dims[$s]:-}" ] || { echo "unknown size $s (24MP or 96MP)" >&2; exit 2; }
    if [ ! -f "$scratch/photo-$s.jpg" ] || [ ! -f "$scratch/photo-$s.png" ]; then
        echo "== making the $s pictures" >&2
        # shellcheck disable=SC2086
        "$maker" make ${dims[$s]} "$scratch/photo-$s"
    fi
done

# ---- Processes: a private Xvfb and the program, each ended by its id on exit
work="$scratch/session"
log="$work/frames.log"
# shellcheck source=tests/e2e/private_xvfb.sh
source tests/e2e/private_xvfb.sh

fail() {
    echo "FAIL: $*" >&2
    [ -f "$log" ] && { echo "---- last frame" >&2; current >&2 || true; }
    [ -s "$work/program.log" ] && { echo "---- program output" >&2; tail -n 20 "$work/program.log" >&2; }
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
    fi
    exit 1
}

# ---- Reading the frames the program logs

# The last frame's line, into $line.
line=""
current() {
    line=$(tac "$log" 2>/dev/null | grep -m 1 '^frame ' || true)
    [ -n "$line" ] && echo "$line"
}
# The value of KEY in $line.
val() {
    [[ " $line " =~ \ $1=([^ ]*)\  ]] && echo "${BASH_REMATCH[1]}"
}
lines_now() { wc -l <"$log"; }

# wait_for SECONDS DESCRIPTION COMMAND...: reads the last frame into $line until COMMAND holds.
wait_for() {
    local seconds=$1 what=$2 deadline
    shift 2
    deadline=$((SECONDS + seconds))
    while :; do
        current >/dev/null || true
        [ -n "$line" ] && "$@" && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${seconds}s waiting for: $what"
        sleep 0.01
    done
}

# frame_times MARK AWK-CONDITION: the time of the first frame logged after line MARK whose
# fields (in v[KEY]) meet the condition, and the time of the frame before it.
frame_times() {
    awk -v mark="$1" '$1 == "frame" && $NF == "end" && NR <= mark { previous = $3; sub(/^t=/, "", previous) }
    NR > mark && $1 == "frame" && $NF == "end" {
        delete v; delete raw
        for (i = 3; i < NF; i++) {
            p = index($i, "="); k = substr($i, 1, p - 1); raw[k] = substr($i, p + 1)
            # Numbers compare as numbers (gen 10 > 9), the rest as text.
            v[k] = raw[k] ~ /^-?[0-9]+(\.[0-9]*)?$/ ? raw[k] + 0 : raw[k]
        }
        if ('"$2"') { print raw["t"], previous; exit }
        previous = raw["t"]
    }' "$log"
}
first_time() { frame_times "$@" | cut -d' ' -f1; }
ms_between() {
    if [ -z "$1" ] || [ -z "$2" ]; then fail "no frame time found in $log"; fi
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

frame_number() { current >/dev/null; echo "${line#frame }" | cut -d' ' -f1; }
frame_after() { [ "$(echo "${line#frame }" | cut -d' ' -f1)" -gt "$1" ]; }
# Waits until two frames after frame $1 have been drawn: the one under way when the input came
# may have read the events just before it.
wait_seen() { wait_for 30 "two frames after frame $1" frame_after "$(($1 + 1))"; }

# Root-window point of the centre of control KEY, or of its top-left corner with "corner".
control_point() {
    local r
    r=$(val "$1") || return 1
    echo "$r" | awk -F, -v wx="$win_x" -v wy="$win_y" -v how="${2:-centre}" '{
        if (how == "corner") { x = int($1); if (x < $1) x++; y = int($2); if (y < $2) y++ }
        else { x = int(($1 + $3) / 2); y = int(($2 + $4) / 2) }
        printf "%d %d\n", wx + x, wy + y }'
}

# ---- The person's actions

pointer_to() {
    # shellcheck disable=SC2034  # set by getmouselocation --shell
    local X Y SCREEN WINDOW from
    eval "$(xdotool getmouselocation --shell)"
    [ "$X $Y" != "$1 $2" ] || return 0
    from=$(frame_number)
    xdotool mousemove "$1" "$2"
    wait_seen "$from"
}
press_release() {
    local from
    from=$(frame_number)
    xdotool mousedown 1
    wait_seen "$from"
    xdotool mouseup 1
    [ "${1:-}" = opens-dialog ] || wait_seen "$(frame_number)"
}
has_control() { val "$1" >/dev/null; }
click_control() {
    wait_for 10 "the control $1" has_control "$1"
    # shellcheck disable=SC2046
    pointer_to $(control_point "$1")
    press_release "${2:-}"
}
# The pointer on an empty part of the side panel, where it covers nothing.
pointer_aside() { pointer_to "$((win_x + 40))" "$((win_y + win_h - 40))"; }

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
wait_a_little_for() {
    local deadline=$((SECONDS + 2))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

# ---- The session

start_session() {
    rm -rf "$work"
    mkdir -p "$work/home/runtime"
    chmod 700 "$work/home/runtime"
    start_xvfb "$work"
    # As the end-to-end scenarios run it: Mesa's software renderer, GTK on X11 without the
    # accessibility bus, a private home, a UTF-8 locale.
    export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
    export XDG_RUNTIME_DIR="$work/home/runtime"

    taskset -c "$cores" "$timer" "$log" >"$work/program.log" 2>&1 &
    app_pid=$!
    watch_over "$app_pid"
    wait_for 30 "the first frame with the control 開く" has_control open
    local deadline=$((SECONDS + 30))
    main_window=""
    until [ -n "$main_window" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no window titled Pixveil"
        main_window=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Pixveil$' 2>/dev/null | head -n 1 || true)
        sleep 0.02
    done
    read -r win_x win_y win_w win_h < <(xwininfo -id "$main_window" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null || true
    echo "== window ${win_w}x$win_h on $DISPLAY, program pinned to cores $cores" >&2
}

# baseline FILE: asks the program for the baselines of FILE and prints "DECODE_MS COMPOSE_MS".
baseline() {
    local file=$1 before deadline result
    before=$(grep -c "^baseline file=$file " "$log" || true)
    echo "baseline $file $baseline_reps" >"$log.request.new"
    mv "$log.request.new" "$log.request"
    pointer_aside
    deadline=$((SECONDS + 600))
    # Frames come only with input: a nudge of the pointer brings the one that takes the request.
    while [ "$(grep -c "^baseline file=$file " "$log" || true)" -le "$before" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no baseline for $file"
        [ -f "$log.request" ] && { xdotool mousemove_relative -- 1 0; xdotool mousemove_relative -- -1 0; }
        sleep 0.05
    done
    result=$(grep "^baseline file=$file " "$log" | tail -n 1)
    line="frame 0 ${result#baseline }"
    val decode_ms >/dev/null || fail "the baseline failed: $result"
    echo "$(val decode_ms) $(val compose_upload_ms) $(val decode_progress_ms) $(val progress_calls)"
}

# ---- The timed actions; each prints its time in milliseconds

time_open() {
    local file=$1 serial mark t0="" t1 td tp tries=0
    current >/dev/null
    serial=$(val serial)
    click_control open opens-dialog
    # With the last file's edits unsaved, the program asks first: 保存しない goes on to the dialog.
    dialog_or_question() { find_dialog || has_control discard; }
    wait_for 20 "the open dialog" dialog_or_question
    if ! find_dialog; then
        click_control discard opens-dialog
        wait_for 20 "the open dialog" find_dialog
    fi
    xdotool windowfocus --sync "$dialog_window" 2>/dev/null || true
    wait_a_little_for dialog_focused || fail "the open dialog did not take the keyboard"
    xdotool key --clearmodifiers ctrl+l
    xdotool type --delay 8 "$file"
    mark=$(lines_now)
    # GTK's location bar may take a Return for its completion: the one that closed the dialog
    # is the one timed.
    until no_dialog; do
        ((tries++ < 10)) || fail "the open dialog did not close"
        t0=$EPOCHREALTIME
        xdotool key --clearmodifiers Return
        wait_a_little_for no_dialog || true
    done
    local shown="v[\"serial\"] > $serial && v[\"tex\"] == 1 && v[\"tex_serial\"] == v[\"serial\"] && v[\"tex_gen\"] == v[\"gen\"] && v[\"busy\"] == 0"
    picture_shown() { [ "$(val serial)" -gt "$serial" ] && [ "$(val tex)" = 1 ] &&
        [ "$(val tex_serial)" = "$(val serial)" ] && [ "$(val tex_gen)" = "$(val gen)" ] &&
        [ "$(val busy)" = 0 ]; }
    wait_for 300 "the picture $file shown" picture_shown
    t1=$(first_time "$mark" "$shown")
    # The parts: the frame that ran the dialog ends once the dialog is gone, and starts the
    # decode on the worker; the frames go on while it works; the one after it installs the
    # picture and builds its texture.
    td=$(first_time "$mark" 'v["t"] > 0')
    read -r _ tp <<<"$(frame_times "$mark" "v[\"serial\"] > $serial")"
    timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null || true
    echo "$(ms_between "$t0" "$t1") $(ms_between "$t0" "$td") $(ms_between "$td" "$tp")" \
        "$(ms_between "$tp" "$t1")"
}

# Zooms out with the side panel's "-" until the whole picture lies in the view.
fits() {
    local shown canvas
    shown=$(val shown) canvas=$(val canvas) || return 1
    awk -v s="$shown" -v c="$canvas" 'BEGIN { split(s, a, ","); split(c, b, ",")
        exit !(b[3] - b[1] >= int(a[1]) - 1 && b[4] - b[2] >= int(a[2]) - 1) }'
}
fit_picture() {
    local zoom tries=0
    current >/dev/null
    until fits; do
        ((tries++ < 10)) || fail "the picture does not fit at any zoom"
        zoom=$(val zoom)
        click_control zoom_out
        zoom_changed() { [ "$(val zoom)" != "$zoom" ]; }
        wait_for 10 "the zoom to change" zoom_changed
    done
}

time_rectangle() {
    local w h start end mark gen history t0 t1 tr
    current >/dev/null
    IFS=, read -r w h <<<"$(val image)"
    if [ "$(val tool)" != 1 ]; then
        click_control rect_tool
        rectangle_tool() { [ "$(val tool)" = 1 ]; }
        wait_for 10 "the rectangle tool" rectangle_tool
    fi
    start=$(control_point canvas corner)
    # Past the picture's far corner, which the drag's corner is clamped to.
    end=$(val canvas | awk -F, -v wx="$win_x" -v wy="$win_y" -v ww="$win_w" -v wh="$win_h" '{
        x = int($3) + 12; y = int($4) + 12; if (x > ww - 2) x = ww - 2; if (y > wh - 2) y = wh - 2
        printf "%d %d\n", wx + x, wy + y }')
    # shellcheck disable=SC2086
    pointer_to $start
    xdotool mousedown 1
    drag_started() { [ "$(val stroke)" = 1 ] && [ "$(val drag)" != none ]; }
    wait_for 10 "the drag to start" drag_started
    # shellcheck disable=SC2086
    pointer_to $end
    drag_to_corner() { [[ "$(val drag)" == *",$w,$h" ]]; }
    wait_for 10 "the drag to reach the far corner" drag_to_corner
    local drag
    drag=$(val drag)
    gen=$(val gen) history=$(val history)
    mark=$(lines_now)
    t0=$EPOCHREALTIME
    xdotool mouseup 1
    local shown="v[\"stroke\"] == 0 && v[\"history\"] == $((history + 1)) && v[\"gen\"] > $gen && v[\"tex_gen\"] == v[\"gen\"]"
    rectangle_shown() { [ "$(val stroke)" = 0 ] && [ "$(val history)" = $((history + 1)) ] &&
        [ "$(val gen)" -gt "$gen" ] && [ "$(val tex_gen)" = "$(val gen)" ]; }
    wait_for 120 "the rectangle shown" rectangle_shown
    t1=$(first_time "$mark" "$shown")
    # The release's frame mosaics the picture and keeps the history; the next one uploads it.
    tr=$(first_time "$mark" "v[\"history\"] == $((history + 1))")
    echo "$(ms_between "$t0" "$t1") $(ms_between "$t0" "$tr") $drag"
}

# time_step KEYS INDEX_CHANGE: Ctrl+Z (-1) or Ctrl+Y (+1), as one quick key stroke.
time_step() {
    local keys=$1 change=$2 index gen mark t0 t1
    pointer_aside
    current >/dev/null
    index=$(val index) gen=$(val gen)
    mark=$(lines_now)
    t0=$EPOCHREALTIME
    xdotool key --clearmodifiers "$keys"
    local shown="v[\"index\"] == $((index + change)) && v[\"gen\"] > $gen && v[\"tex_gen\"] == v[\"gen\"]"
    step_shown() { [ "$(val index)" = $((index + change)) ] && [ "$(val gen)" -gt "$gen" ] &&
        [ "$(val tex_gen)" = "$(val gen)" ]; }
    wait_for 120 "$keys shown" step_shown
    t1=$(first_time "$mark" "$shown")
    ms_between "$t0" "$t1"
}

# Whether no frame came for a fifth of a second: the frames that follow any input are over.
quiet() {
    local from
    from=$(frame_number)
    ! wait_a_little_for_ms 200 frame_came "$from"
}
frame_came() { current >/dev/null; frame_after "$1"; }
wait_a_little_for_ms() {
    local ms=$1 start=${EPOCHREALTIME/./}
    shift
    until "$@"; do
        (( ${EPOCHREALTIME/./} - start < ms * 1000 )) || return 1
        sleep 0.01
    done
}

# A one-point move of the pointer and the frame it brings, once the program is at rest.
time_input() {
    local from mark t0 t1 tries=0
    pointer_aside
    until quiet; do ((tries++ < 50)) || fail "the program does not come to rest"; done
    from=$(frame_number)
    mark=$(lines_now)
    t0=$EPOCHREALTIME
    xdotool mousemove_relative -- 1 0
    wait_for 10 "a frame after the move" frame_after "$from"
    t1=$(first_time "$mark" 'v["t"] > 0')
    xdotool mousemove_relative -- -1 0
    wait_seen "$(frame_number)"
    ms_between "$t0" "$t1"
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    printf "%.1f", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# ---- Measuring

start_session
results="$scratch/results.txt"
: >"$results"
printf '%s\n' "cores $cores; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)" \
    "OpenGL: $(sed -n 's/^gl renderer=//p' "$log" | head -n 1)" >>"$results"
summary=()
parts=()
part_row='%-5s %-4s %8s %8s %10s %8s %14s %13s\n'
row='%-5s %-4s %8s %7s %7s %6s %6s %9s %7s %7s %8s %6s %6s %6s %6s\n'
for s in $sizes; do
    for f in $formats; do
        file="$scratch/photo-$s.$f"
        echo "== $s $f: baselines" >&2
        res=$(baseline "$file")
        read -r decode_a compose_a progress_a calls <<<"$res"
        opens="" dialogs="" workers="" installs="" rects="" releases="" undos="" redos="" inputs=""
        for ((r = 1; r <= reps; r++)); do
            res=$(time_open "$file")
            read -r o d wk sh <<<"$res"
            fit_picture
            res=$(time_rectangle)
            read -r q rl drag <<<"$res"
            u=$(time_step ctrl+z -1)
            y=$(time_step ctrl+y 1)
            i=$(time_input)
            echo "   $s $f run $r: open $o ms (dialog $d, worker $wk, install $sh), rectangle $q ms (release frame $rl, drag $drag), undo $u ms, redo $y ms, input $i ms" >&2
            current >/dev/null
            echo "$s $f run $r open_ms $o dialog_ms $d worker_ms $wk install_ms $sh rectangle_ms $q release_frame_ms $rl undo_ms $u redo_ms $y input_ms $i zoom $(val zoom) drag $drag" >>"$results"
            opens+=" $o" dialogs+=" $d" workers+=" $wk" installs+=" $sh" rects+=" $q" releases+=" $rl" undos+=" $u" redos+=" $y" inputs+=" $i"
        done
        echo "== $s $f: baselines again" >&2
        res=$(baseline "$file")
        read -r decode_b compose_b progress_b calls <<<"$res"
        decode=$(awk -v a="$decode_a" -v b="$decode_b" 'BEGIN { printf "%.1f", (a + b) / 2 }')
        compose=$(awk -v a="$compose_a" -v b="$compose_b" 'BEGIN { printf "%.1f", (a + b) / 2 }')
        progress=$(awk -v a="$progress_a" -v b="$progress_b" 'BEGIN { printf "%.1f", (a + b) / 2 }')
        echo "$s $f baseline decode_ms $decode_a $decode_b decode_progress_ms $progress_a $progress_b" \
            "progress_calls $calls compose_upload_ms $compose_a $compose_b" >>"$results"
        o=$(median <<<"$opens") d=$(median <<<"$dialogs") q=$(median <<<"$rects")
        u=$(median <<<"$undos") y=$(median <<<"$redos") i=$(median <<<"$inputs")
        # shellcheck disable=SC2059  # one row format for the header and the rows
        parts+=("$(printf "$part_row" "$s" "$f" "$d" "$(median <<<"$workers")" "$progress" \
            "$(median <<<"$installs")" "$(median <<<"$releases")" \
            "$(awk -v q="$q" -v r="$(median <<<"$releases")" 'BEGIN { printf "%.1f", q - r }')")")
        rest=$(awk -v o="$o" -v d="$d" 'BEGIN { printf "%.1f", o - d }')
        # shellcheck disable=SC2059
        summary+=("$(printf "$row" "$s" "$f" "$o" "$d" "$decode" "$(ratio "$o" "$decode")" \
            "$(ratio "$rest" "$decode")" "$q" "$u" "$y" "$compose" "$(ratio "$q" "$compose")" \
            "$(ratio "$u" "$compose")" "$(ratio "$y" "$compose")" "$i")")
    done
done

{
    echo
    echo "The real window under Xvfb + llvmpipe, driven with xdotool: medians of $reps runs, in ms."
    echo "open / decode: target <= 1.3 (rest = open less the dialog's frame, which ends once the"
    echo "dialog is gone). rectangle, undo, redo / compose+upload: target <= 3."
    # shellcheck disable=SC2059
    printf "$row" size fmt open dialog decode open/ rest/ rectangle undo redo comp+upl rect/ \
        undo/ redo/ input
    printf '%s\n' "${summary[@]}"
    echo
    echo "The parts (medians, ms): open = dialog (Return to the end of the frame the dialog ran in)"
    echo "+ worker (the decode, frames going on; alone+prog = the same decode alone, with a progress"
    echo "callback that only counts) + install (the frame that installs the picture and builds its"
    echo "texture); rectangle = its release frame (mosaic, history) + the upload frame. The frames"
    echo "of an open upload the rows decoded so far and keep up with the decoder for a while, so"
    echo "a frame may span most of the decode: then worker shows little and install the rest."
    # shellcheck disable=SC2059
    printf "$part_row" size fmt dialog worker "alone+prog" install release-frame upload-frame
    printf '%s\n' "${parts[@]}"
} | tee -a "$results"
echo "(every run and both baselines: $results)"
