#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $RIMBO_FUZZ_BUILD_DIR) and runs
# one of them: scripts/fuzz.sh [target] [seconds]   (default: zel_file_fuzz for 60 seconds).
# Findings are written to the build folder; the corpus grows in build-fuzz/corpus-<target>.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${RIMBO_FUZZ_BUILD_DIR:-$top/build-fuzz}"
target="${1:-zel_file_fuzz}"
seconds="${2:-60}"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRIMBO_FUZZ=ON -DRIMBO_GUI=OFF -DRIMBO_TESTS=OFF -DRIMBO_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${RIMBO_FUZZ_JOBS:-4}" --target "$target"
corpus="$build/corpus-$target"
mkdir -p "$corpus"
seeds="$top/tests/data/fuzz/$target"
cd "$build"
if [ -d "$seeds" ]; then
  exec "./fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" "$seeds"
fi
exec "./fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus"
