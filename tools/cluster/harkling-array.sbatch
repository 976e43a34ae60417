#!/bin/bash
# One Slurm job array over an archive: every array task searches its share
# of the input list and writes one result file per input into DIR.
#
#   sbatch --array=0-9 --cpus-per-task=2 harkling-array.sbatch LIST DIR [OPTIONS] SAMPLE...
#
# LIST holds the inputs, one path a line. Task k of n takes lines k, k + n,
# k + 2n, ... (n is the number of array tasks), so any --array range works
# and a task's share does not depend on the others. Each task runs
#   harkling-cli search --resume -o DIR -j CPUS --inputs - [OPTIONS] SAMPLE...
# so a task that is run again (requeued, timed out, resubmitted) skips what
# is complete. OPTIONS are harkling-cli's (-t, --coarse, -f ...). Set
# HARKLING_CLI to the program when it is not on PATH. Then check and
# combine the results with merge.sh.
#SBATCH --job-name=harkling
#SBATCH --ntasks=1
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N $0 LIST DIR [OPTIONS] SAMPLE..." >&2
  exit 2
fi
list=$1 dir=$2
shift 2
cli=${HARKLING_CLI:-harkling-cli}
task=$(( ${SLURM_ARRAY_TASK_ID:-0} - ${SLURM_ARRAY_TASK_MIN:-0} ))
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
jobs=${SLURM_CPUS_PER_TASK:-1}

awk -v task="$task" -v tasks="$tasks" 'NF && (n++ % tasks) == task' "$list" |
  "$cli" search --no-progress --resume -o "$dir" -j "$jobs" --inputs - "$@"
