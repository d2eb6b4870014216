#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test:
# the window tests under a virtual display first, then the rest without one.
# Arguments go to CMake (CI adds -DRIMBO_SANITIZE=ON for its sanitized run).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${RIMBO_BUILD_DIR:-$top/build}"
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" -DRIMBO_WERROR=ON "$@"
cd "$build"
jobs="$(nproc)"
gui_tests="$(ctest -N -L gui)"
if grep -q "Test *#" <<<"$gui_tests"; then
  # One display for all: the window tests run one at a time, so that keys typed by one never
  # reach another's window.
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L gui --output-on-failure
fi
ctest -LE gui --output-on-failure -j "$jobs"
