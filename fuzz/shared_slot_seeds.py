#!/usr/bin/python3
"""Writes seeds whose offset lists name one record, one list or one long text from
every slot, for the harnesses of the chunk loaders that once built such a record
once per slot: fuzz/game_chunks.cpp (ROOM, OBJT, TAGS), fuzz/font_chunk.cpp,
fuzz/shader_chunk.cpp, fuzz/texture_group.cpp, fuzz/tileset_chunk.cpp and
fuzz/path_chunk.cpp and fuzz/audio_chunks.cpp. Each stays under the fuzzers'
16 KB input limit, so mutations start from them.
"""
import os
import struct

from chunk_image import Image, save as save_seed

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def game_chunk(tag, build):
    """The game_chunks form: the tag and body offset in the first eight bytes, the
    body (built by build(img), after its records) running to the end, its length in
    the word before it."""
    img = Image()
    img.data = bytearray(12)
    body = build(img)
    img.data[0:4] = tag.encode()
    img.data[4:8] = struct.pack("<I", body)
    img.data[body - 4:body] = struct.pack("<I", len(img.data) - body)
    return bytes(img.data)


def slots(img, offsets):
    return img.u32(len(offsets), *offsets)


def body_slots(img, offsets):
    """A chunk body that is an offset list, with the word for its length before it."""
    img.u32(0)
    return slots(img, offsets)


def room(img, name, caption, instances):
    empty = img.u32(0)
    record = img.u32(name, caption, 64, 64, 30, 0, 0, 0, 0xFFFFFFFF, 0, empty, empty, instances, empty)
    img.u32(*([0] * 11))
    return record


def instance_list(img, count):
    records = [img.u32(0, 0, 0xFFFFFFFF, 100001 + i, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF)   # no object, no code
               for i in range(count)]
    return img.u32(count, *records)


def rooms_on_one_record(img):
    record = room(img, img.text("rm"), 0, instance_list(img, 40))
    return body_slots(img, [record] * 200)


def rooms_on_one_long_name(img):
    name = img.text("r" * 4000)
    empty = instance_list(img, 0)
    return body_slots(img, [room(img, name, name, empty) for _ in range(60)])


def event_list(img, count):
    events = [img.u32(i, 0) for i in range(count)]
    return img.u32(count, *events)


def obj(img, name, events):
    return img.u32(name, 0, 1, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, events)


def objects_on_one_record(img):
    record = obj(img, img.text("obj"), event_list(img, 300))
    return body_slots(img, [record] * 300)


def objects_on_one_event_list(img):
    events = event_list(img, 200)
    name = img.text("obj")
    return body_slots(img, [obj(img, name, events) for _ in range(150)])


def tags_on_one_text(img):
    text = img.text("t" * 6000)
    assets = [img.u32(a, 60, *([text] * 60)) for a in range(20)]
    img.u32(0)
    version = img.u32(1, 0)                   # no interned tags, then the tagged assets
    slots(img, assets)
    return version


def fonts_on_one_record():
    img = Image()
    name = img.text("fnt")
    glyph = img.u32(0x41, 0, 0, 0, 0)
    record = img.u32(name, name, *([0] * 12), 1500, *([glyph] * 1500))
    return img.chunk([record] * 1500)


def shaders_on_one_text():
    img = Image()
    text = img.text("s" * 4000)
    records = [img.u32(text, 1, *([text] * 8), 1, text) for _ in range(200)]
    return img.chunk(records)


def groups_on_one_list():
    img = Image()
    textures = img.u32(2000, *([0] * 2000))
    name = img.text("grp")
    records = [img.u32(name, 0, 0, 0, textures, 0, 0, 0) for _ in range(180)]
    return img.body(img.u32(1, len(records), *records))


def tilesets_on_one_record():
    img = Image()
    record = img.u32(img.text("ts"), 0, 0, 0, 0, 0)   # version 0: no tile table
    return img.chunk([record] * 3000)


def tilesets_on_one_long_name():
    img = Image()
    name = img.text("t" * 4000)
    return img.chunk([img.u32(name, 0, 0, 0, 0, 0) for _ in range(400)])


def paths_on_one_long_name():
    img = Image()
    name = img.text("p" * 4000)
    return img.chunk([img.u32(name, 0, 0, 4, 0) for _ in range(400)])   # no points


def sound(img, name, index):
    return img.u32(name, 0, 0, 0, 0, 0x3F800000, 0, 0, index, 0xBF800000)   # gain 1, duration unknown


def sounds_on_one_record():
    img = Image()
    record = sound(img, img.text("snd"), 0)
    return img.chunk([record] * 3000)


def sounds_on_one_long_name():
    img = Image()
    name = img.text("s" * 4000)
    return img.chunk([sound(img, name, i) for i in range(200)])


def groups_on_one_long_name():
    img = Image()
    name = img.text("g" * 4000)
    records = [img.u32(name) for _ in range(400)]
    img.u32(name)                             # the last group's data file
    return img.chunk(records)


def two_sounds():
    img = Image()
    return img.chunk([sound(img, img.text("snd_a"), 0), 0, sound(img, img.text("snd_b"), 1)])


def main():
    seeds = {
        "game_chunks": {
            "shared_room_record": game_chunk("ROOM", rooms_on_one_record),
            "shared_room_name": game_chunk("ROOM", rooms_on_one_long_name),
            "shared_object_record": game_chunk("OBJT", objects_on_one_record),
            "shared_event_list": game_chunk("OBJT", objects_on_one_event_list),
            "shared_tag_text": game_chunk("TAGS", tags_on_one_text),
        },
        "font_chunk": {"shared_font_record": fonts_on_one_record()},
        "shader_chunk": {"shared_shader_text": shaders_on_one_text()},
        "texture_group": {"shared_texture_list": groups_on_one_list()},
        "tileset_chunk": {"shared_tileset_record": tilesets_on_one_record(),
                          "shared_tileset_name": tilesets_on_one_long_name()},
        "path_chunk": {"shared_path_name": paths_on_one_long_name()},
        "audio_chunks": {"shared_sound_record": sounds_on_one_record(),
                         "shared_sound_name": sounds_on_one_long_name(),
                         "shared_group_name": groups_on_one_long_name(),
                         "two_sounds": two_sounds()},
    }
    for harness, files in seeds.items():
        for name, data in files.items():
            assert len(data) <= 16384, (harness, name, len(data))
            save_seed(os.path.join(CORPUS, harness), name, data)


if __name__ == "__main__":
    main()
