#!/bin/sh
# The dialog in a real window on a virtual X server: writes the demo data,
# runs harkling-dialog-real on it, and leaves the screenshot in the build
# folder (OUT.png). Usage: xvfb_end_to_end.sh BIN_DIR OUT.png
set -eu
bin=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/harkling-gen" "$work/demo" >/dev/null
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/harkling-dialog-real" "$work/demo" "$out"
