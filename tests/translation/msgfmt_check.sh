#!/bin/sh
# Checks the English translation source with msgfmt. Once the parts are joined, English.po is checked
# alone; until then every English*.po part is joined under a minimal header and checked as one file.
set -eu
dir="$1"
work="$2"
if [ -f "$dir/English.po" ]; then
    exec msgfmt --check -o /dev/null "$dir/English.po"
fi
set -- "$dir"/English*.po
if [ ! -f "$1" ]; then
    echo "no English*.po in $dir" >&2
    exit 1
fi
mkdir -p "$work"
joined="$work/English-joined.po"
{
    printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n"Language: en\\n"\n'
    for part in "$@"; do
        printf '\n'
        cat "$part"
    done
} >"$joined"
exec msgfmt --check -o /dev/null "$joined"
