#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (the fuzzers as well, see scripts/run-fuzz.sh) and runs the whole test suite
# there. Any report fails the run: both sanitizers stop the program at their first finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${QUILLON_ASAN_BUILD:-$root/build-asan}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_WERROR=ON -DQUILLON_BUILD_FUZZERS=ON -DQUILLON_MAN_PAGES=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizer-leaks.supp:print_suppressions=0"
# The install test builds an outside C program with the system's compiler against the installed
# library; a library built with the sanitizers cannot be linked that way, and the normal build
# runs that test. The windows' places on a real X server are left to the normal build too: when
# Qt connects to X, libxkbcommon-x11 copies the server's names with strndup from buffers that are
# not NUL-terminated, which POSIX allows and strict_string_checks reports before any of our code
# runs (the dialog itself runs here on the offscreen platform).
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^(install_tests|places_under_openbox|places_small_screen)$'
