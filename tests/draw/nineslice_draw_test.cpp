// Nine-slice drawing on Mesa: grids drawn stretched, tiled, mirrored, from a trimmed
// frame and flipped by a negative width, read back pixel for pixel against Pillow's
// compositions of the nine parts (tests/data/nineslice, made once by
// make_nineslice_references.py). Also the grid's columns and texture coordinates when
// the size is below the margins, the cut of the last tile, the winding of a grid
// mirrored on one axis, and the cache that tiled grids are drawn from.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "draw/draw_state.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/file_bytes.h"
#include "support/gc_support.h"
#include "support/nineslice_support.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

namespace {

const std::string kData = std::string(TW_TEST_DATA) + "/";

// A reference PNG's RGBA pixels, rows from the top.
std::vector<uint8_t> ReadPng(const std::string& name, int* w, int* h)
{
    return PngPixels(ReadFile(kData + "nineslice/" + name), w, h);
}

// The frame every test draws: 12 x 10 pixels at (4, 2) of the 24 x 20 page, cut by
// margins 3, 2, 4, 3 into a grid with a 5 x 5 centre.
constexpr int kFrameW = 12, kFrameH = 10;

class NineSliceDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        MakeGlobalRoot();
        const std::vector<uint8_t> png = ReadFile(kData + "sprites/page.png");
        ASSERT_FALSE(png.empty());
        m_page = TextureFromPng(png);
        ASSERT_GE(m_page, 0);
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0xFFFFFF);
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Graphics::Flush();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }

    // A sprite in the list drawing the one entry, with nine-slice settings attached.
    CSprite* AddSprite(QFTPageEntry* entry, int w, int h, int xo, int yo, CNineSliceData* settings)
    {
        CSprite* s = Sprite_Data(Sprite_AddEmpty("spr_nine"));
        s->i_tpe = {entry};
        s->i_numb = 1;
        s->i_width = w;
        s->i_height = h;
        s->i_xorig = xo;
        s->i_yorig = yo;
        s->ComputeCullRadius();
        s->Set_NineSliceData(settings);
        return s;
    }
    QFTPageEntry Frame() const
    {
        return QFTPageEntry{4, 2, kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, kFrameW, kFrameH, int16_t(m_page)};
    }
    float TexelW() const { return GR_Texture_Get(m_page)->texelW; }

    static std::vector<uint8_t> DrawnImage(const std::function<void()>& draw)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        Graphics::Flush();
        std::vector<uint8_t> got(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }
    // Pixels further than one step per channel from the reference.
    static int Mismatches(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
    {
        EXPECT_EQ(got.size(), want.size());
        int bad = 0;
        for (size_t i = 0; i + 3 < std::min(got.size(), want.size()); i += 4) {
            bool differs = false;
            for (size_t c = 0; c < 4; ++c) differs |= std::abs(int(got[i + c]) - int(want[i + c])) > 1;
            if (differs && ++bad <= 3)
                ADD_FAILURE() << "pixel " << (i / 4) % kSize << "," << (i / 4) / kSize << " got " << int(got[i])
                              << " " << int(got[i + 1]) << " " << int(got[i + 2]) << " " << int(got[i + 3])
                              << " want " << int(want[i]) << " " << int(want[i + 1]) << " " << int(want[i + 2])
                              << " " << int(want[i + 3]);
        }
        return bad;
    }

    int32_t m_page = -1;
};

constexpr std::array<int, kNineSliceModes> kTiledModes = {NINESLICE_REPEAT, NINESLICE_MIRROR, NINESLICE_SINGLE,
                                                          NINESLICE_REPEAT, NINESLICE_MIRROR};

TEST_F(NineSliceDraw, GridsEqualPillowCompositionsOfTheNineParts)
{
    QFTPageEntry frame = Frame();
    // The same frame trimmed to its part (1, 1)-(11, 9).
    QFTPageEntry trimmed{5, 3, 10, 8, 1, 1, 10, 8, kFrameW, kFrameH, int16_t(m_page)};
    CSprite* stretch = AddSprite(&frame, kFrameW, kFrameH, 6, 5, NewNineSlice(3, 2, 4, 3));
    CSprite* tiled = AddSprite(&frame, kFrameW, kFrameH, 6, 5, NewNineSlice(3, 2, 4, 3, true, kTiledModes));
    CSprite* trim = AddSprite(&trimmed, kFrameW, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3, true, kTiledModes));
    CSprite* hidden = AddSprite(&frame, kFrameW, kFrameH, 6, 5, NewNineSlice(3, 2, 4, 3, true, {0, 0, 0, 0, 4}));
    // Scaled to 27 x 25 about the origin (6, 5), which lands on (15.5, 15.5).
    CInstance* inst = new CInstance(15.5f, 15.5f, 100001, -1, false);
    inst->i_imagescalex = 2.25f;
    inst->i_imagescaley = 2.5f;
    const struct {
        const char* what;
        const char* reference;
        std::function<void()> draw;
    } cases[] = {
        {"stretched: corners as they are, edges and centre scaled", "stretch.png",
         [&] { stretch->DrawStretched(0, 2, 3, 27, 25, 0xFFFFFF, 1); }},
        {"an instance's scales size the grid", "stretch.png", [&] { stretch->Draw(inst); }},
        {"repeated, mirrored and single cells, the last tiles cut", "tiled.png",
         [&] { tiled->DrawStretched(0, 3, 4, 25, 23, 0xFFFFFF, 1); }},
        {"a trimmed frame leaves what it does not hold clear", "trimmed.png",
         [&] { trim->DrawStretched(0, 3, 4, 25, 23, 0xFFFFFF, 1); }},
        // Width -27 and height 25 about the origin (6, 5) scaled to (-13.5, 12.5).
        {"a negative width mirrors the grid about the scaled origin", "mirrored.png",
         [&] { hidden->Draw(0, 15.5f, 14.5f, -2.25f, 2.5f, 0, 0xFFFFFF, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0;
        const std::vector<uint8_t> want = ReadPng(c.reference, &w, &h);
        ASSERT_EQ(w, kSize);
        ASSERT_EQ(h, kSize);
        EXPECT_EQ(Mismatches(DrawnImage(c.draw), want), 0);
    }
}

TEST_F(NineSliceDraw, AtItsOwnSizeEveryFormDrawsTheFrameAtItsOrigin)
{
    // ImageMagick's crop of the frame (tests/data/sprites).
    const std::vector<uint8_t> crop = ReadFile(kData + "sprites/crop.rgba");
    ASSERT_EQ(crop.size(), size_t(kFrameW * kFrameH * 4));
    std::vector<uint8_t> want(kSize * kSize * 4, 0);
    for (int y = 0; y < kFrameH; ++y) std::memcpy(&want[size_t((y + 4) * kSize + 2) * 4], &crop[size_t(y * kFrameW) * 4], kFrameW * 4);
    QFTPageEntry frame = Frame();
    CSprite* s = AddSprite(&frame, kFrameW, kFrameH, 6, 5, NewNineSlice(3, 2, 4, 3, true, kTiledModes));
    CInstance* inst = new CInstance(8, 9, 100001, -1, false);
    inst->i_imageindex = 2.7f;
    const struct {
        const char* what;
        std::function<void()> draw;
    } forms[] = {
        {"draw_sprite", [&] { s->DrawSimple(0, 8, 9); }},
        {"draw_sprite_ext", [&] { s->Draw(3, 8, 9, 1, 1, 0, 0xFFFFFF, 1); }},
        {"draw_sprite_stretched", [&] { s->DrawStretched(-1, 2, 4, kFrameW, kFrameH, 0xFFFFFF, 1); }},
        {"an instance", [&] { s->Draw(inst); }},
        {"an instance's simple form", [&] { s->DrawSimple(inst); }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(Mismatches(DrawnImage(f.draw), want), 0);
    }
    // Disabled settings leave the plain drawer in charge.
    s->i_nineslice->enabled = false;
    EXPECT_EQ(Mismatches(DrawnImage([&] { s->DrawSimple(0, 8, 9); }), want), 0);
}

// The quads of a draw: x extent and the u at each end, in emission order.
struct Quad {
    float x0, x1, u0, u1;
};
std::vector<Quad> QuadsOf(const std::vector<TexturedVertex>& v)
{
    std::vector<Quad> quads;
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
        const TexturedVertex* a = &v[i];
        const auto lo = std::min_element(a, a + 6, [](auto& p, auto& q) { return p.x < q.x; });
        const auto hi = std::max_element(a, a + 6, [](auto& p, auto& q) { return p.x < q.x; });
        quads.push_back({lo->x, hi->x, lo->u, hi->u});
    }
    return quads;
}

TEST_F(NineSliceDraw, ColumnsCutTheSlicesAndTilesCutTheirLastCopy)
{
    // A 32 x 32 frame with margins 8 mapped 1:1 onto the texture's first texels.
    QFTPageEntry big{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(m_page)};
    const float t = TexelW();
    const struct {
        const char* what;
        float width;
        int centreMode;
        std::set<float> xs, us;                   // every x and every u the quads use
    } cases[] = {
        {"100 wide: columns 8, 84 and 8", 100, NINESLICE_STRETCH, {0, 8, 92, 100}, {0, 8 * t, 24 * t, 32 * t}},
        {"12 wide: the right slice's left 4 pixels", 12, NINESLICE_STRETCH, {0, 8, 12}, {0, 8 * t, 24 * t, 28 * t}},
        {"5 wide: 5 pixels of the left slice only", 5, NINESLICE_STRETCH, {0, 5}, {0, 5 * t}},
        {"a centre of 16 repeated over 40: 16, 16 and 8", 56, NINESLICE_REPEAT, {0, 8, 24, 40, 48, 56},
         {0, 8 * t, 16 * t, 24 * t, 32 * t}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite* s = AddSprite(&big, 32, 32, 0, 0, NewNineSlice(8, 8, 8, 8, true, {0, 0, 0, 0, c.centreMode}));
        const auto verts = VertsOf<TexturedVertex>([&] { s->Draw(0, 0, 0, c.width / 32, 1, 0, 0xFFFFFF, 1); });
        std::set<float> xs, us;
        for (const TexturedVertex& v : verts) {
            xs.insert(v.x);
            us.insert(v.u);
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(us, c.us);
    }
    // A frame trimmed into its centre slice (it holds x 12..32 only), stretched to 100:
    // the left slice is gone, the centre starts where its first held pixel lands
    // (8 + 4 * 84 / 16) and the right slice keeps its place, as the tiled grid lays them.
    QFTPageEntry held{0, 0, 20, 32, 12, 0, 20, 32, 32, 32, int16_t(m_page)};
    CSprite* trimmed = AddSprite(&held, 32, 32, 0, 0, NewNineSlice(8, 8, 8, 8, true, {0, 0, 0, 0, 0}));
    std::set<float> xs, us;
    for (const TexturedVertex& v : VertsOf<TexturedVertex>([&] { trimmed->Draw(0, 0, 0, 100.0f / 32, 1, 0, 0xFFFFFF, 1); })) {
        xs.insert(v.x);
        us.insert(v.u);
    }
    EXPECT_EQ(xs, (std::set<float>{29, 92, 100}));
    EXPECT_EQ(us, (std::set<float>{0, 12 * t, 20 * t}));
    // Mirror: the second tile of a row is the first one flipped.
    CSprite* m = AddSprite(&big, 32, 32, 0, 0, NewNineSlice(8, 8, 8, 8, true, {0, 0, 0, 0, NINESLICE_MIRROR}));
    const auto quads = QuadsOf(VertsOf<TexturedVertex>([&] { m->Draw(0, 0, 0, 56.0f / 32, 1, 0, 0xFFFFFF, 1); }));
    std::vector<Quad> middle;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(middle),
                 [](const Quad& q) { return q.x0 >= 8 && q.x1 <= 48; });
    ASSERT_EQ(middle.size(), 5u);                 // the top edge, three centre tiles, the bottom edge
    const Quad& first = middle[1], &second = middle[2], &cut = middle[3];
    EXPECT_EQ(first.u0, 8 * t);
    EXPECT_EQ(first.u1, 24 * t);
    EXPECT_EQ(second.u0, 24 * t);
    EXPECT_EQ(second.u1, 8 * t);
    // The flipped copy is cut at the cell's edge keeping its left part: the slice's far end.
    EXPECT_EQ(cut.x1, 48);
    EXPECT_EQ(cut.u0, 8 * t);
    EXPECT_EQ(cut.u1, 16 * t);
}

TEST_F(NineSliceDraw, AGridMirroredOnOneAxisKeepsFacingTheCamera)
{
    QFTPageEntry frame = Frame();
    const struct {
        float xscale, yscale;
    } cases[] = {{2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
    for (bool tiled : {false, true}) {
        CSprite* s = AddSprite(&frame, kFrameW, kFrameH, 0, 0,
                               NewNineSlice(3, 2, 4, 3, true, tiled ? kTiledModes : std::array<int, 5>{}));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (tiled ? "tiled " : "stretched ") << c.xscale << " x " << c.yscale);
            const auto v = VertsOf<TexturedVertex>([&] { s->Draw(0, 16, 16, c.xscale, c.yscale, 0, 0xFFFFFF, 1); });
            ASSERT_FALSE(v.empty());
            for (size_t i = 0; i + 2 < v.size(); i += 3) {
                const float area = (v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                                   (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y);
                ASSERT_GT(area, 0) << "triangle " << i / 3;
            }
        }
    }
}

TEST_F(NineSliceDraw, TiledGridsAreBuiltOncePerSizeAndFrame)
{
    QFTPageEntry frame = Frame();
    CNineSliceData* n = NewNineSlice(3, 2, 4, 3, true, kTiledModes);
    CSprite* s = AddSprite(&frame, kFrameW, kFrameH, 0, 0, n);
    const auto firstU = [&](const std::function<void()>& draw) { return VertsOf<TexturedVertex>(draw).at(0).u; };
    const float real = firstU([&] { s->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); });
    // A mark in the cache shows whether the next draw used it or built afresh.
    constexpr float kMark = 1234.0f;
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<void()> draw;
        bool rebuilt;
    } cases[] = {
        {"another position, angle, colour and alpha", [] {},
         [&] { s->Draw(0, 9, 1, 2, 2, 30, 0x00FF00, 0.5f); }, false},
        {"enabled set again", [&] { n->enabled = true; }, [&] { s->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); }, false},
        {"another size", [] {}, [&] { s->Draw(0, 4, 4, 2, 1.5f, 0, 0xFFFFFF, 1); }, true},
        {"a margin", [&] { RValue v; SetReal(&v, 3); RValue* args[2] = {&v, nullptr};
                           NineSlice_prop_SetLeft(n, n, nullptr, 1, args); },
         [&] { s->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); }, true},
        {"a moved origin", [&] { s->i_xorig = 1; }, [&] { s->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1);
        Graphics::Flush();
        n->cache.uvs[0] = kMark;
        c.change();
        const float u = firstU(c.draw);
        if (c.rebuilt) EXPECT_NE(u, kMark);
        else EXPECT_EQ(u, kMark);
    }
    EXPECT_NE(real, kMark);
    // The all-stretch grid never touches the cache.
    CNineSliceData* plain = NewNineSlice(3, 2, 4, 3);
    CSprite* p = AddSprite(&frame, kFrameW, kFrameH, 0, 0, plain);
    EXPECT_EQ(VertsOf<TexturedVertex>([&] { p->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); }).size(), 54u);
    EXPECT_EQ(plain->cache.Count(), 0);
    EXPECT_EQ(plain->cache.dirty, 1);
}

TEST_F(NineSliceDraw, WhatCannotBeDrawnDrawsNothing)
{
    QFTPageEntry frame = Frame();
    QFTPageEntry gone = Frame();
    gone.tp = 999;
    // A tiny slice over a huge size is cut short, not allowed to take all memory.
    CSprite* tiny = AddSprite(&frame, kFrameW, kFrameH, 0, 0, NewNineSlice(5, 4, 5, 4, true, {1, 1, 1, 1, 1}));
    EXPECT_LE(VertsOf<TexturedVertex>([&] { tiny->Draw(0, 0, 0, 1e6f, 1e6f, 0, 0xFFFFFF, 1); }).size(),
              size_t(9 * 65536 * 6));
    CSprite* missing = AddSprite(&gone, kFrameW, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3));
    CSprite* vector = AddSprite(&frame, kFrameW, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3));
    vector->i_kind = SPRITE_KIND_VECTOR;
    CSprite* odd = AddSprite(&frame, kFrameW, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3, true, {9, 9, 9, 9, -1}));
    CSprite* stretched = AddSprite(&frame, kFrameW, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3));
    // The origin offset divides by the sprite's size; the margins still give corners
    // to draw, which would land on NaN positions.
    CSprite* narrow = AddSprite(&frame, 0, kFrameH, 0, 0, NewNineSlice(3, 2, 4, 3));
    CSprite* flat = AddSprite(&frame, kFrameW, 0, 2, 0, NewNineSlice(3, 2, 4, 3, true, {1, 1, 1, 1, 1}));
    const struct {
        const char* what;
        std::function<void()> draw;
        size_t vertices;
    } cases[] = {
        {"a texture that is not there", [&] { missing->DrawSimple(0, 4, 4); }, 0},
        {"a vector sprite", [&] { vector->i_nineslice->Draw(4, 4, 20, 20, 0, 0xFFFFFF, 1, 0, vector, false); }, 0},
        {"an infinite size", [&] { tiny->i_nineslice->Draw(0, 0, INFINITY, 4, 0, 0xFFFFFF, 1, 0, tiny, false); }, 0},
        {"a NaN width", [&] { tiny->i_nineslice->Draw(0, 0, NAN, 4, 0, 0xFFFFFF, 1, 0, tiny, false); }, 0},
        {"a NaN height, stretched", [&] { stretched->i_nineslice->Draw(0, 0, 20, NAN, 0, 0xFFFFFF, 1, 0, stretched, false); }, 0},
        {"a -infinite height, stretched",
         [&] { stretched->i_nineslice->Draw(0, 0, 20, -INFINITY, 0, 0xFFFFFF, 1, 0, stretched, false); }, 0},
        {"a NaN size drawn tiled directly",
         [&] { tiny->i_nineslice->DrawComplex(0, 0, NAN, NAN, 0, 0xFFFFFF, 1, 0, tiny, false); }, 0},
        {"a sprite 0 wide, stretched",
         [&] { narrow->i_nineslice->Draw(0, 0, 20, 20, 0, 0xFFFFFF, 1, 0, narrow, false); }, 0},
        {"a sprite 0 high, tiled", [&] { flat->i_nineslice->Draw(0, 0, 20, 20, 0, 0xFFFFFF, 1, 0, flat, false); }, 0},
        {"a sprite 0 high, from the cache",
         [&] { flat->i_nineslice->DrawComplex(0, 0, 8, 8, 0, 0xFFFFFF, 1, 0, flat, false); }, 0},
        {"a finite size, stretched", [&] { stretched->i_nineslice->Draw(0, 0, 20, 20, 0, 0xFFFFFF, 1, 0, stretched, false); }, 54},
        {"modes no slice knows leave only the corners", [&] { odd->Draw(0, 4, 4, 2, 2, 0, 0xFFFFFF, 1); }, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VertsOf<TexturedVertex>(c.draw).size(), c.vertices);
    }
}

}  // namespace
