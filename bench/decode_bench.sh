#!/bin/bash
# Decoded input against the WAV road, by the whole harkling-cli process
# (never a test): the same ten minutes as 44.1 kHz 16-bit mono WAV and as
# 48 kHz 24-bit stereo FLAC, searched with 1 and with 10 samples; wall
# times (medians of RUNS), FLAC / WAV, peak resident size, and whether
# both gave the same finds. Then decode_bench: decoding and rate
# conversion alone, in multiples of real time, and the FLAC search with
# one sample against decoding alone, beside its aim.
#
#   bench/decode_bench.sh BUILD_DIR [RUNS]
#
# Data (written once, deterministic) goes to BUILD_DIR/bench-decode: the
# ten-minute demo recording, that recording through sox at 48 kHz 24-bit
# with a second channel at half level, and ten samples cut from it (1.05
# to 9.95 s, 44.1 kHz WAV for both inputs).
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-3}
cli=$build/bin/harkling-cli
decode=$build/bin/decode_bench
data=$build/bench-decode
for tool in "$cli" "$decode"; do [ -x "$tool" ] || { echo "decode_bench: $tool not built" >&2; exit 1; }; done
command -v sox >/dev/null || { echo "decode_bench: needs sox" >&2; exit 1; }

if [ ! -f "$data/ready" ]; then
  rm -rf "$data" && mkdir -p "$data/samples"
  "$build/bin/harkling-gen" --long "$data/source" >/dev/null
  mv "$data/source/input.wav" "$data/input.wav"
  rm -rf "$data/source"
  # -R: sox's repeatable mode; "rate -v" is its very high quality converter.
  sox -R "$data/input.wav" -b 24 "$data/input.flac" rate -v 48000 remix 1 1v0.5
  for k in $(seq 0 9); do
    len=$(awk -v k="$k" 'BEGIN { f = k * 0.618034; f -= int(f); printf "%.3f", 1.05 + 8.9 * f }')
    sox "$data/input.wav" "$data/samples/s$k.wav" trim "$(( (k * 37) % 580 ))" "$len"
  done
  touch "$data/ready"
fi
samples=("$data"/samples/s*.wav)

# Prints "SECONDS PEAK_KIB CPU_SECONDS" (user + system, every thread) of one
# run of harkling-cli ARGS; the finds go to $data/finds.csv.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$data/time.out" "$cli" "$@" >"$data/finds.csv" 2>"$data/err.out" ||
    { echo "decode_bench: harkling-cli $* failed: $(tail -2 "$data/err.out")" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$data/time.out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# "N M GAP": finds of each file, and the largest gap between the end times
# of the same sample's finds in order (csv columns end_s and index).
compare_finds() {
  awk -F, 'FNR == 1 { file++; next }
           { key = $7 SUBSEP (++seen[file, $7]); end[file, key] = $4; count[file]++ }
           END { gap = 0
                 for (k in end) if (k ~ /^1/) { split(k, p, SUBSEP); other = end[2, p[2] SUBSEP p[3]]
                   if (other == "") { gap = "unpaired"; break }
                   d = end[k] - other; if (d < 0) d = -d; if (d > gap) gap = d }
                 printf "%d %d %s\n", count[1], count[2], gap }' "$1" "$2"
}

echo "FLAC against WAV: the same 600 s as $data/input.wav and input.flac (48 kHz 24-bit stereo),"
echo "medians of $runs runs of harkling-cli search -f csv; ratio = FLAC wall / WAV wall"
printf '%-11s %8s %8s %7s %9s %9s %13s %10s\n' "samples" "wav_s" "flac_s" "ratio" "wav_MiB" "flac_MiB" "finds" "end_gap_s"
for n in 1 10; do
  wav=() flac=() flacCpu=() wavPeak=0 flacPeak=0
  for _ in $(seq "$runs"); do
    read -r wall kib _ < <(measure search -f csv "$data/input.wav" "${samples[@]:0:n}")
    wav+=("$wall"); [ "$kib" -gt "$wavPeak" ] && wavPeak=$kib
    cp "$data/finds.csv" "$data/finds-wav.csv"
    read -r wall kib cpu < <(measure search -f csv "$data/input.flac" "${samples[@]:0:n}")
    flac+=("$wall") flacCpu+=("$cpu"); [ "$kib" -gt "$flacPeak" ] && flacPeak=$kib
  done
  w=$(printf '%s\n' "${wav[@]}" | median)
  f=$(printf '%s\n' "${flac[@]}" | median)
  [ "$n" = 1 ] && flacOne=$f flacOneCpu=$(printf '%s\n' "${flacCpu[@]}" | median)
  read -r wavFinds flacFinds gap < <(compare_finds "$data/finds-wav.csv" "$data/finds.csv")
  printf '%-11s %8.2f %8.2f %7.2f %9.1f %9.1f %13s %10s\n' "$n" "$w" "$f" \
    "$(awk -v w="$w" -v f="$f" 'BEGIN { print f / w }')" \
    "$(awk -v k="$wavPeak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$flacPeak" 'BEGIN { print k / 1024 }')" \
    "$wavFinds/$flacFinds" "$gap"
done
echo
"$decode" --runs "$runs" "$data/input.flac" | tee "$data/decode.out"
read -r decodeAlone decodeCpu < <(awk '/decode alone/ { print $3, $6 }' "$data/decode.out")
ratio() { awk -v s="$1" -v d="$2" 'BEGIN { print (d > 0 ? s / d : 0) }'; }
printf 'FLAC search with 1 sample / decoding alone: %.2f  aim <= 1.10\n' "$(ratio "$flacOne" "$decodeAlone")"
# Wall time needs an idle machine; CPU time (all threads of each) says how
# much work the search adds to decoding, whatever else runs.
printf '  CPU time: search %.2f s, decoding alone %.2f s, %.2f\n' "$flacOneCpu" "$decodeCpu" \
  "$(ratio "$flacOneCpu" "$decodeCpu")"
