// Distance-field text on Mesa: which of the three distance-field shaders a font's
// settings select and the uniforms each gets, and a bar drawn with a core, an outline
// and a drop shadow, read back pixel by pixel. The shaders are small ones of this
// test, written to the uniform contract the game's shaders keep.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/text_item_draw.h"
#include "font_gl_fixture.h"
#include "gfx/gfx_chunks.h"

namespace {

// Vertex stage shared by the three shaders. Of the five matrices only element 4 places the vertex;
// colour and texture coordinate pass through unchanged.
constexpr const char* kVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
    "varying vec4 v_col;\nvarying vec2 v_uv;\nuniform mat4 tw_Matrices[5];\n"
    "void main() { v_col = in_Colour; v_uv = in_TextureCoord;"
    " gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }\n";
// Distance 0.5 is the glyph's edge; a coverage ramp one screen pixel wide around each threshold.
constexpr const char* kCommon =
    "#version 120\nvarying vec4 v_col;\nvarying vec2 v_uv;\nuniform sampler2D tw_BaseTexture;\n"
    "uniform vec2 tw_SDF_Dist_UV;\n"
    "float Ramp() { return max(length(fwidth(v_uv) * tw_SDF_Dist_UV) * 0.5, 0.001); }\n"
    "float Cover(float d, float at, float w) { return smoothstep(at - w, at + w, d); }\n";
// Takes no threshold uniform: the edge is fixed at 0.5 and the colour is the vertex's. At
// namespace scope the string outlives every test, so the c_str() pointers handed out in SetUp stay
// valid.
const std::string kPlain = std::string(kCommon) +
                           "void main() { float d = texture2D(tw_BaseTexture, v_uv).a;"
                           " gl_FragColor = vec4(v_col.rgb, v_col.a * Cover(d, 0.5, Ramp())); }\n";
// Layers build from the bottom up: glow, outline, core. Colours are not premultiplied, so Over
// divides by the combined alpha and returns zero when that is zero. White at half coverage over
// opaque red gives alpha 1 and (1, 0.5, 0.5). The vertex colour tints only the core, while its
// alpha fades the whole stack.
const std::string kEffects =
    std::string(kCommon) +
    "uniform float tw_SDF_DrawGlow;\nuniform vec2 tw_SDF_Glow_MinMax;\nuniform vec4 tw_SDF_Glow_Col;\n"
    "uniform float tw_SDF_DrawOutline;\nuniform float tw_SDF_Outline_Thresh;\nuniform vec4 tw_SDF_Outline_Col;\n"
    "uniform float tw_SDF_Core_Thresh;\nuniform vec4 tw_SDF_Core_Col;\n"
    "vec4 Over(vec4 top, vec4 under) { float a = top.a + under.a * (1.0 - top.a);"
    " return a > 0.0 ? vec4((top.rgb * top.a + under.rgb * under.a * (1.0 - top.a)) / a, a) : vec4(0.0); }\n"
    "void main() { float d = texture2D(tw_BaseTexture, v_uv).a; float w = Ramp(); vec4 c = vec4(0.0);\n"
    " if (tw_SDF_DrawGlow > 0.5) c = vec4(tw_SDF_Glow_Col.rgb,"
    " tw_SDF_Glow_Col.a * smoothstep(tw_SDF_Glow_MinMax.x, tw_SDF_Glow_MinMax.y, d));\n"
    " if (tw_SDF_DrawOutline > 0.5) c = Over(vec4(tw_SDF_Outline_Col.rgb,"
    " tw_SDF_Outline_Col.a * Cover(d, tw_SDF_Outline_Thresh, w)), c);\n"
    " c = Over(vec4(tw_SDF_Core_Col.rgb * v_col.rgb, tw_SDF_Core_Col.a * Cover(d, tw_SDF_Core_Thresh, w)), c);\n"
    " gl_FragColor = vec4(c.rgb, c.a * v_col.a); }\n";
// The shadow's colour comes from the uniform; of the vertex colour only the alpha counts. One
// smoothstep between the two limits makes the soft edge, with no screen-pixel ramp.
const std::string kBlur =
    std::string(kCommon) +
    "uniform vec2 tw_SDF_Blur_MinMax;\nuniform vec4 tw_SDF_Blur_Col;\n"
    "void main() { float d = texture2D(tw_BaseTexture, v_uv).a;"
    " float a = smoothstep(tw_SDF_Blur_MinMax.x, tw_SDF_Blur_MinMax.y, d);"
    " gl_FragColor = vec4(tw_SDF_Blur_Col.rgb, tw_SDF_Blur_Col.a * a * v_col.a); }\n";

class SdfText : public FontGL {
protected:
    void SetUp() override
    {
        FontGL::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it touches GL.
        if (IsSkipped()) return;
        AddSdfShader("__qf_sdf_shader", kPlain.c_str(), 0);
        AddSdfShader("__qf_sdf_effect_shader", kEffects.c_str(), 1);
        AddSdfShader("__qf_sdf_blur_shader", kBlur.c_str(), 2);
        // A negative program index means the shader did not build. The assertion ends SetUp, so
        // the test body does not run, and the error text is read only on failure.
        for (int i = 0; i < 3; ++i) ASSERT_GE(GetShader(i)->m_ProgramIndex, 0) << *GetShader(i)->m_ErrorText;
        Font_Setup_SDF_Shader();
        m_id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
        ASSERT_GE(m_id, 0);
        m_font = Font_Data(m_id);
        m_font->EnableSDFRendering(true);
    }
    void TearDown() override
    {
        // The base goes first, so that the lookup after it runs when the shaders are already gone.
        FontGL::TearDown();
        Font_Setup_SDF_Shader();                  // forgets the shaders the batch reset freed
    }
    static void AddSdfShader(const char* name, const char* pixel, int slot)
    {
        // Only entries 2 and 3 are filled, with the vertex and pixel sources; the remaining ones
        // are null.
        const char* sources[8] = {nullptr, nullptr, kVertex, pixel};
        AddShader(name, 1, sources, nullptr, nullptr, 0, nullptr, slot);
    }
    // Uniform values belong to the program object, so they can be read after the text is drawn and
    // the shader is no longer active. n must be no less than the uniform's component count, or GL
    // writes past the vector. A name that is not an active uniform leaves the -99 filler in place,
    // which fails the comparison.
    static std::vector<float> Uniform(const char* shader, const char* name, int n)
    {
        const GLSLShader* s = Shader_Get(GetShader(Shader_Find(shader))->m_ProgramIndex);
        std::vector<float> out(size_t(n), -99.0f);
        glGetUniformfv(GLuint(s->m_Program), glGetUniformLocation(GLuint(s->m_Program), name), out.data());
        return out;
    }
    int32_t m_id = -1;
    CFontTW* m_font = nullptr;
};

TEST_F(SdfText, TheFontsSettingsChooseTheShaderAndItsUniforms)
{
    FontEffectParams& p = m_font->m_EffectParams;
    p.outlineDistance = 2.0f;
    p.dropShadowSoftness = 4.0f;
    struct Case {
        bool effects, shadow, shadowPass;
        const char* shader;
    };
    // The blur shader needs effects, shadow and shadow pass together. The first row shows that
    // without effects the other two flags change nothing.
    const Case cases[] = {
        {false, true, true, "__qf_sdf_shader"},
        {true, false, true, "__qf_sdf_effect_shader"},
        {true, true, false, "__qf_sdf_effect_shader"},
        {true, true, true, "__qf_sdf_blur_shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shader) + (c.shadowPass ? " shadow pass" : ""));
        p.enabled = c.effects;
        p.dropShadowEnable = c.shadow;
        // Starts from 0, so both the switch to 1 and the return to 0 can be seen.
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        Font_Start_Rendering_SDF(m_font, c.shadowPass, nullptr);
        ASSERT_NE(g_ActiveUserShader, nullptr);
        EXPECT_STREQ(g_ActiveUserShader->m_Name, c.shader);
        EXPECT_EQ(g_States.GetSamplerState(0, eSS_MinFilter), 1u);   // linear while the field is drawn
        Font_End_Rendering_SDF();
        EXPECT_EQ(g_ActiveUserShader, nullptr);
        EXPECT_EQ(g_States.GetSamplerState(0, eSS_MinFilter), 0u);
    }
    // Spread 8 on a 1024-texel cache: distance scale 0.4 / 8 * 1024; thresholds from
    // 0.5 by 1 / 16 a pixel, limited to 0.001 .. 0.9999 (the blur's upper end is not).
    const float uv = 0.4f / 8.0f * float(GR_Texture_Get_NoLoad(m_font->m_TextureID)->textureWidth);
    // For a width of 1024 uv is 51.2. The width is read from the font's texture, so the expected
    // value follows the cache's size.
    EXPECT_EQ(Uniform("__qf_sdf_shader", "tw_SDF_Dist_UV", 2), (std::vector<float>{uv, uv}));
    // Each uniform holds what the last case using its shader left there. The outline of 2 pixels
    // gives 0.5 - 2 / 16 = 0.375, which a float holds exactly, so plain equality works.
    EXPECT_EQ(Uniform("__qf_sdf_effect_shader", "tw_SDF_Outline_Thresh", 1)[0], 0.375f);
    EXPECT_EQ(Uniform("__qf_sdf_effect_shader", "tw_SDF_Core_Thresh", 1)[0], 0.5f);
    // The glow settings keep their defaults; the lower end rests on the 0.001 limit.
    EXPECT_EQ(Uniform("__qf_sdf_effect_shader", "tw_SDF_Glow_MinMax", 2), (std::vector<float>{0.001f, 0.5f}));
    EXPECT_EQ(Uniform("__qf_sdf_effect_shader", "tw_SDF_Outline_Col", 4), (std::vector<float>{1, 1, 1, 1}));
    // The softness of 4 is split evenly about the edge: 0.5 minus and plus 2 / 16.
    EXPECT_EQ(Uniform("__qf_sdf_blur_shader", "tw_SDF_Blur_MinMax", 2), (std::vector<float>{0.375f, 0.625f}));

    // Under a user's shader the text keeps it.
    Shader_Set(GetShader(1));
    FlushShader();
    Font_Start_Rendering_SDF(m_font, false, nullptr);
    EXPECT_EQ(g_ActiveUserShader, GetShader(1));
    // The last case left effects and drop shadow both on, so only the user's shader can make this
    // false.
    EXPECT_FALSE(Font_Should_Render_Drop_Shadow(m_font, nullptr));
    Font_End_Rendering_SDF();
    EXPECT_EQ(g_ActiveUserShader, GetShader(1));
    // Leaves no user shader set for the teardown, which frees the shaders, or for later tests.
    Shader_Set(nullptr);
    FlushShader();
}

// An 'l' at 12 points is a bar under 2 pixels wide: white core, red outline 2 pixels
// out, a green shadow 6 pixels to the right drawn first, black beyond.
TEST_F(SdfText, OutlineAndDropShadowSurroundTheCore)
{
    FontEffectParams& p = m_font->m_EffectParams;
    p.enabled = true;
    p.outlineEnable = true;
    p.outlineDistance = 2.0f;
    p.outlineColour = 0xFF0000FFu;                // red
    p.dropShadowEnable = true;
    p.dropShadowOffsetX = 6.0f;
    p.dropShadowColour = 0xFF00FF00u;             // green
    GR_Text_Set_Font(m_id);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    GR_Text_Draw(20, 4, "l", -1, -1);
    // Submits the batched quads; the pixels read below would otherwise lack the text.
    Graphics::Flush();
    EXPECT_EQ(g_ActiveUserShader, nullptr);

    // The core: the whitest pixel of the row halfway down the white stem.
    const auto least = [](uint32_t c) { return int(std::min({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF})); };
    // A pixel's smallest channel is high only near white: pure red or green scores 0, so outline
    // and shadow never count as core. Rows are visited downwards, so the last hit is the bottom.
    int top = -1, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (least(Pixel(x, y)) >= 240) {
                if (top < 0) top = y;
                bottom = y;
            }
    // Has to stop here: with nothing found, cy would be -1, a row outside the picture.
    ASSERT_GE(top, 0) << "no white core";
    const int cy = (top + bottom) / 2;
    int cx = 0;
    // The strict comparison keeps the leftmost of equally white pixels.
    for (int x = 1; x < kW; ++x)
        if (least(Pixel(x, cy)) > least(Pixel(cx, cy))) cx = x;
    EXPECT_GT(bottom - top, 8);
    EXPECT_GT(cx, 20);
    // Allows 16 levels of difference in each colour channel and ignores the top byte. The casts to
    // int keep the subtraction from wrapping below zero.
    const auto near = [&](int x, uint32_t want) {
        const uint32_t c = Pixel(x, cy);
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(c >> shift & 0xFF) - int(want >> shift & 0xFF)) > 16) return false;
        return true;
    };
    EXPECT_TRUE(near(cx - 2, 0xFF0000)) << "outline left of the core";
    EXPECT_TRUE(near(cx + 2, 0xFF0000)) << "outline right of the core";
    // The stem's half width is under 1 pixel and the outline adds 2, so 5 to the right is already
    // clear of the outline and shows the shadow alone.
    EXPECT_TRUE(near(cx + 5, 0x00FF00) && near(cx + 6, 0x00FF00)) << "shadow, drawn first, 6 to the right";
    EXPECT_TRUE(near(cx + 10, 0) && near(cx - 6, 0)) << "nothing further out";
}

// A text item drawn with an effect block of its own takes that block's drop shadow, not
// the font's; with none it takes the font's.
TEST_F(SdfText, ATextItemsEffectsReplaceTheFonts)
{
    FontEffectParams shadow;
    shadow.enabled = true;
    shadow.dropShadowEnable = true;
    shadow.dropShadowOffsetX = 6.0f;
    shadow.dropShadowColour = 0xFF00FF00u;        // green
    // Differs from shadow in the one flag; effects stay enabled in both.
    FontEffectParams plain = shadow;
    plain.dropShadowEnable = false;
    // A null given means the item brings no block of its own. The first and last rows set item and
    // font against each other, so the result tells whose block was used.
    struct Case {
        const char* what;
        bool fontsShadow;
        FontEffectParams* given;
        bool green;
    } cases[] = {
        {"the item's shadow over a plain font", false, &shadow, true},
        {"the font's shadow", true, nullptr, true},
        {"no shadow over the font's", true, &plain, false},
    };
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_font->m_EffectParams = c.fontsShadow ? shadow : plain;
        // Wipes the case before, whose green pixels would otherwise be counted again.
        glClear(GL_COLOR_BUFFER_BIT);
        DrawTextItem("l", m_id, 0xFFFFFF, 1.0f, 100, 100, 0, false, 0, 0, 0, 0, c.given, false);
        Graphics::Flush();
        int green = 0, white = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t p = Pixel(x, y);
                const int r = int(p & 0xFF), g = int(p >> 8 & 0xFF), b = int(p >> 16 & 0xFF);
                // Red and blue are held to the same limits in both counts, so their order within
                // the pixel does not matter.
                if (g > 200 && r < 60 && b < 60) ++green;
                if (r > 200 && g > 200 && b > 200) ++white;
            }
        // Guards the row that expects no green, which an empty picture would also satisfy.
        EXPECT_GT(white, 0) << "the core";
        EXPECT_EQ(green > 0, c.green) << green << " green pixels";
    }
}

}  // namespace
