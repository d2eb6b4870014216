#!/usr/bin/env bash
# Installs what is needed, builds the programs (not the tests), and starts one of them:
#   bash scripts/run.sh [arguments]             rimbo32, with the arguments
#   bash scripts/run.sh Vantorix [arguments]    the timing program
#   bash scripts/run.sh Lumadrex [arguments]    the template designer
# A program that this checkout does not hold, or that the build did not make, is named with the
# programs that do exist, and the script exits 2.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${RIMBO_BUILD_DIR:-$top/build}"

# Each program: its executable in build/apps and its main() in apps/.
declare -A mains=([rimbo32]=rimbo32_main.cpp [Vantorix]=vantorix_main.cpp
                  [Lumadrex]=lumadrex_main.cpp)
order=(rimbo32 Vantorix Lumadrex)

program=rimbo32
case "${1:-}" in
  Vantorix | Lumadrex)
    program="$1"
    shift
    ;;
esac

# The programs whose file exists: their main() in apps/, or their executable in the build.
listed() {
  local kind="$1" names=() name
  for name in "${order[@]}"; do
    if [ "$kind" = source ] && [ -f "$top/apps/${mains[$name]}" ]; then names+=("$name"); fi
    if [ "$kind" = built ] && [ -x "$build/apps/$name" ]; then names+=("$name"); fi
  done
  local IFS=,
  echo "${names[*]:-none}" | sed 's/,/, /g'
}

if [ ! -f "$top/apps/${mains[$program]}" ]; then
  echo "run.sh: $program does not exist in this checkout yet (no apps/${mains[$program]})." >&2
  echo "The programs that exist: $(listed source)." >&2
  exit 2
fi

bash "$top/scripts/install-deps.sh"
# The programs only: the tests and benchmarks, most of a whole build, are scripts/test.sh's.
targets=()
for name in "${order[@]}"; do
  if [ -f "$top/apps/${mains[$name]}" ]; then targets+=("$name"); fi
done
echo "run.sh: building ${targets[*]} in $build; [done/total] counts the steps (the first build" \
     "takes several minutes, later ones only what changed)." >&2
RIMBO_BUILD_TARGET="${targets[*]}" bash "$top/scripts/build.sh"
if [ ! -x "$build/apps/$program" ]; then
  echo "run.sh: $program was not built ($build/apps/$program is missing)." >&2
  echo "The programs built: $(listed built)." >&2
  exit 2
fi
exec "$build/apps/$program" "$@"
