#!/bin/bash
# Archive benchmarks of the whole harkling-cli process (never a test):
#  1. one 2-hour input with 1, 10 and 100 samples, wall time against
#     floor_filters on the same file in the same run (medians of RUNS),
#     beside the aims; then 1 and 100 samples with a competing process
#     (started here) taking one core;
#  2. learning the 100 samples (about 550 s of audio), as multiples of real
#     time: the whole process on a 1-second input (so the figure includes
#     starting the process and searching that second);
#  3. an archive of 120 one-minute inputs with 100 samples: 120 separate
#     runs, one run with -j 1, one with -j 2;
# with the peak resident size of each harkling-cli process. With -j 2 one
# input is filtered on one thread while reading and matching run on the other.
#
#   bench/archive_bench.sh BUILD_DIR [RUNS]
#
# Data (written once, deterministic) goes to BUILD_DIR/bench-archive: a
# ten-minute demo recording cut with sox into 100 samples of 1.05 to 9.95 s
# (about 550 s) and 120 one-minute inputs; the 2-hour input is those 120
# end to end.
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-3}
cli=$build/bin/harkling-cli
floor=$build/bench-floor/floor_filters
data=$build/bench-archive
for tool in "$cli" "$floor"; do [ -x "$tool" ] || { echo "archive_bench: $tool not built" >&2; exit 1; }; done
command -v sox >/dev/null || { echo "archive_bench: needs sox" >&2; exit 1; }

if [ ! -f "$data/ready" ]; then
  rm -rf "$data" && mkdir -p "$data/samples" "$data/inputs"
  "$build/bin/harkling-gen" --long "$data/source" >/dev/null
  src=$data/source/input.wav
  for k in $(seq 0 99); do
    len=$(awk -v k="$k" 'BEGIN { f = k * 0.618034; f -= int(f); printf "%.3f", 1.05 + 8.9 * f }')
    sox "$src" "$data/samples/s$(printf %03d "$k").wav" trim "$(( (k * 37) % 580 ))" "$len"
  done
  for k in $(seq 0 119); do
    sox "$src" "$data/inputs/in$(printf %03d "$k").wav" trim "$(( (k * 53) % 535 )).$(( k % 10 ))" 60
  done
  sox "$data"/inputs/in*.wav "$data/long.wav"
  ls "$data"/inputs/in*.wav >"$data/inputs.txt"
  touch "$data/ready"
fi
samples=("$data"/samples/s*.wav)
[ -f "$data/second.wav" ] || sox "$data/source/input.wav" "$data/second.wav" trim 0 1

# Prints "SECONDS PEAK_KIB CPU_SECONDS" of one run of harkling-cli ARGS
# (stdout dropped); CPU = user + system, less sensitive to a busy machine.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$data/time.out" "$cli" "$@" >/dev/null 2>"$data/err.out" ||
    { echo "archive_bench: harkling-cli ${*:1:6} ... failed: $(tail -2 "$data/err.out")" >&2; exit 1; }
  awk '{ print $1, $2, $3 + $4 }' "$data/time.out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
floor_seconds() { "$floor" "$data/long.wav" | sed -n 's/.*time_s=\([0-9.]*\).*/\1/p'; }

# Aims of the 2-hour rows on two cores (-j 2): ratio to the floor.
aim() {
  case "$1 $2" in
    "1 2") echo "1.10" ;; "10 2") echo "1.15" ;; "100 2") echo "2.20" ;; *) echo "-" ;;
  esac
}
peak_aim_mib=16  # the envelope search, any row

# A competing process for the busy rows: one core's worth of arithmetic,
# started and ended here by its process id.
hog=""
start_hog() { awk 'BEGIN { for (;;) x++ }' & hog=$!; }
stop_hog() { [ -z "$hog" ] || { kill "$hog" 2>/dev/null; wait "$hog" 2>/dev/null || true; hog=""; }; }
trap stop_hog EXIT

# One row: N samples, -j JOBS, LABEL; the floor runs beside the search in
# the same conditions (with the competing process on busy rows).
row() {
  local n=$1 jobs=$2 label=$3 walls=() floors=() cpus=() peak=0
  for _ in $(seq "$runs"); do
    floors+=("$(floor_seconds)")
    read -r wall kib cpu < <(measure search -j "$jobs" -f csv "$data/long.wav" --samples "${samples[@]:0:n}")
    walls+=("$wall")
    cpus+=("$cpu")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  w=$(printf '%s\n' "${walls[@]}" | median)
  f=$(printf '%s\n' "${floors[@]}" | median)
  c=$(printf '%s\n' "${cpus[@]}" | median)
  last_wall=$w
  printf '%-26s %9.2f %9.2f %7.2f %6s %9.1f %6s %9.2f\n' "$label" "$w" "$f" \
    "$(awk -v w="$w" -v f="$f" 'BEGIN { print w / f }')" "$4" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
    "$peak_aim_mib" "$c"
}

echo "2-hour input ($data/long.wav), medians of $runs runs; ratio = harkling-cli wall / floor_filters,"
echo "aims for two cores; busy: a competing process takes a core meanwhile (floor measured beside it too;"
echo "aim: -j 2 no slower than -j 1 under the same load)"
printf '%-26s %9s %9s %7s %6s %9s %6s %9s\n' "run" "cli_s" "floor_s" "ratio" "aim" "peak_MiB" "aim" "cpu_s"
for n in 1 10 100; do
  for jobs in 1 2; do
    row "$n" "$jobs" "$n samples, -j $jobs" "$(aim "$n" "$jobs")"
  done
done
start_hog
busy=""
for n in 1 100; do
  row "$n" 1 "$n samples, -j 1, busy" "-"
  one=$last_wall
  row "$n" 2 "$n samples, -j 2, busy" "-"
  busy="$busy  $n samples $(awk -v a="$last_wall" -v b="$one" 'BEGIN { printf "%.2f", a / b }')"
done
stop_hog
echo "busy, -j 2 wall / -j 1 wall (aim <= 1.00):$busy"

echo
audio=$(soxi -D "${samples[@]}" | awk '{ s += $1 } END { printf "%.1f", s }')
echo "learning the 100 samples ($audio s of audio): harkling-cli on a 1-second input, median of $runs runs"
walls=() cpus=() peak=0
for _ in $(seq "$runs"); do
  read -r wall kib cpu < <(measure search -j 1 -f csv "$data/second.wav" "${samples[@]}")
  walls+=("$wall")
  cpus+=("$cpu")
  [ "$kib" -gt "$peak" ] && peak=$kib
done
w=$(printf '%s\n' "${walls[@]}" | median)
c=$(printf '%s\n' "${cpus[@]}" | median)
printf '%-22s %9.2f s %9.0fx real time %7.1f MiB peak  cpu %.2f s (%.0fx real time)\n' "learning 100 samples" "$w" \
  "$(awk -v a="$audio" -v w="$w" 'BEGIN { print a / w }')" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
  "$c" "$(awk -v a="$audio" -v c="$c" 'BEGIN { print (c > 0 ? a / c : 0) }')"

echo
echo "archive: 120 one-minute inputs, 100 samples (one run each)"
start=$(date +%s.%N) peak=0
while read -r input; do
  read -r _ kib _ < <(measure search -j 1 -f csv "$input" "${samples[@]}")
  [ "$kib" -gt "$peak" ] && peak=$kib
done <"$data/inputs.txt"
separate=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
printf '%-22s %9.2f s %12.1f MiB peak\n' "120 separate runs" "$separate" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
for jobs in 1 2; do
  read -r wall kib cpu < <(measure search -j "$jobs" -f csv --inputs "$data/inputs.txt" "${samples[@]}")
  printf '%-22s %9.2f s %12.1f MiB peak  %.2fx of separate runs  cpu %.2f s\n' "one run, -j $jobs" "$wall" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$(awk -v w="$wall" -v s="$separate" 'BEGIN { print w / s }')" "$cpu"
  eval "batch_$jobs=$wall"
done
printf '%-22s %.2f\n' "-j 2 / -j 1" "$(awk -v a="$batch_2" -v b="$batch_1" 'BEGIN { print a / b }')"
