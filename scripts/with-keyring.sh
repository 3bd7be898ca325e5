#!/usr/bin/env bash
# Runs a command inside a private D-Bus session bus that has an unlocked gnome-keyring
# (Secret Service), so the credential-store tests use the real thing. The wait for the bus name
# matters: without it the tests race the daemon.
set -euo pipefail
if [ "${QUEND_IN_KEYRING:-}" = 1 ]; then exec "$@"; fi
export QUEND_IN_KEYRING=1
exec dbus-run-session -- bash -c '
  export XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"
  printf %s "quend-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then break; fi
    sleep 0.05
  done
  set +e; "$@"; status=$?
  kill "$daemon" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"
  exit $status
' bash "$@"
