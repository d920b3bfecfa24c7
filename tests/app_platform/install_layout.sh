#!/usr/bin/env bash
# Installs the built tree into a scratch root, then builds the Debian package and unpacks it into
# another, and checks that both have the layout the terminal needs and that the installed
# terminal starts. Usage: install_layout.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

fail() { echo "FAIL: $*" >&2; exit 1; }

check_tree() {
  local root=$1 what=$2
  local app="$root/usr/lib/plant-terminal"
  [ -x "$app/terminal" ] || fail "$what: no executable $app/terminal"
  [ -d "$app/StartUp" ] || fail "$what: no StartUp folder beside the terminal"
  [ -L "$root/usr/bin/plant-terminal" ] || fail "$what: no link usr/bin/plant-terminal"
  [ "$(readlink "$root/usr/bin/plant-terminal")" = "../lib/plant-terminal/terminal" ] ||
    fail "$what: usr/bin/plant-terminal points to $(readlink "$root/usr/bin/plant-terminal")"
  [ -x "$root/usr/bin/plant-server" ] || fail "$what: no demo server in usr/bin"
  local desktop="$root/usr/share/applications/plant-terminal.desktop"
  [ -f "$desktop" ] || fail "$what: no desktop entry"
  grep -q '^Exec=plant-terminal$' "$desktop" || fail "$what: the desktop entry does not start plant-terminal"
  grep -q '^Icon=plant-terminal$' "$desktop" || fail "$what: the desktop entry names another icon"
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "$what: desktop entry invalid"; fi
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/plant-terminal.svg" ] || fail "$what: no icon"
  # Every table the build made is shipped beside the terminal.
  if [ -d "$build/Translation" ]; then
    for t in "$build"/Translation/*.cds; do
      [ -e "$t" ] || continue
      cmp -s "$t" "$app/Translation/$(basename "$t")" || fail "$what: table $(basename "$t") missing or different"
    done
  fi
  # Started through the link, as the desktop entry does.
  local version
  version=$("$root/usr/bin/plant-terminal" --version) || fail "$what: the installed terminal does not start"
  echo "$what: $version"
  "$root/usr/bin/plant-server" --help >/dev/null || fail "$what: the installed demo server does not start"
}

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$scratch/root" "cmake --install"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/plant-terminal_*.deb)
[ -n "$deb" ] || fail "cpack made no package"
dpkg-deb --field "$deb" Package | grep -qx plant-terminal || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6multimedia6 libcurl4 libqt6gui6; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib: $depends"
done
dpkg-deb -x "$deb" "$scratch/deb"
check_tree "$scratch/deb" "package $(basename "$deb")"
# The package holds exactly what the install rules lay out.
diff <(cd "$scratch/root" && find . -mindepth 1 | sort) <(cd "$scratch/deb" && find . -mindepth 1 | sort) ||
  fail "the package and the installed tree differ"
echo "OK"
