// Surfaces on Mesa: ids and the table, the target stack with its limits and its
// restore (a failed bind keeps its entry for the matching reset), the faults the table
// must not keep (a failed resize losing the surface, re-creation leaking textures,
// stale stacked targets after a free), and a scene drawn through a surface against raw GL.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/draw_state.h"
#include "draw/gui_transform.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/platform_bitmap.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "platform/os/display_size.h"
#include "support/output_capture.h"

namespace {

int32_t FailingCreate(int, int, bool, bool, int) { return -1; }

class Surfaces : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        InitTextureResources();
        initRenderBufferStack();
        g_RenderTargetActive = 1;
        GR_D3D_Set_View_Port(0, 0, 64, 64);
        g_currSurfID = 0;
        QFTWS_draw_set_alpha(1.0f);               // the drawing tests read exact pixels; another suite may leave it lower
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        g_pSurfaceTextureCreate = GR_Texture_Create_Empty;
        g_createsurfacedepthbuffers = true;
        while (StackSP > 0) QFTWS_surface_reset_target();
        GR_Surface_FreeAll();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        FreeTextureResources();
        GLBatch::TearDown();
    }
    static bool TextureLive(int32_t id)
    {
        return id >= 0 && id < tex_numb && tex_textures[id] != nullptr && tex_textures[id]->inUse != 0;
    }
    ErrorCapture m_errors;
};

TEST_F(Surfaces, IdsAreTakenFromTheNextFreeAndNeverReusedAtOnce)
{
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 0);
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 1);
    EXPECT_TRUE(GR_Surface_Free(0, false));
    EXPECT_FALSE(GR_Surface_Exists(0));
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 2);
    EXPECT_EQ(GR_Surface_Create(8, 8, 40, 6), -1);   // an id that has no record
    // Ids 128 apart share a bucket and stay apart.
    g_currSurfID = 130;
    EXPECT_EQ(GR_Surface_Create(4, 6, -1, 6), 130);
    EXPECT_EQ(GR_Surface_Get_Width(2), 8);
    EXPECT_EQ(GR_Surface_Get_Height(130), 6);
    EXPECT_EQ(GR_Surface_Get_Width(3), -1);
}

TEST_F(Surfaces, FormatNamesAndSupport)
{
    const struct {
        int format;
        const char* name;
    } cases[] = {{6, "surface_rgba8unorm"},  {9, "surface_r16float"},    {10, "surface_r32float"},
                 {11, "surface_rgba4unorm"}, {12, "surface_r8unorm"},    {13, "surface_rg8unorm"},
                 {14, "surface_rgba16float"}, {15, "surface_rgba32float"}, {7, "surface_unknown"},
                 {8, "surface_unknown"},     {0, "surface_unknown"},     {16, "surface_unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_STREQ(GetSurfaceFormatName(c.format), c.name);
        EXPECT_EQ(GR_Surface_Is_Format_Supported(c.format), std::string(c.name) != "surface_unknown");
    }
    const int32_t id = GR_Surface_Create(4, 4, -1, 6);
    EXPECT_EQ(GR_Surface_Get_Format(id), 6);
    EXPECT_EQ(GR_Surface_Get_Format(99), 0);
}

TEST_F(Surfaces, StackHoldsSeventeenAndReportsImbalance)
{
    const int32_t id = GR_Surface_Create(8, 8, -1, 6);
    const int32_t other = GR_Surface_Create(8, 8, -1, 6);
    for (int i = 0; i < kSurfaceStackMax; ++i) ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1)) << i;
    EXPECT_NE(m_errors.During([&] { EXPECT_FALSE(QFTWS_surface_set_target_ext(0, id, -1)); })
                  .find("Surface stack is full - ensure surface_reset_target() is called for each"),
              std::string::npos);
    EXPECT_NE(m_errors.During([&] { EXPECT_FALSE(QFTWS_surface_set_target_ext(1, other, -1)); })
                  .find("Surface stack is full"),
              std::string::npos);
    EXPECT_EQ(StackSP, kSurfaceStackMax);
    for (int i = 0; i < kSurfaceStackMax; ++i) ASSERT_TRUE(QFTWS_surface_reset_target()) << i;
    EXPECT_NE(m_errors.During([&] { EXPECT_FALSE(QFTWS_surface_reset_target()); })
                  .find("Unbalanced surface stack. you are trying to pop a surface that has not been set."),
              std::string::npos);
    EXPECT_EQ(QFTWS_surface_get_target(), -1);
    EXPECT_EQ(QFTWS_surface_get_target_depth(), -1);
    EXPECT_EQ(g_RenderTargetActive, 1);
}

TEST_F(Surfaces, NestedTargetsRestoreTargetsAndViewport)
{
    const int32_t a = GR_Surface_Create(16, 8, -1, 6);
    const int32_t b = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, a, -1));
    EXPECT_EQ(g_ViewPortW, 16);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, b, -1));
    EXPECT_EQ(QFTWS_surface_get_target(), b);
    EXPECT_EQ(QFTWS_surface_get_target_depth(), b);
    EXPECT_EQ(g_ViewPortW, 4);
    EXPECT_TRUE(FindActiveSurface(a));
    ASSERT_TRUE(QFTWS_surface_reset_target());
    EXPECT_EQ(QFTWS_surface_get_target(), a);
    EXPECT_EQ(g_ViewPortW, 16);
    EXPECT_EQ(g_ViewAreaW, 16.0f);
    ASSERT_TRUE(QFTWS_surface_reset_target());
    EXPECT_EQ(QFTWS_surface_get_target(), -1);
    EXPECT_EQ(g_ViewPortW, 64);
    EXPECT_FALSE(FindActiveSurface(a));
    EXPECT_EQ(QFTWS_surface_get_target_ext(4), -1);
}

TEST_F(Surfaces, SpriteCullingComesBackWithEachEntry)
{
    const bool before = CSprite::ms_ignoreCull;
    const int32_t a = GR_Surface_Create(8, 8, -1, 6);
    // A re-bind of the same surface pops without re-binding: the culling still comes back.
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        CSprite::ms_ignoreCull = false;
        ASSERT_TRUE(QFTWS_surface_set_target_ext(0, a, -1));
        if (same) {
            ASSERT_TRUE(QFTWS_surface_set_target_ext(0, a, -1));
        }
        CSprite::ms_ignoreCull = true;
        ASSERT_TRUE(QFTWS_surface_reset_target());
        EXPECT_FALSE(CSprite::ms_ignoreCull);
        if (same) {
            ASSERT_TRUE(QFTWS_surface_reset_target());
        }
        EXPECT_FALSE(CSprite::ms_ignoreCull);
    }
    CSprite::ms_ignoreCull = before;
}

TEST_F(Surfaces, BadBindsLeaveTheStackAlone)
{
    const int32_t id = GR_Surface_Create(8, 8, -1, 6);
    const struct {
        const char* name;
        int slot;
        int32_t surface, depth;
        const char* error;                        // null: only the debug console hears of it
    } cases[] = {
        {"slot out of range", 4, id, -1, nullptr},
        {"missing surface", 0, 77, -1, "Trying to set a surface target that does not exist."},
        {"missing depth surface", 0, id, 78, "Trying to use a depth buffer of a surface target that does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string console;
        const std::string report = m_errors.During([&] {
            EXPECT_FALSE(QFTWS_surface_set_target_ext(c.slot, c.surface, c.depth));
            console = m_errors.Text();
        });
        if (c.error != nullptr) {
            EXPECT_NE(report.find(c.error), std::string::npos) << report;
        } else {
            EXPECT_NE(console.find("surface_set_target failing as stage not valid 4 0\n"), std::string::npos) << console;
        }
        EXPECT_EQ(StackSP, 0);
    }
    // The back end's own stack full: the bind fails after the entry was pushed, and the
    // entry stays, so the script's matching reset balances it.
    for (int i = 0; i < kRenderBufferStackSize - 1; ++i) Graphics::SaveRenderTarget();
    const std::string full = m_errors.During([&] { EXPECT_FALSE(QFTWS_surface_set_target_ext(0, id, -1)); });
    EXPECT_NE(full.find("surface stack is full - ensure surface_reset_target()"), std::string::npos) << full;
    EXPECT_EQ(StackSP, 1);
    EXPECT_EQ(QFTWS_surface_get_target(), -1);
    EXPECT_TRUE(m_errors.During([&] { EXPECT_TRUE(QFTWS_surface_reset_target()); }).empty());
    EXPECT_EQ(StackSP, 0);
    initRenderBufferStack();
    EXPECT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
    EXPECT_EQ(StackSP, 1);
}

// An extra colour slot records the surface before binding, and answers the bind's result.
TEST_F(Surfaces, AnExtraSlotRecordsItsSurfaceEvenWhenTheBindFails)
{
    const int32_t id = GR_Surface_Create(8, 8, -1, 6);
    const int32_t attachments = g_maxColAttachments;
    g_maxColAttachments = 1;
    EXPECT_FALSE(QFTWS_surface_set_target_ext(1, id, -1));
    g_maxColAttachments = attachments;
    EXPECT_EQ(QFTWS_surface_get_target_ext(1), id);
    EXPECT_EQ(StackSP, 0);
}

// A surface's first bind clears it, but only a bind that took: a refused one leaves the
// current target bound, and the clear would wipe that target instead.
TEST_F(Surfaces, ARefusedExtraSlotBindClearsNothing)
{
    const int32_t current = GR_Surface_Create(8, 8, -1, 6), extra = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, current, -1));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Texture* texture = GR_Texture_Get_NoLoad(GR_Surface_Get(extra)->m_texture)->pTexture;
    texture->flags |= kTextureNeedsClear;         // as a surface still to be cleared for its first use
    const int32_t attachments = g_maxColAttachments;
    g_maxColAttachments = 1;
    EXPECT_FALSE(QFTWS_surface_set_target_ext(1, extra, -1));
    EXPECT_NE(texture->flags & kTextureNeedsClear, 0u) << "still to be cleared when it does bind";
    g_maxColAttachments = attachments;
    uint32_t pixel = 0;
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, 0xFF0000FFu) << "the current target keeps what was drawn";
    EXPECT_TRUE(QFTWS_surface_reset_target());
}

// Leaving the last surface during the GUI pass gives back the GUI's view only: the
// room view saved with the entry is not put back first.
TEST_F(Surfaces, TheGUIPassGetsOnlyItsOwnViewBack)
{
    ASSERT_NE(g_CM, nullptr);
    const int32_t id = GR_Surface_Create(16, 8, -1, 6);
    const struct {
        bool gui;
        float cameraWidth;                        // the active camera's view after the reset
    } cases[] = {{false, 40.0f}, {true, 16.0f}};
    for (const auto& c : cases) {
        g_CM->SetActiveCamera(static_cast<CCamera*>(nullptr));
        GR_D3D_Set_View_Area(0, 0, 40, 30, 0);
        g_InGUI_Zone = c.gui;
        ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
        ASSERT_TRUE(QFTWS_surface_reset_target());
        g_InGUI_Zone = false;
        ASSERT_NE(g_CM->GetActiveCamera(), nullptr);
        EXPECT_EQ(g_CM->GetActiveCamera()->GetViewWidth(), c.cameraWidth) << "GUI pass " << c.gui;
    }
    g_CM->SetActiveCamera(static_cast<CCamera*>(nullptr));
}

// A stack entry pushed without an active camera holds no matrices of its own: its reset
// gives the camera the view it saved, not the matrices an older push left in the slot.
TEST_F(Surfaces, AnEntryPushedWithoutACameraGivesNoStaleMatricesBack)
{
    ASSERT_NE(g_CM, nullptr);
    const int32_t id = GR_Surface_Create(16, 8, -1, 6);
    CCamera* older = g_CM->CreateCamera();
    qfMatrix stale = qfMatrix::Identity();
    stale.m[0] = 7.0f;
    older->SetViewMat(stale);
    g_CM->SetActiveCamera(older);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));   // the slot now holds the stale matrix
    ASSERT_TRUE(QFTWS_surface_reset_target());
    g_CM->SetActiveCamera(static_cast<CCamera*>(nullptr));
    GR_D3D_Set_View_Area(0, 0, 40, 30, 0);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
    ASSERT_TRUE(QFTWS_surface_reset_target());
    CCamera* active = g_CM->GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active, older);
    EXPECT_EQ(active->GetViewWidth(), 40.0f);
    EXPECT_NE(active->GetViewMat().m[0], 7.0f) << "the older push's matrix came back";
    g_CM->SetActiveCamera(static_cast<CCamera*>(nullptr));
    g_CM->DestroyCamera(older->GetID());
}

TEST_F(Surfaces, FailedTextureCreationKeepsWhatExisted)
{
    const int32_t id = GR_Surface_Create(8, 6, -1, 6);
    const int32_t colour = GR_Surface_Get_Texture(id), depth = GR_Surface_Get_Texture_Depth(id);
    g_pSurfaceTextureCreate = FailingCreate;
    EXPECT_FALSE(GR_Surface_Resize(id, 32, 32));
    EXPECT_EQ(GR_Surface_Create(32, 32, id, 6), -1);
    EXPECT_EQ(GR_Surface_Create(32, 32, -1, 6), -1);
    g_pSurfaceTextureCreate = GR_Texture_Create_Empty;
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_EQ(GR_Surface_Get_Width(id), 8);
    EXPECT_EQ(GR_Surface_Get_Texture(id), colour);
    EXPECT_EQ(GR_Surface_Get_Texture_Depth(id), depth);
    EXPECT_TRUE(TextureLive(colour));
    EXPECT_FALSE(GR_Surface_Exists(id + 1));
    // The failed new surface still took its id: the next one gets the id after it.
    const int32_t following = GR_Surface_Create(2, 2, -1, 6);
    EXPECT_EQ(following, id + 2);
    GR_Surface_Free(following, false);
    // Depth failing after colour succeeded gives the colour texture back.
    int calls = 0;
    static int* s_calls;
    s_calls = &calls;
    g_pSurfaceTextureCreate = [](int w, int h, bool rt, bool second, int format) -> int32_t {
        return ++*s_calls == 2 ? -1 : GR_Texture_Create_Empty(w, h, rt, second, format);
    };
    // The slot the colour texture takes: the lowest free one, wherever earlier tests left the table.
    const int32_t next = GR_Texture_Create_Empty(1, 1, false, false, 6);
    GR_Texture_Free(next);
    EXPECT_EQ(GR_Surface_Create(4, 4, -1, 6), -1);
    EXPECT_FALSE(TextureLive(next));
    const int32_t made = GR_Texture_Create_Empty(1, 1, false, false, 6);   // reuses the given-back slot
    EXPECT_EQ(made, next);
    GR_Texture_Free(made);
}

TEST_F(Surfaces, ResizeAndRecreateReplaceTexturesWithoutLeaks)
{
    const int32_t id = GR_Surface_Create(8, 8, -1, 9);
    const int32_t colour = GR_Surface_Get_Texture(id), depth = GR_Surface_Get_Texture_Depth(id);
    ASSERT_TRUE(GR_Surface_Resize(id, 20, 10));
    EXPECT_EQ(GR_Surface_Get_Width(id), 20);
    EXPECT_EQ(GR_Surface_Get_Format(id), 9);
    // The old textures are gone, whether or not their slots were reused.
    for (int32_t old : {colour, depth})
        if (old != GR_Surface_Get_Texture(id) && old != GR_Surface_Get_Texture_Depth(id)) {
            EXPECT_FALSE(TextureLive(old));
        }
    const int32_t c2 = GR_Surface_Get_Texture(id), d2 = GR_Surface_Get_Texture_Depth(id);
    EXPECT_EQ(GR_Surface_Create(4, 4, id, 6), id);
    for (int32_t old : {c2, d2})
        if (old != GR_Surface_Get_Texture(id) && old != GR_Surface_Get_Texture_Depth(id)) {
            EXPECT_FALSE(TextureLive(old));
        }
    g_createsurfacedepthbuffers = false;
    const int32_t flat = GR_Surface_Create(4, 4, -1, 6);
    EXPECT_FALSE(GR_Surface_Has_Depth(flat));
    // In use: refused, unchanged.
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
    EXPECT_NE(m_errors.During([&] { EXPECT_FALSE(GR_Surface_Resize(id, 2, 2)); })
                  .find("Surface in use via surface_set_target(). It can not be resized until it has been removed"),
              std::string::npos);
    EXPECT_EQ(GR_Surface_Get_Width(id), 4);
}

TEST_F(Surfaces, FreeingAStackedTargetLeavesNoStaleEntry)
{
    const int32_t a = GR_Surface_Create(8, 8, -1, 6);
    const int32_t b = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, a, -1));
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, b, -1));
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, b, -1));
    // a is saved two entries down; freeing it must not leave it to be bound again.
    EXPECT_TRUE(GR_Surface_Free(a, false));
    EXPECT_FALSE(FindActiveSurface(a));
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(QFTWS_surface_get_target(), -1);
    EXPECT_EQ(g_RenderTargetActive, 1);
    // The current target: popped once.
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, b, -1));
    EXPECT_TRUE(GR_Surface_Free(b, false));
    EXPECT_EQ(StackSP, 0);
}

TEST_F(Surfaces, ApplicationSurfaceSizeFollowsItsSurface)
{
    const int32_t id = GR_Surface_Create(10, 10, -1, 6);
    g_ApplicationSurface = id;
    ASSERT_EQ(GR_Surface_Create(32, 24, id, 6), id);
    EXPECT_EQ(GR_Surface_Get_Width(id), 32);
    EXPECT_EQ(GR_Surface_Get_Height(id), 24);
    EXPECT_FALSE(GR_Surface_Free(id, false));
    EXPECT_TRUE(GR_Surface_Exists(id));
    GR_Surface_FreeAll();
    EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(id));
}

TEST_F(Surfaces, ReadingOutsideTheSurfaceFillsClear)
{
    const int32_t id = GR_Surface_Create(64, 64, -1, 6);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(QFTWS_surface_reset_target());
    OutputCapture capture;
    IBitmap* bitmap = GR_Surface_Screenshot_Part(id, -8, -8, 16, 16);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(OutputCapture::Text().find("Trying to grab data from outside surface bounds: x = -8, y = -8, w = 16, h = 16"),
              std::string::npos);
    EXPECT_EQ(bitmap->GetWidth(), 16);
    for (int row : {0, 7, 8, 15}) {
        void* p = nullptr;
        int size = 0;
        void* token = bitmap->LockBits(row, &p, &size);
        ASSERT_NE(p, nullptr);
        const auto* px = static_cast<const uint32_t*>(p);
        EXPECT_EQ(px[0], 0u) << row;
        EXPECT_EQ(px[15], row < 8 ? 0u : 0xFF0000FFu) << row;
        bitmap->UnlockBits(token);
    }
    delete bitmap;
    // An empty or negative rectangle reads nothing.
    const int sizes[][2] = {{0, 16}, {16, 0}, {-4, 16}, {16, -1}, {-2, -2}};
    for (const auto& size : sizes) EXPECT_EQ(GR_Surface_Screenshot_Part(id, 0, 0, size[0], size[1]), nullptr) << size[0] << " x " << size[1];
    // Also off the surface, where the clear buffer is sized from the sides: two negative
    // ones multiply to a small positive block.
    IBitmap* off = GR_Surface_Screenshot_Part(id, -1, -1, -2, -2);
    EXPECT_EQ(off, nullptr);
    delete off;
}

// Two opaque rectangles in room pixels: enough to see a flip or an offset.
struct Rect {
    float x0, y0, x1, y1;
    uint32_t colour;                              // 0xAABBGGRR
};
constexpr Rect kScene[] = {{2, 2, 10, 6, 0xFF0000FFu}, {10, 6, 14, 14, 0xFF00FF00u}};

std::vector<uint32_t> ReadWindow(int size)
{
    std::vector<uint32_t> pixels(size_t(size) * size);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(Surfaces, SceneThroughASurfaceEqualsRawGL)
{
    constexpr int kWindow = kSize;
    const int32_t id = GR_Surface_Create(kSize / 2, kSize / 2, -1, 6);
    // The fixture's framebuffer stands for the window.
    const int32_t deviceHeight = g_DeviceHeight;
    g_DeviceHeight = kSize;
    initRenderBufferStack();
    currentRenderBufferEntry()->framebuffer = int32_t(m_framebuffer);
    GR_D3D_Set_View_Port(0, 0, kWindow, kWindow);
    UpdateDefaultCamera(0, 0, kWindow, kWindow, 0);
    GR_D3D_Set_Texture_Interpolation(false);      // texel for texel at twice the size

    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
    glClearColor(0, 0, 0, 1);                     // opaque, so that blending cannot matter
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Rect& r : kScene) {
        auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 6));
        v[0] = {r.x0, r.y0, 0, r.colour};
        v[1] = {r.x1, r.y0, 0, r.colour};
        v[2] = {r.x0, r.y1, 0, r.colour};
        v[3] = {r.x1, r.y0, 0, r.colour};
        v[4] = {r.x1, r.y1, 0, r.colour};
        v[5] = {r.x0, r.y1, 0, r.colour};
    }
    ASSERT_TRUE(QFTWS_surface_reset_target());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GR_Surface_DrawStretched(id, 0, 0, kWindow, kWindow, 0xFFFFFF, 1.0f);
    Graphics::Flush();
    const std::vector<uint32_t> through = ReadWindow(kWindow);

    // The same geometry at twice the size with fixed-function GL, y downwards.
    glUseProgram(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kWindow, kWindow);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWindow, kWindow, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    for (const Rect& r : kScene) {
        glColor4ub(GLubyte(r.colour), GLubyte(r.colour >> 8), GLubyte(r.colour >> 16), 255);
        glVertex2f(r.x0 * 2, r.y0 * 2);
        glVertex2f(r.x1 * 2, r.y0 * 2);
        glVertex2f(r.x1 * 2, r.y1 * 2);
        glVertex2f(r.x0 * 2, r.y1 * 2);
    }
    glEnd();
    const std::vector<uint32_t> raw = ReadWindow(kWindow);
    SetLastTextureDirty();
    g_States.Reset();
    g_States.m_StackDepth = 0;
    g_DeviceHeight = deviceHeight;

    int differing = 0;
    for (size_t i = 0; i < raw.size(); ++i) differing += raw[i] != through[i];
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(raw[size_t(kWindow - 1 - 5) * kWindow + 5], 0xFF0000FFu);   // the red rectangle is there at all
}

TEST_F(Surfaces, PrimitiveNudgeFollowsTheTargetThroughTheStack)
{
    const int32_t a = GR_Surface_Create(16, 8, -1, 6);
    const int32_t b = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_TRUE(Graphics::SaveRenderTarget());    // as a frame's start does
    g_GLCoordFixScaleY = 1.0f;                    // as at start-up, before any target change
    const struct {
        const char* step;
        bool (*run)(int32_t, int32_t);
        float nudge;
    } steps[] = {
        {"set a", [](int32_t a, int32_t) { return QFTWS_surface_set_target_ext(0, a, -1); }, 0.0f},
        {"set b over a", [](int32_t, int32_t b) { return QFTWS_surface_set_target_ext(0, b, -1); }, 0.0f},
        {"set b again", [](int32_t, int32_t b) { return QFTWS_surface_set_target_ext(0, b, -1); }, 0.0f},
        {"reset to b", [](int32_t, int32_t) { return QFTWS_surface_reset_target(); }, 0.0f},
        {"reset to a", [](int32_t, int32_t) { return QFTWS_surface_reset_target(); }, 0.0f},
        {"reset to the window", [](int32_t, int32_t) { return QFTWS_surface_reset_target(); }, -1.0f},
        {"set a once more", [](int32_t a, int32_t) { return QFTWS_surface_set_target_ext(0, a, -1); }, 0.0f},
        {"and back", [](int32_t, int32_t) { return QFTWS_surface_reset_target(); }, -1.0f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        ASSERT_TRUE(s.run(a, b));
        EXPECT_EQ(g_GLCoordFixScaleY, s.nudge);
    }
    g_GLCoordFixScaleY = 1.0f;
}

// The surface's texture is made in powers of two, so a 100 x 100 surface sits in a
// 128 x 128 texture: a clear over the surface's viewport reaches one pixel past it.
TEST_F(Surfaces, ClearOfASurfaceInALargerTextureStopsOnePixelPast)
{
    constexpr uint32_t kBlue = 0xFFFF0000u, kRed = 0xFF0000FFu;
    const struct {
        int width, height;
        bool npot;
        int clearedW, clearedH;                   // the corner the second clear reaches
    } cases[] = {
        {100, 100, false, 101, 101},
        {100, 60, false, 101, 61},
        {128, 127, false, 128, 128},              // one short of the texture: up to its edge
        {100, 100, true, 100, 100},               // a texture of the surface's own size
    };
    const bool npot = g_SupportNPOT;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.npot ? " npot" : ""));
        g_SupportNPOT = c.npot;
        const int32_t id = GR_Surface_Create(c.width, c.height, -1, 6);
        g_SupportNPOT = npot;
        ASSERT_GE(id, 0);
        const Texture* t = GR_Texture_Get_Surface(GR_Surface_Get_Texture(id));
        ASSERT_NE(t, nullptr);
        const int tw = t->width, th = t->height;
        ASSERT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
        GR_D3D_Set_View_Port(0, 0, tw, th);       // the whole texture first
        GR_Draw_Clear(kBlue);
        GR_D3D_Set_View_Port(0, 0, c.width, c.height);
        GR_Draw_Clear(kRed);
        EXPECT_EQ(g_ViewPortW, c.width);          // the viewport comes back
        EXPECT_EQ(g_ViewPortH, c.height);
        std::vector<uint32_t> pixels(size_t(tw) * th);
        glReadPixels(0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int wrong = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                wrong += pixels[size_t(y) * tw + x] != (x < c.clearedW && y < c.clearedH ? kRed : kBlue);
        EXPECT_EQ(wrong, 0);
        ASSERT_TRUE(QFTWS_surface_reset_target());
        GR_Surface_Free(id, false);
    }
}

// A lost device takes every surface (and any stack entry naming one) with it; surfaces
// made after the reset draw as before.
TEST_F(Surfaces, DeviceResetFreesEverySurfaceAndNewOnesDrawAfterIt)
{
    const int32_t a = GR_Surface_Create(16, 16, -1, 6);
    const int32_t b = GR_Surface_Create(8, 8, -1, 6);
    g_ApplicationSurface = b;
    const int32_t textures[] = {GR_Surface_Get_Texture(a), GR_Surface_Get_Texture_Depth(a), GR_Surface_Get_Texture(b)};
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, a, -1));
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_FALSE(GR_Surface_Exists(b));
    for (int32_t t : textures) EXPECT_FALSE(TextureLive(t)) << t;
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(QFTWS_surface_get_target(), -1);
    EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);

    const int32_t c = GR_Surface_Create(16, 16, -1, 6);
    ASSERT_GE(c, 0);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, c, -1));
    GR_Draw_Clear(0xFF0000FFu);
    GR_Draw_Rectangle_Ext(4, 4, 11, 11, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, false);
    Graphics::Flush();
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
    ASSERT_TRUE(QFTWS_surface_reset_target());
}

TEST_F(Surfaces, ShutDownFreesEverySurfaceTexture)
{
    int liveBefore = 0;
    for (int32_t i = 0; i < tex_numb; ++i) liveBefore += TextureLive(i);
    const bool white = TextureLive(g_SolidWhiteTexture);   // shut-down frees it too
    for (int i = 0; i < 3; ++i) ASSERT_GE(GR_Surface_Create(8 + i, 8, -1, 6), 0);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, 1, -1));
    GR_D3D_End();
    int liveAfter = 0;
    for (int32_t i = 0; i < tex_numb; ++i) liveAfter += TextureLive(i);
    EXPECT_EQ(liveAfter, liveBefore - (white ? 1 : 0));
    EXPECT_EQ(StackSP, 0);
    for (int32_t id = 0; id < 3; ++id) EXPECT_FALSE(GR_Surface_Exists(id));
}

}  // namespace
