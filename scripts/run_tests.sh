#!/usr/bin/env bash
# Runs the tests of a build folder (default build/): the window tests in $RIMBO_GUI_SHARDS shares
# (default one a processor this script may use, at most 3), each share one test at a time on a
# virtual display of its own, so that keys typed by one test never reach another's window; and
# meanwhile all the others without a display, side by side, at a lower priority. The shares are
# balanced by the tests' times (CTest's own from earlier runs, else those of tests/slow_tests.txt):
# a window test mostly waits on its program and its display, so two or three displays share two
# processors well, and the tests without a window take the processor time they leave (lowered, they
# never keep a window test's program from running). Each part's output is printed whole once it
# has ended: the shares, then the others. Extra arguments go to every ctest call.
#
# A window test that fails is run once more (the virtual display of a loaded machine now and then
# loses a key or a focus change); every failed try, of any test, is listed again at the very end,
# so that a run's last lines tell what went wrong even when the earlier output is cut.
#
# The displays run with -noreset: by default the X server resets whenever its last client leaves,
# which happens between two window tests, and a program that connects during the reset is refused
# ("cannot open the display").
#
# $RIMBO_BESIDE_TESTS, when set, is a command (CI's next build) run beside all the tests, at the
# lowest priority (nice 19), so that it takes the processor time the tests leave: a window test
# mostly waits on its program and its display, and on two processors about a third of the
# processor time of a test run went unused. The script waits for it at the end, prints its output
# and how long it took, and fails when it failed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${RIMBO_BUILD_DIR:-$top/build}}"
shift $(( $# > 0 ? 1 : 0 ))
cd "$build"
# From here on the folder by its full path: a relative one named from where the script was started.
build="$PWD"
# CTest starts the tests it knows to be long first when it has their times; a build folder that
# has none yet gets those of tests/slow_tests.txt.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -e "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  { awk '!/^#/ && NF == 2 { print $1, 1, $2 }' "$top/tests/slow_tests.txt"; echo "---"; } >"$costs"
fi
# The lines of a CTest output that tell a test's try failed (a skipped test did not fail).
failed_in() {
  grep -E 'Test +#[0-9]+:.*\*\*\*' "$1" | grep -v '\*\*\*Skipped' || true
}
status=0
failed_tries=""
if [ -n "${RIMBO_BESIDE_TESTS:-}" ]; then
  beside_log="$(mktemp "${TMPDIR:-/tmp}/rimbo-beside.XXXXXX")"
  beside_start=$SECONDS
  (cd "$top" && exec nice -n 19 bash -c "$RIMBO_BESIDE_TESTS") >"$beside_log" 2>&1 &
  beside_pid=$!
fi
jobs="${RIMBO_JOBS:-$(nproc)}"
others="$(mktemp "${TMPDIR:-/tmp}/rimbo-tests.XXXXXX")"
if grep -q "Test *#" <<<"$(ctest -N -L gui)"; then
  cores="$(nproc)"
  shares="${RIMBO_GUI_SHARDS:-$((cores < 3 ? cores : 3))}"
  logs="$(mktemp -d "${TMPDIR:-/tmp}/rimbo-gui.XXXXXX")"
  pids=()
  # The window tests by their place in CTest's list, longest first, each given to the share
  # with the least time so far (a test with no known time counts 1 s): one line a share, the
  # places each after a comma.
  ctest -N -L gui | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' >"$logs/names"
  count="$(wc -l <"$logs/names")"
  ((shares > count)) && shares="$count"
  ((shares < 1)) && shares=1
  awk -v costs="$costs" '
    BEGIN { while ((getline line < costs) > 0 && line != "---") { split(line, f, " "); cost[f[1]] = f[3] } }
    { print NR, (($0 in cost) ? cost[$0] : 1) }' "$logs/names" |
    sort -k2,2gr -k1,1n |
    awk -v shares="$shares" '
      { best = 1
        for (i = 2; i <= shares; ++i) if (load[i] < load[best]) best = i
        load[best] += $2; places[best] = places[best] "," $1 }
      END { for (i = 1; i <= shares; ++i) print places[i] }' >"$logs/places"
  # A display that did not start (no test ran at all) is started once more.
  run_share() {
    local i="$1" try share_status places
    shift
    places="$(sed -n "${i}p" "$logs/places")"
    for try in 1 2; do
      share_status=0
      xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest -L gui -I "0,0,0$places" --output-on-failure --repeat until-pass:2 "$@" \
        >>"$logs/share$i.log" 2>&1 || share_status=$?
      grep -q "^Test project" "$logs/share$i.log" && break
      echo "(the virtual display did not start: once more)" >>"$logs/share$i.log"
      sleep 5
    done
    return "$share_status"
  }
  for ((i = 1; i <= shares; ++i)); do
    run_share "$i" "$@" &
    pids+=($!)
    # xvfb-run -a picks the first display without a lock file: two started at the same moment
    # could pick the same one.
    sleep 3
  done
  # The tests without a window, meanwhile: lowered (nice), so that a window test's program and
  # its display get a processor whenever they want one and the others take what is left, ahead of
  # a build beside the tests (nice 19).
  nice -n 10 ctest -LE gui --output-on-failure -j "$jobs" "$@" >"$others" 2>&1 &
  others_pid=$!
  for ((i = 1; i <= shares; ++i)); do
    share_status=0
    wait "${pids[$((i - 1))]}" || share_status=$?
    echo "=== window tests, share $i of $shares"
    cat "$logs/share$i.log"
    if [ "$share_status" != 0 ]; then
      status=1
      failed_tries+="window tests, share $i: exit status $share_status, ending with:"$'\n'
      failed_tries+="$(tail -n 5 "$logs/share$i.log")"$'\n'
    fi
    failed_tries+="$(failed_in "$logs/share$i.log")"$'\n'
  done
  rm -rf "$logs"
fi
others_status=0
if [ -n "${others_pid:-}" ]; then
  wait "$others_pid" || others_status=$?
  echo "=== tests without a window"
  cat "$others"
else
  ctest -LE gui --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$others" || others_status=$?
fi
[ "$others_status" = 0 ] || status=1
failed_tries+="$(failed_in "$others")"
rm -f "$others"
if [ -n "${beside_pid:-}" ]; then
  tests_end=$SECONDS
  beside_status=0
  wait "$beside_pid" || beside_status=$?
  echo "=== beside the tests: $RIMBO_BESIDE_TESTS"
  cat "$beside_log"
  rm -f "$beside_log"
  echo "(ended $((SECONDS - beside_start)) s after its start, $((SECONDS - tests_end)) s after the tests; exit status $beside_status)"
  if [ "$beside_status" != 0 ]; then
    status=1
    failed_tries+=$'\n'"beside the tests: exit status $beside_status"
  fi
fi
echo
echo "=== Tries that failed (a window test that then passed on its second try counts as passed):"
grep -v '^$' <<<"$failed_tries" || echo "none"
echo "=== Tests: $([ "$status" = 0 ] && echo passed || echo FAILED)"
exit "$status"
