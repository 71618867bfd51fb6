#!/usr/bin/env bash
# The Debian package as a user meets it: built without the tests in build-package/ (or BUILD),
# made with `cpack -G DEB`, installed with apt, used from the installed files (the version, the
# example loaded into the emulator and its test run, the page, the completion) and removed again.
# Needs root or sudo, as scripts/install-deps.sh does.
#   scripts/package-test.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-package}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
fail() { echo "FAILED: $*" >&2; exit 1; }

"$root/scripts/install-deps.sh"
# dpkg-shlibdeps finds the package's dependencies; help2man makes the pages; man-db shows them.
missing=()
for p in dpkg-dev help2man man-db groff-base bash-completion; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/quillon_*.deb
(cd "$build" && cpack -G DEB)

version="$(sed -n 's/^project(Quillon VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb="$build/quillon_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; cpack wrote: $(ls "$build"/*.deb 2>/dev/null)"

# The dependencies come from the libraries the programs link; the package holds what a user
# expects beside the programs.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libudev1 libmodbus5 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for file in ./usr/bin/plc-load ./usr/bin/plc-run ./usr/bin/plc-sim ./usr/bin/uploader ./usr/bin/Check \
    ./usr/share/man/man1/plc-load.1 ./usr/share/man/man1/uploader.1 ./usr/share/man/man1/Check.1 \
    ./usr/share/bash-completion/completions/plc-load ./usr/share/applications/quillon-uploader.desktop \
    ./usr/share/applications/quillon-check.desktop ./usr/share/icons/hicolor/48x48/apps/quillon-check.png \
    ./usr/share/quillon/dummy.map ./usr/share/doc/quillon/copyright ./usr/share/doc/quillon/README.md \
    ./usr/share/doc/quillon/examples/conveyor.dvp ./usr/include/plc.h; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done

cleanup() {
  $sudo apt-get remove --purge -y quillon > /dev/null 2>&1 || true
  rm -rf "$work"
}
work="$(mktemp -d)"
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y "$deb"

[ "$(plc-load --version)" = "plc-load $version" ] || fail "installed plc-load --version: $(plc-load --version)"
# The example from the installed docs, copied since a load writes its files beside the program.
cp -r /usr/share/doc/quillon/examples "$work/"
export QUILLON_EMULATOR_STATE="$work/emulator.state"
(cd "$work/examples" && /usr/bin/plc-load --emulator conveyor.dvp) || fail "the installed plc-load failed"
[ -s "$work/examples/conveyor.vmc" ] || fail "the installed plc-load wrote no code file"
(cd "$work/examples" && /usr/bin/plc-run --script conveyor.test) || fail "the example's test failed"
[ "$(man -w plc-load)" = /usr/share/man/man1/plc-load.1 ] || fail "man does not find plc-load's page"
# The loader answers 124, "completion found, try again", as bash wants it.
bash --norc -c 'source /usr/share/bash-completion/bash_completion; _completion_loader plc-load
  complete -p plc-load' | grep -q _quillon_plc_load || fail "bash-completion does not load plc-load's completion"

$sudo apt-get remove --purge -y quillon
[ ! -e /usr/bin/plc-load ] || fail "plc-load is still there after the package's removal"
echo "quillon_${version} built, installed, used and removed"
