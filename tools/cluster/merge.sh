#!/bin/bash
# Checks that every input of LIST has a complete result in DIR (written by
# harkling-cli -o DIR, as the Slurm array and parallel recipes do) and
# writes them as one table to stdout, in list order, just as
#   harkling-cli search -f FORMAT --inputs LIST ...
# would have printed them: csv and json with an `input` field first, raven
# with selections numbered through and the whole path as Begin File, lines
# with the input path as a heading line, audacity labels one after another.
#
#   merge.sh LIST DIR FORMAT > all.csv
#
# Exit status 0 when every input has its result; 1 when some have none (each
# is named on stderr; rerun the array or recipe, which resumes) or a result
# belongs to another input, was refused when last searched, or is not the
# size its record says (cut or edited since); 2 for a usage error. An input
# whose record says it was not read to its end (damage, a cut) is merged and
# named on stderr with the place where reading stopped.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 LIST DIR FORMAT" >&2
  exit 2
fi
list=$1 dir=${2%/} format=$3
case $format in
  lines) ext=txt ;;
  csv) ext=csv ;;
  json) ext=jsonl ;;
  audacity) ext=labels.txt ;;
  raven) ext=selections.txt ;;
  *) echo "merge.sh: unknown format '$format'" >&2; exit 2 ;;
esac

# The result file of an input: DIR, the input's real path (symbolic links
# and .. resolved by the file system), the format's extension.
missing=0
results=()
inputs=()
while IFS= read -r input || [ -n "$input" ]; do
  input=${input%$'\r'}
  [ -n "$input" ] || continue
  real=$(realpath -m -- "$input")
  result="$dir$real.$ext"
  # The record is written after the result: with it, the result is whole.
  if [ ! -f "$result" ] || [ ! -f "$result.done" ]; then
    echo "$input: no complete result ($result)" >&2
    missing=$((missing + 1))
    continue
  fi
  if refused=$(grep -m1 '^refused ' "$result.done"); then
    echo "$input: refused: ${refused#refused }" >&2
    missing=$((missing + 1))
    continue
  fi
  if ! grep -qxF "input $real" "$result.done"; then
    echo "$input: $result.done names another input" >&2
    missing=$((missing + 1))
    continue
  fi
  stamp=$(grep -m1 '^result ' "$result.done" || true)
  read -r _ size _ <<<"$stamp"
  if [ -z "$stamp" ] || [ "$(stat -c %s -- "$result")" != "$size" ]; then
    echo "$input: $result is not the result its record saw (cut or edited since)" >&2
    missing=$((missing + 1))
    continue
  fi
  if stopped=$(grep -m1 '^incomplete ' "$result.done"); then
    echo "warning: $input: ${stopped#incomplete }" >&2
  fi
  inputs+=("$input")
  results+=("$result")
done <"$list"
if [ "$missing" -gt 0 ]; then
  echo "merge.sh: $missing of $((missing + ${#inputs[@]})) inputs have no complete result" >&2
  exit 1
fi

# List lines hold no line breaks, so neither do these pairs.
for i in "${!inputs[@]}"; do
  printf '%s\n%s\n' "${inputs[$i]}" "${results[$i]}"
done | awk -v format="$format" '
function csvfield(s) {
  if (s ~ /[,"\r\n]/) { gsub(/"/, "\"\"", s); return "\"" s "\"" }
  return s
}
function jsonstring(s,   out, i, c) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c == "\"") out = out "\\\""
    else if (c == "\\") out = out "\\\\"
    else if (c == "\n") out = out "\\n"
    else if (c == "\r") out = out "\\r"
    else if (c == "\t") out = out "\\t"
    else out = out c
  }
  return "\"" out "\""
}
function label(s) { gsub(/[\t\r\n]/, " ", s); return s }
BEGIN { selection = 0; header = 0 }
NR % 2 == 1 { input = $0; next }
{
  file = $0
  first = 1
  if (format == "lines") print input
  while ((getline line < file) > 0) {
    if (format == "csv") {
      if (first) { if (!header) print "input," line; header = 1 }
      else print csvfield(input) "," line
    } else if (format == "raven") {
      if (first) { if (!header) print line; header = 1 }
      else {
        n = split(line, f, "\t")
        f[1] = ++selection
        f[8] = label(input)
        out = f[1]
        for (k = 2; k <= n; k++) out = out "\t" f[k]
        print out
      }
    } else if (format == "json") {
      print "{\"input\":" jsonstring(input) "," substr(line, 2)
    } else {
      print line
    }
    first = 0
  }
  close(file)
}'
