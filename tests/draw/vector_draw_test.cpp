// Vector shapes drawn on Mesa against the same triangles rasterised by pycairo
// (tests/data/draw/make_vector_picture.py), and the fringe's vertices.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "draw/vector_data.h"
#include "draw/vector_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_binding.h"

namespace {

#include "data/draw/vector_picture.inc"
#include "data/draw/vector_block.inc"

class VectorDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GR_Texture_Init();
        StartPixelTarget(kPictureSize, kPictureSize);
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Graphics::Flush();
        GR_Texture_Free_All();
        GLBatch::TearDown();
    }
};

TEST_F(VectorDraw, SolidShapesMatchCairo)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kPictureBlock, sizeof kPictureBlock, 4, &data, &why)) << why;
    const qfMatrix m = VectorFrameMatrix(0, 0, kPictureX, kPictureY, kPictureScale, kPictureScale, kPictureAngle);
    DrawVectorShape(data.shapes[0], m, 1.0f, false, VectorDrawColour(0xFFFFFF, 1.0f));
    Graphics::Flush();
    std::vector<uint8_t> rgba(size_t(kPictureSize) * kPictureSize * 4);
    glReadPixels(0, 0, kPictureSize, kPictureSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Pixel centres on a triangle's edge may fall either way: a few pixels may differ.
    int differing = 0, inked = 0;
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x) {
            const uint8_t* got = &rgba[(size_t(y) * kPictureSize + size_t(x)) * 4];
            const uint8_t* want = kPicturePixels[y][x];
            inked += want[3] != 0;
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
            differing += worst > 8;
        }
    EXPECT_GT(inked, 150);
    EXPECT_LE(differing, 4) << "of " << inked << " inked pixels";
}

TEST_F(VectorDraw, AVectorSpriteDrawsItsFrameLikeCairo)
{
    CSprite sprite;
    sprite.i_kind = SPRITE_KIND_VECTOR;
    std::string why;
    ASSERT_TRUE(sprite.BuildVectorData(kPictureBlock, sizeof kPictureBlock, 0, 0, 4, &why)) << why;
    EXPECT_EQ(sprite.i_numb, 1);
    EXPECT_EQ(sprite.i_width, 17);                // the shape's bounds, truncated
    EXPECT_EQ(sprite.i_cullradius, 13);           // the farthest corner (-9, -8): sqrt(145) rounded up
    const bool cull = CSprite::ms_ignoreCull;
    CSprite::ms_ignoreCull = true;
    sprite.Draw(0.0f, kPictureX, kPictureY, kPictureScale, kPictureScale, kPictureAngle, 0xFFFFFF, 1.0f);
    CSprite::ms_ignoreCull = cull;
    Graphics::Flush();
    std::vector<uint8_t> rgba(size_t(kPictureSize) * kPictureSize * 4);
    glReadPixels(0, 0, kPictureSize, kPictureSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int differing = 0;
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(rgba[(size_t(y) * kPictureSize + size_t(x)) * 4 + size_t(c)]) - int(kPicturePixels[y][x][c])) > 8) {
                    ++differing;
                    break;
                }
    EXPECT_LE(differing, 4);
    // A damaged block leaves the sprite as it was.
    EXPECT_FALSE(sprite.BuildVectorData(kPictureBlock, 40, 0, 0, 4, &why));
    EXPECT_EQ(sprite.i_numb, 1);
}

TEST_F(VectorDraw, TheFringeFadesOutwards)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kVectorBlock, sizeof kVectorBlock, 4, &data, &why)) << why;
    const qfMatrix m = VectorFrameMatrix(0, 0, 0, 0, 1, 1, 0);
    const struct {
        bool antialias;
        size_t vertices;                          // the untextured part of shape 0
    } cases[] = {{false, 3 * (2 + 2 + 1)}, {true, 3 * (2 + 2 + 1) + 6 * (4 + 2)}};
    for (const auto& c : cases) {
        const auto verts = VertsOf<BatchVertex16>([&] { DrawVectorShape(data.shapes[0], m, 1.0f, c.antialias, 0x80FFFFFFu); });
        ASSERT_EQ(verts.size(), c.vertices) << c.antialias;
        if (!c.antialias) continue;
        // Each fringe edge (a, b): a, b, outer a, outer a, b, outer b; the outer ones clear.
        for (size_t k = 0; k < 6; ++k) {
            const uint32_t alpha = verts[k].colour >> 24;
            EXPECT_EQ(alpha == 0, k == 2 || k == 3 || k == 5) << k;
        }
        EXPECT_EQ(verts[0].colour >> 24, (0xFFu * ((0x80 * 256 + 256) >> 8 >> 0)) >> 8) << "alpha multiplied";
        EXPECT_FLOAT_EQ(verts[2].x - verts[0].x, 0.5f);   // pushed out by the stored offset
    }
}

}  // namespace
