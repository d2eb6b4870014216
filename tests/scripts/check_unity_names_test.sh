#!/usr/bin/env bash
# The unity name check over a table of source files: each row plants one source file in a
# scratch tree whose headers declare a few types, runs scripts/check_unity_names.sh on it and
# expects it to pass, or to refuse the file's name at its line.
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

tree="$scratch/tree"
mkdir -p "$tree/src/ui" "$tree/src/model" "$tree/tests/detections" "$tree/tests/printing"
cat >"$tree/src/ui/widget.h" <<'HEADER'
#pragma once
namespace ui {
// A control on screen.
struct Widget {
  int id = 0;
};
enum class Align { Left, Right };
class Outer {
 public:
  struct Inner {};
};
}  // namespace ui
HEADER
cat >"$tree/tests/detections/captured_log.h" <<'HEADER'
#pragma once
#include <mutex>
class ILogOutput;
// The log's lines, under a lock.
class CapturedLog : public ILogOutput {
  std::mutex m_lock;
};
HEADER

# file | source text (\n between lines) | expected: "ok", or "<line>: <piece of the refusal>" | why
cases=(
  'src/model/x.cpp|namespace {\nstruct Widget {\n  int x;\n};\n}  // namespace|2: type `Widget`|a struct of the anonymous namespace named like a header type'
  'tests/printing/log_test.cpp|#include <string>\nnamespace {\n\n// Lines without a lock.\nclass CapturedLog : public ILogOutput {\n public:\n  std::string text;\n};\n}  // namespace|5: type `CapturedLog`|a test'"'"'s own log in place of the shared one'
  'src/model/x.cpp|namespace {\nusing Widget = int;\n}|2: alias `Widget`|an alias'
  'src/model/x.cpp|namespace model {\nnamespace {\nenum class Align { Up, Down };\n}\n}|3: type `Align`|an enum in an anonymous namespace inside a named one'
  'src/model/x.cpp|static int Widget(int a,\n                  int b) {\n  return a + b;\n}|1: static function `Widget`|a static function'
  'src/model/x.cpp|template <typename T>\nstruct Widget {};\nnamespace {\ntemplate <typename T>\nstruct Widget final : T {};\n}|4: type `Widget`|a template (the line of its declaration)'
  'src/model/x.cpp|namespace {\nstruct LocalWidget {};\nusing WidgetList = int;\n}|ok|a name of its own'
  'src/model/x.cpp|namespace model {\nstruct Widget {};\n}  // namespace model|ok|a name inside a named namespace'
  'src/model/x.cpp|namespace {\nclass Holder {\n  struct Widget {};\n  using Align = int;\n};\n}|ok|names in class scope'
  'src/model/x.cpp|namespace {\nvoid Draw() {\n  struct Widget {};\n  using Align = int;\n}\n}|ok|names in a function body'
  'src/model/x.cpp|namespace {\nstruct Inner {};\n}|ok|a header type nested in a class is not shadowed'
  'src/model/x.cpp|namespace {\n// struct Widget {};\nconst char* kText = "struct Widget {};";\nint Widget(int a) { return a; }\n}|ok|a comment, a string, a function of the anonymous namespace'
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r file text expected why <<<"$row"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%b\n' "$text" >"$tree/$file"
  output="$(bash "$top/scripts/check_unity_names.sh" "$tree" 2>&1)"
  status=$?
  rm -f "$tree/$file"
  if [ "$expected" = ok ]; then
    if [ "$status" -ne 0 ]; then
      echo "FAIL ($why): $file was refused:"
      echo "$output"
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 1 ] || [[ "$output" != *"$file:$expected"* ]]; then
    echo "FAIL ($why): $file: expected exit 1 and \"$file:$expected\", got $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "Unity name check table: $failures row(s) failed."
  exit 1
fi
echo "Unity name check table: ${#cases[@]} rows as expected."
