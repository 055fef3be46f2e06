// The OpenGL device on a real GL implementation (Mesa through SDL's offscreen
// driver): what the render-state cache sends is read back with glGet, clears with
// glReadPixels, render targets with GL_FRAMEBUFFER_BINDING, and the derived
// matrices are checked against GLM.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "gfx/builtin_shaders.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/qf_matrix.h"
#include "gfx/shader_manager.h"
#include "gfx/vertex_batch.h"
#include "platform/os/backend.h"
#include "platform/gl_view.h"
#include "platform/os/display_size.h"
#include "support/output_capture.h"

namespace {

// Written once by SetUpTestSuite and read in SetUp and TearDown. Its fixed prefix makes it
// non-empty on a failure even if no error text came back.
std::string s_skip;                               // why there is no context; empty when there is one

// All tests of the suite share one context and the device's global variables. SetUp brings the
// state cache, the target marker and the device size to known values, but not the matrices, the GL
// viewport or the saved render targets. A test that pushes an entry or changes another global
// therefore puts it back itself.
class GLDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a driver already named in the environment, so the suite can be
        // run on a real display without a change here.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // The chain stops at the first step that fails: no window is asked for without video, and
        // no context without a window.
        if (!Backend::VideoInit(&error) || !Backend::CreateWindow("gl device", 64, 64, false, &error) ||
            !Backend::CreateGLContext(&error))
            s_skip = "no OpenGL context: " + error;
    }
    // The context stays for the process: unloading the GL driver would strand its
    // own allocations.
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, which is why it
        // tests s_skip again.
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        g_GraphicsInitialised = true;
        // The same 64 x 64 as the window made in SetUpTestSuite. The flipped viewport values
        // expected further down, such as 64 - 10 - 30, rest on it.
        g_DeviceWidth = g_DeviceHeight = 64;
        // 1 stands for the window and -1 for a surface. The sign matters: it decides the front
        // face, the y flip of viewports and the direction of y in the projection.
        g_RenderTargetActive = 1;
        g_States.Reset();
        g_States.m_StackDepth = 0;
        // SetRenderState only records a value; Flush is what sends it. Flushing after the reset
        // makes GL agree with the cache before the test starts.
        g_States.Flush();
        // GL may hold several error flags and returns one for each call, so the loop runs until
        // none is left. TearDown's check then judges this test's calls alone.
        while (glGetError() != GL_NO_ERROR) {}
    }
    void TearDown() override
    {
        // Without a context there is nothing to ask for errors, so a skipped test passes by this
        // check.
        if (s_skip.empty()) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        // What a test's start of the device made goes, and the suites after this one
        // start without GL.
        DeleteShaderManagerResources();
        DeleteVertexBuilderResources();
        g_GraphicsInitialised = false;
    }
};

// The start value is one that no expected result uses. If GL rejects the query it leaves the
// variable alone, and the comparison fails instead of matching a 0 by chance. Boolean states come
// back as 0 or 1, equal to GL_FALSE and GL_TRUE.
GLint GetInt(GLenum what)
{
    GLint v = -12345;
    glGetIntegerv(what, &v);
    return v;
}

// n must be at least the number of values GL writes for the query, 4 for GL_VIEWPORT and
// GL_SCISSOR_BOX, as GL is not told the size of the array.
std::vector<GLint> GetInts(GLenum what, int n)
{
    std::vector<GLint> v(size_t(n), -12345);
    glGetIntegerv(what, v.data());
    return v;
}

// The allowance grows with the expected element: a tolerance of 1e-5 permits 0.00001 at 0 and
// about 0.16 at 16000, where floats are coarser. A tolerance of 0 demands exact equality.
void ExpectMatrixNear(const float* actual, const glm::mat4& expected, float tolerance)
{
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], e[i], tolerance * (1.0f + std::abs(e[i]))) << "element " << i;
}

// Asks about the framebuffer bound at the moment, so it must be called between setting and
// restoring the target. 0 means nothing is attached; -1 remains if GL refuses the query.
GLint AttachmentName(GLenum attachment)
{
    GLint name = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// Storage can only be given to the bound renderbuffer, hence the bind before it and the unbind
// after. The caller owns the name and deletes it.
GLuint NewRenderbuffer(GLenum format, int size)
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, format, size, size);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// A surface record as the texture code makes one: a colour texture with its framebuffer.
struct SurfaceTexture {
    Texture t;
    // The image gets its storage before the framebuffer is set up around it. Passing nullptr
    // leaves the pixels undefined, so a test must clear before it reads. The name is kept signed
    // because the record uses -1 for "no texture".
    explicit SurfaceTexture(int size)
    {
        t.width = t.height = size;
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t.glTexture = int32_t(name);
        _SetupRenderTargetFBO(&t, size, size);
    }
    ~SurfaceTexture()
    {
        // A plain FlushTexture keeps a surface, so the force flag is raised for this one call to
        // release the texture and its framebuffer. It is lowered at once, or later flushes would
        // release surfaces that other tests expect to survive.
        g_bForceSurfaceFlush = true;
        Graphics::FlushTexture(&t);
        g_bForceSurfaceFlush = false;
    }
};

// A 32 x 32 RGBA surface with a framebuffer of its own.
struct Surface {
    GLuint texture = 0, framebuffer = 0;
    static constexpr int kSize = 32;
    Surface()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL's default minifying filter wants mipmaps. With level 0 alone the texture would count
        // as incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Goes back to the framebuffer the device believes is bound, not simply to 0, so GL and
        // g_CurrentFrameBuffer still agree when a Surface is made while another target is set.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    }
    ~Surface()
    {
        // GL falls back to framebuffer 0 when the bound one is deleted, without the device's
        // variables noticing. The tests therefore restore the target before the Surface goes out
        // of scope.
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    // Puts the texture on attachment 0. Callers save the current target first, so that
    // RestoreRenderTarget has an entry to return to.
    bool Set() { return Graphics::SetRenderTarget(0, int(texture), int(framebuffer), kSize, kSize, 6, 0); }
};

}  // namespace

// Each row is set through the cache, flushed and read back from GL. The cache is not reset between
// rows, so they build on one another: the second eRS_ZFunc row must replace GL_GREATER by
// GL_ALWAYS.
TEST_F(GLDevice, FlushedStatesReachGLAsTheTranslationTableSays)
{
    struct Case {
        eRenderState state;
        uint32_t value;
        GLenum query;
        GLint expected;
    };
    // Numbers are the device's own, not GL's. An unknown blend factor such as 99 ends as GL_ZERO.
    // For the cull mode, 1 and 2 choose the winding, while 3 turns culling off; the windings
    // listed hold for the window only.
    const Case cases[] = {
        {eRS_ZEnable, 1, GL_DEPTH_TEST, GL_TRUE},
        {eRS_ZWriteEnable, 0, GL_DEPTH_WRITEMASK, GL_FALSE},
        {eRS_ZFunc, 5, GL_DEPTH_FUNC, GL_GREATER},
        {eRS_ZFunc, 8, GL_DEPTH_FUNC, GL_ALWAYS},
        {eRS_AlphaBlendEnable, 0, GL_BLEND, GL_FALSE},
        {eRS_SrcBlend, 9, GL_BLEND_SRC_RGB, GL_DST_COLOR},
        {eRS_DestBlend, 11, GL_BLEND_DST_RGB, GL_SRC_ALPHA_SATURATE},
        {eRS_SrcBlendAlpha, 9, GL_BLEND_SRC_ALPHA, GL_DST_ALPHA},          // no colour factor for alpha
        {eRS_DestBlendAlpha, 4, GL_BLEND_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {eRS_DestBlendAlpha, 99, GL_BLEND_DST_ALPHA, GL_ZERO},
        {eRS_BlendOp, 1, GL_BLEND_EQUATION_RGB, GL_FUNC_REVERSE_SUBTRACT},
        {eRS_BlendOpAlpha, 4, GL_BLEND_EQUATION_ALPHA, GL_MAX},
        {eRS_CullMode, 1, GL_FRONT_FACE, GL_CCW},
        {eRS_CullMode, 2, GL_FRONT_FACE, GL_CW},
        {eRS_CullMode, 2, GL_CULL_FACE, GL_TRUE},
        {eRS_CullMode, 3, GL_CULL_FACE, GL_FALSE},
        {eRS_StencilEnable, 1, GL_STENCIL_TEST, GL_TRUE},
        {eRS_StencilFail, 7, GL_STENCIL_FAIL, GL_INCR},                    // saturating, like 4
        {eRS_StencilZFail, 6, GL_STENCIL_PASS_DEPTH_FAIL, GL_INVERT},
        {eRS_StencilPass, 3, GL_STENCIL_PASS_DEPTH_PASS, GL_REPLACE},
        {eRS_StencilFunc, 3, GL_STENCIL_FUNC, GL_EQUAL},
        {eRS_StencilRef, 7, GL_STENCIL_REF, 7},
        {eRS_StencilMask, 0x0F, GL_STENCIL_VALUE_MASK, 0x0F},
        {eRS_StencilWriteMask, 0x3C, GL_STENCIL_WRITEMASK, 0x3C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " = " << c.value);
        g_States.SetRenderState(c.state, c.value);
        g_States.Flush();
        EXPECT_EQ(GetInt(c.query), c.expected);
    }

    GLboolean mask[4];
    // Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha. 0b1010 has bits 1 and 3 set, so green
    // and alpha are written: {0, 1, 0, 1}.
    g_States.SetRenderState(eRS_ColorWriteEnable, 0b1010);
    g_States.Flush();
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{0, 1, 0, 1}));

    // Fog and lighting stay with the device for the shaders.
    g_States.SetRenderState(eRS_FogEnable, 1);
    // Bits 8 to 15 (0x80) arrive in g_FogCol[1] as 128 / 255, and bits 16 to 23 (0xFF) in
    // g_FogCol[2] as 1. The top byte is 0 here, yet g_FogCol[3] is expected to be 1: the fog
    // colour is opaque whatever the caller passes there.
    g_States.SetRenderState(eRS_FogColor, 0x00FF8000);
    // State values are 32-bit integers, so a float travels as its bit pattern. Passing the integer
    // 100 would give a tiny number near 0 instead.
    g_States.SetRenderState(eRS_FogStart, 0x42C80000);                     // 100.0f
    g_States.Flush();
    EXPECT_TRUE(g_FogState);
    EXPECT_FLOAT_EQ(g_FogCol[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(g_FogCol[2], 1.0f);
    EXPECT_FLOAT_EQ(g_FogCol[3], 1.0f);
    EXPECT_FLOAT_EQ(g_FogStart, 100.0f);
}

// Mode 1 gives GL_CCW on the window, as the table above has it, and GL_CW on a surface. Surfaces
// are drawn with y the other way up, which reverses the winding of every triangle.
TEST_F(GLDevice, CullModeFrontFaceFollowsTheRenderTarget)
{
    Surface surface;
    // The first push records the window as the frame's own entry, and SaveRenderTarget then adds
    // the one that Restore takes off. The two at the end undo them in reverse order.
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(surface.Set());
    g_States.SetRenderState(eRS_CullMode, 1);
    g_States.Flush();
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    popRenderBufferStack();
}

// A clear ignores the scissor rectangle when the viewport starts at the origin and covers the
// target; otherwise it stays inside the rectangle. One pixel inside and one outside tell the two
// apart.
TEST_F(GLDevice, ClearRespectsTheScissorUnlessTheViewportCoversTheTarget)
{
    struct Case {
        int viewportX, viewportY, viewportW, viewportH;
        bool cornerCleared;                       // (2, 2) lies outside the scissor rectangle
    };
    constexpr int kSide = Surface::kSize;
    // On the 32 x 32 surface, 32 x 16 at the origin counts as covering because its width equals a
    // side, so the corner is cleared. 16 x 16 matches no side and leaves the scissor in force, as
    // does an offset of 10, 10.
    const Case cases[] = {
        {0, 0, kSide, kSide, true},
        {10, 10, kSide, kSide, false},
        // Each side is matched against either of the target's: on a square surface one
        // side of its size covers it.
        {0, 0, kSide, kSide / 2, true},
        {0, 0, kSide / 2, kSide / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "viewport " << c.viewportW << " x " << c.viewportH << " at " << c.viewportX
                                          << ", " << c.viewportY);
        Surface surface;
        ASSERT_TRUE(pushRenderBufferStack());
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(surface.Set());
        // The new image's contents are undefined, so the surface is first filled with transparent
        // black past the device, with the scissor off. A red corner can then only come from the
        // clear under test.
        glClearColor(0, 0, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        Graphics::SetViewPort(c.viewportX, c.viewportY, c.viewportW, c.viewportH);
        // Must follow SetViewPort, which sets the scissor box to the viewport as well and would
        // overwrite this rectangle.
        Graphics::ScissorRect(8, 8, 16, 16);
        // With colour writes off, red can only land if Clear switches the mask on for itself.
        g_States.SetRenderState(eRS_ColorWriteEnable, 0);
        g_States.Flush();

        Graphics::Clear(0xFF0000FFu, 1.0f, 0, eClear_Colour);          // opaque red
        uint8_t inside[4], corner[4];
        // The rectangle spans 8 to 23 on both axes: 12, 12 lies within it and 2, 2 does not.
        glReadPixels(12, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[3], 255);
        EXPECT_EQ(corner[0], c.cornerCleared ? 255 : 0);
        // Holds for the covering viewports too: if the clear switches the scissor test off, it has
        // to switch it on again.
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        // The clear's own states are undone: the mask the caller set comes back.
        EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 0u);
        EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);

        EXPECT_TRUE(Graphics::RestoreRenderTarget());
        popRenderBufferStack();
    }
}

TEST_F(GLDevice, ClearWithNoFlagsTouchesNothing)
{
    // Left pending on purpose. A clear without flags must return before it flushes, so the cache
    // stays dirty and GL still has the depth test off.
    g_States.SetRenderState(eRS_ZEnable, 1);
    Graphics::Clear(0xFFFFFFFFu, 1.0f, 0, 0);
    EXPECT_NE(g_States.m_AnyDirty, 0u);                                   // not even the states were sent
    EXPECT_EQ(GetInt(GL_DEPTH_TEST), GL_FALSE);
}

TEST_F(GLDevice, RenderTargetsBindAndRestoreThroughTheStack)
{
    Surface outer, inner;
    ASSERT_TRUE(pushRenderBufferStack());                                 // the frame's entry: the window
    // Counted after the frame's own entry, so the check at the end shows that two saves and two
    // restores balance, whatever the stack held before.
    const int base = countRenderBufferStack();
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);

    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(outer.Set());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(outer.framebuffer));
    EXPECT_EQ(g_RenderTargetActive, -1);
    // The top entry is the target to go back to, not the one being drawn into: the window while
    // outer is set, and outer while inner is set.
    EXPECT_EQ(topRenderBufferStack().framebuffer, 0);

    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(inner.Set());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(inner.framebuffer));
    EXPECT_EQ(topRenderBufferStack().framebuffer, GLint(outer.framebuffer));

    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(outer.framebuffer));
    EXPECT_EQ(g_RenderTargetActive, -1);                                  // still on a surface
    // Restoring brings back the size along with the binding. Clear and the viewport code depend on
    // the size matching the bound target.
    EXPECT_EQ(g_CurrFBOWidth, Surface::kSize);

    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(g_RenderTargetActive, 1);
    EXPECT_EQ(countRenderBufferStack(), base);

    // Frame end.
    popRenderBufferStack();
    // Binds the window with its size unknown: the -1 is stored as given. Code that needs the size
    // afterwards must set it again, as the depth clear test does.
    bindFBO(0, -1, -1);
    EXPECT_EQ(g_CurrFBOWidth, -1);
    EXPECT_FALSE(Graphics::RestoreRenderTarget());                        // nothing saved
}

// Attachments 4 and -1 are out of range and answer false. Attachment 1 is a valid number, but the
// window cannot take extras: the call answers true, while the entry, the binding and the target
// marker stay as they were.
TEST_F(GLDevice, SetRenderTargetRefusesBadAttachmentsAndIgnoresExtrasOnTheWindow)
{
    Surface surface;
    ASSERT_TRUE(pushRenderBufferStack());
    EXPECT_FALSE(Graphics::SetRenderTarget(4, int(surface.texture), int(surface.framebuffer), 32, 32, 6, 0));
    EXPECT_FALSE(Graphics::SetRenderTarget(-1, int(surface.texture), int(surface.framebuffer), 32, 32, 6, 0));
    if (g_maxColAttachments > 1) {
        EXPECT_TRUE(Graphics::SetRenderTarget(1, int(surface.texture), int(surface.framebuffer), 32, 32, 6, 0));
        EXPECT_EQ(currentRenderBufferEntry()->attachments[0], 0);
    }
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(g_RenderTargetActive, 1);
    popRenderBufferStack();
}

// An extra attachment is checked as attachment 0 is: one without an image leaves the
// framebuffer incomplete, which is said, and the call still answers true.
TEST_F(GLDevice, AnIncompleteExtraAttachmentIsReported)
{
    ASSERT_TRUE(pushRenderBufferStack());
    if (g_maxColAttachments < 2) {
        // GTEST_SKIP returns from the test, so the entry pushed above has to come off first.
        popRenderBufferStack();
        GTEST_SKIP() << "one colour attachment only";
    }
    Surface surface, second;
    GLuint empty = 0;
    glGenTextures(1, &empty);
    glBindTexture(GL_TEXTURE_2D, empty);                                  // named, but no image
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(surface.Set());
    {
        // Each call gets a capture of its own, so a message from one cannot satisfy or spoil the
        // check of the other.
        OutputCapture capture;
        // A texture of the same size with an image keeps the framebuffer complete, so this call
        // must stay silent. It is the control for the empty texture below.
        EXPECT_TRUE(Graphics::SetRenderTarget(1, int(second.texture), int(second.framebuffer), 32, 32, 6, 0));
        EXPECT_EQ(capture.Text().find("Framebuffer error"), std::string::npos) << capture.Text();
    }
    {
        OutputCapture capture;
        EXPECT_TRUE(Graphics::SetRenderTarget(2, int(empty), 0, 32, 32, 6, 0));
        EXPECT_NE(capture.Text().find("Framebuffer error: 0x"), std::string::npos) << capture.Text();
    }
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    popRenderBufferStack();
    bindFBO(0, -1, -1);
    glDeleteTextures(1, &empty);
}

TEST_F(GLDevice, PushRefusesBeyondNinetyNineSavedEntries)
{
    // Starts from an empty stack because the limit is on the total count, not on what this test
    // pushes.
    clearRenderBufferStack();
    while (countRenderBufferStack() < kRenderBufferStackSize - 1) ASSERT_TRUE(pushRenderBufferStack());
    // Pushes stop one short of the array's size. A refused push must leave the count as it was, or
    // later pops would return an entry that was not saved.
    EXPECT_FALSE(pushRenderBufferStack());
    EXPECT_EQ(countRenderBufferStack(), kRenderBufferStackSize - 1);
    clearRenderBufferStack();
    // With nothing saved, the format query answers a default of 6 rather than reading an entry.
    EXPECT_EQ(topRenderBufferStackFormat(), 6);
}

TEST_F(GLDevice, DerivedMatricesMatchGLM)
{
    // Row-vector matrices laid out for GL's uniforms read as GLM's column-vector
    // ones, so world x view here is view * world there.
    const glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1.0f), {3.0f, -2.0f, 0.5f}), 0.7f, {0.0f, 0.0f, 1.0f});
    // The eye is 16000 in front of z = 0 and looks along +z. A world z of 0.5 thus becomes a view
    // depth of 16000.5, well inside the range of 1 to 32000.
    const glm::mat4 view = glm::lookAtLH(glm::vec3(160.0f, 120.0f, -16000.0f), glm::vec3(160.0f, 120.0f, 0.0f),
                                         glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::orthoLH(-160.0f, 160.0f, 120.0f, -120.0f, 1.0f, 32000.0f);
    const int id = g_MatrixSetID;

    Graphics::SetMatrices(glm::value_ptr(world), glm::value_ptr(view), glm::value_ptr(projection));
    const glm::mat4 worldView = glm::make_mat4(Graphics::GetMatrixPtr(eMatrix_WorldView));
    const glm::mat4 wvp = glm::make_mat4(Graphics::GetMatrixPtr(eMatrix_WorldViewProjection));
    const glm::mat4 expectWorldView = view * world, expectWvp = projection * view * world;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // The allowance is relative as in ExpectMatrixNear, but looser than for the full
            // product: neighbouring floats near 16000 are about 0.001 apart, and that error shows
            // in the view's translation.
            EXPECT_NEAR(worldView[c][r], expectWorldView[c][r], 1e-2f * (1.0f + std::abs(expectWorldView[c][r])));
            EXPECT_NEAR(wvp[c][r], expectWvp[c][r], 1e-4f * (1.0f + std::abs(expectWvp[c][r])));
        }
    // Only growth is required, not a number of steps: the id tells users of the matrices that they
    // have changed.
    EXPECT_GT(g_MatrixSetID, id);

    // A new world alone keeps the projection and recomputes both products.
    const glm::mat4 world2 = glm::scale(glm::mat4(1.0f), {2.0f, 2.0f, 1.0f});
    // Setting a single matrix must refresh the products that depend on it. The expected value uses
    // the old view and projection with the new world.
    Graphics::SetMatrix(eMatrix_World, glm::value_ptr(world2));
    const glm::mat4 wvp2 = glm::make_mat4(Graphics::GetMatrixPtr(eMatrix_WorldViewProjection));
    const glm::mat4 expectWvp2 = projection * view * world2;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(wvp2[c][r], expectWvp2[c][r], 1e-4f * (1.0f + std::abs(expectWvp2[c][r])));
}

TEST_F(GLDevice, SettingTheProjectionResendsTheCullMode)
{
    g_States.SetRenderState(eRS_CullMode, 2);
    g_States.Flush();
    // The cache still holds mode 2, so an ordinary comparison with it would find nothing to send.
    // Setting the projection has to send the cull mode regardless, and at once: no Flush follows
    // before the check.
    glDisable(GL_CULL_FACE);                                              // GL drifted behind the cache's back
    const glm::mat4 projection = glm::orthoLH(0.0f, 64.0f, 64.0f, 0.0f, 1.0f, 32000.0f);
    Graphics::SetMatrix(eMatrix_Projection, glm::value_ptr(projection));
    EXPECT_EQ(GetInt(GL_CULL_FACE), GL_TRUE);
}

TEST_F(GLDevice, SceneBeginsOnceAndTheFlipMarksTheFrame)
{
    // The count runs on through the process, so the test compares with its value at the start. The
    // second SceneBegin succeeds but opens no second scene.
    const int scenes = g_SceneBegin;
    EXPECT_TRUE(Graphics::SceneBegin());
    EXPECT_TRUE(Graphics::SceneBegin());
    EXPECT_EQ(g_SceneBegin, scenes + 1);
    EXPECT_FALSE(g_fFlip);
    EXPECT_EQ(begin_end, 1);
    g_TrianglesDrawn = 0;
    // Leaves three vertices waiting in the batch, so SceneEnd has something to draw before it
    // starts the counters again.
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 3);
    Graphics::SceneEnd();
    EXPECT_EQ(begin_end, 0);
    // The batch is drawn, then the batching counters start again.
    EXPECT_EQ(g_TrianglesDrawn, 0);
    EXPECT_EQ(g_LastPrimType, -1);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    EXPECT_FALSE(g_fFlip);
    // Ending a scene does not ask for a flip; only this call raises the mark.
    Graphics::Flip();
    EXPECT_TRUE(g_fFlip);
}

TEST_F(GLDevice, ViewportOnTheWindowIsFlippedToGLsOrigin)
{
    g_RenderTargetActive = 1;
    // Callers count y from the top and GL from the bottom: a height of 30 starting 10 below the
    // top of a 64-high window begins at 64 - 10 - 30 = 24. The scissor box follows the viewport.
    Graphics::SetViewPort(4, 10, 20, 30);
    GLint vp[4], sc[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{4, 64 - 10 - 30, 20, 30}));
    EXPECT_EQ(std::vector<GLint>(sc, sc + 4), (std::vector<GLint>{4, 64 - 10 - 30, 20, 30}));
    // On a surface the rectangle goes to GL unchanged, with y still 2.
    g_RenderTargetActive = -1;
    Graphics::ScissorRect(1, 2, 3, 4);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(std::vector<GLint>(sc, sc + 4), (std::vector<GLint>{1, 2, 3, 4}));
    g_RenderTargetActive = 1;
}

TEST_F(GLDevice, FeaturesFollowTheContextsOwnStrings)
{
    GetOpenGLInfo();
    int major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(g_GLVersionMajor, major);
    EXPECT_EQ(g_GLVersionMinor, minor);
    EXPECT_EQ(MAX_TEXTURE_SIZE, GetInt(GL_MAX_TEXTURE_SIZE));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // From version 3 on, packed depth-stencil and float textures belong to GL itself, so the
    // version is enough. Older contexts must list the extensions, and both of them for float
    // surfaces.
    const bool v3 = major >= 3;
    EXPECT_EQ(g_SupportPackedDepthStencil, v3 || HasExtension(extensions, "GL_EXT_packed_depth_stencil"));
    EXPECT_EQ(g_SupportSubFourChannelIntSurfs, v3);
    EXPECT_EQ(g_SupportFloatSurfs, v3 || (HasExtension(extensions, "GL_ARB_color_buffer_float") &&
                                          HasExtension(extensions, "GL_ARB_texture_float")));
    EXPECT_EQ(g_SupportAniso, HasExtension(extensions, "GL_EXT_texture_filter_anisotropic"));
    if (g_SupportAniso) {
        EXPECT_GE(g_MaxAniso, 1);
    }
    EXPECT_TRUE(g_SupportSeparate8bitStencil);
}

TEST_F(GLDevice, DepthClearMapsMinusOneToOneOntoTheDepthRange)
{
    if (GetInt(GL_DEPTH_BITS) == 0) GTEST_SKIP() << "the window has no depth buffer";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Set by hand because an earlier test may have left -1 here through bindFBO, and Clear
    // compares the viewport with the target's size.
    g_CurrFBOWidth = g_CurrFBOHeight = 64;
    Graphics::SetViewPort(0, 0, 64, 64);
    for (const float depth : {-1.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(depth);
        Graphics::Clear(0, depth, 0, eClear_Depth);
        float stored = -1.0f;
        glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &stored);
        // -1, 0 and 1 are stored as 0, 0.5 and 1. The tolerance also allows for a 16-bit depth
        // buffer, whose rounding error is at most about 0.0000076.
        EXPECT_NEAR(stored, 0.5f * depth + 0.5f, 1e-5f);
    }
    EXPECT_EQ(g_States.GetRenderState(eRS_ZWriteEnable), 1u);          // restored after the clear
}

// ---------------------------------------------------------------- opening the device
TEST_F(GLDevice, OpeningSetsTheInitialStateAndTakesTheWindowFlags)
{
    // Each state changed here is the opposite of what the table below expects, so a pass shows
    // that opening the device set it and did not merely find it so.
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    glDepthFunc(GL_ALWAYS);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_GraphicsInitialised = false;
    // Flags 0x18 switch on both interpolation and the kept aspect ratio. The second opening with 0
    // shows that the flags also switch them off again, not just on.
    ASSERT_TRUE(Graphics::OpenWindow(nullptr, 64, 64, 0x18));
    EXPECT_TRUE(g_GraphicsInitialised);
    struct Case {
        GLenum query;
        GLint expected;
    };
    const Case cases[] = {
        {GL_SCISSOR_TEST, GL_TRUE}, {GL_BLEND, GL_FALSE},         {GL_CULL_FACE, GL_FALSE},
        {GL_STENCIL_TEST, GL_FALSE}, {GL_DITHER, GL_FALSE},       {GL_DEPTH_FUNC, GL_LEQUAL},
        {GL_PACK_ALIGNMENT, 1},     {GL_UNPACK_ALIGNMENT, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetInt(c.query), c.expected) << "query 0x" << std::hex << c.query;
    }
    float range[2] = {-1, -1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    EXPECT_EQ(g_InterpolatePixels, 1);
    EXPECT_TRUE(g_KeepAspectRatio);
    EXPECT_GE(g_GLVersionMajor, 2);                               // the features were read

    ASSERT_TRUE(Graphics::OpenWindow(nullptr, 64, 64, 0));
    EXPECT_EQ(g_InterpolatePixels, 0);
    EXPECT_FALSE(g_KeepAspectRatio);
    // Opening sets both alignments to 1. GL's default of 4 is put back, since SetUp does not reset
    // pixel storage.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The texture-blending switch draws what is batched before it; the default settings put
// the batch's texture back on stage 0.
TEST_F(GLDevice, TextureBlendingFlushesAndTheDefaultsBindTheBatchToStageZero)
{
    Graphics::SceneBegin();
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 3);
    ASSERT_EQ(g_CurrentVertexCount, 3);
    // Vertices already batched belong to the old setting, so they must be drawn before the switch
    // changes it.
    GR_D3D_Set_Texture_Blending(true);
    EXPECT_EQ(g_CurrentVertexCount, 0);
    Graphics::SceneEnd();
    const int32_t stage = g_DefaultTextureStage;
    // -1 is not a stage, so the 0 found afterwards must come from the settings. The saved value
    // goes back at the end because SetUp does not reset this variable.
    g_DefaultTextureStage = -1;
    GR_D3D_Settings_Init();
    EXPECT_EQ(g_DefaultTextureStage, 0);
    g_DefaultTextureStage = stage;
}

// A context without framebuffer objects (Mesa told to hide them, in a child run of this
// test) leaves the device closed; the rest of the set-up runs as without a context, and
// the start-up stops on the result.
TEST_F(GLDevice, InitFinishesItsSetUpWhenTheContextFallsShort)
{
    // The same test plays two parts. Without the variable it is the parent, which starts itself
    // again and judges the output; with it, the child goes on to the checks below. Mesa reads its
    // overrides when it starts, so this process's existing context could not be changed by them.
    if (std::getenv("TW_GL_SHORT_CONTEXT") == nullptr) {
        char self[4096] = {};
        // readlink does not end the path with a zero byte. The zeroed array, with one byte held
        // back, does.
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string command =
            std::string("TW_GL_SHORT_CONTEXT=1 MESA_GL_VERSION_OVERRIDE=2.1 "
                        "MESA_EXTENSION_OVERRIDE='-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object' ") +
            self + " --gtest_filter=GLDevice.InitFinishesItsSetUpWhenTheContextFallsShort 2>&1";
        FILE* child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string output;
        char buffer[4096];
        // Reads until the child closes its output. Waiting for it first could hang both, once the
        // pipe was full and the child could not write on.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
        EXPECT_EQ(pclose(child), 0) << output;
        EXPECT_NE(output.find("lacks GL_EXT_framebuffer_object"), std::string::npos) << output;
        // An exit status of 0 is not enough, because a skipped test exits with 0 too. This line
        // shows that the child's checks ran and passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    g_DisplayWidth = 1000;
    g_DisplayHeight = 40;
    // Values the default view cannot leave behind, so the checks below show that the set-up went
    // on after the device failed to open.
    g_ViewAreaW = -1.0f;
    g_ProjIsOrtho = 0;
    EXPECT_FALSE(GR_D3D_Init(nullptr, 200, 100, 0));
    EXPECT_FALSE(g_GraphicsInitialised);
    int w = 0, h = 0;
    // The request of 200 x 100 is limited by the display of 1000 x 40 on each axis alone: the
    // width stays 200 and the height becomes 40.
    GR_D3D_Get_Region(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(g_ViewAreaW, float(g_DeviceWidth));                 // the default view
    EXPECT_TRUE(g_ProjIsOrtho);
    EXPECT_NE(g_SolidWhiteTexture, -1);                            // the solid-white texture
}

TEST_F(GLDevice, InitClearsTheWindowAndSetsTheDefaultViewOfTheDevice)
{
    // Paints the whole window red, with the scissor off so that no edge is missed. The 0 read back
    // later then proves that the start cleared it.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 64, 64);
    // GL now differs from what the cache believes it has sent. Only sending every state again,
    // changed or not, brings the blend factors back.
    glBlendFunc(GL_ONE, GL_ZERO);                                  // behind the cache's back
    g_DisplayWidth = 1000;
    g_DisplayHeight = 40;
    ASSERT_TRUE(GR_D3D_Init(nullptr, 200, 100, 0));
    EXPECT_TRUE(g_GraphicsInitialised);
    int w = 0, h = 0;
    GR_D3D_Get_Region(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 40);                                              // limited to the display

    uint8_t pixel[4];
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    // The viewport and the default view take the device's 64 x 64, not the region of 200 x 40.
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, 64, 64}));
    EXPECT_EQ(g_ViewPortW, 64);
    EXPECT_EQ(g_CurrFBOWidth, 64);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);             // every state was sent again
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);

    ExpectMatrixNear(Graphics::GetMatrixPtr(eMatrix_World), glm::mat4(1.0f), 0);
    ExpectMatrixNear(Graphics::GetMatrixPtr(eMatrix_View),
                     glm::lookAtLH(glm::vec3(32, 32, -16000), glm::vec3(32, 32, 0), glm::vec3(-0.0f, 1, 0)), 1e-5f);
    // y runs down the window.
    ExpectMatrixNear(Graphics::GetMatrixPtr(eMatrix_Projection), glm::orthoLH_ZO(-32.0f, 32.0f, 32.0f, -32.0f, 1.0f, 32000.0f),
                     1e-6f);
    EXPECT_EQ(g_ViewAreaW, 64.0f);
    EXPECT_FLOAT_EQ(g_roomExtents.right, 64.999f);
    // SetUp leaves the display size alone, so a roomy one is put back. Otherwise the height of 40
    // would go on limiting the regions of later tests.
    g_DisplayWidth = 1024;
    g_DisplayHeight = 768;
}

TEST_F(GLDevice, TheRegionMovesOnlyWhenItsSizeChanges)
{
    g_DisplayWidth = 100;
    g_DisplayHeight = 100;
    GR_D3D_Set_Region(50, 50);
    // A viewport no region would produce, used as a marker: if asking for the same size again did
    // any work, it would be overwritten.
    glViewport(1, 2, 3, 4);
    const int id = g_MatrixSetID;
    GR_D3D_Set_Region(50, 50);
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_EQ(g_MatrixSetID, id);

    GR_D3D_Set_Region(5000, 32);                                   // wider than the display
    int w = 0, h = 0;
    GR_D3D_Get_Region(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 32);
    // The region sits at the top left of the window, which in GL's terms is y = 64 - 32 = 32. The
    // projection's scales follow the limited size: 2 / 100 across and -2 / 32 down.
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 64 - 32, 100, 32}));
    EXPECT_FLOAT_EQ(Graphics::GetMatrixPtr(eMatrix_Projection)[0], 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(Graphics::GetMatrixPtr(eMatrix_Projection)[5], -2.0f / 32.0f);
    g_DisplayWidth = 1024;
    g_DisplayHeight = 768;
}

TEST_F(GLDevice, AViewAreaOnASurfaceRunsYUpInClipSpace)
{
    for (const int target : {1, -1}) {
        // The sign of the target goes straight into the projection's y scale: for a height of 16
        // it is -0.125 on the window and 0.125 on a surface.
        g_RenderTargetActive = target;
        GR_D3D_Set_View_Area(0, 0, 32, 16, 0);
        EXPECT_FLOAT_EQ(Graphics::GetMatrixPtr(eMatrix_Projection)[5], -2.0f / 16.0f * float(target)) << target;
    }
    g_RenderTargetActive = 1;
    EXPECT_TRUE(Graphics::m_ViewFrustumDirty);
    // The frustum is worked out on demand: changing the view only marks it dirty, and this call
    // computes it and clears the mark. The flag has to be read before the call.
    const qfFrustum& frustum = Graphics::GetViewFrustum();
    EXPECT_FALSE(Graphics::m_ViewFrustumDirty);
    // Left plane of the 32-wide view: x >= 0.
    EXPECT_NEAR(frustum.planes[0][0], 1.0f, 1e-5f);
    // The distance term comes from much larger numbers than the normal does, hence the wider
    // tolerance.
    EXPECT_NEAR(frustum.planes[0][3], 0.0f, 1e-3f);
}

// ---------------------------------------------------------------- frames and their marks
TEST_F(GLDevice, FramesCarryTheOverlaysMarksAndTheClearsOwn)
{
    const uint32_t frames = GraphicsPerf::ms_frameCount;
    ASSERT_TRUE(GR_D3D_Start_Frame());
    EXPECT_EQ(begin_end, 1);
    EXPECT_EQ(g_BeginPerf, 1);
    Graphics::Clear(0, 1.0f, 0, eClear_Colour);
    // g_PerfCurrentBlock is the index of the next free mark, so the newest one is at
    // g_PerfCurrentBlock - 1. The first is the frame's "Total".
    ASSERT_GE(g_PerfCurrentBlock, 2);
    EXPECT_STREQ(GraphicsPerf::TimingData[0].name, "Total");
    EXPECT_STREQ(GraphicsPerf::TimingData[g_PerfCurrentBlock - 1].name, "Clear");
    EXPECT_EQ(GraphicsPerf::TimingData[g_PerfCurrentBlock - 1].colour, 0xFF808080u);

    const int64_t before = g_preFlipTime;
    ASSERT_TRUE(GR_D3D_Finish_Frame(true));
    EXPECT_EQ(begin_end, 0);
    EXPECT_TRUE(g_fFlip);
    EXPECT_EQ(GraphicsPerf::ms_frameCount, frames + 1);
    EXPECT_EQ(g_BeginPerf, 0);
    EXPECT_GE(g_preFlipTime, before);
    EXPECT_GE(GraphicsPerf::ms_TimingOverflow, 0);

    // The frame before raised g_fFlip. Starting a new one has to lower it, or a frame finished
    // with false would still be presented.
    ASSERT_TRUE(GR_D3D_Start_Frame());
    ASSERT_TRUE(GR_D3D_Finish_Frame(false));
    EXPECT_FALSE(g_fFlip);                                         // nothing to present
}

// With the device closed a frame's end neither ends a scene nor presents, nor times it.
TEST_F(GLDevice, AFrameEndsWithoutEffectWhileTheDeviceIsClosed)
{
    ASSERT_TRUE(GR_D3D_Start_Frame());
    // Closes the device in the middle of a frame, after the scene was opened.
    g_GraphicsInitialised = false;
    const uint32_t frames = GraphicsPerf::ms_frameCount;
    const int64_t presented = g_FramesPresented;
    g_fFlip = false;
    // -7 serves as a marker here and for the overflow: if the frame's end took a time after all,
    // it would be overwritten.
    g_preFlipTime = -7;
    GraphicsPerf::ms_TimingOverflow = -7;
    EXPECT_FALSE(GR_D3D_Finish_Frame(true));
    EXPECT_FALSE(g_fFlip);
    EXPECT_EQ(g_preFlipTime, -7);
    EXPECT_EQ(GraphicsPerf::ms_TimingOverflow, -7);
    EXPECT_EQ(GraphicsPerf::ms_frameCount, frames);
    EXPECT_EQ(begin_end, 1);                                       // the scene is still open
    EXPECT_EQ(g_FramesPresented, presented + 1);                   // the loop asked for it
    EXPECT_FALSE(GR_D3D_Start_Frame());
    // The scene is still open, so the device is opened again to finish it. Otherwise the next test
    // would begin inside this one's scene.
    g_GraphicsInitialised = true;
    ASSERT_TRUE(GR_D3D_Finish_Frame(false));
    EXPECT_EQ(begin_end, 0);
}

// ---------------------------------------------------------------- surfaces from texture records
TEST_F(GLDevice, ALostSurfaceIsMadeAgainAsTransparentBlack)
{
    // A record with a size but no GL objects stands for a surface whose contents are gone. Setting
    // it as the target has to make the texture and the framebuffer and mark the record resident.
    Texture lost;
    lost.width = lost.height = 16;
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, &lost, nullptr));
    EXPECT_GT(lost.glTexture, 0);
    EXPECT_GT(lost.framebuffer, 0);
    EXPECT_NE(lost.flags & kTextureResident, 0u);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), lost.framebuffer);
    EXPECT_EQ(GLenum(glCheckFramebufferStatus(GL_FRAMEBUFFER)), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(g_RenderTargetActive, -1);
    EXPECT_EQ(g_CurrFBOWidth, 16);
    // Filled with 9 so that a read which fails cannot pass for transparent black.
    uint8_t pixel[4] = {9, 9, 9, 9};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    popRenderBufferStack();

    // A plain flush keeps a surface; a forced one releases all of it.
    Graphics::FlushTexture(&lost);
    EXPECT_TRUE(glIsTexture(GLuint(lost.glTexture)));
    // Copied before the forced flush, which sets the record's names to -1. GL can then still be
    // asked whether the objects themselves are gone.
    const GLuint texture = GLuint(lost.glTexture), framebuffer = GLuint(lost.framebuffer);
    g_bForceSurfaceFlush = true;
    Graphics::FlushTexture(&lost);
    g_bForceSurfaceFlush = false;
    EXPECT_EQ(lost.glTexture, -1);
    EXPECT_EQ(lost.framebuffer, -1);
    EXPECT_EQ(lost.flags & kTextureResident, 0u);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(Graphics::SetRenderTarget(0, static_cast<Texture*>(nullptr), nullptr));
}

// A depth texture in the packed format serves both the depth and the stencil attachment. Otherwise
// each renderbuffer goes to its own. A record without kTextureDepth attaches nothing, even though
// it names renderbuffers.
TEST_F(GLDevice, DepthSourcesAttachByWhatTheyHold)
{
    constexpr int kSize = 16;
    GLuint depthTexture = 0;
    glGenTextures(1, &depthTexture);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kSize, kSize, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    const GLuint depthBuffer = NewRenderbuffer(GL_DEPTH_COMPONENT24, kSize);
    const GLuint stencilBuffer = NewRenderbuffer(GL_STENCIL_INDEX8, kSize);
    g_SupportPackedDepthStencil = true;

    struct Case {
        const char* name;
        uint32_t flags;
        int32_t glTexture, depthRenderbuffer, stencilRenderbuffer;
        GLint depth, stencil;                     // names attached after the set
    };
    const Case cases[] = {
        {"depth texture", kTextureDepth, int32_t(depthTexture), -1, -1, GLint(depthTexture), GLint(depthTexture)},
        {"renderbuffers", kTextureDepth, -1, int32_t(depthBuffer), int32_t(stencilBuffer), GLint(depthBuffer),
         GLint(stencilBuffer)},
        {"not a depth record", 0, -1, int32_t(depthBuffer), int32_t(stencilBuffer), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new colour surface for each case brings a framebuffer of its own, so attachments of
        // the case before cannot show up in this one.
        SurfaceTexture colour(kSize);
        Texture depth;
        depth.flags = c.flags;
        depth.glTexture = c.glTexture;
        depth.depthRenderbuffer = c.depthRenderbuffer;
        depth.stencilRenderbuffer = c.stencilRenderbuffer;
        ASSERT_TRUE(pushRenderBufferStack());
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, &colour.t, &depth));
        EXPECT_EQ(AttachmentName(GL_DEPTH_ATTACHMENT), c.depth);
        EXPECT_EQ(AttachmentName(GL_STENCIL_ATTACHMENT), c.stencil);
        if (c.glTexture > 0) {
            EXPECT_EQ(g_CurrentDepthTexture, c.glTexture);
        }
        EXPECT_TRUE(Graphics::RestoreRenderTarget());
        popRenderBufferStack();
    }
    glDeleteRenderbuffers(1, &depthBuffer);
    glDeleteRenderbuffers(1, &stencilBuffer);
    glDeleteTextures(1, &depthTexture);
}

TEST_F(GLDevice, ATextureDrawnIntoIsKnownAsTheTargetAndAsAStagesSurface)
{
    SurfaceTexture first(8), second(8), other(8);
    // The answer depends on the stack, so entries left from earlier are dropped before the first
    // check.
    clearRenderBufferStack();
    EXPECT_FALSE(isTextureBoundAsRenderTarget(&first.t));          // nothing saved: the window's frame only
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, &first.t, nullptr));
    if (g_maxColAttachments > 2) {
        ASSERT_TRUE(Graphics::SetRenderTarget(2, &second.t, nullptr));
    }

    struct Case {
        const char* name;
        const Texture* texture;
        bool bound;
    };
    Texture none;
    // The record without a framebuffer and the null pointer must answer false rather than match an
    // empty attachment. The extra attachment is expected only where the context has room for it.
    const Case cases[] = {
        {"attachment 0", &first.t, true},
        {"extra attachment", &second.t, g_maxColAttachments > 2},
        {"another surface", &other.t, false},
        {"no framebuffer", &none, false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTextureBoundAsRenderTarget(c.texture), c.bound) << c.name;
    }
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    popRenderBufferStack();

    g_States.SetTexture(3, &other.t);
    // No Flush is needed before this: the question is answered from the stages the cache has
    // recorded.
    EXPECT_TRUE(isSurfaceBoundAsTexture(other.t.framebuffer));
    EXPECT_FALSE(isSurfaceBoundAsTexture(first.t.framebuffer));
    // Framebuffer 0 is the window, which no texture stands for, so the answer is false even with a
    // surface on a stage.
    EXPECT_FALSE(isSurfaceBoundAsTexture(0));
    // Also keeps the stage from pointing at the record once it is destroyed at the end of the
    // test.
    g_States.SetTexture(3, nullptr);
    EXPECT_FALSE(isSurfaceBoundAsTexture(other.t.framebuffer));
}

// The driver's extension list goes to the console whole, with its line end: longer
// than one console message holds, it is written in pieces.
TEST_F(GLDevice, TheExtensionListIsPrintedWhole)
{
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(list, nullptr);
    OutputCapture capture;
    GetOpenGLInfo();
    const std::string text = capture.Text();
    // Prefix, list and line end are searched for as one string, so a lost piece or a break added
    // between two pieces fails the test.
    EXPECT_NE(text.find("Extensions: " + std::string(list) + "\n"), std::string::npos)
        << std::strlen(list) << " bytes of extensions";
}

TEST_F(GLDevice, MakingASurfaceLeavesTheWindowsViewportWhereItWas)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window was bound past the device, so its variables are set to match. Making a surface
    // relies on them to find the way back.
    g_CurrentFrameBuffer = 0;
    g_RenderTargetActive = 1;
    Graphics::SetViewPort(0, 0, 64, 32);                           // the top half of the window
    const std::vector<GLint> viewport = GetInts(GL_VIEWPORT, 4), scissor = GetInts(GL_SCISSOR_BOX, 4);
    // The top half of the window starts at 64 - 0 - 32 = 32 in GL's terms. A y other than 0 would
    // reveal a viewport that was put back without the flip.
    ASSERT_EQ(viewport, (std::vector<GLint>{0, 32, 64, 32}));
    SurfaceTexture surface(16);
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), viewport);
    EXPECT_EQ(GetInts(GL_SCISSOR_BOX, 4), scissor);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(GLDevice, TheInfoMapHoldsTheContextsOwnStrings)
{
    EXPECT_FALSE(AddGraphicsInfo(nullptr));
    CDS_Map map;
    ASSERT_TRUE(AddGraphicsInfo(&map));
    // Five strings and one number.
    EXPECT_EQ(map.Size(), 6);
    const auto entry = [&map](const char* key) {
        RValue k;
        QFSetString(&k, key);
        MapStore* found = map.Find(&k);
        // The key is needed only for the search and is freed here, so the lookups leave no strings
        // behind. The result points at the map's own entry, or is null if the key is missing.
        FREE_RValue(&k);
        return found;
    };
    for (const auto& [key, name] : {std::pair{"GL_VERSION", GLenum(GL_VERSION)}, std::pair{"GL_VENDOR", GLenum(GL_VENDOR)},
                                    std::pair{"GL_RENDERER", GLenum(GL_RENDERER)},
                                    std::pair{"GL_EXTENSIONS", GLenum(GL_EXTENSIONS)},
                                    std::pair{"GL_SHADING_LANGUAGE_VERSION", GLenum(GL_SHADING_LANGUAGE_VERSION)}}) {
        MapStore* found = entry(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_STREQ(QFGetString(&found->v, 0), reinterpret_cast<const char*>(glGetString(name))) << key;
    }
    MapStore* size = entry("GL_MAX_TEXTURE_SIZE");
    ASSERT_NE(size, nullptr);
    // The size is stored as a number, not as text like the other five; a double holds an integer
    // of this range exactly.
    EXPECT_EQ(REAL_RValue(&size->v), double(GetInt(GL_MAX_TEXTURE_SIZE)));
}
