#!/usr/bin/env bash
# Checks the includes of src/ and apps/ against the layers of cmake/layers.txt:
#   - a shared layer includes its own layer and the shared layers below it;
#   - a folder of rimbo32 includes its own folder, rimbo32's folders below it and the shared
#     layers, never another program's folder;
#   - another program's folder (timer, designer, hooks) includes its own folder and the shared
#     layers only: never a folder of rimbo32, never another program's folder;
#   - apps/ (the programs' main()) stands above them all.
# Prints each offending include with its file, line and the rule it breaks; exits 1 if any.
#
#   check_layers.sh          checks the checkout the script belongs to
#   check_layers.sh <tree>   checks the tree holding cmake/layers.txt, src/ and apps/
#
# One grep over every source file and one awk pass (not a process per file): the check stays
# quick on a loaded machine.
set -euo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$top"

roots=()
for root in src apps; do
  [ -d "$root" ] && roots+=("$root")
done

{
  echo "@layers"
  cat cmake/layers.txt
  echo "@folders"
  find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n'
  echo "@files"
  find "${roots[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort
  echo "@includes"
  # Both forms: #include "folder/file.h" and #include <folder/file.h>.
  grep -rnE --include='*.h' --include='*.cpp' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*/' "${roots[@]}" |
    LC_ALL=C sort -t: -k1,1 -k2,2n || true
} | awk '
function join_shared(   i, text) {
  text = ""
  for (i = 0; i < nShared; i++) text = text (i ? ", " : "") shared[i]
  return text
}
function folder_of(path,   rest) {
  if (path ~ /^apps\//) return "apps"
  rest = substr(path, 5)
  sub(/\/.*/, "", rest)
  return rest
}
# Why `from` may not include `to`; empty when it may.
function rule(from, to) {
  if (from == "apps" || from == to) return ""
  if (section[from] == "shared") {
    if (section[to] == "shared")
      return rank[to] > rank[from] ? "layer \x27" to "\x27 is above layer \x27" from "\x27 (a file includes its own layer and those below it)" : ""
    if (section[to] == "rimbo32")
      return "layer \x27" to "\x27 is above layer \x27" from "\x27 (a shared layer includes only the shared layers below it, never a folder of a program)"
    return "the shared layer \x27" from "\x27 includes no folder of a program (\x27" to "\x27 is the folder of another program)"
  }
  if (section[from] == "rimbo32") {
    if (section[to] == "shared") return ""
    if (section[to] == "rimbo32")
      return rank[to] > rank[from] ? "layer \x27" to "\x27 is above layer \x27" from "\x27 (a file includes its own layer and those below it)" : ""
    return "rimbo32\x27s folder \x27" from "\x27 never includes \x27" to "\x27, the folder of another program (what two programs share moves down into a shared layer)"
  }
  # A folder of another program.
  if (section[to] == "shared") return ""
  if (section[to] == "rimbo32")
    return "the program folder \x27" from "\x27 includes only its own folder and the shared layers (" join_shared() "), never rimbo32\x27s folder \x27" to "\x27"
  return "the programs\x27 folders never include each other (\x27" from "\x27 includes \x27" to "\x27)"
}
/^@(layers|folders|files|includes)$/ { part = substr($0, 2); next }
part == "layers" {
  line = $0
  sub(/#.*/, "", line)
  gsub(/[[:space:]]/, "", line)
  if (line == "") next
  if (line ~ /^\[.*\]$/) {
    current = substr(line, 2, length(line) - 2)
    if (current != "shared" && current != "rimbo32" && current != "program") {
      print "cmake/layers.txt: unknown section [" current "] (sections: [shared], [rimbo32], [program])"
      failures++
    }
    next
  }
  if (current == "") {
    print "cmake/layers.txt: \x27" line "\x27 stands before the first section"
    failures++
    next
  }
  section[line] = current
  rank[line] = n++
  if (current == "shared") shared[nShared++] = line
  next
}
part == "folders" { exists[$0] = 1; next }
part == "files" {
  folder = folder_of($0)
  if (folder != "apps" && !(folder in section)) {
    print $0 ": folder \x27" folder "\x27 has no layer in cmake/layers.txt"
    failures++
  }
  next
}
part == "includes" {
  # path:line:text
  file = $0
  sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  lineno = rest
  sub(/:.*/, "", lineno)
  text = substr(rest, length(lineno) + 2)
  sub(/^[^"<]*["<]/, "", text)
  sub(/[">].*/, "", text)
  if (text !~ /\//) next
  from = folder_of(file)
  if (from != "apps" && !(from in section)) next
  to = text
  sub(/\/.*/, "", to)
  if (!(to in section)) {
    if (!(to in exists)) next
    print file ":" lineno ": includes \"" text "\": folder \x27" to "\x27 has no layer in cmake/layers.txt"
    failures++
    next
  }
  why = rule(from, to)
  if (why != "") {
    print file ":" lineno ": includes \"" text "\": " why
    failures++
  }
}
END {
  if (failures) {
    print "Layer check: " failures " include(s) or folder(s) against the layers."
    exit 1
  }
  print "Layer check: every include keeps to the layers."
}'
