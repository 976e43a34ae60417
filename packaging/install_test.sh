#!/bin/sh
# Installs the build into a scratch prefix and uses it as a user would: the
# installed harkling-cli runs and searches without the build tree, the files
# land in their places, and a program outside the tree builds against the
# installed libraries through find_package and through pkg-config.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1 source=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/harkling-cli share/man/man1/harkling-cli.1 share/man/man1/harkling.1 \
    share/bash-completion/completions/harkling-cli share/zsh/vendor-completions/_harkling-cli \
    include/harkling/wave_format.h share/doc/harkling/README.md; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
libdir=$(dirname "$(find "$prefix" -name libmotifscan.so -print -quit)")
[ -n "$libdir" ] || fail "libmotifscan.so not installed"
libs=$(cd "$libdir/pkgconfig" && ls -- *.pc | sed 's/\.pc$//')
for lib in motifscan specmatch dialwatch; do
  echo "$libs" | grep -qx "$lib" || fail "$lib.pc not installed"
done
for lib in $libs; do
  [ -f "$prefix/include/harkling/$lib.h" ] || fail "$lib.h not installed"
  [ -f "$libdir/pkgconfig/$lib.pc" ] || fail "$lib.pc not installed"
  [ -f "$libdir/cmake/$lib/${lib}Config.cmake" ] || fail "${lib}Config.cmake not installed"
  readelf -d "$libdir/lib$lib.so" | grep -q "SONAME.*\[lib$lib.so.${version%%.*}\]" || fail "lib$lib.so has no SONAME .so.${version%%.*}"
  if readelf -d "$libdir/lib$lib.so" | grep -qE 'RPATH|RUNPATH'; then fail "lib$lib.so carries a RUNPATH"; fi
done
runpath=$(readelf -d "$prefix/bin/harkling-cli" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case $runpath in
  '$ORIGIN/'*) ;;
  *) fail "harkling-cli's RUNPATH is '$runpath', not relative to \$ORIGIN" ;;
esac

# The installed program alone: no build tree, no library path.
got=$(env -u LD_LIBRARY_PATH "$prefix/bin/harkling-cli" --version)
[ "$got" = "harkling-cli $version" ] || fail "--version says '$got'"
"$build/bin/harkling-gen" "$scratch/demo" >/dev/null
(cd "$scratch/demo" && env -u LD_LIBRARY_PATH "$prefix/bin/harkling-cli" search --no-progress -f csv \
   input.wav sample-*.wav) >"$scratch/found.csv"
finds=$(($(wc -l <"$scratch/found.csv") - 1))
[ "$finds" -ge 1 ] || fail "the installed harkling-cli found nothing in the demo input"
if command -v man >/dev/null 2>&1; then
  MANPAGER=cat MANWIDTH=80 man -l "$prefix/share/man/man1/harkling-cli.1" 2>&1 | grep -q 'EXIT STATUS' ||
    fail "man cannot render harkling-cli.1"
fi

# Each library's header compiles on its own from the install, and the
# library links, through pkg-config.
for lib in $libs; do
  printf '#include <%s.h>\nint main() { return 0; }\n' "$lib" >"$scratch/$lib.cpp"
  # shellcheck disable=SC2046
  c++ -std=c++17 "$scratch/$lib.cpp" -o "$scratch/$lib" -Wl,--no-as-needed \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs "$lib") -Wl,-rpath,"$libdir" ||
    fail "$lib.h does not compile, or lib$lib does not link, from the install"
  "$scratch/$lib" || fail "a program linked with lib$lib does not start"
done

# A program of the user's own, both ways.
cmake -S "$source/packaging/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; fail "find_package failed"; }
cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; fail "consumer build failed"; }
"$scratch/consumer/consumer" || fail "the consumer built with find_package failed"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs motifscan specmatch dialwatch)
# shellcheck disable=SC2086
c++ -std=c++17 "$source/packaging/consumer/consumer.cpp" -o "$scratch/consumer-pc" $flags -Wl,-rpath,"$libdir" ||
  fail "consumer build with pkg-config failed"
"$scratch/consumer-pc" || fail "the consumer built with pkg-config failed"
echo "install_test: installed, searched ($finds finds), consumed through find_package and pkg-config"
