# A private Xvfb and the processes started under it, each ended by its id when the script
# ends; sourced by e2e_session.sh (the end-to-end scenarios) and by
# scripts/time-real-window.sh. Sourcing it sets the EXIT, INT and TERM traps. The script that
# sources it defines fail MESSAGE (which ends the script) and keeps the program's id in
# app_pid.
# shellcheck shell=bash

xvfb_pid="" app_pid="" watchdogs=""

# When the script is killed outright (a CTest timeout may send SIGKILL), no trap runs; a
# watchdog per started process then ends that process within a second.
watch_over() {
    local parent=$$ child=$1
    (
        while kill -0 "$parent" 2>/dev/null; do sleep 1; done
        kill -9 "$child" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    watchdogs="$watchdogs $!"
}

stop_processes() {
    for w in $watchdogs; do kill "$w" 2>/dev/null || true; done
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -9 "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
# shellcheck disable=SC2154  # status is set inside the trap
trap 'status=$?; stop_processes; exit $status' EXIT
trap 'exit 130' INT TERM

# start_xvfb DIR [WIDTHxHEIGHT]: starts Xvfb on a screen of that size (1600 x 1000 unless
# given) and exports its DISPLAY. Xvfb picks a free display itself and tells its number through
# a pipe, DIR/display; its output goes to DIR/xvfb.log.
start_xvfb() {
    local dir=$1 size=${2:-1600x1000}
    local display_pipe="$dir/display" display_number=""
    rm -f "$display_pipe"
    mkfifo "$display_pipe"
    Xvfb -displayfd 6 -screen 0 "${size}x24" -nolisten tcp -noreset 6>"$display_pipe" \
        >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    watch_over "$xvfb_pid"
    read -r -t 20 display_number <"$display_pipe" || fail "Xvfb did not start (see $dir/xvfb.log)"
    export DISPLAY=":$display_number"
}
