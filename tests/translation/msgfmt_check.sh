#!/bin/sh
# Checks every translation source with msgfmt (c-format and qt-format placeholders included).
set -eu
for po in "$1"/*.po; do
  msgfmt --check -o /dev/null "$po"
done
