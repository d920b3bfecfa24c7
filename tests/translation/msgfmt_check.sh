#!/bin/sh
# Checks the English translation source with msgfmt (c-format placeholders included).
set -eu
exec msgfmt --check -o /dev/null "$1/English.po"
