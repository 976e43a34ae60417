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
# Columns are found by their names in the csv header: new ones get added.
file >= 2 && FNR == 1 { for (i = split($0, f, ","); i > 0; i--) col[file, f[i]] = i; next }
file == 2 { split($0, f, ","); m++; fw[m] = f[col[2, "sample"]]; fe[m] = f[col[2, "end_s"]]; fs[m] = f[col[2, "score"]]; next }
file == 3 { split($0, f, ","); if (f[col[3, "type"]] == "code") { m++; fw[m] = "dtmf:" f[col[3, "code"]]; fe[m] = f[col[3, "end_s"]]; fs[m] = "" } }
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

# A realistic case: real effects from Debian's sound theme and game sound
# packages in music and recorded speech (harkling-realistic --small), looked
# for with the matcher such recordings call for (landmark, at the threshold
# docs/choosing-a-matcher-and-threshold.md starts from). A find counts for an insert of
# its sample when the two overlap by at least half of the shorter, as tune
# counts.
cd ..
real=realistic
if ! bin/harkling-realistic --small --seed 7 --variants plain "$real" >/dev/null; then
    echo "(no realistic case: install sound-theme-freedesktop deepin-sound-theme heroes-sound-effects" \
         "colobot-common-sounds asterisk-core-sounds-en-wav, or run make demo as root)"
    exit 0
fi
cd "$real"
echo
echo "Realistic case: $(ls samples | wc -l) samples, $(wc -l <plain/truth.txt) inserts in 75 s of music and speech," \
     "$(grep -c distractor inserts.tsv) other effects; landmark matcher at 0.45"
../bin/harkling-cli search --no-progress --matcher landmark -t 0.45 -f csv plain/input.wav samples/*.wav >found.csv
awk -F'\t' -v OFS='' '
FNR == 1 { file++ }
file == 1 { n++; what[n] = $3; start[n] = $1; end[n] = $2; next }
file == 2 && FNR == 1 { for (i = split($0, f, ","); i > 0; i--) col[f[i]] = i; next }
file == 2 {
    split($0, f, ","); m++; fs[m] = f[col["start_s"]]; fe[m] = f[col["end_s"]]; sc[m] = f[col["score"]]
    name = f[col["sample"]]; sub(/.*\//, "", name); sub(/\.wav$/, "", name); fw[m] = name
}
END {
    printf "%-40s %8s %8s   %s\n", "insert", "start_s", "end_s", "found (start_s, score)"
    hits = 0
    for (i = 1; i <= n; i++) {
        got = "MISSED"
        for (k = 1; k <= m; k++) {
            if (used[k] || fw[k] != what[i]) continue
            lo = fs[k] > start[i] ? fs[k] : start[i]; hi = fe[k] < end[i] ? fe[k] : end[i]
            short = (fe[k] - fs[k] < end[i] - start[i]) ? fe[k] - fs[k] : end[i] - start[i]
            if (hi > lo && 2 * (hi - lo) >= short) { used[k] = 1; hits++; got = sprintf("%.3f  %.3f", fs[k], sc[k]); break }
        }
        printf "%-40s %8.3f %8.3f   %s\n", what[i], start[i], end[i], got
    }
    extra = 0
    for (k = 1; k <= m; k++) if (!used[k]) { extra++; printf "%-40s %8.3f %8s   FALSE (%.3f)\n", fw[k], fs[k], "", sc[k] }
    printf "\n%d of %d inserts found, %d false finds\n", hits, n, extra
}' plain/truth.txt found.csv
