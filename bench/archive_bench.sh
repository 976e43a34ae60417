#!/bin/bash
# Archive benchmarks of the whole harkling-cli process (never a test):
#  1. one 2-hour input with 1, 10 and 100 samples, wall time against
#     floor_filters on the same file in the same run (medians of RUNS);
#  2. learning the 100 samples (about 550 s of audio), as multiples of real
#     time: the whole process on a 1-second input (so the figure includes
#     starting the process and searching that second);
#  3. an archive of 120 one-minute inputs with 100 samples: 120 separate
#     runs, one run with -j 1, one with -j 2;
# with the peak resident size of each harkling-cli process. With -j 2 one
# input's patterns are matched on two threads (a front end and two slices).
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

echo "2-hour input ($data/long.wav), medians of $runs runs; ratio = harkling-cli wall / floor_filters"
printf '%-22s %9s %9s %7s %12s %9s\n' "run" "cli_s" "floor_s" "ratio" "peak_MiB" "cpu_s"
for n in 1 10 100; do
  for jobs in 1 2; do
    walls=() floors=() cpus=() peak=0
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
    printf '%-22s %9.2f %9.2f %7.2f %12.1f %9.2f\n' "$n samples, -j $jobs" "$w" "$f" \
      "$(awk -v w="$w" -v f="$f" 'BEGIN { print w / f }')" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$c"
  done
done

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
