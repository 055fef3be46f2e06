// SWF sprites: streams of versions 4, 6 and 8 read into dictionaries and timelines,
// and frames drawn on Mesa against pycairo (a mask clipping through the stencil, a
// colour transform) and numpy (gradient and bitmap fills sampled at pixel centres);
// tests/data/draw/make_swf_picture.py writes both.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/sprite.h"
#include "draw/transforms.h"
#include "draw/vector_cache.h"
#include "draw/vector_data.h"
#include "draw/vector_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"

namespace {

#include "data/draw/swf_picture.inc"
#include "data/draw/swf_bitmaps.inc"

TEST(SWFData, StreamsOfEachVersionRead)
{
    const struct {
        const uint8_t* data;
        size_t size;
        int32_t version, items, frames;
        size_t headerWords;                       // a sub-shape's, told by the bytes it took
    } cases[] = {
        {kSWFV4Block, sizeof kSWFV4Block, 4, 1, 1, 9},
        {kSWFBlock, sizeof kSWFBlock, 6, 6, 2, 13},
        {kSWFV8Block, sizeof kSWFV8Block, 8, 4, 1, 13},
    };
    for (const auto& c : cases) {
        SWFSpriteData swf;
        std::string why;
        ASSERT_TRUE(ParseSWFData(c.data, c.size, &swf, &why)) << c.version << ": " << why;
        EXPECT_EQ(swf.version, c.version);
        EXPECT_EQ(int32_t(swf.items.size()), c.items);
        EXPECT_EQ(int32_t(swf.frames.size()), c.frames);
        // Every stream ends where its masks end: one byte less is refused.
        EXPECT_FALSE(ParseSWFData(c.data, c.size - 4, &swf, &why)) << c.version;
        EXPECT_FALSE(why.empty());
    }
    SWFSpriteData v8;
    std::string why;
    ASSERT_TRUE(ParseSWFData(kSWFV8Block, sizeof kSWFV8Block, &v8, &why)) << why;
    EXPECT_EQ(v8.items[0].kind, SWF_ITEM_BITMAP);
    EXPECT_EQ(v8.items[0].bitmap.tpe, 3);                         // the six-word reference
    EXPECT_EQ(v8.items[1].shape.groups[0].fillStyles[0].dictionaryIndex, 0);
    EXPECT_EQ(v8.items[2].shape.groups[0].fillStyles[0].dictionaryIndex, -1);   // id 99 names nothing earlier
    EXPECT_EQ(v8.items[3].shape.groups[0].fillStyles[0].tpe, 1);
    EXPECT_TRUE(v8.items[1].shape.textured);
    EXPECT_FLOAT_EQ(v8.minX, -10.0f);                             // twips to pixels
    EXPECT_FLOAT_EQ(v8.maxY, 15.0f);
    SWFSpriteData v6;
    ASSERT_TRUE(ParseSWFData(kSWFBlock, sizeof kSWFBlock, &v6, &why)) << why;
    EXPECT_EQ(v6.items[4].shape.groups[0].fillStyles[0].tpe, -1);   // no entry index before version 8
    EXPECT_EQ(v6.items[3].bitmap.width, 4);
    EXPECT_EQ(v6.items[3].bitmap.data1.size(), 64u);
    const SWF_TimelineObject& mask = v6.frames[0].objects[0];
    EXPECT_EQ(mask.clipDepth, 5);
    EXPECT_FLOAT_EQ(mask.matrix[12], 20.0f);                      // placement kept in twips
}

TEST(SWFData, GradientTexelsFollowTheStops)
{
    Vector_FillStyle g;
    g.kind = VECTOR_FILL_GRADIENT;
    g.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    int w = 0, h = 0;
    const std::vector<uint32_t> linear = GradientTexels(g, &w, &h);
    ASSERT_EQ(w * h, 256);
    EXPECT_EQ(linear[0], 0xFF0000FFu);
    EXPECT_EQ(linear[255], 0xFFFF0000u);
    EXPECT_EQ(linear[128], 0xFE7F007Fu);                          // f = 128: red 127, blue 127, alpha 254
    g.gradientType = 1;
    const std::vector<uint32_t> radial = GradientTexels(g, &w, &h);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(radial[31 * 64 + 31], 0xFF0000FFu);                 // the centre takes the first stop
    g.gradientType = 2;
    EXPECT_TRUE(GradientTexels(g, &w, &h).empty());
    // Ratios a file may hold past 0..255 interpolate without overflowing.
    g.gradientType = 0;
    g.stops = {{-2000000000, 0xFF0000FFu}, {2000000000, 0xFFFF0000u}};
    EXPECT_EQ(GradientTexels(g, &w, &h)[128], 0xFE7F007Fu);
    g.stops = {{0, 0xFF0000FFu}, {2000000000, 0xFFFF0000u}};
    EXPECT_EQ(GradientTexels(g, &w, &h)[255], 0xFF0000FFu);
}

class SWFDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        StartTextures();
        StartDrawing();
        StartPixelTarget(kSWFSize, kSWFSize);
        // Masks count in the stencil buffer: the target gets one, cleared.
        glGenRenderbuffers(1, &m_stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSWFSize, kSWFSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencil);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        m_cull = CSprite::ms_ignoreCull;
        CSprite::ms_ignoreCull = true;
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        CSprite::ms_ignoreCull = m_cull;
        Graphics::Flush();
        m_sprite.Clear();
        _DestroyBlankTexture();                   // the next suite makes its own
        GR_Texture_Free_All();
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &m_stencil);
        GLBatch::TearDown();
    }
    std::vector<uint8_t> Read()
    {
        Graphics::Flush();
        std::vector<uint8_t> rgba(size_t(kSWFSize) * kSWFSize * 4);
        glReadPixels(0, 0, kSWFSize, kSWFSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Pixels further than 8 levels in some channel from the picture.
    static int Differing(const std::vector<uint8_t>& rgba, const uint8_t (*want)[kSWFSize][4])
    {
        int differing = 0;
        for (int y = 0; y < kSWFSize; ++y)
            for (int x = 0; x < kSWFSize; ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(rgba[(size_t(y) * kSWFSize + size_t(x)) * 4 + size_t(c)]) - int(want[y][x][c])) > 8) {
                        ++differing;
                        break;
                    }
        return differing;
    }

    CSprite m_sprite;
    GLuint m_stencil = 0;
    bool m_cull = false;
};

TEST_F(SWFDraw, TheSpriteTakesItsSizeFromTheTimeline)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 3, 4, &why)) << why;
    EXPECT_EQ(m_sprite.i_kind, SPRITE_KIND_SWF);
    EXPECT_EQ(m_sprite.i_numb, 2);
    EXPECT_EQ(m_sprite.i_width, 32);              // max x of the bounds, truncated
    EXPECT_EQ(m_sprite.i_height, 32);
    EXPECT_EQ(m_sprite.i_xorig, 3);
    EXPECT_EQ(m_sprite.i_yorig, 4);
    EXPECT_EQ(m_sprite.i_colkind, COLKIND_BOX);
    EXPECT_EQ(m_sprite.i_cullradius, 45);         // (32, 32) from the origin, truncated
    EXPECT_GE(m_sprite.i_swf->items[3].bitmap.textureId, 0);
    EXPECT_GE(m_sprite.i_swf->items[4].shape.groups[0].fillStyles[0].textureId, 0);
    // A damaged stream leaves the sprite as it was.
    EXPECT_FALSE(m_sprite.BuildSWFData(kSWFBlock, 100, 0, 0, &why));
    EXPECT_EQ(m_sprite.i_numb, 2);
}

// Each stored encoding becomes a texture of the pixels Pillow reads from it (a level
// apart at most: two JPEG decoders may round differently); a block too short for its
// size, an empty one and an unknown type make none.
TEST_F(SWFDraw, StoredBitmapsDecodeByTheirType)
{
    auto block = [](std::vector<uint8_t>& bytes) { return bytes.empty() ? nullptr : bytes.data(); };
    for (const StoredBitmap& c : kStoredBitmaps) {
        SCOPED_TRACE(c.name);
        StoredBitmap in = c;                      // the decoder takes writable blocks
        SWF_Bitmap b;
        CSprite::SetupBitmapTexture(&b, c.type, kStoredW, kStoredH, int(in.data1.size()), int(in.data2.size()),
                                    int(in.data3.size()), block(in.data1), block(in.data2), block(in.data3),
                                    block(in.tables), unsigned(in.tables.size()));
        if (c.pixels.empty()) {
            EXPECT_EQ(b.textureId, -1);
            continue;
        }
        ASSERT_GE(b.textureId, 0);
        EXPECT_EQ(b.width, kStoredW);
        EXPECT_EQ(b.height, kStoredH);
        const RTexture* entry = GR_Texture_Get_NoLoad(b.textureId);
        ASSERT_NE(entry, nullptr);
        const Texture* t = entry->pTexture;
        ASSERT_TRUE(t != nullptr && t->pixels != nullptr && t->width >= kStoredW);
        for (int y = 0; y < kStoredH; ++y)
            for (int x = 0; x < kStoredW; ++x) {
                const uint8_t* got = t->pixels + (size_t(y) * size_t(t->width) + size_t(x)) * 4;
                const uint32_t want = c.pixels[size_t(y * kStoredW + x)];
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_LE(std::abs(int(got[ch]) - int((want >> (8 * ch)) & 0xFF)), 1)
                        << "pixel " << x << "," << y << " channel " << ch;
            }
    }
    // A side over 16,384 makes none, even with every byte its size needs.
    for (const int type : {5, 6}) {
        SCOPED_TRACE(type);
        std::vector<uint8_t> data(size_t(16388) * 4, 0x7F), palette(4, 0xFF);
        SWF_Bitmap b;
        CSprite::SetupBitmapTexture(&b, type, 16385, 1, int(data.size()), 0, type == 5 ? 4 : 0, data.data(), nullptr,
                                    type == 5 ? palette.data() : nullptr, nullptr, 0);
        EXPECT_EQ(b.textureId, -1);
    }
}

TEST_F(SWFDraw, CollisionMasksComeFromTheirRuns)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFMaskedBlock, sizeof kSWFMaskedBlock, 0, 0, &why)) << why;
    EXPECT_EQ(m_sprite.i_colkind, COLKIND_PRECISE);
    EXPECT_EQ(m_sprite.i_width, 7);               // the stream's mask size
    EXPECT_EQ(m_sprite.i_height, 9);
    ASSERT_EQ(m_sprite.i_masks.size(), 1u);
    // The box is 0..3 square: rows of one byte; four set pixels, then clear ones through
    // the row's padding and on.
    EXPECT_EQ(m_sprite.i_masks[0].bits, (std::vector<uint8_t>{0xF0, 0x00, 0x00, 0x00}));
    // A sprite of the game data keeps its collision kind and box; box collisions build
    // no masks.
    CSprite fromData;
    fromData.i_fromdata = true;
    fromData.i_colkind = COLKIND_BOX;
    fromData.i_bbox = {1.0f, 1.0f, 2.0f, 2.0f};
    ASSERT_TRUE(fromData.BuildSWFData(kSWFMaskedBlock, sizeof kSWFMaskedBlock, 5, 5, &why)) << why;
    EXPECT_EQ(fromData.i_colkind, COLKIND_BOX);
    EXPECT_EQ(fromData.i_bbox.right, 2.0f);
    EXPECT_EQ(fromData.i_xorig, 0);
    EXPECT_TRUE(fromData.i_masks.empty());
}

TEST_F(SWFDraw, AMaskClipsTheObjectsUpToItsDepth)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 0, 0, &why)) << why;
    m_sprite.Draw(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    const std::vector<uint8_t> rgba = Read();
    EXPECT_LE(Differing(rgba, kSWFFrame0), 6);
    // The frame leaves the stencil as it found it and its states put back.
    std::vector<uint8_t> stencil(size_t(kSWFSize) * kSWFSize);
    glReadPixels(0, 0, kSWFSize, kSWFSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (uint8_t s : stencil) ASSERT_EQ(s, 0);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
    EXPECT_NE(g_States.GetRenderState(eRS_ColorWriteEnable), 0u);
}

TEST_F(SWFDraw, GradientAndBitmapFillsSampleTheirTextures)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 0, 0, &why)) << why;
    const uint32_t address = g_States.GetSamplerState(0, eSS_AddressU);
    // Frame -1 is the last frame.
    for (const float frame : {1.0f, -1.0f}) {
        glClear(GL_COLOR_BUFFER_BIT);
        m_sprite.DrawSWF(int(frame), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
        EXPECT_LE(Differing(Read(), kSWFFrame1), 12) << frame;
    }
    // The sampler addressing comes back as it was.
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_AddressU), address);
}

TEST_F(SWFDraw, ShapesByIdClipAndAreTakenDownTogether)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 0, 0, &why)) << why;
    // Frame 0 again, shape by shape: the disc (id 11) clips the red square (id 10).
    m_sprite.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    m_sprite.DrawShape(11, 1, 5, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0, 1.0f);
    m_sprite.DrawShape(10, 3, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0, 1.0f);
    m_sprite.DrawShape(99, 4, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0, 1.0f);   // no such shape
    m_sprite.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    const std::vector<uint8_t> rgba = Read();
    int differing = 0;
    for (int y = 0; y < 24; ++y)                  // above the bar, which the frame adds
        for (int x = 0; x < kSWFSize; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(rgba[(size_t(y) * kSWFSize + size_t(x)) * 4 + size_t(c)]) - int(kSWFFrame0[y][x][c])) > 8) {
                    ++differing;
                    break;
                }
    EXPECT_LE(differing, 6);
    std::vector<uint8_t> stencil(size_t(kSWFSize) * kSWFSize);
    glReadPixels(0, 0, kSWFSize, kSWFSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (uint8_t v : stencil) ASSERT_EQ(v, 0);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
}

// Shapes by id keep 256 masks; one more nested inside them is left out, and those kept
// are still taken down by the next shape past their clip depth.
TEST_F(SWFDraw, ShapesByIdKeepAtMost256Masks)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 0, 0, &why)) << why;
    m_sprite.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    for (int k = 0; k < 257; ++k) {
        m_sprite.DrawShape(11, k + 1, 1000, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0, 1.0f);
        ASSERT_EQ(g_States.GetRenderState(eRS_StencilRef), uint32_t(std::min(k + 1, 256))) << k;
    }
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 1u);
    // Past depth 1000 every kept mask comes down before the square draws.
    m_sprite.DrawShape(10, 2000, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 0, 1.0f);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilRef), 0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
    Graphics::Flush();
    std::vector<uint8_t> stencil(size_t(kSWFSize) * kSWFSize);
    glReadPixels(0, 0, kSWFSize, kSWFSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    for (uint8_t v : stencil) ASSERT_EQ(v, 0);
    m_sprite.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
    EXPECT_NE(g_States.GetRenderState(eRS_ColorWriteEnable), 0u);
}

TEST_F(SWFDraw, APointHitsAShapesFillTriangles)
{
    std::string why;
    ASSERT_TRUE(m_sprite.BuildSWFData(kSWFBlock, sizeof kSWFBlock, 0, 0, &why)) << why;
    const struct {
        int id;
        float x, scale, px, py;
        bool hit;
    } cases[] = {
        {10, 0.0f, 1.0f, 5.0f, 5.0f, true},       // the square covers 0..30 pixels
        {10, 0.0f, 1.0f, 40.0f, 5.0f, false},
        {10, 20.0f, 0.5f, 32.0f, 10.0f, true},    // placed at 20, half size: 20..35
        {10, 20.0f, 0.5f, 10.0f, 10.0f, false},
        {11, 0.0f, 1.0f, 15.0f, 15.0f, true},     // the disc's centre
        {11, 0.0f, 1.0f, 1.0f, 1.0f, false},
        {7, 0.0f, 1.0f, 1.0f, 1.0f, false},       // a bitmap, not a shape
        {99, 0.0f, 1.0f, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_sprite.Collision(c.id, c.x, 0.0f, 0.0f, c.scale, c.scale, c.px, c.py), c.hit) << c.id << " at " << c.px;
    EXPECT_FALSE(m_sprite.LoadSpriteFromGNF(kSWFBlock, int(sizeof kSWFBlock)));
}

}  // namespace
