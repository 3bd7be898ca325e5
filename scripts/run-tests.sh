#!/usr/bin/env bash
# Runs every test through CTest. Tests that need the user's credential store run inside a
# private D-Bus session with a real Secret Service (gnome-keyring), started here.
set -euo pipefail
BUILD=${1:-build}
JOBS=${2:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
bash "$(dirname "$0")/prepare-test-env.sh"
exec bash "$(dirname "$0")/with-keyring.sh" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
