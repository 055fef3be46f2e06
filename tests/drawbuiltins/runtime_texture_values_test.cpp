// Texture values that name page entries made while running (the frames of sprites
// built from images or definitions): every built-in that reads a texture value takes
// them as it takes the game file's entries, and forgets them once they are deleted.
#include <gtest/gtest.h>

#include <string>

#include "builtins/shaders.h"
#include "draw/primitives.h"
#include "draw_builtin_call.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/output_capture.h"

namespace {

QFRValue PointerOf(const void* p)
{
    QFRValue v;
    v.kind = VALUE_PTR;
    v.ptr = const_cast<void*>(p);
    return v;
}

class RuntimeTextureValues : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterDrawingRows();
        int id = -1;
        if (!Code_Function_Find("texture_get_texel_width", &id)) InitShaderFunctions();
    }
    void SetUp() override
    {
        g_GraphicsInitialised = false;
        GR_Texture_Init();
        // A 12 x 6 image on a 16 x 8 texture, the frame a 4 x 2 part of it.
        texture = GR_Texture_Create_Empty(16, 8, false, false, 6);
        RTexture* e = GR_Texture_Get_NoLoad(texture);
        e->width = 12;
        e->height = 6;
        entry = GR_Texture_NewPageEntry({4, 2, 4, 2, 1, 3, 4, 2, 8, 4, int16_t(texture)});
    }
    void TearDown() override
    {
        GR_Texture_DeletePageEntry(entry);
        Call("draw_primitive_begin", {R(4)});
        GR_Texture_Free_All();
    }

    int32_t texture = -1;
    QFTPageEntry* entry = nullptr;
    ErrorCapture errors;
};

TEST_F(RuntimeTextureValues, SizesCoordinatesAndTexelsReadTheEntry)
{
    EXPECT_DOUBLE_EQ(Call("texture_get_width", {PointerOf(entry)}).val, 12.0 / 16);
    EXPECT_DOUBLE_EQ(Call("texture_get_height", {PointerOf(entry)}).val, 6.0 / 8);
    EXPECT_DOUBLE_EQ(Call("texture_get_texel_width", {PointerOf(entry)}).val, 1.0 / 16);
    EXPECT_DOUBLE_EQ(Call("texture_get_texel_height", {PointerOf(entry)}).val, 1.0 / 8);

    const QFRValue uvs = Call("texture_get_uvs", {PointerOf(entry)});
    ASSERT_EQ(uvs.Kind(), unsigned(VALUE_ARRAY));
    ASSERT_EQ(uvs.pArray->length, 8);
    // Over the full 16 x 8 texture, not the 12 x 6 image on it.
    const double want[8] = {4.0 / 16, 2.0 / 8, 8.0 / 16, 4.0 / 8, 1, 3, 0.5, 0.5};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(uvs.pArray->m_Array[i].val, want[i]) << i;
}

TEST_F(RuntimeTextureValues, PrimitivesTakeTheEntryAndRefuseItOnceDeleted)
{
    std::string report = errors.During([&] { Call("draw_primitive_begin_texture", {R(4), PointerOf(entry)}); });
    EXPECT_EQ(report.find("Illegal texture supplied."), std::string::npos) << report;
    EXPECT_EQ(g_pPrimTPE, entry);

    // A deleted entry's address is only a number again.
    const QFTPageEntry* gone = entry;
    GR_Texture_DeletePageEntry(entry);
    entry = nullptr;
    report = errors.During([&] { Call("draw_primitive_begin_texture", {R(4), PointerOf(gone)}); });
    EXPECT_NE(report.find("Illegal texture supplied."), std::string::npos) << report;
    EXPECT_DOUBLE_EQ(Call("texture_get_width", {PointerOf(gone)}).val, 1.0);
}

// A primitive begun on an entry whose sprite is deleted before its vertices come: the
// vertices keep their coordinates and nothing reads the freed entry.
TEST_F(RuntimeTextureValues, VerticesAfterTheEntrysDeletionKeepTheirCoordinates)
{
    Call("draw_primitive_begin_texture", {R(4), PointerOf(entry)});
    Call("draw_vertex_texture", {R(0), R(0), R(0.25), R(0.25)});
    EXPECT_FLOAT_EQ(prim_v[0].u, (4 + 0.25f * 4) / 12.0f);
    GR_Texture_DeletePageEntry(entry);
    entry = nullptr;
    Call("draw_vertex_texture", {R(1), R(1), R(0.25), R(0.25)});
    EXPECT_EQ(g_pPrimTPE, nullptr);
    EXPECT_FLOAT_EQ(prim_v[1].u, 0.25f);
    EXPECT_FLOAT_EQ(prim_v[1].v, 0.25f);
}

}  // namespace
