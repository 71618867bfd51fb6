#!/usr/bin/env bash
# Windows on this Linux machine: cross-builds every target that needs no Qt (the text layer, the
# translators, the pipeline, plc.dll, the tools, the tests) for 64-bit Windows with Debian's
# MinGW-w64 compilers, and the library for 32-bit Windows; then runs the tests under Wine, with
# no display, and loads a program through a COM port of Wine into plc-sim: plain, and while a
# Windows program holds the port until the loader's disconnect request.
#
# Build folders: build-windows/ (QUILLON_WINDOWS_BUILD to change it). Wine's prefix is a
# temporary folder, removed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${QUILLON_WINDOWS_BUILD:-$root/build-windows}"
jobs="$(nproc)"

# What the cross build needs besides the Linux build's packages (GoogleTest's sources come
# from Debian's googletest package and are built for the target below).
packages=(cmake ninja-build g++ make googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

toolchain64="$root/cmake/mingw-w64-x86_64.cmake"
toolchain32="$root/cmake/mingw-w64-i686.cmake"

echo "== GoogleTest for 64-bit Windows"
if [ ! -f "$out/googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain64" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/googletest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

echo "== Everything without Qt for 64-bit Windows"
cmake -S "$root" -B "$out/x86_64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain64" \
  -DQUILLON_CROSS_PREFIX="$out/googletest" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_BUILD_GUI=OFF >/dev/null
cmake --build "$out/x86_64" -j "$jobs"

echo "== The library for 32-bit Windows (the 36-byte record with 4-byte addresses)"
cmake -S "$root" -B "$out/i686" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_WERROR=ON -DQUILLON_BUILD_GUI=OFF -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/i686" -j "$jobs" --target plc

echo "== plc-sim for this machine"
cmake -S "$root" -B "$out/linux-sim" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_BUILD_GUI=OFF -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/linux-sim" -j "$jobs" --target plc-sim
sim="$out/linux-sim/bin/plc-sim"
bin="$out/x86_64/bin"

echo "== Wine, headless"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillon-windows.XXXXXX")"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wine wineboot -i >/dev/null 2>&1 </dev/null
# Without a display, windows (the disconnect request's) live on Wine's null display driver; it
# is taken when Wine starts anew.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
wineserver -k 2>/dev/null || true
wineserver -w
# Wine's own services stay with a persistent server; started here with their outputs closed, so
# that none of them keeps a test runner's pipe open.
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null

# COM3 of Wine is plc-sim's pseudo-terminal: Wine maps a COM port to the device its dosdevices
# entry names.
start_sim() {
  rm -f "$work/com3"
  "$sim" --link "$work/com3" --program "$work/sim-program.bin" >"$work/plc-sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do [ -e "$work/com3" ] && break; sleep 0.05; done
  [ -e "$work/com3" ] || { echo "plc-sim did not start:"; cat "$work/plc-sim.out"; exit 1; }
  ln -sfn "$work/com3" "$WINEPREFIX/dosdevices/com3"
}
start_sim

echo "== The tests under Wine"
export QUILLON_TEST_COM_PORT=3
ctest --test-dir "$out/x86_64" --output-on-failure -j "$jobs" --timeout 300

echo "== A load through COM3 into plc-sim, and the program run there"
fail() { echo "FAILED: $*"; exit 1; }
cp "$root/examples/conveyor.dvp" "$work/"
(cd "$work" && wine "$bin/plc-load.exe" --port 3 conveyor.dvp >load.out 2>load.err </dev/null) ||
  { cat "$work/load.out" "$work/load.err"; fail "plc-load.exe --port 3"; }
tr -d '\r' <"$work/load.out" >"$work/load.txt"
printf '%s\n' "[1/4] трансляция DVP: conveyor.melsec" "[2/4] трансляция MELSEC: conveyor.vma" \
  "[3/4] ассемблирование: conveyor.vmc" "[4/4] программирование: COM3" "Проект успешно загружен в контроллер." \
  >"$work/load.expected"
diff -u "$work/load.expected" "$work/load.txt" || fail "plc-load.exe printed other lines"
# plc-sim keeps what it was given as a controller keeps its flash: the image that the same load
# leaves in the emulator.
mkdir -p "$work/emulated"
cp "$root/examples/conveyor.dvp" "$work/emulated/"
(cd "$work/emulated" && QUILLON_EMULATOR_STATE="$work/emulated/emulator.bin" \
  wine "$bin/plc-load.exe" --emulator conveyor.dvp >/dev/null 2>&1 </dev/null) || fail "plc-load.exe --emulator"
cmp "$work/sim-program.bin" "$work/emulated/emulator.bin" || fail "plc-sim holds another program than the emulator"
printf 'set x0 1\nscan\nset x0 0\nscan 5\nget y0\nscan 20\nget y1\n' >"$work/run.in"
wine "$bin/plc-run.exe" --port 3 <"$work/run.in" >"$work/run.out" 2>"$work/run.err" ||
  { cat "$work/run.err"; fail "plc-run.exe --port 3"; }
[ "$(tr -d '\r' <"$work/run.out")" = "$(printf 'y0=1\ny1=1')" ] || { cat "$work/run.out"; fail "plc-run.exe --port 3 ran another program"; }
echo "loaded through COM3 and run: ok"

echo "== A load while a Windows program holds COM3 until the disconnect request"
wine "$bin/disconnect-listener.exe" 3 >"$work/listener.out" 2>"$work/listener.err" </dev/null &
listener_pid=$!
for _ in $(seq 1 200); do grep -q "holding COM3" "$work/listener.out" 2>/dev/null && break; sleep 0.05; done
grep -q "holding COM3" "$work/listener.out" || { cat "$work/listener.err"; fail "the listener did not take COM3"; }
# The port is really held: a program that does not ask is refused.
if wine "$bin/plc-run.exe" --port 3 </dev/null >"$work/refused.out" 2>"$work/refused.err"; then
  fail "plc-run.exe took COM3 while the listener held it"
fi
grep -q "занят: его может держать отладчик или другая программа." "$work/refused.err" || { cat "$work/refused.err"; fail "no busy text"; }
(cd "$work" && wine "$bin/plc-load.exe" --port 3 conveyor.dvp >load2.out 2>load2.err </dev/null) ||
  { cat "$work/load2.out" "$work/load2.err"; fail "plc-load.exe while the listener held COM3"; }
wait "$listener_pid" || { cat "$work/listener.err"; fail "the listener did not end well"; }
grep -q "released" "$work/listener.out" || fail "the listener did not release COM3"
echo "disconnect request answered by a Windows listener, then loaded through COM3: ok"
echo "Windows: all passed"
