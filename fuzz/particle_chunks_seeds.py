#!/usr/bin/python3
"""Writes the seeds of fuzz/particle_emitter_chunk.cpp and fuzz/particle_system_chunk.cpp
into fuzz/corpus/particle_emitter_chunk/ and fuzz/corpus/particle_system_chunk/.

Each seed is an image whose first word is the offset of the chunk body; offsets in the
body count from the image's start, as in a game data file. Both bodies start with a
word the loader does not read, then the count and the record offsets.
"""
import os
import struct

from chunk_image import Image, save

HERE = os.path.dirname(os.path.abspath(__file__))
EMITTERS = os.path.join(HERE, "corpus", "particle_emitter_chunk")
SYSTEMS = os.path.join(HERE, "corpus", "particle_system_chunk")


class ParticleImage(Image):
    def emitter(self, name, mode, number, delay=1.0, life=20.0, death=(0, 0), step=(0, 0)):
        n = self.text(name) if name else 0
        at = self.here()
        self.data += struct.pack("<I", n)
        self.data += struct.pack("<iifi", 1, mode, number, 0)
        self.data += struct.pack("<ffi", delay, delay, 1)
        self.data += struct.pack("<ffi", 0.0, 2.0, 1)
        self.data += struct.pack("<ii4fI", 1, 1, 32.0, 32.0, 16.0, 8.0, 0)
        self.data += struct.pack("<iifiii", -1, 4, 0.0, 1, 0, 0)
        self.data += struct.pack("<IIIi", 0xFFFFFFFF, 0x80FF0000, 0x0000FF00, 0)
        self.data += struct.pack("<4f", life, life + 10, 1.0, 1.0)
        self.data += struct.pack("<8f", 0.5, 1.0, 0.5, 1.0, 0.0, 0.0, 0.0, 0.0)
        self.data += struct.pack("<4f", 1.0, 2.0, 0.0, 0.0)
        self.data += struct.pack("<ff", 0.1, 270.0)
        self.data += struct.pack("<8f", 0.0, 360.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
        self.data += struct.pack("<iiiii", 0, death[0], death[1], step[0], step[1])
        return at

    def system(self, name, emitters, origin=(0, 0), order=0, global_space=0):
        n = self.text(name) if name else 0
        at = self.u32(n, origin[0], origin[1], order, global_space, len(emitters))
        self.u32(*emitters)
        return at

    def list_chunk(self, records):
        return self.body(self.u32(0, len(records), *records))


def main():
    save(EMITTERS, "empty", ParticleImage().list_chunk([]))
    image = ParticleImage()
    a = image.emitter("stream", 0, 3.0)
    b = image.emitter("burst", 1, 25.0, delay=0.0, death=(1, 2))
    c = image.emitter(None, 0, -4.0, life=1e30)
    save(EMITTERS, "slots", image.list_chunk([a, 0, b, c]))

    save(SYSTEMS, "empty", ParticleImage().list_chunk([]))
    image = ParticleImage()
    a = image.system("ps_fire", [0, 1, 2], origin=(5, 6))
    b = image.system("ps_far", [7, -1, 1 << 30], order=1, global_space=1)
    c = image.system(None, [])
    save(SYSTEMS, "slots", image.list_chunk([a, 0, b, c]))


if __name__ == "__main__":
    main()
