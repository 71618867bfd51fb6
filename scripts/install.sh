#!/usr/bin/env bash
# Builds the programs, the library, the windows and the manual pages, without the tests, in
# build-install/, and installs them under PREFIX (default ~/.local; with sudo when PREFIX is not
# yours). What it installed is listed in build-install/install_manifest.txt.
#   scripts/install.sh [PREFIX]
# QUILLON_BUILD_GUI=OFF leaves the windows out (and with them Qt); QUILLON_INSTALL_BUILD names
# another build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$HOME/.local}"
build="${QUILLON_INSTALL_BUILD:-$root/build-install}"
gui="${QUILLON_BUILD_GUI:-ON}"

"$root/scripts/install-deps.sh" --tools
# The windows need Qt; the pages need help2man.
packages=(help2man)
if [ "$gui" = ON ]; then packages+=(qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

mkdir -p "$prefix" 2>/dev/null || true
prefix="$(cd "$prefix" 2>/dev/null && pwd || echo "$prefix")"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BUILD_TESTS=OFF \
  -DQUILLON_BUILD_GUI="$gui" -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build" -j "$(nproc)"
if [ -w "$prefix" ]; then
  cmake --install "$build"
else
  $sudo cmake --install "$build"
fi
echo "Installed under $prefix; uninstall with: xargs -d '\\n' rm -f < $build/install_manifest.txt"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "$prefix/bin is not on PATH: add it (for ~/.local, a new login does on most systems)" ;;
esac
