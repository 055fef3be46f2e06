#!/usr/bin/python3
"""A loopback stand-in for the online score service, for the game's tests.

Usage: score_service.py LOG KEY. Prints "PORT <n>" once listening on 127.0.0.1 and
serves until stdin closes. Every request is appended to LOG as one JSON line:
{"method", "path", "query", "content_type", "body", "sig_ok"}.

The first path segment chooses how the service behaves, so a test points online_url
at e.g. http://127.0.0.1:N/notjson/api.php:
  ok        submit: checks the signature, answers {"ok":true}; top: a canned list
  short     top: a list of one entry
  404       HTTP 404
  notjson   200 with a body that is no JSON
  okfalse   {"ok":false}
  array     []
  noliste   {"ok":true}
  badentry  a list whose second entry has no score and a numeric name
  big       top: the canned list followed by 4 MiB of blanks (for the reply limit)
  slow      answers after 40 seconds
  reset     closes the connection without answering
The form is decoded as any form is (urllib's parse_qsl), and the signature checked
over the decoded values: SHA-1 over the field values 1..10 joined by "|", then "|" and
the key. The decoded name is logged as "name".
"""
import hashlib
import json
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, parse_qsl, urlsplit

FIELDS = ["cup", "name", "score", "goal", "veh", "version", "build", "zeit", "km", "unfaelle", "sig"]

CANNED = [
    {"name": "ANNA", "score": 12345, "datum": " 5. 3.26", "goal": 2, "veh": 1},
    {"name": "BO K", "score": 999, "datum": "", "goal": -1, "veh": 4},
    {"name": "CY", "score": 42, "datum": "31.12.25", "goal": 4, "veh": 9},
    {"name": "DORA", "score": 7, "datum": " 1. 1.26", "goal": 0, "veh": 0},
]

LOG_LOCK = threading.Lock()


def form_fields(body):
    try:
        return parse_qsl(body, keep_blank_values=True, strict_parsing=True, errors="strict")
    except (ValueError, UnicodeDecodeError):
        return []


def signature_ok(body, key):
    pairs = form_fields(body)
    if [p[0] for p in pairs] != FIELDS:
        return False
    values = [p[1] for p in pairs]
    want = hashlib.sha1(("|".join(values[:10]) + "|" + key).encode("utf-8")).hexdigest()
    return values[10] == want and values[5] == "0.2.0" and values[6] == "58"


class Service(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = ""
    key = ""

    def log_message(self, *args):
        pass

    def answer(self, status, text):
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        parts = urlsplit(self.path)
        mode = parts.path.strip("/").split("/")[0]
        query = parse_qs(parts.query)
        action = query.get("action", [""])[0]
        sig = signature_ok(body, self.key) if action == "submit" else None
        with LOG_LOCK, open(self.log_path, "a") as log:
            log.write(json.dumps({"method": self.command, "path": parts.path, "query": parts.query,
                                  "content_type": self.headers.get("Content-Type"), "body": body,
                                  "name": dict(form_fields(body)).get("name"), "sig_ok": sig}) + "\n")
        if mode == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        if mode == "slow":
            time.sleep(40)
        if mode == "404":
            return self.answer(404, "not here")
        if action == "submit":
            return self.answer(200, json.dumps({"ok": bool(sig)}))
        replies = {
            "notjson": "<html>busy</html>",
            "okfalse": json.dumps({"ok": False}),
            "array": "[]",
            "noliste": json.dumps({"ok": True}),
            "badentry": json.dumps({"ok": True, "liste": [CANNED[0], {"name": 5, "datum": "", "goal": 1, "veh": 1}]}),
            "short": json.dumps({"ok": True, "liste": CANNED[:1]}),
            "big": json.dumps({"ok": True, "liste": CANNED}) + " " * (4 << 20),
        }
        self.answer(200, replies.get(mode, json.dumps({"ok": True, "liste": CANNED})))

    do_GET = do_POST = serve


def main():
    Service.log_path, Service.key = sys.argv[1], sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Service)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
