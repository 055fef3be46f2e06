// The OpenGL device on a real GL implementation (Mesa through SDL's offscreen
// driver): what the render-state cache sends is read back with glGet, clears with
// glReadPixels, render targets with GL_FRAMEBUFFER_BINDING, and the derived
// matrices are checked against GLM.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gl_device.h"
#include "platform/backend.h"
#include "platform/os_variables.h"

namespace {

std::string s_skip;                               // why there is no context; empty when there is one

class GLDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!Backend::VideoInit(&error) || !Backend::CreateWindow("gl device", 64, 64, false, &error) ||
            !Backend::CreateGLContext(&error))
            s_skip = "no OpenGL context: " + error;
    }
    // The context stays for the process: unloading the GL driver would strand its
    // own allocations.
    void SetUp() override
    {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        g_GraphicsInitialised = true;
        g_DeviceWidth = g_DeviceHeight = 64;
        g_RenderTargetActive = 1;
        g_States.Reset();
        g_States.m_StackDepth = 0;
        g_States.Flush();
        while (glGetError() != GL_NO_ERROR) {}
    }
    void TearDown() override
    {
        if (s_skip.empty()) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
};

GLint GetInt(GLenum what)
{
    GLint v = -12345;
    glGetIntegerv(what, &v);
    return v;
}

// A 32 x 32 RGBA surface with a framebuffer of its own.
struct Surface {
    GLuint texture = 0, framebuffer = 0;
    static constexpr int kSize = 32;
    Surface()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    }
    ~Surface()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    bool Set() { return Graphics::SetRenderTarget(0, int(texture), int(framebuffer), kSize, kSize, 6, 0); }
};

}  // namespace

TEST_F(GLDevice, FlushedStatesReachGLAsTheTranslationTableSays)
{
    struct Case {
        eRenderState state;
        uint32_t value;
        GLenum query;
        GLint expected;
    };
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
    g_States.SetRenderState(eRS_ColorWriteEnable, 0b1010);
    g_States.Flush();
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{0, 1, 0, 1}));

    // Fog and lighting stay with the device for the shaders.
    g_States.SetRenderState(eRS_FogEnable, 1);
    g_States.SetRenderState(eRS_FogColor, 0x00FF8000);
    g_States.SetRenderState(eRS_FogStart, 0x42C80000);                     // 100.0f
    g_States.Flush();
    EXPECT_TRUE(g_FogState);
    EXPECT_FLOAT_EQ(g_FogCol[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(g_FogCol[2], 1.0f);
    EXPECT_FLOAT_EQ(g_FogCol[3], 1.0f);
    EXPECT_FLOAT_EQ(g_FogStart, 100.0f);
}

TEST_F(GLDevice, CullModeFrontFaceFollowsTheRenderTarget)
{
    Surface surface;
    ASSERT_TRUE(pushRenderBufferStack());
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(surface.Set());
    g_States.SetRenderState(eRS_CullMode, 1);
    g_States.Flush();
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    popRenderBufferStack();
}

TEST_F(GLDevice, ClearRespectsTheScissorUnlessTheViewportCoversTheTarget)
{
    struct Case {
        int viewportX, viewportY;
        bool cornerCleared;                       // (2, 2) lies outside the scissor rectangle
    };
    const Case cases[] = {{0, 0, true}, {10, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "viewport at " << c.viewportX << ", " << c.viewportY);
        Surface surface;
        ASSERT_TRUE(pushRenderBufferStack());
        ASSERT_TRUE(Graphics::SaveRenderTarget());
        ASSERT_TRUE(surface.Set());
        glClearColor(0, 0, 0, 0);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        Graphics::SetViewPort(c.viewportX, c.viewportY, Surface::kSize, Surface::kSize);
        Graphics::ScissorRect(8, 8, 16, 16);
        g_States.SetRenderState(eRS_ColorWriteEnable, 0);
        g_States.Flush();

        Graphics::Clear(0xFF0000FFu, 1.0f, 0, eClear_Colour);          // opaque red
        uint8_t inside[4], corner[4];
        glReadPixels(12, 12, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[3], 255);
        EXPECT_EQ(corner[0], c.cornerCleared ? 255 : 0);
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
    g_States.SetRenderState(eRS_ZEnable, 1);
    Graphics::Clear(0xFFFFFFFFu, 1.0f, 0, 0);
    EXPECT_NE(g_States.m_AnyDirty, 0u);                                   // not even the states were sent
    EXPECT_EQ(GetInt(GL_DEPTH_TEST), GL_FALSE);
}

TEST_F(GLDevice, RenderTargetsBindAndRestoreThroughTheStack)
{
    Surface outer, inner;
    ASSERT_TRUE(pushRenderBufferStack());                                 // the frame's entry: the window
    const int base = countRenderBufferStack();
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);

    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(outer.Set());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(outer.framebuffer));
    EXPECT_EQ(g_RenderTargetActive, -1);
    EXPECT_EQ(topRenderBufferStack().framebuffer, 0);

    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(inner.Set());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(inner.framebuffer));
    EXPECT_EQ(topRenderBufferStack().framebuffer, GLint(outer.framebuffer));

    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), GLint(outer.framebuffer));
    EXPECT_EQ(g_RenderTargetActive, -1);                                  // still on a surface
    EXPECT_EQ(g_CurrFBOWidth, Surface::kSize);

    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(g_RenderTargetActive, 1);
    EXPECT_EQ(countRenderBufferStack(), base);

    // Frame end.
    popRenderBufferStack();
    bindFBO(0, -1, -1);
    EXPECT_EQ(g_CurrFBOWidth, -1);
    EXPECT_FALSE(Graphics::RestoreRenderTarget());                        // nothing saved
}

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

TEST_F(GLDevice, PushRefusesBeyondNinetyNineSavedEntries)
{
    clearRenderBufferStack();
    while (countRenderBufferStack() < kRenderBufferStackSize - 1) ASSERT_TRUE(pushRenderBufferStack());
    EXPECT_FALSE(pushRenderBufferStack());
    EXPECT_EQ(countRenderBufferStack(), kRenderBufferStackSize - 1);
    clearRenderBufferStack();
    EXPECT_EQ(topRenderBufferStackFormat(), 6);
}

TEST_F(GLDevice, DerivedMatricesMatchGLM)
{
    // Row-vector matrices laid out for GL's uniforms read as GLM's column-vector
    // ones, so world x view here is view * world there.
    const glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1.0f), {3.0f, -2.0f, 0.5f}), 0.7f, {0.0f, 0.0f, 1.0f});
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
            EXPECT_NEAR(worldView[c][r], expectWorldView[c][r], 1e-2f * (1.0f + std::abs(expectWorldView[c][r])));
            EXPECT_NEAR(wvp[c][r], expectWvp[c][r], 1e-4f * (1.0f + std::abs(expectWvp[c][r])));
        }
    EXPECT_GT(g_MatrixSetID, id);

    // A new world alone keeps the projection and recomputes both products.
    const glm::mat4 world2 = glm::scale(glm::mat4(1.0f), {2.0f, 2.0f, 1.0f});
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
    glDisable(GL_CULL_FACE);                                              // GL drifted behind the cache's back
    const glm::mat4 projection = glm::orthoLH(0.0f, 64.0f, 64.0f, 0.0f, 1.0f, 32000.0f);
    Graphics::SetMatrix(eMatrix_Projection, glm::value_ptr(projection));
    EXPECT_EQ(GetInt(GL_CULL_FACE), GL_TRUE);
}

TEST_F(GLDevice, SceneBeginsOnceAndTheFlipMarksTheFrame)
{
    const int scenes = g_SceneBegin;
    EXPECT_TRUE(Graphics::SceneBegin());
    EXPECT_TRUE(Graphics::SceneBegin());
    EXPECT_EQ(g_SceneBegin, scenes + 1);
    EXPECT_FALSE(g_fFlip);
    EXPECT_EQ(begin_end, 1);
    Graphics::SceneEnd();
    EXPECT_EQ(begin_end, 0);
    EXPECT_FALSE(g_fFlip);
    Graphics::Flip();
    EXPECT_TRUE(g_fFlip);
}

TEST_F(GLDevice, ViewportOnTheWindowIsFlippedToGLsOrigin)
{
    g_RenderTargetActive = 1;
    Graphics::SetViewPort(4, 10, 20, 30);
    GLint vp[4], sc[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{4, 64 - 10 - 30, 20, 30}));
    EXPECT_EQ(std::vector<GLint>(sc, sc + 4), (std::vector<GLint>{4, 64 - 10 - 30, 20, 30}));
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
    g_CurrFBOWidth = g_CurrFBOHeight = 64;
    Graphics::SetViewPort(0, 0, 64, 64);
    for (const float depth : {-1.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(depth);
        Graphics::Clear(0, depth, 0, eClear_Depth);
        float stored = -1.0f;
        glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &stored);
        EXPECT_NEAR(stored, 0.5f * depth + 0.5f, 1e-5f);
    }
    EXPECT_EQ(g_States.GetRenderState(eRS_ZWriteEnable), 1u);          // restored after the clear
}
