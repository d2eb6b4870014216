#!/usr/bin/env bash
# Fuzzes every parser of outside input: builds the libFuzzer targets with clang (installed with
# libFuzzer by scripts/install-deps.sh) into build-fuzz/ (or $RIMBO_FUZZ_BUILD_DIR), then runs
# each target for SECONDS (default 60) from its seeds in tests/data. Fails when any target finds
# a crash, a leak, undefined behaviour, a slow input or one that takes too much memory; the
# input that shows it is kept in <build>/fuzz-findings/. $RIMBO_FUZZ_JOBS targets run at once
# (default: half the cores).
#
# "scripts/fuzz.sh --build-only [cmake options]" only builds the targets ($RIMBO_JOBS compiles
# at once, default all the cores): CI's check that they still compile. Since they are not run,
# they are compiled unoptimised and without debug information (half the time), and without the
# checkers' instrumentation (RIMBO_FUZZ_CHECKERS=OFF: 192 s of processor time instead of 298 s);
# clang's warnings depend on neither. A later run of this script builds them optimised and
# instrumented again.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build_only=0
cmake_flags=()
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
  cmake_flags=("$@")
  set --
fi
seconds="${1:-60}"
build="${RIMBO_FUZZ_BUILD_DIR:-$top/build-fuzz}"
jobs="${RIMBO_FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}"

bash "$top/scripts/install-deps.sh"

# The compiler cache is shared with scripts/build.sh's builds.
source "$top/scripts/compiler_cache.sh"
optimise="-O2 -g -DNDEBUG"
checkers=ON
if [ "$build_only" = 1 ]; then optimise="-O0 -DNDEBUG" checkers=OFF; fi
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
  -DRIMBO_FUZZ=ON -DRIMBO_FUZZ_CHECKERS=$checkers -DRIMBO_GUI=OFF -DRIMBO_TESTS=OFF \
  -DRIMBO_BENCH=OFF "${cmake_flags[@]}" >/dev/null
bash "$top/scripts/unity_paths.sh" "$build"
cmake --build "$build" --target fuzz_targets --parallel "${RIMBO_JOBS:-$(nproc)}"
if [ "$build_only" = 1 ]; then exit 0; fi

data="$top/tests/data"
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
logs="$build/fuzz-logs"
mkdir -p "$findings" "$logs"

# Seeds of each target: files of tests/data (and the built-in bitmaps).
seed() {
  local target="$1"
  shift
  mkdir -p "$corpus/$target"
  local file
  for file in "$@"; do
    if [ -f "$file" ]; then cp -f "$file" "$corpus/$target/"; fi
  done
}
seed fuzz_time_texts "$data"/fuzz/time_texts/*
seed fuzz_records
"$build/fuzz/fuzz_records" --write-seeds="$corpus/fuzz_records"
seed fuzz_settings_file "$data"/fuzz/settings_file/* "$data"/model/*.dat
seed fuzz_split_definitions "$data"/fuzz/split_definitions/*
seed fuzz_lane_files "$data"/model/COUL-*
seed fuzz_reference_lines "$data"/model/licensee-* "$data"/model/nations-* \
  "$data"/model/license-types-* "$data"/services/encoding/ansi-runners.txt
seed fuzz_string_overrides "$data"/fuzz/string_overrides/*
seed fuzz_bitmaps "$top"/resources/bitmaps/*.bmp
seed fuzz_jpeg "$data"/fuzz/jpeg/*
seed fuzz_zip "$data"/fuzz/zip/*
seed zel_file_fuzz "$data"/fuzz/zel_file_fuzz/*
seed rtf_reader_fuzz "$data"/printing/*.rtf
seed print_columns_fuzz "$data"/printing/*.prc
seed template_file_fuzz "$data"/designer/*.tarn "$data"/reports/*.tarn
seed quib_fuzz "$data"/script/*.qb "$data"/script/sub.inc
seed xml_document_fuzz "$data"/script/xml/*
# The import and reference-file targets read their first byte as the reader to use: each seed
# gets its reader's byte.
seed_reader() {
  local target="$1"
  local reader="$2"
  shift 2
  mkdir -p "$corpus/$target"
  local file
  for file in "$@"; do
    if [ -f "$file" ]; then
      { printf "\\$(printf '%03o' "$reader")"; cat "$file"; } \
        >"$corpus/$target/$reader-$(basename "$file")"
    fi
  done
}
seed_reader import_files_fuzz 0 "$data"/detections/*.txt "$data"/detections/*.csv
seed_reader import_files_fuzz 1 "$data"/document/*.txt
seed_reader import_files_fuzz 2 "$data"/document/*.evt
seed_reader import_files_fuzz 3 "$data"/document/*.lif
seed_reader import_files_fuzz 4 "$data"/detections/penalties-*.txt
seed_reader import_files_fuzz 6 "$data"/document/stage-results.txt
seed_reader import_files_fuzz 7 "$data"/fuzz/zel_file_fuzz/fixture.zel
printf '\005Ping\nGetVersion\nAddDozTime 3 A 10:12:13.45\nAddDozClock 4 A 10:20:00\nSetDNF 5 A x\n' \
  >"$corpus/import_files_fuzz/5-commands"
seed_reader reference_files_fuzz 1 "$data"/model/categories-*.dat
seed_reader reference_files_fuzz 3 "$data"/model/nations-*
seed_reader reference_files_fuzz 4 "$data"/model/license-types-*
seed_reader reference_files_fuzz 5 "$data"/model/licensee-*
printf '\000# chips\n04A1B2C3 12\nX1 -3\n' >"$corpus/reference_files_fuzz/0-chips"
printf '\002101 1011\n101 1012\n' >"$corpus/reference_files_fuzz/2-relays"
mkdir -p "$corpus/detection_link_fuzz"
printf 'Ping\r\nGetRaceList\nAddDozTime 2 A 10:12:13.45\nStartRace "10 km" 09:00:00\nGetVers' \
  >"$corpus/detection_link_fuzz/commands"
mkdir -p "$corpus/script_texts_fuzz"
printf '\002int a[3]; p = &a[1]; /* c */ s = "x""y\247n" + \x27w.b 0x1F `A @1F 2.5e+2 1e5 # |\n' \
  >"$corpus/script_texts_fuzz/0-tokens"
{ printf '\001'; cat "$data"/script/home/Quib.dat; } >"$corpus/script_texts_fuzz/1-messages"
printf '\003int a[3]; list l; l = {"k", {1, 2}}; a[1] = l::"k"::1 ? 1 : 2; a[2] = "x" ~= "X*"' \
  >"$corpus/script_texts_fuzz/3-statements"
printf '\007int n; while (n < 3) { n = n + 1; if (((((n)))) == 2) continue; switch (n) { case 1: break default: n = car cdr {1, 2} } } onread n n = 0 end interrupt 1 when n n = 0 end define T "T T"; T; listvar "*"' \
  >"$corpus/script_texts_fuzz/7-parsed"
mkdir -p "$corpus/log_datagrams_fuzz"
printf 'Vantorix: \tconnexion\r\nERREUR : ligne\000reste' >"$corpus/log_datagrams_fuzz/line"

targets=(fuzz_time_texts fuzz_records fuzz_settings_file fuzz_split_definitions fuzz_lane_files
         fuzz_reference_lines fuzz_string_overrides fuzz_bitmaps fuzz_jpeg fuzz_zip zel_file_fuzz
         import_files_fuzz reference_files_fuzz log_datagrams_fuzz detection_link_fuzz
         rtf_reader_fuzz print_columns_fuzz script_texts_fuzz template_file_fuzz quib_fuzz
         xml_document_fuzz)

run() {
  local target="$1"
  # An input that takes more than 25 s or 2 GB is a finding too: a picture or an archive
  # must never stall the timekeeper's program.
  if "$build/fuzz/$target" "$corpus/$target" -max_total_time="$seconds" -timeout=25 \
       -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" >"$logs/$target.log" 2>&1; then
    echo "$target: nothing found ($(find "$corpus/$target" -type f | wc -l) inputs in its corpus)"
  else
    echo "$target: FOUND a fault, see $logs/$target.log and $findings/"
    touch "$logs/$target.failed"
  fi
}

rm -f "$logs"/*.failed
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$target" &
done
wait
if compgen -G "$logs/*.failed" >/dev/null; then
  echo "Fuzzing found faults."
  exit 1
fi
echo "Fuzzing found nothing in ${#targets[@]} targets."
