// tileset_get_name, tileset_get_info and tileset_get_texture over tilesets read from a BGND chunk built
// here: the layout struct's members, the animated tiles of the frame table (only rows
// that show some other tile), and what a missing tileset gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/game_chunk.h"
#include "core/rvalue_convert.h"
#include "layers/layer_manager.h"
#include "layers/tileset.h"
#include "support/game_image.h"

namespace {

struct TilesetRecord {
    const char* name;
    bool page;
    int32_t frames, tiles;
    int64_t frameLength;
    std::vector<uint32_t> table;
};

// A version-2 tileset record: 16 x 8 tiles, separators 1 and 2, borders 2 and 3,
// 4 columns, mask sprite 6; its page entry (when it has one) names texture 7.
uint32_t AddTileset(ImageWriter& image, const TilesetRecord& r)
{
    const uint32_t name = image.Text(r.name);
    uint32_t page = 0;
    if (r.page) {
        page = image.U16Pair(0, 0);
        image.U16Pair(64, 32), image.U16Pair(0, 0), image.U16Pair(64, 32), image.U16Pair(64, 32),
            image.U16Pair(7, 0);
    }
    const uint32_t at = image.U32(name);
    image.U32(1), image.U32(0), image.U32(1), image.U32(page), image.U32(2);
    for (int32_t v : {16, 8, 1, 2, 2, 3, 4, r.frames, r.tiles, 6}) image.I32(v);
    image.U32(uint32_t(r.frameLength)), image.U32(uint32_t(uint64_t(r.frameLength) >> 32));
    for (uint32_t v : r.table) image.U32(v);
    return at;
}

class TilesetBuiltins : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("tileset_get_info", &id)) CLayerManager::InitLayerFunctions();
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        const uint32_t a = AddTileset(m_image, {"ts_water", true, 2, 4, 100000, {5, 0, 1, 0, 2, 1, 3, 3}});
        const uint32_t b = AddTileset(m_image, {"ts_still", false, 0, 3, 0, {}});
        const uint32_t body = m_image.U32(3);
        m_image.U32(a), m_image.U32(0), m_image.U32(b);
        WadScope wad(m_image);
        ASSERT_TRUE(Tileset_Load(m_image.At(body), m_image.Size() - body, m_image.Data())) << GameData_LastError();
    }
    void TearDown() override
    {
        FINALIZE_Tileset();
        BuiltinTest::TearDown();
    }
    static double Member(const RValue& s, const char* name)
    {
        const RValue* v = s.pObj->FindValue(name);
        return v != nullptr ? REAL_RValue_Ex(v) : -999;
    }

    ImageWriter m_image;
};

TEST_F(TilesetBuiltins, NamesAndTheLayoutStruct)
{
    EXPECT_EQ(TextOf(Call("tileset_get_name", {R(0)})), "ts_water");
    EXPECT_EQ(TextOf(Call("tileset_get_name", {R(2)})), "ts_still");
    for (double missing : {1.0, 3.0, -1.0}) {
        EXPECT_EQ(TextOf(Call("tileset_get_name", {R(missing)})), "<undefined>") << missing;
        EXPECT_EQ(Call("tileset_get_info", {R(missing)}).Kind(), VALUE_UNDEFINED) << missing;   // left as it came
    }

    const QFRValue info = Call("tileset_get_info", {R(0)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    const struct {
        const char* name;
        double value;
    } members[] = {{"width", 64},
                   {"height", 32},
                   {"texture", 7},
                   {"tile_width", 16},
                   {"tile_height", 8},
                   {"tile_horizontal_separator", 1},
                   {"tile_vertical_separator", 2},
                   {"tile_border_x", 2},
                   {"tile_border_y", 3},
                   {"tile_columns", 4},
                   {"tile_count", 4},
                   {"frame_count", 2},
                   {"frame_length_ms", 100},
                   {"sprite_index", 6}};
    for (auto m : members) EXPECT_EQ(Member(info, m.name), m.value) << m.name;

    // Rows [5, 0], [1, 0], [2, 1], [3, 3]: tile 0 shows 5, tile 2 cycles; tiles 1 and
    // 3 only ever show themselves.
    const RValue* frames = info.pObj->FindValue("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->Kind(), VALUE_OBJECT);
    EXPECT_EQ(frames->pObj->m_qfvarsMap->m_numUsed, 2);
    const struct {
        const char* key;
        std::vector<double> row;
    } rows[] = {{"0", {5}}, {"2", {2, 1}}};
    for (const auto& r : rows) {
        const RValue* v = frames->pObj->FindValue(r.key);
        ASSERT_NE(v, nullptr) << r.key;
        ASSERT_EQ(v->Kind(), VALUE_ARRAY) << r.key;
        ASSERT_EQ(v->pArray->length, int(r.row.size())) << r.key;
        for (size_t i = 0; i < r.row.size(); ++i) EXPECT_EQ(REAL_RValue_Ex(&v->pArray->m_Array[i]), r.row[i]) << r.key;
    }

    // Without a page entry the texture is the run-time one; without a frame table the
    // animated tiles are an empty struct.
    const QFRValue still = Call("tileset_get_info", {R(2)});
    ASSERT_EQ(still.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Member(still, "texture"), -1);
    EXPECT_EQ(Member(still, "frame_length_ms"), 0);
    const RValue* none = still.pObj->FindValue("frames");
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(none->Kind(), VALUE_OBJECT);
    EXPECT_TRUE(none->pObj->m_qfvarsMap == nullptr || none->pObj->m_qfvarsMap->m_numUsed == 0);
}

// The texture is a pointer value the texture built-ins take: the page entry's address,
// or the run-time texture id without one; a missing tileset is an error.
TEST_F(TilesetBuiltins, TextureIsThePageEntryHandle)
{
    const QFRValue paged = Call("tileset_get_texture", {R(0)});
    ASSERT_EQ(paged.Kind(), VALUE_PTR);
    EXPECT_EQ(paged.v64, Tileset_Data(0)->GetTexture());
    EXPECT_EQ(paged.v64, int64_t(reinterpret_cast<intptr_t>(Tileset_Data(0)->m_pTPE)));
    const QFRValue still = Call("tileset_get_texture", {R(2)});
    ASSERT_EQ(still.Kind(), VALUE_PTR);
    EXPECT_EQ(still.v64, -1);

    const std::string report = errors.During([&] { Call("tileset_get_texture", {R(1)}); });
    EXPECT_NE(report.find("Trying to get texture from non-existing tileset."), std::string::npos) << report;
}

}  // namespace
