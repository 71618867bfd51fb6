#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses it as an outside program would.
#   install-test.sh BUILD SOURCE LIBDIR BINDIR DATADIR CMAKE
set -euo pipefail
build="$1" source="$2" libdir="$3" bindir="$4" datadir="$5" cmake="$6"

work="$(mktemp -d)"
manifest="$build/install_manifest.txt"
saved=""
# An install writes its list of files over the build tree's own; the user's list (the one to
# uninstall with) is put back afterwards.
if [ -f "$manifest" ]; then saved="$work/manifest.saved"; cp "$manifest" "$saved"; fi
restore() {
  if [ -n "$saved" ]; then cp "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.out"

# The library carries its version in its name; the programs' data lie under share/, not in bin/.
[ -L "$prefix/$libdir/libplc.so" ] || fail "libplc.so is not a link to the versioned library"
[ "$(readlink "$prefix/$libdir/libplc.so")" = libplc.so.1 ] || fail "libplc.so does not lead to libplc.so.1"
[ -f "$prefix/$libdir/libplc.so.1" ] || fail "libplc.so.1 missing"
soname="$(objdump -p "$prefix/$libdir/libplc.so.1" | awk '$1 == "SONAME" {print $2}')"
[ "$soname" = libplc.so.1 ] || fail "SONAME is '$soname'"
[ -f "$prefix/include/plc.h" ] || fail "plc.h not installed"
for data in dummy.map; do
  [ -f "$prefix/$datadir/quillon/$data" ] || fail "$data not in the data folder"
  [ ! -e "$prefix/$bindir/$data" ] || fail "$data installed beside the programs"
done
[ ! -e "$prefix/$bindir/mesh.png" ] || fail "mesh.png installed beside the programs"
# With the windows: the loader's picture among the data, and both desktop icons in every size.
if [ -e "$prefix/$bindir/uploader" ]; then
  [ -f "$prefix/$datadir/quillon/mesh.png" ] || fail "mesh.png not in the data folder"
  for size in 16 32 48 64 128 256; do
    for icon in quillon-uploader quillon-check; do
      file "$prefix/$datadir/icons/hicolor/${size}x$size/apps/$icon.png" | grep -q "PNG image data, $size x $size" ||
        fail "no $size-pixel icon $icon"
    done
  done
fi

# Beside the programs: the completion under each tool's name where bash-completion looks, the
# pages made in the build, the docs with the examples and the licence.
for tool in plc-load plc-run plc-sim plc-dvp; do
  [ -e "$build/bin/$tool" ] || continue
  [ -f "$prefix/$datadir/bash-completion/completions/$tool" ] || fail "no bash completion for $tool"
  if [ -f "$build/man/$tool.1" ]; then
    [ -f "$prefix/$datadir/man/man1/$tool.1" ] || fail "the page $tool.1 is not installed"
  fi
done
# The tools' Russian, found beside the installed programs wherever the tree was put.
if [ -f "$build/$datadir/locale/ru/LC_MESSAGES/quillon.mo" ] && [ -e "$build/bin/plc-run" ]; then
  [ -f "$prefix/$datadir/locale/ru/LC_MESSAGES/quillon.mo" ] || fail "the Russian catalogue is not installed"
  if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    mv "$prefix" "$work/moved"
    help="$(LANGUAGE= LC_ALL=ru_RU.UTF-8 "$work/moved/$bindir/plc-run" --help)"
    mv "$work/moved" "$prefix"
    grep -q "^Параметры:" <<< "$help" || fail "the installed plc-run, moved, speaks no Russian: $(head -n 3 <<< "$help")"
  fi
fi
for doc in LICENSE CHANGELOG.md README.md docs/dvp.md docs/testing.md examples/conveyor.dvp examples/conveyor.test; do
  [ -f "$prefix/$datadir/doc/quillon/$doc" ] || fail "$doc not in share/doc/quillon"
done

# The C example, built with pkg-config against the installed library and run on the emulator.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion plc)" = "$(sed -n 's/^project(Quillon VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  fail "plc.pc has another version than the project"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror "$source/examples/c/connect.c" $(pkg-config --cflags --libs plc) -o "$work/connect"
export QUILLON_EMULATOR_STATE="$work/emulator.state"
LD_LIBRARY_PATH="$prefix/$libdir" "$work/connect" > "$work/connect.out" || fail "connect failed: $(cat "$work/connect.out")"
grep -qx "firmware date: 01.09.25" "$work/connect.out" || fail "connect printed: $(cat "$work/connect.out")"
grep -qx "inputs 120, outputs 120, timers 32, code memory 8192 bytes" "$work/connect.out" ||
  fail "connect printed: $(cat "$work/connect.out")"

# The same through the CMake package and its imported target.
mkdir "$work/consumer"
cat > "$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(plc 1 REQUIRED)
add_executable(connect "$source/examples/c/connect.c")
target_link_libraries(connect PRIVATE plc::plc)
CMAKE
"$cmake" -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" > "$work/consumer.out" ||
  fail "find_package(plc): $(cat "$work/consumer.out")"
"$cmake" --build "$work/consumer/build" >> "$work/consumer.out" || fail "consumer build: $(cat "$work/consumer.out")"
"$work/consumer/build/connect" | grep -qx "firmware date: 01.09.25" || fail "connect built with CMake"

# An installed program finds its device map in the data folder when the current folder has none.
mkdir "$work/load"
cp "$source/examples/conveyor.dvp" "$work/load/"
(cd "$work/load" && "$prefix/$bindir/plc-load" --emulator conveyor.dvp > "$work/load.out" 2>&1) ||
  fail "installed plc-load: $(cat "$work/load.out")"
[ ! -e "$work/load/dummy.map" ] || fail "the test folder holds a device map"
[ -s "$work/load/conveyor.vmc" ] || fail "no code file written"
echo "installed into $prefix, example and plc-load work"
