#!/usr/bin/env bash
# The demo in one command: installs what is missing, builds, starts the demo plant server on
# 127.0.0.1:57001 with fresh demo data, and starts the terminal against it with a data folder of
# its own (a worker's own Settings.ini is never touched). The server stops when the terminal
# closes. Without a display, a scripted tour runs on the offscreen platform instead and writes a
# screenshot of every screen into a folder it names.
#
#   ./run.sh            the terminal on the display (the tour when there is none)
#   ./run.sh --tour     the tour even with a display
#   ./run.sh --keep     keep the demo database of the last run instead of refilling it
#   ./run.sh --lang L   the terminal in language L (English, Romana, Ruski), e.g. --tour --lang Ruski
# Environment: BUILD_DIR (default build), TOUR_DIR (default <build>/demo/tour).
set -euo pipefail
cd "$(dirname "$0")"

tour=0
reset=(--reset)
lang=
while [ $# -gt 0 ]; do
  case "$1" in
    --tour) tour=1 ;;
    --keep) reset=() ;;
    --lang)
      [ $# -ge 2 ] || { echo "run.sh: --lang needs a language (English, Romana, Ruski)" >&2; exit 2; }
      case "$2" in *[!A-Za-z0-9_-]*|'') echo "run.sh: not a language name: $2" >&2; exit 2 ;; esac
      lang=$2; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
# The terminal reads its language from Lang.ini in its data folder.
set_lang() { [ -z "$lang" ] || printf '[Traducere]\nLimba=%s\n' "$lang" > "$1/Lang.ini"; }

host=127.0.0.1
port=57001   # the terminal always connects to this port

scripts/install-deps.sh
build=${BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "${launcher[@]}"
fi
targets=(--target terminal --target plant-server)
if cmake --build "$build" --target help 2>/dev/null | grep -q '^translation_tables'; then
  targets+=(--target translation_tables)
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"

terminal="$build/terminal"
server="$build/tools/plant-server/plant-server"
for f in "$terminal" "$server"; do
  [ -x "$f" ] || { echo "run.sh: $f was not built" >&2; exit 1; }
done

demo="$(cd "$build" && pwd)/demo"
data="$demo/data"
sheet="$demo/sheet"
mkdir -p "$data" "$sheet"
# The demo data folder names the demo server; everything else starts at its defaults.
if [ ! -f "$data/Settings.ini" ]; then
  printf '[Server]\nHostName=%s\n' "$host" > "$data/Settings.ini"
fi
[ -f "$sheet/index.html" ] || "$server" --write-demo-sheet "$sheet" >/dev/null

port_open() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
if port_open; then
  echo "run.sh: port $port on $host is already taken (another plant server?); stop it first." >&2
  exit 1
fi

"$server" --host "$host" --port "$port" --db "$demo/plant.sqlite" "${reset[@]}" > "$demo/plant-server.log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 100); do
  port_open && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run.sh: the demo server did not start; its log:" >&2
    cat "$demo/plant-server.log" >&2
    exit 1
  fi
  sleep 0.1
done
port_open || { echo "run.sh: the demo server does not answer on $host:$port" >&2; exit 1; }
echo "Demo plant server on $host:$port (log: $demo/plant-server.log). Badges and barcodes: docs/demo.md, $sheet/index.html"

if [ "$tour" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): running the scripted tour instead."
  tour=1
fi

if [ "$tour" = 1 ]; then
  out=${TOUR_DIR:-$demo/tour}
  rm -rf "$out"
  echo "Tour: logging in with badge B1001 and visiting every screen; screenshots go to $out"
  status=0
  # The tour starts from a data folder of its own, fresh each time: settings changed by hand in
  # the interactive demo (a password, another scanner kind) do not lead it astray.
  tour_data="$demo/tour-data"
  rm -rf "$tour_data"
  mkdir -p "$tour_data"
  printf '[Server]\nHostName=%s\n' "$host" > "$tour_data/Settings.ini"
  set_lang "$tour_data"
  # A portrait screen tall enough for the whole window (the platform's default screen is 800 high).
  QT_QPA_PLATFORM="offscreen:configfile=$PWD/scripts/offscreen-portrait.json" "$terminal" --data-dir "$tour_data" --camera-source "$sheet" --tour "$out" || status=$?
  if [ "$status" = 0 ]; then
    echo "Tour finished: every screen reached. Screenshots: $out"
  else
    echo "Tour failed (exit $status); see $out/tour.txt" >&2
  fi
  exit "$status"
fi

set_lang "$data"
echo "Starting the terminal (data folder $data). Log in by typing badge B1001 and pressing OK."
"$terminal" --data-dir "$data" --camera-source "$sheet"
