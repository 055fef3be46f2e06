#!/usr/bin/python3
# The texture window's alpha test: a 16 x 16 RGBA PNG whose colour and alpha vary
# independently, with a transparent border, and Pillow's reading of its alpha channel
# as a C table (alpha_texture.inc), row by row from the top.
from PIL import Image

SIZE = 16
image = Image.new("RGBA", (SIZE, SIZE))
for y in range(SIZE):
    for x in range(SIZE):
        border = x == 0 or y == 0 or x == SIZE - 1 or y == SIZE - 1
        alpha = 0 if border else (x * 16 + y * 5) % 256
        image.putpixel((x, y), ((x * 37) % 256, (y * 53) % 256, 200, alpha))
image.save("alpha_texture.png")

alpha = list(Image.open("alpha_texture.png").getchannel("A").getdata())
with open("alpha_texture.inc", "w") as out:
    out.write("// Made by make_alpha_texture.py from Pillow's alpha channel of alpha_texture.png.\n")
    out.write("constexpr int kAlphaSize = %d;\n" % SIZE)
    out.write("constexpr unsigned char kAlpha[%d] = {\n" % (SIZE * SIZE))
    for y in range(SIZE):
        out.write("    " + ", ".join("%3d" % a for a in alpha[y * SIZE:(y + 1) * SIZE]) + ",\n")
    out.write("};\n")
