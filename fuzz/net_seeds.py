#!/usr/bin/env python3
"""Writes the seeds of the network harnesses: fuzz/corpus/packet_framing/,
websocket_frames/, reliable_udp/, wallpaper_messages/, and the reply bounds of
http_headers/."""
import json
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

# limit byte, then frames (RFC 6455's masked "Hello" among them)
hello_masked = bytes([0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58])
write('websocket_frames', 'masked_hello', bytes([4]) + hello_masked)
write('websocket_frames', 'fragments', bytes([4]) + bytes([0x01, 0x01]) + b'a' + bytes([0x00, 0x02]) + b'bc' + bytes([0x80, 0x03]) + b'def')
write('websocket_frames', 'ping_pong_close', bytes([4]) + bytes([0x89, 0x05]) + b'12345' + bytes([0x8A, 0x00]) + bytes([0x88, 0x02, 0x03, 0xE8]))
write('websocket_frames', 'long_lengths', bytes([0]) + bytes([0x82, 0x7E, 0x00, 0xC8]) + b'x' * 200 + bytes([0x82, 0x7F]) + bytes(8))
write('websocket_frames', 'unknown_opcode', bytes([4]) + bytes([0x83, 0x00]) + bytes([0x81, 0x01]) + b'z')
# The bounds: a message of continuation frames past its limit (256), one frame past it,
# and upgrade answers (bit 4: the input is the whole answer) without end, and refusing
# with a body longer than the answer's bound.
write('websocket_frames', 'continuation_past_limit',
      bytes([4]) + bytes([0x01, 0x7E, 0x00, 200]) + b'a' * 200 + (bytes([0x00, 0x7E, 0x00, 200]) + b'b' * 200) * 3
      + bytes([0x80, 0x01]) + b'c')
write('websocket_frames', 'frame_past_limit', bytes([4]) + bytes([0x82, 0x7E, 0x01, 0x2C]) + b'x' * 300 + bytes([0x81, 0x02]) + b'ok')
write('websocket_frames', 'answer_without_end',
      bytes([0x14]) + b'HTTP/1.1 101 Switching Protocols\r\n' + b''.join(b'X-Pad-%d: %s\r\n' % (i, b'a' * 90) for i in range(100)))
write('websocket_frames', 'refusal_long_body',
      bytes([0x14]) + b'HTTP/1.1 404 Not Found\r\nContent-Length: 100000\r\n\r\n' + b'b' * 9000)
write('websocket_frames', 'answer_then_frames',
      bytes([0x14]) + b'HTTP/1.1 101 Switching Protocols\r\n\r\n' + bytes([0x81, 0x02]) + b'hi')


def message(value):
    text = value if isinstance(value, bytes) else json.dumps(value).encode()
    return struct.pack('<I', len(text)) + text


# read-size byte, then the companion's messages
write('wallpaper_messages', 'connected', bytes([5]) + message({'type': 'connected', 'value': {'speed': 3}}))
write('wallpaper_messages', 'updates', bytes([3]) + message({'type': 'config_update', 'value': {'a': 1, 'b': {'c': 'x'}}})
      + message({'type': 'subscription_data', 'value': {'cpu': 0.5}}))
write('wallpaper_messages', 'reset', bytes([96]) + message({'type': 'config_reset'}))
write('wallpaper_messages', 'not_json', bytes([1]) + message(b'not json') + message({'type': 'config_update', 'value': 5}))
write('wallpaper_messages', 'huge_length', bytes([7]) + struct.pack('<I', 0xFFFFFFF0) + b'{}')
write('wallpaper_messages', 'unknown_type', bytes([2]) + message({'type': 7}) + message({'value': {}}) + message([1, 2]))

# Replies past their bounds (the first byte times 64 is the body limit).
write('http_headers', 'headers_past_bound.txt', b'HTTP/1.1 200 OK\r\n' + b''.join(b'X-Pad-%d: %s\r\n' % (i, b'h' * 1000) for i in range(70)) + b'\r\nbody')
write('http_headers', 'body_past_limit.txt', b'\x02HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n' + b'y' * 300)
write('http_headers', 'redirect_then_body.txt', b'\x10HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nA: 1\r\n\r\nbody')
