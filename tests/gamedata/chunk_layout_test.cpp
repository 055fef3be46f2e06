// Each chunk as written, compared byte for byte with the layout tables: a small game per
// case, the expected body emitted here field by field (offsets from the file's own string
// table and page list), empty lists, zero offsets for "none" and padding included.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "file_bytes.h"
#include "gamedata/game_data_writer.h"

using namespace gamedata;
using testbytes::Emitter;
using testbytes::PageEntry;

namespace {

using File = std::vector<uint8_t>;

// The instances name an object "o" and no layer, so the game that takes this room has to define
// "o" for the reference to become an index.
Room RoomWith(const std::string& name, int instances)
{
    Room room;
    room.name = name;
    Layer layer;
    layer.name = "I";
    room.layers.push_back(layer);
    for (int i = 0; i < instances; i++) {
        room.instances.push_back(Instance{.object = "o"});
    }
    return room;
}

// For cases where a sprite matters only as something to refer to: its single frame takes one page
// entry.
Sprite OnePixelSprite(const std::string& name)
{
    Sprite sprite;
    sprite.name = name;
    sprite.frames.push_back(testbytes::Pattern(1, 1, 9));
    return sprite;
}

// A header with every field away from its default, three rooms and a room order.
Game HeaderGame()
{
    Game g;
    g.name = "proj";
    g.displayName = "Shown";
    g.configuration = "Cfg";
    g.debug = true;
    g.gameId = 7;
    // The 16 bytes all differ, so a swapped or reversed byte shows in the comparison.
    for (int i = 0; i < 16; i++) {
        g.guid[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    }
    g.windowWidth = 320;
    g.windowHeight = 224;
    g.windowFlags = 0x10000;
    g.buildTime = 1700000000;
    g.functionClassification = uint64_t(1) << 57;
    g.debuggerPort = 7000;
    g.frameRate = 30.0f;
    g.objects.push_back(Object{.name = "o"});
    g.rooms = {RoomWith("r0", 2), RoomWith("r1", 0), RoomWith("r2", 0)};
    // The order starts with the last room and leaves r1 out, so the header must list the indices 2
    // and 0 and not simply count the rooms.
    g.roomOrder = {"r2", "r0"};
    return g;
}

// The emitter starts at the chunk's own place because stored offsets count from the start of the
// file. Texts are looked up in the string table of f, so the expectation does not depend on where
// the writer put them; the plain numbers are spelled out here.
File ExpectHeader(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U8(1);
    e.U8(17);
    e.U16(0);
    e.U32(0);
    e.U32(testbytes::Text(f, "Cfg"));
    // The two instances of r0 take the ids 100001 and 100002, so 100002 is the last one in use.
    e.S32(100002);
    e.S32(10000000);
    e.S32(7);
    for (int i = 1; i <= 16; i++) {
        e.U8(static_cast<uint32_t>(i));
    }
    e.U32(testbytes::Text(f, "proj"));
    e.Zeros(16);
    e.S32(320);
    e.S32(224);
    e.U32(0x10000);
    File zeroed = f;  // the CRC covers the file with its own field at 0
    // The fields so far take 72 bytes: 24 up to the game id, 16 for the GUID, 4 for the name, 16
    // zeros and 12 for the window's size and flags. A field added before this point moves the CRC,
    // and this number has to move with it.
    const uint32_t crcAt = base + 72;
    std::fill(zeroed.begin() + crcAt, zeroed.begin() + crcAt + 4, 0);
    // The sum runs over the whole file and not just this chunk, so a changed byte in another chunk
    // changes these four as well.
    e.U32(static_cast<uint32_t>(crc32(0L, zeroed.data(), static_cast<uInt>(zeroed.size()))));
    e.Zeros(16);
    e.U64(1700000000);
    e.U32(testbytes::Text(f, "Shown"));
    e.U64(0);
    e.U64(uint64_t(1) << 57);
    e.U32(0);
    e.U32(7000);
    // The number of ordered rooms stands at byte 128 and the indices of r2 and r0 follow. Each
    // ordered room pushes the frame rate back by four bytes, here to 180.
    e.U32(2);
    e.U32(2);
    e.U32(0);
    e.Zeros(40);
    e.F32(30.0f);  // at 172 + 4 x 2
    return e.Bytes();
}

Game OptionsGame()
{
    Game g;
    // Bit 36 lies beyond a 32-bit field, so the flags come through only if all 64 bits are
    // written.
    g.options.flags = (uint64_t(1) << 36) | 0x12;
    g.options.windowColour = 0xFF112233;
    g.options.constants = {{"@@DrawColour", "0xFF"}, {"k", ""}};
    return g;
}

File ExpectOptions(const File& f, uint32_t base)
{
    Emitter e(base);
    e.S32(-1);
    e.S32(2);
    e.U64((uint64_t(1) << 36) | 0x12);
    e.U32(0);
    e.U32(0xFF112233);
    e.Zeros(36);
    e.U32(2);
    e.U32(testbytes::Text(f, "@@DrawColour"));
    e.U32(testbytes::Text(f, "0xFF"));
    e.U32(testbytes::Text(f, "k"));
    // An empty value is a text like any other: it gets the offset of the empty string in the
    // table, not 0.
    e.U32(testbytes::Text(f, ""));
    return e.Bytes();
}

Game LanguageGame()
{
    Game g;
    g.languages = {{"en", "", {{"a", "A"}, {"b", "B"}}}, {"de", "AT", {{"a", "Ah"}}}};
    return g;
}

// The texts form a grid. After the keys, each language gives its name, its region and one text per
// key in key order. No count is stored per language, so a missing text still has to take its
// place, or the languages after it would be read from the wrong position.
File ExpectLanguages(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(0);
    e.S32(2);
    e.S32(2);
    e.U32(testbytes::Text(f, "a"));
    e.U32(testbytes::Text(f, "b"));
    for (const char* text : {"en", "", "A", "B"}) {
        e.U32(testbytes::Text(f, text));
    }
    e.U32(testbytes::Text(f, "de"));
    e.U32(testbytes::Text(f, "AT"));
    e.U32(testbytes::Text(f, "Ah"));
    e.U32(0);  // "b" has no German text
    return e.Bytes();
}

// Without languages the leading word and both counts remain, which makes three zero words where
// the other empty lists have one.
File ExpectNoLanguages(const File&, uint32_t base)
{
    Emitter e(base);
    e.Zeros(12);
    return e.Bytes();
}

// Shared by the chunks that hold nothing: a count of 0 and no offsets after it. The chunk itself
// must still be in the file, because the test looks it up first.
File ExpectEmptyList(const File&, uint32_t base)
{
    Emitter e(base);
    e.U32(0);
    return e.Bytes();
}

const std::vector<uint8_t> kWav = testbytes::Wav(1, 1, 8000, 8, 1001);  // odd length: the block is padded
const std::vector<uint8_t> kOgg = testbytes::Ogg(22050, 44100);

Game SoundGame()
{
    Game g;
    g.sounds = {Sound{.name = "beep", .data = kWav, .gain = 0.5f}, Sound{.name = "song", .data = kOgg, .decodeWhole = true}};
    return g;
}

// Lists of records share one shape: a count, one offset per record, then the records. Hole
// reserves an offset and Fill points it at the current position, so each Fill has to come right
// before the record it belongs to.
File ExpectSounds(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    e.Fill(r0);
    e.U32(testbytes::Text(f, "beep"));
    e.S32(101);
    e.Zeros(12);
    e.F32(0.5f);
    e.U32(0);
    e.S32(0);
    // The sound's block in the audio data: 0 for beep and 1 for song, the order in which
    // ExpectAudioData emits them.
    e.S32(0);
    // Length in seconds: 1001 / 8000 is 0.125125, and for song 44100 / 22050 is 2. Bytes are
    // compared, so the value has to round to the very same float.
    e.F32(static_cast<float>(1001.0 / 8000.0));
    e.Fill(r1);
    e.U32(testbytes::Text(f, "song"));
    e.S32(103);
    e.Zeros(12);
    e.F32(1.0f);
    e.U32(0);
    e.S32(0);
    e.S32(1);
    e.F32(2.0f);
    return e.Bytes();
}

// Neither sound names a group, so the writer supplies this one itself.
File ExpectAudioGroups(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.Fill(e.Hole());
    e.U32(testbytes::Text(f, "audiogroup_default"));
    e.U32(testbytes::Text(f, ""));
    return e.Bytes();
}

// The size in front of a block is the true length of the sound. The padding is not counted in it,
// and it follows the last block too, so each block starts on a multiple of four.
File ExpectAudioData(const File&, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t b0 = e.Hole(), b1 = e.Hole();
    e.Fill(b0);
    e.U32(static_cast<uint32_t>(kWav.size()));
    e.Bytes(kWav.data(), kWav.size());
    e.Pad4();
    e.Fill(b1);
    e.U32(static_cast<uint32_t>(kOgg.size()));
    e.Bytes(kOgg.data(), kOgg.size());
    e.Pad4();
    return e.Bytes();
}

Game SpriteGame()
{
    Game g;
    Sprite a;  // 3 x 2, precise, one mask per frame, automatic box
    a.name = "a";
    a.frames = {testbytes::Pattern(3, 2, 1, 0), testbytes::Pattern(3, 2, 2, 0)};
    // Byte 3 of a pixel is its alpha, and an alpha of 1 sets a mask bit just as 255 does. Both
    // frames together reach x 0 to 2 and y 0 to 1, which is the box expected for this sprite;
    // frame 0 alone would start at x 1.
    a.frames[0].Pixel(1, 0)[3] = 255;
    a.frames[0].Pixel(2, 1)[3] = 1;
    a.frames[1].Pixel(0, 1)[3] = 128;
    Sprite b;  // rectangle collision: no masks; manual box
    b.name = "b";
    b.frames = {testbytes::Pattern(2, 2, 3)};
    b.originX = 1;
    b.originY = 1;
    b.bboxMode = 2;
    // Only the right edge is set, so the box is x 0 to 1 on row 0, smaller than the 2 x 2 picture:
    // a manual box is written as given.
    b.bboxRight = 1;
    b.collisionKind = 0;
    b.playbackSpeed = 15.0f;
    b.playbackSpeedType = 1;
    b.smooth = true;
    b.preload = false;
    Sprite c;  // 9 x 1, one shared mask of two bytes per row, padded to 4
    c.name = "c";
    c.frames = {testbytes::Pattern(9, 1, 4, 0), testbytes::Pattern(9, 1, 5, 0)};
    c.frames[0].Pixel(0, 0)[3] = 9;
    c.frames[1].Pixel(8, 0)[3] = 9;
    c.separateMasks = false;
    c.bboxMode = 1;
    g.sprites = {a, b, c};
    return g;
}

File ExpectSprites(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(3);
    // Elements of a braced list are evaluated from left to right, so r[0] is the first offset in
    // the file.
    const size_t r[3] = {e.Hole(), e.Hole(), e.Hole()};
    // The edges are passed as left, top, right, bottom but written as left, right, bottom, top.
    // Keep that in mind when adding a call.
    auto head = [&](const char* name, int w, int h, int l, int t, int right, int bottom, int transparent, int smooth,
                    int preload, int mode, int collision, int ox, int oy, float speed, int type) {
        e.U32(testbytes::Text(f, name));
        e.U32(static_cast<uint32_t>(w));
        e.U32(static_cast<uint32_t>(h));
        e.S32(l);
        e.S32(right);
        e.S32(bottom);
        e.S32(t);
        e.U32(static_cast<uint32_t>(transparent));
        e.U32(static_cast<uint32_t>(smooth));
        e.U32(static_cast<uint32_t>(preload));
        e.S32(mode);
        e.S32(collision);
        e.S32(ox);
        e.S32(oy);
        e.S32(-1);
        e.S32(3);
        e.S32(0);
        e.F32(speed);
        e.S32(type);
        e.U32(0);
        e.U32(0);
    };
    e.Fill(r[0]);
    head("a", 3, 2, 0, 0, 2, 1, 1, 0, 1, 0, 1, 0, 0, 30.0f, 0);
    e.U32(2);
    // Page entries are numbered through all sprites frame by frame: a has 0 and 1, b has 2, c has
    // 3 and 4.
    e.U32(PageEntry(f, 0));
    e.U32(PageEntry(f, 1));
    e.U32(2);
    // One bit per pixel with the leftmost in the top bit, and each row starts a new byte: x 1
    // gives 0x40, x 2 gives 0x20 and x 0 gives 0x80. Two frames of two rows fill four bytes, so no
    // padding follows.
    e.U8(0x40);  // frame 0: (1, 0) and (2, 1)
    e.U8(0x20);
    e.U8(0x00);  // frame 1: (0, 1)
    e.U8(0x80);
    e.Fill(r[1]);
    head("b", 2, 2, 0, 0, 1, 0, 1, 1, 0, 2, 0, 1, 1, 15.0f, 1);
    e.U32(1);
    e.U32(PageEntry(f, 2));
    e.U32(0);
    e.Fill(r[2]);
    head("c", 9, 1, 0, 0, 8, 0, 1, 0, 1, 1, 1, 0, 0, 30.0f, 0);
    e.U32(2);
    e.U32(PageEntry(f, 3));
    e.U32(PageEntry(f, 4));
    e.U32(1);
    // Nine pixels need two bytes a row: x 0 is the top bit of the first byte and x 8 the top bit
    // of the second. One pixel comes from each frame, so the shared mask has to merge them.
    e.U8(0x80);  // both frames in one mask: x 0 and x 8
    e.U8(0x80);
    e.Pad4();
    return e.Bytes();
}

Game TilesetGame()
{
    Game g;
    Background bg;
    bg.name = "bg";
    bg.image = testbytes::Pattern(5, 2, 7);  // two 2 x 2 tiles one pixel apart
    bg.tileWidth = 2;
    bg.tileHeight = 2;
    bg.separationX = 1;
    bg.outputBorder = 1;
    bg.framesPerTile = 2;
    // Two tiles times two frames make four entries: the first tile shows 0 then 1, the second 1
    // then 0.
    bg.frameTable = {0, 1, 1, 0};
    bg.frameLength = 500000;
    bg.transparent = true;
    g.backgrounds = {bg};
    return g;
}

File ExpectTilesets(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.Fill(e.Hole());
    e.U32(testbytes::Text(f, "bg"));
    e.U32(1);
    e.U32(0);
    e.U32(0);
    e.U32(PageEntry(f, 0));
    // The separation is written as 1 across and 0 down, and the single output border appears
    // twice, as 1 and 1.
    for (int v : {2, 2, 2, 1, 0, 1, 1, 2, 2, 2, -1}) {
        e.S32(v);
    }
    e.U64(500000);
    // The table carries no count of its own; its length follows from the tiles and the frames per
    // tile written above.
    for (uint32_t v : {0u, 1u, 1u, 0u}) {
        e.U32(v);
    }
    return e.Bytes();
}

Game ScriptGame()
{
    Game g;
    g.code = {"tws_GlobalScript_x", "custom_b"};
    // Scripts a and c name no code, so entries are added for them behind the two given:
    // tws_Script_a becomes 2 and tws_Script_c becomes 3.
    g.scripts = {Script{.name = "a"}, Script{.name = "b", .code = "custom_b"}, Script{.name = "c", .constructor = true}};
    g.globalScripts = {"tws_GlobalScript_x"};
    return g;
}

File ExpectScripts(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(3);
    const size_t r0 = e.Hole(), r1 = e.Hole(), r2 = e.Hole();
    e.Fill(r0);
    e.U32(testbytes::Text(f, "tws_Script_a"));
    e.S32(2);
    e.Fill(r1);
    // The record holds the name of the code entry, not the script's own name "b". The entry was
    // given, so it keeps its index 1.
    e.U32(testbytes::Text(f, "custom_b"));
    e.S32(1);
    e.Fill(r2);
    e.U32(testbytes::Text(f, "tws_Script_c"));
    e.U32(3u | 0x80000000u);                      // a constructor: the top bit of its code id
    return e.Bytes();
}

File ExpectGlobalScripts(const File&, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    // The index of tws_GlobalScript_x in the code list, not a text offset.
    e.S32(0);
    return e.Bytes();
}

Game ShaderGame()
{
    Game g;
    g.shaders = {Shader{.name = "crt", .kind = 3, .vertexSource = "vs", .fragmentSource = "fs", .attributes = {"in_Position", "in_Colour"}},
                 Shader{.name = "none"}};
    return g;
}

File ExpectShaders(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    e.Fill(r0);
    e.U32(testbytes::Text(f, "crt"));
    e.U32(3);
    e.Zeros(8);
    e.U32(testbytes::Text(f, "vs"));
    e.U32(testbytes::Text(f, "fs"));
    e.Zeros(16);
    e.S32(2);
    e.U32(testbytes::Text(f, "in_Position"));
    e.U32(testbytes::Text(f, "in_Colour"));
    e.Fill(r1);
    e.U32(testbytes::Text(f, "none"));
    e.U32(0);
    e.Zeros(8);
    // A shader without sources still points at the empty text, while its missing attributes are a
    // count of 0 with nothing after it.
    e.U32(testbytes::Text(f, ""));
    e.U32(testbytes::Text(f, ""));
    e.Zeros(16);
    e.S32(0);
    return e.Bytes();
}

Game FontGame()
{
    Game g;
    Font font;
    font.name = "fnt";
    font.size = 9.5f;
    font.bold = true;
    font.ascender = 2;
    font.strip = testbytes::Pattern(6, 3, 1);
    // The strip is cut into equal cells: 6 pixels for three characters makes each 2 wide. The
    // characters stand in reverse to show that glyphs are sorted by code while their pictures stay
    // where they are.
    font.characters = {'C', 'B', 'A'};
    g.fonts = {font};
    return g;
}

File ExpectFonts(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.Fill(e.Hole());
    e.U32(testbytes::Text(f, "fnt"));
    e.U32(testbytes::Text(f, "fnt"));  // no face: the asset name
    e.F32(9.5f);
    e.U32(1);
    e.U32(0);
    // The range of codes, lowest and highest, taken from the sorted characters.
    e.U32('A');
    e.U32('C');
    e.U32(PageEntry(f, 0));
    e.F32(1.0f);
    e.F32(1.0f);
    e.S32(0);
    e.S32(2);
    e.S32(0);
    e.S32(3);
    e.S32(3);
    const size_t g[3] = {e.Hole(), e.Hole(), e.Hole()};
    const int cells[3] = {2, 1, 0};  // A, B, C in the strip C, B, A
    for (int i = 0; i < 3; i++) {
        e.Fill(g[i]);
        e.U16('A' + static_cast<uint32_t>(i));
        // The cell number times the width of 2 gives the glyph's left edge: A at 4, B at 2, C at
        // 0.
        e.U16(static_cast<uint32_t>(cells[i] * 2));
        e.U16(0);
        e.U16(2);
        e.U16(3);
        e.U16(2);
        e.Zeros(6);
    }
    e.Pad4();  // 54 bytes of glyphs
    return e.Bytes();
}

Game TimelineGame()
{
    Game g;
    g.code = {"m5"};
    // The moments are given as step 5, then step 0; the file has to list them by rising step.
    g.timelines = {Timeline{.name = "tl", .moments = {{5, "m5"}, {0, ""}}}};
    return g;
}

File ExpectTimelines(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.Fill(e.Hole());
    e.U32(testbytes::Text(f, "tl"));
    e.S32(2);
    e.S32(0);
    // Steps and offsets alternate in this list, and the moments themselves follow only after the
    // last pair.
    const size_t m0 = e.Hole();
    e.S32(5);
    const size_t m1 = e.Hole();
    e.Fill(m0);
    e.U32(0);  // a moment without code has no action
    e.Fill(m1);
    e.U32(1);
    // An action is 32 zero bytes and the index of its code, here 0 for m5. Object events use the
    // same form.
    e.Fill(e.Hole());
    e.Zeros(32);
    e.S32(0);
    return e.Bytes();
}

Game ObjectGame()
{
    Game g;
    g.code = {"c0", "c1"};
    g.sprites = {OnePixelSprite("s")};
    Object a{.name = "a", .sprite = "s"};
    // The collision event names b, which comes later in the list, so names can be turned into
    // indices only once all objects are known.
    a.events = {Event{.type = 0, .code = "c0"}, Event{.type = 4, .other = "b", .code = "c1"}, Event{.type = 8, .number = 64}};
    Object b{.name = "b", .mask = "s", .parent = "a", .visible = false, .solid = true, .persistent = true, .depth = -5};
    g.objects = {a, b};
    return g;
}

File ExpectObjects(const File& f, uint32_t base)
{
    Emitter e(base);
    e.S32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    auto record = [&](const char* name, int sprite, int visible, int solid, int depth, int persistent, int parent,
                      int mask) {
        e.U32(testbytes::Text(f, name));
        // References are indices, and 0 is a valid one, so "none" has to be -1. For b the two
        // zeros mean parent a and mask s, while its missing sprite is -1.
        for (int v : {sprite, visible, 0, solid, depth, persistent, parent, mask, 0, 0, 0}) {
            e.S32(v);
        }
        e.F32(0.0f);
        e.F32(0.0f);
        e.S32(0);
        e.F32(0.0f);
        e.F32(0.0f);
        e.S32(0);
        e.F32(0.2f);
        e.S32(1);
        e.S32(0);
        // This is the count for the 15 offsets that events() emits, so events() has to be called
        // directly after record().
        e.U32(15);
    };
    // Emits offsets on three levels: one list per event type, one entry per event in it, one
    // action per event with code. Types without events still get a list with a count of 0. byType
    // holds pairs of type and number, and codes runs parallel to it.
    auto events = [&](const std::vector<std::pair<int, int>>& byType, const std::vector<int>& codes) {
        std::vector<size_t> lists;
        for (int t = 0; t < 15; t++) {
            lists.push_back(e.Hole());
        }
        for (int t = 0; t < 15; t++) {
            e.Fill(lists[static_cast<size_t>(t)]);
            std::vector<size_t> found;
            for (size_t k = 0; k < byType.size(); k++) {
                if (byType[k].first == t) {
                    found.push_back(k);
                }
            }
            e.S32(static_cast<int32_t>(found.size()));
            std::vector<size_t> holes;
            for (size_t k = 0; k < found.size(); k++) {
                holes.push_back(e.Hole());
            }
            for (size_t k = 0; k < found.size(); k++) {
                e.Fill(holes[k]);
                // For a collision this number is the index of the other object, so a's event with
                // b is written as 1.
                e.S32(byType[found[k]].second);
                // An event without code stays in the list with no actions, so it differs from an
                // event that was never defined.
                if (codes[found[k]] < 0) {
                    e.U32(0);
                } else {
                    e.U32(1);
                    e.Fill(e.Hole());
                    e.Zeros(32);
                    e.S32(codes[found[k]]);
                }
            }
        }
    };
    e.Fill(r0);
    record("a", 0, 1, 0, 0, 0, -1, -1);
    events({{0, 0}, {4, 1}, {8, 64}}, {0, 1, -1});
    e.Fill(r1);
    record("b", -1, 0, 1, -5, 1, 0, 0);
    events({}, {});
    return e.Bytes();
}

Game FeatureGame()
{
    Game g;
    g.features = {"f1", "f2"};
    return g;
}

File ExpectFeatures(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    e.U32(testbytes::Text(f, "f1"));
    e.U32(testbytes::Text(f, "f2"));
    return e.Bytes();
}

Game TagGame()
{
    Game g;
    g.sprites = {OnePixelSprite("s0"), OnePixelSprite("s1")};
    g.sprites[1].tags = {"x", "y"};
    g.objects = {Object{.name = "o", .tags = {"y", "y"}}};
    g.scripts = {Script{.name = "sc", .tags = {"z"}}};
    return g;
}

File ExpectTags(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.S32(3);
    // Tags are listed in the order they are first met, going through objects, then sprites, then
    // scripts: y comes from the object, x from sprite s1, z from the script.
    for (const char* tag : {"y", "x", "z"}) {
        e.U32(testbytes::Text(f, tag));
    }
    e.S32(3);
    // Only assets with tags get a record, so s0 has none.
    const size_t r[3] = {e.Hole(), e.Hole(), e.Hole()};
    e.Fill(r[0]);
    e.U32(0u << 24 | 0);  // object 0, its repeated tag once
    e.S32(1);
    e.U32(testbytes::Text(f, "y"));
    e.Fill(r[1]);
    // The asset's type sits in the top byte and its index below it, which makes 0x01000001 for
    // sprite 1. The sprite keeps its own tag order, x before y, whatever the order of the list
    // above.
    e.U32(1u << 24 | 1);  // sprite 1
    e.S32(2);
    e.U32(testbytes::Text(f, "x"));
    e.U32(testbytes::Text(f, "y"));
    e.Fill(r[2]);
    e.U32(5u << 24 | 0);  // script 0
    e.S32(1);
    e.U32(testbytes::Text(f, "z"));
    return e.Bytes();
}

Game RoomGame()
{
    Game g;
    g.code = {"rc", "ic", "pc"};
    g.sprites = {OnePixelSprite("s")};
    g.backgrounds = {Background{.name = "t", .image = testbytes::Pattern(2, 1, 1), .tileWidth = 1, .tileHeight = 1}};
    g.objects = {Object{.name = "o"}};
    Room room;
    room.name = "rm";
    room.width = 300;
    room.height = 200;
    room.speed = 30;
    room.persistent = true;
    room.creationCode = "rc";
    room.enableViews = true;
    room.clearDisplay = false;
    room.views = {View{.visible = true, .x = 10, .y = 20, .width = 100, .height = 50, .portWidth = 200, .portHeight = 100,
                       .borderX = 4, .borderY = 5, .speedX = 6, .speedY = 7, .follow = "o"}};
    Layer instances{.name = "I", .kind = LayerKind::kInstances, .depth = 10};
    Layer tiles{.name = "T", .kind = LayerKind::kTilemap, .depth = 20};
    // Six cells, row by row: the first row is three equal tiles and the second three different
    // ones, so both forms of packing occur.
    tiles.tilemap = {"t", 3, 2, {3, 3, 3, 7, 8, 0}};
    Layer assets{.name = "A", .kind = LayerKind::kAssets, .offsetX = 1.5f};
    assets.sprites = {SpriteElement{.name = "e", .sprite = "s", .x = 4, .y = 5, .scaleX = 2.0f, .rotation = 90.0f}};
    Layer back{.name = "B", .kind = LayerKind::kBackground, .depth = 100, .visible = false};
    back.background.sprite = "s";
    back.background.tileX = true;
    back.background.colour = 0x80402010;
    room.layers = {instances, tiles, assets, back};
    // This instance names no layer, yet it is expected in I, the room's only instance layer.
    room.instances = {Instance{.object = "o", .x = 1, .y = 2},
                      Instance{.object = "o", .layer = "I", .x = -3, .y = 4, .scaleX = 2.0f, .scaleY = 0.5f,
                               .imageSpeed = 0.0f, .imageIndex = 3, .colour = 0x80FF0000, .angle = 45.0f,
                               .creationCode = "ic", .preCreateCode = "pc"}};
    Room empty;
    empty.name = "empty";
    g.rooms = {room, empty};
    return g;
}

File ExpectRooms(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    // Positions of the offsets that record() leaves open. The lists come after the record, so the
    // caller fills each one just before it emits that list, in the order the file has them.
    struct Lists {
        size_t backgrounds, views, instances, tiles, order, layers, sequences;
    };
    auto record = [&](const char* name, uint32_t caption, int w, int h, int speed, int persistent, int code,
                      int flags) {
        Lists l{};
        e.U32(testbytes::Text(f, name));
        e.U32(caption);
        e.S32(w);
        e.S32(h);
        e.S32(speed);
        e.S32(persistent);
        e.Zeros(8);
        e.S32(code);
        // Views switched on and the display not cleared give 1 | 4 for "rm"; the empty room leaves
        // both at their defaults and has 0.
        e.S32(4 << 16 | flags);
        l.backgrounds = e.Hole();
        l.views = e.Hole();
        l.instances = e.Hole();
        l.tiles = e.Hole();
        l.order = e.Hole();
        e.S32(0);
        e.Zeros(16);
        e.Zeros(12);
        l.layers = e.Hole();
        l.sequences = e.Hole();
        return l;
    };
    // A room always has eight views. Those not given are hidden, take the room's size for both
    // view and port, and have -1 for both speeds and for the object to follow.
    auto views = [&](const std::vector<std::vector<int>>& given, int w, int h) {
        e.U32(8);
        std::vector<size_t> holes;
        for (int v = 0; v < 8; v++) {
            holes.push_back(e.Hole());
        }
        for (size_t v = 0; v < 8; v++) {
            e.Fill(holes[v]);
            const std::vector<int> hidden = {0, 0, 0, w, h, 0, 0, w, h, 0, 0, -1, -1, -1};
            for (int value : v < given.size() ? given[v] : hidden) {
                e.S32(value);
            }
        }
    };

    e.Fill(r0);
    Lists l = record("rm", 0, 300, 200, 30, 1, 0, 1 | 4);
    e.Fill(l.backgrounds);
    e.U32(0);
    e.Fill(l.views);
    views({{1, 10, 20, 100, 50, 0, 0, 200, 100, 4, 5, 6, 7, 0}}, 300, 200);
    e.Fill(l.instances);
    e.U32(2);
    const size_t i0 = e.Hole(), i1 = e.Hole();
    e.Fill(i0);
    // Position, object 0, the instance's id and its creation code, -1 for none. Ids start at
    // 100001 and run on in the order of the instances.
    for (int v : {1, 2, 0, 100001, -1}) {
        e.S32(v);
    }
    e.F32(1.0f);
    e.F32(1.0f);
    e.F32(1.0f);
    e.S32(0);
    e.U32(0xFFFFFFFF);
    e.F32(0.0f);
    e.S32(-1);
    e.Fill(i1);
    for (int v : {-3, 4, 0, 100002, 1}) {
        e.S32(v);
    }
    e.F32(2.0f);
    e.F32(0.5f);
    e.F32(0.0f);
    e.S32(3);
    e.U32(0x80FF0000);
    e.F32(45.0f);
    // The pre-create code stands apart from the creation code: here 2 is "pc", while the 1 in the
    // first group is "ic".
    e.S32(2);
    e.Fill(l.tiles);
    e.U32(0);
    e.Fill(l.order);
    e.U32(2);
    e.S32(100001);
    e.S32(100002);
    e.Fill(l.layers);
    e.S32(4);
    const size_t layer[4] = {e.Hole(), e.Hole(), e.Hole(), e.Hole()};
    // Ids count from 1 in layer order. The kinds used below are 2 for instances, 4 for a tilemap,
    // 3 for assets and 1 for a background.
    auto layerHead = [&](const char* name, int id, int kind, int depth, float x, int visible) {
        e.U32(testbytes::Text(f, name));
        e.S32(id);
        e.S32(kind);
        e.S32(depth);
        e.F32(x);
        e.F32(0.0f);
        e.F32(0.0f);
        e.F32(0.0f);
        e.S32(visible);
        e.Zeros(12);
    };
    e.Fill(layer[0]);
    layerHead("I", 1, 2, 10, 0.0f, 1);
    e.U32(2);
    e.S32(100001);
    e.S32(100002);
    e.Fill(layer[1]);
    layerHead("T", 2, 4, 20, 0.0f, 1);
    e.S32(0);
    e.S32(3);
    e.S32(2);
    // The top bit marks a run, and the low bits hold its length less one: 0x80 | 2 is three cells
    // of the value that follows. Without the top bit the byte is the plain number of cells to
    // copy. The data takes 1 + 4 + 1 + 12 = 18 bytes, padded to 20.
    e.U8(0x82);  // a run of three 3s
    e.U32(3);
    e.U8(3);  // then 7, 8, 0 as they stand
    e.U32(7);
    e.U32(8);
    e.U32(0);
    e.Pad4();
    e.Fill(layer[2]);
    layerHead("A", 3, 3, 0, 1.5f, 1);
    // An asset layer has five lists, and sprites are the second. The other four need their offset
    // and a count of 0 even though they are empty.
    const size_t lists[5] = {e.Hole(), e.Hole(), e.Hole(), e.Hole(), e.Hole()};
    e.Fill(lists[0]);
    e.U32(0);
    e.Fill(lists[1]);
    e.U32(1);
    e.Fill(e.Hole());
    e.U32(testbytes::Text(f, "e"));
    e.S32(0);
    e.S32(4);
    e.S32(5);
    e.F32(2.0f);
    e.F32(1.0f);
    e.U32(0xFFFFFFFF);
    e.F32(1.0f);
    e.S32(1);
    e.F32(0.0f);
    e.F32(90.0f);
    for (int k = 2; k < 5; k++) {
        e.Fill(lists[k]);
        e.U32(0);
    }
    e.Fill(layer[3]);
    layerHead("B", 4, 1, 100, 0.0f, 0);
    // The layer is hidden, which shows only as the 0 in its head; the third value is sprite 0 and
    // the fourth is tileX.
    for (int v : {1, 0, 0, 1, 0, 0}) {
        e.S32(v);
    }
    e.U32(0x80402010);
    e.F32(0.0f);
    e.F32(1.0f);
    e.S32(1);
    e.Fill(l.sequences);
    e.U32(0);

    e.Fill(r1);  // a room with nothing in it: every list empty, caption none
    // This overwrites the positions of the first room, so all of its lists have to be filled by
    // now. The size, the speed of 60 and the missing code are the defaults of a Room.
    l = record("empty", 0, 640, 480, 60, 0, -1, 0);
    e.Fill(l.backgrounds);
    e.U32(0);
    e.Fill(l.views);
    views({}, 640, 480);
    e.Fill(l.instances);
    e.U32(0);
    e.Fill(l.tiles);
    e.U32(0);
    e.Fill(l.order);
    e.U32(0);
    e.Fill(l.layers);
    e.S32(0);
    e.Fill(l.sequences);
    e.U32(0);
    return e.Bytes();
}

// Two groups; the sprite's page goes to the second group, the embedded image to the first.
Game TextureGame()
{
    Game g;
    g.textureGroups = {{"g1"}, {"g2"}};
    // The sprite is in the second group and the image in the first, so entry order and page order
    // run against each other: entry 0 lies on page 1 and entry 1 on page 0.
    g.sprites = {Sprite{.name = "s", .frames = {testbytes::Pattern(2, 2, 1)}, .group = "g2"}};
    g.embeddedImages = {EmbeddedImage{"fallbacktexture", testbytes::Pattern(3, 1, 2), "g1"}};
    return g;
}

File ExpectPageEntries(const File&, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t p0 = e.Hole(), p1 = e.Hole();
    e.Fill(p0);
    // Eleven 16-bit values: the place and size on the page, the place and size within the picture,
    // the full size and the page. Both pictures start at 0, 0 because each has a page to itself.
    for (int v : {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 1}) {
        e.U16(static_cast<uint32_t>(v));
    }
    e.Fill(p1);
    for (int v : {0, 0, 3, 1, 0, 0, 3, 1, 3, 1, 0}) {
        e.U16(static_cast<uint32_t>(v));
    }
    return e.Bytes();
}

File ExpectTextureGroups(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.U32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    // Each group has four lists of indices. The first holds its pages and the second its sprites,
    // so g2 has page 1 and sprite 0. The embedded image is in none of them, although its page
    // belongs to g1.
    auto group = [&](const char* name, const std::vector<std::vector<int>>& lists) {
        e.U32(testbytes::Text(f, name));
        e.U32(0);
        e.U32(0);
        e.S32(0);
        std::vector<size_t> holes;
        for (size_t k = 0; k < 4; k++) {
            holes.push_back(e.Hole());
        }
        for (size_t k = 0; k < 4; k++) {
            e.Fill(holes[k]);
            e.U32(static_cast<uint32_t>(lists[k].size()));
            for (int v : lists[k]) {
                e.S32(v);
            }
        }
    };
    e.Fill(r0);
    group("g1", {{0}, {}, {}, {}});
    e.Fill(r1);
    group("g2", {{1}, {0}, {}, {}});
    return e.Bytes();
}

// The PNG bytes themselves are the encoder's; their pixels are checked in the packing test.
File ExpectTextures(const File& f, uint32_t base)
{
    // The two record offsets are read from the file only to find the PNG lengths and bytes; the
    // offsets expected in the chunk are still worked out by the emitter.
    const uint32_t records[2] = {testbytes::Le32(f, base + 4), testbytes::Le32(f, base + 8)};
    Emitter e(base);
    e.U32(2);
    const size_t r0 = e.Hole(), r1 = e.Hole();
    // The 3 x 1 image gets a page 4 wide, while the 2 x 2 sprite fits its page exactly.
    const int sizes[2][2] = {{4, 1}, {2, 2}};
    size_t images[2];
    for (int i = 0; i < 2; i++) {
        e.Fill(i == 0 ? r0 : r1);
        e.U32(0);
        e.U32(0);
        e.U32(testbytes::Le32(f, records[i] + 8));
        e.U16(static_cast<uint32_t>(sizes[i][0]));
        e.U16(0);
        e.U16(static_cast<uint32_t>(sizes[i][1]));
        e.U16(0);
        e.S32(0);  // each group's first page
        images[i] = e.Hole();
    }
    for (int i = 0; i < 2; i++) {
        e.Fill(images[i]);
        // In a record the length stands at byte 8 and the image's offset at byte 24. The bytes are
        // copied from the file, so what is compared is where the image lies, its length and its
        // padding.
        const uint32_t at = testbytes::Le32(f, records[i] + 24), length = testbytes::Le32(f, records[i] + 8);
        e.Bytes(&f[at], length);
        e.Pad4();
    }
    return e.Bytes();
}

File ExpectEmbeddedImages(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(1);
    e.U32(1);
    e.U32(testbytes::Text(f, "fallbacktexture"));
    // Entries of sprites come first, so the embedded image has entry 1.
    e.U32(PageEntry(f, 1));
    return e.Bytes();
}

Game CodeGame()
{
    Game g;
    g.code = {"f0", "f1"};
    return g;
}

File ExpectCode(const File& f, uint32_t base)
{
    Emitter e(base);
    e.U32(2);
    const size_t c0 = e.Hole(), c1 = e.Hole();
    // The code entries have no body, so the two records differ only in their names.
    for (int i = 0; i < 2; i++) {
        e.Fill(i == 0 ? c0 : c1);
        e.U32(testbytes::Text(f, i == 0 ? "f0" : "f1"));
        e.U32(0);
        e.U16(0);
        e.U16(0);
        e.S32(8);
        e.U32(0);
    }
    return e.Bytes();
}

File ExpectVariables(const File&, uint32_t base)
{
    Emitter e(base);
    // With no variables three zero words remain, not the single count of an empty list.
    e.Zeros(12);
    return e.Bytes();
}

// One comparison: the chunk to look at, the game to write and the function that emits the body
// expected. That function gets the written file and the offset of the chunk's body, which it needs
// for absolute offsets.
struct ChunkCase {
    const char* tag;
    std::function<Game()> game;
    std::function<File(const File&, uint32_t)> expected;
};

// Several chunks are checked from the same game, each time written afresh. LANG and FEAT appear
// twice, once filled and once empty, so a tag alone does not identify a case.
const ChunkCase kCases[] = {
    {"GEN8", HeaderGame, ExpectHeader},
    {"OPTN", OptionsGame, ExpectOptions},
    {"LANG", LanguageGame, ExpectLanguages},
    {"LANG", [] { return Game{}; }, ExpectNoLanguages},
    {"EXTN", [] { return Game{}; }, ExpectEmptyList},
    {"SOND", SoundGame, ExpectSounds},
    {"AGRP", SoundGame, ExpectAudioGroups},
    {"AUDO", SoundGame, ExpectAudioData},
    {"SPRT", SpriteGame, ExpectSprites},
    {"BGND", TilesetGame, ExpectTilesets},
    {"SCPT", ScriptGame, ExpectScripts},
    {"GLOB", ScriptGame, ExpectGlobalScripts},
    {"TWEN", ScriptGame, ExpectEmptyList},
    {"SHDR", ShaderGame, ExpectShaders},
    {"FONT", FontGame, ExpectFonts},
    {"TMLN", TimelineGame, ExpectTimelines},
    {"OBJT", ObjectGame, ExpectObjects},
    {"FEAT", FeatureGame, ExpectFeatures},
    {"FEAT", [] { return Game{}; }, ExpectEmptyList},
    {"TAGS", TagGame, ExpectTags},
    {"ROOM", RoomGame, ExpectRooms},
    {"TPAG", TextureGame, ExpectPageEntries},
    {"TGIN", TextureGame, ExpectTextureGroups},
    {"TXTR", TextureGame, ExpectTextures},
    {"EMBI", TextureGame, ExpectEmbeddedImages},
    {"CODE", CodeGame, ExpectCode},
    {"VARI", CodeGame, ExpectVariables},
    {"FUNC", CodeGame, ExpectEmptyList},
};

}  // namespace

TEST(ChunkLayout, EveryChunkMatchesItsLayoutTable)
{
    for (const ChunkCase& c : kCases) {
        SCOPED_TRACE(c.tag);
        const File file = WriteGameData(c.game());
        const testbytes::ChunkAt chunk = testbytes::FindChunk(file, c.tag);
        // A body can never start at 0, since the chunk's own head comes before it. The check has
        // to come first because the expected bytes are built from this offset.
        ASSERT_NE(chunk.data, 0u);
        const File expected = c.expected(file, chunk.data);
        const File actual = testbytes::ChunkBytes(file, c.tag);
        // Equal sizes keep the index below within both buffers. A failed ASSERT ends the whole
        // test, so the cases after it do not run.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); i++) {
            ASSERT_EQ(actual[i], expected[i]) << "first difference at chunk byte " << i;
        }
    }
}

TEST(ChunkLayout, ContainerHeadsEveryChunkAlignedAndStringsLast)
{
    const File file = WriteGameData(RoomGame());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    // The size leaves out the 8 bytes of the tag and the size itself.
    EXPECT_EQ(testbytes::Le32(file, 4), file.size() - 8);
    std::vector<std::string> tags;
    // Goes from head to head by adding 8 and the stored length. A start on a multiple of four
    // therefore means that the length includes the chunk's padding.
    for (size_t at = 8; at < file.size(); at += 8 + testbytes::Le32(file, at + 4)) {
        ASSERT_EQ(at % 4, 0u);
        tags.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
    }
    auto before = [&](const char* a, const char* b) {
        return std::find(tags.begin(), tags.end(), a) < std::find(tags.begin(), tags.end(), b);
    };
    EXPECT_EQ(tags.front(), "GEN8");
    EXPECT_TRUE(before("GEN8", "VARI") && before("SOND", "AUDO") && before("TPAG", "TXTR") && before("TGIN", "TXTR"));
    EXPECT_EQ(tags.back(), "STRG");
}

TEST(ChunkLayout, StringTableHoldsEachTextOnceWithLengthNulAndPadding)
{
    Game g;
    g.name = "abc";                               // 3 bytes + NUL: no padding
    g.displayName = "abcd";                       // 4 + NUL: three bytes of padding
    g.configuration = "abc";                      // the same text again
    // Puts the empty text into the table as well.
    g.features = {""};
    const File file = WriteGameData(g);
    const testbytes::ChunkAt strg = testbytes::FindChunk(file, "STRG");
    const uint32_t count = testbytes::Le32(file, strg.data);
    std::vector<std::string> texts;
    Emitter e(strg.data);
    e.U32(count);
    // The offsets are taken over from the file as they stand; the loop after this one checks each
    // against the place where its record has to be.
    for (uint32_t i = 0; i < count; i++) {
        e.U32(testbytes::Le32(file, strg.data + 4 + 4 * i));
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = testbytes::Le32(file, strg.data + 4 + 4 * i);
        ASSERT_EQ(record, e.Here()) << "records follow the list in order";
        // Reads up to the NUL, so the length emitted next is counted from the text and checks the
        // stored one. "abc" takes 4 + 3 + 1 = 8 bytes, and "abcd" takes 9, padded to 12.
        const std::string text(reinterpret_cast<const char*>(&file[record + 4]));
        texts.push_back(text);
        e.U32(static_cast<uint32_t>(text.size()));
        e.Bytes(text.data(), text.size());
        e.U8(0);
        e.Pad4();
    }
    // Compares the chunk to its end, so nothing may follow the padding of the last record.
    EXPECT_EQ(testbytes::ChunkBytes(file, "STRG"), e.Bytes());
    std::sort(texts.begin(), texts.end());
    // Sorted, because the table's order is not fixed here. The two default names are not in g; the
    // writer adds them for every game.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "abc", "abcd", "audiogroup_default", "default"}))
        << "abc appears once";
}
