"""A chunk image for the seed writers: its first word is the offset of the chunk body,
and offsets in the body count from the image's start, as in a game data file."""
import os
import struct


class Image:
    def __init__(self):
        self.data = bytearray(4)              # the body offset, set last

    def here(self):
        return len(self.data)

    def u32(self, *values):
        at = self.here()
        for v in values:
            self.data += struct.pack("<I", v & 0xFFFFFFFF)
        return at

    def text(self, s):
        at = self.here()
        self.data += s.encode() + b"\0"
        while len(self.data) % 4:
            self.data += b"\0"
        return at

    def body(self, at):
        self.data[0:4] = struct.pack("<I", at)
        return bytes(self.data)

    def chunk(self, records):
        """A list chunk: the count of slots, then each record's offset (0 for an empty slot)."""
        return self.body(self.u32(len(records), *records))


def save(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
