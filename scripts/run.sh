#!/usr/bin/env bash
# Installs what is needed, builds, and starts rimbo32 with the given arguments.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
exec "${RIMBO_BUILD_DIR:-$top/build}/apps/rimbo32" "$@"
