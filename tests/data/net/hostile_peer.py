#!/usr/bin/python3
"""A hostile loopback peer for the network readers' bounds (HTTP and WebSocket).

    hostile_peer.py REPORT_FILE

Prints "PORT <n>" once listening on 127.0.0.1, then serves, one thread a connection,
until stdin closes. Each connection's request head (up to 16 KiB) picks what it gets
by its path; what a handler saw at the end is appended to REPORT_FILE as one line,
"<path> <words>". Every endless sender stops after SEND_CAP bytes, after a send that
waits longer than 5 s, or when the other side has gone.

  /ws/endless-header    "HTTP/1.1 101 ..." and header lines without end
  /ws/drip-header       "HTTP/1.1 101 ..." then one byte a second, no blank line
  /ws/endless-message   a true upgrade, then a text frame without FIN followed by
                        continuation frames of 64 KiB without end; reports the close
                        status the client sent ("close <status> sent <bytes>")
  /ws/echo              a true upgrade, then each whole message sent back
  /http/claims          200 with Content-Length 64 MiB, then that many bytes
  /http/endless         200 without a length, bytes until the connection goes
  /http/drip            200 without a length, then one byte a second
  /http/headers         200 and header lines without end
  /http/small           200 "ok"
"""
import base64
import hashlib
import socket
import struct
import sys
import threading
import time

SEND_CAP = 128 << 20
CHUNK = b"x" * 65536
report_lock = threading.Lock()


def report(path, text):
    with report_lock, open(sys.argv[1], "a") as f:
        f.write("%s %s\n" % (path, text))


def read_head(conn):
    head = b""
    while b"\r\n\r\n" not in head and len(head) < 16384:
        part = conn.recv(4096)
        if not part:
            break
        head += part
    return head


def send_until_gone(conn, make):
    sent = 0
    try:
        while sent < SEND_CAP:
            piece = make(sent)
            conn.sendall(piece)
            sent += len(piece)
    except OSError:
        pass
    return sent


def drip(conn, byte):
    """One byte a second for half a minute, or until the reader goes; the bytes sent."""
    sent = 0
    try:
        for _ in range(30):
            conn.sendall(byte)
            sent += 1
            time.sleep(1)
    except OSError:
        pass
    return sent


def upgrade(conn, head):
    key = b""
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"sec-websocket-key:"):
            key = line.split(b":", 1)[1].strip()
    accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
    conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")


def read_frame(conn, buffered):
    """One frame from the client (masked), as (opcode, payload, rest); None when the connection ended."""
    data = buffered
    def need(n):
        nonlocal data
        while len(data) < n:
            part = conn.recv(65536)
            if not part:
                raise EOFError
            data += part
    try:
        need(2)
        opcode, length = data[0] & 0x0F, data[1] & 0x7F
        at = 2
        if length == 126:
            need(4)
            length, at = struct.unpack(">H", data[2:4])[0], 4
        elif length == 127:
            need(10)
            length, at = struct.unpack(">Q", data[2:10])[0], 10
        masked = data[1] & 0x80
        need(at + (4 if masked else 0) + length)
        key = data[at:at + 4] if masked else b"\0\0\0\0"
        at += 4 if masked else 0
        payload = bytes(b ^ key[i % 4] for i, b in enumerate(data[at:at + length]))
        return opcode, payload, data[at + length:]
    except (EOFError, OSError):
        return None


def frame(opcode, payload, fin=True):
    n = len(payload)
    first = bytes([(0x80 if fin else 0) | opcode])
    if n < 126:
        return first + bytes([n]) + payload
    if n < 65536:
        return first + bytes([126]) + struct.pack(">H", n) + payload
    return first + bytes([127]) + struct.pack(">Q", n) + payload


def serve(conn):
    conn.settimeout(5)
    try:
        head = read_head(conn)
        path = head.split(b" ")[1].decode() if head.count(b" ") >= 2 else "?"
        if path == "/ws/endless-header":
            # The first 40 lines go in one send, a single loopback segment: the client
            # has all of them before it can give up and close, however busy the machine
            # is, so the count always shows far more pushed than a client may keep.
            pad = lambda n: b"X-Pad-%d: %s\r\n" % (n, b"a" * 1000)
            burst = b"".join(pad(n) for n in range(40))
            conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\n" + burst)
            sent = len(burst) + send_until_gone(conn, pad)
            report(path, "sent %d" % sent)
        elif path == "/ws/drip-header":
            conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\n")
            report(path, "sent %d" % drip(conn, b"X"))
        elif path == "/ws/endless-message":
            upgrade(conn, head)
            result = {}
            def listen():
                got = read_frame(conn, b"")
                if got is not None and got[0] == 8 and len(got[1]) >= 2:
                    result["status"] = struct.unpack(">H", got[1][:2])[0]
                else:
                    result["status"] = -1 if got is None else -got[0]
            listener = threading.Thread(target=listen, daemon=True)
            listener.start()
            frames = [frame(1, CHUNK, fin=False), frame(0, CHUNK, fin=False)]
            sent = send_until_gone(conn, lambda n: frames[0] if n == 0 else frames[1])
            listener.join(5)
            report(path, "close %s sent %d" % (result.get("status", "none"), sent))
        elif path == "/ws/echo":
            upgrade(conn, head)
            rest = b""
            while True:
                got = read_frame(conn, rest)
                if got is None or got[0] == 8:
                    break
                opcode, payload, rest = got
                if opcode in (1, 2):
                    conn.sendall(frame(opcode, payload))
        elif path == "/http/claims":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (64 << 20))
            report(path, "sent %d" % send_until_gone(conn, lambda n: CHUNK if n < (64 << 20) else b""))
        elif path == "/http/endless":
            conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            report(path, "sent %d" % send_until_gone(conn, lambda n: CHUNK))
        elif path == "/http/drip":
            conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            report(path, "sent %d" % drip(conn, b"d"))
        elif path == "/http/headers":
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            report(path, "sent %d" % send_until_gone(conn, lambda n: b"X-Pad-%d: %s\r\n" % (n, b"a" * 1000)))
        elif path == "/http/small":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    print("PORT %d" % server.getsockname()[1], flush=True)
    sys.stdin.read()
    server.close()


if __name__ == "__main__":
    main()
