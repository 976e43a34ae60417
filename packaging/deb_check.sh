#!/bin/sh
# Installs the Debian package on this machine (root), uses the installed
# files as a user would, and removes it again: --version, the man page,
# bash completion and a search of the demo data, then nothing left behind.
# Usage: packaging/deb_check.sh PACKAGE.deb BUILD_DIR (BUILD_DIR has bin/harkling-gen)
set -eu
deb=$(realpath "$1") build=$2
fail() { echo "deb_check: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root to install the package"
export DEBIAN_FRONTEND=noninteractive
command -v man >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq --no-install-recommends man-db; }
dpkg-query -W -f='${Status}' bash-completion 2>/dev/null | grep -q 'install ok installed' ||
  apt-get install -y -qq --no-install-recommends bash-completion
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "deb_check: depends: $(dpkg-deb -f "$deb" Depends)"
apt-get install -y -qq "$deb" >/dev/null
version=$(dpkg-deb -f "$deb" Version)
[ "$(command -v harkling-cli)" = /usr/bin/harkling-cli ] || fail "harkling-cli is not /usr/bin/harkling-cli"
got=$(harkling-cli --version)
[ "$got" = "harkling-cli $version" ] || fail "--version says '$got', the package is $version"
if readelf -d /usr/bin/harkling-cli | grep -qE 'RPATH|RUNPATH'; then fail "/usr/bin/harkling-cli carries a RUNPATH"; fi
MANPAGER=cat MANWIDTH=80 man harkling-cli >"$scratch/man.txt" 2>&1 || fail "man harkling-cli failed"
grep -q 'EXIT STATUS' "$scratch/man.txt" || fail "man harkling-cli shows no EXIT STATUS"
completion=$(bash -c '. /usr/share/bash-completion/bash_completion; _completion_loader harkling-cli;
  COMP_WORDS=(harkling-cli search --matcher ""); COMP_CWORD=3; _harkling_cli; echo "${COMPREPLY[*]}"')
[ "$completion" = "envelope spectral landmark" ] || fail "bash completes --matcher with '$completion'"
"$build/bin/harkling-gen" "$scratch/demo" >/dev/null
(cd "$scratch/demo" && harkling-cli search --no-progress -f csv input.wav sample-*.wav) >"$scratch/found.csv"
finds=$(($(wc -l <"$scratch/found.csv") - 1))
[ "$finds" -ge 1 ] || fail "the installed harkling-cli found nothing in the demo input"
pkg-config --exists specmatch || fail "pkg-config does not find the installed specmatch"

apt-get remove -y -qq harkling >/dev/null
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\.||' | grep -v '/$' >"$scratch/files"
while read -r file; do
  [ ! -e "$file" ] || fail "$file left behind after removal"
done <"$scratch/files"
echo "deb_check: $version installed, --version, man, completion and a search ($finds finds) work, removed cleanly"
