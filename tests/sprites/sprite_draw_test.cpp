// Sprite drawing on Mesa against ImageMagick: a texture page PNG made by ImageMagick,
// drawn with point sampling at integer positions, read back pixel for pixel against
// -crop, -flop and -rotate of the same page (tests/data/sprites, made once by
// make_sprite_references.py). Also trimmed frames at their offsets, the frame each form
// picks, culling against the view frustum, and the diagnostics of the forms.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/gc_support.h"
#include "support/nineslice_support.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

const std::string kData = std::string(TW_TEST_DATA) + "/sprites/";

// A missing file gives an empty vector and no error. SetUp stops on an empty page.png, and
// Mismatches checks the size of a reference image.
std::vector<uint8_t> ReadFile(const std::string& name)
{
    std::ifstream in(kData + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The frame every test draws: 12 x 10 pixels at (4, 2) of the 24 x 20 page.
constexpr int kFrameW = 12, kFrameH = 10;

class SpriteDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skipped base set-up leaves nothing to draw with, so none of the steps below may run.
        // TearDown makes the matching check.
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        MakeGlobalRoot();
        const std::vector<uint8_t> png = ReadFile("page.png");
        ASSERT_FALSE(png.empty());
        m_page = TextureFromPng(png);
        ASSERT_GE(m_page, 0);
        // Point sampling hands each screen pixel one page pixel unchanged. With filtering,
        // neighbours would mix and no exact comparison would hold.
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        // With blending off a drawn pixel replaces the target, alpha included, so what is read
        // back can equal the page's own bytes.
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        // One unit is one pixel of the kSize square, which is why whole-number positions land
        // exactly on pixels.
        GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0xFFFFFF);
        // The flag is static and outlives the test. It is kept here and put back in TearDown, even
        // when a test stops early.
        m_savedCull = CSprite::ms_ignoreCull;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        CSprite::ms_ignoreCull = m_savedCull;
        // Draws may still wait in the batch. They go out before the sprites and textures they use
        // are freed.
        Graphics::Flush();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }

    // A sprite in the list whose frames are the given entries (owned by the test).
    CSprite* AddSprite(std::vector<QFTPageEntry*> entries, int w, int h, int xo, int yo)
    {
        CSprite* s = Sprite_Data(Sprite_AddEmpty("spr_test"));
        // Fills in by hand what a load would set. The pointers are stored as they are, so the
        // caller's entries must live as long as the sprite is drawn.
        s->i_tpe = std::move(entries);
        s->i_numb = int(s->i_tpe.size());
        s->i_width = w;
        s->i_height = h;
        s->i_xorig = xo;
        s->i_yorig = yo;
        // Comes after the size and origin because it is worked out from them. A test that changes
        // either one later has to call it again.
        s->ComputeCullRadius();
        return s;
    }
    QFTPageEntry Frame() const
    {
        // An untrimmed frame: offset 0, and the crop equal to the full size. It is returned by
        // value, so each test keeps its own copy and passes that copy's address.
        return QFTPageEntry{4, 2, kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, kFrameW, kFrameH, int16_t(m_page)};
    }

    static void Clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<uint8_t> ReadBack()
    {
        // Draws wait in the batch until it is flushed; without this the pixels would be read
        // before they are drawn.
        Graphics::Flush();
        std::vector<uint8_t> got(kSize * kSize * 4);
        // Rows of kSize * 4 bytes are a multiple of 4, so the default pack alignment adds no
        // padding and pixel (x, y) is at (y * kSize + x) * 4.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }
    // Pixels that differ from the reference image placed at (x, y) with the rest clear.
    static int Mismatches(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int x, int y, int w, int h)
    {
        EXPECT_EQ(want.size(), size_t(w) * h * 4);
        int bad = 0;
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px) {
                const uint8_t* g = &got[size_t(py * kSize + px) * 4];
                static const uint8_t kClear[4] = {0, 0, 0, 0};
                // The whole target is walked, not just the rectangle, so a draw that spills a row
                // or lands in the wrong place also counts as a mismatch.
                const bool inside = px >= x && px < x + w && py >= y && py < y + h;
                const uint8_t* e = inside ? &want[size_t((py - y) * w + (px - x)) * 4] : kClear;
                // All mismatches are counted but only the first three are reported, so a wholly
                // wrong picture does not bury the log.
                if (std::memcmp(g, e, 4) != 0 && ++bad <= 3)
                    ADD_FAILURE() << "pixel " << px << "," << py << " got " << int(g[0]) << " " << int(g[1]) << " "
                                  << int(g[2]) << " " << int(g[3]) << " want " << int(e[0]) << " " << int(e[1])
                                  << " " << int(e[2]) << " " << int(e[3]);
            }
        return bad;
    }
    // Whether the draw put anything into the batch.
    static bool Drew(const std::function<void()>& draw)
    {
        // Flushed before the counter is cleared, so triangles left by an earlier draw are not
        // taken for this one's. The second flush then sends what the draw added.
        Graphics::Flush();
        g_TrianglesDrawn = 0;
        draw();
        Graphics::Flush();
        return g_TrianglesDrawn != 0;
    }

    int32_t m_page = -1;
    bool m_savedCull = false;
};

TEST_F(SpriteDraw, FormsEqualImageMagicksCropFlopAndRotate)
{
    QFTPageEntry frame = Frame();
    CSprite* s = AddSprite({&frame}, kFrameW, kFrameH, 3, 2);
    const std::vector<uint8_t> crop = ReadFile("crop.rgba"), part = ReadFile("part.rgba");
    const std::vector<uint8_t> flop = ReadFile("flop.rgba"), rotate = ReadFile("rotate.rgba");
    // The expected corner follows from the origin (3, 2). Drawn at (8, 9) the frame starts at 8 -
    // 3, 9 - 2 = (5, 7). Mirrored about x = 20 it runs from 20 - 9 = 11 to 20 + 3 = 23. Turned by
    // 90 degrees about (8, 20), x takes the old y span and runs from 6 to 16, while y runs from 20
    // - 9 = 11 to 23.
    const struct {
        const char* what;
        std::function<void()> draw;
        const std::vector<uint8_t>& want;
        int x, y, w, h;
    } cases[] = {
        {"draw_sprite puts the origin at the position", [&] { s->DrawSimple(0, 8, 9); }, crop, 5, 7, 12, 10},
        {"draw_sprite_ext unscaled", [&] { s->Draw(0, 8, 9, 1, 1, 0, 0xFFFFFF, 1); }, crop, 5, 7, 12, 10},
        {"a part lands its top-left at the position", [&] { s->DrawPart(0, 2, 3, 6, 4, 1, 1, 1, 1, 0xFFFFFF, 1); },
         part, 1, 1, 6, 4},
        {"x scale -1 mirrors about the origin", [&] { s->Draw(0, 20, 9, -1, 1, 0, 0xFFFFFF, 1); }, flop, 11, 7, 12,
         10},
        {"90 degrees turns counter-clockwise on screen", [&] { s->Draw(0, 8, 20, 1, 1, 90, 0xFFFFFF, 1); }, rotate, 6,
         11, 10, 12},
        {"four corners take the whole page rectangle",
         [&] { s->DrawPos(0, 5, 7, 17, 7, 17, 17, 5, 17, 0xFFFFFF, 1); }, crop, 5, 7, 12, 10},
        {"a part in four white corners", [&] { s->DrawGeneral(0, 2, 3, 6, 4, 1, 1, 1, 1, 0, 0xFFFFFF, 0xFFFFFF,
                                                              0xFFFFFF, 0xFFFFFF, 1); },
         part, 1, 1, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a clear target, since Mismatches demands zero outside its
        // rectangle and would see the previous picture.
        Clear();
        c.draw();
        EXPECT_EQ(Mismatches(ReadBack(), c.want, c.x, c.y, c.w, c.h), 0);
    }
}

TEST_F(SpriteDraw, StretchedDrawsIgnoreTheOriginAndScaleEveryPixel)
{
    QFTPageEntry frame = Frame();
    CSprite* s = AddSprite({&frame}, kFrameW, kFrameH, 3, 2);
    const std::vector<uint8_t> crop = ReadFile("crop.rgba");
    std::vector<uint8_t> doubled(size_t(24 * 20 * 4));
    // The expected picture is built here by halving coordinates: pixel (5, 7) comes from (2, 3),
    // so every source pixel covers a 2 x 2 block.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            std::memcpy(&doubled[size_t(y * 24 + x) * 4], &crop[size_t((y / 2) * kFrameW + x / 2) * 4], 4);
    Clear();
    // The result is expected at (2, 3) itself; had the origin counted, it would have been shifted
    // by twice (3, 2).
    s->DrawStretched(0, 2, 3, 24, 20, 0xFFFFFF, 1);
    EXPECT_EQ(Mismatches(ReadBack(), doubled, 2, 3, 24, 20), 0);
    EXPECT_FALSE(Drew([&] { s->DrawStretched(0, 2, 3, 0, 20, 0xFFFFFF, 1); })) << "a width of 0";
}

TEST_F(SpriteDraw, TrimmedFramesLandAtTheirOffsets)
{
    // The frame cut from an 18 x 14 image whose visible part starts at (3, 1).
    QFTPageEntry frame{4, 2, kFrameW, kFrameH, 3, 1, kFrameW, kFrameH, 18, 14, int16_t(m_page)};
    CSprite* s = AddSprite({&frame}, 18, 14, 0, 0);
    const std::vector<uint8_t> crop = ReadFile("crop.rgba"), part = ReadFile("part.rgba");
    Clear();
    s->DrawSimple(0, 2, 4);
    // The position (2, 4) plus the offset (3, 1) gives (5, 5). The border itself must stay clear.
    EXPECT_EQ(Mismatches(ReadBack(), crop, 5, 5, kFrameW, kFrameH), 0);
    Clear();
    s->Draw(0, 2, 4, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Mismatches(ReadBack(), crop, 5, 5, kFrameW, kFrameH), 0);
    // A part given in the full image's pixels: (5, 4) is (2, 3) of the visible part.
    Clear();
    s->DrawPart(0, 5, 4, 6, 4, 1, 1, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Mismatches(ReadBack(), part, 1, 1, 6, 4), 0);
    // A part wholly in the trimmed border draws nothing and reports nothing.
    OutputCapture out;
    // Columns 0 to 2 of row 0 lie wholly in the border, because the visible part starts at column
    // 3 and row 1.
    EXPECT_FALSE(Drew([&] { s->DrawPart(0, 0, 0, 3, 1, 1, 1, 1, 1, 0xFFFFFF, 1); }));
    EXPECT_EQ(out.Text(), "");
}

TEST_F(SpriteDraw, ACropOfZeroIsDrawnOnePixelWideAndStoredAsOne)
{
    // The entry as the loaded game data holds it.
    std::vector<uint8_t> data(sizeof(QFTPageEntry));
    QFTPageEntry frame = Frame();
    frame.cropWidth = 0;
    std::memcpy(data.data(), &frame, sizeof frame);
    // The sprite is given the bytes themselves, so a write to the entry during drawing shows up in
    // data.
    CSprite* s = AddSprite({reinterpret_cast<QFTPageEntry*>(data.data())}, kFrameW, kFrameH, 0, 0);
    Clear();
    s->DrawSimple(0, 4, 4);
    const std::vector<uint8_t> got = ReadBack();
    int drawn = 0;
    // Row 6 crosses the frame, which was drawn from y = 4 and is 10 high. Counting pixels with any
    // alpha gives the width that was drawn.
    for (int x = 0; x < kSize; ++x) drawn += got[size_t(6 * kSize + x) * 4 + 3] != 0;
    EXPECT_EQ(drawn, 1);
    QFTPageEntry after;
    std::memcpy(&after, data.data(), sizeof after);
    // Drawing changes the stored entry, so later draws of this frame start from a crop of 1 and
    // not of 0.
    EXPECT_EQ(after.cropWidth, 1) << "the entry keeps the crop it was drawn with";
}

TEST_F(SpriteDraw, EveryFormButTheSimpleInstanceOneFloorsTheImageIndex)
{
    // Frame 0 is the page's top-left pixel, frame 1 the pixel (23, 19); each drawn 1 x 1.
    QFTPageEntry f0{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(m_page)};
    QFTPageEntry f1{23, 19, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(m_page)};
    CSprite* s = AddSprite({&f0, &f1}, 1, 1, 0, 0);
    // Both frames are 1 x 1 at (2, 2), so the colour of that one pixel, read as a 32-bit value,
    // tells which frame was picked.
    const auto pixelAt = [&](std::function<void()> draw) {
        Clear();
        draw();
        const std::vector<uint8_t> got = ReadBack();
        uint32_t p;
        std::memcpy(&p, &got[size_t(2 * kSize + 2) * 4], 4);
        return p;
    };
    const uint32_t first = pixelAt([&] { s->DrawSimple(0, 2, 2); });
    const uint32_t last = pixelAt([&] { s->DrawSimple(1, 2, 2); });
    // If the two page pixels were alike, none of the comparisons below could tell the frames
    // apart.
    ASSERT_NE(first, last);
    CInstance* inst = new CInstance(2, 2, 100001, -1, false);
    // Flooring gives -1, which wraps to frame 1 of 2; truncating gives 0. This is a value on which
    // the two forms disagree.
    inst->i_imageindex = -0.5f;
    EXPECT_EQ(pixelAt([&] { s->Draw(inst); }), last);
    EXPECT_EQ(pixelAt([&] { s->DrawSimple(inst); }), first) << "the simple instance form truncates";
    // For a positive index both ways give 2, which wraps to frame 0.
    inst->i_imageindex = 2.7f;
    EXPECT_EQ(pixelAt([&] { s->DrawSimple(inst); }), first);
    // The disagreement the other way round: truncating gives -1 and so frame 1, flooring gives -2
    // and so frame 0.
    inst->i_imageindex = -1.5f;
    EXPECT_EQ(pixelAt([&] { s->DrawSimple(inst); }), last);
    EXPECT_EQ(pixelAt([&] { s->Draw(inst); }), first);
    EXPECT_EQ(pixelAt([&] { s->DrawSimple(-1, 2, 2); }), last);
    EXPECT_EQ(pixelAt([&] { s->Draw(3.2f, 2, 2, 1, 1, 0, 0xFFFFFF, 1); }), last);
}

TEST_F(SpriteDraw, SpheresOutsideTheViewAreCulled)
{
    QFTPageEntry frame = Frame();
    CSprite* s = AddSprite({&frame}, kFrameW, kFrameH, 3, 2);   // cull radius 13
    // The farthest corner is 9 across and 8 down from the origin (3, 2), a distance of 12.04,
    // rounded up.
    ASSERT_EQ(s->i_cullradius, 13);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Doubled, then moved 16 to the right.
    const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 16, 0, 0, 1};
    // The left edge of the view is x = 0, so position plus radius decides: -10 + 13 = 3 reaches
    // in, -15 + 13 = -2 does not. With radius 0 the origin alone is tested.
    const struct {
        const char* what;
        bool ignore;
        const float* world;
        float x;
        int radius;
        bool drawn;
    } cases[] = {
        {"wholly left of the view", false, identity, -20, 13, false},
        {"reaching into the view", false, identity, -10, 13, true},
        {"culling off", true, identity, -20, 13, true},
        {"just out", false, identity, -15, 13, false},
        {"a doubling world matrix doubles the radius", false, doubled, -15, 13, true},
        {"radius 0 with the origin inside", false, identity, 4, 0, true},
        {"radius 0 with the origin outside", false, identity, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite::ms_ignoreCull = c.ignore;
        // Set directly, so the cases test the sphere alone; the frame drawn keeps its real size.
        s->i_cullradius = c.radius;
        Graphics::SetMatrix(eMatrix_World, c.world);
        EXPECT_EQ(Drew([&] { s->Draw(0, c.x, 10, 1, 1, 0, 0xFFFFFF, 1); }), c.drawn);
        EXPECT_EQ(Drew([&] { s->DrawSimple(0, c.x, 10); }), c.drawn);
        // Parts are never culled.
        EXPECT_TRUE(Drew([&] { s->DrawPart(0, 0, 0, 4, 4, c.x, 10, 1, 1, 0xFFFFFF, 1); }));
    }
    // The world matrix is shared state. Left doubled, it would shift whatever is drawn next.
    Graphics::SetMatrix(eMatrix_World, identity);
}

TEST_F(SpriteDraw, DuplicatesReadTheirFramesBackFromThePage)
{
    QFTPageEntry frame = Frame();
    CSprite* s = AddSprite({&frame}, kFrameW, kFrameH, 3, 2);
    const int copy = Sprite_Duplicate(s->i_index);
    ASSERT_GE(copy, 0);
    CSprite* c = Sprite_Data(copy);
    // The page is a live texture here, so the duplicate reads its frame back into a bitmap of its
    // own. Without one it would share the entry instead.
    ASSERT_EQ(c->i_bitmaps.size(), 1u);
    const std::vector<uint8_t> crop = ReadFile("crop.rgba");
    ASSERT_EQ(c->i_bitmaps[0]->width, kFrameW);
    ASSERT_EQ(c->i_bitmaps[0]->height, kFrameH);
    EXPECT_EQ(std::memcmp(c->i_bitmaps[0]->pixels, crop.data(), crop.size()), 0) << "the frame as ImageMagick cut it";
    EXPECT_TRUE(c->i_localtpe);
    ASSERT_EQ(c->i_tpe.size(), 1u);
    // A new entry, not the source's, so the copy keeps drawing even when the original's entry
    // goes.
    EXPECT_NE(c->i_tpe[0], &frame);
    // The copy draws from a texture of its own, as the original does.
    Clear();
    c->DrawSimple(0, 8, 9);
    EXPECT_EQ(Mismatches(ReadBack(), crop, 5, 7, kFrameW, kFrameH), 0);
    // Its masks come from its own frames: alpha above 0, as Pillow's table says.
    c->i_colkind = COLKIND_PRECISE;
    c->ComputeMask(true, BBOX_AUTOMATIC, {}, MASK_PRECISE, 0);
    // The box is inclusive: 12 columns end at 11 and 10 rows at 9.
    EXPECT_EQ(c->i_bbox.right, 11.0f);
    EXPECT_EQ(c->i_bbox.bottom, 9.0f);
}

TEST_F(SpriteDraw, DiagnosticsOfTheForms)
{
    // One frame whose entry is null: the frame count is 1, so the draw gets as far as looking up
    // the page and reports it.
    CSprite* missing = AddSprite({nullptr}, 4, 4, 0, 0);
    OutputCapture out;
    // The text is compared whole below, so nothing captured earlier may be left in it.
    OutputCapture::Clear();
    missing->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(OutputCapture::Text(), "Error: Texture page for spr_test is not loaded\n");
    // A texture id that is no texture.
    CSprite* noTexture = AddSprite({}, 4, 4, 0, 0);
    // AddSprite counted no entries. The frame count is set by hand so that the draw goes on to
    // i_textures and does not stop at a sprite without frames.
    noTexture->i_numb = 1;
    noTexture->i_textures = {777};
    OutputCapture::Clear();
    noTexture->DrawSimple(0, 4, 4);
    EXPECT_EQ(OutputCapture::Text(), "Error attempting to draw sprite (6) spr_test\n");

    QFTPageEntry frame = Frame();
    CSprite* nine = AddSprite({&frame}, kFrameW, kFrameH, 0, 0);
    nine->Set_NineSliceData(NewNineSlice(2, 2, 2, 2));
    ErrorCapture errors;
    // One message shared by the four forms below, looked for as a part of the error so that its
    // surrounding text does not matter.
    const std::string text = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    for (const auto& draw : std::vector<std::function<void()>>{
             [&] { nine->DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1); },
             [&] { nine->DrawGeneral(0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1); },
             [&] { nine->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1); },
             [&] { nine->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 32, 32, 0xFFFFFF, 1); }}) {
        EXPECT_NE(errors.During(draw).find(text), std::string::npos);
    }
    // Sprites of other kinds and with no frames draw nothing.
    nine->i_kind = SPRITE_KIND_VECTOR;
    EXPECT_FALSE(Drew([&] { nine->DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1); }));
    CSprite* none = AddSprite({}, 4, 4, 0, 0);
    EXPECT_FALSE(Drew([&] { none->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1); }));
}

}  // namespace
