#!/usr/bin/env bash
# The camera decoding on every frame set of bench/make_damaged_set (fixed seed): writes each set, then
# prints scan_quality's summary line per set (frames, zxing-cpp alone unguarded, ZBar alone unguarded,
# zxing-cpp behind the guards, the terminal). Extra arguments go to scan_quality, e.g.
# "--without quietzones" to measure what one EAN/UPC guard costs and stops.
# Usage: scripts/scan-quality-sets.sh [scan_quality options]   (sets in $BUILD_DIR/sets, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target make_damaged_set scan_quality >/dev/null
for spec in damaged:8 halfean:24 sliding:8 exposure:8 inkspread:9 photo:12; do
  set_name=${spec%%:*}
  per_kind=${spec##*:}
  dir="$build/sets/$set_name"
  [ -f "$dir/truth.tsv" ] || "$build/bench/make_damaged_set" "$dir" --set "$set_name" --per-kind "$per_kind" 2>/dev/null
  "$build/bench/scan_quality" "$dir" "$@" >"$dir/scan_quality.txt"
  printf '%-10s %s\n' "$set_name" "$(grep -E '^\| all \| all' "$dir/scan_quality.txt")"
  grep -E '^wrong guarded' "$dir/scan_quality.txt" || true
done
