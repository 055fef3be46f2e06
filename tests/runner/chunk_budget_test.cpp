// The chunk loaders' budget: chunks whose slots share one record, one list or one long
// text, built at two sizes, are refused whole with a message naming the chunk, leave
// nothing loaded, and never make memory grow past the chunk's budget on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "draw/draw_chunks.h"
#include "draw/font_pages.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"
#include "layers/tileset.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/language_manager.h"
#include "runner/tag_manager.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/script_main.h"
#include "support/output_capture.h"
#include "world/path.h"

namespace {

// A game data image built word by word; offset 0 stays unused, as it means "none".
class Image {
public:
    Image() : m_bytes(8, 0) {}

    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    uint32_t Word(uint32_t value)
    {
        const uint32_t at = Size();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &value, 4);
        return at;
    }
    uint32_t Words(size_t count, uint32_t value)
    {
        const uint32_t at = Size();
        for (size_t i = 0; i < count; ++i) Word(value);
        return at;
    }
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Size();
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return at;
    }
    void Set(uint32_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }
    uint8_t* Data() { return m_bytes.data(); }

private:
    std::vector<uint8_t> m_bytes;
};

// A chunk built in an image: its body starts at `chunk` and runs to the image's end.
struct Built {
    Image image;
    uint32_t chunk = 0;
};

// A count of `slots`, then that many words to be filled in; the count's offset.
uint32_t SlotList(Image& image, uint32_t slots)
{
    const uint32_t at = image.Word(slots);
    image.Words(slots, 0);
    return at;
}

// ---------------------------------------------------------------- ROOM

uint32_t RoomRecord(Image& image, uint32_t name, uint32_t caption, uint32_t instanceList)
{
    const uint32_t empty = image.Word(0);
    const uint32_t at = image.Size();
    image.Words(25, 0);
    image.Set(at, name);
    image.Set(at + 4, caption);
    image.Set(at + 32, uint32_t(-1));              // no creation code
    image.Set(at + 40, empty);                    // backgrounds, views, tiles: none
    image.Set(at + 44, empty);
    image.Set(at + 48, instanceList);
    image.Set(at + 52, empty);
    return at;
}

uint32_t InstanceList(Image& image, uint32_t count)
{
    const uint32_t list = SlotList(image, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.Size();
        image.Words(12, 0);
        image.Set(at + 8, uint32_t(-1));           // no object
        image.Set(at + 16, uint32_t(-1));          // no code
        image.Set(at + 44, uint32_t(-1));
        image.Set(list + 4 + 4 * i, at);
    }
    return list;
}

// Every slot names one room record with `instances` stored instances.
Built RoomsOnOneRecord(uint32_t slots, uint32_t instances)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t record = RoomRecord(b.image, b.image.Text("rm"), 0, InstanceList(b.image, instances));
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

// Every room has its own record, all naming one instance list.
Built RoomsOnOneInstanceList(uint32_t rooms, uint32_t instances)
{
    Built b;
    b.chunk = SlotList(b.image, rooms);
    const uint32_t list = InstanceList(b.image, instances);
    const uint32_t name = b.image.Text("rm");
    for (uint32_t i = 0; i < rooms; ++i) b.image.Set(b.chunk + 4 + 4 * i, RoomRecord(b.image, name, 0, list));
    return b;
}

// Every room has its own record, all with one long text as name and caption.
Built RoomsOnOneLongName(uint32_t rooms, uint32_t nameBytes)
{
    Built b;
    b.chunk = SlotList(b.image, rooms);
    const uint32_t name = b.image.Text(std::string(nameBytes, 'r'));
    const uint32_t list = InstanceList(b.image, 0);
    for (uint32_t i = 0; i < rooms; ++i) b.image.Set(b.chunk + 4 + 4 * i, RoomRecord(b.image, name, name, list));
    return b;
}

// ---------------------------------------------------------------- OBJT

// An object record of the format before physics: its fields, then one event type
// whose list is at `events`.
uint32_t ObjectRecord(Image& image, uint32_t name, uint32_t events)
{
    const uint32_t at = image.Size();
    image.Words(9, 0);
    image.Set(at, name);
    image.Set(at + 28, uint32_t(-1));              // no parent
    image.Set(at + 32, uint32_t(-1));
    image.Word(1);
    image.Word(events);
    return at;
}

uint32_t EventList(Image& image, uint32_t count)
{
    const uint32_t list = SlotList(image, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.Word(i);        // the event number, then an empty action list
        image.Word(0);
        image.Set(list + 4 + 4 * i, at);
    }
    return list;
}

Built ObjectsOnOneRecord(uint32_t slots, uint32_t events)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t record = ObjectRecord(b.image, b.image.Text("obj"), EventList(b.image, events));
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

Built ObjectsOnOneEventList(uint32_t objects, uint32_t events)
{
    Built b;
    b.chunk = SlotList(b.image, objects);
    const uint32_t list = EventList(b.image, events);
    const uint32_t name = b.image.Text("obj");
    for (uint32_t i = 0; i < objects; ++i) b.image.Set(b.chunk + 4 + 4 * i, ObjectRecord(b.image, name, list));
    return b;
}

// ---------------------------------------------------------------- FONT

// A font record of the current form with `glyphs` glyph slots all naming `glyph`.
uint32_t FontRecord(Image& image, uint32_t name, uint32_t face, uint32_t glyphs, uint32_t glyph)
{
    const uint32_t at = image.Size();
    image.Words(15, 0);
    image.Set(at, name);
    image.Set(at + 4, face);
    image.Set(at + 56, glyphs);
    image.Words(glyphs, glyph);
    return at;
}

uint32_t Glyph(Image& image)
{
    const uint32_t at = image.Words(5, 0);        // 18 bytes of glyph, no kerning pairs
    image.Set(at, 'A');
    return at;
}

Built FontsOnOneRecord(uint32_t slots, uint32_t glyphs)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t name = b.image.Text("fnt");
    const uint32_t record = FontRecord(b.image, name, name, glyphs, Glyph(b.image));
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

Built FontsOnOneLongName(uint32_t fonts, uint32_t nameBytes)
{
    Built b;
    b.chunk = SlotList(b.image, fonts);
    const uint32_t name = b.image.Text(std::string(nameBytes, 'f'));
    const uint32_t glyph = Glyph(b.image);
    for (uint32_t i = 0; i < fonts; ++i) b.image.Set(b.chunk + 4 + 4 * i, FontRecord(b.image, name, name, 1, glyph));
    return b;
}

// ---------------------------------------------------------------- SHDR

uint32_t ShaderRecord(Image& image, uint32_t text, uint32_t attributes)
{
    const uint32_t at = image.Size();
    image.Words(11, 0);
    image.Set(at, text);
    for (uint32_t k = 0; k < 8; ++k) image.Set(at + 8 + 4 * k, text);
    image.Set(at + 40, attributes);
    image.Words(attributes, text);
    return at;
}

Built ShadersOnOneRecord(uint32_t slots, uint32_t attributes)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t record = ShaderRecord(b.image, b.image.Text("in_Position"), attributes);
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

Built ShadersOnOneLongText(uint32_t shaders, uint32_t textBytes)
{
    Built b;
    b.chunk = SlotList(b.image, shaders);
    const uint32_t text = b.image.Text(std::string(textBytes, 's'));
    for (uint32_t i = 0; i < shaders; ++i) b.image.Set(b.chunk + 4 + 4 * i, ShaderRecord(b.image, text, 1));
    return b;
}

// ---------------------------------------------------------------- TGIN

uint32_t GroupRecord(Image& image, uint32_t name, uint32_t textures)
{
    const uint32_t at = image.Words(8, 0);
    image.Set(at, name);
    image.Set(at + 16, textures);
    return at;
}

Built GroupChunk(uint32_t groups, std::function<uint32_t(Image&, uint32_t)> record)
{
    Built b;
    b.chunk = b.image.Word(1);                    // version
    const uint32_t slots = SlotList(b.image, groups);
    for (uint32_t i = 0; i < groups; ++i) b.image.Set(slots + 4 + 4 * i, record(b.image, i));
    return b;
}

Built GroupsOnOneRecord(uint32_t slots, uint32_t textures)
{
    uint32_t record = 0;
    return GroupChunk(slots, [&](Image& image, uint32_t i) {
        if (i == 0) {
            const uint32_t list = image.Word(textures);
            image.Words(textures, 0);
            record = GroupRecord(image, image.Text("grp"), list);
        }
        return record;
    });
}

Built GroupsOnOneTextureList(uint32_t groups, uint32_t textures)
{
    uint32_t list = 0;
    uint32_t name = 0;
    return GroupChunk(groups, [&](Image& image, uint32_t i) {
        if (i == 0) {
            list = image.Word(textures);
            image.Words(textures, 0);
            name = image.Text("grp");
        }
        return GroupRecord(image, name, list);
    });
}

// ---------------------------------------------------------------- TAGS

Built TagsChunk(uint32_t assets, uint32_t tagsEach, uint32_t textBytes, bool oneRecord)
{
    Built b;
    b.chunk = b.image.Word(TAGS_VERSION);
    b.image.Word(0);                              // no interned tags
    const uint32_t slots = SlotList(b.image, assets);
    const uint32_t text = b.image.Text(std::string(textBytes, 't'));
    uint32_t shared = 0;
    for (uint32_t a = 0; a < assets; ++a) {
        if (!oneRecord || a == 0) {
            shared = b.image.Word(a);             // the asset key, its tag count, its tags
            b.image.Word(tagsEach);
            b.image.Words(tagsEach, text);
        }
        b.image.Set(slots + 4 + 4 * a, shared);
    }
    return b;
}

// ---------------------------------------------------------------- TMLN and LANG

// Time lines may share a record (each slot builds its own line): the budget bounds it.
Built TimeLinesOnOneRecord(uint32_t slots, uint32_t moments)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t actions = b.image.Word(0);     // an empty action list
    const uint32_t name = b.image.Text("tl");
    const uint32_t record = b.image.Word(name);
    b.image.Word(moments);
    for (uint32_t k = 0; k < moments; ++k) b.image.Word(k), b.image.Word(actions);
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

// One language whose string ids and texts all name one long text.
Built LanguageOnOneText(uint32_t strings, uint32_t textBytes)
{
    Built b;
    const uint32_t text = b.image.Text(std::string(textBytes, 'l'));
    b.chunk = b.image.Word(1);
    b.image.Word(1);                              // languages
    b.image.Word(strings);
    b.image.Words(strings, text);                 // the ids
    b.image.Word(text);                           // name and region
    b.image.Word(text);
    b.image.Words(strings, text);
    return b;
}

// ---------------------------------------------------------------- BGND, PATH, SCPT, TXTR

// Records of `words` words whose first word names a text: every slot on one record, or
// each slot on its own record with one long text as every record's name.
Built NamedOnOneRecord(uint32_t slots, uint32_t words)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t record = b.image.Words(words, 0);
    b.image.Set(record, b.image.Text("n"));
    for (uint32_t i = 0; i < slots; ++i) b.image.Set(b.chunk + 4 + 4 * i, record);
    return b;
}

Built NamedOnOneLongText(uint32_t slots, uint32_t words, uint32_t textBytes)
{
    Built b;
    b.chunk = SlotList(b.image, slots);
    const uint32_t name = b.image.Text(std::string(textBytes, 'n'));
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t record = b.image.Words(words, 0);
        b.image.Set(record, name);
        b.image.Set(b.chunk + 4 + 4 * i, record);
    }
    return b;
}

constexpr uint32_t kTilesetWords = 6;             // name .. version 0: no tile table
constexpr uint32_t kPathWords = 5;                // name, kind, closed, precision, no points
constexpr uint32_t kScriptWords = 2;              // name, code
constexpr uint32_t kTextureWords = 7;             // its pixels in a page file of its own

// ---------------------------------------------------------------- the table

struct Reader {
    const char* tag;
    std::function<bool(uint8_t* chunk, uint32_t length, uint8_t* base, uint32_t size)> load;
    std::function<bool()> empty;                  // nothing of the chunk is loaded
    std::function<void()> clean;
};

const Reader kRooms{"ROOM", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Room_Load(c, l, b); },
                    [] { return Room_Number() == 0; }, [] { Room_Free(); }};
const Reader kObjects{"OBJT", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Object_Load(c, l, b); },
                      [] { return !Object_Exists(0); }, [] { Object_Init(); }};
const Reader kFonts{"FONT",
                    [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t s) { return Font_LoadChunk(c, l, b, s, 17); },
                    [] { return Font_Number() == 0; }, [] { Font_Init(); }};
const Reader kShaders{"SHDR",
                      [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t s) { return Shader_LoadChunk(c, l, b, s); },
                      [] { return g_ShaderTotal == 0; }, [] { Shader_FreeAll(); }};
const Reader kGroups{"TGIN",
                     [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t s) {
                         return TextureGroupInfo_LoadChunk(c, l, b, s);
                     },
                     [] { return g_NumTextureGroupInfo == 0; }, [] { TextureGroupInfo_Clear(); }};
const Reader kTags{"TAGS", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Tags_Load(c, l, b); },
                   [] { return CTagManager::GetTags(0, 0) == nullptr && CTagManager::GetTags(1, 0) == nullptr; },
                   [] { CTagManager::Clean(); }};

// How a case is refused: two slots naming one record, the account's limit, or (paths)
// names that add up to more than the file.
constexpr const char* kShared = " uses the record of ";
constexpr const char* kOver = " is refused: its records would make its loader ";
constexpr const char* kPastFile = " add up to more than the file";

const Reader kTimeLines{"TMLN", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return TimeLine_Load(c, l, b); },
                        [] { return TimeLine_Number() == 0; }, [] { TimeLine_Quit(); }};
const Reader kLanguages{"LANG",
                        [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return CLangMan::Language_Load(c, l, b); },
                        [] { return CLangMan::m_languageCount == 0; }, [] { CLangMan::Clean(); }};

const Reader kTilesets{"BGND", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Tileset_Load(c, l, b); },
                       [] { return Tileset_Number() == 0; }, [] { Tileset_Init(); }};
const Reader kPaths{"PATH", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Path_Load(c, l, b); },
                    [] { return Path_Number() == 0; }, [] { Path_Init(); }};
const Reader kScripts{"SCPT",
                      [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t s) { return Script_Load(c, l, b, s); },
                      [] { return Script_Number() == 0; }, [] { Script_Free(); }};
const Reader kTextures{"TXTR", [](uint8_t* c, uint32_t l, uint8_t* b, uint32_t) { return Texture_Load(c, l, b); },
                       [] { return g_NumQFTextures == 0; }, [] {}};

struct Case {
    const char* name;
    const Reader* reader;
    std::function<Built(uint32_t)> build;
    uint32_t small, large;                        // the two sizes built
    const char* refusal;                          // kShared or kOver
};

const Case kCases[] = {
    {"rooms on one record", &kRooms, [](uint32_t n) { return RoomsOnOneRecord(n, 170); }, 400, 2000, kShared},
    {"rooms on one instance list", &kRooms, [](uint32_t n) { return RoomsOnOneInstanceList(n, n); }, 300, 1000, kOver},
    {"rooms on one long name", &kRooms, [](uint32_t n) { return RoomsOnOneLongName(n, 14000); }, 600, 3300, kOver},
    {"objects on one record", &kObjects, [](uint32_t n) { return ObjectsOnOneRecord(n, n); }, 300, 1100, kShared},
    {"objects on one event list", &kObjects, [](uint32_t n) { return ObjectsOnOneEventList(n, n); }, 300, 1100, kOver},
    {"fonts on one record", &kFonts, [](uint32_t n) { return FontsOnOneRecord(n, n); }, 800, 3300, kShared},
    {"fonts on one long name", &kFonts, [](uint32_t n) { return FontsOnOneLongName(n, 14000); }, 600, 3300, kOver},
    {"shaders on one record", &kShaders, [](uint32_t n) { return ShadersOnOneRecord(n, n); }, 800, 3300, kShared},
    {"shaders on one long text", &kShaders, [](uint32_t n) { return ShadersOnOneLongText(n, 14000); }, 300, 3300, kOver},
    {"groups on one record", &kGroups, [](uint32_t n) { return GroupsOnOneRecord(n, n); }, 1000, 4600, kShared},
    {"groups on one texture list", &kGroups, [](uint32_t n) { return GroupsOnOneTextureList(n, n); }, 800, 4600, kOver},
    {"tagged assets on one record", &kTags, [](uint32_t n) { return TagsChunk(n, n, 30000, true); }, 1000, 4000, kShared},
    {"time lines on one record", &kTimeLines, [](uint32_t n) { return TimeLinesOnOneRecord(n, n); }, 300, 1100, kOver},
    {"a language on one text", &kLanguages, [](uint32_t n) { return LanguageOnOneText(n, 60000); }, 200, 1000, kOver},
    {"tagged assets on one text", &kTags, [](uint32_t n) { return TagsChunk(n, n / 10, 30000, false); }, 200, 1000, kOver},
    {"tilesets on one record", &kTilesets, [](uint32_t n) { return NamedOnOneRecord(n, kTilesetWords); }, 1000, 40000, kShared},
    {"tilesets on one long name", &kTilesets, [](uint32_t n) { return NamedOnOneLongText(n, kTilesetWords, 14000); }, 600, 3300, kOver},
    {"paths on one long name", &kPaths, [](uint32_t n) { return NamedOnOneLongText(n, kPathWords, 14000); }, 600, 3300, kPastFile},
    {"scripts on one record", &kScripts, [](uint32_t n) { return NamedOnOneRecord(n, kScriptWords); }, 1000, 40000, kShared},
    {"scripts on one long name", &kScripts, [](uint32_t n) { return NamedOnOneLongText(n, kScriptWords, 14000); }, 600, 3300, kOver},
    {"textures on one record", &kTextures, [](uint32_t n) { return NamedOnOneRecord(n, kTextureWords); }, 1000, 40000, kShared},
};

class ChunkBudgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_version = g_wadVersion;
        g_wadVersion = 0;                         // records of the form before physics and layers
        m_qfc = g_fQFC;
        g_fQFC = true;                            // events and rooms make their code entries
    }
    void TearDown() override
    {
        g_wadVersion = m_version;
        g_fQFC = m_qfc;
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        GameData_ClearError();
    }

private:
    OutputCapture m_output;
    int32_t m_version = 0;
    bool m_qfc = false;
};

TEST_F(ChunkBudgets, SharedRecordsAreRefusedWithinTheBudgetAtBothSizes)
{
    for (const Case& c : kCases)
        for (const uint32_t size : {c.small, c.large}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            Built b = c.build(size);
            const uint32_t length = b.image.Size() - b.chunk;
            g_pWADBaseAddress = b.image.Data();
            g_nWADSize = b.image.Size();
            GameData_ClearError();
            const CodeMark codes = Code_Mark();
            const uint64_t before = MemoryManager::m_Total;
            MemoryManager::m_Peak = before;
            const bool loaded = c.reader->load(b.image.Data() + b.chunk, length, b.image.Data(), b.image.Size());
            const uint64_t grown = MemoryManager::m_Peak - before;
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(c.reader->empty());
            EXPECT_EQ(Code_Mark().entries, codes.entries) << "code entries of a refused chunk stay";
            const std::string error = GameData_LastError();
            EXPECT_EQ(error.find(std::string("chunk \"") + c.reader->tag + "\""), 0u) << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            // What the loader counts is what it builds; the allocator's own growth of
            // containers may add as much again.
            EXPECT_LE(grown, 2 * ChunkMemoryLimit(length)) << "chunk of " << length << " bytes";
            c.reader->clean();
        }
}

TEST_F(ChunkBudgets, AnAccountRefusesOnceAtItsLimits)
{
    // Memory: the limit itself is allowed, one byte more refuses, and stays refused.
    {
        GameData_ClearError();
        ChunkBudget budget("TEST", 100);
        EXPECT_TRUE(budget.Make(ChunkMemoryLimit(100) - 1));
        EXPECT_TRUE(budget.Make(1));
        EXPECT_FALSE(budget.Make(1));
        EXPECT_FALSE(budget.Read(1));
        EXPECT_TRUE(budget.Over());
        EXPECT_STREQ(GameData_LastError(), "chunk \"TEST\" of 100 bytes is refused: its records would make its loader "
                                           "hold more than its budget of 1050176 bytes");
    }
    // Texts: one that fits is charged with its terminator; one longer than the reads
    // left is refused without being scanned to its end.
    {
        GameData_ClearError();
        std::vector<uint8_t> block(ChunkReadLimit(0) + 64, 'x');
        block[10] = 0;
        block.back() = 0;
        ChunkBudget budget("TEST", 0);
        EXPECT_STREQ(budget.Text(block.data(), block.size(), 5), "xxxxx");
        EXPECT_EQ(budget.Visited(), 6u);
        EXPECT_EQ(budget.Text(block.data(), block.size(), 11), nullptr);
        EXPECT_TRUE(budget.Over());
        EXPECT_EQ(budget.Text(block.data(), block.size(), 5), nullptr);   // refused stays refused
    }
    // An unterminated text within the budget is damage for the caller to name, not an overrun.
    {
        GameData_ClearError();
        const uint8_t block[] = {'a', 'b', 'c'};
        ChunkBudget budget("TEST", 0);
        EXPECT_EQ(budget.Text(block, sizeof block, 0), nullptr);
        EXPECT_FALSE(budget.Over());
        EXPECT_FALSE(GameData_Refused());
    }
    // Slots naming one record: refused with both slots named; slots of 0 name nothing.
    struct SlotCase {
        std::vector<uint32_t> slots;
        const char* error;                        // null: accepted
    };
    const SlotCase slotCases[] = {
        {{8, 0, 12, 0, 16}, nullptr},
        {{8, 12, 0, 8}, "chunk \"TEST\": thing 3 uses the record of thing 0"},
        {{20, 20}, "chunk \"TEST\": thing 1 uses the record of thing 0"},
    };
    for (const SlotCase& c : slotCases) {
        GameData_ClearError();
        ChunkBudget budget("TEST", 64);
        std::vector<uint8_t> bytes(4 * c.slots.size());
        std::memcpy(bytes.data(), c.slots.data(), bytes.size());
        EXPECT_EQ(budget.Distinct(bytes.data(), uint32_t(c.slots.size()), "thing"), c.error == nullptr);
        EXPECT_STREQ(GameData_LastError(), c.error != nullptr ? c.error : "");
    }
}

}  // namespace
