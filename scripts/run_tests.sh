#!/usr/bin/env bash
# Runs the tests of a build folder (default build/): the window tests in $RIMBO_GUI_SHARDS shares
# (default 1), each share one test at a time on a virtual display of its own, so that keys typed by
# one test never reach another's window; then all the others without a display, side by side.
# Extra arguments go to every ctest call.
#
# The displays run with -noreset: by default the X server resets whenever its last client leaves,
# which happens between two window tests, and a program that connects during the reset is refused
# ("cannot open the display").
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${RIMBO_BUILD_DIR:-$top/build}}"
shift $(( $# > 0 ? 1 : 0 ))
cd "$build"
status=0
if grep -q "Test *#" <<<"$(ctest -N -L gui)"; then
  shares="${RIMBO_GUI_SHARDS:-1}"
  logs="$(mktemp -d "${TMPDIR:-/tmp}/rimbo-gui.XXXXXX")"
  pids=()
  for ((i = 1; i <= shares; ++i)); do
    # Every share takes the tests numbered i, i + shares, i + 2 * shares, ...
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest -L gui -I "$i,,$shares" --output-on-failure "$@" >"$logs/share$i.log" 2>&1 &
    pids+=($!)
    # xvfb-run -a picks the first display without a lock file: two started at the same moment
    # could pick the same one.
    sleep 3
  done
  for ((i = 1; i <= shares; ++i)); do
    if ! wait "${pids[$((i - 1))]}"; then status=1; fi
    echo "=== window tests, share $i of $shares"
    cat "$logs/share$i.log"
  done
  rm -rf "$logs"
fi
ctest -LE gui --output-on-failure -j "${RIMBO_JOBS:-$(nproc)}" "$@" || status=1
exit "$status"
