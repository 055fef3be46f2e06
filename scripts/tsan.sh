#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer (no AddressSanitizer) in build/tsan
# and runs the collector's suites: the collector thread's handshake is the
# one place where two threads share script objects.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${TW_BUILD_DIR:-$top/build/tsan}"

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_TESTS=ON -DTW_SYSTEM_ALLOC=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g -O1" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
fi
cmake --build "$dir" --target core_tests -- -j"$(nproc)"

binary=$(find "$dir" -name core_tests -type f -perm -u+x | head -n 1)
cd "$dir"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} \
  "$binary" --gtest_filter='GC*:Instance*' "$@"
