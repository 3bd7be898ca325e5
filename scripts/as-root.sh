#!/usr/bin/env bash
# Usage: as-root.sh FOLDER COMMAND [ARG...]
# Runs COMMAND as root: vsftpd, pure-ftpd and proftpd log the test user in through its Linux
# account and lock it into the server's root folder, which only root can do. A user's run goes
# through sudo, and FOLDER (the build folder, where CTest and the tests leave their logs) is
# handed back to that user afterwards, so the next build and `make clean` work without sudo.
set -euo pipefail
folder=$1; shift
if [ "$(id -u)" -eq 0 ]; then exec "$@"; fi
if ! command -v sudo >/dev/null; then
  echo "$(basename "$0"): the tests start FTP servers that need root: run as root, or as a user who may use sudo" >&2
  exit 1
fi
status=0
sudo --preserve-env=QUEND_FTPSRV_PREFIX,QUEND_KEEP_TEST_FILES,QUEND_SCREENSHOT,QUEND_CONNECT_SCREENSHOT "$@" || status=$?
sudo chown -R "$(id -u):$(id -g)" "$folder" || status=$((status ? status : 1))
exit "$status"
