#!/usr/bin/env python3
"""Writes the seeds of the framing and reliable-datagram harnesses:
fuzz/corpus/packet_framing/ and fuzz/corpus/reliable_udp/."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def framed(payload):
    return struct.pack('<III', 0xDEADC0DE, 12, len(payload)) + payload


def reliable(kind, ident, body, good=True):
    rest = bytes([kind, 0, 0, 0]) + (struct.pack('<I', ident) if kind else b'') + body
    check = zlib.crc32(rest) ^ 0xFFFFFFFF
    return struct.pack('<I', check if good else check ^ 1) + rest


def write(folder, name, data):
    path = os.path.join(HERE, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), 'wb') as f:
        f.write(data)


answer = struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0)
# limit byte, read-size byte, then the stream
write('packet_framing', 'handshake_then_packets', bytes([10, 0]) + answer + framed(b'hello') + framed(b'') + framed(b'ab'))
write('packet_framing', 'one_byte_reads', bytes([10, 0]) + framed(b'split into single bytes'))
write('packet_framing', 'oversize', bytes([0, 7]) + answer + framed(b'x' * 100) + framed(b'after'))
write('packet_framing', 'malformed_header', bytes([10, 3]) + answer + struct.pack('<III', 0xDEADC0DE, 16, 2) + b'zz')
write('packet_framing', 'debugger_packet', bytes([10, 63]) + answer + struct.pack('<IIII', 0xBE11C0DE, 44, 16, 7))
write('packet_framing', 'negative_length', bytes([10, 5]) + answer + struct.pack('<IIi', 0xDEADC0DE, 12, -1))
write('packet_framing', 'wrong_answer', bytes([10, 1]) + struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 17, 0))

# odd first byte: the harness puts the right check value in
write('reliable_udp', 'data', b'\x00' + reliable(1, 1, b'payload'))
write('reliable_udp', 'duplicate', b'\x00' + reliable(1, 5, b'again') + reliable(1, 5, b'again'))
write('reliable_udp', 'unreliable', b'\x00' + reliable(0, 0, b'plain'))
write('reliable_udp', 'ack_list', b'\x00' + reliable(2, 3, struct.pack('<III', 1, 2, 3)))
write('reliable_udp', 'bad_check', b'\x00' + reliable(1, 2, b'broken', good=False))
write('reliable_udp', 'unknown_type', b'\x00' + reliable(9, 2, b'??'))
write('reliable_udp', 'short', b'\x01' + b'\x00\x00\x00\x00\x01\x00')
