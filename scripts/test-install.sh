#!/usr/bin/env bash
# scripts/test-install.sh BUILD_DIR SOURCE_DIR: installs a release build into a scratch
# prefix and checks what a desktop and a game developer get from it: the desktop entry
# and the AppStream metainfo validate, the icons have their sizes, the installed game
# starts and reaches its main loop, and the examples build out of tree against the
# installed kit and run, and breakout is played.
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
id=org.pelmont.Pelmont
export XDG_DATA_HOME=$work/data SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

fail() { echo "test-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not validate"
for size in 256 128 64 48 32 16; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  got=$(/usr/bin/identify -format '%wx%h' "$icon") || fail "no icon $icon"
  [ "$got" = "${size}x${size}" ] || fail "$icon is $got"
done

# runs PROGRAM for a few seconds and wants its main loop reached, and SIGTERM to end it
# (status 124; 137 when it had to be killed)
runs() {
  local log=$work/$(basename "$1")$#.log status=0
  timeout -k 10 5 "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { cat "$log" >&2; fail "$* ended with status $status, not by SIGTERM"; }
  grep -q "Entering main loop." "$log" || { cat "$log" >&2; fail "$1 never reached its main loop"; }
  if grep -q "has no compiled code" "$log"; then cat "$log" >&2; fail "$1 lacks code its game names"; fi
}
runs "$prefix/bin/pelmont"
runs "$prefix/bin/pelmont" -headless -runTest    # without the splash waits, within the time allowed

# builds examples/NAME out of tree against the installed kit
example() {
  local name=$1
  cmake -S "$top/examples/$name" -B "$work/$name" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    >"$work/$name-configure.log" 2>&1 || { cat "$work/$name-configure.log" >&2; fail "examples/$name does not configure"; }
  cmake --build "$work/$name" >"$work/$name-build.log" 2>&1 || { cat "$work/$name-build.log" >&2; fail "examples/$name does not build"; }
}
# hello's link record is made from its manifest and its sources' declarations;
# hello_by_hand writes its own.
example hello
runs "$work/hello/hello_bin/hello"
# what a native module binds to by name is exported by a runner linked from the kit
exported=$(nm -D --defined-only "$work/hello/hello_bin/hello")
for call in dsMapCreate bufferGetContents extOptGetString extGetVersion QuenforGamepadHostServices; do
  grep -qw "$call" <<<"$exported" || fail "hello does not export $call"
done
example hello_by_hand
runs "$work/hello_by_hand/hello_by_hand_bin/hello_by_hand"

# Breakout played on an X server of its own: the right arrow held moves the paddle
# right (its pixels, found in screenshots before and after), and the ball, launched at
# the bricks, takes one (the score the brick's handler reports).
example breakout
exec {xfd}<> <(:)
Xvfb -displayfd "$xfd" -screen 0 640x480x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 10 display <&"$xfd" || fail "Xvfb did not start"
export DISPLAY=:$display
SDL_VIDEODRIVER=x11 "$work/breakout/breakout_bin/breakout" >"$work/breakout.log" 2>&1 &
game=$!
trap 'kill $game $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --class '^breakout$' | head -n 1) ||
  { cat "$work/breakout.log" >&2; fail "breakout shows no window"; }
# the paddle's left edge: the leftmost column of its colour in a screenshot
paddle() {
  import -window "$window" "$work/$1.png"
  /usr/bin/python3 -c 'import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
xs = [x for x in range(im.width) for y in range(im.height) if im.getpixel((x, y)) == (80, 220, 255)]
print(min(xs) if xs else -1)' "$work/$1.png"
}
# the window stays black until the game's first frame
before=-1
for _ in $(seq 40); do
  before=$(paddle before)
  [ "$before" -lt 0 ] || break
  sleep 0.5
done
xdotool keydown Right; sleep 0.5; xdotool keyup Right
after=$(paddle after)
[ "$before" -ge 0 ] && [ "$after" -gt "$before" ] || fail "the paddle stood at $before and then at $after"
for _ in $(seq 50); do grep -q '^score 10$' "$work/breakout.log" && break; sleep 0.1; done
grep -q '^score 10$' "$work/breakout.log" || { cat "$work/breakout.log" >&2; fail "no brick was taken"; }
kill $game $xvfb 2>/dev/null || true

# The game's own runner has none of hello's code: it says so for each of hello's three handlers.
timeout 5 "$prefix/bin/pelmont" -game "$work/hello/hello_bin/data/game.ios" >"$work/mismatch.log" 2>&1 || true
warned=$(grep -c 'of the game file has no compiled code in this runner' "$work/mismatch.log" || true)
[ "$warned" -eq 3 ] || { cat "$work/mismatch.log" >&2; fail "$warned warnings for hello's 3 handlers the game lacks"; }
echo "test-install: the installed game, desktop files and examples check out"
