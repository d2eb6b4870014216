#!/usr/bin/env bash
# Runs every speed bench side by side in one run and prints, for each figure, its minimum and
# median over the repetitions, with the machine's load before each bench.
#   scripts/bench_all.sh [build folder] [output folder] [bench names...]
# Each bench runs under one virtual display with $RIMBO_BENCH_REPETITIONS repetitions (5 unless
# told) and at most $RIMBO_BENCH_TIMEOUT seconds (1800 unless told); its JSON is kept in the output
# folder beside summary.txt.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$top/build/bench-figures}"
shift $(($# > 2 ? 2 : $#))
repetitions="${RIMBO_BENCH_REPETITIONS:-5}"
timeout_s="${RIMBO_BENCH_TIMEOUT:-1800}"
mkdir -p "$out"

benches=("$@")
if [ "${#benches[@]}" -eq 0 ]; then
  for exe in "$build"/bench/*_bench; do benches+=("$(basename "$exe")"); done
fi

run_under_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; fi
}

for name in "${benches[@]}"; do
  exe="$build/bench/$name"
  [ -x "$exe" ] || { echo "$name: not built" >&2; continue; }
  read -r load1 _ </proc/loadavg
  echo "$load1" >"$out/$name.load"
  echo "== $name (load $load1)" >&2
  started=$(date +%s)
  run_under_display timeout --signal=TERM --kill-after=30 "$timeout_s" "$exe" \
    --benchmark_repetitions="$repetitions" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json >"$out/$name.txt" 2>&1
  echo "$? $(($(date +%s) - started))" >"$out/$name.status"
done

python3 "$top/scripts/bench_summary.py" "$out" | tee "$out/summary.txt"
