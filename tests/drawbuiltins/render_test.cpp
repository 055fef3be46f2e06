// The drawing built-ins rendered on Mesa, called through the built-in table, against
// Pillow: shapes compared with coverage images Pillow drew at eight times the size
// (a pixel more than 3/4 covered must be lit, one less than 1/4 covered must stay
// clear), the sprite frame with Pillow's crop and scale of the same page, and a
// DejaVu line with Pillow's rendering of FreeType's glyphs.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "draw_builtin_call.h"
#include "fonts/font_fixtures.h"
#include "gfx/batch_gl_context.h"
#include "gfx/image_readers.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/suite_paths.h"

namespace {

// Built-ins called through the table draw into a small off-screen target, whose pixels are read
// back and compared with reference files made by Pillow. The fixture prepares the textures, the
// target and a white, opaque drawing colour, and each test clears the target before it draws.
// Drawing is queued, so it has to be flushed before a read or a clear. This size is shared by the
// target, the read-back and the full-size references, so changing it means making those files
// again.
constexpr int kW = 96, kH = 48;

// A missing file gives an empty vector, not an error, which the size checks on the coverage and
// frame images turn into a failure.
std::vector<uint8_t> ReadData(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int32_t TextureOf(const std::vector<uint8_t>& file)
{
    // The bytes are copied into the memory manager's storage because callers may pass a temporary
    // vector that is gone once this function has returned.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(file.size(), __FILE__, __LINE__, false));
    std::memcpy(copy, file.data(), file.size());
    return GR_Texture_Create(copy, uint32_t(file.size()), false, true);
}

class DrawRender : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // again before any graphics call here.
        if (IsSkipped()) return;
        RegisterDrawingRows();
        MakeGlobalRoot();
        ResetFontState();
        GetOpenGLInfo();
        StartTextures();
        StartPixelTarget(kW, kH);
        g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;   // the legacy pixel offsets the references assume
        Call("draw_set_alpha", {R(1)});
        Call("draw_set_colour", {R(0xFFFFFF)});
        // The finest setting brings the circle closest to the reference; TearDown goes back to 24,
        // the value the drawing state tests start from.
        Call("draw_set_circle_precision", {R(64)});
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        // Queued drawing may still refer to the textures, so it is sent out before they are freed
        // below.
        Graphics::Flush();
        Call("draw_set_circle_precision", {R(24)});
        ResetFontState();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }

    // Sends out the queued drawing, then returns four bytes per pixel with the first row read
    // taken as y = 0. Pixel (x, y) starts at byte (y * kW + x) * 4.
    static std::vector<uint8_t> ReadBack()
    {
        Graphics::Flush();
        std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static void Clear()
    {
        // Earlier drawing has to reach the target before the clear, or it would be flushed later
        // on top of the cleared image.
        Graphics::Flush();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Pixels whose red channel disagrees with the coverage image: lit where it is
    // mostly clear, or clear where it is mostly covered.
    static int CoverageMisses(const std::string& name)
    {
        const std::vector<uint8_t> cover = ReadData("drawbuiltins/" + name + ".cov");
        EXPECT_EQ(cover.size(), size_t(kW) * kH) << name;
        // Returning -1 makes the caller's comparison with 0 fail as well, and keeps the loop from
        // indexing a file that is too short.
        if (cover.size() != size_t(kW) * kH) return -1;
        const std::vector<uint8_t> got = ReadBack();
        int misses = 0, lit = 0;
        for (int i = 0; i < kW * kH; ++i) {
            // One channel is enough because the shapes are drawn with full red on a black target.
            const bool on = got[size_t(i) * 4] > 127;
            lit += on;
            // Coverage is a byte, so 192 is three quarters and 64 one quarter. A pixel of coverage
            // 200 must be lit and one of 30 clear, while one of 128 passes either way, since edge
            // pixels depend on the rasteriser's rule.
            if ((cover[size_t(i)] > 192 && !on) || (cover[size_t(i)] < 64 && on)) {
                // Only the first three misses are printed, but all of them are counted.
                if (++misses <= 3) ADD_FAILURE() << name << ": pixel " << i % kW << "," << i / kW << " coverage "
                                                 << int(cover[size_t(i)]) << " lit " << on;
            }
        }
        // An empty reference and an empty target would agree perfectly, so some lit pixels are
        // demanded as well.
        EXPECT_GT(lit, 20) << name << " drew nothing";
        return misses;
    }
};

TEST_F(DrawRender, ShapesEqualPillowCoverage)
{
    struct Case {
        const char* reference;
        void (*draw)();
    };
    const Case cases[] = {
        {"rectangle", [] { Call("draw_rectangle", {R(6), R(5), R(29), R(20), R(0)}); }},
        // Swapped corners: only the second takes the legacy offset, so the same box is
        // (30, 21) to (5, 4).
        {"rectangle", [] { Call("draw_rectangle", {R(30), R(21), R(5), R(4), R(0)}); }},
        {"rectangle",
         [] {
             // The four corner colours are 255, which is pure red, and that is the channel
             // compared.
             Call("draw_rectangle_colour",
                  {R(6), R(5), R(29), R(20), R(255), R(255), R(255), R(255), R(0)});
         }},
        {"strip",
         [] {
             Call("draw_primitive_begin", {R(5)});
             const float pts[6][2] = {{4, 40}, {10, 28}, {20, 42}, {28, 24}, {40, 44}, {50, 30}};
             for (const auto& p : pts) Call("draw_vertex_colour", {R(p[0]), R(p[1]), R(0xFFFFFF), R(1)});
             Call("draw_primitive_end", {});
         }},
        {"circle", [] { Call("draw_circle", {R(40), R(20), R(14), R(0)}); }},
        {"circle", [] { Call("draw_circle_colour", {R(40), R(20), R(14), R(0xFFFFFF), R(0xFFFFFF), R(0)}); }},
        {"triangle", [] { Call("draw_triangle", {R(8), R(4), R(56), R(10), R(20), R(44), R(0.4)}); }},
    };
    for (const Case& c : cases) {
        Clear();
        c.draw();
        EXPECT_EQ(CoverageMisses(c.reference), 0) << c.reference;
    }
}

// A triangle outline (seventh argument above 0) leaves the inside clear.
TEST_F(DrawRender, TriangleAboveHalfIsAnOutline)
{
    Clear();
    Call("draw_triangle", {R(8), R(4), R(56), R(10), R(20), R(44), R(0.6)});
    const std::vector<uint8_t> got = ReadBack();
    // Pixel (28, 20) lies by the centre of the triangle: the corners average to x = 84 / 3 = 28
    // and y = 58 / 3, about 19.3.
    EXPECT_EQ(got[size_t(20 * kW + 28) * 4], 0) << "inside";
    int lit = 0;
    for (size_t i = 0; i < got.size(); i += 4) lit += got[i] > 127;
    // The three sides are about 140 pixels long in total, while the filled triangle covers about
    // 924. The two bounds therefore accept an outline and reject both a fill and a mostly missing
    // line.
    EXPECT_GT(lit, 60);
    EXPECT_LT(lit, 250);
}

TEST_F(DrawRender, SpriteFramesEqualPillowsCropAndScale)
{
    const int32_t page = TextureOf(ReadData("sprites/page.png"));
    ASSERT_GE(page, 0);
    QFTPageEntry entry{4, 2, 12, 10, 0, 0, 12, 10, 12, 10, int16_t(page)};
    CSprite* s = Sprite_Data(Sprite_AddEmpty("spr_frame"));
    // The sprite only points at the local entry, so the list is cleared at the end of the test,
    // before the entry goes out of scope and the fixture frees the objects.
    s->i_tpe = {&entry};
    s->i_numb = 1;
    s->i_width = 12;
    s->i_height = 10;
    s->i_xorig = 2;
    s->i_yorig = 1;
    s->ComputeCullRadius();
    // This switch is static and shared by all sprites, so it is set back to false after the cases.
    CSprite::ms_ignoreCull = true;

    struct Case {
        const char* reference;
        int x, y, w, h;
        std::vector<QFRValue> (*args)(int sprite);
        const char* name;
    };
    // The expected boxes follow from the origin (2, 1). Drawing at (12, 8) puts the corner at (10,
    // 7); drawing at (34, 12) with scale 2 doubles the origin to (4, 2) and gives (30, 10). The
    // stretched form ignores the origin, so it is given (30, 10) directly and must match the same
    // image.
    const Case cases[] = {
        {"frame.rgba", 10, 7, 12, 10, [](int i) { return std::vector<QFRValue>{R(i), R(0), R(12), R(8)}; },
         "draw_sprite"},
        // Subimage 3 of one frame wraps to frame 0.
        {"frame.rgba", 10, 7, 12, 10, [](int i) { return std::vector<QFRValue>{R(i), R(3), R(12), R(8)}; },
         "draw_sprite"},
        {"frame_x2.rgba", 30, 10, 24, 20,
         [](int i) {
             return std::vector<QFRValue>{R(i), R(0), R(34), R(12), R(2), R(2), R(0), R(0xFFFFFF), R(1)};
         },
         "draw_sprite_ext"},
        {"frame_x2.rgba", 30, 10, 24, 20,
         [](int i) { return std::vector<QFRValue>{R(i), R(0), R(30), R(10), R(24), R(20)}; },
         "draw_sprite_stretched"},
    };
    for (const Case& c : cases) {
        Clear();
        Call(c.name, c.args(s->i_index));
        const std::vector<uint8_t> got = ReadBack();
        const std::vector<uint8_t> want = ReadData(std::string("drawbuiltins/") + c.reference);
        ASSERT_EQ(want.size(), size_t(c.w) * c.h * 4);
        int bad = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                static const uint8_t kClear[4] = {0, 0, 0, 0};
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                // Inside the box the reference is indexed from the box's own corner; outside it
                // the pixel must be fully clear, so drawing that spills over the edge also counts
                // as bad.
                const uint8_t* e = inside ? &want[size_t((y - c.y) * c.w + (x - c.x)) * 4] : kClear;
                // All four channels must match to the byte, with no tolerance.
                bad += std::memcmp(&got[size_t(y * kW + x) * 4], e, 4) != 0;
            }
        EXPECT_EQ(bad, 0) << c.name << " against " << c.reference;
    }
    CSprite::ms_ignoreCull = false;
    s->i_tpe.clear();
}

TEST_F(DrawRender, ClearsWriteTheColourWithItsAlpha)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        uint32_t want;   // 0xAABBGGRR
    };
    // The plain clear writes full alpha, and the other form turns 0.5 into 0x7F. With alpha 0 the
    // colour is still written, so the green remains in the last case.
    const Case cases[] = {
        {"draw_clear", {R(0x0000FF)}, 0xFF0000FFu},
        {"draw_clear", {R(0x3070C0)}, 0xFF3070C0u},
        {"draw_clear", {R(double(0x12345678))}, 0xFF345678u},   // a top byte in the colour is not alpha
        {"draw_clear_alpha", {R(0x0000FF), R(0.5)}, 0x7F0000FFu},
        {"draw_clear_alpha", {R(0x00FF00), R(0)}, 0x0000FF00u},
    };
    for (const Case& c : cases) {
        // The target starts at zero, which matches none of the expected words, so a clear that did
        // nothing cannot pass on what an earlier case left.
        Clear();
        Call(c.name, c.args);
        Graphics::Flush();
        EXPECT_EQ(Pixel(kW / 2, kH / 2), c.want) << c.name << " " << std::hex << c.want;
    }
}

TEST_F(DrawRender, DejaVuTextEqualsPillowsLine)
{
    const int32_t texture = TextureOf(ReadDataFile("dejavu_sans_atlas.png"));
    std::vector<uint8_t> image;
    ASSERT_TRUE(LoadDejaVu(image, texture));
    Call("draw_set_font", {R(0)});
    // Glyph edges are partly transparent, so blending is switched on explicitly for this
    // comparison.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Clear();
    Call("draw_text", {R(4), R(6), S("AV Wa.")});
    const std::vector<uint8_t> got = ReadBack();
    const std::vector<uint8_t> png = ReadDataFile("dejavu_sans_line.png");
    int w = 0, h = 0;
    const unsigned char* want = ReadPNGFile(png.data(), int(png.size()), &w, &h, false);
    ASSERT_NE(want, nullptr);
    // Both images are indexed with kW as the row length, so the widths must agree. The heights may
    // differ, and the loop stops at the smaller.
    ASSERT_EQ(w, kW);
    int inked = 0, off = 0;
    for (int y = 0; y < h && y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int a = want[(size_t(y) * kW + size_t(x)) * 4], b = got[(size_t(y) * kW + size_t(x)) * 4];
            inked += a > 0;
            // A difference of up to 2 in 255 is allowed for blending and rounding; anything larger
            // counts as off.
            off += std::abs(a - b) > 2;
        }
    FreePNGFile();
    // Counts inked pixels in the reference, not in the drawing, so a blank reference cannot make
    // the comparison pass.
    EXPECT_GT(inked, 100);
    EXPECT_EQ(off, 0);
}

}  // namespace
