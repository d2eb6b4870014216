#!/usr/bin/env bash
# Runs the tests of a build folder (default build/): the window tests one at a time on one virtual
# display, so that keys typed by one never reach another's window, then all the others without a
# display, side by side. Extra arguments go to both ctest calls.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${RIMBO_BUILD_DIR:-$top/build}}"
shift $(( $# > 0 ? 1 : 0 ))
cd "$build"
if grep -q "Test *#" <<<"$(ctest -N -L gui)"; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L gui --output-on-failure "$@"
fi
ctest -LE gui --output-on-failure -j "${RIMBO_JOBS:-$(nproc)}" "$@"
