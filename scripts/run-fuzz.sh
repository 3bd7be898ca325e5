#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each for a bounded time.
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
cmake -S . -B "$BUILD" -G Ninja -DQUEND_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
for f in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$BUILD/corpus/$name"; mkdir -p "$corpus" "$BUILD/artifacts"
  seeds="fuzz/seeds/${name#fuzz_}"
  echo "== $name (${SECONDS_EACH}s)"
  if [ -d "$seeds" ]; then "$f" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-" "$corpus" "$seeds"
  else "$f" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-" "$corpus"; fi
done
