#!/usr/bin/python3
"""A loopback HTTP peer for the HTTP client's tests (Python's http.server).

Prints "PORT <n>" once listening on 127.0.0.1, then serves until stdin closes.
Paths:
  /echo[...]      200, text: "<method> <path>", one "H <name>: <value>" per request
                  header, then "B <hex of the body>"; reply header X-Peer: echo
  /status/<n>     answers status n with body "status n"
  /redirect       302 to /echo/after
  /big/<n>        n bytes of 'x' with Content-Length, in 64 KiB pieces 20 ms apart
  /slow/<s>       waits s seconds, then 200 "late"
  /reset          closes the connection without answering
  /zero           the body b"ab\\0cd"
  /headers        reply headers A: 1, B: x: y, A: 2
"""
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Peer(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        p = self.path
        if p.startswith("/echo"):
            lines = ["%s %s" % (self.command, p)]
            lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
            lines.append("B " + body.hex())
            self.reply(200, "\n".join(lines).encode(), [("X-Peer", "echo")])
        elif p.startswith("/status/"):
            n = int(p.split("/")[2])
            self.reply(n, ("status %d" % n).encode())
        elif p == "/redirect":
            self.reply(302, b"", [("Location", "/echo/after")])
        elif p.startswith("/big/"):
            n = int(p.split("/")[2])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            sent = 0
            while sent < n:
                piece = min(65536, n - sent)
                self.wfile.write(b"x" * piece)
                self.wfile.flush()
                sent += piece
                time.sleep(0.02)
        elif p.startswith("/slow/"):
            time.sleep(float(p.split("/")[2]))
            self.reply(200, b"late")
        elif p == "/reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
        elif p == "/zero":
            self.reply(200, b"ab\0cd")
        elif p == "/tight":
            # Header lines as a server may write them: no blank after the colon, or blanks around the value.
            self.send_response(200)
            self._headers_buffer.append(b"X-Tight:tight\r\nX-Padded: \t padded  \r\n")
            self.send_header("Content-Length", "1")
            self.end_headers()
            self.wfile.write(b"t")
        elif p == "/headers":
            self.reply(200, b"h", [("A", "1"), ("B", "x: y"), ("A", "2")])
        else:
            self.reply(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Peer)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
