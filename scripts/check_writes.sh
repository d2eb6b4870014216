#!/usr/bin/env bash
# Checks that no file of src/ or apps/ outside src/platform/ opens a file in place for writing:
# fopen/gzopen/freopen with a "w" mode, std::ofstream or std::fstream without std::ios::app,
# open() with O_TRUNC. A file that others rely on is written through the platform's replacement
# file (platform::ReplacementFile, platform::ReplaceFileAtomically): a temporary file in the
# target's folder, flushed, renamed over the target. A file that belongs to this process alone
# (a sound handed to the player) says so on the same line with "write-check: private file".
# Prints each offending line with its file and line; exits 1 if any.
#
#   check_writes.sh              checks the checkout the script belongs to
#   check_writes.sh --self-test  plants an in-place write in a scratch copy and checks that it
#                                is refused, and that the same line in src/platform/ is not
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

check_tree() {
  local root="$1"
  local failures=0
  local patterns=(
    '\b(std::)?(fopen|freopen|gzopen|fopen64)[[:space:]]*\([^;]*"[wW][^"]*"'
    '\bstd::(basic_)?(o?fstream)\b'
    '\bO_TRUNC\b'
  )
  # One grep per pattern over every source file (not one per file): the check stays quick.
  local files=()
  while IFS= read -r -d '' file; do
    case "$file" in
      src/platform/*) continue ;;
    esac
    files+=("$file")
  done < <(cd "$root" && find src apps -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z)
  [ "${#files[@]}" -eq 0 ] && { echo "Write check: no source file found."; return 0; }
  for pattern in "${patterns[@]}"; do
    while IFS= read -r hit; do
      [ -z "$hit" ] && continue
      local file="${hit%%:*}"
      local rest="${hit#*:}"
      local line="${rest%%:*}"
      local text="${rest#*:}"
      # A comment line, an include, a line that appends or that names its private file.
      [[ "$text" =~ ^[[:space:]]*// ]] && continue
      [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include ]] && continue
      [[ "$text" == *"std::ios::app"* ]] && continue
      [[ "$text" == *"write-check: private file"* ]] && continue
      echo "$file:$line: opens a file in place for writing:${text}"
      echo "  (write it through platform::ReplacementFile or platform::ReplaceFileAtomically)"
      failures=$((failures + 1))
    done < <(cd "$root" && grep -HnE "$pattern" "${files[@]}" || true)
  done
  if [ "$failures" -ne 0 ]; then
    echo "Write check: $failures in-place write(s) outside src/platform/."
    return 1
  fi
  echo "Write check: every file outside src/platform/ is written through a replacement file."
}

self_test() {
  local scratch
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  mkdir -p "$scratch/src/document" "$scratch/src/platform" "$scratch/apps"
  printf '%s\n' '#include <cstdio>' 'void Save(const char* path) {' \
    '  std::FILE* f = std::fopen(path, "rb");' '  (void)f;' '}' >"$scratch/src/document/clean.cpp"
  printf '%s\n' '#include <cstdio>' 'void Save(const char* path) {' \
    '  std::FILE* f = std::fopen(path, "wb");' '  (void)f;' '}' >"$scratch/src/platform/files.cpp"
  if ! check_tree "$scratch" >/dev/null; then
    echo "Write check self-test: a read, or a write inside src/platform/, was refused"
    return 1
  fi
  printf '%s\n' '#include <cstdio>' 'void Save(const char* path) {' \
    '  std::FILE* f = std::fopen(path, "wb");' '  (void)f;' '}' >"$scratch/src/document/planted.cpp"
  local out
  if out="$(check_tree "$scratch")"; then
    echo "Write check self-test: the planted fopen(path, \"wb\") in src/document/ was not refused"
    return 1
  fi
  if [[ "$out" != *"src/document/planted.cpp:3:"* || "$out" == *"src/platform/files.cpp"* ]]; then
    echo "Write check self-test: the report does not name the planted line alone:"
    echo "$out"
    return 1
  fi
  echo "Write check self-test: the planted in-place write is refused."
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_tree "$top"
fi
