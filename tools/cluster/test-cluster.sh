#!/bin/bash
# Runs the Slurm array recipe for real on a one-node cluster on this
# machine and checks the merged results against a plain local run; then the
# GNU parallel recipe on this machine (":") the same way.
#
#   tools/cluster/test-cluster.sh BUILD_DIR      (as root; `make test-cluster`)
#
# Everything the cluster needs lives in a temporary folder: a munge key and
# socket, a generated slurm.conf (process tracking by /proc, no cgroups,
# ports of its own), state and logs. slurmctld, slurmd and munged run in the
# foreground as children of this script and are stopped by their PIDs at
# the end. When they cannot start here (not root, no such programs, a
# container that forbids them) the script says so in one line and exits 0;
# a wrong or missing result exits 1.
set -euo pipefail

build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
cli=$build/bin/harkling-cli
[ -x "$cli" ] || { echo "test-cluster: $cli not built" >&2; exit 1; }

skip() { echo "test-cluster: skipped: $*"; exit 0; }
fail() { echo "test-cluster: FAILED: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || skip "needs root to start slurmctld, slurmd and munged"
for program in slurmctld slurmd munged sbatch squeue sinfo parallel; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done

work=$(mktemp -d /tmp/harkling-cluster.XXXXXX)
pids=()
stop_daemons() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
cleanup() {
  stop_daemons
  if [ "${keep:-0}" = 1 ]; then echo "test-cluster: logs kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- the archive: six one-minute inputs, two pairs with one base name ---
data=$work/data
mkdir -p "$data"/a "$data"/b "$data"/c
"$build/bin/harkling-gen" "$data" >/dev/null
for d in a b; do cp "$data/input.wav" "$data/$d/input.wav"; done
cp "$data/input.wav" "$data/c/input.wav"
"$build/bin/harkling-gen" --minutes 2 "$data/c" >/dev/null 2>&1 || true
for d in a b c; do
  for name in input.wav other.wav; do
    [ -f "$data/$d/$name" ] || cp "$data/input.wav" "$data/$d/$name"
    echo "$data/$d/$name"
  done
done >"$work/inputs.txt"
samples=("$data"/sample-*.wav)
options=(-f csv -t 0.7)
"$cli" search --no-progress -j 1 "${options[@]}" --inputs "$work/inputs.txt" "${samples[@]}" \
  >"$work/local.csv" 2>"$work/local.err" || fail "the local run failed: $(tail -1 "$work/local.err")"
[ "$(wc -l <"$work/local.csv")" -gt 6 ] || fail "the local run found too little: $work/local.csv"

# --- a one-node cluster ---
host=$(hostname -s)
cpus=$(nproc)
port=$((20000 + RANDOM % 20000))
mkdir -p "$work/state" "$work/spool"
chmod 755 "$work"
dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
cat >"$work/slurm.conf" <<CONF
ClusterName=harkling-test
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=harkling Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf

munged -F --key-file="$work/munge.key" --socket="$work/munge.socket" --pid-file="$work/munged.pid" \
  --log-file="$work/munged.log" --seed-file="$work/munge.seed" --force >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
[ -S "$work/munge.socket" ] || { keep=1; skip "munged did not start (log in $work)"; }

slurmctld -D -i -f "$work/slurm.conf" >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$work/slurm.conf" -N "$host" >"$work/slurmd.out" 2>&1 &
pids+=($!)
state=""
for _ in $(seq 300); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null | head -1 || true)
  case $state in idle*|mixed*|allocated*) break ;; esac
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || break 2; done
  sleep 0.1
done
case $state in
  idle*|mixed*|allocated*) ;;
  *) keep=1; skip "the cluster did not come up (node state '${state:-none}'; logs in $work)" ;;
esac

# --- the array: three tasks over the six inputs, each resuming into out ---
out=$work/out
array_out=$work/array
mkdir -p "$array_out"
if ! HARKLING_CLI=$cli timeout 180 sbatch --wait --quiet --array=0-2 --cpus-per-task=1 \
     --output="$array_out/task-%a.out" --error="$array_out/task-%a.err" \
     "$here/harkling-array.sbatch" "$work/inputs.txt" "$out" "${options[@]}" "${samples[@]}"; then
  keep=1
  fail "the array job failed or did not end within 180 s (task logs in $array_out)"
fi
"$here/merge.sh" "$work/inputs.txt" "$out" csv >"$work/merged.csv" || { keep=1; fail "merge found results missing"; }
cmp -s "$work/merged.csv" "$work/local.csv" || { keep=1; fail "merged array results differ from the local run ($work)"; }
tasks=$(grep -l "^summary: " "$array_out"/task-*.err 2>/dev/null | wc -l)
[ "$tasks" = 3 ] || { keep=1; fail "expected 3 array task summaries, found $tasks"; }
stop_daemons
echo "test-cluster: Slurm array of 3 tasks over 6 inputs on a one-node cluster: merged results equal the local run"

# --- GNU parallel, on this machine only (":"), two inputs a chunk ---
HARKLING_CLI=$cli CHUNK=2 "$here/parallel-ssh.sh" : "$work/inputs.txt" "$work/out-parallel" "${options[@]}" \
  "${samples[@]}" 2>"$work/parallel.err" || { keep=1; fail "the parallel recipe failed ($work/parallel.err)"; }
"$here/merge.sh" "$work/inputs.txt" "$work/out-parallel" csv >"$work/merged-parallel.csv" ||
  { keep=1; fail "merge found parallel results missing"; }
cmp -s "$work/merged-parallel.csv" "$work/local.csv" || { keep=1; fail "parallel results differ from the local run"; }
echo "test-cluster: GNU parallel recipe over 6 inputs: merged results equal the local run"
