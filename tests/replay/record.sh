#!/bin/sh
# Records the game's replays anew after an intended change of the game's behaviour: the
# pilots of tests/replay/replay_session.cpp drive the game under "-record", and
# tests/replay/<name>.keys.gz, .ini, .frame and _last_frame.png are rewritten and played
# back once; then each is played three times more to show that it holds.
#   tests/replay/record.sh [BUILD_DIR] [NAME]   (default build/test, every replay)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/test}
if [ $# -ge 2 ]; then export TW_REPLAY_ONLY="$2"; fi
cmake --build "$build" --target replay_tests -- -j3
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
TW_REPLAY_RECORD=1 "$build/bin/replay_tests" --gtest_filter='Replay.*'
for run in 1 2 3; do
    echo "replay check $run of 3"
    "$build/bin/replay_tests" --gtest_filter='Replay.*'
done
git -C "$root" status --short tests/replay
