#!/usr/bin/env bash
# Checks that no file of src/ or apps/ includes a folder of a higher layer (cmake/layers.txt).
# Prints each offending include with its file, line and the rule it breaks; exits 1 if any.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

declare -A rank=()
n=0
while IFS= read -r line; do
  line="${line%%#*}"
  line="${line//[[:space:]]/}"
  [ -z "$line" ] && continue
  rank["$line"]=$n
  n=$((n + 1))
done <cmake/layers.txt
rank[apps]=$n

failures=0
while IFS= read -r -d '' file; do
  if [[ "$file" == apps/* ]]; then
    layer=apps
  else
    layer="${file#src/}"
    layer="${layer%%/*}"
  fi
  if [ -z "${rank[$layer]+set}" ]; then
    echo "$file: folder '$layer' has no layer in cmake/layers.txt"
    failures=$((failures + 1))
    continue
  fi
  own=${rank[$layer]}
  while IFS= read -r hit; do
    lineno="${hit%%:*}"
    # Both forms: #include "folder/file.h" and #include <folder/file.h>.
    target="${hit#*include}"
    target="${target#*[\"<]}"
    target="${target%%[\">]*}"
    [[ "$target" != */* ]] && continue
    folder="${target%%/*}"
    if [ -z "${rank[$folder]+set}" ]; then
      [ -d "src/$folder" ] || continue
      echo "$file:$lineno: includes \"$target\": folder '$folder' has no layer in cmake/layers.txt"
      failures=$((failures + 1))
    elif [ "${rank[$folder]}" -gt "$own" ]; then
      echo "$file:$lineno: includes \"$target\": layer '$folder' is above layer '$layer'" \
           "(a file includes its own layer and those below it)"
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
done < <(find src apps -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$failures" -ne 0 ]; then
  echo "Layer check: $failures include(s) going up a layer."
  exit 1
fi
echo "Layer check: no include goes up a layer."
