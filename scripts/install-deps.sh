#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running QuendFtp need, and only those
# that are missing. Safe to run again; runs apt-get update only when something must be installed.
set -euo pipefail

PACKAGES=(
  cmake g++ ninja-build make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qtkeychain-qt6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth dbus gnome-keyring libsecret-tools openbox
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

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# pure-ftpd and proftpd, the real-server tests' other two peers, conflict with vsftpd as Debian
# packages (each provides ftp-server): their .deb files are unpacked into a prefix of their own
# and run from there, never installed or started as services. Only when a binary is missing.
FTPSRV_PREFIX=${QUEND_FTPSRV_PREFIX:-/opt/quendftp-test-servers}
if [ ! -x "$FTPSRV_PREFIX/pure-ftpd/usr/sbin/pure-ftpd" ] || [ ! -x "$FTPSRV_PREFIX/pure-ftpd/usr/bin/pure-pw" ] ||
   [ ! -x "$FTPSRV_PREFIX/proftpd/usr/sbin/proftpd" ]; then
  echo "install-deps: unpacking pure-ftpd and proftpd into $FTPSRV_PREFIX"
  # The shared libraries the two binaries link against, which their packages would pull in.
  $SUDO apt-get install -y -q --no-install-recommends libsodium23 libhiredis0.14 libmemcached11 \
    libmemcachedutil2 libpcre2-posix3 libidn2-0 libcap2 libacl1 libssl3 openssl >/dev/null ||
    { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends libsodium23 libhiredis0.14 \
        libmemcached11 libmemcachedutil2 libpcre2-posix3 libidn2-0 libcap2 libacl1 libssl3 openssl; }
  work=$(mktemp -d)
  (
    cd "$work"
    apt-get download pure-ftpd proftpd-core >/dev/null 2>&1 ||
      { $SUDO apt-get update -q >/dev/null && apt-get download pure-ftpd proftpd-core; }
    $SUDO mkdir -p "$FTPSRV_PREFIX"
    $SUDO rm -rf "$FTPSRV_PREFIX/pure-ftpd" "$FTPSRV_PREFIX/proftpd"
    $SUDO dpkg-deb -x pure-ftpd_*.deb "$FTPSRV_PREFIX/pure-ftpd"
    $SUDO dpkg-deb -x proftpd-core_*.deb "$FTPSRV_PREFIX/proftpd"
  )
  rm -rf "$work"
fi
