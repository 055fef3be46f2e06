#!/usr/bin/env python3
"""A rollback relay server for tests, written from the relay protocol's description.

Players send peer messages here; each is forwarded to the player in its destination
slot (byte 4) with byte 0 replaced by the sender's slot. Relay messages ("bvxrelay")
are answered: pings get pongs, reliable messages get acknowledgements, a room is
formed once --players players asked for it (room size --room), start-game goes out
when all of them asked to start, a later request-info joins the running game at a
frame no earlier than --join-frame (the first player is asked for that frame's
state, or with --state-before-join the frame before's, which is passed on to the
joiner), chat is passed on, and checksum reports
are kept. With --forge-drop FROM,TO,PLAYER,AFTER it plays a hostile player: the input
messages from slot FROM to slot TO starting at frame AFTER or later say that PLAYER
disconnected at frame 0 (in a newer generation, so the frame is taken as it stands). Prints "PORT <n>", serves until standard input closes, then writes the
checksum report as JSON to --report.
"""
import argparse
import json
import os
import select
import socket
import struct
import sys
import time

MAGIC = b"bvxrelay"
HEAD = MAGIC + bytes([1, 8, 0])

REQUEST_INFO, REJECTED, RESPONSE_INFO, PING, PONG, MSG_ACK = 1, 2, 3, 4, 5, 6
START_REQUEST, START_GAME, END_GAME, CHECKSUM, CHAT, PREFS = 7, 8, 9, 10, 11, 12
DROP_PLAYER, PLAYER_DROPPED, JOIN_PLAYER, FRAME_REPORT, STATE_REQUESTED, STATE_RESPONSE = 13, 14, 15, 16, 17, 18
UNRELIABLE = {PING, PONG, MSG_ACK, FRAME_REPORT}
INPUT = 3                  # the peer messages' input type
RESEND_SECONDS = 0.03


class Client:
    def __init__(self, addr, slot):
        self.addr = addr
        self.slot = slot
        self.next_id = 0
        self.unacked = {}          # id -> [bytes, last send time]
        self.seen = set()          # reliable ids already handled
        self.order = {6: 0, 7: 0}  # next sequence per ordering key
        self.asked_start = False


class Relay:
    def __init__(self, args):
        self.args = args
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.setblocking(False)
        self.clients = {}          # addr -> Client
        self.by_slot = {}
        self.waiting = []          # request-info senders before the room forms
        self.room_formed = False
        self.started = False
        self.max_frame = -1
        self.checksums = {}        # frame -> {slot: checksum}
        self.joiner = None         # slot waiting for a state
        self.forwarded = 0

    def mask(self):
        m = 0
        for slot in self.by_slot:
            m |= 1 << slot
        return m

    def send_reliable(self, client, mtype, payload):
        msg = HEAD + bytes([mtype]) + struct.pack("<I", client.next_id) + payload
        client.unacked[client.next_id] = [msg, time.monotonic()]
        client.next_id += 1
        self.sock.sendto(msg, client.addr)

    def send_unreliable(self, addr, mtype, payload):
        self.sock.sendto(HEAD + bytes([mtype]) + struct.pack("<I", 0) + payload, addr)

    def response_info(self, client, late_frame, mask):
        payload = struct.pack("<BBii", self.args.room, client.slot, late_frame, mask)
        self.send_reliable(client, RESPONSE_INFO, payload)

    def on_request_info(self, addr):
        if addr in self.clients:
            return
        slot = len(self.clients)
        if slot >= self.args.room:
            self.send_reliable(Client(addr, -1), REJECTED, bytes([0]) + bytes(256))
            return
        client = Client(addr, slot)
        self.clients[addr] = client
        self.by_slot[slot] = client
        if not self.room_formed:
            self.waiting.append(client)
            if len(self.waiting) == self.args.players:
                self.room_formed = True
                for c in self.waiting:
                    self.response_info(c, -1, self.mask())
            return
        frame = max(self.args.join_frame, self.max_frame + 60)
        for other in self.by_slot.values():
            if other is not client:
                self.send_reliable(other, JOIN_PLAYER, struct.pack("<Bi", slot, frame))
        self.joiner = client
        asked = frame - 1 if self.args.state_before_join else frame
        self.send_reliable(self.by_slot[0], STATE_REQUESTED, struct.pack("<i", asked))
        self.response_info(client, frame, self.mask())

    def on_start_request(self, client):
        client.asked_start = True
        if self.started or not all(c.asked_start for c in self.waiting):
            return
        self.started = True
        for c in self.waiting:
            self.send_reliable(c, START_GAME, struct.pack("<ii", self.mask(), c.order[7]))
            c.order[7] += 1

    def on_relay(self, data, addr):
        if len(data) < 16:
            return
        mtype = data[11]
        (mid,) = struct.unpack_from("<I", data, 12)
        if mtype == PING:
            self.send_unreliable(addr, PONG, data[16:24].ljust(8, b"\0"))
            return
        client = self.clients.get(addr)
        if mtype == MSG_ACK:
            if client and len(data) >= 20:
                client.unacked.pop(struct.unpack_from("<I", data, 16)[0], None)
            return
        if mtype == FRAME_REPORT:
            if len(data) >= 20:
                self.max_frame = max(self.max_frame, struct.unpack_from("<i", data, 16)[0])
            return
        self.send_unreliable(addr, MSG_ACK, struct.pack("<I", mid))
        if mtype == REQUEST_INFO:
            self.on_request_info(addr)
            return
        if client is None or mid in client.seen:
            return
        client.seen.add(mid)
        if mtype == START_REQUEST:
            self.on_start_request(client)
        elif mtype == CHECKSUM and len(data) >= 24:
            frame, checksum = struct.unpack_from("<ii", data, 16)
            self.checksums.setdefault(frame, {})[client.slot] = checksum
        elif mtype == CHAT and len(data) >= 28 + 128:
            _, to, _ = struct.unpack_from("<iii", data, 16)
            for other in self.by_slot.values():
                if other is client or (to >= 0 and other.slot != to):
                    continue
                payload = struct.pack("<iii", client.slot, to, other.order[6]) + data[28:28 + 128]
                other.order[6] += 1
                self.send_reliable(other, CHAT, payload)
        elif mtype == STATE_RESPONSE and self.joiner is not None:
            self.send_reliable(self.joiner, STATE_RESPONSE, data[16:])
            self.forwarded += 1

    def on_peer(self, data, addr):
        client = self.clients.get(addr)
        if client is None or len(data) < 12:
            return
        target = self.by_slot.get(data[4])
        if target is None:
            return
        data = self.forged(client.slot, data)
        self.sock.sendto(bytes([client.slot]) + data[1:], target.addr)

    def forged(self, sender, data):
        forge = self.args.forge_drop
        if forge is None or len(data) < 12 + 51 or data[9] != INPUT:
            return data
        source, target, player, after = forge
        (start_frame,) = struct.unpack_from("<I", data, 12 + 36)
        if sender != source or data[4] != target or start_frame < after:
            return data
        (word,) = struct.unpack_from("<i", data, 12 + player * 8)
        forged = bytearray(data)
        struct.pack_into("<Ii", forged, 12 + player * 8, ((((word >> 1) + 1) << 1) | 1) & 0xFFFFFFFF, 0)
        return bytes(forged)

    def resend(self):
        now = time.monotonic()
        for client in list(self.clients.values()):
            for entry in client.unacked.values():
                if now - entry[1] >= RESEND_SECONDS:
                    self.sock.sendto(entry[0], client.addr)
                    entry[1] = now

    def serve(self):
        print("PORT %d" % self.sock.getsockname()[1], flush=True)
        stdin = sys.stdin.fileno()
        end = time.monotonic() + self.args.seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.sock, stdin], [], [], 0.01)
            if stdin in ready and not os.read(stdin, 1024):
                break
            if self.sock in ready:
                for _ in range(256):
                    try:
                        data, addr = self.sock.recvfrom(2048)
                    except BlockingIOError:
                        break
                    if data[:8] == MAGIC:
                        self.on_relay(data, addr)
                    else:
                        self.on_peer(data, addr)
            self.resend()

    def report(self):
        compared = 0
        mismatches = []
        for frame, by_slot in sorted(self.checksums.items()):
            if len(by_slot) < 2:
                continue
            compared += 1
            if len(set(by_slot.values())) != 1:
                mismatches.append([frame, by_slot])
        slots_per_frame = {str(f): sorted(s) for f, s in self.checksums.items()}
        with open(self.args.report, "w") as out:
            json.dump({"compared": compared, "mismatches": mismatches, "max_frame": self.max_frame,
                       "state_slices": self.forwarded, "slots": slots_per_frame}, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--room", type=int, default=2)
    parser.add_argument("--players", type=int, default=2)
    parser.add_argument("--join-frame", type=int, default=500)
    parser.add_argument("--state-before-join", action="store_true")
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--report", default=os.devnull)
    parser.add_argument("--forge-drop", type=lambda t: [int(v) for v in t.split(",")], default=None)
    args = parser.parse_args()
    relay = Relay(args)
    relay.serve()
    relay.report()


if __name__ == "__main__":
    main()
