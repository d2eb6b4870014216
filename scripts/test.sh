#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test:
# the window tests under virtual displays and, meanwhile, the rest without one.
# Arguments go to CMake (CI adds -DRIMBO_SANITIZE=ON for its sanitized run).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" -DRIMBO_WERROR=ON "$@"
bash "$top/scripts/run_tests.sh" "${RIMBO_BUILD_DIR:-$top/build}"
