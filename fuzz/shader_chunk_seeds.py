#!/usr/bin/python3
"""Writes the seeds of fuzz/shader_chunk.cpp into fuzz/corpus/shader_chunk/.

Each seed is an image whose first word is the offset of the SHDR body; offsets in the
body count from the image's start, as in a game data file.
"""
import os

from chunk_image import Image, save

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "shader_chunk")


class ShaderImage(Image):
    def record(self, name, kind, vertex, pixel, attributes, extension=None):
        texts = [self.text(name), self.text(vertex), self.text(pixel)] + [self.text(a) for a in attributes]
        pairs = [(self.text(t) if t else 0, v) for t, v in extension[1]] if extension is not None else []
        at = self.u32(texts[0], kind, 0, 0, texts[1], texts[2], 0, 0, 0, 0, len(attributes), *texts[3:])
        if extension is not None:
            self.u32(extension[0])                # the block follows the attribute names
            for text, value in pairs:
                self.u32(text, value)
        return at


def main():
    image = ShaderImage()
    save(OUT, "empty", image.chunk([]))

    image = ShaderImage()
    a = image.record("sh_a", 1, "void main() {}", "void main() {}", ["in_Position", "in_Colour"])
    b = image.record("sh_b", 2, "", "", [])
    save(OUT, "slots", image.chunk([a, 0, b]))

    image = ShaderImage()
    c = image.record("sh_ext", 0x80000003, "v", "p", ["in_Position"], (1, [("ext", 7), ("", 0), ("x", 1), ("", 2)]))
    save(OUT, "extension", image.chunk([c]))

    image = ShaderImage()
    d = image.record("sh_old_ext", 0x80000001, "v", "p", [], (0, []))
    save(OUT, "extension_version_0", image.chunk([d]))


if __name__ == "__main__":
    main()
