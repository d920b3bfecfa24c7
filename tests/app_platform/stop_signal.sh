#!/usr/bin/env bash
# The terminal stopped by a signal (shutdown, end of the session, Ctrl+C, a closed terminal) ends
# like a close: exit code 0, its settings saved, and the support log says what stopped it.
# Usage: stop_signal.sh <terminal> <scratch folder> <TERM|INT|HUP>
set -uo pipefail
terminal=$1 scratch=$2 sig=$3
rm -rf "$scratch"
mkdir -p "$scratch/data"
log="$scratch/data/Log/terminal.log"
QT_QPA_PLATFORM=offscreen "$terminal" --data-dir "$scratch/data" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q 'settings read' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'settings read' "$log" 2>/dev/null || { echo "FAIL: the terminal did not start"; kill -KILL $pid; exit 1; }
kill -"$sig" $pid
wait $pid
rc=$?
cat "$log"
[ $rc -eq 0 ] || { echo "FAIL: exit code $rc after SIG$sig"; exit 1; }
grep -q "stop requested by SIG$sig" "$log" || { echo "FAIL: no line naming SIG$sig"; exit 1; }
grep -q 'stopping, exit code 0' "$log" || { echo "FAIL: no stop line"; exit 1; }
[ -f "$scratch/data/Settings.ini" ] || { echo "FAIL: settings not saved"; exit 1; }
echo OK
