#!/usr/bin/env python3
"""Writes the seeds of the rollback harnesses: fuzz/corpus/rollback_peer_msg/ and
fuzz/corpus/rollback_relay_msg/. Each seed is a run of datagrams, each a 16-bit
length and a flag byte before its bytes."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, datagrams):
    path = os.path.join(HERE, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), 'wb') as f:
        for flags, data in datagrams:
            f.write(struct.pack('<HB', len(data), flags) + data)


def peer(mtype, payload, seq=0, magic=0x1234):
    return struct.pack('<IBHHBBB', 0, 0, magic, seq, mtype, 1, 0) + payload


def bits_lsb(fields):
    """Fields (value, width) packed least significant bit first."""
    out, at = bytearray(), 0
    for value, width in fields:
        for i in range(width):
            if at // 8 >= len(out):
                out.append(0)
            if (value >> i) & 1:
                out[at // 8] |= 1 << (at % 8)
            at += 1
    return bytes(out), at


def input_msg(seq, generation, start, inputs, size=2):
    fields, prev = [], bytes(size)
    for cur in inputs:
        if cur == prev:
            fields.append((0, 1))
        else:
            fields += [(1, 1), (2, 2)] + [(b, 8) for b in cur]
        prev = cur
    stream, count = bits_lsb(fields)
    status = b''.join(struct.pack('<Ii', 0, -1) for _ in range(4))
    head = status + struct.pack('<iiiiHB', generation, start, 0, 10, count, size)
    return peer(3, head + stream, seq)


sync_replies = [(1, peer(2, struct.pack('<I', 0), seq=i)) for i in range(5)]
write('rollback_peer_msg', 'handshake', [(0, peer(1, struct.pack('<IHB', 77, 0, 0)))] + sync_replies)
write('rollback_peer_msg', 'inputs', sync_replies + [
    (3, input_msg(5, 0, 0, [b'\x01\x02', b'\x01\x02', b'\x03\x00'])),
    (1, input_msg(6, 0, 1, [b'\x01\x02', b'\x03\x00', b'\xff\xff'])),
    (5, input_msg(7, 4, 4, [b'\x10\x00'])),
])
write('rollback_peer_msg', 'reports', sync_replies + [
    (1, peer(4, struct.pack('<bbI', 60, 2, 1000), 5)),
    (1, peer(5, struct.pack('<I', 0), 6)),
    (1, peer(6, b'', 7)),
    (3, peer(7, struct.pack('<ii', 0, 3), 8)),
    (1, peer(3, b'\0' * 51, 0xFFF0)),
])
write('rollback_peer_msg', 'short', [(1, peer(3, b'\0' * 20)), (0, b'\x00' * 11), (0, peer(9, b''))])


def relay(mtype, mid, payload):
    return b'bvxrelay' + bytes([1, 8, 0, mtype]) + struct.pack('<I', mid) + payload


pongs = [(1, relay(5, 0, struct.pack('<Q', 0))) for _ in range(4)]
write('rollback_relay_msg', 'room', pongs + [
    (1, relay(3, 0, struct.pack('<BBii', 2, 1, -1, 0))),
    (1, relay(8, 1, struct.pack('<ii', 3, 0))),
    (1, relay(6, 0, struct.pack('<i', 0))),
])
write('rollback_relay_msg', 'rejected', pongs + [(1, relay(2, 0, bytes([4]) + b'old version'.ljust(256, b'\0')))])
write('rollback_relay_msg', 'ordered', [
    (0, relay(11, 5, struct.pack('<iii', 1, -1, 1) + b'second'.ljust(128, b'\0'))),
    (0, relay(11, 4, struct.pack('<iii', 1, -1, 0) + b'first'.ljust(128, b'\0'))),
    (0, relay(11, 4, struct.pack('<iii', 1, -1, 0) + b'first'.ljust(128, b'\0'))),
    (0, relay(12, 6, struct.pack('<iii', 0, 0, 3) + b'abc')),
    (0, relay(13, 7, struct.pack('<i', 1))),
    (0, relay(15, 8, struct.pack('<Bi', 1, 900))),
    (0, relay(17, 9, struct.pack('<i', -1))),
    (0, relay(9, 10, b'bye'.ljust(256, b'\0'))),
])
state = bytes(range(256)) * 10
slices = [state[i:i + 1000] for i in range(0, 2500, 1000)]
write('rollback_relay_msg', 'state', [
    (0, relay(18, 20 + i, struct.pack('<BBBiii', 0, 3, i, len(s), 600, 0) + s)) for i, s in [(2, slices[2]), (0, slices[0]), (1, slices[1])]
] + [(0, relay(18, 30, struct.pack('<BBBiii', 1, 3, 7, 1000, 600, 0)))])
