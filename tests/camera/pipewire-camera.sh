#!/bin/sh
# Runs the camera tests' PipeWire case (PipeWireCamera.*) against a private PipeWire: a session bus,
# pipewire, wireplumber and a live test picture (YUY2 1280x720 at 15 fps) offered as a Video/Source node,
# all in a temporary runtime folder and stopped at the end. No systemd is needed. Exits 77 (skipped) when
# a piece is not installed. Usage: pipewire-camera.sh <camera_tests binary>
#
# By hand, the same camera for the terminal itself:
#   export XDG_RUNTIME_DIR=/tmp/xdg (mode 0700); eval "export DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address)"
#   pipewire & wireplumber &
#   gst-launch-1.0 videotestsrc is-live=true ! video/x-raw,format=YUY2,width=1280,height=720,framerate=15/1 ! \
#     pipewiresink mode=provide stream-properties="properties,media.class=Video/Source,media.role=Camera"
# (a source that is not live crashes pipewiresink).
set -u
tests=$1

for tool in dbus-daemon pipewire wireplumber pw-cli gst-launch-1.0 gst-inspect-1.0; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (packages dbus, pipewire, wireplumber, gstreamer1.0-pipewire, gstreamer1.0-tools)"
        exit 77
    fi
done

dir=$(mktemp -d) || exit 1
chmod 700 "$dir"
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    for pid in $pids; do wait "$pid" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

export XDG_RUNTIME_DIR="$dir"
export XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" XDG_CACHE_HOME="$dir/cache"
export GST_REGISTRY="$dir/registry.bin"
unset GST_PLUGIN_PATH
if ! gst-inspect-1.0 pipewiresink >/dev/null 2>&1; then
    echo "skipped: GStreamer's PipeWire plug-in (gstreamer1.0-pipewire) is not installed"
    exit 77
fi

export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$dir/dbus.log" 2>&1 &
pids="$pids $!"
pipewire >"$dir/pipewire.log" 2>&1 &
pids="$pids $!"
i=0
while [ ! -S "$dir/pipewire-0" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
wireplumber >"$dir/wireplumber.log" 2>&1 &
pids="$pids $!"
gst-launch-1.0 -q videotestsrc is-live=true ! video/x-raw,format=YUY2,width=1280,height=720,framerate=15/1 ! \
    pipewiresink mode=provide \
    stream-properties="properties,media.class=Video/Source,media.role=Camera" >"$dir/source.log" 2>&1 &
pids="$pids $!"
i=0
until pw-cli ls Node 2>/dev/null | grep -q 'media.class = "Video/Source"'; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then
        echo "PipeWire offered no Video/Source node within 10 s"
        tail -n 20 "$dir"/*.log
        exit 1
    fi
    sleep 0.1
done

PLANT_PIPEWIRE_CAMERA=1 QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='PipeWireCamera.*'
