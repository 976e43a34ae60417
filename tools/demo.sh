#!/bin/sh
# Writes the demo data set, runs both searches on it and prints every known
# insertion beside what was found. Usage: tools/demo.sh BUILD_DIR
set -eu
build=${1:-build}
demo=$build/demo
"$build/bin/harkling-gen" "$demo" >/dev/null
cd "$demo"
cli=../bin/harkling-cli
$cli search --no-progress -f csv input.wav sample-*.wav >found-sounds.csv
$cli tones --no-progress -f csv input.wav >found-tones.csv

# A detection matches an insertion of the same sound when it ends between
# 0.5 s before and 1 s after the insertion's end.
awk -F'\t' -v OFS='' '
FNR == 1 { file++ }
file == 1 && !/^#/ { n++; what[n] = $1; start[n] = $2; end[n] = $3; next }
file == 2 && FNR > 1 { split($0, f, ","); m++; fw[m] = f[8]; fe[m] = f[4]; fs[m] = f[6]; next }
file == 3 && FNR > 1 { split($0, f, ","); if (f[1] == "code") { m++; fw[m] = "dtmf:" f[6]; fe[m] = f[3]; fs[m] = "" } }
END {
    printf "%-18s %9s %9s   %-28s\n", "insertion", "start_s", "end_s", "found (end_s, score)"
    hits = 0
    for (i = 1; i <= n; i++) {
        got = "MISSED"
        for (k = 1; k <= m; k++) {
            if (!used[k] && fw[k] == what[i] && fe[k] >= end[i] - 0.5 && fe[k] <= end[i] + 1.0) {
                used[k] = 1; hits++
                got = sprintf("%.3f", fe[k]) (fs[k] != "" ? sprintf("  %.3f", fs[k]) : "")
                break
            }
        }
        printf "%-18s %9.3f %9.3f   %s\n", what[i], start[i], end[i], got
    }
    extra = 0
    for (k = 1; k <= m; k++) if (!used[k]) { extra++; printf "%-18s %9s %9.3f   EXTRA\n", fw[k], "", fe[k] }
    printf "\n%d of %d insertions found, %d extra detections\n", hits, n, extra
}' truth.tsv found-sounds.csv found-tones.csv

# Choosing a threshold: the known insertions as an Audacity label track,
# the finds at every threshold scored against them, each sample's best
# threshold written for search --thresholds, and a plot of the scores.
awk -F'\t' '!/^#/ && $1 !~ /^dtmf:/ { print $2 "\t" $3 "\t" $1 }' truth.tsv >truth-labels.txt
echo
$cli tune --no-progress --truth truth-labels.txt --write-thresholds thresholds.txt --plot tune.png \
    input.wav sample-*.wav
echo "(each sample's best threshold in $demo/thresholds.txt, the scores in $demo/tune.png)"
