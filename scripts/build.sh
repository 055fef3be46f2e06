#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh release|test
# TW_BUILD_DIR overrides the folder (build/<kind> by default).
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?release or test}

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}

case "$kind" in
  # The tests are built here too, so that they run with the real memory manager and
  # the optimiser, as the shipped runner does.
  release) opts=(-DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=ON -DTW_BUILD_TESTS=ON) ;;
  test)    opts=(-DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_SYSTEM_ALLOC=ON -DTW_BUILD_TESTS=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac

# CI keeps the build free of warnings.
[ -n "${CI:-}" ] && opts+=(-DTW_WERROR=ON)

dir="${TW_BUILD_DIR:-$top/build/$kind}"
# Configured every time (quick when nothing changed), so a folder made before an
# option was added picks it up.
cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -- -j"$(nproc)"
