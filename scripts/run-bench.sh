#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints every figure of docs/performance.md beside its
# target. Timings are medians of BENCH_REPETITIONS runs (5 unless set); the machine should be
# quiet. Extra arguments go to the benchmark program (for example --benchmark_filter=scan_8k, or
# --pairs=N for the pairs that measure the debugger cycle's overhead). The program ends with 1
# when what its figures rest on fails (a program that does not translate, a native rendering
# that computes otherwise than the VM); ctest's bench_smoke runs it so with a minimal time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON
fi
cmake --build "$root/build" -j "$(nproc)" --target quillon_bench
echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load:$(uptime | sed 's/.*load average://')"
"$root/build/bin/quillon_bench" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true "$@"
# A whole plc-load process on a large program that fails at programming, against writing the
# same files plainly.
cmake --build "$root/build" -j "$(nproc)" --target plc-load
"$root/bench/failed-load.sh" "$root/build"
