#!/usr/bin/env bash
# Plays the game by itself for MINUTES minutes: scripts/soak.sh MINUTES [SEED]
#
# Runs the built runner (build/release by default; SOAK_BUILD names another build folder)
# on its data file with SDL's offscreen video and dummy audio, the soak driver on
# (src/platform/soak.h): seeded bursts of keys and gamepad buttons through the runner's
# own input, and a CSV row of the runtime's figures every SOAK_INTERVAL seconds (60 by
# default; Debian's python3 with python3-matplotlib judges and plots). Writes soak.csv, soak.png (the figures over time) and runner.log into
# SOAK_OUT (soak-results/seed<SEED>-<MINUTES>m by default). SOAK_RUNNER_PREFIX runs the
# runner under another command (say "env LD_DEBUG=files", or "env TW_SOAK_HEAP_PROFILE=1"
# in the sanitizer build for the live heap by allocation stack beside every row).
# SOAK_SUITE_RUNNER=1 plays on the build's pelmont_soak instead (the sanitizer test
# build makes it; tests/support/soak_runner.cpp), as the suite's soak does: its main
# thread skips its sleeps, so the minutes are the game's, every frame wait as in real
# play, taking only the time of the steps, and it rasterizes nothing.
#
# TW_SOAK_RACES_FROM=SECONDS holds the driver out of races until then (src/platform/soak.h).
#
# Fails, saying why, when the runner crashed or hung, an error reached the error window,
# a sanitizer reported, or memory or a handle count did not level off (the rule is in
# scripts/soak_report.py).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:?usage: scripts/soak.sh MINUTES [SEED]}
seed=${2:-1}
build=$(cd "${SOAK_BUILD:-$top/build/release}" && pwd)
interval=${SOAK_INTERVAL:-60}
out=${SOAK_OUT:-$PWD/soak-results/seed$seed-${minutes}m}
runner=$build/bin/pelmont pace=()
if [ "${SOAK_SUITE_RUNNER:-}" = 1 ]; then
  # No margin of the frame wait spent busy on the clock: the wait itself is skipped.
  runner=$build/bin/pelmont_soak pace=(-sleepmargin 0)
fi
game=$build/bin/data/game.ios
[ -x "$runner" ] && [ -f "$game" ] || { echo "soak: no runner or game data in $build/bin (build $(basename "$runner") and runner_resources)" >&2; exit 2; }

mkdir -p "$out"
csv=$out/soak.csv log=$out/runner.log
rm -f "$csv" "$log" "$out/soak.png"
# A save area of its own, so the run starts from a fresh profile and leaves no trace.
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT

# The game may host on its fixed LAN port: a LAN test of another build waits for this
# lock (tests/game/lan_fixture.h), and this run for one of theirs. A run in a network
# namespace of its own (unshare -n) has a port of its own: SOAK_PORT_LOCK names another
# lock file for it, so that two soaks can run side by side.
exec 9>"${SOAK_PORT_LOCK:-/tmp/pelmont-lan-port.lock}"
flock 9

seconds=$(python3 -c "print(int(float('$minutes') * 60))")
# In the sanitizer build LeakSanitizer reports what is left at the exit.
env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$save" XDG_CONFIG_HOME="$save" \
    TW_SOAK_SECONDS="$seconds" TW_SOAK_SEED="$seed" TW_SOAK_CSV="$csv" TW_SOAK_INTERVAL="$interval" \
    ${SOAK_RUNNER_PREFIX:-} "$runner" -game "$game" "${pace[@]}" >"$log" 2>&1 &
pid=$!

# The watchdog: a run that writes no row for three intervals and two minutes (ten
# minutes before its first row: a sanitizer build starts slowly on a busy machine), or
# outlives its length by half again plus ten minutes, is hung. Judged by the rows the
# runner writes, never by how fast it steps.
hung=""
begun=$(date +%s)
limit=$((seconds + seconds / 2 + 600))
quiet=$(python3 -c "print(int(3 * float('$interval') + 120))")
while kill -0 "$pid" 2>/dev/null; do
  sleep 5
  now=$(date +%s)
  last=$begun allowed=600
  if [ "$(wc -l <"$csv" 2>/dev/null || echo 0)" -ge 2 ]; then
    last=$(stat -c %Y "$csv") allowed=$quiet
  fi
  # Its outcome line written, the runner is ending and writes no more rows: the leak
  # check's scan of the heap took three minutes at a quarter of a core. Only the whole
  # run's bound holds then.
  if grep -q '^# ' "$csv" 2>/dev/null; then
    allowed=$limit
  fi
  if [ $((now - begun)) -gt "$limit" ] || [ $((now - last)) -gt "$allowed" ]; then
    hung="no progress for $((now - last)) s after $((now - begun)) s"
    # An aborting runner leaves its stack in the log (the sanitizers print it).
    kill -ABRT "$pid" 2>/dev/null || true
    sleep 10
    kill -KILL "$pid" 2>/dev/null || true
    break
  fi
done
status=0
wait "$pid" || status=$?

args=(--csv "$csv" --log "$log" --status "$status" --png "$out/soak.png" --minutes "$minutes")
[ -n "$hung" ] && args+=(--hung "$hung")
exec /usr/bin/python3 "$top/scripts/soak_report.py" "${args[@]}"
