#!/usr/bin/env bash
# Installs the Debian 12 packages Velmo needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins
  qcoro-qt6-dev nlohmann-json3-dev libssl-dev zlib1g-dev
  libx11-dev libxcb1-dev libxcb-xfixes0-dev libxi-dev libxfixes-dev libxss-dev libxtst-dev libsecret-1-dev libglib2.0-dev
  libxcb-composite0-dev libxcb-damage0-dev libxcb-randr0-dev libxcb-render0-dev libxcb-shm0-dev libpulse-dev linux-libc-dev
  x11-utils x11-xserver-utils xclip
  libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libswresample-dev ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-bin
  gnome-keyring libsecret-tools xdg-utils
  openbox trayer xdotool at-spi2-core python3 python3-pyatspi imagemagick xcompmgr xterm
  pulseaudio pulseaudio-utils
)

# One query for all of them (the test command asks three times, and forty queries take seconds).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { printf "%s ", $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
