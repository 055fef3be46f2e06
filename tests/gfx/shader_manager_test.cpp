// The shader manager and the built-in variations on Mesa's GLSL compiler: every
// variation builds with empty logs, the choice of variation per draw, fog and alpha
// test read back as pixels against their formulas, what discovery finds in a program,
// failures, and rebuilding after a release.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch_gl_context.h"
#include "gfx/render_state.h"
#include "gfx/shader_load.h"
#include "support/output_capture.h"

namespace {

// The info log of a shader object or, with `program`, of a program object.
std::string InfoLog(GLuint name, bool program)
{
    // n starts at zero, so a query that writes nothing yields an empty string. GL counts the
    // terminating NUL in the length, and reports zero when there is no log.
    GLint n = 0;
    program ? glGetProgramiv(name, GL_INFO_LOG_LENGTH, &n) : glGetShaderiv(name, GL_INFO_LOG_LENGTH, &n);
    std::string log(size_t(n > 0 ? n : 0), '\0');
    if (n > 0 && program) glGetProgramInfoLog(name, n, nullptr, log.data());
    if (n > 0 && !program) glGetShaderInfoLog(name, n, nullptr, log.data());
    // Going through c_str() cuts the string at the first NUL. Returning log itself would keep the
    // counted terminator as a character, and a comparison with "" or with a literal would fail.
    return log.c_str();
}

// This stage writes gl_Position and no varyings, so a pixel stage that reads a varying compiles on
// its own but cannot link against it. The linker test depends on that.
constexpr const char* kPlainVertex =
    "#version 120\nattribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";

// A program of the plain vertex stage and this pixel stage; its index.
int AddProgram(const char* pixel, std::string* error = nullptr, bool* flag = nullptr)
{
    return Shader_Add(kPlainVertex, pixel, error, flag, 0, nullptr);
}

// The program the last draw ran.
GLint CurrentProgram()
{
    // glUseProgram's binding outlasts the draw, so asking after a flush tells which program that
    // flush used.
    GLint p = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

using ShaderVariations = GLBatch;

TEST_F(ShaderVariations, AllTwentyEightCompileAndLinkWithEmptyLogs)
{
    // A slot is a position in g_ShaderVariations. The entry there is an index into the manager's
    // programs, which Shader_Get turns into the record holding the GL names.
    for (int slot = 0; slot < kShaderVariations; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const GLSLShader* s = Shader_Get(g_ShaderVariations[slot]);
        ASSERT_NE(s, nullptr);
        GLint linked = GL_FALSE;
        glGetProgramiv(GLuint(s->m_Program), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_EQ(InfoLog(GLuint(s->m_VertexShader), false), "");
        EXPECT_EQ(InfoLog(GLuint(s->m_PixelShader), false), "");
        EXPECT_EQ(InfoLog(GLuint(s->m_Program), true), "");
    }
}

TEST_F(ShaderVariations, TheVariationFollowsLayoutAndStates)
{
    // Expected slots are a base plus state bits: 0 textured, 4 normals unlit, 8 untextured, 12
    // lit; fog adds 1 and alpha test 2. So untextured with alpha test is 8 + 2 = 10. Lit layouts
    // add a step for the number of light slots: 3 points with 1 direction needs four and adds 8,
    // eight directions add 12, and none, or one of each kind, adds 0.
    const struct {
        const char* name;
        int format;
        bool fog, alphaTest, lighting;
        int pointLights, dirLights;
        int slot;
    } cases[] = {
        {"textured", 24, false, false, false, 0, 0, 0},
        {"textured with fog", 24, true, false, false, 0, 0, 1},
        {"textured with both", 24, true, true, false, 0, 0, 3},
        {"untextured alpha test", 16, false, true, false, 0, 0, 10},
        {"normals unlit", 36, false, false, false, 0, 0, 4},
        {"lit, no lights", 36, false, false, true, 0, 0, 12},
        {"lit, 3 point 1 direction", 36, true, false, true, 3, 1, 12 + 1 + 8},
        {"lit, 8 lights", 36, false, true, true, 0, 8, 12 + 2 + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kMaxLights; ++i) {
            // Point lights take the low indices and directions the rest. With 3 and 1, lights 0 to
            // 2 are points, light 3 is a direction and the others are defined but disabled.
            // Setting each light again per case keeps one case's lights out of the next.
            if (i < c.pointLights) GR_3D_Light_Define_Point(i, float(i), 0, 0, 100, 0xFFFFFF);
            else GR_3D_Light_Define_Direction(i, 0, 0, 1, 0x0000FF);
            GR_3D_Light_Enable(i, i < c.pointLights + c.dirLights);
        }
        g_FogState = c.fog;
        g_AlphaTestEnable = c.alphaTest;
        g_LightingEnable = c.lighting;
        // The returned vertex memory is ignored because no pixel is read here. The allocation only
        // has to give the flush something to draw in this layout, so that a program gets chosen.
        Graphics::AllocVerts(ePT_TriangleList, nullptr, c.format, 3);
        Graphics::Flush();
        const GLSLShader* s = Shader_Get(g_ShaderVariations[c.slot]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(CurrentProgram(), s->m_Program);
    }
    // The last case sent 8 slots; the earlier lit one 4, with one real direction and
    // three blank ones.
    for (int i = 0; i < kMaxLights; ++i) GR_3D_Light_Enable(i, i == 0 || i == 1);
    // One point and one direction light fit the smallest lit variation, slot 12, even though two
    // lights are enabled: the two kinds fill separate uniform arrays.
    GR_3D_Light_Define_Point(0, 1, 2, 3, 50, 0x0000FF);
    GR_3D_Light_Define_Direction(1, 0.5f, 0.25f, 1, 0x00FF00);
    GR_3D_Light_Enable(0, true);
    g_FogState = false;
    g_AlphaTestEnable = false;
    g_LightingEnable = true;
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 36, 3);
    Graphics::Flush();
    const GLSLShader* lit = Shader_Get(g_ShaderVariations[12]);
    ASSERT_EQ(CurrentProgram(), lit->m_Program);
    float dir[4], colour[4], point[4];
    glGetUniformfv(GLuint(lit->m_Program), lit->m_Uniforms[eU_LightDirDir], dir);
    glGetUniformfv(GLuint(lit->m_Program), lit->m_Uniforms[eU_LightDirColour], colour);
    glGetUniformfv(GLuint(lit->m_Program), lit->m_Uniforms[eU_LightPointPosRange], point);
    // A real direction light arrives with 1000000 in w, where the point light below carries its
    // range of 50. The green colour 0x00FF00 becomes 0, 1, 0 with alpha 1; green is the middle
    // byte, so this check does not depend on red and blue order.
    EXPECT_EQ(std::vector<float>(dir, dir + 4), (std::vector<float>{0.5f, 0.25f, 1, 1000000.0f}));
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(point, point + 4), (std::vector<float>{1, 2, 3, 50}));
    // Lights and render states are globals, so they are switched off again for whatever draws
    // next.
    for (int i = 0; i < kMaxLights; ++i) GR_3D_Light_Enable(i, false);
    g_LightingEnable = false;
}

TEST_F(ShaderVariations, UnfilledLightSlotsAreBlank)
{
    for (int i = 0; i < kMaxLights; ++i) GR_3D_Light_Enable(i, false);
    GR_3D_Light_Define_Direction(2, 0, 0, 1, 0xFFFFFF);
    GR_3D_Light_Define_Point(3, 0, 0, 0, 10, 0xFFFFFF);
    GR_3D_Light_Define_Point(4, 0, 0, 0, 10, 0xFFFFFF);
    GR_3D_Light_Define_Point(5, 0, 0, 0, 10, 0xFFFFFF);
    // One direction and three points need the four-slot group, hence slot 12 + 8 below. The
    // enabled lights start at index 2, so shader slots are filled by enabled lights and not by
    // light index.
    for (int i : {2, 3, 4, 5}) GR_3D_Light_Enable(i, true);
    g_LightingEnable = true;
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 36, 3);
    Graphics::Flush();
    const GLSLShader* lit = Shader_Get(g_ShaderVariations[12 + 8]);
    ASSERT_EQ(CurrentProgram(), lit->m_Program);
    // Element 3 is the last of the four direction slots, and only element 0 receives a real light.
    // Its location is looked up by its full name, which avoids assuming that array elements have
    // consecutive locations.
    const GLint dirs = glGetUniformLocation(GLuint(lit->m_Program), "u_LightEnv.m_dirLights_dir[3]");
    const GLint cols = glGetUniformLocation(GLuint(lit->m_Program), "u_LightEnv.m_dirLights_diffusecol[3]");
    float dir[4], colour[4];
    glGetUniformfv(GLuint(lit->m_Program), dirs, dir);
    glGetUniformfv(GLuint(lit->m_Program), cols, colour);
    // A blank slot holds a unit vector along y with w of 1, and its diffuse colour is zero in all
    // four components.
    EXPECT_EQ(std::vector<float>(dir, dir + 4), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 0}));
    for (int i = 0; i < kMaxLights; ++i) GR_3D_Light_Enable(i, false);
    g_LightingEnable = false;
}

// Fog: rgb = mix(colour, fog colour, clamp((view z - start) / (end - start), 0, 1)).
TEST_F(ShaderVariations, FogPixelsFollowTheFormula)
{
    // The cases cover the inside of the range and both clamps. z -0.5 gives f = 0, pure red; z 0.9
    // in 0.2 to 0.6 gives 1.75, clamped to 1, pure blue; z 0.3 in 0.1 to 0.9 gives 0.25, so red is
    // about 191 and blue about 64.
    const struct { float z, start, end; } cases[] = {
        {0.25f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f}, {-0.5f, 0.0f, 1.0f}, {0.9f, 0.2f, 0.6f}, {0.3f, 0.1f, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("z " + std::to_string(c.z));
        g_FogState = true;
        g_FogStart = c.start;
        g_FogEnd = c.end;
        g_FogCol[0] = 0.0f, g_FogCol[1] = 0.0f, g_FogCol[2] = 1.0f, g_FogCol[3] = 1.0f;
        FullQuad16(0xFF0000FFu, c.z);              // opaque red
        // The flush has to come before fog is switched off, so that the quad is drawn while the
        // state is still set.
        Graphics::Flush();
        g_FogState = false;
        const double f = std::clamp(double(c.z - c.start) / double(c.end - c.start), 0.0, 1.0);
        const uint32_t p = Pixel(10, 10);
        // Red is the lowest byte of a pixel and blue the third. The tolerance of 1.01 allows one
        // 8-bit step of rounding difference between the shader and this calculation.
        EXPECT_NEAR(double(p & 0xFF), 255.0 * (1.0 - f), 1.01);
        EXPECT_NEAR(double((p >> 8) & 0xFF), 0.0, 1.01);
        EXPECT_NEAR(double((p >> 16) & 0xFF), 255.0 * f, 1.01);
    }
}

TEST_F(ShaderVariations, AnEmptyFogRangeSendsAReciprocalOfOne)
{
    g_FogState = true;
    // Equal start and end make the range zero, and its reciprocal would be infinite. The uniform
    // is expected to hold exactly 1 instead.
    g_FogStart = g_FogEnd = 0.5f;
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    g_FogState = false;
    const GLSLShader* s = Shader_Get(g_ShaderVariations[8 + 1]);
    float rcp = 0;
    glGetUniformfv(GLuint(s->m_Program), s->m_Uniforms[eU_RcpFogRange], &rcp);
    EXPECT_EQ(rcp, 1.0f);
}

// Alpha test: a pixel whose alpha is at or below reference / 255 is discarded.
TEST_F(ShaderVariations, AlphaTestedPixelsFollowTheReference)
{
    // The comparison is strict: with reference 128, alpha 128 is dropped and 129 is kept, and with
    // reference 0 only alpha 0 is dropped. The case with 254 has to stay last, because the uniform
    // is read back after the loop.
    const struct { int reference, alpha; bool drawn; } cases[] = {
        {128, 128, false}, {128, 129, true}, {128, 127, false}, {0, 1, true}, {0, 0, false}, {254, 255, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ref " + std::to_string(c.reference) + " alpha " + std::to_string(c.alpha));
        // Without the clear, a discarded quad would leave the previous case's colour in place and
        // look as if it had been drawn.
        glClear(GL_COLOR_BUFFER_BIT);
        g_AlphaTestEnable = true;
        g_AlphaRef = c.reference;
        FullQuad16(uint32_t(c.alpha) << 24 | 0x00FF00u);
        Graphics::Flush();
        g_AlphaTestEnable = false;
        // A surviving pixel must come back with its alpha unchanged, for example 0x8100FF00 for
        // alpha 129, so the draw must not blend. A discarded one shows the cleared value, 0.
        EXPECT_EQ(Pixel(16, 16), c.drawn ? (uint32_t(c.alpha) << 24 | 0x00FF00u) : 0u);
    }
    const GLSLShader* s = Shader_Get(g_ShaderVariations[8 + 2]);
    float ref = 0;
    glGetUniformfv(GLuint(s->m_Program), s->m_Uniforms[eU_AlphaRefValue], &ref);
    EXPECT_FLOAT_EQ(ref, 254.0f / 255.0f);
}

// ---------------------------------------------------------------- discovery

using ShaderDiscovery = GLBatch;

TEST_F(ShaderDiscovery, SamplersTakeStagesWithTheBaseTextureFirst)
{
    // The other names sort on both sides of tw_BaseTexture and are declared around it, so neither
    // alphabetical nor declaration order would put it first by accident. Each sampler is read in
    // main, since the linker may drop unused ones.
    const struct { const char* name; const char* pixel; } cases[] = {
        {"with tw_BaseTexture",
         "#version 120\nuniform sampler2D a_first;\nuniform sampler2D tw_BaseTexture;\nuniform sampler2D z_last;\n"
         "void main() { gl_FragColor = texture2D(a_first, vec2(0.0)) + texture2D(tw_BaseTexture, vec2(0.0)) + "
         "texture2D(z_last, vec2(0.0)); }\n"},
        {"without it",
         "#version 120\nuniform sampler2D a_first;\nuniform sampler2D z_last;\n"
         "void main() { gl_FragColor = texture2D(a_first, vec2(0.0)) + texture2D(z_last, vec2(0.0)); }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLSLShader* s = Shader_Get(AddProgram(c.pixel));
        ASSERT_NE(s, nullptr);
        // The stages follow GL's own listing, tw_BaseTexture taking stage 0.
        GLint active = 0;
        glGetProgramiv(GLuint(s->m_Program), GL_ACTIVE_UNIFORMS, &active);
        std::vector<std::string> order;
        bool base = false;
        // These programs have no uniforms besides samplers, so the listing can be taken whole
        // without looking at the type.
        for (GLint i = 0; i < active; ++i) {
            char name[64];
            GLint size;
            GLenum type;
            glGetActiveUniform(GLuint(s->m_Program), GLuint(i), sizeof name, nullptr, &size, &type, name);
            if (std::string(name) == "tw_BaseTexture") base = true;
            else order.push_back(name);
        }
        ASSERT_EQ(s->SamplerCount(), int(order.size()) + (base ? 1 : 0));
        if (base) {
            EXPECT_EQ(s->m_Samplers[0].name, "tw_BaseTexture");
        }
        // The remaining samplers keep GL's relative order and move up by one when the base texture
        // holds stage 0.
        for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(s->m_Samplers[k + (base ? 1 : 0)].name, order[k]);
        for (const GLSLSampler& sampler : s->m_Samplers) {
            GLint unit = -1;
            // A sampler uniform's value is its texture unit, so this checks that the stage was
            // really sent to GL and not just recorded.
            glGetUniformiv(GLuint(s->m_Program), sampler.location, &unit);
            EXPECT_EQ(unit, sampler.stage) << sampler.name;
        }
    }
}

TEST_F(ShaderDiscovery, UniformsAreTabledWithTheirShapes)
{
    // Every uniform is used in main so that it stays active. Reading u_floats[3] matters too: GL
    // may report an array only as long as its highest used element.
    const GLSLShader* s = Shader_Get(AddProgram(
        "#version 120\nuniform float u_floats[4];\nuniform mat3 u_mat3;\nuniform vec2 u_vec2;\nuniform mat4 u_mat4;\n"
        "uniform ivec3 u_ivec3;\nuniform samplerCube u_cube;\n"
        "void main() { gl_FragColor = vec4(u_floats[0] + u_floats[3] + u_mat3[1][1] + u_vec2.y + u_mat4[2][2] + "
        "float(u_ivec3.z)) + textureCube(u_cube, vec3(1.0)); }\n"));
    ASSERT_NE(s, nullptr);
    // Components are columns times rows for a single element, 9 for the mat3, and the array length
    // is kept apart: u_floats has 1 component and 4 elements. GL lists an array under the name of
    // its first element, hence the [0].
    const struct { const char* name; int columns, rows, components, arraySize; } expect[] = {
        {"u_floats[0]", 1, 1, 1, 4}, {"u_mat3", 3, 3, 9, 1}, {"u_vec2", 2, 1, 2, 1},
        {"u_mat4", 4, 4, 16, 1}, {"u_ivec3", 3, 1, 3, 1},
    };
    EXPECT_EQ(s->m_UniformTable.size(), std::size(expect)) << "the cube sampler is in neither table";
    EXPECT_EQ(s->SamplerCount(), 0);
    for (const auto& e : expect) {
        SCOPED_TRACE(e.name);
        const GLSLUniform* u = nullptr;
        for (const GLSLUniform& x : s->m_UniformTable) {
            if (x.name == e.name) u = &x;
        }
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->columns, e.columns);
        EXPECT_EQ(u->rows, e.rows);
        EXPECT_EQ(u->components, e.components);
        EXPECT_EQ(u->arraySize, e.arraySize);
    }
}

TEST_F(ShaderDiscovery, AttributeNamesGiveUsagesAndUsageIndices)
{
    const char* vertex =
        "#version 120\nattribute vec3 in_Position;\nattribute vec2 in_TextureCoord;\nattribute vec4 in_Colour;\n"
        "attribute vec4 in_Extra;\nattribute vec4 in_Color16;\nattribute vec4 in_Colour17;\nattribute vec3 in_Normal;\n"
        "void main() { gl_Position = vec4(in_Position, 1.0) + in_TextureCoord.xyxy + in_Colour + in_Extra + in_Color16 "
        "+ in_Colour17 + in_Normal.xyzz; }\n";
    // The results follow the order of this list. The last name is not declared in the shader, to
    // show what a missing attribute gets.
    const char* names[] = {"in_Position", "in_TextureCoord", "in_Colour", "in_Extra", "in_Color16", "in_Colour17",
                           "in_Normal", "in_Missing"};
    const GLSLShader* s =
        Shader_Get(Shader_Add(vertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", nullptr, nullptr,
                              int(std::size(names)), names));
    ASSERT_NE(s, nullptr);
    // Names that match no other usage fall back to 4, the one in_TextureCoord has; in_Colour17
    // lands there while in_Color16 is still a colour. Each usage numbers its own members in list
    // order, so usage 4 counts 0, 1, 2, 3 over in_TextureCoord, in_Extra, in_Colour17 and
    // in_Missing. The missing one takes an index although its location is -1.
    EXPECT_EQ(s->m_AttribUsages, (std::vector<int32_t>{1, 4, 2, 4, 2, 4, 3, 4}));
    EXPECT_EQ(s->m_AttribUsageIndices, (std::vector<int32_t>{0, 0, 0, 1, 1, 2, 0, 3}));
    EXPECT_EQ(s->m_AttribLocations[7], -1);
    EXPECT_EQ(s->m_AttribLocations[0], glGetAttribLocation(GLuint(s->m_Program), "in_Position"));
}

// ---------------------------------------------------------------- failures and rebuilding

TEST_F(ShaderDiscovery, AFailingPixelStageIsReportedAndNotFiled)
{
    OutputCapture output;
    const size_t before = g_Shaders.size();
    std::string error;
    bool flag = false;
    EXPECT_EQ(AddProgram("#version 120\nvoid main() { gl_FragColor = nonsense; }\n", &error, &flag), -1);
    // The flag tells which stage failed: true for the pixel stage, false for the vertex stage. It
    // starts at the opposite value in both checks, so the call has to write it.
    EXPECT_TRUE(flag);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(g_Shaders.size(), before);
    const std::string text = output.Text();
    EXPECT_NE(text.find("Error compiling shader:\n" + error), std::string::npos);
    EXPECT_NE(text.find("nonsense"), std::string::npos) << "the source follows the log";

    flag = true;
    EXPECT_EQ(Shader_Add("#version 120\nvoid main() { broken }\n", "#version 120\nvoid main() {}\n", &error, &flag, 0, nullptr), -1);
    EXPECT_FALSE(flag) << "a vertex-stage failure";
    // The error and flag pointers may be null; the failure is then reported through the return
    // value of -1.
    EXPECT_EQ(Shader_Add("", "x", nullptr, nullptr, 0, nullptr), -1);
}

// Stages that compile but do not link (a varying read that the vertex stage never
// writes) are reported with the linker's log, handed back, and not filed.
TEST_F(ShaderDiscovery, StagesThatDoNotLinkAreReportedAndNotFiled)
{
    OutputCapture output;
    const size_t before = g_Shaders.size();
    std::string error;
    EXPECT_EQ(AddProgram("#version 120\nvarying vec4 v_never;\nvoid main() { gl_FragColor = v_never; }\n", &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(g_Shaders.size(), before);
    EXPECT_NE(output.Text().find("Error linking program:\n" + error), std::string::npos) << output.Text();
}

// The text GL was handed for a shader object.
std::string SourceOf(GLuint shader)
{
    // As with info logs, the reported length includes the NUL, which the return through c_str()
    // drops so that the text can be compared exactly.
    GLint n = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &n);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) glGetShaderSource(shader, n, nullptr, text.data());
    return text.c_str();
}

TEST_F(ShaderDiscovery, OnlyESPixelStagesWithTheFlagGetTheDerivativesExtension)
{
    OutputCapture output;   // desktop GL may warn about the ES extension
    // Neither source has a #version line. That directive must come before anything else in a
    // shader, so a prefix placed ahead of it would not compile.
    const char* pixel = "void main() { gl_FragColor = vec4(1.0); }\n";
    const char* vertex = "attribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";
    const std::string prefix = "#extension GL_OES_standard_derivatives : enable\n";
    // The first case meets all three conditions: ES, the flag, and a pixel stage. Each of the
    // others breaks exactly one.
    const struct {
        bool gles, derivatives;
        unsigned stage;
        const char* source;
        bool prefixed;
    } cases[] = {
        {true, true, GL_FRAGMENT_SHADER, pixel, true},
        {true, false, GL_FRAGMENT_SHADER, pixel, false},
        {false, true, GL_FRAGMENT_SHADER, pixel, false},
        {true, true, GL_VERTEX_SHADER, vertex, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gles) + std::to_string(c.derivatives) + (c.stage == GL_VERTEX_SHADER ? " vertex" : " pixel"));
        g_IsGLES = c.gles;
        g_AppendDerivativesExtToShader = c.derivatives;
        const unsigned shader = LoadShader(c.stage, c.source, nullptr);
        // Both globals are reset before the assertion, which would leave the test on failure and
        // let the ES setting reach later tests.
        g_IsGLES = g_AppendDerivativesExtToShader = false;
        ASSERT_NE(shader, 0u);
        EXPECT_EQ(SourceOf(shader), (c.prefixed ? prefix : std::string()) + c.source);
        glDeleteShader(shader);
    }
}

TEST_F(ShaderDiscovery, ReleasedProgramsAreRebuiltUnderTheSameIndices)
{
    const int user = AddProgram("#version 120\nuniform vec4 u_tint;\nvoid main() { gl_FragColor = u_tint; }\n");
    ASSERT_GE(user, 0);
    // Selecting only records the request; the commit makes it the active program. That gives the
    // release and rebuild an active user program to restore.
    Shader_SetM(user);
    Shader_Commit();
    FreeShaderManagerResources();
    // The records stay in g_Shaders with -1 as their program, which is how indices held elsewhere
    // remain valid across a rebuild.
    for (const GLSLShader* s : g_Shaders) EXPECT_EQ(s->m_Program, -1);
    InitShaderManagerResources();
    for (size_t i = 0; i < g_Shaders.size(); ++i) {
        GLint linked = GL_FALSE;
        glGetProgramiv(GLuint(g_Shaders[i]->m_Program), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << i;
    }
    EXPECT_EQ(g_ActiveUserShaderM, user);
    // The rebuild must also bind the user program again, without a new select or commit.
    EXPECT_EQ(CurrentProgram(), Shader_Get(user)->m_Program);
    // Index -1 selects no user program, which hands draws back to the built-in variations.
    Shader_SetM(-1);
    Shader_Commit();
    FullQuad16(0xFF0000FFu);
    Graphics::Flush();
    EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu) << "the variations draw again";
}

TEST_F(ShaderDiscovery, SelectingBackToTheActiveProgramLeavesNothingDirty)
{
    // Nothing is committed here, so the active program stays -1 throughout. Dirty means that the
    // selection differs from the active program: choosing 3 sets it, and choosing -1 again clears
    // it.
    Shader_SetM(3);
    EXPECT_TRUE(g_ShaderDirtyM);
    Shader_SetM(-1);
    EXPECT_FALSE(g_ShaderDirtyM);
    EXPECT_EQ(g_ActiveUserShaderM, -1);
}

}  // namespace
