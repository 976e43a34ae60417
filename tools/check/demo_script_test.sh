#!/bin/sh
# The demo script's own tables: every insertion of the demo set found by the
# default searches, and the realistic case (when its packages are installed)
# found by the matcher the demo names. Guards the script's reading of the
# csv files, which broke silently once a column was added.
# Usage: demo_script_test.sh BUILD_DIR
set -eu
build=$(cd "${1:?build dir}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$build/bin" "$scratch/bin"
out=$scratch/out.txt
sh "$(dirname "$0")/../demo.sh" "$scratch" >"$out" 2>&1 || { cat "$out"; exit 1; }
status=0
if ! grep -qx '6 of 6 insertions found, 0 extra detections' "$out"; then
    echo "demo set: not every insertion found, or extra detections:" >&2
    status=1
fi
if grep -q '^Realistic case' "$out"; then
    line=$(grep ' inserts found, ' "$out" || true)
    found=${line%% of *}
    case $found in
        '' | *[!0-9]*) echo "realistic case: no summary line" >&2; status=1 ;;
        *) if [ "$found" -lt 6 ]; then echo "realistic case: $line" >&2; status=1; fi ;;
    esac
fi
[ $status -eq 0 ] || cat "$out"
exit $status
