#!/usr/bin/env bash
# Runs every test through CTest. Tests that need the user's credential store run inside a
# private D-Bus session with a real Secret Service (gnome-keyring), started here.
set -euo pipefail
BUILD=${1:-build}
JOBS=${2:-$(nproc)}
here=$(dirname "$0")
if [ "$(id -u)" -ne 0 ]; then exec bash "$here/as-root.sh" "$BUILD" bash "$0" "$BUILD" "$JOBS"; fi
export QT_QPA_PLATFORM=offscreen
bash "$here/prepare-test-env.sh"
exec bash "$here/with-keyring.sh" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
