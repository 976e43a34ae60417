#!/bin/bash
# An archive over a few machines with GNU parallel and ssh: the input list
# goes out in chunks of CHUNK lines (default 20), each chunk to one
#   harkling-cli search --resume -o DIR --inputs - [OPTIONS] SAMPLE...
# on one of HOSTS (parallel's --sshlogin syntax, comma-separated; ":" is
# this machine). Every host needs harkling-cli (HARKLING_CLI, default on
# PATH) and the same paths to the inputs, samples and DIR (a shared file
# system). A chunk searches its inputs with all the host's cores. Run it
# again to finish what a broken run left: complete results are skipped.
# Then check and combine with merge.sh.
#
#   parallel-ssh.sh host1,host2 LIST DIR [OPTIONS] SAMPLE...
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 HOSTS LIST DIR [OPTIONS] SAMPLE..." >&2
  exit 2
fi
hosts=$1 list=$2 dir=$3
shift 3
cli=${HARKLING_CLI:-harkling-cli}

# -q quotes every word for the remote shell; --jobs 1 runs one chunk per
# host at a time, since harkling-cli already uses every core there.
parallel -q --pipe -N "${CHUNK:-20}" --jobs 1 --sshlogin "$hosts" --workdir . \
  "$cli" search --no-progress --resume -o "$dir" --inputs - "$@" <"$list"
