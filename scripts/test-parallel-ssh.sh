#!/usr/bin/env bash
# The README's recipe for many machines, run for real: GNU parallel hands chunks of a file list
# to pixveil-batch over ssh. An sshd of the test's own listens on 127.0.0.1 only (a port of its
# own, throwaway keys in a temporary folder); two login entries stand for two machines. Checks
# that 2,000 small pictures come out once each and byte for byte as one run on one machine
# writes them, that the job log records every chunk, and that after one chunk is killed
# half-way a rerun (--resume-failed, --skip-existing) redoes only what is missing.
#
#   scripts/test-parallel-ssh.sh BUILD_DIR
#
# Exit status 0 when it passed, 1 when it failed, 77 when it cannot run here (not root, or
# sshd, ssh or GNU parallel missing: scripts/install-deps.sh installs them); the reason is
# printed. Everything it starts is ended before it returns.
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
batch="$build/src/batch/pixveil-batch"
pictures=2000
chunk=200

skip() {
  echo "SKIPPED: GNU parallel over ssh: $*"
  exit 77
}
[ "${EUID:-$(id -u)}" -eq 0 ] || skip "needs root, to log in over ssh as the user running it"
for tool in /usr/sbin/sshd ssh ssh-keygen parallel python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$batch" ] || { echo "FAILED: no $batch (build first)"; exit 1; }

work=$(mktemp -d /tmp/pixveil-parallel-ssh.XXXXXX)
source "$(dirname "$0")/loopback-sshd.sh"
source "$(dirname "$0")/batch-test-pictures.sh"
watcher_pid=""
finish() {
  [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null && wait "$watcher_pid" 2>/dev/null
  loopback_sshd_stop
  [ -n "${PIXVEIL_KEEP_TEST_FOLDER:-}" ] || rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAILED: GNU parallel over ssh: $*"
  exit 1
}

# ---- An sshd on 127.0.0.1 with two login entries

loopback_sshd_start "$work" machine-a machine-b || fail "no ssh to 127.0.0.1"
ssh=$LOOPBACK_SSH
printf '1/machine-a\n1/machine-b\n' >"$work/hosts.txt"
# parallel keeps its own files under $HOME; the test's stay in its folder.
export HOME="$work/home"
mkdir -p "$HOME"

# ---- 2,000 small pictures, all different

batch_test_pictures "$work" "$pictures"
# The plain mosaic, so that every run writes the same bytes (the protected one draws fresh
# randomness for every run).
marks=(--plain --rect 0,0,30,20 --block 6)

# ---- The single-machine run everything is compared with

"$batch" "${marks[@]}" -o "$work/reference" --files-from "$work/list.txt" >/dev/null ||
  fail "the single-machine run failed"

# ---- The README's recipe over ssh

recipe() {  # OUT JOBLOG [parallel options...]
  local out=$1 joblog=$2
  shift 2
  # Bounded: a login that hangs ends the run instead of the test command.
  timeout 600 parallel --pipe -N "$chunk" -j1 --sshloginfile "$work/hosts.txt" --ssh "$ssh" \
    --joblog "$joblog" "$@" \
    "sh -c 'echo \$\$ >$work/pids/{#}; exec $batch ${marks[*]} -o $out --files-from - --skip-existing --report $work/reports/{#}.jsonl'" \
    <"$work/list.txt"
}
mkdir -p "$work/pids" "$work/reports"

same_as_reference() {  # OUT
  local out=$1 count
  count=$(find "$out" -name 'p*.png' | wc -l)
  [ "$count" -eq "$pictures" ] || fail "$out holds $count pictures, not $pictures"
  [ -z "$(find "$out" -name '.pixveil-save-*')" ] || fail "temporary files left in $out"
  diff -r -q "$work/reference" "$out" >/dev/null || fail "$out differs from the single-machine run"
}
chunks_logged() {  # JOBLOG: the chunks with exit status 0
  awk 'NR > 1 && $7 == 0 { n++ } END { print n + 0 }' "$1"
}

recipe "$work/out" "$work/joblog" >/dev/null || fail "parallel reported failed chunks"
same_as_reference "$work/out"
expected_chunks=$((pictures / chunk))
[ "$(chunks_logged "$work/joblog")" -eq "$expected_chunks" ] ||
  fail "the job log records $(chunks_logged "$work/joblog") good chunks, not $expected_chunks"
# Both logins did work.
for machine in machine-a machine-b; do
  grep -q "$machine" "$work/joblog" || fail "no chunk ran on $machine"
done
echo "parallel over ssh: $pictures pictures in $expected_chunks chunks, as one machine writes them"

# ---- One chunk killed half-way, then the rerun

rm -rf "$work/pids" "$work/reports"
mkdir -p "$work/pids" "$work/reports"
victim=3
# Kills chunk 3's pixveil-batch, by the process id it wrote, once it has reported some files.
(
  for step in $(seq 1 3000); do
    if [ -s "$work/pids/$victim" ] && [ -f "$work/reports/$victim.jsonl" ] &&
       [ "$(wc -l <"$work/reports/$victim.jsonl")" -ge 20 ]; then
      kill -KILL "$(cat "$work/pids/$victim")" 2>/dev/null
      exit 0
    fi
    sleep 0.01
  done
) &
watcher_pid=$!
# One thread per chunk, so that a chunk lasts long enough to be killed in the middle.
marks+=(-j 1)
if recipe "$work/killed" "$work/joblog2" >/dev/null 2>&1; then
  fail "no chunk failed: chunk $victim was not killed in time"
fi
wait "$watcher_pid" 2>/dev/null || true
watcher_pid=""
done_before=$(wc -l <"$work/reports/$victim.jsonl")
present=$(find "$work/killed" -name 'p*.png' | wc -l)
[ "$present" -lt "$pictures" ] || fail "the killed chunk had finished all its files"
mv "$work/reports" "$work/reports-killed"
mkdir -p "$work/reports"

# Only the failed chunk runs again, and in it only the files that are missing.
recipe "$work/killed" "$work/joblog2" --resume-failed >/dev/null ||
  fail "the rerun reported failed chunks"
reruns=$(ls "$work/reports" | wc -l)
[ "$reruns" -eq 1 ] && [ -f "$work/reports/$victim.jsonl" ] ||
  fail "the rerun ran $reruns chunks, not only chunk $victim"
redone=$(grep -c '"status":"written"' "$work/reports/$victim.jsonl" || true)
skipped=$(grep -c '"status":"skipped"' "$work/reports/$victim.jsonl" || true)
[ $((redone + skipped)) -eq "$chunk" ] || fail "the rerun of chunk $victim did not see its $chunk files"
[ "$redone" -eq $((pictures - present)) ] ||
  fail "the rerun wrote $redone files, but $((pictures - present)) were missing"
same_as_reference "$work/killed"
echo "parallel over ssh: chunk $victim killed after $done_before files; the rerun redid $redone, skipped $skipped"
echo "PASSED: GNU parallel over ssh"
