#!/usr/bin/env bash
# Masks a long list of pictures on a Slurm cluster: splits the list into chunks in a work
# folder on shared storage and submits one job array, a task per chunk, each running
# pixveil-batch through data/pixveil-batch.sbatch. Prints the job's id.
#
#   scripts/slurm-batch.sh [--chunk N] [--tasks LIST] WORK LIST -- PIXVEIL-BATCH-OPTIONS...
#
#   --chunk N     files per task (default 500)
#   --tasks LIST  submit only these tasks (sbatch's --array syntax, e.g. 3 or 3,7-9) of a
#                 work folder split before: a cancelled or failed task again; files whose
#                 outputs exist are left alone
#   WORK          the work folder (chunks/, reports/ and the tasks' logs go there)
#   LIST          the files, one per line ("-": the standard input)
#
# Example: find /shared/photos -name '*.jpg' |
#            scripts/slurm-batch.sh /shared/work - -- --rect 0,0,400,300 -o /shared/masked
# sbatch's own settings (partition, account, CPUs per task...) come from its SBATCH_*
# environment variables, e.g. SBATCH_PARTITION=batch.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sbatch_file=${PIXVEIL_SBATCH_FILE:-$here/../data/pixveil-batch.sbatch}
chunk=500
tasks=""
while [ $# -gt 0 ]; do
  case $1 in
    --chunk) chunk=${2:?--chunk wants a number}; shift 2 ;;
    --tasks) tasks=${2:?--tasks wants a list of task numbers}; shift 2 ;;
    --) break ;;
    -*) echo "slurm-batch.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
work=${1:?usage: slurm-batch.sh [--chunk N] [--tasks LIST] WORK LIST -- OPTIONS...}
if [ -z "$tasks" ]; then
  list=${2:?the list of files (- for the standard input)}
  shift 2
else
  shift 1
fi
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "slurm-batch.sh: give pixveil-batch's options after --" >&2; exit 2; }
work=$(mkdir -p "$work" && cd "$work" && pwd)

if [ -z "$tasks" ]; then
  [ ! -e "$work/chunks" ] || {
    echo "slurm-batch.sh: $work was split before; use --tasks to submit tasks of it again" >&2
    exit 2
  }
  mkdir -p "$work/chunks" "$work/reports" "$work/logs"
  if [ "$list" = "-" ]; then list=/dev/stdin; fi
  split -a 5 -d -l "$chunk" "$list" "$work/chunks/chunk."
  count=$(find "$work/chunks" -name 'chunk.*' | wc -l)
  [ "$count" -gt 0 ] || { echo "slurm-batch.sh: the list is empty" >&2; exit 2; }
  tasks="0-$((count - 1))"
fi
sbatch --parsable --array="$tasks" --output="$work/logs/task-%a.out" \
  "$sbatch_file" "$work" "$@"
