#!/usr/bin/env bash
# pixveil-batch on Slurm, run for real: a one-node cluster of Debian's packages (munged,
# slurmctld, slurmd) is started in a temporary folder with a minimal slurm.conf, talking over
# 127.0.0.1 only; scripts/slurm-batch.sh splits a list of 2,000 small pictures and submits one
# job array. One running task is cancelled (scancel: SIGTERM, so it gives its files under way
# up cleanly) and submitted again with --tasks. Checks that every output exists once and is
# byte for byte what one run on one machine writes, that the cancelled task left nothing
# half-done and that its second run did only what was missing.
#
#   scripts/test-slurm.sh BUILD_DIR
#
# Exit status 0 when it passed, 1 when it failed, 77 when it cannot run here (not root, or the
# Slurm and munge packages missing: scripts/install-deps.sh installs them); the reason is
# printed. Every daemon it starts is ended before it returns.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
batch="$build/src/batch/pixveil-batch"
pictures=2000
chunk=200
cpus=4

skip() {
  echo "SKIPPED: Slurm: $*"
  exit 77
}
[ "${EUID:-$(id -u)}" -eq 0 ] || skip "needs root, to run slurmd and the jobs"
for tool in munged munge slurmctld slurmd sbatch squeue scancel python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$batch" ] || { echo "FAILED: no $batch (build first)"; exit 1; }

work=$(mktemp -d /tmp/pixveil-slurm.XXXXXX)
source "$root/scripts/batch-test-pictures.sh"
chmod 755 "$work"  # munged wants every folder above its socket searchable by all
daemons=()
finish() {
  local pid
  # Jobs still there are cancelled and waited for, so that no job step outlives the daemons.
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ] && [ ${#daemons[@]} -eq 3 ]; then
    scancel --quiet --user=root 2>/dev/null || true
    for step in $(seq 1 400); do
      [ -z "$(squeue -h 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  for pid in "${daemons[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${daemons[@]}"; do
    for step in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${PIXVEIL_KEEP_TEST_FOLDER:-}" ] || rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAILED: Slurm: $*"
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log"; tail -5 "$log"; }
  done
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
  local limit=$1 step
  shift
  for step in $(seq 1 $((limit * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# ---- munge, slurmctld and slurmd in the temporary folder

mkdir -p "$work/munge" "$work/state" "$work/spool"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged -F -f --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/munged.log" 2>>"$work/munged.log" &
daemons+=($!)
wait_until 10 munge -S "$socket" -n -o /dev/null 2>/dev/null || fail "munged did not start"

read -r controller_port node_port < <(python3 - <<'EOF'
import socket
ports = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    ports.append(s)
print(*(s.getsockname()[1] for s in ports))
EOF
)
node=$(hostname -s)
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=pixveiltest
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
# scancel's SIGTERM, then this long for the task to end before SIGKILL
KillWait=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -i -f "$SLURM_CONF" 2>>"$work/slurmctld.log" &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" 2>>"$work/slurmd.log" &
daemons+=($!)
node_idle() { sinfo -h -N -o '%T' 2>/dev/null | grep -q '^idle'; }
wait_until 60 node_idle || fail "the node did not come up: $(sinfo 2>&1 | tail -2)"
echo "Slurm: a one-node cluster on 127.0.0.1 (ports $controller_port and $node_port)"

# ---- 2,000 small pictures and the single-machine run

batch_test_pictures "$work" "$pictures"
# The plain mosaic, so that every run writes the same bytes (the protected one draws fresh
# randomness for every run).
marks=(--plain --rect 0,0,30,20 --block 6)
"$batch" "${marks[@]}" -o "$work/reference" --files-from "$work/list.txt" >/dev/null ||
  fail "the single-machine run failed"

# ---- The job array, one task cancelled while it runs, and that task again

export PIXVEIL_BATCH="$batch"
job=$("$root/scripts/slurm-batch.sh" --chunk "$chunk" "$work/job" "$work/list.txt" -- \
  "${marks[@]}" -o "$work/out")
tasks=$((pictures / chunk))
victim=6
report="$work/job/reports/task-$victim.jsonl"
task_started() { [ -f "$report" ] && [ "$(wc -l <"$report")" -ge 10 ]; }
for step in $(seq 1 12000); do  # two minutes at most
  task_started && break
  sleep 0.01
done
scancel "${job}_$victim"
task_gone() { [ -z "$(squeue -h -j "${job}_$victim" 2>/dev/null)" ]; }
wait_until 60 task_gone || fail "task $victim did not end after scancel"
cp "$report" "$work/cancelled.jsonl"
log="$work/job/logs/task-$victim.out"
present=0
while IFS= read -r file; do
  [ -e "$work/out/$(basename "$file")" ] && present=$((present + 1))
done <"$work/job/chunks/chunk.$(printf %05d "$victim")"
[ "$present" -lt "$chunk" ] || fail "task $victim had finished before it was cancelled"
# Told to end by scancel's SIGTERM, it said so (the files under way, if it was between two
# files there were none, are in its report as interrupted).
grep -q 'interrupted by SIGTERM' "$log" || fail "the cancelled task did not say it was interrupted"

again=$("$root/scripts/slurm-batch.sh" --tasks "$victim" "$work/job" -- "${marks[@]}" \
  -o "$work/out")
all_done() { [ -z "$(squeue -h -j "$job,$again" 2>/dev/null)" ]; }
wait_until 300 all_done || fail "the jobs did not end: $(squeue 2>&1 | tail -3)"

for t in $(seq 0 $((tasks - 1))); do
  [ "$t" -eq "$victim" ] && continue
  lines=$(grep -c '"status":"written"' "$work/job/reports/task-$t.jsonl" || true)
  [ "$lines" -eq "$chunk" ] || fail "task $t wrote $lines files, not $chunk"
done
redone=$(grep -c '"status":"written"' "$report" || true)
skipped=$(grep -c '"status":"skipped"' "$report" || true)
[ $((redone + skipped)) -eq "$chunk" ] || fail "task $victim's second run did not see its files"
count=$(find "$work/out" -name 'p*.png' | wc -l)
[ "$count" -eq "$pictures" ] || fail "$count pictures written, not $pictures"
[ -z "$(find "$work/out" -name '.pixveil-save-*')" ] || fail "temporary files left"
diff -r -q "$work/reference" "$work/out" >/dev/null || fail "the outputs differ from one run's"
[ "$redone" -eq $((chunk - present)) ] ||
  fail "task $victim's second run wrote $redone files, but $((chunk - present)) were missing"
echo "Slurm: $tasks tasks; task $victim cancelled after $present files, then its second run redid $redone and skipped $skipped"
echo "PASSED: Slurm"
