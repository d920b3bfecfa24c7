#!/usr/bin/env bash
# The camera scanner's thread cases under ThreadSanitizer: builds scanner_tsan_tests (the scanner sources
# and ScannerThreads_test.cpp instrumented, nothing else) in the given build folder and runs it.
# Usage: scripts/tsan-scanner.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "${launcher[@]}"
fi
cmake -S . -B "$build" -DSCANNER_TSAN=ON >/dev/null
ninja -C "$build" -j"${JOBS:-2}" scanner_tsan_tests
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/scanner/scanner_tsan_tests" "$@"
