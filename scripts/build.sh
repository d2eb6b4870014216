#!/usr/bin/env bash
# Configures and builds everything into build/ (or $RIMBO_BUILD_DIR); $RIMBO_BUILD_TARGET builds
# those targets only (names parted by blanks).
# The compiler cache is shared by every checkout of the project on this computer
# (scripts/compiler_cache.sh).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${RIMBO_BUILD_DIR:-$top/build}"
source "$top/scripts/compiler_cache.sh"
# GCC writes each object's dependency list (-MD) as it compiles: on a miss the cache takes the
# headers from there instead of preprocessing the source once more, which cost about a tenth of a
# test source's compile. Found objects are found as before, by the source and its headers.
export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
bash "$top/scripts/unity_paths.sh" "$build"
targets=()
if [ -n "${RIMBO_BUILD_TARGET:-}" ]; then read -ra targets <<<"$RIMBO_BUILD_TARGET"; fi
if [ "${#targets[@]}" -gt 0 ]; then
  cmake --build "$build" --parallel "${RIMBO_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$build" --parallel "${RIMBO_JOBS:-$(nproc)}"
fi
