// Vector shapes drawn on Mesa against the same triangles rasterised by pycairo
// (tests/data/draw/make_vector_picture.py), gradient and bitmap fills against numpy's
// and Pillow's sampling of their pages, and the fringe's vertices.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "core/memory_manager.h"
#include "draw/transforms.h"
#include "draw/vector_cache.h"
#include "draw/vector_data.h"
#include "draw/vector_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "support/output_capture.h"

namespace {

#include "data/draw/vector_picture.inc"
#include "data/draw/vector_block.inc"
#include "data/draw/vector_gradient.inc"
#include "data/draw/vector_bitmap.inc"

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

    // A vector sprite of the block with a textured shape, drawn at (0, 0) with the page
    // entries onto a cleared w x h target, read back.
    static std::vector<uint8_t> DrawnTexturedSprite(const uint8_t* block, size_t size, std::vector<QFTPageEntry*> entries,
                                                    int w, int h)
    {
        CSprite sprite;
        sprite.i_kind = SPRITE_KIND_VECTOR;
        std::string why;
        EXPECT_TRUE(sprite.BuildVectorData(block, size, 0, 0, 4, &why)) << why;
        if (sprite.i_vectorshapes.empty()) return {};
        EXPECT_TRUE(sprite.i_vectorshapes[0].textured);
        sprite.i_tpe = std::move(entries);        // the game data's entries: not the sprite's to free
        const bool cull = CSprite::ms_ignoreCull;
        CSprite::ms_ignoreCull = true;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        sprite.Draw(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
        CSprite::ms_ignoreCull = cull;
        sprite.i_tpe.clear();
        Graphics::Flush();
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Pixels with any channel more than 8 away from the table's (rows of RGBA bytes).
    static int DifferingPixels(const std::vector<uint8_t>& got, const uint8_t* want)
    {
        int differing = 0;
        for (size_t p = 0; p + 3 < got.size(); p += 4)
            for (size_t c = 0; c < 4; ++c)
                if (std::abs(int(got[p + c]) - int(want[p + c])) > 8) {
                    ++differing;
                    break;
                }
        return differing;
    }
    static int InkedPixels(const uint8_t* rgba, int count)
    {
        int inked = 0;
        for (int p = 0; p < count; ++p) inked += rgba[size_t(p) * 4 + 3] != 0;
        return inked;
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

// A sub-shape past the vertex limit is left out with its message, as written: no line end.
TEST_F(VectorDraw, SubShapesPastTheLimitAreLeftOutWithTheirMessage)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kVectorBlock, sizeof kVectorBlock, 4, &data, &why)) << why;
    const qfMatrix m = VectorFrameMatrix(0, 0, 0, 0, 1, 1, 0);
    const struct {
        const char* what;
        bool offsets;                             // grow the fringe offsets, not the vertices
        bool edges;                               // keep the fringe edges
        const char* message;
    } cases[] = {
        {"fill vertices", false, true, "SWF/Vector subshape has too many verts!!"},
        {"fringe offsets", true, true, "SWF/Vector subshape has too many aa verts!!"},
        {"fringe offsets, no fringe edges", true, false, "SWF/Vector subshape has too many aa verts!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vector_Shape shape = data.shapes[0];
        Vector_SubShape& sub = shape.groups[0].subShapes[0];
        ASSERT_FALSE(sub.fillTris.empty());
        ASSERT_FALSE(sub.fillEdges.empty());
        if (!c.edges) sub.fillEdges.clear();
        Vector_Shape within = shape;
        (c.offsets ? sub.fillOffsets : sub.fillVerts).resize(2 * (65536 + 1), 0.0f);
        const size_t whole = VertsOf<BatchVertex16>([&] { DrawVectorShape(within, m, 1.0f, true, 0xFFFFFFFFu); }).size();
        OutputCapture capture;
        const size_t drawn = VertsOf<BatchVertex16>([&] { DrawVectorShape(shape, m, 1.0f, true, 0xFFFFFFFFu); }).size();
        EXPECT_EQ(capture.Text(), c.message);
        EXPECT_LT(drawn, whole);
    }
}

// A block holding sub-shapes of 70,000 vertices loads: the one with that many fill
// vertices is left out with its message, and the outline of that many uses its first
// 65,536 (its indices held as 16 bits), without a message.
TEST_F(VectorDraw, SubShapesOfMoreVerticesThanTheLimitLoadAndDrawTheRest)
{
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kMany = 70000;
    std::vector<uint8_t> block;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) block.push_back(uint8_t(v >> (8 * i)));
    };
    auto real = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        word(bits);
    };
    auto vertices = [&](uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            real(float(k % 10));
            real(float(k % 7));
        }
    };
    // Header words: w0, fill style, outline style, fill vertices, fill colours, pairs,
    // fill triangles, outline vertices, outline triangles, four fringe counts.
    auto header = [&](int32_t fill, int32_t line, uint32_t fillVerts, uint32_t fillTris, uint32_t lineVerts,
                      uint32_t lineTris) {
        for (uint32_t w : {0u, uint32_t(fill), uint32_t(line), fillVerts, 0u, 0u, fillTris, lineVerts, lineTris, 0u,
                           0u, 0u, 0u})
            word(w);
    };
    for (uint32_t w : {1u, 0u, 1u}) word(w);      // one frame of shape 0, one shape
    word(0);
    for (float f : {0.0f, 10.0f, 0.0f, 10.0f}) real(f);
    word(1);                                      // one group: a solid fill, an outline colour, three sub-shapes
    for (uint32_t w : {1u, 1u, 3u, 1u, kRed, kGreen}) word(w);
    header(0, -1, kMany, 1, 0, 0);
    vertices(kMany);
    for (uint32_t i : {0u, 1u, kMany - 1}) word(i);
    header(-1, 0, 0, 0, kMany, 1);
    vertices(kMany);
    for (uint32_t i : {0u, 1u, kMany - 1}) word(i);
    header(0, -1, 3, 1, 0, 0);
    vertices(3);
    for (uint32_t i : {0u, 1u, 2u}) word(i);
    word(0);                                      // no masks

    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(block.data(), block.size(), 4, &data, &why)) << why;
    ASSERT_EQ(data.shapes.size(), 1u);
    const int32_t limit = g_VectorShapeLRUSizeLimit;
    g_VectorShapeLRUSizeLimit = 0;                // immediate drawing, into the batch
    OutputCapture capture;
    const auto verts = VertsOf<BatchVertex16>(
        [&] { DrawVectorShape(data.shapes[0], VectorFrameMatrix(0, 0, 0, 0, 1, 1, 0), 1.0f, false, 0xFFFFFFFFu); });
    g_VectorShapeLRUSizeLimit = limit;
    EXPECT_EQ(capture.Text(), "SWF/Vector subshape has too many verts!!");
    ASSERT_EQ(verts.size(), 6u);
    const uint32_t lastKept = (kMany - 1) & 0xFFFF;
    const float outlineX[3] = {0.0f, 1.0f, float(lastKept % 10)}, outlineY[3] = {0.0f, 1.0f, float(lastKept % 7)};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(verts[k].colour, kGreen) << k;
        EXPECT_EQ(verts[k].x, outlineX[k]) << k;
        EXPECT_EQ(verts[k].y, outlineY[k]) << k;
        EXPECT_EQ(verts[3 + k].colour, kRed) << k;
    }
}

TEST_F(VectorDraw, TiledFramesCoverTheRegionAndOtherFormsDrawTheFrame)
{
    CSprite sprite;
    sprite.i_kind = SPRITE_KIND_VECTOR;
    std::string why;
    ASSERT_TRUE(sprite.BuildVectorData(kPictureBlock, sizeof kPictureBlock, 0, 0, 4, &why)) << why;
    const int32_t perFrame = sprite.i_vectorshapes[0].numTriVerts;
    ASSERT_GT(perFrame, 0);
    const int32_t limit = g_VectorShapeLRUSizeLimit;
    g_VectorShapeLRUSizeLimit = 0;                // vertices go through the batch, where they are counted
    const bool cull = CSprite::ms_ignoreCull;
    CSprite::ms_ignoreCull = true;
    const struct {
        float xscale;
        bool htiled, vtiled;
        int32_t tiles;
    } cases[] = {
        {1.0f, true, false, 4},                   // 40 wide in tiles of 17: ceil(40 / 17) + 1
        {2.0f, true, false, 3},                   // tiles of 34
        {1.0f, true, true, 4 * 5},                // 60 high in tiles of 16: ceil(60 / 16) + 1 rows
        {0.0f, true, true, 0},
        {1.0f, false, false, 1},
    };
    for (const auto& c : cases) {
        const auto verts = VertsOf<BatchVertex16>(
            [&] { sprite.DrawTiled(0.0f, 5.0f, 7.0f, c.xscale, 1.0f, c.htiled, c.vtiled, 0, 0, 40, 60, 0xFFFFFF, 1.0f); },
            0x4000);
        EXPECT_EQ(int32_t(verts.size()), c.tiles * perFrame) << c.xscale << " " << c.htiled << c.vtiled;
    }
    // A region vastly wider than the tile draws 65536 columns, not a count without end.
    const size_t capped = VertsOf<BatchVertex16>(
        [&] { sprite.DrawTiled(0.0f, 5.0f, 7.0f, 1.0f, 1.0f, true, false, 0, 0, 1e30f, 60, 0xFFFFFF, 1.0f); },
        65536 * perFrame + 16).size();
    EXPECT_EQ(capped, size_t(65536) * size_t(perFrame));
    for (const auto& draw : std::vector<std::function<void()>>{
             [&] { sprite.DrawSimple(0.0f, 3.0f, 3.0f); },
             [&] { sprite.DrawStretched(0.0f, 3.0f, 3.0f, 34.0f, 16.0f, 0xFFFFFF, 1.0f); },
         })
        EXPECT_EQ(int32_t(VertsOf<BatchVertex16>(draw).size()), perFrame);
    CSprite::ms_ignoreCull = cull;
    g_VectorShapeLRUSizeLimit = limit;
}

// A sprite's shape buffers for the cache hold the vertices immediate drawing makes: the
// triangles, and with the fringe its points too.
TEST_F(VectorDraw, SpriteShapeBuffersHoldTheDrawnVertices)
{
    CSprite sprite;
    sprite.i_kind = SPRITE_KIND_VECTOR;
    std::string why;
    ASSERT_TRUE(sprite.BuildVectorData(kPictureBlock, sizeof kPictureBlock, 0, 0, 4, &why)) << why;
    const Vector_Shape& shape = sprite.i_vectorshapes[0];
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias);
        VertexBuffer* buffer = nullptr;
        int32_t count = -1;
        EXPECT_EQ(sprite.ConstructVectorShapeVB(&buffer, &count, &shape, 1.0f, antialias, false, nullptr, nullptr,
                                                nullptr, nullptr, 0.0f, 0.0f),
                  1);
        EXPECT_NE(buffer, nullptr);
        EXPECT_EQ(count, antialias ? shape.numVertsWithFringe : shape.numTriVerts);
        delete buffer;
    }
    VertexBuffer* none = reinterpret_cast<VertexBuffer*>(&sprite);
    int32_t count = -1;
    EXPECT_EQ(sprite.ConstructVectorShapeVB(&none, &count, nullptr, 1.0f, false, false, nullptr, nullptr, nullptr,
                                            nullptr, 0.0f, 0.0f),
              1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(VectorDraw, AGradientOnAPageEntrySamplesThePage)
{
    StartPixelTarget(kGradientW, kGradientH);
    const int32_t page = GR_Texture_Create_And_Fill(256, 1, reinterpret_cast<const uint8_t*>(kGradientPage),
                                                    sizeof kGradientPage, 6, eTextureFlags(0));
    ASSERT_GE(page, 0);
    QFTPageEntry entry{0, 0, 256, 1, 0, 0, 256, 1, 256, 1, int16_t(page)};
    const std::vector<uint8_t> rgba = DrawnTexturedSprite(kGradientBlock, sizeof kGradientBlock, {&entry}, kGradientW, kGradientH);
    EXPECT_GT(InkedPixels(&kGradientPixels[0][0][0], kGradientW * kGradientH), 250);
    EXPECT_LE(DifferingPixels(rgba, &kGradientPixels[0][0][0]), 4);
}

// Empties the shape cache's list, whatever shapes its entries came from.
void EmptyCache()
{
    while (VectorShapeCacheEntry* e = g_VectorShapeLRUTail) {
        RemoveVectorShapeFromLRU(e);
        if (e->group != nullptr) e->group->RemoveEntry(e);
        FreeVectorShapeCacheEntry(e);
    }
}

TEST_F(VectorDraw, TheCacheKeepsABufferPerTransformAndPixelSize)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kPictureBlock, sizeof kPictureBlock, 4, &data, &why)) << why;
    const Vector_Shape& shape = data.shapes[0];
    const qfMatrix m = VectorFrameMatrix(0, 0, kPictureX, kPictureY, kPictureScale, kPictureScale, kPictureAngle);
    auto picture = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        DrawVectorShape(shape, m, 1.0f, false, VectorDrawColour(0xFFFFFF, 1.0f));
        Graphics::Flush();
        std::vector<uint8_t> rgba(size_t(kPictureSize) * kPictureSize * 4);
        glReadPixels(0, 0, kPictureSize, kPictureSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    EmptyCache();
    const int32_t limit = g_VectorShapeLRUSizeLimit;
    g_FrameCounter = 100;

    // Without a budget nothing is cached; the buffer drawn with the matrix as the world's
    // first step paints what immediate drawing paints.
    g_VectorShapeLRUSizeLimit = 0;
    const std::vector<uint8_t> immediate = picture();
    EXPECT_EQ(g_VectorShapeLRUCurrSize, 0);
    EXPECT_EQ(shape.cache, nullptr);
    g_VectorShapeLRUSizeLimit = limit;
    EXPECT_EQ(picture(), immediate);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(g_VectorShapeLRUCurrSize, shape.numTriVerts * 16 + kVectorShapeEntryCharge);
    EXPECT_EQ(picture(), immediate);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1) << "the second draw reuses the buffer";

    // Pixel sizes within a quarter share an entry (with the fringe on); a colour
    // transform makes a group of its own.
    const struct {
        float pixelSize;
        uint32_t colour;
        int32_t entries, groups;
    } draws[] = {
        {1.0f, 0xFFFFFFFFu, 2, 1}, {1.2f, 0xFFFFFFFFu, 2, 1}, {1.3f, 0xFFFFFFFFu, 3, 1}, {1.3f, 0x80FFFFFFu, 4, 2},
    };
    for (const auto& d : draws) {
        DrawVectorShape(shape, m, d.pixelSize, true, d.colour);
        EXPECT_EQ(g_VectorShapeLRUNumEntries, d.entries) << d.pixelSize;
        EXPECT_EQ(VectorShapeCacheGroupCount(shape), d.groups) << d.pixelSize;
    }

    // A budget just large enough for what is cached leaves no room in this frame: the
    // next new buffer is drawn without the cache, and looks the same.
    g_VectorShapeLRUSizeLimit = int32_t(g_VectorShapeLRUCurrSize);
    const int32_t withTwoEntries = g_VectorShapeLRUNumEntries;
    glClear(GL_COLOR_BUFFER_BIT);
    const int32_t red[4] = {256, 256, 256, 256}, add[4] = {10, 0, 0, 0};
    DrawVectorShape(shape, m, 1.0f, false, 0xFFFFFFFFu, red, add);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, withTwoEntries);
    // Three frames on, the oldest entries make room.
    g_FrameCounter += 4;
    DrawVectorShape(shape, m, 1.0f, false, 0xFFFFFFFFu, red, add);
    EXPECT_LE(g_VectorShapeLRUCurrSize, g_VectorShapeLRUSizeLimit);
    EXPECT_EQ(GetVectorShapeLRUOldestEntryAge() >= 0, true);
    g_VectorShapeLRUSizeLimit = limit;
    data = VectorSpriteData{};                    // the shape's map goes; its entries wait, detached
    for (VectorShapeCacheEntry* e = g_VectorShapeLRUTail; e != nullptr; e = e->newer) EXPECT_EQ(e->group, nullptr);
    EmptyCache();
}

// One cached buffer serves draws at every depth: each draw lands at its own drawing
// depth, where immediate drawing puts it.
TEST_F(VectorDraw, CachedShapesLandAtTheDepthTheyAreDrawnAt)
{
    GLuint depthBuffer = 0;
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPictureSize, kPictureSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kPictureBlock, sizeof kPictureBlock, 4, &data, &why)) << why;
    const Vector_Shape& shape = data.shapes[0];
    const qfMatrix m = VectorFrameMatrix(0, 0, kPictureX, kPictureY, kPictureScale, kPictureScale, kPictureAngle);
    g_States.SetRenderState(eRS_ZEnable, 1);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.SetRenderState(eRS_ZFunc, 8);        // always
    auto depths = [&](float depth) {
        Graphics::Flush();
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        GR_Depth = depth;
        DrawVectorShape(shape, m, 1.0f, false, VectorDrawColour(0xFFFFFF, 1.0f));
        Graphics::Flush();
        std::vector<float> z(size_t(kPictureSize) * kPictureSize);
        glReadPixels(0, 0, kPictureSize, kPictureSize, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
        return z;
    };
    EmptyCache();
    const int32_t limit = g_VectorShapeLRUSizeLimit;
    g_VectorShapeLRUSizeLimit = 0;
    const std::vector<float> near = depths(0.0f), far = depths(100.0f);
    ASSERT_NE(near, far);
    g_VectorShapeLRUSizeLimit = limit;
    EXPECT_EQ(depths(100.0f), far);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1);
    EXPECT_EQ(depths(0.0f), near);
    EXPECT_EQ(g_VectorShapeLRUNumEntries, 1) << "the second draw reuses the buffer";
    g_States.SetRenderState(eRS_ZEnable, 0);
    GR_Depth = 0.0f;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &depthBuffer);
    data = VectorSpriteData{};
    EmptyCache();
}

// A vector sprite's bitmap fill names its page entry by the bitmap id: the quad shows
// the entry's picture as Pillow scales it (tests/data/draw/make_vector_bitmap.py), and
// an id past the sprite's entries draws nothing.
TEST_F(VectorDraw, ABitmapFillOfAVectorSpriteSamplesItsPageEntry)
{
    StartPixelTarget(kBitmapW, kBitmapH);
    const int32_t page = GR_Texture_Create_And_Fill(16, 8, reinterpret_cast<const uint8_t*>(kBitmapPage),
                                                    sizeof kBitmapPage, 6, eTextureFlags(0));
    ASSERT_GE(page, 0);
    QFTPageEntry entry{kBitmapEntryX, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    const std::vector<uint8_t> drawn = DrawnTexturedSprite(kBitmapBlock, sizeof kBitmapBlock, {&entry}, kBitmapW, kBitmapH);
    EXPECT_EQ(InkedPixels(drawn.data(), kBitmapW * kBitmapH), 16 * 16);
    EXPECT_EQ(DifferingPixels(drawn, &kBitmapPixels[0][0][0]), 0);
    const std::vector<uint8_t> none = DrawnTexturedSprite(kBitmapBlock, sizeof kBitmapBlock, {}, kBitmapW, kBitmapH);
    EXPECT_EQ(InkedPixels(none.data(), kBitmapW * kBitmapH), 0);
}

}  // namespace
