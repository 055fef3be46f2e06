#!/usr/bin/python3
"""Relays one LAN link between a guest in this network namespace (it dials
127.0.0.1:26550 here) and a host in another namespace (listening on its own
127.0.0.1:26550), and logs every frame: time, direction, kind, size.
Usage: lan_relay.py NAMESPACE_FILE LOG"""
import ctypes, os, select, socket, struct, sys, time

CLONE_NEWNET = 0x40000000
libc = ctypes.CDLL("libc.so.6", use_errno=True)


def connect_in(namespace):
    own = os.open("/proc/self/ns/net", os.O_RDONLY)
    target = os.open(namespace, os.O_RDONLY)
    if libc.setns(target, CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "setns")
    try:
        return socket.create_connection(("127.0.0.1", 26550))
    finally:
        libc.setns(own, CLONE_NEWNET)
        os.close(own)
        os.close(target)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 26550))
listener.listen(1)
log = open(sys.argv[2], "w", buffering=1)
guest, _ = listener.accept()
host = connect_in(sys.argv[1])
pending = {guest: b"", host: b""}
name = {guest: "g>h", host: "h>g"}
start = time.time()
while True:
    ready, _, _ = select.select([guest, host], [], [], 60)
    if not ready:
        break
    for s in ready:
        data = s.recv(65536)
        if not data:
            log.write(f"{time.time() - start:.3f} {name[s]} closed\n")
            sys.exit(0)
        (host if s is guest else guest).sendall(data)
        pending[s] += data
        while len(pending[s]) >= 2:
            length = struct.unpack("<H", pending[s][:2])[0]
            if len(pending[s]) < 2 + length:
                break
            log.write(f"{time.time() - start:.3f} {name[s]} kind {pending[s][2]} bytes {2 + length}\n")
            pending[s] = pending[s][2 + length:]
