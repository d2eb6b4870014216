#!/usr/bin/env bash
# scripts/run.sh over a table of command lines, in a scratch tree where installing and building
# are stand-ins that note they ran (the build with the targets it was asked for), and the programs
# are stand-ins that print their name and arguments: which program starts with which arguments,
# that only the programs are built (never the tests and benchmarks), and the answer (exit 2, the
# programs that exist) for one that does not exist or was not built.
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# arguments | mains in apps/ | executables built | exit | output expected | targets built ("no":
# neither installs nor builds)
cases=(
  '|rimbo32|rimbo32|0|rimbo32:|rimbo32'
  '--help|rimbo32|rimbo32|0|rimbo32: --help|rimbo32'
  'vantorix --open x.zel|rimbo32|rimbo32|0|rimbo32: vantorix --open x.zel|rimbo32'
  'Vantorix|rimbo32|rimbo32|2|Vantorix does not exist in this checkout yet (no apps/vantorix_main.cpp).|no'
  'Lumadrex modele.lmx|rimbo32 vantorix|rimbo32|2|The programs that exist: rimbo32, Vantorix.|no'
  'Vantorix|rimbo32 vantorix|rimbo32|2|The programs built: rimbo32.|rimbo32 Vantorix'
  'Vantorix --minimized|rimbo32 vantorix|rimbo32 Vantorix|0|Vantorix: --minimized|rimbo32 Vantorix'
  'Lumadrex modele.lmx|rimbo32 vantorix lumadrex|rimbo32 Vantorix Lumadrex|0|Lumadrex: modele.lmx|rimbo32 Vantorix Lumadrex'
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r args mains built status expected targets <<<"$row"
  tree="$scratch/tree"
  rm -rf "$tree"
  mkdir -p "$tree/scripts" "$tree/apps" "$tree/build/apps"
  cp "$top/scripts/run.sh" "$tree/scripts/run.sh"
  printf '#!/usr/bin/env bash\necho install-deps >>"%s"\n' "$tree/steps.txt" \
    >"$tree/scripts/install-deps.sh"
  printf '#!/usr/bin/env bash\necho "build ${RIMBO_BUILD_TARGET:-everything}" >>"%s"\n' \
    "$tree/steps.txt" >"$tree/scripts/build.sh"
  for main in $mains; do : >"$tree/apps/${main}_main.cpp"; done
  for program in $built; do
    printf '#!/usr/bin/env bash\necho "%s: $*"\n' "$program" >"$tree/build/apps/$program"
    chmod +x "$tree/build/apps/$program"
  done
  # shellcheck disable=SC2086
  output="$(RIMBO_BUILD_DIR="$tree/build" bash "$tree/scripts/run.sh" $args 2>&1)"
  got=$?
  ran=no
  [ -s "$tree/steps.txt" ] && ran="$(tr '\n' ';' <"$tree/steps.txt")"
  want=no
  [ "$targets" != no ] && want="install-deps;build $targets;"
  if [ "$got" -ne "$status" ] || [[ "$output" != *"$expected"* ]] || [ "$ran" != "$want" ]; then
    echo "FAIL: run.sh $args (mains: $mains; built: $built): expected exit $status," \
         "\"$expected\", steps: $want; got exit $got, steps: $ran:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "run.sh table: $failures row(s) failed."
  exit 1
fi
echo "run.sh table: ${#cases[@]} rows as expected."
