#!/bin/bash
# One task of a Slurm job array of pixveil-batch, as scripts/slurm-batch.sh submits it: task N
# masks the files listed in WORK/chunks/chunk.N (N with five digits), with the pixveil-batch
# options that follow WORK, into the output folder those options name. Each task writes
# WORK/reports/task-N.jsonl and leaves files whose outputs exist alone, so a task that was
# cancelled or failed can simply be submitted again (sbatch --array=N).
#
#   sbatch --array=0-9 pixveil-batch.sbatch WORK --rect 0,0,400,300 -o /shared/masked
#
# pixveil-batch is taken from PATH, or from PIXVEIL_BATCH. It processes as many files at once
# as the task has CPUs (--cpus-per-task, 1 by default). scancel sends SIGTERM first: the files
# under way are then given up cleanly and listed as interrupted in the task's report.
#SBATCH --job-name=pixveil-batch
#SBATCH --cpus-per-task=1
set -euo pipefail
work=${1:?the work folder that scripts/slurm-batch.sh prepared}
shift
task=${SLURM_ARRAY_TASK_ID:?submit this as a job array (sbatch --array=...)}
chunk=$(printf '%s/chunks/chunk.%05d' "$work" "$task")
exec "${PIXVEIL_BATCH:-pixveil-batch}" "$@" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --files-from "$chunk" --skip-existing --report "$work/reports/task-$task.jsonl"
