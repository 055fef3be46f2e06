#!/usr/bin/python3
"""A loopback HTTP peer sending its replies in pieces, for the request progress tests.

Prints "PORT <n>" once listening on 127.0.0.1, then serves until stdin closes.
Each body is bytes i % 251. After the first piece of a reply, each piece waits for a
GET /next from the test (10 s at most), so the test sees every piece arrive alone
however slowly its side runs.
  /sized/<n>/<k>           n bytes with Content-Length n, in k pieces
  /unsized/<n>/<k>         n bytes with no Content-Length (the connection closes)
  /lying/<announced>/<n>   Content-Length announced, then n bytes and a closed connection
"""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def body(n):
    return bytes(i % 251 for i in range(n))


go = threading.Event()   # set by GET /next: the reply being sent may go on


class Peer(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_pieces(self, data, pieces):
        size = -(-len(data) // pieces)
        go.clear()
        for at in range(0, len(data), size):
            if at > 0:
                go.wait(10)
                go.clear()
            self.wfile.write(data[at:at + size])
            self.wfile.flush()

    def do_GET(self):
        if self.path == "/next":
            go.set()
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.close_connection = True
            return
        parts = self.path.strip("/").split("/")
        kind, a, b = parts[0], int(parts[1]), int(parts[2])
        self.send_response(200)
        if kind == "sized":
            self.send_header("Content-Length", str(a))
            self.end_headers()
            self.send_pieces(body(a), b)
        elif kind == "unsized":
            self.send_header("Connection", "close")
            self.end_headers()
            self.send_pieces(body(a), b)
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(a))
            self.end_headers()
            self.send_pieces(body(b), 2)
            self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Peer)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
