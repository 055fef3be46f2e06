// A GL context (SDL's offscreen driver over Mesa) for the batch and shader tests, a
// 32 x 32 framebuffer of their own to draw into and read back, and the reset of the
// batch, shader and render-state globals between tests.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/transforms.h"
#include "gfx/builtin_shaders.h"
#include "gfx/graphics_frame.h"
#include "gfx/gl_device.h"
#include "gfx/shader_assets.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "core/memory_manager.h"
#include "platform/os/backend.h"

struct BatchVertex16 { float x, y, z; uint32_t colour; };

// The batch and selection globals back to their start, keeping the programs. The
// array is set to one size: it grows only as batches run full, so what fits in one
// batch would otherwise depend on the tests that ran before.
inline void ResetBatchState()
{
    constexpr int32_t kArrayBytes = 64 * 1024;
    SrcVerts = static_cast<uint8_t*>(MemoryManager::ReAlloc(SrcVerts, kArrayBytes, __FILE__, __LINE__, false));
    g_sizeSrcVerts = kArrayBytes;
    Graphics::ResetVBuffers();
    g_pLastTexture = nullptr;
    g_LastVertexFormat = 0;
    g_LastVertexSize = 0;
    g_maxSrcVerts = 0;
    g_MaxVertCount = 0;
    g_numVertexBatches = 0;
    g_DefaultTextureStage = 0;
    Shader_FreeAll();
    g_ActiveUserShaderM = g_NextActiveUserShaderM = -1;
    g_ShaderDirtyM = false;
    g_States.Reset();
    g_States.m_StackDepth = 0;
    ResetTextureStages();                         // tests' textures do not outlive them
}

// A texture made from PNG bytes, which the table takes in a block of its own; -1 when
// they do not decode.
inline int32_t TextureFromPng(const std::vector<uint8_t>& png)
{
    auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
    std::memcpy(bytes, png.data(), png.size());
    return GR_Texture_Create(bytes, uint32_t(png.size()), false, true);
}

class GLBatch : public ::testing::Test {
protected:
    static constexpr int kSize = 32;

    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!Backend::VideoInit(&error) || !Backend::CreateWindow("batch", 64, 64, false, &error) ||
            !Backend::CreateGLContext(&error)) {
            Skip() = "no OpenGL context: " + error;
            return;
        }
        g_GraphicsInitialised = true;
        InitVertexBuilderResources();
    }
    // Everything the suite compiled goes, so that the next suite starts afresh.
    static void TearDownTestSuite()
    {
        if (!Skip().empty()) return;
        DeleteShaderManagerResources();
        DeleteVertexBuilderResources();
        g_GraphicsInitialised = false;
    }
    static std::string& Skip()
    {
        static std::string why;
        return why;
    }

    void SetUp() override
    {
        if (!Skip().empty()) GTEST_SKIP() << Skip();
        g_GraphicsInitialised = true;
        g_RenderTargetActive = -1;
        ResetBatchState();
        g_States.Flush();
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        glViewport(0, 0, kSize, kSize);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Graphics::SetMatrices(kIdentity, kIdentity, kIdentity);
        while (glGetError() != GL_NO_ERROR) {}
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Graphics::Flush();
        ResetBatchState();
        g_States.Flush();
        BindShader(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteTextures(1, &m_texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Pixel (x, y) of the framebuffer as 0xAABBGGRR.
    static uint32_t Pixel(int x, int y)
    {
        uint32_t p = 0;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        return p;
    }

    // The framebuffer's texture at w x h, cleared, with the runner set to draw into it
    // pixel for pixel: point sampling, no blending, a w x h orthographic view at depth 0.
    void StartPixelTarget(int w, int h)
    {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        SetLastTextureDirty(0);
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        g_RenderTargetActive = -1;
        GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
        GR_Depth = 0.0f;
    }

    // An empty texture table and sampler state over this context (after GetOpenGLInfo,
    // which tells them the context's features).
    static void StartTextures()
    {
        GR_Texture_Init();
        ResetSamplerArrays();
        InitTextureResources();
    }

    // The drawing front end as 2D drawing starts it: the solid white texture, the circle
    // tables, and no coordinate nudges.
    static void StartDrawing()
    {
        _CreateBlankTexture();
        INITIALIZE_Graphics_Draw();
        g_CoordFixScaleX = g_CoordFixScaleY = 0.0f;
        g_GLCoordFixScaleY = 0.0f;
    }

    // The vertices the call leaves in the batch. With `reserve`, the batch is first grown
    // to hold that many, so a long draw is not flushed part-way.
    template <class V>
    static std::vector<V> VertsOf(const std::function<void()>& draw, int reserve = 0)
    {
        Graphics::Flush();
        if (reserve > 0) {
            Graphics::AllocVerts(ePT_TriangleList, nullptr, 24, reserve);
            Graphics::FreeVerts(reserve);
            Graphics::Flush();
        }
        draw();
        const auto* v = reinterpret_cast<const V*>(SrcVerts);
        std::vector<V> out(v, v + g_CurrentVertexCount);
        Graphics::Flush();
        return out;
    }

    // A quad over the whole target as a strip of untextured vertices at depth z.
    static void FullQuad16(uint32_t colour, float z = 0.0f)
    {
        auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 16, 4));
        v[0] = {-1, -1, z, colour};
        v[1] = {-1, 1, z, colour};
        v[2] = {1, -1, z, colour};
        v[3] = {1, 1, z, colour};
    }

    GLuint m_texture = 0, m_framebuffer = 0;
};

// Records every glDrawArrays (mode, first, count) while it lives, passing each on.
class DrawRecorder {
public:
    struct Draw {
        GLenum mode;
        GLint first;
        GLsizei count;
        bool operator==(const Draw&) const = default;
    };
    DrawRecorder()
    {
        s_draws.clear();
        glDrawArrays(GL_POINTS, 0, 0);            // lets libepoxy put the driver's entry in place first
        s_next = epoxy_glDrawArrays;
        epoxy_glDrawArrays = Record;
    }
    ~DrawRecorder() { epoxy_glDrawArrays = s_next; }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    const std::vector<Draw>& Draws() const { return s_draws; }

private:
    static void GLAPIENTRY Record(GLenum mode, GLint first, GLsizei count)
    {
        s_draws.push_back({mode, first, count});
        s_next(mode, first, count);
    }
    static inline std::vector<Draw> s_draws;
    static inline PFNGLDRAWARRAYSPROC s_next = nullptr;
};

inline std::ostream& operator<<(std::ostream& out, const DrawRecorder::Draw& d)
{
    return out << "{0x" << std::hex << d.mode << std::dec << ", " << d.first << ", " << d.count << "}";
}
