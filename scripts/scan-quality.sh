#!/usr/bin/env bash
# What the camera decoding reads of the damaged frame set: writes the set (fixed seed), reads every frame
# with plant-scan as the terminal does (zxing-cpp then ZBar, guarded) and with zxing-cpp alone
# (--no-second-decoder), compares both with the set's truth, then prints scan_quality's table per
# symbology and damage (zxing-cpp and ZBar unguarded, the guarded decoding).
# Usage: scripts/scan-quality.sh [FOLDER]   (default build-bench/damaged-set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target make_damaged_set scan_quality plant-scan
set_dir=${1:-$build/damaged-set}
"$build/bench/make_damaged_set" "$set_dir"
for mode in "" --no-second-decoder; do
  # shellcheck disable=SC2086
  "$build/tools/plant-scan/plant-scan" $mode "$set_dir"/*.png >"$set_dir/plant-scan${mode:-.both}.tsv"
  awk -F'\t' -v mode="${mode:-zxing-cpp then ZBar (the terminal)}" '
    NR == FNR { fmt[$1] = $2; txt[$1] = $3; next }
    { n = split($1, p, "/"); f = p[n]; frames++; ms += $4
      if ($2 != "-") { if ($2 == fmt[f] && $3 == txt[f]) right++; else { wrong++; print "wrong: " f "\t" $2 "\t" $3 } } }
    END { printf "plant-scan %s: %d of %d frames read, %d wrong, %.1f ms a frame\n", mode, right, frames, wrong, ms / frames }
  ' "$set_dir/truth.tsv" "$set_dir/plant-scan${mode:-.both}.tsv"
done
"$build/bench/scan_quality" "$set_dir"
