#!/usr/bin/env bash
# Runs the benchmarks; they print figures and never fail on speed.
set -euo pipefail
BUILD=${1:-build-bench}
if [ "$(id -u)" -ne 0 ]; then exec bash "$(dirname "$0")/as-root.sh" "$BUILD" bash "$0" "$BUILD"; fi
bash "$(dirname "$0")/prepare-test-env.sh"  # the benchmarks start vsftpd, which needs its user
found=0
for b in "$BUILD"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue  # not the build system's *_autogen folders
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmarks built"
