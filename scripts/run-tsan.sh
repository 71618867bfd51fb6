#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in build-tsan/ and runs them many times over: the
# debugger's, the library's table of device paths, and plc-sim serving Modbus clients beside the
# serial host. Any report of a data race or a deadlock fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR=ON \
  -DQUILLON_BUILD_GUI=OFF -DQUILLON_MAN_PAGES=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target check_core_tests check_session_tests \
  plc_library_tests plc_sim_modbus_tests plc-sim
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$root/build-tsan/bin/check_core_tests" --gtest_repeat="${TSAN_REPEAT:-20}" --gtest_brief=1
"$root/build-tsan/bin/check_session_tests" --gtest_repeat=3 --gtest_brief=1
"$root/build-tsan/bin/plc_library_tests" --gtest_filter='DevicePortTest.*:*FromDifferentThreads' \
  --gtest_repeat=20 --gtest_brief=1
"$root/build-tsan/bin/plc_sim_modbus_tests" --gtest_brief=1
