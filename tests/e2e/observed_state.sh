# shellcheck shell=bash
# Reading the state the observed program writes after every frame, sourced by the window checks
# that drive it. The caller sets $observation (the file the program writes) and defines fail.

# The value of one key of the last frame's observation (everything after "key ").
obs() { sed -n "s/^$1 //p" "$observation" 2>/dev/null | head -n 1; }
obs_is() { [ "$(obs "$1")" = "$2" ]; }
# Whether a frame after frame $1 has been observed.
frame_after() { [ "$(obs frame)" -gt "$1" ] 2>/dev/null; }

# wait_for <seconds> <description> <command...>: polls the state every 20 ms until the command
# succeeds, and fails when that takes longer.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${seconds}s waiting for: $what"
        sleep 0.02
    done
}
