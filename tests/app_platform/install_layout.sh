#!/usr/bin/env bash
# Installs the built tree into a scratch root, then builds the two Debian packages from the same
# build (no compiling: cpack only lays out what is built) and unpacks each into a root of its own.
# Checks the layout the terminal needs, the packages' fields, lintian, the desktop entry, and that
# the installed terminal starts on the offscreen platform, finds its tables and shows the login
# screen; the plant's settings file and the server's service (conffiles, unit, modes); hardening of
# every installed program. Usage: install_layout.sh <build folder> [1 when the build has the plant-scan tool]
set -euo pipefail
build=$(cd "$1" && pwd)
with_plant_scan=${2:-0}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
# The installed programs must not reach into the build tree or the caller's home.
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (scripts/install-deps.sh installs it)"; }
need desktop-file-validate
need lintian
need hardening-check
need systemd-analyze
# A Debian package names its maintainer; a build configured without one (no git history, no
# DEBFULLNAME/DEBEMAIL) cannot make packages.
if ! grep -qE '^PLANT_PACKAGE_MAINTAINER:STRING=.+<.+@.+>' "$build/CMakeCache.txt"; then
  echo "SKIP: no package maintainer configured (-DPLANT_PACKAGE_MAINTAINER=\"Name <address>\")"
  exit 77
fi

# The terminal's files; server=1 when the root also holds the demo server.
check_terminal_tree() {
  local root=$1 what=$2
  local app="$root/usr/lib/plant-terminal"
  [ -x "$app/terminal" ] || fail "$what: no executable $app/terminal"
  [ -d "$app/StartUp" ] || fail "$what: no StartUp folder beside the terminal"
  [ -L "$root/usr/bin/plant-terminal" ] || fail "$what: no link usr/bin/plant-terminal"
  [ "$(readlink "$root/usr/bin/plant-terminal")" = "../lib/plant-terminal/terminal" ] ||
    fail "$what: usr/bin/plant-terminal points to $(readlink "$root/usr/bin/plant-terminal")"
  for tool in arhcv trstool; do
    [ -x "$root/usr/bin/$tool" ] || fail "$what: no $tool in usr/bin"
  done
  if [ "$with_plant_scan" = 1 ]; then
    [ -x "$root/usr/bin/plant-scan" ] || fail "$what: plant-scan was built but is not installed"
  fi
  local desktop="$root/usr/share/applications/plant-terminal.desktop"
  [ -f "$desktop" ] || fail "$what: no desktop entry"
  grep -q '^Exec=plant-terminal$' "$desktop" || fail "$what: the desktop entry does not start plant-terminal"
  grep -q '^Icon=plant-terminal$' "$desktop" || fail "$what: the desktop entry names another icon"
  desktop-file-validate "$desktop" || fail "$what: desktop entry invalid"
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
}

check_server_tree() {
  local root=$1 what=$2
  [ -x "$root/usr/bin/plant-server" ] || fail "$what: no demo server in usr/bin"
  "$root/usr/bin/plant-server" --help | grep -q -- '--max-per-address' ||
    fail "$what: the installed demo server does not start"
  # --help names installed paths only.
  if "$root/usr/bin/plant-server" --help | grep -qE '(^| )docs/'; then
    fail "$what: plant-server --help names a file of the source tree"
  fi
  local conf="$root/etc/plant-server/plant-server.conf" unit="$root/lib/systemd/system/plant-server.service"
  [ -f "$conf" ] || fail "$what: no /etc/plant-server/plant-server.conf"
  [ -f "$unit" ] || fail "$what: no service unit"
  # The shipped configuration sets nothing: the server reads it and keeps its defaults.
  if grep -vE '^\s*(;|#|$|\[plant-server\])' "$conf"; then fail "$what: plant-server.conf sets keys"; fi
  for key in Host Port MaxPerAddress TlsCert TlsKey TranslationDir Database; do
    grep -q "^;$key=" "$conf" || fail "$what: plant-server.conf does not document $key"
  done
  for line in 'DynamicUser=yes' 'StateDirectory=plant-server' 'ProtectSystem=strict' 'NoNewPrivileges=yes' \
              'ExecStart=/usr/bin/plant-server --config /etc/plant-server/plant-server.conf'; do
    grep -qx "$line" "$unit" || fail "$what: the unit lacks $line"
  done
  # The shipped configuration is read as the service reads it, and the server starts with it.
  local log="$scratch/server-start.log" pid
  rm -f "$log" "$scratch/conf-check.sqlite"
  "$root/usr/bin/plant-server" --config "$conf" --port 0 --db "$scratch/conf-check.sqlite" 2>"$log" &
  pid=$!
  for _ in $(seq 100); do grep -q 'listening on http://127.0.0.1:' "$log" && break; sleep 0.1; done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  grep -q 'listening on http://127.0.0.1:' "$log" || fail "$what: plant-server does not start with the shipped configuration: $(cat "$log")"
  # systemd's own check of the unit (its keys, their values, the program it starts): a copy that
  # starts this tree's program, checked with the machine's units around it.
  local check="$scratch/unit-check" verify
  rm -rf "$check" && mkdir -p "$check"
  sed "s|/usr/bin/plant-server|$root/usr/bin/plant-server|" "$unit" > "$check/plant-server.service"
  verify=$(systemd-analyze verify --man=no "$check/plant-server.service" 2>&1) ||
    fail "$what: systemd-analyze verify: $verify"
  [ -z "$verify" ] || fail "$what: systemd-analyze verify: $verify"
}

# Modes: programs 0755, everything else 0644, folders 0755, all owned by root in the packages.
check_modes() {
  local root=$1 what=$2
  local odd
  odd=$(cd "$root" && find . -type f ! -perm 0644 ! -perm 0755 -printf '%m %p\n')
  [ -z "$odd" ] || fail "$what: files of unusual mode: $odd"
  odd=$(cd "$root" && find . -type d ! -perm 0755 -printf '%m %p\n')
  [ -z "$odd" ] || fail "$what: folders of unusual mode: $odd"
  odd=$(cd "$root" && find ./etc -type f -perm /0133 -printf '%m %p\n')
  [ -z "$odd" ] || fail "$what: files in /etc writable by others or executable: $odd"
}

# Every program is built with Debian's hardening: PIE, stack protector, _FORTIFY_SOURCE (where the
# program uses a fortifiable function), full RELRO with immediate binding. Control-flow protection is
# compiled in (-fcf-protection) but cannot be marked on Debian 12: its C start files (Scrt1.o, crti.o)
# carry no IBT/SHSTK property, so no program linked there has the mark hardening-check looks for.
# A program whose every memcpy the compiler proved safe has no fortified call to show; it passes
# when the whole build was compiled with _FORTIFY_SOURCE (the compile commands say so).
check_hardening() {
  local root=$1 what=$2 found=0 fortified_build=0
  if [ -f "$build/compile_commands.json" ] &&
     ! grep '"command"' "$build/compile_commands.json" | grep -qv -- '-D_FORTIFY_SOURCE=2'; then
    fortified_build=1
  fi
  while IFS= read -r -d '' f; do
    if file -b "$f" | grep -q '^ELF'; then
      found=1
      local out
      if ! out=$(hardening-check --nocfprotection "$f" 2>&1); then
        if [ "$fortified_build" = 1 ] && echo "$out" | grep -q 'Fortify Source functions: no, only unprotected functions found' &&
           hardening-check --nocfprotection --nofortify "$f" >/dev/null 2>&1; then
          echo "$what: $(basename "$f"): no call needed a fortified function (built with _FORTIFY_SOURCE=2)"
        else
          fail "$what: hardening-check $f:
$out"
        fi
      fi
    fi
  done < <(find "$root" -type f -perm -0100 -print0)
  [ "$found" = 1 ] || fail "$what: no program checked"
}

# Each package documents itself: copyright, changelog, a manual page per command it installs,
# naming installed commands rather than build-tree ones.
check_docs() {
  local root=$1 pkg=$2
  local doc="$root/usr/share/doc/$pkg"
  [ -f "$doc/copyright" ] || fail "$pkg: no copyright file"
  [ -f "$doc/changelog.gz" ] || fail "$pkg: no changelog"
  for cmd in "$root"/usr/bin/*; do
    local man="$root/usr/share/man/man1/$(basename "$cmd").1.gz"
    case $(basename "$cmd") in plant-scan) [ -f "$man" ] || continue ;; esac
    [ -f "$man" ] || fail "$pkg: no manual page for $(basename "$cmd")"
    if zcat "$man" | grep -qE 'build/|\./run\.sh|tools/'; then
      fail "$pkg: the manual page of $(basename "$cmd") names build-tree commands"
    fi
  done
}

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
check_terminal_tree "$scratch/root" "cmake --install"
check_server_tree "$scratch/root" "cmake --install"

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null)
terminal_deb=$(ls "$scratch"/pkg/plant-terminal_*.deb) || fail "cpack made no plant-terminal package"
server_deb=$(ls "$scratch"/pkg/plant-server_*.deb) || fail "cpack made no plant-server package"
[ "$(ls "$scratch"/pkg/*.deb | wc -l)" = 2 ] || fail "cpack made other packages: $(ls "$scratch"/pkg/*.deb)"

for deb in "$terminal_deb" "$server_deb"; do
  name=$(dpkg-deb --field "$deb" Package)
  control=$(dpkg-deb --field "$deb")
  # No placeholder fields: nothing on localhost, no Homepage we do not have.
  if echo "$control" | grep -qi 'localhost'; then fail "$name: a field names localhost: $control"; fi
  if echo "$control" | grep -q '^Homepage:'; then fail "$name: a Homepage field: $control"; fi
  echo "$control" | grep -qE '^Maintainer: [^<]+ <[^@ >]+@[^> ]+>$' || fail "$name: no maintainer with an address"
  # Every dependency once.
  dups=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d)
  [ -z "$dups" ] || fail "$name depends twice on: $dups"
done
depends=$(dpkg-deb --field "$terminal_deb" Depends)
for lib in libqt6widgets6 libqt6multimedia6 libcurl4 libqt6gui6; do
  echo "$depends" | grep -q "$lib" || fail "plant-terminal does not depend on $lib: $depends"
done
recommends=$(dpkg-deb --field "$terminal_deb" Recommends)
for p in gstreamer1.0-plugins-good gstreamer1.0-plugins-base; do
  echo "$recommends" | grep -q "$p" || fail "plant-terminal does not recommend $p (the camera): $recommends"
done
dpkg-deb --field "$server_deb" Depends | grep -q libmicrohttpd || fail "plant-server does not depend on libmicrohttpd"

lintian_out=$(lintian --tag-display-limit 0 "$terminal_deb" "$server_deb" 2>&1 | grep -v 'root privileges' || true)
echo "$lintian_out"
if echo "$lintian_out" | grep -qE '^[EW]: '; then fail "lintian reports errors or warnings"; fi
# The administrator's files are conffiles; the unit is not enabled by the package.
dpkg-deb --ctrl-tarfile "$terminal_deb" | tar -xO ./conffiles | grep -qx /etc/plant-terminal/Settings.ini ||
  fail "plant-terminal: Settings.ini is not a conffile"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/plant-server/plant-server.conf ||
  fail "plant-server: plant-server.conf is not a conffile"
if dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./postinst | grep -v '^\s*#' |
   grep -qE 'systemctl.* (enable|start)|deb-systemd-helper|deb-systemd-invoke.* start'; then
  fail "plant-server's postinst enables the service"
fi
# Owned by root in the packages.
for deb in "$terminal_deb" "$server_deb"; do
  if dpkg-deb -c "$deb" | awk '{print $2}' | grep -v '^root/root$'; then fail "$deb: files not owned by root"; fi
done

dpkg-deb -x "$terminal_deb" "$scratch/terminal"
dpkg-deb -x "$server_deb" "$scratch/server"
check_terminal_tree "$scratch/terminal" "package plant-terminal"
check_server_tree "$scratch/server" "package plant-server"
[ ! -e "$scratch/terminal/usr/bin/plant-server" ] || fail "plant-terminal carries the demo server"
[ ! -e "$scratch/server/usr/lib/plant-terminal" ] || fail "plant-server carries the terminal"
check_docs "$scratch/terminal" plant-terminal
check_docs "$scratch/server" plant-server
for doc in plant-terminal/administration.md plant-terminal/formats.md plant-server/administration.md \
           plant-server/demo.md; do
  pkg=${doc%%/*}
  [ -f "$scratch/${pkg#plant-}/usr/share/doc/$doc" ] || fail "no /usr/share/doc/$doc"
done
check_modes "$scratch/terminal" "package plant-terminal"
check_modes "$scratch/server" "package plant-server"
check_hardening "$scratch/terminal" "package plant-terminal"
check_hardening "$scratch/server" "package plant-server"
# The plant's settings file as shipped sets nothing and names every setting group the terminal reads.
plant_ini="$scratch/terminal/etc/plant-terminal/Settings.ini"
[ -f "$plant_ini" ] || fail "no /etc/plant-terminal/Settings.ini"
if grep -vE '^\s*(;|$|\[)' "$plant_ini"; then fail "the shipped Settings.ini sets keys"; fi
for group in Server Honeywell Configuratie Log; do
  grep -q "^\[$group\]" "$plant_ini" || fail "the shipped Settings.ini lacks [$group]"
done
for key in HostName Protocol CAFile AuthUserPrefix AuthPassword ScanerType Level; do
  grep -q "^;$key=" "$plant_ini" || fail "the shipped Settings.ini does not document $key"
done
# Together the packages hold exactly what the install rules lay out.
diff <(cd "$scratch/root" && find . -mindepth 1 | sort) \
     <( (cd "$scratch/terminal" && find . -mindepth 1; cd "$scratch/server" && find . -mindepth 1) | sort -u) ||
  fail "the packages and the installed tree differ"

# The installed terminal on the offscreen platform, in an English session with a fresh data folder
# (no server name): its tables turn the login screen English, and the scripted tour ends at once
# when the login is refused for want of a server name.
data="$scratch/data" tour="$scratch/tour"
mkdir -p "$data"
status=0
LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 timeout 60 "$scratch/terminal/usr/bin/plant-terminal" \
  --data-dir "$data" --tour "$tour" >/dev/null 2>&1 || status=$?
[ -f "$tour/tour.txt" ] || fail "the installed terminal did not start (exit $status)"
echo "The tour's log (its login is meant to be refused here: no server name):"
cat "$tour/tour.txt"
grep -qx 'ok TabLogin: Login' "$tour/tour.txt" ||
  fail "the installed terminal did not show the English login screen (its tables not found?)"
ls "$tour"/*TabLogin.png >/dev/null || fail "no screenshot of the login screen"
echo "OK"
