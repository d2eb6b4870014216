#!/usr/bin/env bash
# Compiler launcher for clang, which reads and writes text literals only as UTF-8: the programs
# hold Windows-1252 bytes. The source is preprocessed (comments gone), its text converted to
# Windows-1252, and the result compiled: literals then hold the bytes GCC's -fexec-charset gives.
set -euo pipefail
compiler=("$1")
shift
pre=() post=() source=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o) post+=("$1" "$2"); shift 2 ;;
    -c) shift ;;
    -MD) pre+=("$1"); shift ;;
    -MT | -MF) pre+=("$1" "$2"); shift 2 ;;
    -I | -D | -U | -isystem | -include) pre+=("$1" "$2"); shift 2 ;;
    -I* | -D* | -U*) pre+=("$1"); shift ;;
    *.cpp | *.cc | *.cxx) source="$1"; shift ;;
    *) pre+=("$1"); post+=("$1"); shift ;;
  esac
done
if [ -z "$source" ]; then
  exec "${compiler[@]}" "${pre[@]}"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${compiler[@]}" "${pre[@]}" -E "$source" -o "$work/utf8.ii"
iconv -f UTF-8 -t CP1252 "$work/utf8.ii" > "$work/cp1252.ii"
"${compiler[@]}" "${post[@]}" -Wno-invalid-source-encoding -x c++-cpp-output -c "$work/cp1252.ii"
