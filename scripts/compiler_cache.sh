# Sourced by scripts/build.sh and scripts/fuzz.sh: the compiler cache is shared by every checkout
# of the project on this computer. Paths below the checkout are hashed relative to it, so a fresh
# clone in another folder (CI's) reuses what the developer's own builds compiled.
rimbo_cache_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$rimbo_cache_top"
export CCACHE_NOHASHDIR=1
# A precompiled header (the window toolkit's) is close to 200 MB that every source using it
# includes: its hash is kept by its file's inode, not taken again for each source found in the
# cache.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
unset rimbo_cache_top
