#!/usr/bin/env bash
# Builds the benchmark programs in release mode and runs the named ones (all when none is named).
# Usage: scripts/bench.sh [bench_name...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTING=OFF
cmake --build "$build" --parallel "$(nproc)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/bench_*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
for n in "${names[@]}"; do
  echo "== $n" >&2
  "$build/bench/$n" --benchmark_counters_tabular=true
done
