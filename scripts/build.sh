#!/usr/bin/env bash
# Configures and builds everything into build/ (or $RIMBO_BUILD_DIR); $RIMBO_BUILD_TARGET builds
# that target only.
# The compiler cache is shared by every checkout of the project on this computer: paths below
# the checkout are hashed relative to it, so a fresh clone in another folder (CI's) reuses what
# the developer's own builds compiled.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${RIMBO_BUILD_DIR:-$top/build}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# A precompiled header (the window toolkit's) is close to 200 MB that every source using it
# includes: its hash is kept by its file's inode, not taken again for each source found in the
# cache.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
bash "$top/scripts/unity_paths.sh" "$build"
cmake --build "$build" --parallel "${RIMBO_JOBS:-$(nproc)}" ${RIMBO_BUILD_TARGET:+--target "$RIMBO_BUILD_TARGET"}
