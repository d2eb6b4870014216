#!/usr/bin/env bash
# Compiler launcher for clang, which reads and writes text literals only as UTF-8: the programs
# hold Windows-1252 bytes. The source is preprocessed (comments gone), its text converted to
# Windows-1252, and the result compiled: literals then hold the bytes GCC's -fexec-charset gives.
#
# Called as "clang-cp1252.sh <compiler> <arguments>". With a compiler cache on the computer the
# compile goes through it: the cache runs this script again as its compiler (the real one named
# in RIMBO_CP1252_COMPILER), hashes the UTF-8 source and its headers with the paths below
# CCACHE_BASEDIR made relative, and keeps the object the conversion gave.
set -euo pipefail
if [ -n "${RIMBO_CP1252_COMPILER:-}" ]; then
  compiler=("$RIMBO_CP1252_COMPILER")
else
  compiler=("$1")
  shift
  if command -v ccache >/dev/null && [ "${CCACHE_DISABLE:-}" != 1 ]; then
    real="$(command -v "${compiler[0]}")"
    export RIMBO_CP1252_COMPILER="$real"
    # The objects depend on the compiler and on this conversion, not on where the script lies.
    export CCACHE_COMPILERCHECK="string:$(stat -L -c '%s-%Y' "$real")-$(cksum <"$0")"
    export CCACHE_COMPILERTYPE=clang
    exec ccache "$0" "$@"
  fi
fi
# The cache's own preprocessing: its UTF-8 output is what it hashes.
for arg in "$@"; do
  if [ "$arg" = -E ]; then exec "${compiler[@]}" "$@"; fi
done
pre=() post=() source=""
while [ $# -gt 0 ]; do
  case "$1" in
    -o) post+=("$1" "$2"); shift 2 ;;
    -c) shift ;;
    -MD) pre+=("$1"); shift ;;
    -MT | -MF) pre+=("$1" "$2"); shift 2 ;;
    -I | -D | -U | -isystem | -include) pre+=("$1" "$2"); shift 2 ;;
    -I* | -D* | -U*) pre+=("$1"); shift ;;
    *.cpp | *.cc | *.cxx) source="$1"; pre+=("$1"); shift ;;
    *) pre+=("$1"); post+=("$1"); shift ;;
  esac
done
if [ -z "$source" ]; then
  exec "${compiler[@]}" "${pre[@]}"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${compiler[@]}" "${pre[@]}" -E -o "$work/utf8.ii"
iconv -f UTF-8 -t CP1252 "$work/utf8.ii" > "$work/cp1252.ii"
"${compiler[@]}" "${post[@]}" -Wno-invalid-source-encoding -x c++-cpp-output -c "$work/cp1252.ii"
