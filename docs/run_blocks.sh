#!/bin/sh
# Runs every shell block the documentation marks as runnable: a fenced
# ```sh block right after a line `<!-- runnable -->`. Blocks run in order,
# each in a fresh `sh -e`, all in one scratch folder that holds build/bin
# (the built programs, also on PATH) and build/demo (the demo data), as the
# docs' commands expect of a checkout after `make demo`. A block that fails
# or runs past BLOCK_SECONDS fails the test, named by file and line.
# Usage: run_blocks.sh BUILD_DIR FILE.md...
set -eu
build=$(realpath "$1"); shift
seconds=${BLOCK_SECONDS:-120}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/build"
ln -s "$build/bin" "$scratch/build/bin"
"$build/bin/harkling-gen" "$scratch/build/demo" >/dev/null
export PATH="$scratch/build/bin:$PATH"

blocks=0 failed=0
for doc in "$@"; do
  doc=$(realpath "$doc")
  # Each block becomes a script named after its first line's number.
  rm -rf "$scratch/blocks" && mkdir "$scratch/blocks"
  awk -v dir="$scratch/blocks" '
    /^<!-- runnable -->[[:space:]]*$/ { marked = NR; next }
    inside && /^```[[:space:]]*$/ { inside = 0; close(out); next }
    inside { print > out; next }
    /^```sh[[:space:]]*$/ && marked == NR - 1 { inside = 1; out = sprintf("%s/%06d.sh", dir, NR + 1); next }
  ' "$doc"
  for block in "$scratch"/blocks/*.sh; do
    [ -e "$block" ] || continue
    blocks=$((blocks + 1))
    line=$(basename "$block" .sh | sed 's/^0*//')
    if ! (cd "$scratch" && timeout "$seconds" sh -e "$block") >"$scratch/out" 2>&1; then
      failed=$((failed + 1))
      echo "FAILED: $doc:$line"
      sed 's/^/    /' "$block"
      echo "  output:"
      tail -20 "$scratch/out" | sed 's/^/    /'
    fi
  done
done
echo "run_blocks: $blocks runnable blocks, $failed failed"
[ "$blocks" -gt 0 ] && [ "$failed" = 0 ]
