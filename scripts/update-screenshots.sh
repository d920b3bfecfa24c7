#!/usr/bin/env bash
# Runs the scripted tour (./run.sh --tour) in an English session and copies one screenshot per
# screen into docs/screenshots/ under the names the README shows. Look at them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 TOUR_DIR="$out" ./run.sh --tour
# <name in docs/screenshots> <tour screenshot, without its number>
while read -r name shot; do
  src=$(ls "$out"/[0-9][0-9]-"$shot".png 2>/dev/null | head -n 1)
  [ -n "$src" ] || { echo "update-screenshots.sh: the tour made no $shot.png" >&2; exit 1; }
  cp "$src" "docs/screenshots/$name.png"
done <<'LIST'
TabLogin TabLogin
TabMenu TabMenu
TabInregProdFinit TabInregProdFinit-sbtnInregistrare
TabLivrare TabLivrare-sbtnLivrareNumar
TabPachetMob TabPachetMob-sbtnCrearePachet
TabContinutPachet TabContinutPachet-sbtnContinutPachet
TabLocatiiComanda TabLocatiiComanda-sbtnLocatiiCom
TabLocatiiTocCcv TabLocatiiTocCcv-sbtnLocatiiTocCcv
TabGestRest TabGestRest-sbtnGestiuneResturi
Settings Settings
LIST
file docs/screenshots/*.png
