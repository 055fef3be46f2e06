// Pixel transfers on Mesa: writes into surfaces clipped at every edge, the read of the
// window or a surface target top row first, texture reads through a temporary
// framebuffer and from CPU pixels, depth values written and read back, the one-pixel
// read, and copies between surfaces.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "batch_gl_context.h"
#include "builtins/screen_capture.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "draw/surfaces.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"

extern int32_t g_DeviceWidth, g_DeviceHeight;

namespace {

// Pixel (x, y) of a source block: its coordinates in red and green, 0xC0 blue, opaque.
uint32_t Source(int x, int y) { return 0xFFC00000u | uint32_t(y) << 8 | uint32_t(x); }

class PixelReadback : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        InitTextureResources();
        g_CurrentFrameBuffer = int32_t(m_framebuffer);
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        FreeTextureResources();
        g_CurrentFrameBuffer = 0;
        GLBatch::TearDown();
    }
    static std::vector<uint32_t> Grab(Texture* t)
    {
        unsigned char* p = Graphics::Surface_GrabRect(t, 0, 0, t->width, t->height);
        std::vector<uint32_t> out(size_t(t->width) * t->height);
        if (p != nullptr) std::memcpy(out.data(), p, out.size() * 4);
        MemoryManager::Free(p);
        return out;
    }
};

TEST_F(PixelReadback, SurfaceWritesAreClippedToTheSurface)
{
    const struct {
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"left edge", -10, 0, 50, 4},
        {"top edge", 3, -2, 5, 5},
        {"right and bottom edges", 90, 2, 20, 4},
        {"inside", 5, 1, 3, 2},
        {"wholly outside", -60, 0, 50, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* surface = Graphics::CreateTexture(100, 4, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
        std::vector<uint32_t> block(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) block[size_t(y) * c.w + x] = Source(x, y);
        Graphics::Surface_SetRect(block.data(), surface, c.x, c.y, c.w, c.h);
        const std::vector<uint32_t> got = Grab(surface);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 100; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const uint32_t want = sx >= 0 && sx < c.w && sy >= 0 && sy < c.h ? Source(sx, sy) : 0;
                ASSERT_EQ(got[size_t(y) * 100 + x], want) << x << "," << y;
            }
        Graphics::FreeTexture(surface);
    }
}

TEST_F(PixelReadback, TheTargetReadComesTopRowFirst)
{
    // Each GL row gets its own colour. On the window GL's row 31 is the top of the
    // 32-pixel target; a surface holds its top row in GL's row 0.
    std::vector<uint32_t> rows(kSize * kSize);
    for (int r = 0; r < kSize; ++r)
        for (int x = 0; x < kSize; ++x) rows[size_t(r) * kSize + x] = 0xFF000000u | uint32_t(r) << 8 | uint32_t(x);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    SetLastTextureDirty(0);
    const int32_t height = g_DeviceHeight, active = g_RenderTargetActive;
    g_DeviceHeight = kSize;
    const struct {
        const char* target;
        int32_t active;
        int (*glRow)(int y);                      // the GL row holding the target's row y
    } targets[] = {{"window", 1, [](int y) { return kSize - 1 - y; }}, {"surface", -1, [](int y) { return y; }}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        g_RenderTargetActive = t.active;
        int w = 5, h = 3;
        eTextureFormat format = eTextureFormat(0);
        unsigned char* p = Graphics::GrabScreenRect(0, 0, 2, 1, &w, &h, &format);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(format, eTextureFormat_RGBA8);
        const auto* got = reinterpret_cast<const uint32_t*>(p);
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(got[r * 5 + x], rows[size_t(t.glRow(1 + r)) * kSize + 2 + x]) << x << "," << r;
        MemoryManager::Free(p);

        RValue pixel;
        ASSERT_TRUE(GR_D3D_GetPixel(4, 0, &pixel));
        EXPECT_EQ(pixel.kind, VALUE_REAL);
        EXPECT_EQ(pixel.val, double(rows[size_t(t.glRow(0)) * kSize + 4]));
    }
    g_RenderTargetActive = active;
    g_DeviceHeight = height;
}

TEST_F(PixelReadback, TexturesReadFromGLAndFromTheirSource)
{
    std::vector<uint32_t> pixels(6 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) pixels[size_t(y) * 6 + x] = Source(x, y);
    const int32_t id = GR_Texture_Create_And_Fill(6, 4, reinterpret_cast<uint8_t*>(pixels.data()), 6 * 4 * 4, 6,
                                                  eTextureFlags_None);
    Texture* t = GR_Texture_Get_NoLoad(id)->pTexture;
    ASSERT_GT(t->glTexture, 0);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale == 1 ? "through a framebuffer" : "from the CPU-side pixels");
        g_TextureScale = scale;
        // Inside the 6 x 4 texture, and reaching past each of its edges: what lies
        // outside reads as 0.
        const struct {
            int x, y, w, h;
        } rects[] = {{1, 2, 4, 2}, {4, 2, 4, 4}, {-2, -1, 4, 3}};
        for (const auto& r : rects) {
            SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
            unsigned char* p = Graphics::Texture_GrabRect(t, r.x, r.y, r.w, r.h);
            ASSERT_NE(p, nullptr);
            const auto* got = reinterpret_cast<const uint32_t*>(p);
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x) {
                    const int sx = r.x + x, sy = r.y + y;
                    const uint32_t expect = sx >= 0 && sx < 6 && sy >= 0 && sy < 4 ? Source(sx, sy) : 0u;
                    EXPECT_EQ(got[y * r.w + x], expect) << x << "," << y;
                }
            MemoryManager::Free(p);
        }
    }
    g_TextureScale = 1;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, GLint(m_framebuffer)) << "the current framebuffer is bound again";
    GR_Texture_Free_All();
}

TEST_F(PixelReadback, FailedReadsLeaveTheCurrentTargetBound)
{
    // A texture name GL never made cannot be attached; a GL error still pending makes
    // the bind of a sound surface look failed. Either way the drawing that follows
    // must still land on the current target.
    std::vector<uint32_t> pixels(2 * 2, 0xFF00FF00u);
    const int32_t id = GR_Texture_Create_And_Fill(2, 2, reinterpret_cast<uint8_t*>(pixels.data()), 2 * 2 * 4, 6,
                                                  eTextureFlags_None);
    Texture* texture = GR_Texture_Get_NoLoad(id)->pTexture;
    ASSERT_GT(texture->glTexture, 0);
    Texture* surface = Graphics::CreateTexture(4, 4, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
    ASSERT_NE(surface, nullptr);
    const struct {
        const char* name;
        unsigned char* (*read)(Texture* texture, Texture* surface);
    } cases[] = {
        {"texture with no GL texture behind it",
         [](Texture* t, Texture*) {
             const int32_t kept = t->glTexture;
             t->glTexture = 0x7FFFFFF0;
             unsigned char* p = Graphics::Texture_GrabRect(t, 0, 0, 2, 2);
             t->glTexture = kept;
             return p;
         }},
        {"surface bind with an error pending",
         [](Texture*, Texture* s) {
             glEnable(0x7FFF);                     // not a capability: an error left pending
             return Graphics::Surface_GrabRect(s, 0, 0, 4, 4);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        EXPECT_EQ(c.read(texture, surface), nullptr);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, GLint(m_framebuffer));
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    Graphics::FreeTexture(surface);
    GR_Texture_Free_All();
}

TEST_F(PixelReadback, RectanglesNoBufferCanHoldReadNothing)
{
    // Past 2^28 pixels the buffer's size wraps, or no memory holds it: each read answers
    // null and writes nowhere; a side of 0 or less reads nothing either.
    Texture* surface = Graphics::CreateTexture(4, 4, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
    ASSERT_NE(surface, nullptr);
    constexpr int kHuge = 1 << 30;
    const struct {
        const char* name;
        unsigned char* (*read)(Texture* surface);
    } cases[] = {
        {"window, 2^30 a side",
         [](Texture*) {
             int w = kHuge, h = kHuge;
             return Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, nullptr);
         }},
        {"window, negative sides",
         [](Texture*) {
             int w = -1, h = -1;
             return Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, nullptr);
         }},
        {"surface at 16 bytes a pixel, 2^30 a side (the size wraps to 0)",
         [](Texture* s) {
             const int kept = s->format;
             s->format = 15;
             unsigned char* p = Graphics::Surface_GrabRect(s, 0, 0, kHuge, kHuge);
             s->format = kept;
             return p;
         }},
        {"surface, one row past the bound", [](Texture* s) { return Graphics::Surface_GrabRect(s, 0, 0, 1 << 14, (1 << 14) + 1); }},
        {"surface, no width", [](Texture* s) { return Graphics::Surface_GrabRect(s, 0, 0, 0, 4); }},
        {"texture, 2^16 a side", [](Texture* s) { return Graphics::Texture_GrabRect(s, 0, 0, 1 << 16, 1 << 16); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(surface), nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    Graphics::FreeTexture(surface);

    // A depth record whose sides multiply past the bound: nothing is read, and the
    // values (far fewer than its sides ask for) are not read past.
    if (!g_SupportPackedDepthStencil && !g_SupportDepthTexture) return;
    Texture* depth = Graphics::CreateTexture(8, 3, 0, eTextureFlags_Depth, eTextureFormat(8));
    ASSERT_GT(depth->glTexture, 0);
    const int w = depth->width, h = depth->height;
    depth->width = depth->height = 1 << 15;
    std::vector<float> values(8 * 3, 0.5f);
    EXPECT_EQ(Graphics::Surface_GrabDepth(depth), nullptr);
    EXPECT_TRUE(Graphics::Surface_SetDepth(values.data(), depth));
    depth->width = w, depth->height = h;
    Graphics::FreeTexture(depth);
}

TEST_F(PixelReadback, DepthValuesComeBackAsWritten)
{
    if (!g_SupportPackedDepthStencil && !g_SupportDepthTexture) GTEST_SKIP() << "no depth textures";
    Texture* depth = Graphics::CreateTexture(8, 3, 0, eTextureFlags_Depth, eTextureFormat(8));
    ASSERT_GT(depth->glTexture, 0);
    // The depth is one float a pixel whatever the surface's own format holds a pixel in:
    // the values (exactly one float each here) are neither read nor written past.
    for (int format : {10, 7, 9, 15}) {           // 4, 1, 2 and 16 bytes a pixel
        SCOPED_TRACE(format);
        depth->format = format;
        std::vector<float> values(8 * 3);
        for (size_t i = 0; i < values.size(); ++i) values[i] = -1.0f + 2.0f * float(i) / float(values.size() - 1);
        ASSERT_TRUE(Graphics::Surface_SetDepth(values.data(), depth));
        float* got = Graphics::Surface_GrabDepth(depth);
        ASSERT_NE(got, nullptr);
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(got[i], values[i], 1e-5) << i;
        MemoryManager::Free(got);
    }
    Graphics::FreeTexture(depth);
}

TEST_F(PixelReadback, SurfaceCopyMovesTheSourceRectangle)
{
    Texture* source = Graphics::CreateTexture(8, 8, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
    Texture* target = Graphics::CreateTexture(8, 8, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
    std::vector<uint32_t> block(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) block[size_t(y) * 8 + x] = Source(x, y);
    Graphics::Surface_SetRect(block.data(), source, 0, 0, 8, 8);
    g_States.SetSamplerState(0, eSS_MagFilter, 0);
    g_States.SetSamplerState(0, eSS_MinFilter, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    Graphics::SurfaceCopy(target, 1, 2, source, 3, 4, 4, 3);
    const std::vector<uint32_t> got = Grab(target);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
            EXPECT_EQ(got[size_t(y) * 8 + x], inside ? Source(x + 2, y + 2) : 0u) << x << "," << y;
        }
    Graphics::FreeTexture(source);
    Graphics::FreeTexture(target);
}

}  // namespace

namespace {

TEST_F(PixelReadback, RegionUpdatesSendOnlyTheClippedRectangle)
{
    std::vector<uint32_t> pixels(8 * 8, 0xFF000000u);
    const int32_t id = GR_Texture_Create_And_Fill(8, 8, reinterpret_cast<uint8_t*>(pixels.data()), 8 * 8 * 4, 6,
                                                  eTextureFlags_None);
    Texture* t = GR_Texture_Get_NoLoad(id)->pTexture;
    ASSERT_GT(t->glTexture, 0);
    // Every CPU-side pixel changes; only the rectangle clipped to the texture goes to GL.
    auto* cpu = reinterpret_cast<uint32_t*>(t->pixels);
    for (int i = 0; i < 64; ++i) cpu[i] = Source(i % 8, i / 8);
    EXPECT_TRUE(Graphics::UpdateRegion(t, 5, -2, 10, 4));
    unsigned char* p = Graphics::Texture_GrabRect(t, 0, 0, 8, 8);
    ASSERT_NE(p, nullptr);
    const auto* got = reinterpret_cast<const uint32_t*>(p);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(got[y * 8 + x], x >= 5 && y < 2 ? Source(x, y) : 0xFF000000u) << x << "," << y;
    MemoryManager::Free(p);
    Texture empty;
    EXPECT_FALSE(Graphics::UpdateRegion(&empty, 0, 0, 1, 1)) << "no CPU-side pixels";
    GR_Texture_Free_All();
}

}  // namespace
