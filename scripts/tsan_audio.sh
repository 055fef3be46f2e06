#!/usr/bin/env bash
# Builds the audio engine's tests with ThreadSanitizer (no AddressSanitizer) in
# build/tsan-audio and runs them: the render thread, the decoding workers, the
# group loaders and the host thread share the engine's sources, queues and ledger.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${TW_BUILD_DIR:-$top/build/tsan-audio}"

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_TESTS=ON -DTW_SYSTEM_ALLOC=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g -O1" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
fi
cmake --build "$dir" --target audio_tests -- -j"$(nproc)"

binary=$(find "$dir" -name audio_tests -type f -perm -u+x | head -n 1)
cd "$dir"
SDL_AUDIODRIVER=dummy TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} \
  "$binary" "$@"
