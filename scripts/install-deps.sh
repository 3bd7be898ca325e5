#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running QuendFtp need, and only those
# that are missing. Safe to run again; runs apt-get update only when something must be installed.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qtkeychain-qt6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth dbus gnome-keyring libsecret-tools
  gstreamer1.0-plugins-good adwaita-icon-theme
  vsftpd python3-pyftpdlib curl lftp
  desktop-file-utils libglib2.0-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
