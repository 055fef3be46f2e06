#!/usr/bin/python3
"""A reliable-UDP peer written from the protocol's description alone, behind a lossy relay.

    rely_peer.py RUNNER_PORT READY_FILE [COUNT] [LOSS] [SEED]

One process, one thread: a relay socket on 127.0.0.1 that the runner sends to and
hears from, which forwards between the runner and the peer's own socket and drops
datagrams in both directions with a seeded random generator (LOSS, 0.2 by default);
and the peer, which sends COUNT reliable packets b"p0", b"p1", ... to the relay while
taking the runner's. The relay's port goes to READY_FILE once everything listens.

The peer follows the description: the JAMCRC check value, types 0, 1 and 2, one process-wide
id counter for data and acknowledgements, a 255-slot ring of received ids per peer
(duplicates are dropped and never acknowledged again), acknowledgements every 1.0 s
that are themselves reliable (recorded and acknowledged like data), a resend list in
order of last sending walked once per tick, at most one successful resend a tick,
resend time 3.0 s, no retry limit. Beyond it only what a test needs: it sends
a new packet only while its oldest unacknowledged one is fewer than WINDOW ids back,
so that no duplicate can outlive the receiver's 255-id memory.

The exchange ends once the peer holds all COUNT of the runner's packets and all its
own are acknowledged. Then the relay stops dropping, SETTLE seconds pass for what was
in flight, and for OBSERVE seconds every datagram through the relay is logged. The
last line printed is a JSON report.
"""
import json
import random
import select
import socket
import struct
import sys
import time
import zlib

RESEND_TIME = 3.0
ACK_INTERVAL = 1.0
RING = 255
WINDOW = 200
SETTLE = 4.5
OBSERVE = 7.0
LIMIT = 150.0  # seconds: the whole run gives up after this


def check_value(datagram):
    """CRC-32/JAMCRC over offsets 4 to the end: zlib's CRC-32 without its final inversion."""
    return zlib.crc32(datagram[4:]) ^ 0xFFFFFFFF


def make(kind, ident, body):
    rest = bytes([kind, 0, 0, 0]) + struct.pack("<I", ident) + body
    return struct.pack("<I", check_value(b"\0\0\0\0" + rest)) + rest


class Peer:
    def __init__(self, sock):
        self.sock = sock
        self.next_id = 1
        self.peers = {}        # address -> {'ids', 'first', 'next', 'last'}
        self.resend = []       # [id, kind, datagram, address, time], oldest sending first
        self.delivered = []
        self.duplicates = 0
        self.bad = 0

    def now(self):
        return time.monotonic()

    def send_new(self, kind, body, address):
        ident = self.next_id
        self.next_id += 1
        datagram = make(kind, ident, body)
        try:
            self.sock.sendto(datagram, address)
        except OSError:
            pass  # a failed first send still queues the packet
        self.resend.append([ident, kind, datagram, address, self.now()])

    @staticmethod
    def pending(record):
        f, n = record["first"], record["next"]
        return n - f if n >= f else n + RING - f

    def acknowledge(self, address, record):
        ids, i = [], record["first"]
        while i != record["next"]:
            ids.append(record["ids"][i])
            i = 0 if i == RING - 1 else i + 1
        if not ids:
            return
        self.send_new(2, b"".join(struct.pack("<I", x) for x in ids), address)
        record["first"] = record["next"]
        record["last"] = self.now()

    def ack_add(self, address, ident):
        record = self.peers.get(address)
        if record is None:
            record = {"ids": [0] * RING, "first": 0, "next": 1, "last": self.now()}
            record["ids"][0] = ident
            self.peers[address] = record
            return True
        if ident in record["ids"]:
            self.duplicates += 1
            return False
        record["ids"][record["next"]] = ident
        record["next"] = 0 if record["next"] == RING - 1 else record["next"] + 1
        if self.pending(record) == RING - 1:
            self.acknowledge(address, record)
        return True

    def receive(self, data, address):
        if len(data) < 8 or (data[4] != 0 and len(data) < 12):
            self.bad += 1
            return
        if struct.unpack("<I", data[:4])[0] != check_value(data):
            self.bad += 1
            return
        kind = data[4]
        if kind == 0:
            self.delivered.append(data[8:])
        elif kind == 1:
            if self.ack_add(address, struct.unpack("<I", data[8:12])[0]):
                self.delivered.append(data[12:])
        elif kind == 2:
            if not self.ack_add(address, struct.unpack("<I", data[8:12])[0]):
                return
            for at in range(12, len(data) - 3, 4):
                acked = struct.unpack("<I", data[at:at + 4])[0]
                for i, entry in enumerate(self.resend):
                    if entry[0] == acked:
                        del self.resend[i]
                        break
        else:
            self.bad += 1

    def tick(self):
        for address, record in self.peers.items():
            if self.now() - record["last"] > ACK_INTERVAL and self.pending(record) > 0:
                self.acknowledge(address, record)
        now = self.now()
        while self.resend:
            entry = self.resend[0]
            if now - entry[4] <= RESEND_TIME:
                return
            del self.resend[0]
            try:
                self.sock.sendto(entry[2], entry[3])
            except OSError:
                continue
            entry[4] = now
            self.resend.append(entry)
            return


def main():
    runner = ("127.0.0.1", int(sys.argv[1]))
    ready = sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    loss = float(sys.argv[4]) if len(sys.argv) > 4 else 0.2
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 95
    relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay.bind(("127.0.0.1", 0))
    own = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    own.bind(("127.0.0.1", 0))
    for s in (relay, own):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        s.setblocking(False)
    relay_address, own_address = relay.getsockname(), own.getsockname()
    drop = {"to_peer": random.Random(seed), "to_runner": random.Random(seed + 1)}
    dropped = {"to_peer": 0, "to_runner": 0}
    peer = Peer(own)
    with open(ready + ".tmp", "w") as f:
        f.write(str(relay_address[1]))
    import os
    os.rename(ready + ".tmp", ready)

    start = time.monotonic()
    phase, phase_start, exchange_seconds = "exchange", start, None
    observed = []              # (direction, kind, id) of every datagram in the observe window
    sent = 0
    while True:
        now = time.monotonic()
        if now - start > LIMIT:
            phase = "gave up"
            break
        if phase == "exchange":
            if (sent == count and len(set(peer.delivered)) >= count
                    and not any(e[1] == 1 for e in peer.resend)):
                phase, phase_start, exchange_seconds = "settle", now, now - start
        elif phase == "settle" and now - phase_start > SETTLE:
            phase, phase_start = "observe", now
        elif phase == "observe" and now - phase_start > OBSERVE:
            break
        # The test's flow control: new packets only within WINDOW ids of the oldest unacknowledged.
        oldest = min((e[0] for e in peer.resend), default=peer.next_id)
        while sent < count and peer.next_id - oldest < WINDOW:
            peer.send_new(1, b"p%d" % sent, relay_address)
            sent += 1
        readable, _, _ = select.select([relay, own], [], [], 0.002)
        for s in readable:
            while True:
                try:
                    data, source = s.recvfrom(65536)
                except BlockingIOError:
                    break
                if s is own:
                    peer.receive(data, source)
                    continue
                direction = "to_peer" if source == runner else ("to_runner" if source == own_address else None)
                if direction is None:
                    continue
                if phase == "observe" and len(data) >= 12:
                    observed.append((direction, data[4], struct.unpack("<I", data[8:12])[0]))
                if phase == "exchange" and drop[direction].random() < loss:
                    dropped[direction] += 1
                    continue
                relay.sendto(data, own_address if direction == "to_peer" else runner)
        peer.tick()

    report = {"phase": phase, "exchange_seconds": exchange_seconds, "delivered": len(peer.delivered),
              "unique": len(set(peer.delivered)),
              "expected": sorted(set(peer.delivered)) == sorted(b"r%d" % i for i in range(count)),
              "duplicates_dropped": peer.duplicates, "bad": peer.bad, "dropped": dropped,
              "pending_data": sum(1 for e in peer.resend if e[1] == 1)}
    for direction in ("to_peer", "to_runner"):
        acks = [i for d, k, i in observed if d == direction and k == 2]
        report[direction] = {"acks": len(acks), "acks_resent": len(acks) - len(set(acks)),
                             "data": sum(1 for d, k, i in observed if d == direction and k == 1)}
    print(json.dumps(report, sort_keys=True), flush=True)


if __name__ == "__main__":
    main()
