#!/usr/bin/env bash
# Builds a suite with ThreadSanitizer (no AddressSanitizer) in build/tsan and runs the
# tests whose threads share data:
#   scripts/tsan.sh [core|audio|runner|gfx] [test arguments...]
# core (the default): the collector's and the instances' tests, where the collector
#   thread's handshake shares script objects;
# audio: the audio engine's tests, where the render thread, the decoding workers, the
#   group loaders and the host thread share sources, queues and the ledger;
# runner: the runner loop's tests (the whole life of a game, the main loop's ticks,
#   the game step), where job workers run and request records are completed on
#   worker threads while the asynchronous stage walks them;
# gfx: the texture load manager's tests, where decoding workers and HTTP transfers
#   hand their results to requests that the main thread advances.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${TW_BUILD_DIR:-$top/build/tsan}"
suite=${1:-core}
[ $# -gt 0 ] && shift

case "$suite" in
  core)  target=core_tests;  args=(--gtest_filter='GC*:Instance*') ;;
  audio) target=audio_tests; args=(); export SDL_AUDIODRIVER=dummy ;;
  runner) target=runner_tests; args=(--gtest_filter='GameStep*:MainLoop*:StartUp*') ;;
  gfx)   target=gfx_tests;   args=(--gtest_filter='TextureLoad*'); export SDL_VIDEODRIVER=offscreen ;;
  *) echo "unknown suite: $suite (core, audio, runner or gfx)" >&2; exit 2 ;;
esac

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_TESTS=ON -DTW_SYSTEM_ALLOC=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g -O1" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
fi
cmake --build "$dir" --target "$target" -- -j"$(nproc)"

cd "$dir"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} \
  "$dir/bin/$target" "${args[@]}" "$@"
