#!/usr/bin/env bash
# Checks that no source file gives a name of its own to a type of a project header: a class,
# struct, union, enum or alias a .cpp file defines in its anonymous namespace, or a static
# function, named like a type a header of src/ or tests/ declares at namespace scope. The
# checked builds compile a target's sources in batches (RIMBO_UNITY), every build a test program's
# (RIMBO_UNITY_TESTS): such a name, defined by one
# file of a batch, can take the header's place in the files after it without a word from the
# compiler (a test's own unlocked log once stood in for the shared locked one).
# Prints each such name with its file and line and the header that declares the type; exits 1
# if any.
#
#   check_unity_names.sh          checks the checkout the script belongs to
#   check_unity_names.sh <tree>   checks the tree holding src/ and tests/ (and apps/)
#
# One awk pass over every header and source file (not a process per file): the check stays
# quick on a loaded machine.
set -euo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$top"

roots=()
for root in src tests apps; do
  [ -d "$root" ] && roots+=("$root")
done
headers=()
sources=()
while IFS= read -r file; do
  case "$file" in
    src/*.h | tests/*.h) headers+=("$file") ;;
    *.cpp) sources+=("$file") ;;
  esac
done < <(find "${roots[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
[ "${#sources[@]}" -eq 0 ] && { echo "Unity name check: no source file."; exit 0; }

# Headers first (their types are known before the sources are read), then the sources.
awk -v nheaders="${#headers[@]}" '
# The text of a line without comments, string and character literals and preprocessor lines.
function clean(line,   out, c, i, n, q) {
  if (!in_comment && line ~ /^[ \t]*#/) return ""
  if (!in_comment && line !~ /[\/"\x27]/) return line
  out = ""
  n = length(line)
  for (i = 1; i <= n; i++) {
    c = substr(line, i, 1)
    if (in_comment) {
      if (c == "*" && substr(line, i + 1, 1) == "/") { in_comment = 0; i++ }
      continue
    }
    if (c == "/" && substr(line, i + 1, 1) == "/") break
    if (c == "/" && substr(line, i + 1, 1) == "*") { in_comment = 1; i++; continue }
    if (c == "\"" || (c == "\x27" && substr(line, i - 1, 1) !~ /[0-9A-Za-z_]/)) {
      q = c
      for (i++; i <= n && substr(line, i, 1) != q; i++)
        if (substr(line, i, 1) == "\\") i++
      out = out q q
      continue
    }
    out = out c
  }
  return out
}
# True when every scope open is a namespace (named or not, or extern "C").
function at_namespace_scope(   i) {
  for (i = 1; i <= depth; i++) if (scope[i] == "other") return 0
  return 1
}
function in_anonymous(   i) {
  for (i = 1; i <= depth; i++) if (scope[i] == "anon") return 1
  return 0
}
# The statement text up to a `{` or `;` at namespace scope: what does it declare?
function declaration(text, ends,   t, name) {
  t = text
  gsub(/[ \t]+/, " ", t)
  sub(/^ /, "", t)
  sub(/ $/, "", t)
  if (t ~ /^template ?</) {
    sub(/^template ?<[^{;]*> ?/, "", t)
  }
  kind = ""
  if (t ~ /^using [A-Za-z_][A-Za-z0-9_]* ?=/) {
    name = t
    sub(/^using /, "", name)
    sub(/[ =].*/, "", name)
    kind = "alias"
    return name
  }
  if (t ~ /^(class|struct|union|enum|enum class|enum struct) ([[][[][^]]*[]][]] )?[A-Za-z_][A-Za-z0-9_]*( final)?( ?:[^:].*| ?:)?$/) {
    name = t
    sub(/^(class|struct|union|enum class|enum struct|enum) /, "", name)
    sub(/^[[][[][^]]*[]][]] /, "", name)
    sub(/[ :].*/, "", name)
    kind = "type"
    return name
  }
  if (ends == "{" && t ~ /^(\[\[[^]]*\]\] )?(inline )?static [^=]*[A-Za-z_][A-Za-z0-9_]* ?\(/) {
    name = t
    sub(/ ?\(.*/, "", name)
    sub(/.*[^A-Za-z0-9_]/, "", name)
    kind = "static function"
    return name
  }
  return ""
}
function statement_end(ends,   name) {
  if (!at_namespace_scope()) return
  name = declaration(stmt, ends)
  if (name == "") return
  if (is_header) {
    if (kind != "static function" && !(name in header_of)) header_of[name] = FILENAME ":" stmt_line
    return
  }
  if (kind != "static function" && !in_anonymous()) return
  if (name in header_of) {
    printf "%s:%d: %s `%s` is also a type of a project header (%s): in a unity batch it can take the header\x27s place in the files after it; give it a name of its own\n", FILENAME, stmt_line, kind, name, header_of[name]
    failures++
  }
}
FNR == 1 {
  files++
  is_header = files <= nheaders
  depth = 0
  stmt = ""
  stmt_line = 1
  in_comment = 0
  parens = 0
}
{
  line = clean($0)
  while (line != "") {
    if (!match(line, /[(){};]/)) {
      if (stmt ~ /^[ \t]*$/ && line ~ /[^ \t]/) stmt_line = FNR
      stmt = stmt line
      break
    }
    before = substr(line, 1, RSTART - 1)
    c = substr(line, RSTART, 1)
    line = substr(line, RSTART + 1)
    if (stmt ~ /^[ \t]*$/ && before ~ /[^ \t]/) stmt_line = FNR
    stmt = stmt before
    if (c == "(") parens++
    else if (c == ")") parens--
    if (parens > 0 || c == "(" || c == ")") {
      stmt = stmt c
      continue
    }
    if (c == "{") {
      t = stmt
      gsub(/[ \t]+/, " ", t)
      sub(/^ /, "", t)
      sub(/ $/, "", t)
      if (t ~ /^(inline )?namespace$/) scope[++depth] = "anon"
      else if (t ~ /^(inline )?namespace [A-Za-z_][A-Za-z0-9_:]*$/ || t ~ /^extern ""$/) scope[++depth] = "named"
      else {
        statement_end("{")
        scope[++depth] = "other"
      }
    } else if (c == "}") {
      if (depth > 0) depth--
    } else {
      statement_end(";")
    }
    stmt = ""
  }
  stmt = stmt " "
}
END {
  if (failures) {
    print "Unity name check: " failures " name(s) of a source file shadow a type of a project header."
    exit 1
  }
  print "Unity name check: no source file shadows a type of a project header."
}' "${headers[@]}" "${sources[@]}"
