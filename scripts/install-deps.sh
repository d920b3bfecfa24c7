#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, only those missing.
# Runs apt-get update at most once and never prompts.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libgl-dev qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good libgstreamer1.0-dev
  dbus pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
  libzxing-dev libzbar-dev zlib1g-dev libcurl4-openssl-dev libssl-dev
  libcpp-httplib-dev libsqlite3-dev libmicrohttpd-dev libgnutls28-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev gettext libgettextpo-dev
  fonts-dejavu-core
  xvfb xdotool
  desktop-file-utils lintian devscripts
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
