#!/bin/sh
# A translator's routine merge loses no translation:
#  - every translation source merged from the template (msgmerge, fuzzy matching on, as translators run
#    it) keeps each of its translated messages translated (none becomes obsolete or fuzzy), passes
#    msgfmt --check and compiles with trstool;
#  - Ruski.po merged from the English table exported by trstool and emptied of its translations keeps
#    every translated message too.
# Usage: po_merge_round_trip.sh TRANSLATIONS_DIR TRSTOOL
set -eu
src=$1
trstool=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C.UTF-8
pot=$src/plant-terminal.pot
fail=0

# The translated messages of a PO file, as msgfmt counts them.
counts() {
  msgfmt --statistics -o /dev/null "$1" 2>&1 | awk '
    / translated message/ { for (i = 1; i <= NF; i++) if ($(i + 1) == "translated") print $i }'
}

check_merge() {
  name=$1
  before=$2
  merged=$3
  after=$(counts "$merged")
  if [ "$before" != "$after" ]; then
    echo "$name: translated messages before the merge: $before, after: $after" >&2
    msgattrib --only-obsolete --translated "$merged" | grep -A1 '^#~ msgid' | head -20 >&2 || true
    msgattrib --only-fuzzy "$merged" | grep -A1 '^msgid' | head -20 >&2 || true
    fail=1
  fi
  if ! msgfmt --check -o /dev/null "$merged"; then
    echo "$name: msgfmt --check refuses the merged file" >&2
    fail=1
  fi
  if ! "$trstool" compile "$merged" "$tmp/merged.cds"; then
    echo "$name: trstool compile refuses the merged file" >&2
    fail=1
  fi
}

for po in "$src"/*.po; do
  name=$(basename "$po")
  msgmerge --quiet -o "$tmp/$name" "$po" "$pot"
  check_merge "$name merged from plant-terminal.pot" "$(counts "$po")" "$tmp/$name"
done

# The round trip through the English table: export, empty every msgstr, merge, compile.
"$trstool" compile "$src/English.po" "$tmp/English.cds"
"$trstool" export "$tmp/English.cds" "$tmp/English-export.po"
# Every msgstr but the header's emptied (msgfilter does it too, but starts a process a message).
awk '
  /^msgstr / { n++; if (n > 1) { print "msgstr \"\""; skip = 1; next } }
  skip && /^"/ { next }
  { skip = 0; print }' "$tmp/English-export.po" >"$tmp/from-table.pot"
msgfmt --statistics -o /dev/null "$tmp/from-table.pot" 2>&1 | grep -q " 0 translated\|^0 translated" || {
  echo "the emptied export still holds translations" >&2
  fail=1
}
msgmerge --quiet -o "$tmp/Ruski-from-table.po" "$src/Ruski.po" "$tmp/from-table.pot"
check_merge "Ruski.po merged from the exported English table" "$(counts "$src/Ruski.po")" \
  "$tmp/Ruski-from-table.po"
exit $fail
