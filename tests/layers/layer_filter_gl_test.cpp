// Filters on Mesa: a tint and a 3 x 3 box blur, with shaders of our own, run by the
// filter host over a surface of 4 x 4 blocks, compared with numpy's application of
// the same filters (tests/data/layers/make_filter_table.py).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/effect_defs.h"
#include "draw/effect_instance.h"
#include "draw/effects_manager.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gfx_chunks.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/shader_assets.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "platform/os/display_size.h"
#include "runner/event_state.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

#include "data/layers/filter_table.inc"

// The vertex stage for every filter in these tests: it moves the corners by the fifth matrix of
// tw_Matrices and hands the texture coordinate on, so a pixel shader only has to sample v_uv.
constexpr const char* kVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
    "varying vec4 v_col;\nvarying vec2 v_uv;\nuniform mat4 tw_Matrices[5];\n"
    "void main() { v_col = in_Colour; v_uv = in_TextureCoord;"
    " gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }\n";
// Scales each colour channel by its own factor and leaves alpha as it was, so factors of 1, 1, 1
// give the source back.
constexpr const char* kTintPixel =
    "#version 120\nvarying vec2 v_uv;\nuniform sampler2D tw_BaseTexture;\nuniform float g_Tint[3];\n"
    "void main() { vec4 c = texture2D(tw_BaseTexture, v_uv);"
    " gl_FragColor = vec4(c.r * g_Tint[0], c.g * g_Tint[1], c.b * g_Tint[2], c.a); }\n";
// Averages the pixel and its eight neighbours. The offsets are whole texels only if the host sends
// tw_pSurfaceTexelSize for the surface being sampled; left at zero, all nine samples would hit the
// same pixel and the output would equal the input.
constexpr const char* kBlurPixel =
    "#version 120\nvarying vec2 v_uv;\nuniform sampler2D tw_BaseTexture;\nuniform vec2 tw_pSurfaceTexelSize;\n"
    "void main() { vec4 sum = vec4(0.0);\n"
    " for (int dy = -1; dy <= 1; ++dy) for (int dx = -1; dx <= 1; ++dx)\n"
    "  sum += texture2D(tw_BaseTexture, v_uv + vec2(float(dx), float(dy)) * tw_pSurfaceTexelSize);\n"
    " gl_FragColor = sum / 9.0; }\n";

// Builds enough of the graphics runtime on the GL test context for the filter host to run: the
// target stack, two shaders, two effect definitions and a current draw event. All of this is
// global state, so whatever SetUp changes, TearDown must put back or free for the next test.
class LayerFilters : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        MakeGlobalRoot();
        {
            OutputCapture quiet;
            GetOpenGLInfo();
        }
        InitTextureResources();
        initRenderBufferStack();
        // The bottom entry of the target stack has to name the test's own framebuffer, because
        // resetting the last surface target returns to whatever that entry holds.
        currentRenderBufferEntry()->framebuffer = int32_t(m_framebuffer);
        Graphics::SaveRenderTarget();             // as a frame's start does
        g_RenderTargetActive = 1;
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        g_currSurfID = 0;
        AddFilterShader("tint_shader", kTintPixel, 0);
        AddFilterShader("blur_shader", kBlurPixel, 1);
        // A negative program index means the shader did not build, so the test stops here and
        // shows the error text instead of failing later on wrong pixels.
        for (int i = 0; i < 2; ++i) ASSERT_GE(GetShader(i)->m_ProgramIndex, 0) << *GetShader(i)->m_ErrorText;
        // The definitions name no shader; the two shaders added above carry the effect's name
        // followed by _shader. The defaults of 1 make an unset tint change nothing, so a test must
        // set g_Tint to see an effect.
        g_EffectsManager.AddEffectInfo(
            "tint", "{\"name\": \"tint\", \"type\": \"filter\", \"parameters\": [{\"name\": \"g_Tint\", \"type\": "
                    "\"float\", \"elements\": 3, \"defaults\": [1, 1, 1]}]}");
        g_EffectsManager.AddEffectInfo("blur", "{\"name\": \"blur\", \"type\": \"filter\"}");
        // Saved because the filter runs only in the draw event, which the tests have to pretend is
        // current.
        m_event = {Current_Event_Type, Current_Event_Number};
        Current_Event_Type = 8;                   // the draw event
        Current_Event_Number = 0;
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Current_Event_Type = m_event.first;
        Current_Event_Number = m_event.second;
        while (StackSP > 0) QFTWS_surface_reset_target();
        // The effects go first, while the surfaces in their pool still exist; GR_Surface_FreeAll
        // then frees what is left, including surfaces that the tests created and never freed.
        g_EffectsManager.Clean();
        GR_Surface_FreeAll();
        // The framebuffer bound until now may have belonged to a freed surface.
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        FreeTextureResources();
        FreeEveryObject();
        EffectInfo_Clear();
        Shader_FreeAll();
        GLBatch::TearDown();
    }
    static void AddFilterShader(const char* name, const char* pixel, int slot)
    {
        // Only the third and fourth entries are filled, with the GLSL vertex and pixel sources;
        // the remaining four are null by aggregate initialisation.
        const char* sources[8] = {nullptr, nullptr, kVertex, pixel};
        AddShader(name, 1, sources, nullptr, nullptr, 0, nullptr, slot);
    }

    // A surface holding the source blocks, made the target.
    int32_t SourceSurface()
    {
        // The new surface stays pushed as the target when this returns, so the pixel reads that
        // follow see it. The caller resets the target, or leaves it to the loop in TearDown.
        const int32_t id = GR_Surface_Create(kFilterSize, kFilterSize, -1, 6);
        EXPECT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
        // With blending off the stored bytes are exactly the vertex colours, which the
        // zero-difference checks depend on.
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        for (int by = 0; by < kFilterSize / 4; ++by)
            for (int bx = 0; bx < kFilterSize / 4; ++bx) {
                const uint8_t* c = kSourcePixels[by * 4][bx * 4];
                // The table holds red, green, blue, while the vertex colour has red in the lowest
                // byte and alpha in the highest: 0x10, 0x20, 0x30 becomes 0xFF302010.
                const uint32_t colour = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
                const float x0 = float(bx * 4), y0 = float(by * 4), x1 = x0 + 4, y1 = y0 + 4;
                // Two triangles per block, six vertices of 16 bytes each, with no texture.
                auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 6));
                v[0] = {x0, y0, 0, colour};
                v[1] = {x1, y0, 0, colour};
                v[2] = {x0, y1, 0, colour};
                v[3] = {x1, y0, 0, colour};
                v[4] = {x1, y1, 0, colour};
                v[5] = {x0, y1, 0, colour};
            }
        // The vertices are only queued until now; glReadPixels called before the flush would miss
        // them.
        Graphics::Flush();
        return id;
    }

    // The worst channel difference from the table over the surface that is the target,
    // rows read top first; `inner` leaves out the outermost ring of pixels.
    static int WorstDifference(const uint8_t (&want)[16][16][3], bool flipRows, bool inner)
    {
        std::vector<uint8_t> rgba(size_t(kFilterSize) * kFilterSize * 4);
        glReadPixels(0, 0, kFilterSize, kFilterSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int worst = 0;
        const int from = inner ? 1 : 0, to = inner ? kFilterSize - 1 : kFilterSize;
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x) {
                // For a flipped read the last row in memory is the top one: with 16 rows, y 0
                // reads row 15 and y 15 reads row 0.
                const int row = flipRows ? kFilterSize - 1 - y : y;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(rgba[(size_t(row) * kFilterSize + size_t(x)) * 4 + size_t(c)]) -
                                                         int(want[y][x][c])));
            }
        return worst;
    }

    std::pair<int32_t, int32_t> m_event;
    RaisedErrors m_tables;
};

// The orientation of the read-back rows: the source blocks as drawn.
bool RowsFlipped()
{
    // Compares just the red and green of the first pixel in memory with the table's top left. It
    // must run on the unfiltered source, since a filter would change that pixel and look like a
    // flip.
    std::vector<uint8_t> rgba(size_t(kFilterSize) * kFilterSize * 4);
    glReadPixels(0, 0, kFilterSize, kFilterSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba[0] != kSourcePixels[0][0][0] || rgba[1] != kSourcePixels[0][0][1];
}

TEST_F(LayerFilters, WholeTargetFiltersMatchNumpy)
{
    const struct {
        const char* effect;
        const uint8_t (*want)[16][16][3];
        bool inner;                               // the blur's edges depend on the sampler's clamp
        int tolerance;
    } cases[] = {{"tint", &kTintedPixels, false, 1}, {"blur", &kBlurredPixels, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        EffectInstance* instance = g_EffectsManager.CreateNewEffectInstance(c.effect);
        ASSERT_NE(instance, nullptr);
        if (std::string(c.effect) == "tint") {
            // The factors come from the same table as the expected pixels, so both sides apply the
            // same tint.
            float tint[3] = {kTint[0], kTint[1], kTint[2]};
            instance->SetParam("g_Tint", 1, 3, tint);
        }
        auto* host = static_cast<FilterHost*>(instance->m_pEffectObj);
        const int32_t surface = SourceSurface();
        const bool flipped = RowsFlipped();
        // The unfiltered surface must match exactly first; otherwise a later difference could come
        // from the drawing or the row order and not from the filter.
        ASSERT_EQ(WorstDifference(kSourcePixels, flipped, false), 0);
        host->LayerBegin();                       // whole-target: nothing to begin
        host->LayerEnd();
        // The result is written back into the surface the layer was drawn to, and that surface is
        // still the target, so the next read sees the filtered pixels.
        EXPECT_EQ(QFTWS_surface_get_target(), surface);
        EXPECT_LE(WorstDifference(*c.want, flipped, c.inner), c.tolerance);
        QFTWS_surface_reset_target();
        // The output surface went back to the pool.
        EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 1);
    }
}

// In single-layer mode on the screen the layer is drawn into the temporary surface with
// the projection it had, the screen's y flip undone the way the camera applies it (y's
// column negated), so that even an off-centre projection lands where it would have.
TEST_F(LayerFilters, SingleLayersUndoTheScreensFlipOfTheProjection)
{
    EffectInstance* instance = g_EffectsManager.CreateNewEffectInstance("blur");
    ASSERT_NE(instance, nullptr);
    auto* host = static_cast<FilterHost*>(instance->m_pEffectObj);
    RValue on;
    SetReal(&on, 1.0);
    // This switch makes LayerBegin redirect the layer's drawing to a temporary surface; without it
    // LayerBegin does nothing and m_tempSurface stays -1.
    host->Add("twAffectsSingleLayerOnly", on, 0);
    CCameraManager* const savedCM = g_CM;
    g_CM = new CCameraManager;
    CCamera* camera = g_CM->CreateCamera();
    g_CM->SetActiveCamera(camera);
    camera->ApplyMatrices();                      // built, so that it keeps what it is given
    const int deviceW = g_DeviceWidth, deviceH = g_DeviceHeight;
    g_DeviceWidth = g_DeviceHeight = kSize;
    ASSERT_EQ(g_RenderTargetActive, 1);
    float proj[16];
    // Sixteen different values, 0.5 to 15.5, so a transposed matrix or a negated row in place of a
    // column cannot pass.
    for (int i = 0; i < 16; ++i) proj[i] = 0.5f + float(i);
    Graphics::SetMatrix(eMatrix_Projection, proj);
    host->LayerBegin();
    ASSERT_NE(host->m_tempSurface, -1);
    float drawing[16];
    Graphics::GetMatrix(eMatrix_Projection, drawing);
    // Elements 1, 5, 9 and 13 change sign, for example 1.5 to -1.5 and 13.5 to -13.5; the other
    // twelve stay as they were.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(drawing[i], i % 4 == 1 ? -proj[i] : proj[i]) << i;
    host->LayerEnd();
    EXPECT_EQ(g_RenderTargetActive, 1);
    g_DeviceWidth = deviceW;
    g_DeviceHeight = deviceH;
    delete g_CM;
    g_CM = savedCM;
}

// g_RenderTargetActive is -1 while a surface is the target and 1 on the screen. Popping b uncovers
// a, so the value must stay -1; only the second pop, which empties the stack, brings back 1.
TEST_F(LayerFilters, APoppedTargetOverASurfaceIsStillASurface)
{
    const int32_t a = GR_Surface_Create(8, 8, -1, 6), b = GR_Surface_Create(8, 8, -1, 6);
    const struct {
        bool push;
        int32_t surface;
        int32_t active;                           // g_RenderTargetActive after the step
    } steps[] = {{true, a, -1}, {true, b, -1}, {false, -1, -1}, {false, -1, 1}};
    for (const auto& s : steps) {
        if (s.push) ASSERT_TRUE(QFTWS_surface_set_target_ext(0, s.surface, -1));
        else ASSERT_TRUE(QFTWS_surface_reset_target());
        EXPECT_EQ(g_RenderTargetActive, s.active) << (s.push ? "push " : "pop ") << s.surface;
    }
}

// LayerEnd filters only during a draw event. The blur would visibly change the block edges, so an
// exact match with the source shows that nothing was drawn.
TEST_F(LayerFilters, OutsideTheDrawEventTheLayerIsLeftAlone)
{
    EffectInstance* instance = g_EffectsManager.CreateNewEffectInstance("blur");
    ASSERT_NE(instance, nullptr);
    SourceSurface();
    const bool flipped = RowsFlipped();
    Current_Event_Type = 3;                       // the step event
    static_cast<FilterHost*>(instance->m_pEffectObj)->LayerEnd();
    EXPECT_EQ(WorstDifference(kSourcePixels, flipped, false), 0);
}

// The host forgets its temporary surface at the layer's end even when the layer left
// another surface set as the target.
TEST_F(LayerFilters, ASingleLayerEndsItsTemporarySurfaceWhateverTheLayerLeftSet)
{
    EffectInstance* instance = g_EffectsManager.CreateNewEffectInstance("blur");
    ASSERT_NE(instance, nullptr);
    auto* host = static_cast<FilterHost*>(instance->m_pEffectObj);
    RValue on;
    SetReal(&on, 1.0);
    host->Add("twAffectsSingleLayerOnly", on, 0);
    SourceSurface();
    // Taken after SourceSurface has pushed its own entry. From depth d, LayerBegin goes to d + 1,
    // the stray target to d + 2, and LayerEnd back to d + 1.
    const int depth = StackSP;
    host->LayerBegin();
    ASSERT_NE(host->m_tempSurface, -1);
    const int32_t left = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, left, -1));   // never reset by the layer
    host->LayerEnd();
    EXPECT_EQ(host->m_tempSurface, -1);
    EXPECT_EQ(StackSP, depth + 1) << "the layer's end pops one entry, the layer's own";
}

// A sampler parameter the shader has no sampler for still sends its size uniforms.
TEST_F(LayerFilters, ASamplerTheShaderLacksStillSendsItsSize)
{
    // The size uniform has to feed the output colour: a GLSL compiler may drop an unused uniform,
    // and its location would then be -1 with nothing to read back.
    constexpr const char* kSizePixel =
        "#version 120\nvarying vec2 v_uv;\nuniform sampler2D tw_BaseTexture;\nuniform vec2 g_PicDimensions;\n"
        "void main() { gl_FragColor = texture2D(tw_BaseTexture, v_uv) + vec4(g_PicDimensions, 0.0, 0.0); }\n";
    AddFilterShader("size_shader", kSizePixel, 2);
    ASSERT_GE(GetShader(2)->m_ProgramIndex, 0) << *GetShader(2)->m_ErrorText;
    g_EffectsManager.AddEffectInfo(
        "size", "{\"name\": \"size\", \"type\": \"filter\", \"parameters\": [{\"name\": \"g_Pic\", \"type\": "
                "\"sampler\", \"elements\": 1}]}");
    EffectInstance* instance = g_EffectsManager.CreateNewEffectInstance("size");
    ASSERT_NE(instance, nullptr);
    auto* host = static_cast<FilterHost*>(instance->m_pEffectObj);
    // The sprite needs only a frame count and a size, as no picture is ever sampled. Width and
    // height differ so that swapped values would show.
    const int sprite = Sprite_AddEmpty(nullptr);
    Sprite_Data(sprite)->i_numb = 1;
    Sprite_Data(sprite)->i_width = 6;
    Sprite_Data(sprite)->i_height = 4;
    RValue pic = MakeRef(REF_SPRITE, sprite);
    host->Add("g_Pic", pic, 0);
    SourceSurface();
    host->LayerEnd();
    // Uniform values stay in the program object after the draw, so what the host sent can be read
    // back from GL itself.
    const GLuint program = GLuint(g_Shaders[size_t(GetShader(2)->m_ProgramIndex)]->m_Program);
    GLfloat size[2] = {0, 0};
    glGetUniformfv(program, glGetUniformLocation(program, "g_PicDimensions"), size);
    EXPECT_EQ(size[0], 6.0f);
    EXPECT_EQ(size[1], 4.0f);
    FINALIZE_Sprite_Main();
}

// Follows the pool through its life: a released surface is kept for a request of the same size,
// and is freed only after it has sat idle through enough room steps. A surface never released is
// not freed by stepping.
TEST_F(LayerFilters, TemporarySurfacesAreReusedAndFreedAfterTwoIdleSteps)
{
    const int32_t a = g_EffectsManager.AcquireTempSurface(32, 24);
    const int32_t b = g_EffectsManager.AcquireTempSurface(32, 24);
    EXPECT_NE(a, b);
    g_EffectsManager.ReleaseTempSurface(a);
    g_EffectsManager.ReleaseTempSurface(b);
    EXPECT_EQ(g_EffectsManager.AcquireTempSurface(32, 24), a);   // first in pool order
    // b is free and larger than needed, yet a third surface is made. It is never released here, so
    // it is the one that outlives the steps below.
    EXPECT_NE(g_EffectsManager.AcquireTempSurface(16, 24), b);   // only the exact size
    g_EffectsManager.ReleaseTempSurface(a);
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 3);
    g_EffectsManager.StepEffectsForRoom(nullptr);   // no room: nothing stepped, nothing freed
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 3);
    // An empty room is enough: the idle count advances with the step and not with any layer.
    CRoom room;
    for (int step = 0; step < 3; ++step) g_EffectsManager.StepEffectsForRoom(&room);
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 1);            // the one still in use
    EXPECT_TRUE(GR_Surface_Exists(a) == false && GR_Surface_Exists(b) == false);
}

// The pool keeps records by surface id, and a surface can be freed without the pool being told. It
// must therefore check that a recorded surface still exists before handing it out.
TEST_F(LayerFilters, AStrayReleaseWarnsAndASurfaceFreedElsewhereIsNeverHandedOut)
{
    OutputCapture out;
    const int32_t a = g_EffectsManager.AcquireTempSurface(8, 8);
    g_EffectsManager.ReleaseTempSurface(a);
    // Drops anything printed so far, so the id found below can only come from the second release.
    OutputCapture::Clear();
    g_EffectsManager.ReleaseTempSurface(a);
    EXPECT_NE(OutputCapture::Text().find(std::to_string(a)), std::string::npos) << OutputCapture::Text();
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 1);

    GR_Surface_Free(a, false);
    const int32_t b = g_EffectsManager.AcquireTempSurface(8, 8);
    EXPECT_NE(b, a);
    // The dead record still counts beside b until the cleanup runs; b is in use, so the cleanup
    // keeps it.
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 2);
    g_EffectsManager.CleanupOldTempSurfaces();
    EXPECT_EQ(g_EffectsManager.TempSurfaceCount(), 1) << "the freed surface's record is dropped";
    g_EffectsManager.ReleaseTempSurface(b);
}

}  // namespace
