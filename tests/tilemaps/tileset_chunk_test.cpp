// The tileset chunk and the tileset table: records of both versions, empty slots and
// name lookups, damaged chunks refused with the table left empty, the table's
// originals surviving a delete, and frame-table lookups that stay inside the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "layers/tileset.h"
#include "support/output_capture.h"

namespace {

// A game data image holding one BGND body; offsets count from the image's start.
class TilesetImage {
public:
    // The defaults make an intact version 2 record, so a test changes just the fields it is about.
    // The table has one row per tile: 2 frames times 3 tiles make its 6 values.
    struct Record {
        std::string name = "ts_grass";
        int32_t version = 2;
        int32_t tileWidth = 16, tileHeight = 8, sepX = 1, sepY = 2, borderX = 2, borderY = 3, columns = 4;
        int32_t frames = 2, tiles = 3, colMask = -1;
        int64_t frameLength = 250000;
        std::vector<uint32_t> table = {0, 0, 1, 2, 2, 1};
        bool page = true;
    };

    uint32_t Here() const { return uint32_t(m_data.size()); }
    // Appends four bytes and returns their offset. Offsets are used instead of pointers because
    // growing the vector can move its storage.
    uint32_t U32(uint32_t v)
    {
        const uint32_t at = Here();
        m_data.resize(m_data.size() + 4);
        std::memcpy(&m_data[at], &v, 4);
        return at;
    }
    // Adds the terminator, then pads to a multiple of four so the words that follow stay aligned:
    // "ts_grass" takes 8 + 1 bytes and fills 12.
    uint32_t Text(const std::string& s)
    {
        const uint32_t at = Here();
        m_data.insert(m_data.end(), s.begin(), s.end());
        m_data.push_back(0);
        while (m_data.size() % 4 != 0) m_data.push_back(0);
        return at;
    }
    // Name and page entry go in ahead of the record, since the record's words must follow one
    // another without a gap. In a fresh image the default name sits at 8, its page entry at 20 and
    // the record at 44, which is the offset returned.
    uint32_t Add(const Record& r)
    {
        const uint32_t name = Text(r.name);
        uint32_t page = 0;
        if (r.page) {
            page = Here();
            const int16_t entry[11] = {0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0};
            m_data.resize(m_data.size() + 24);
            std::memcpy(&m_data[page], entry, sizeof entry);
        }
        const uint32_t at = U32(name);
        // The comma operator fixes the order of the appends. The three flags take bytes 4 to 15 of
        // the record, the page offset lands at 0x10 and the version at 0x14.
        U32(1), U32(0), U32(1), U32(page), U32(uint32_t(r.version));
        if (r.version <= 1) return at;
        for (int32_t v : {r.tileWidth, r.tileHeight, r.sepX, r.sepY, r.borderX, r.borderY, r.columns, r.frames,
                          r.tiles, r.colMask})
            U32(uint32_t(v));
        // Low word first, then high. After the ten words from 0x18 on, the length starts at 0x40
        // and the frame table at 0x48.
        U32(uint32_t(r.frameLength)), U32(uint32_t(uint64_t(r.frameLength) >> 32));
        for (uint32_t v : r.table) U32(v);
        return at;
    }
    // The chunk body: the count, then the offsets; returns Tileset_Load's answer.
    bool Load(const std::vector<uint32_t>& offsets) { return Load(int32_t(offsets.size()), offsets); }
    // Takes the count apart from the offsets, so a damaged chunk can claim more slots than it has.
    // The base address and size are set after the last append, once the vector has stopped moving.
    // The body is the image's tail, so its length is the image size minus its offset.
    bool Load(int32_t count, const std::vector<uint32_t>& offsets)
    {
        const uint32_t body = U32(uint32_t(count));
        for (uint32_t o : offsets) U32(o);
        g_pWADBaseAddress = m_data.data();
        g_nWADSize = uint32_t(m_data.size());
        return Tileset_Load(m_data.data() + body, uint32_t(m_data.size() - body), m_data.data());
    }
    std::vector<uint8_t>& Data() { return m_data; }

private:
    std::vector<uint8_t> m_data = std::vector<uint8_t>(8, 0);   // offset 0 means "none"
};

// The tileset table, the image globals and the error text outlive a single test, so the fixture
// resets them.
class TilesetChunk : public ::testing::Test {
protected:
    void SetUp() override { GameData_ClearError(); }
    void TearDown() override
    {
        FINALIZE_Tileset();
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        GameData_ClearError();
    }
    OutputCapture m_output;
};

TEST_F(TilesetChunk, RecordsFillTheTable)
{
    TilesetImage image;
    TilesetImage::Record old;
    old.name = "ts_old";
    old.version = 1;
    old.page = false;
    const uint32_t a = image.Add(TilesetImage::Record{});
    const uint32_t b = image.Add(old);
    // A zero offset makes an empty slot that still takes an index, so ts_old ends up at 2 and the
    // count is 3.
    ASSERT_TRUE(image.Load({a, 0, b}));
    EXPECT_EQ(Tileset_Number(), 3);
    EXPECT_EQ(Tileset_Original_Number(), 3);

    const CTileset* t = Tileset_Data(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 64);
    EXPECT_EQ(t->GetHeight(), 32);
    EXPECT_TRUE(t->m_transparent);
    EXPECT_FALSE(t->m_smooth);
    EXPECT_TRUE(t->m_preload);
    const int32_t fields[] = {t->m_tileWidth, t->m_tileHeight, t->m_tileSepX, t->m_tileSepY, t->m_outputBorderX,
                              t->m_outputBorderY, t->m_columns, t->m_framesPerTile, t->m_tileCount,
                              t->m_colMaskSprite};
    EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)),
              (std::vector<int32_t>{16, 8, 1, 2, 2, 3, 4, 2, 3, -1}));
    EXPECT_EQ(t->m_frameLength, 250000);
    EXPECT_EQ(t->GetTexture(), int64_t(reinterpret_cast<intptr_t>(t->m_pTPE)));
    EXPECT_TRUE(MemoryInWad(t->m_pFrames));        // used in place

    const CTileset* v1 = Tileset_Data(2);
    ASSERT_NE(v1, nullptr);
    // A version 1 record ends with its version word, and here the chunk body follows at once:
    // reading on would take the count, 3, for the tile width.
    EXPECT_EQ(v1->m_tileWidth, 0);
    EXPECT_EQ(v1->m_tileCount, 0);
    EXPECT_EQ(v1->m_framesPerTile, 0);
    EXPECT_EQ(v1->GetWidth(), 0);                 // no page entry
    EXPECT_EQ(v1->GetTexture(), -1);

    EXPECT_FALSE(Tileset_Exists(1));
    EXPECT_STREQ(Tileset_Name(1), "<undefined>");
    EXPECT_STREQ(Tileset_Name(2), "ts_old");
    EXPECT_STREQ(Tileset_Name(3), "<undefined>");
    EXPECT_STREQ(Tileset_Name(-1), "<undefined>");
    EXPECT_EQ(Tileset_Find("ts_grass"), 0);
    EXPECT_EQ(Tileset_Find("ts_old"), 2);
    EXPECT_EQ(Tileset_Find("TS_OLD"), -1);
    EXPECT_EQ(Tileset_Find(""), -1);              // the empty slot has no name to match
    std::vector<int32_t> list;
    Tileset_List(list);
    EXPECT_EQ(list, (std::vector<int32_t>{0, 2}));
}

// A record without a page entry has no bitmap either: starting the textures leaves
// it without an entry or a texture (it draws nothing), and a record's own entry stays.
TEST_F(TilesetChunk, StartingTexturesGivesNoEntryToATilesetWithoutAnImage)
{
    TilesetImage image;
    TilesetImage::Record bare;
    bare.name = "ts_bare";
    bare.page = false;
    const uint32_t a = image.Add(TilesetImage::Record{});
    const uint32_t b = image.Add(bare);
    ASSERT_TRUE(image.Load({a, b}));
    const CTileset* placed = Tileset_Data(0);
    const CTileset* none = Tileset_Data(1);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(none, nullptr);
    const QFTPageEntry* entry = placed->m_pTPE;

    Tileset_InitTextures();
    EXPECT_EQ(none->m_pTPE, nullptr);
    EXPECT_FALSE(none->m_ownsTPE);
    EXPECT_EQ(none->GetTexture(), -1);
    EXPECT_EQ(none->GetWidth(), 0);
    EXPECT_EQ(placed->m_pTPE, entry);
    EXPECT_FALSE(placed->m_ownsTPE);
}

TEST_F(TilesetChunk, DamageIsRefusedAndLeavesNoTileset)
{
    struct Case {
        const char* what;
        std::function<bool(TilesetImage&)> load;
    };
    // Builds a loader for an otherwise intact record. The inner lambda copies change, because it
    // is called after this one has returned.
    auto with = [](std::function<void(TilesetImage::Record&)> change) {
        return [change](TilesetImage& image) {
            TilesetImage::Record r;
            change(r);
            return image.Load({image.Add(r)});
        };
    };
    // The count of 5 comes with no offsets, so that body is just 4 bytes long. The overflowing
    // table has 2^60 entries, a product whose low 32 bits are zero, so a 32-bit size would come
    // out as 0. The pair -2 and -3 multiplies to 6, the length of the real table, so a check of
    // the product alone would accept it.
    const Case cases[] = {
        {"a count past the chunk", [](TilesetImage& image) { return image.Load(5, {}); }},
        {"a negative count", [](TilesetImage& image) { return image.Load(-1, {}); }},
        {"an offset past the file", [](TilesetImage& image) { return image.Load({0x7FFFFFF0}); }},
        {"a name past the file",
         [](TilesetImage& image) {
             const uint32_t at = image.Add(TilesetImage::Record{});
             const uint32_t bad = 0x40000000;
             std::memcpy(&image.Data()[at], &bad, 4);
             return image.Load({at});
         }},
        {"a page entry past the file",
         [](TilesetImage& image) {
             const uint32_t at = image.Add(TilesetImage::Record{});
             // Load appends the count and one offset, 8 bytes in all, so this page entry starts
             // inside the image with 4 bytes left of the 22 that Add writes for one.
             const uint32_t bad = image.Here() + 4;
             std::memcpy(&image.Data()[at + 0x10], &bad, 4);
             return image.Load({at});
         }},
        {"a frame table past the file", with([](auto& r) { r.tiles = 1000; })},
        {"a table whose size overflows", with([](auto& r) { r.frames = 0x40000000, r.tiles = 0x40000000; })},
        {"a negative tile count", with([](auto& r) { r.tiles = -3; })},
        {"negative frames per tile", with([](auto& r) { r.frames = -2, r.tiles = -3; })},
        {"a negative tile width", with([](auto& r) { r.tileWidth = -16; })},
        {"negative columns", with([](auto& r) { r.columns = -1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameData_ClearError();
        TilesetImage image;
        image.Load({image.Add(TilesetImage::Record{})});   // a table to be replaced
        // Cleared again so that the message checked below comes from the damaged load.
        GameData_ClearError();
        EXPECT_FALSE(c.load(image));
        EXPECT_NE(std::string(GameData_LastError()).find("BGND"), std::string::npos);
        EXPECT_EQ(Tileset_Number(), 0);
        EXPECT_FALSE(Tileset_Exists(0));
        FINALIZE_Tileset();
    }
}

TEST_F(TilesetChunk, OriginalsOutliveDeletionAndResetsOutsideChangeNothing)
{
    TilesetImage image;
    const uint32_t a = image.Add(TilesetImage::Record{});
    ASSERT_TRUE(image.Load({a}));
    CTileset* loaded = Tileset_Data(0);
    EXPECT_EQ(Tileset_Delete(0), 1);
    // The slot is already empty, so a second delete reports 0.
    EXPECT_EQ(Tileset_Delete(0), 0);
    EXPECT_FALSE(Tileset_Exists(0));
    for (int32_t index : {-1, 1, 7}) Tileset_Reset_to_Original(index);
    EXPECT_FALSE(Tileset_Exists(0));
    Tileset_Reset_to_Original(0);
    ASSERT_EQ(Tileset_Data(0), loaded);           // not freed by the delete
    EXPECT_EQ(loaded->m_tileWidth, 16);
}

TEST_F(TilesetChunk, FreeingEveryTilesetKeepsTheTableEmpty)
{
    TilesetImage image;
    ASSERT_TRUE(image.Load({image.Add(TilesetImage::Record{}), image.Add(TilesetImage::Record{})}));
    Tileset_Free();
    // Freeing empties the slots but keeps their number, unlike a refused load, which leaves 0.
    EXPECT_EQ(Tileset_Number(), 2);
    for (int32_t index : {0, 1}) {
        EXPECT_EQ(Tileset_Data(index), nullptr);
        EXPECT_STREQ(Tileset_Name(index), "<undefined>");
        EXPECT_EQ(Tileset_Delete(index), 0);
        Tileset_Reset_to_Original(index);          // the originals went too
        EXPECT_FALSE(Tileset_Exists(index));
    }
}

TEST_F(TilesetChunk, FrameLookupsStayInsideTheTable)
{
    TilesetImage image;
    TilesetImage::Record r;
    r.frames = 4, r.tiles = 4;
    r.table = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 5, 6, 3, 3, 7, 3};   // tile 3 shows tile 7 at frame 2
    ASSERT_TRUE(image.Load({image.Add(r)}));
    const CTileset* t = Tileset_Data(0);
    ASSERT_NE(t, nullptr);
    // With 4 frames the entry read is 4 * index + frame % 4: tile 3 at frame 6 gives 12 + 2 = 14,
    // which holds 7. Frame -2 gives 12 - 2 = 10, in tile 2's row, which holds 5, and -4000000001
    // has the remainder -1, so entry 11 gives 6. Tile 0 at frame -1 would fall before the table
    // and gets 0, as do indexes from 4 up.
    const struct {
        uint32_t index;
        int64_t frame;
        uint32_t shown;
    } cases[] = {{3, 2, 7}, {3, 1, 3}, {3, 6, 7}, {1, 0, 1}, {4, 0, 0}, {0x7FFFF, 2, 0}, {0xFFFFFFFF, -1, 0},
                 // A negative frame keeps its sign: frames * index + frame, one of the tile before's.
                 {3, -2, 5}, {3, -1, 6}, {3, -4000000001, 6}, {1, -3, 0}, {0, -1, 0}};
    for (const auto& c : cases) EXPECT_EQ(t->FrameEntry(c.index, c.frame), c.shown) << c.index << " @" << c.frame;

    CTileset bare;                                // no frame table: each tile shows itself
    // The tile count bounds the index even without a table: 4 is the last tile, and 5 gets 0.
    bare.m_tileCount = 5;
    EXPECT_EQ(bare.FrameEntry(4, 3), 4u);
    EXPECT_EQ(bare.FrameEntry(5, 0), 0u);
}

}  // namespace
