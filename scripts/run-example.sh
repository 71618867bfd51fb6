#!/usr/bin/env bash
# Builds the two tools it runs (in build-example/, without the windows and the tests, so that
# the first run is short), loads the bundled example program into the emulator and runs it for a
# few cycles: start the conveyor (x0), see the motor (y0) hold itself and the delayed lamp (y1)
# come on after 20 cycles.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-example"
"$root/scripts/install-deps.sh" --tools
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_GUI=OFF
cmake --build "$build" -j "$(nproc)" --target plc-load plc-run

work="$build/example"
mkdir -p "$work"
cp "$root/examples/conveyor.dvp" "$work/"
export QUILLON_EMULATOR_STATE="$work/emulator.state"

cd "$work"
"$build/bin/plc-load" --emulator conveyor.dvp
echo "Files written beside the program:"
ls -1 "$work"/conveyor.*

"$build/bin/plc-run" <<'SCRIPT'
# press start for one cycle, then release it
set x0 1
scan
set x0 0
scan 5
get y0
get y1
scan 20
get t0
get y1
# stop
set x1 1
scan
get y0
SCRIPT
