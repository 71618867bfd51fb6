#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian or Ubuntu machine; with --tools only
# what the command-line tools need (no windows, no tests).
# Packages already present are left alone; nothing is fetched when all are there.
set -euo pipefail

# libudev: plc-load --list-ports finds the machine's serial devices; libmodbus: plc-sim serves
# Modbus TCP.
# help2man: the tools' manual pages, made from their --help while building.
# CLI11 reads the tools' command lines; gettext makes their Russian catalogue; libedit edits
# plc-run's lines at a terminal.
packages=(cmake ninja-build g++ pkg-config libudev-dev libmodbus-dev help2man libcli11-dev gettext libedit-dev)
tests=no
if [ "${1:-}" != "--tools" ]; then
  # gtkwave: its vcd2fst and fst2vcd check that plc-run's traces are read by a real VCD consumer;
  # clang and its runtime: the sanitizer build and the fuzzers (libFuzzer, ASan, UBSan);
  # Xvfb with openbox: the windows' places under a window manager that draws frames;
  # Qt's Russian translation for its own buttons; mbpoll: a real Modbus client for plc-sim;
  # dpkg-dev (dpkg-shlibdeps), bash-completion, man-db and groff: the package, the completion and
  # the manual pages as a user meets them.
  packages+=(make pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-base-dev-tools libgl-dev
             gtkwave clang libclang-rt-dev
             xvfb openbox xdotool x11-utils qt6-translations-l10n mbpoll
             dpkg-dev bash-completion man-db groff-base locales)
  tests=yes
fi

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

# The tests run the tools under a Russian locale as well as under C.
if [ "$tests" = yes ] && ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  $sudo localedef -i ru_RU -c -f UTF-8 ru_RU.UTF-8
fi
