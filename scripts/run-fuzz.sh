#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (FUZZ_SECONDS each, 30 by default) from its corpus
# in fuzz/corpus/, with AddressSanitizer and UndefinedBehaviorSanitizer. Builds the fuzzers in
# build-asan/ first when scripts/run-sanitizers.sh has not. A finding fails the run; the input
# is left in build-asan/fuzz-findings/<target>/ to be added to the corpus.
#   FUZZ_SECONDS=3600 scripts/run-fuzz.sh              a longer session of every target
#   FUZZ_SECONDS=600 scripts/run-fuzz.sh assembler      one target (names: fuzz/CMakeLists.txt)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLON_ASAN_BUILD:-$root/build-asan}"
seconds="${FUZZ_SECONDS:-30}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/install-deps.sh"
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_WERROR=ON -DQUILLON_BUILD_FUZZERS=ON -DQUILLON_MAN_PAGES=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for name in "${targets[@]}"; do
  # The seeds stay as they are; what the fuzzer learns goes into a working copy.
  work="$build/fuzz-work/$name"
  findings="$build/fuzz-findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$root/fuzz/corpus/$name/"* "$work/" 2>/dev/null || true
  echo "== fuzz_$name: $seconds s"
  if ! "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$build/fuzz-findings/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 60 "$build/fuzz-findings/$name.log"
  else
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov: .*corp:" "$build/fuzz-findings/$name.log" | tail -n 3
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/fuzz-findings/)" >&2
  exit 1
fi
