#!/usr/bin/env bash
# Builds everything and runs every test; the last line it prints says how it went.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
start=$SECONDS
"$root/scripts/build.sh" || { echo "run-tests: FAILED (the build) in $((SECONDS - start)) s"; exit 1; }
export QT_QPA_PLATFORM=offscreen
log="$root/build/run-tests.log"
tests=0
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log" || tests=$?
# ctest's own count: "100% tests passed, 0 tests failed out of 993".
count="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 | sed -E 's/^[0-9]+% tests passed, //')"
# The debugger's threads once more, under ThreadSanitizer and many times over.
tsan=0
"$root/scripts/run-tsan.sh" || tsan=$?
took="$((SECONDS - start)) s"
if [ "$tests" -eq 0 ] && [ "$tsan" -eq 0 ]; then
  echo "run-tests: passed (${count:-no count}; ThreadSanitizer runs passed) in $took"
  exit 0
fi
failed="$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/' | paste -sd ' ' -)"
echo "run-tests: FAILED (${count:-ctest did not finish}${failed:+: $failed}; ThreadSanitizer runs $([ "$tsan" -eq 0 ] && echo passed || echo failed)) in $took"
exit 1
