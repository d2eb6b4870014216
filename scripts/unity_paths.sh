#!/usr/bin/env bash
# Usage: bash scripts/unity_paths.sh <build folder>
# A unity source (RIMBO_UNITY) names the files it takes in by their full paths: named from its
# own folder instead, it reads the same in every checkout and the compiler cache finds it again.
# Run after CMake has written the build folder and before it is built.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
while IFS= read -r -d '' unity; do
  grep -q "^#include \"$top/" "$unity" || continue
  from="$(realpath --relative-to="$(dirname "$unity")" "$top")"
  sed -i "s|^#include \"$top/|#include \"$from/|" "$unity"
done < <(find "$build" -path '*/Unity/unity_*' -type f -print0 2>/dev/null)
