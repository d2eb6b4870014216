#!/usr/bin/env bash
# The include check over a scratch build folder: a batch of three program sources compiles as one,
# but its second source uses what only the first one takes in; the check names that source alone,
# and leaves a test program's batch with the same fault alone (never compiled on its own); the
# first source of a batch is not compiled again (the batch compiled it with nothing before it).
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir -p tree/src/model tree/tests/model build/src/CMakeFiles/rimbo_model.dir/Unity \
  build/tests/model/CMakeFiles/model_tests.dir/Unity
printf '#include <vector>\nint First() { std::vector<int> v{1}; return v[0]; }\n' >tree/src/model/first.cpp
printf 'int Second() { std::vector<int> v{2}; return v[0]; }\n' >tree/src/model/second.cpp
printf '#include <string>\nint Third() { return static_cast<int>(std::string("3").size()); }\n' \
  >tree/src/model/third.cpp
cp tree/src/model/first.cpp tree/tests/model/first_test.cpp
cp tree/src/model/second.cpp tree/tests/model/second_test.cpp
printf '#include "../../../../../tree/src/model/%s"\n' first.cpp second.cpp third.cpp \
  >build/src/CMakeFiles/rimbo_model.dir/Unity/unity_0_cxx.cxx
printf '#include "../../../../../../tree/tests/model/%s"\n' first_test.cpp second_test.cpp \
  >build/tests/model/CMakeFiles/model_tests.dir/Unity/unity_0_cxx.cxx
entry() {
  printf '{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -Wall -O2 -o %s.o -c %s"}' \
    "$scratch/build" "$scratch/build/$1" "$1" "$scratch/build/$1"
}
printf '[%s,\n%s]\n' "$(entry src/CMakeFiles/rimbo_model.dir/Unity/unity_0_cxx.cxx)" \
  "$(entry tests/model/CMakeFiles/model_tests.dir/Unity/unity_0_cxx.cxx)" >build/compile_commands.json

fail() { echo "FAILED: $*"; exit 1; }
# The batches themselves compile: the fault shows only in a source on its own.
c++ -std=c++20 -fsyntax-only build/src/CMakeFiles/rimbo_model.dir/Unity/unity_0_cxx.cxx ||
  fail "the program batch should compile as one"
out="$(python3 "$top/scripts/include_check.py" build 2)"
status=$?
echo "$out"
[ "$status" = 1 ] || fail "exit status $status, expected 1"
grep -q "tree/src/model/second.cpp does not compile on its own" <<<"$out" || fail "second.cpp not named"
grep -q "first.cpp does not\|third.cpp does not\|second_test.cpp" <<<"$out" && fail "a source named wrongly"
grep -q "include check: 2 program sources compiled on their own, 1 failed" <<<"$out" ||
  fail "the count line"
# With the include it misses, every source passes.
printf '#include <vector>\nint Second() { std::vector<int> v{2}; return v[0]; }\n' >tree/src/model/second.cpp
out="$(python3 "$top/scripts/include_check.py" build 2)" || fail "exit status $? after the mend: $out"
echo "passed"
