#!/bin/sh
# Two games racing over the LAN link on this machine, as two players would: each in
# its own X server (Xvfb), the host in a network namespace of its own so that a relay
# (lan_relay.py) can sit between them on 127.0.0.1:26550 and log every frame. The keys
# are typed with xdotool; screenshots and the relay's log land in the output folder.
# Needs root (the namespace), Xvfb, xdotool and ImageMagick's import.
# Usage: scripts/lan_two_games.sh [pelmont binary] [output folder]
set -eu
bin=$(realpath "${1:-build/test/bin/pelmont}")
out=${2:-/tmp/lan_two_games}
game=$(dirname "$bin")/data/game.ios
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/host" "$out/guest"
ns=lan_host_$$

cleanup() {
    for f in host guest relay xhost xguest; do
        [ -f "$out/$f.pid" ] && kill "$(cat "$out/$f.pid")" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up
Xvfb :193 -screen 0 1280x800x24 >/dev/null 2>&1 & echo $! >"$out/xhost.pid"
Xvfb :194 -screen 0 1280x800x24 >/dev/null 2>&1 & echo $! >"$out/xguest.pid"
sleep 2
ip netns exec "$ns" env DISPLAY=:193 XDG_DATA_HOME="$out/host" SDL_AUDIODRIVER=dummy "$bin" -game "$game" -noaudio \
    >"$out/host.log" 2>&1 & echo $! >"$out/host.pid"
DISPLAY=:194 XDG_DATA_HOME="$out/guest" SDL_AUDIODRIVER=dummy "$bin" -game "$game" -noaudio \
    >"$out/guest.log" 2>&1 & echo $! >"$out/guest.pid"
/usr/bin/python3 "$here/lan_relay.py" "/var/run/netns/$ns" "$out/relay.log" >"$out/relay.out" 2>&1 &
echo $! >"$out/relay.pid"
sleep 20

# keys DISPLAY KEY...: each held 120 ms, 400 ms apart, into the game's window
keys() {
    d=$1; shift
    w=$(DISPLAY=:$d xwininfo -root -tree | grep -o '0x[0-9a-f]* "FLINTOP' | cut -d' ' -f1)
    DISPLAY=:$d xdotool windowfocus --sync "$w" 2>/dev/null || true
    for k in "$@"; do
        DISPLAY=:$d xdotool keydown "$k"; sleep 0.12; DISPLAY=:$d xdotool keyup "$k"; sleep 0.4
    done
}
shot() { DISPLAY=:193 import -window root "$out/host_$1.png"; DISPLAY=:194 import -window root "$out/guest_$1.png"; }

keys 193 Down Down Down Return; sleep 1.5; keys 193 Return                # title -> LAN -> host
keys 194 Down Down Down Return; sleep 1.5
keys 194 Down Return BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
    BackSpace 1 2 7 period 0 period 0 period 1 Return                   # type the host's address
shot lobby
keys 194 Down Return                                                     # join
sleep 1
DISPLAY=:193 xdotool keydown z; DISPLAY=:194 xdotool keydown z            # both hold the gas
sleep 6; shot race
DISPLAY=:193 xdotool keyup z; DISPLAY=:194 xdotool keyup z
sleep 25; shot result
keys 193 Return; keys 194 Return                                          # leave: the link says bye
sleep 2
echo "frames: $(grep -c 'kind 4' "$out/relay.log") state, $(grep -vc 'kind 4' "$out/relay.log") other"
grep -v 'kind 4' "$out/relay.log"
