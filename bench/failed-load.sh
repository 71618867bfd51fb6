#!/usr/bin/env bash
# Times a whole plc-load process on a large generated DVP program that fails at programming (no
# controller holds it; the emulator has 8 KB of code), against writing the same bytes plainly:
# the files that load wrote (listing, source, code file, log) copied with dd in 64 KB blocks.
# Prints the medians of BENCH_REPETITIONS runs (5 unless set) and their ratios, of wall time and
# of processor time (user and system; the machine may be shared).
#
#   bench/failed-load.sh [BUILD_FOLDER [INSTRUCTIONS]]
#
# BUILD_FOLDER holds bin/plc-load and bin/dummy.map (build/ unless given). INSTRUCTIONS is
# 400000 unless given; a load refuses a DVP file over 1 MiB, so a program whose file is larger
# is cut down to the largest the load takes, and the script says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
wanted="${2:-400000}"
repetitions="${BENCH_REPETITIONS:-5}"
load="$build/bin/plc-load"
[ -x "$load" ] || { echo "failed-load.sh: no $load; build plc-load first" >&2; exit 1; }

# The generator of the benchmark's programs, built beside the build's own unless it has one.
writer="$build/bin/bench_write_dvp"
if [ ! -x "$writer" ]; then
  writer="$build/bench-failed-load/bench_write_dvp"
  if [ ! -x "$writer" ] || [ "$root/bench/DvpProgram.cpp" -nt "$writer" ] || [ "$root/bench/WriteDvpProgram.cpp" -nt "$writer" ]; then
    mkdir -p "$(dirname "$writer")"
    "${CXX:-c++}" -O2 -std=c++20 -I"$root/bench" "$root/bench/WriteDvpProgram.cpp" "$root/bench/DvpProgram.cpp" -o "$writer"
  fi
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quillon-failed-load.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export QUILLON_EMULATOR_STATE="$work/emulator.state" XDG_RUNTIME_DIR="$work" XDG_STATE_HOME="$work"
program="$work/P.dvp"

# The largest count up to `wanted` whose file the load takes.
limit=$((1 << 20))
size_of() { "$writer" "$1" "$program" && stat -c %s "$program"; }
instructions="$wanted"
if [ "$(size_of "$instructions")" -gt "$limit" ]; then
  low=0 high="$instructions"
  while [ $((high - low)) -gt 1 ]; do
    middle=$(((low + high) / 2))
    if [ "$(size_of "$middle")" -le "$limit" ]; then low=$middle; else high=$middle; fi
  done
  instructions=$low
  echo "a program of $wanted instructions is larger than the 1 MiB a load takes: measuring $instructions instructions, the largest it takes"
fi
"$writer" "$instructions" "$program"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs the command and appends its wall time and its processor time (user and system, of every
# process it started) in seconds to the arrays named by the first two arguments.
timed() {
  local -n wall_times=$1 cpu_times=$2
  shift 2
  local TIMEFORMAT='%R %U %S' spent
  spent=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
  read -r real user system <<< "$spent"
  wall_times+=("$real")
  cpu_times+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
}

# One load first: it must fail at programming, having written every file.
if "$load" "$program" > "$work/out.txt" 2> "$work/errors.txt"; then
  echo "failed-load.sh: the load of $instructions instructions succeeded; it should fail at programming" >&2
  exit 1
fi
if ! grep -q 'программировании' "$work/errors.txt"; then
  echo "failed-load.sh: the load failed before programming:" >&2
  cat "$work/errors.txt" >&2
  exit 1
fi
files=(P.melsec P.vma P.vmc P.log)
bytes=0
for file in "${files[@]}"; do bytes=$((bytes + $(stat -c %s "$work/$file"))); done

plain() {
  rm -f "$work"/plain-*
  for file in "${files[@]}"; do dd if="$work/$file" of="$work/plain-$file" bs=64K status=none; done
}
load_wall=() load_cpu=() plain_wall=() plain_cpu=()
for ((i = 0; i < repetitions; ++i)); do
  timed load_wall load_cpu "$load" "$program" || true
  timed plain_wall plain_cpu plain
done
report() {
  local what=$1 load_s plain_s
  load_s=$(printf '%s\n' "${@:2:$repetitions}" | median)
  plain_s=$(printf '%s\n' "${@:$((repetitions + 2))}" | median)
  awk -v w="$what" -v l="$load_s" -v p="$plain_s" 'BEGIN { printf "  %s: %.1fx (%.0f ms / %.0f ms)\n", w, l / p, l * 1e3, p * 1e3 }'
}
echo "failed load of $instructions instructions / plain writing of the $((bytes / 1000000)) MB it wrote, medians of $repetitions:"
report "wall time" "${load_wall[@]}" "${plain_wall[@]}"
report "processor time" "${load_cpu[@]}" "${plain_cpu[@]}"
