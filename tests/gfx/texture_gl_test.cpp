// Textures on Mesa: mip levels against numpy's box filter, the sampler parameters GL
// holds against what the binder's cache claims (and how often it sends them), the
// blank texture, the refusal to sample the render target, and texture pages drawn
// scaled and rotated against Pillow's affine render of the same page.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "batch_gl_context.h"
#include "core/memory_manager.h"
#include "draw/draw_state.h"
#include "draw/texture_draw.h"
#include "gfx/frame_timing.h"
#include "gfx/graphics_texture.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_decompress.h"
#include "gfx/texture_table.h"
#include "platform/gl_view.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"
#include "support/suite_paths.h"

namespace {

const std::string kReference = std::string("/usr/bin/python3 ") + TW_TEST_DATA + "/textures/texture_reference.py ";

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") == 0; }

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

std::string TempFolder()
{
    return ProcessTempFolder("texture_gl");
}

// Counts glTexParameterf calls while it lives.
class ParameterRecorder {
public:
    ParameterRecorder()
    {
        s_calls.clear();
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);   // resolves the entry first
        s_next = epoxy_glTexParameterf;
        epoxy_glTexParameterf = Record;
        s_calls.clear();
    }
    ~ParameterRecorder() { epoxy_glTexParameterf = s_next; }
    static inline std::vector<GLenum> s_calls;

private:
    static void GLAPIENTRY Record(GLenum target, GLenum pname, GLfloat value)
    {
        s_calls.push_back(pname);
        s_next(target, pname, value);
    }
    static inline PFNGLTEXPARAMETERFPROC s_next = nullptr;
};

class TextureGL : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();                          // the context's features: anisotropy, LOD range
        StartTextures();
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Graphics::Flush();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }

    // A texture of width x height RGBA pixels made from a formula both sides share.
    static Texture* PatternTexture(int w, int h, std::vector<uint8_t>* pixels)
    {
        pixels->resize(size_t(w) * h * 4);
        for (int i = 0; i < w * h * 4; ++i) (*pixels)[size_t(i)] = uint8_t((i * 37 + (i / 4) * (i / 4) * 11) % 256);
        Texture* t = Graphics::CreateTexture(w, h, 1, eTextureFlags_None, eTextureFormat_RGBA8);
        Graphics::CopySurface(t, 0, w, h, pixels->data(), int(pixels->size()), eTextureFormat_RGBA8);
        return t;
    }

    static GLint Parameter(const Texture* t, GLenum pname)
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, pname, &value);
        SetLastTextureDirty(0);
        return value;
    }
};

TEST_F(TextureGL, GeneratedMipLevelsEqualNumpysBoxFilter)
{
    if (!HavePillow()) GTEST_SKIP() << "numpy and Pillow are not installed";
    const std::string folder = TempFolder();
    const struct { int w, h; } sizes[] = {{8, 2}, {7, 5}, {16, 16}, {1, 4}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        std::vector<uint8_t> pixels;
        Texture* t = PatternTexture(size.w, size.h, &pixels);
        Graphics::FlushTexture(t);
        _CreateTexture(t, true, eMip_On, nullptr, 0, 0);
        ASSERT_GT(t->glTexture, 0);
        EXPECT_TRUE(t->flags & kTextureMipsGenerated);
        const std::string in = folder + "/in.raw", out = folder + "/mips.raw";
        WriteFile(in, pixels.data(), pixels.size());
        ASSERT_EQ(std::system((kReference + "mips " + in + " " + std::to_string(size.w) + " " + std::to_string(size.h) +
                               " " + out).c_str()),
                  0);
        const std::vector<uint8_t> want = ReadFile(out);
        std::vector<uint8_t> got;
        glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
        int w = size.w, h = size.h, level = 0;
        while (w > 1 || h > 1) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            ++level;
            GLint gw = 0, gh = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &gw);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &gh);
            ASSERT_EQ(gw, w) << "level " << level;
            ASSERT_EQ(gh, h) << "level " << level;
            std::vector<uint8_t> levelPixels(size_t(w) * h * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levelPixels.data());
            got.insert(got.end(), levelPixels.begin(), levelPixels.end());
        }
        EXPECT_EQ(got, want);
        SetLastTextureDirty(0);
        Graphics::FreeTexture(t);
    }
}

TEST_F(TextureGL, GLHoldsTheSamplerStateTheCacheClaims)
{
    std::vector<uint8_t> pixels;
    Texture* plain = PatternTexture(8, 8, &pixels);
    Texture* mipped = PatternTexture(8, 8, &pixels);
    Graphics::FlushTexture(mipped);
    _CreateTexture(mipped, true, eMip_On, nullptr, 0, 0);
    const int32_t maxAniso = g_MaxAniso;
    g_MaxAniso = std::min(g_MaxAniso, 8);         // a GPU whose maximum is below the asked 16
    const struct {
        const char* name;
        Texture* texture;
        uint32_t mag, min, mip, wrapU, wrapV;
        GLint glMag, glMin, glWrapS, glWrapT;
    } cases[] = {
        {"linear, no mips", plain, 1, 1, 0, 1, 1, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"linear, mips by point", mipped, 1, 1, 0, 1, 1, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE},
        {"point, mips linear, repeat", mipped, 0, 0, 1, 0, 0, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_REPEAT, GL_REPEAT},
        {"anisotropic", mipped, 1, 2, 2, 0, 1, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"point without mips", plain, 0, 0, 2, 1, 0, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"minifying filter 3 samples by point", mipped, 1, 3, 1, 1, 1, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR,
         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"minifying filter 200 samples by point", mipped, 1, 200, 0, 1, 1, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"mip filter 3 reads the point row", mipped, 1, 2, 3, 1, 1, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"minifying filter 3 without mips", plain, 1, 3, 1, 1, 1, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mip-mapping on for the mipped texture, off for the other: a bind keeps them as they are.
        g_States.SetSamplerState(0, eSS_MipEnable, c.texture == mipped ? 1 : 0);
        g_States.Flush();
        Graphics::SetSamplerState(0, eSS_MagFilter, c.mag);
        Graphics::SetSamplerState(0, eSS_MinFilter, c.min);
        Graphics::SetSamplerState(0, eSS_MipFilter, c.mip);
        Graphics::SetSamplerState(0, eSS_AddressU, c.wrapU);
        Graphics::SetSamplerState(0, eSS_AddressV, c.wrapV);
        Graphics::SetSamplerState(0, eSS_MaxAniso, 16);
        Graphics::SetTexture(0, c.texture);
        EXPECT_EQ(Parameter(c.texture, GL_TEXTURE_MAG_FILTER), c.glMag);
        EXPECT_EQ(Parameter(c.texture, GL_TEXTURE_MIN_FILTER), c.glMin);
        EXPECT_EQ(Parameter(c.texture, GL_TEXTURE_WRAP_S), c.glWrapS);
        EXPECT_EQ(Parameter(c.texture, GL_TEXTURE_WRAP_T), c.glWrapT);
        EXPECT_EQ(c.texture->sampler.min, c.glMin);
        EXPECT_EQ(c.texture->sampler.wrapU, c.glWrapS);
        if (g_SupportAniso && c.texture == mipped) {
            GLfloat aniso = 0;
            glBindTexture(GL_TEXTURE_2D, GLuint(c.texture->glTexture));
            glGetTexParameterfv(GL_TEXTURE_2D, 0x84FE, &aniso);
            EXPECT_EQ(aniso, c.mip == 2 ? float(g_MaxAniso) : 1.0f);
        }
    }
    g_MaxAniso = maxAniso;
}

TEST_F(TextureGL, ParametersAreSentOnlyWhenTheyChange)
{
    std::vector<uint8_t> pixels;
    Texture* t = PatternTexture(4, 4, &pixels);
    Graphics::SetTexture(0, t);
    ParameterRecorder recorder;
    Graphics::SetTexture(0, t);
    EXPECT_TRUE(ParameterRecorder::s_calls.empty()) << "a second bind of the same texture";
    Graphics::SetSamplerState(0, eSS_AddressU, 0);
    EXPECT_EQ(ParameterRecorder::s_calls, std::vector<GLenum>{GL_TEXTURE_WRAP_S});
    Graphics::SetSamplerState(0, eSS_AddressU, 0);
    EXPECT_EQ(ParameterRecorder::s_calls, std::vector<GLenum>{GL_TEXTURE_WRAP_S}) << "the same value again";
    const int32_t id = g_TexParamUpdateID;
    Graphics::SetSamplerState(8, eSS_AddressU, 1);
    EXPECT_EQ(g_TexParamUpdateID, id) << "stage 8 is ignored";
    EXPECT_EQ(g_TextureWrapModeU[0], 0u);
}

TEST_F(TextureGL, NoTextureSamplesTheOpaqueWhiteBlank)
{
    Graphics::SetTexture(0, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    ASSERT_NE(g_pBlankTexture, nullptr);
    EXPECT_EQ(bound, g_pBlankTexture->glTexture);
    EXPECT_EQ(_pLastTexture[0], g_pBlankTexture);
    unsigned char* texels = Graphics::Texture_GrabRect(g_pBlankTexture, 0, 0, 16, 16);
    ASSERT_NE(texels, nullptr);
    for (int i = 0; i < 16 * 16 * 4; ++i) ASSERT_EQ(texels[i], 0xFF) << i;
    MemoryManager::Free(texels);
}

// The blank and the solid white texture stand in for each other under the built-in
// shaders: the binding stays while the record moves, and the swap count moves as
// before. Whatever reads the recorded texture itself (its parameters, a user shader's
// draw, a deleted stand-in) gets the recorded texture's own object bound.
TEST_F(TextureGL, TheBlankAndTheSolidWhiteStandInForEachOther)
{
    StartDrawing();
    ASSERT_NE(g_SolidWhiteTexturePtr, nullptr);
    Texture* white = g_SolidWhiteTexturePtr;
    const auto bound = [] {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    };
    // The solid white bound for itself, the stage clean after, as after a draw.
    const auto bindBoth = [&] {
        Graphics::SetTexture(0, white);
        SetLastTextureDirty(0);
        RebindDirtyTextureStages(1);
        ASSERT_EQ(bound(), white->glTexture);
    };
    bindBoth();
    EXPECT_FALSE(g_LastTextureDirty[0]);
    const int32_t swaps = g_numTextureSwaps;
    Graphics::SetTexture(0, nullptr);
    EXPECT_EQ(g_numTextureSwaps, swaps + 1);
    EXPECT_EQ(_pLastTexture[0], g_pBlankTexture);
    EXPECT_EQ(bound(), white->glTexture) << "the solid white stands in for the blank";
    Graphics::SetTexture(0, white);
    EXPECT_EQ(_pLastTexture[0], white);
    EXPECT_EQ(bound(), white->glTexture);

    const struct {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"a sampler parameter", [] { Graphics::SetSamplerState(0, eSS_AddressU, 0); }},
        {"a user shader's draw", [] { ResolveWhiteStandIns(1); }},
        {"a forced bind", [] { ResetCurrentTextures(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSamplerArrays();
        ++g_TexParamUpdateID;
        bindBoth();
        Graphics::SetTexture(0, nullptr);
        ASSERT_EQ(bound(), white->glTexture);
        c.step();
        EXPECT_EQ(bound(), g_pBlankTexture->glTexture);
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, g_pBlankTexture->sampler.wrapU) << "the blank's own object has what its record claims";
    }

    // The stand-in deleted: the stage binds afresh at its next draw.
    bindBoth();
    Graphics::SetTexture(0, nullptr);
    ASSERT_EQ(bound(), white->glTexture);
    ForgetTextureOnStages(white);
    EXPECT_TRUE(g_LastTextureDirty[0]);
    EXPECT_EQ(_pLastTexture[0], g_pBlankTexture);
    RebindDirtyTextureStages(1);
    EXPECT_EQ(bound(), g_pBlankTexture->glTexture);
}

// A draw rebinds the marked stages below its sampler count, and only those: marks at or
// past the count stay for a later draw that samples there.
TEST_F(TextureGL, ADrawRebindsTheMarkedStagesBelowItsSamplerCount)
{
    StartDrawing();
    const int marked[] = {0, 2, 7};
    for (const int count : {-1, 0, 1, 3, 7, 8, 9, 32}) {
        SCOPED_TRACE(count);
        for (const int s : marked) Graphics::SetTexture(s, nullptr);
        for (int s = 0; s < kTextureStages; ++s) g_LastTextureDirty[s] = false;
        for (const int s : marked) SetLastTextureDirty(s);
        const int32_t swaps = g_numTextureSwaps;
        RebindDirtyTextureStages(count);
        int rebound = 0;
        for (int s = 0; s < kTextureStages; ++s) {
            const bool wasMarked = std::find(std::begin(marked), std::end(marked), s) != std::end(marked);
            const bool below = s < count;
            EXPECT_EQ(g_LastTextureDirty[s], wasMarked && !below) << "stage " << s;
            if (wasMarked && below) {
                ++rebound;
                EXPECT_EQ(_pLastTexture[s], g_pBlankTexture) << "stage " << s << " records the blank it was bound";
            }
        }
        EXPECT_EQ(g_numTextureSwaps, swaps + rebound);
        EXPECT_FALSE(g_ForceTextureSet);
    }
    ResetTextureStages();
}

// The stages' GL bindings come back from what the stages record, without a force set
// beforehand, and the force is clear after.
TEST_F(TextureGL, ResetCurrentTexturesBindsEveryStageAgain)
{
    std::vector<uint8_t> pixels;
    Texture* t = PatternTexture(4, 4, &pixels);
    Graphics::SetTexture(0, t);
    Graphics::SetTexture(1, nullptr);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    g_ForceTextureSet = false;
    ResetCurrentTextures();
    EXPECT_FALSE(g_ForceTextureSet);
    const struct {
        GLenum unit;
        const Texture* texture;
    } cases[] = {{GL_TEXTURE0, t}, {GL_TEXTURE1, g_pBlankTexture}};
    for (const auto& c : cases) {
        glActiveTexture(c.unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, c.texture->glTexture) << c.unit - GL_TEXTURE0;
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + g_CurrActiveTexture));
}

// A scene that ends with another stage active leaves stage 0 the active stage, in GL
// and in the record. Were only GL told, the next scene's blank would be recorded on the
// stage that was active while GL binds it on stage 0, and that stage would keep the
// last scene's texture where its record says blank.
TEST_F(TextureGL, ASceneEndsWithStageZeroActive)
{
    std::vector<uint8_t> pixels;
    Texture* other = PatternTexture(4, 4, &pixels);
    Graphics::SceneEnd();
    ASSERT_TRUE(Graphics::SceneBegin());
    Graphics::SetTexture(0, g_pDebugFont);        // what the frame's end bracket binds there
    Graphics::SetTexture(1, other);               // the last stage made active this scene
    Graphics::Flush();
    Graphics::SceneEnd();
    EXPECT_EQ(g_CurrActiveTexture, 0);
    ASSERT_TRUE(Graphics::SceneBegin());
    Graphics::SetTexture(1, nullptr);
    EXPECT_EQ(_pLastTexture[1], g_pBlankTexture);
    glActiveTexture(GL_TEXTURE1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GLenum(GL_TEXTURE0 + g_CurrActiveTexture));
    EXPECT_EQ(bound, g_pBlankTexture->glTexture) << "stage 1 still samples the last scene's texture";
    Graphics::SceneEnd();
}

TEST_F(TextureGL, TheRenderTargetIsNotBoundForSampling)
{
    std::vector<uint8_t> pixels;
    Texture* other = PatternTexture(4, 4, &pixels);
    Texture* surface = Graphics::CreateTexture(8, 8, 0, eTextureFlags_RenderTarget, eTextureFormat_RGBA8);
    ASSERT_GT(surface->framebuffer, 0);
    Graphics::SetTexture(0, other);
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, surface, nullptr));
    OutputCapture capture;
    Graphics::SetTexture(0, surface);
    EXPECT_NE(capture.Text().find("Trying to set texture that is also bound as surface2 - bailing"), std::string::npos);
    EXPECT_EQ(_pLastTexture[0], other);
    Graphics::RestoreRenderTarget();
    Graphics::FreeTexture(surface);
}

// The page: a 24 x 20 PNG; the entry takes 12 x 10 pixels at (4, 2), cropped out of an
// 18 x 14 image at (3, 1).
TEST_F(TextureGL, DrawnPagesEqualPillowsAffineRender)
{
    if (!HavePillow()) GTEST_SKIP() << "numpy and Pillow are not installed";
    const std::string folder = TempFolder();
    const std::string png = folder + "/page.png", cases = folder + "/cases.txt", out = folder + "/expected.raw";
    ASSERT_EQ(std::system((kReference + "page " + png + " 24 20 7").c_str()), 0);
    std::vector<uint8_t> file = ReadFile(png);
    ASSERT_FALSE(file.empty());
    const int32_t id = TextureFromPng(file);
    QFTPageEntry page{4, 2, 12, 10, 3, 1, 12, 10, 18, 14, int16_t(id)};

    const struct {
        const char* name;
        float xorig, yorig, x, y, xscale, yscale, angle;
        bool exact;                               // no edge or texel boundary falls on a pixel centre
    } draws[] = {
        {"as it is", 0, 0, 2, 3, 1, 1, 0, true},
        {"doubled about its origin", 9, 7, 16, 16, 2, 2, 0, true},
        {"mirrored", 0, 0, 30, 4.2f, -1, 1.5f, 0, false},
        {"rotated", 9, 7, 16, 16, 1.5f, 1.5f, 0.5f, false},
        {"turned the other way and shrunk", 4, 4, 12, 20, 0.75f, 1.25f, -1.1f, false},
    };
    {
        std::ofstream list(cases);
        for (const auto& d : draws)
            list << "4 2 12 10 3 1 12 10 " << d.xorig << ' ' << d.yorig << ' ' << d.x << ' ' << d.y << ' ' << d.xscale
                 << ' ' << d.yscale << ' ' << d.angle << '\n';
    }
    ASSERT_EQ(std::system((kReference + "affine " + png + " " + cases + " " + out + " 32 32").c_str()), 0);
    const std::vector<uint8_t> want = ReadFile(out);
    ASSERT_EQ(want.size(), sizeof draws / sizeof draws[0] * 32 * 32 * 4);

    g_States.SetSamplerState(0, eSS_MagFilter, 0);
    g_States.SetSamplerState(0, eSS_MinFilter, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    GR_3D_Projection_Ortho(0, 0, 32, 32, 0);
    for (size_t i = 0; i < sizeof draws / sizeof draws[0]; ++i) {
        const auto& d = draws[i];
        SCOPED_TRACE(d.name);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(GR_Texture_Draw(&page, d.xorig, d.yorig, d.x, d.y, d.xscale, d.yscale, d.angle, 0xFFFFFF, 1.0f));
        Graphics::Flush();
        std::vector<uint8_t> got(32 * 32 * 4);
        glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        int drawn = 0, mismatched = 0;
        for (int p = 0; p < 32 * 32; ++p) {
            const uint8_t* w = &want[(i * 32 * 32 + size_t(p)) * 4];
            drawn += w[3] != 0;
            mismatched += std::memcmp(w, &got[size_t(p) * 4], 4) != 0;
        }
        EXPECT_GT(drawn, 40);
        // Pixel centres on an edge or a texel boundary may round either way.
        if (d.exact) EXPECT_EQ(mismatched, 0);
        else EXPECT_LE(mismatched, drawn / 12) << "of " << drawn;
    }
    EXPECT_TRUE(GR_Texture_Get_NoLoad(id)->pTexture->flags & kTextureResident);
}

TEST_F(TextureGL, TiledAndPartDrawsCoverWhatTheyShould)
{
    // A 4 x 4 texture of one colour, tiled over a 10 x 6 region from x = 1: columns at
    // -3, 1, 5, 9 and rows at -3, 1, 5 cover the region whole.
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
    const int32_t id = GR_Texture_Create_And_Fill(4, 4, red.data(), uint32_t(red.size()), 6, eTextureFlags_None);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    GR_3D_Projection_Ortho(0, 0, 32, 32, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(GR_Texture_Draw_Tiled(id, 0, 0, 1, 1, 1, 1, true, true, 0, 0, 10, 6, 0xFFFFFF, 1.0f));
    Graphics::Flush();
    for (const auto& p : std::vector<std::pair<int, int>>{{0, 0}, {9, 5}, {12, 8}})
        EXPECT_EQ(Pixel(p.first, p.second), 0xFF0000FFu) << p.first << "," << p.second;
    EXPECT_EQ(Pixel(13, 9), 0u) << "beyond the last tile";

    // A part wholly inside the cropped-away border draws nothing and succeeds.
    QFTPageEntry page{0, 0, 4, 4, 6, 6, 4, 4, 16, 16, int16_t(id)};
    glClear(GL_COLOR_BUFFER_BIT);
    g_TrianglesDrawn = 0;
    EXPECT_TRUE(GR_Texture_Draw_Part(&page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    Graphics::Flush();
    EXPECT_EQ(g_TrianglesDrawn, 0);
    // A crop of 0 draws one pixel wide and is stored as 1.
    page.cropWidth = 0;
    EXPECT_TRUE(GR_Texture_Draw(&page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
    EXPECT_EQ(page.cropWidth, 1);
    Graphics::Flush();
    EXPECT_EQ(Pixel(6, 6), 0xFF0000FFu);
    EXPECT_EQ(Pixel(7, 6), 0u);
}

TEST_F(TextureGL, APartOfAPageEntryMapsItsCropOntoTheStoredSize)
{
    // A 4 x 4 texture (texels of a quarter); the part from (1, 1), 2 x 2, of entries
    // stored smaller, at, and larger than their 4 x 4 crop.
    std::vector<uint8_t> red(4 * 4 * 4, 0xFF);
    const int32_t id = GR_Texture_Create_And_Fill(4, 4, red.data(), uint32_t(red.size()), 6, eTextureFlags_None);
    const struct {
        int16_t w, h;
        float u0, v0, u1, v1;
    } cases[] = {{4, 4, 0.25f, 0.25f, 0.75f, 0.75f},
                 {2, 4, 0.125f, 0.25f, 0.375f, 0.75f},
                 {6, 2, 0.375f, 0.125f, 1.125f, 0.375f}};
    for (const auto& c : cases) {
        QFTPageEntry page{0, 0, c.w, c.h, 0, 0, 4, 4, 4, 4, int16_t(id)};
        ASSERT_TRUE(GR_Texture_Draw_Part(&page, 1, 1, 2, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f));
        ASSERT_GE(g_CurrentVertexCount, 6);
        const auto* v = reinterpret_cast<const TexturedVertex*>(SrcVerts) + (g_CurrentVertexCount - 6);
        EXPECT_EQ(v[0].u, c.u0) << c.w << " x " << c.h;
        EXPECT_EQ(v[0].v, c.v0) << c.w << " x " << c.h;
        EXPECT_EQ(v[2].u, c.u1) << c.w << " x " << c.h;
        EXPECT_EQ(v[2].v, c.v1) << c.w << " x " << c.h;
        Graphics::Flush();
    }
}

}  // namespace

namespace {

int32_t TextureFromBytes(const std::vector<uint8_t>& bytes)
{
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(copy, bytes.data(), bytes.size());
    return GR_Texture_Create_From_File(copy, uint32_t(bytes.size()));
}

// A page entry tiled over the view's extent draws once, untiled, while the camera
// drawing is not a 2-D one.
TEST_F(TextureGL, PageEntriesAreNotTiledUnderA3DCamera)
{
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 0xFF;
    const int32_t id = GR_Texture_Create_And_Fill(4, 4, red.data(), uint32_t(red.size()), 6, eTextureFlags_None);
    QFTPageEntry page{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(id)};
    const tagQFRECT savedExtents = g_roomExtents;
    g_roomExtents = {0, 0, 16, 16};
    bool (*const saved)() = g_pActiveCameraIs2D;
    // The batch counts a quad's six vertices; 16 pixels take 4 + 2 tiles a side.
    const struct {
        const char* name;
        bool (*is2D)();
        int vertices;
    } cases[] = {
        {"no camera query", nullptr, 6 * 6 * 6},
        {"a 2-D camera", [] { return true; }, 6 * 6 * 6},
        {"a 3-D camera", [] { return false; }, 6},
    };
    for (const auto& c : cases) {
        g_pActiveCameraIs2D = c.is2D;
        g_TrianglesDrawn = 0;
        EXPECT_TRUE(GR_Texture_Draw_Tiled(&page, 0, 0, 1, 1, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0f)) << c.name;
        Graphics::Flush();
        EXPECT_EQ(g_TrianglesDrawn, c.vertices) << c.name;
    }
    g_pActiveCameraIs2D = saved;
    g_roomExtents = savedExtents;
}

// An entry whose original width or height is 0 has no tile step on that side and draws
// nothing, tiled along either axis: its crop would still give tiles of a size.
TEST_F(TextureGL, PageEntriesOfNoOriginalSizeDrawNoTiles)
{
    std::vector<uint8_t> red(4 * 4 * 4, 0xFF);
    const int32_t id = GR_Texture_Create_And_Fill(4, 4, red.data(), uint32_t(red.size()), 6, eTextureFlags_None);
    const tagQFRECT savedExtents = g_roomExtents;
    g_roomExtents = {0, 0, 16, 16};
    const struct {
        const char* name;
        int16_t originalW, originalH;
        bool htiled, vtiled;
        int vertices;
    } cases[] = {
        {"whole, tiled down", 4, 4, false, true, 6 * 6},
        {"no original width, tiled down", 0, 4, false, true, 0},
        {"no original height, tiled across", 4, 0, true, false, 0},
        {"no original size, tiled both ways", 0, 0, true, true, 0},
    };
    for (const auto& c : cases) {
        QFTPageEntry page{0, 0, 4, 4, 0, 0, 4, 4, c.originalW, c.originalH, int16_t(id)};
        g_TrianglesDrawn = 0;
        EXPECT_TRUE(GR_Texture_Draw_Tiled(&page, 0, 0, 1, 1, 1, 1, c.htiled, c.vtiled, 0, 0, 0, 0, 0xFFFFFF, 1.0f))
            << c.name;
        Graphics::Flush();
        EXPECT_EQ(g_TrianglesDrawn, c.vertices) << c.name;
    }
    g_roomExtents = savedExtents;
}

// A legacy PVR file (52-byte header) of 8 x 8 pixels at 4 bits a pixel.
std::vector<uint8_t> TextureGLPvrFile()
{
    std::vector<uint8_t> pvr(52 + 32);
    const uint32_t words[] = {52, 8, 8, 0, 0, 0, 4};   // header size, height, width, .., bits per pixel
    std::memcpy(pvr.data(), words, sizeof words);
    std::memcpy(pvr.data() + 44, "PVR!", 4);
    for (size_t i = 52; i < pvr.size(); ++i) pvr[i] = uint8_t(i * 37 + 11);
    return pvr;
}

// Level 0 of the record's GL texture, as GL holds it.
std::vector<uint8_t> TextureGLLevel0(const Texture* t)
{
    std::vector<uint8_t> out(size_t(t->width) * size_t(t->height) * 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST_F(TextureGL, CompressedAndUnknownSourcesUploadOnlyWhatGLCanTake)
{
    ASSERT_EQ(g_pUploadPVRTexture, &GLUploadPVRTTexture) << "the platform hands the renderer its PVRTC upload";
    // An ASTC header of 6 x 5 blocks over 10 x 6 pixels, and its four blocks.
    std::vector<uint8_t> astc = {0x13, 0xAB, 0xA1, 0x5C, 6, 5, 1, 10, 0, 0, 6, 0, 0, 1, 0, 0};
    astc.resize(16 + 4 * 16, 0x33);
    std::vector<uint8_t> unknown(32, 0x5A);
    std::vector<uint8_t> raw4(16 + 4 * 4 * 2, 0xF0);
    const uint32_t rawHeader[4] = {0x20574152, 4, 4, 1};   // "RAW ", 4 x 4, kind 1
    std::memcpy(raw4.data(), rawHeader, sizeof rawHeader);
    const std::vector<uint8_t> pvr = TextureGLPvrFile();
    std::vector<uint8_t> shortPvr(pvr.begin(), pvr.end() - 1);
    std::vector<uint8_t> shortRaw(raw4.begin(), raw4.end() - 1);
    const bool s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    const std::vector<uint8_t> dxt5 = ReadFile(std::string(TW_TEST_DATA) + "/images/dds_dxt5.dds");
    const std::vector<uint8_t> shortDds(dxt5.begin(), dxt5.begin() + std::min<size_t>(dxt5.size(), 128 + 128 + 32));
    // A DDS page of BC7 blocks ("DX10", DXGI format 98), 8 x 4: two blocks after the header.
    std::vector<uint8_t> bc7(148 + 2 * 16, 0x44);
    const uint32_t ddsHeader[] = {0x20534444, 124, 0, 4, 8, 0, 0, 1};   // magic, size, flags, height, width, .., mips
    std::memcpy(bc7.data(), ddsHeader, sizeof ddsHeader);
    const uint32_t pixelFormat[] = {32, 4, 0x30315844};                 // at 76: its size, "four CC", "DX10"
    std::memcpy(bc7.data() + 76, pixelFormat, sizeof pixelFormat);
    const uint32_t dxgiBC7 = 98;
    std::memcpy(bc7.data() + 128, &dxgiBC7, 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool uploaded;
        bool mips;                                // generated with mip-mapping on
        const char* message;
    } cases[] = {
        {"ASTC, which GL here cannot take", astc, false, false, ""},
        {"PVRTC decoded on the CPU", pvr, true, false, ""},
        {"PVRTC short of its last byte", shortPvr, false, false, ""},
        {"an unknown magic", unknown, false, false, "FAILED: Unknown texture format. 5a5a5a5a"},
        {"DXT5", ReadFile(std::string(TW_TEST_DATA) + "/images/dds_dxt5.dds"), s3tc, false, ""},
        // Five levels named, two held: the upload stops where the data does.
        {"DXT5 short of its last levels", shortDds, s3tc, false, ""},
        {"BC7 DDS, which only a DXT5 upload takes", bc7, false, false,
         "LoadTextureFromDDS: unsupported compressed format 16\n"},
        {"raw 4-bit pixels", raw4, true, false, ""},
        {"raw pixels short of their last byte", shortRaw, false, false, "FAILED: short RAW texture 4x4\n"},
    };
    // Raw 4-bit pixels never get mip levels, even with mip-mapping on.
    g_States.SetSamplerState(0, eSS_MipEnable, 1);
    g_States.Flush();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        Texture* t = GR_Texture_Get_NoLoad(TextureFromBytes(c.bytes))->pTexture;
        for (int attempt = 0; attempt < 2; ++attempt) {   // a texture without GL storage is tried again
            OutputCapture capture;
            Graphics::SetTexture(0, t);
            EXPECT_EQ(t->glTexture > 0, c.uploaded);
            EXPECT_EQ((t->flags & kTextureResident) != 0, c.uploaded);
            EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
            EXPECT_EQ((t->flags & kTextureMipsGenerated) != 0, c.mips);
        }
        if (c.bytes == raw4) {
            EXPECT_EQ(t->format, 11);
        }
    }
    EXPECT_EQ(GR_Texture_Get_NoLoad(0)->width, 10);   // ASTC's size from its header
    EXPECT_EQ(GR_Texture_Get_NoLoad(0)->height, 6);
}

// A DDS page whose header promises more levels than its data holds uploads the levels
// that are there: 16 x 8 and 8 x 4 of the five, cut before the third.
TEST_F(TextureGL, ADDSPagesLevelsStopWhereItsDataEnds)
{
    if (!epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no DXT5 uploads here";
    std::vector<uint8_t> dds = ReadFile(std::string(TW_TEST_DATA) + "/images/dds_dxt5.dds");
    ASSERT_EQ(dds.size(), 128u + 128 + 32 + 3 * 16);
    dds.resize(128 + 128 + 32);
    Texture* t = GR_Texture_Get_NoLoad(TextureFromBytes(dds))->pTexture;
    Graphics::SetTexture(0, t);
    ASSERT_GT(t->glTexture, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
    std::vector<GLint> widths(3);
    for (int level = 0; level < 3; ++level) glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &widths[size_t(level)]);
    EXPECT_EQ(widths, (std::vector<GLint>{16, 8, 0}));
    Graphics::SetTexture(0, nullptr);
}

// A GL error left before a page's reader is reported under the reader's first label,
// whether the reader then decodes anything or not.
TEST_F(TextureGL, EveryReaderIsCalledBetweenTwoErrorChecks)
{
    const auto page = [](std::initializer_list<uint8_t> magic) {
        std::vector<uint8_t> bytes(magic);
        bytes.resize(64, 0x11);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* label;
    } cases[] = {
        {"GIF", page({'G', 'I', 'F', '8'}), "GLError  #5"},
        {"PNG", page({0x89, 'P', 'N', 'G'}), "GLError  #5"},
        {"QOI", page({'f', 'i', 'o', 'q'}), "GLError  #5"},
        {"JPEG", page({0xFF, 0xD8, 0xFF}), "GLError  #5"},
        {"DDS", page({'D', 'D', 'S', ' '}), "GLError #5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture* t = GR_Texture_Get_NoLoad(TextureFromBytes(c.bytes))->pTexture;
        glGetError();
        glEnable(0x1234);                         // GL_INVALID_ENUM, still pending at the upload
        OutputCapture capture;
        Graphics::SetTexture(0, t);
        EXPECT_NE(capture.Text().find(std::string("OpenGL Error Check: ") + c.label + ": 0x0500\n"), std::string::npos)
            << capture.Text();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// What GL holds of a PVRTC page is the PVRTC decoder's output for the PVR file.
TEST_F(TextureGL, PvrtcPagesHoldTheirCPUDecode)
{
    const std::vector<uint8_t> pvr = TextureGLPvrFile();
    std::vector<uint8_t> expected(8 * 8 * 4);
    ASSERT_TRUE(PVRTDecompressPVRTC(pvr.data() + 52, 32, 0, 8, 8, expected.data()));
    Texture* t = GR_Texture_Get_NoLoad(TextureFromBytes(pvr))->pTexture;
    Graphics::SetTexture(0, t);
    ASSERT_GT(t->glTexture, 0);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 8);
    EXPECT_EQ(t->format, 6);
    EXPECT_EQ(TextureGLLevel0(t), expected);
}

}  // namespace

namespace {

TEST_F(TextureGL, DecodedPNGRowsUploadWithTheirHalvedLevels)
{
    // RGB rows of 5 pixels padded to 16 bytes; the level-0 read-back is tight RGBA.
    const int w = 5, h = 4, stride = 16;
    std::vector<uint8_t> rows(size_t(stride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) rows[size_t(y) * stride + size_t(x)] = uint8_t(y * 40 + x * 7);
    const struct {
        int colourType, bitDepth, stride;
        bool uploaded;
    } cases[] = {{2, 8, stride, true}, {2, 16, stride, false}, {2, 8, 14, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitDepth) + " bits, stride " + std::to_string(c.stride));
        Texture t;
        _PNG_setTexture(&t, c.colourType, w, h, c.stride, c.bitDepth, rows.data());
        EXPECT_EQ(t.glTexture > 0, c.uploaded);
        if (!c.uploaded) continue;
        glBindTexture(GL_TEXTURE_2D, GLuint(t.glTexture));
        std::vector<uint8_t> got(size_t(w) * h * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(got[(size_t(y) * w + size_t(x)) * 4 + size_t(k)],
                              k == 3 ? 255 : rows[size_t(y) * stride + size_t(x) * 3 + size_t(k)]) << x << ", " << y;
        GLint levelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelWidth);
        EXPECT_EQ(levelWidth, 2);                 // 5 x 4 halves once, to 2 x 2
        GLuint name = GLuint(t.glTexture);
        glDeleteTextures(1, &name);
        SetLastTextureDirty();
    }
    EXPECT_EQ(CalculateCompressedFormat(8, 8), 0);
}

}  // namespace
