// The built-in GLSL 1.20 sources and variations, and the per-draw program choice.
#include "gfx/builtin_shaders.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/gl_device.h"
#include "gfx/shader_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format.h"

// ---------------------------------------------------------------- sources

const char* const VS_Preamble_GL = "#version 120\n#define LOWPREC \n";
const char* const PS_Preamble_GL = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";

// Shared vertex code placed ahead of every vertex body. The matrix indices must match the order of
// m_CurrentMatrix, which is uploaded as one array. DoLighting negates the normal, so light vectors
// point the way the light travels, and DoPointLight likewise measures from the light to the
// vertex. With the mirror define set, a point light has full strength inside its range and none
// from the range on. Ambient is added after the multiplication by the vertex colour, and alpha
// passes through unlit.
const char* const VS_Common = R"(#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 tw_Matrices[MATRICES_MAX];
uniform bool tw_LightingEnabled;
uniform bool tw_VS_FogEnabled;
uniform float tw_FogStart;
uniform float tw_RcpFogRange;
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
#define MIRROR_WIN32_LIGHTING_EQUATION
struct LightEnv {
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;
float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = tw_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - tw_FogStart) * tw_RcpFogRange;
#else
    return 0.0;
#endif
}
vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    return max(0.0, dot(ws_normal, dir.xyz)) * diffusecol;
}
vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float len = length(diffvec);
    vec3 lightdir = normalize(diffvec);
#ifdef MIRROR_WIN32_LIGHTING_EQUATION
    float atten = len < posrange.w ? 1.0 : 0.0;
#else
    float atten = clamp(1.0 - len / posrange.w, 0.0, 1.0);
#endif
    return max(0.0, dot(ws_normal, lightdir)) * atten * diffusecol;
}
vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 ws_normal = -normalize((tw_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 ws_pos = (tw_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accum = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accum += DoDirLight(ws_normal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accum += DoPointLight(ws_pos, ws_normal, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);
    accum = min(vec4(1.0), accum * vertexcolour + u_LightEnv.ambientcol);
    accum.a = vertexcolour.a;
    return accum;
}
)";

// Fog and alpha test are switched at compile time: without USE_FOG or USE_ALPHATEST the matching
// function has no effect, so bodies can call both unconditionally. The test discards alpha equal
// to the reference as well, so a reference of 0 drops fully transparent fragments. DoFog clamps
// the factor, which may lie outside 0 to 1 when it arrives from the vertex shader, and leaves
// alpha alone.
const char* const PS_Common = R"(uniform sampler2D tw_BaseTexture;
uniform bool tw_PS_FogEnabled;
uniform LOWPREC vec4 tw_FogColour;
uniform bool tw_AlphaTestEnabled;
uniform LOWPREC float tw_AlphaRefValue;
void DoAlphaTest(vec4 SrcColour)
{
#ifdef USE_ALPHATEST
    if (SrcColour.a <= tw_AlphaRefValue) discard;
#endif
}
vec4 DoFog(vec4 SrcColour, float fogval)
{
#ifdef USE_FOG
    SrcColour.rgb = mix(SrcColour.rgb, tw_FogColour.rgb, clamp(fogval, 0.0, 1.0));
#endif
    return SrcColour;
}
)";

// The argument must be a string literal, because it is joined to its neighbours by literal
// concatenation. It holds a GLSL expression and may use pos and in_Colour, both declared before
// the line it lands in.
#define TW_TEXTURED_VS(colour)                                                       \
    "attribute vec3 in_Position;\n"                                                  \
    "attribute LOWPREC vec4 in_Colour;\n"                                            \
    "attribute vec2 in_TextureCoord;\n"                                              \
    "varying vec2 v_vTexcoord;\n"                                                    \
    "varying LOWPREC vec4 v_vColour;\n"                                              \
    "varying float v_fFog;\n"                                                        \
    "void main()\n{\n"                                                               \
    "    vec4 pos = vec4(in_Position, 1.0);\n"                                       \
    "    v_fFog = CalcFogFactor(pos);\n"                                             \
    "    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;\n"           \
    "    gl_PointSize = 1.0;\n"                                                      \
    "    v_vColour = " colour ";\n"                                                  \
    "    v_vTexcoord = in_TextureCoord;\n"                                           \
    "}\n"

// The varyings must match those of the vertex macro in name and type, or the program does not
// link. The alpha test sees the texture's alpha multiplied by the vertex alpha.
#define TW_TEXTURED_PS                                                               \
    "varying vec2 v_vTexcoord;\n"                                                    \
    "varying LOWPREC vec4 v_vColour;\n"                                              \
    "varying float v_fFog;\n"                                                        \
    "void main()\n{\n"                                                               \
    "    vec4 col = v_vColour * texture2D(tw_BaseTexture, v_vTexcoord);\n"           \
    "    DoAlphaTest(col);\n"                                                        \
    "    col = DoFog(col, v_fFog);\n"                                                \
    "    gl_FragColor = col;\n"                                                      \
    "}\n"

const char* const SV_VertexShader = TW_TEXTURED_VS("in_Colour");
const char* const SV_PixelShader = TW_TEXTURED_PS;
// Same text as the SV pair: this family serves vertices that also carry a normal, which the unlit
// program does not read.
const char* const SVN_VertexShader = TW_TEXTURED_VS("in_Colour");
const char* const SVN_PixelShader = TW_TEXTURED_PS;
// The normal is declared in front of the shared text, so the lit family alone has that attribute.
// The expression passed in replaces the plain vertex colour with the lit one.
const char* const SVN_Lit_VertexShader = "attribute vec3 in_Normal;\n" TW_TEXTURED_VS("DoLighting(in_Colour, pos, in_Normal)");
const char* const SVN_Lit_PixelShader = TW_TEXTURED_PS;

// For vertices without texture coordinates: position and colour are the sole inputs, and the pixel
// body below samples no texture.
const char* const SVS_VertexShader =
    "attribute vec3 in_Position;\n"
    "attribute LOWPREC vec4 in_Colour;\n"
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n{\n"
    "    vec4 pos = vec4(in_Position, 1.0);\n"
    "    v_fFog = CalcFogFactor(pos);\n"
    "    gl_Position = tw_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;\n"
    "    gl_PointSize = 1.0;\n"
    "    v_vColour = in_Colour;\n"
    "}\n";
const char* const SVS_PixelShader =
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n{\n"
    "    vec4 col = v_vColour;\n"
    "    DoAlphaTest(col);\n"
    "    col = DoFog(col, v_fFog);\n"
    "    gl_FragColor = col;\n"
    "}\n";

#undef TW_TEXTURED_VS
#undef TW_TEXTURED_PS

// ---------------------------------------------------------------- variations

int32_t g_ShaderVariations[kShaderVariations] = {-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};

namespace {
// First slot of each family in g_ShaderVariations. The unlit families take 4 slots each and the
// lit one 16, so slots 12 to 27 are lit. These bases are also the entries that start as -1 in the
// table, the mark of a family not built yet; moving one means moving its -1.
constexpr int kSV = 0, kSVN = 4, kSVS = 8, kSVNLit = 12;
}

// Joins the pieces of one shader into a single text that the caller must release with
// MemoryManager::Free. Bit 0 of key turns fog on, bit 1 the alpha test, and bits 2 and 3 choose 1,
// 2, 4 or 8 lights when lit is set. A lit key of 13 (binary 1101) therefore means fog, no alpha
// test and 8 lights.
char* GenerateShaderVariation(int key, const char* preamble, const char* common, const char* body, bool lit)
{
    char lights[48] = "";
    // Unlit shaders get no such line and fall back to the default of 8 in VS_Common.
    if (lit) std::snprintf(lights, sizeof lights, "%s%d\n", "#define MAX_VS_LIGHTS ", 1 << ((key >> 2) & 3));
    const char* fog = (key & 1) ? "#define USE_FOG\n" : "";
    const char* alpha = (key & 2) ? "#define USE_ALPHATEST\n" : "";
    // The sum must cover the same pieces as the copy loop below; a piece added to the loop alone
    // would run past the buffer.
    const size_t length = std::strlen(preamble) + std::strlen(fog) + std::strlen(alpha) + std::strlen(lights) +
                          std::strlen(common) + std::strlen(body);
    auto* text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    char* p = text;
    // The order is fixed by GLSL: #version has to precede any other directive or code, and the
    // defines must stand before the common text that tests them.
    for (const char* part : {preamble, fog, alpha, static_cast<const char*>(lights), common, body}) {
        const size_t n = std::strlen(part);
        std::memcpy(p, part, n);
        p += n;
    }
    *p = '\0';
    return text;
}

void InitShaderVariations(int32_t* slots, const char* vertexBody, const char* pixelBody, bool lit)
{
    // The first slot speaks for the whole family: anything but -1 there means it has been built,
    // so a repeated call does not compile it again.
    if (slots[0] != -1) return;
    // A lit family has four light counts for each of the four fog and alpha-test combinations,
    // hence 16 keys.
    const int keys = lit ? 16 : 4;
    for (int key = 0; key < keys; ++key) {
        char* vertex = GenerateShaderVariation(key, VS_Preamble_GL, VS_Common, vertexBody, lit);
        char* pixel = GenerateShaderVariation(key, PS_Preamble_GL, PS_Common, pixelBody, lit);
        slots[key] = Shader_Add(vertex, pixel, nullptr, nullptr, 0, nullptr);
        MemoryManager::Free(vertex);
        MemoryManager::Free(pixel);
    }
}

void InitVertexBuilderResources()
{
    InitShaderVariations(g_ShaderVariations + kSV, SV_VertexShader, SV_PixelShader, false);
    InitShaderVariations(g_ShaderVariations + kSVN, SVN_VertexShader, SVN_PixelShader, false);
    InitShaderVariations(g_ShaderVariations + kSVNLit, SVN_Lit_VertexShader, SVN_Lit_PixelShader, true);
    InitShaderVariations(g_ShaderVariations + kSVS, SVS_VertexShader, SVS_PixelShader, false);
    ForgetVertexPointers();                       // nothing known of this context's arrays
}

void FreeVertexBuilderResources() {}

void DeleteVertexBuilderResources()
{
    // Resets the table alone, so that the next InitVertexBuilderResources builds every family
    // again instead of trusting indices from before.
    for (int32_t& slot : g_ShaderVariations) slot = -1;
}

// Rounds a light count up to the next compiled size and returns its exponent: 3 lights give key 2,
// which is 4 slots. Zero lights still use the one-light program, and counts above 8 use the
// eight-light one.
int LightCountKey(int n)
{
    if (n <= 1) return 0;
    if (n == 2) return 1;
    if (n <= 4) return 2;
    return 3;
}

int LightSlots(int n) { return 1 << LightCountKey(n); }

// ---------------------------------------------------------------- per-draw choice

namespace {

int LayoutMask(int format)
{
    // Formats without the id bit are fixed layouts told apart by number. In the mask, 1 is
    // position, 2 colour, 4 texture coordinates and 8 normal, so 16 means position and colour, 24
    // adds texture coordinates, and any other number counts as having all four.
    if ((format & kVertexFormatIdBit) == 0) return format == 16 ? 3 : format == 24 ? 7 : 15;
    const VertexFormat* f = GetVertexFormat(format);
    // An unknown format gives mask 0, which matches no built-in family, so StartShaderBlock
    // returns null unless a user program is active.
    if (f == nullptr) return 0;
    int mask = 0;
    for (const VertexElement& e : f->m_Elements) {
        switch (e.usage) {
        case eVU_Position: mask |= 1; break;
        case eVU_Colour: mask |= 2; break;
        case eVU_Normal: mask |= 8; break;
        case eVU_TexCoord: mask |= 4; break;
        default: break;
        }
    }
    return mask;
}

// Location -1 means the linked program has no such active uniform, which is normal for variations
// compiled without that feature.
void Uniform1i(int location, int value)
{
    if (location != -1) glUniform1i(location, value);
}
void Uniform1f(int location, float value)
{
    if (location != -1) glUniform1f(location, value);
}

}  // namespace

// Prepares the program, its uniforms and the vertex attributes for one draw. A user program wins
// if its index still resolves; otherwise a built-in one is chosen from the vertex layout and the
// fog, alpha-test and lighting state. Null means no program fits, and no attributes have been
// enabled then.
GLSLShader* StartShaderBlock(int format)
{
    g_EnabledAttribCount = 0;
    const int mask = LayoutMask(format);
    GLSLShader* s = g_ActiveUserShaderM != -1 ? Shader_Get(g_ActiveUserShaderM) : nullptr;
    int lightSlots = 0;
    if (s == nullptr) {
        const int key = (g_FogState ? 1 : 0) + (g_AlphaTestEnable ? 2 : 0);
        int slot = -1;
        if (mask == 15 && g_LightingEnable) {
            // With fog on, alpha test off and 3 lights in use, the slot is 12 + 1 + 4 * 2 = 21,
            // and lightSlots is 4, the array size that program was compiled with.
            slot = kSVNLit + key + 4 * LightCountKey(g_MaxUsedLights);
            lightSlots = LightSlots(g_MaxUsedLights);
        } else if (mask == 15) {
            slot = kSVN + key;
        } else if (mask == 7) {
            slot = kSV + key;
        } else if (mask == 3) {
            slot = kSVS + key;
        }
        // The masks are compared exactly, so a layout such as position alone has no built-in
        // program.
        if (slot < 0) return nullptr;
        s = Shader_Get(g_ShaderVariations[slot]);
        if (s == nullptr) return nullptr;
        // Binding comes first because glUniform calls write to the program that is current.
        BindShader(unsigned(s->m_Program));
        SetTransformUniforms(s);
    }
    // A user program was made current at its commit and is sent the matrices as they
    // change; sending them again here would overwrite a value a script gave that uniform.
    if (g_FogState) SetFogUniforms(s);
    if (g_AlphaTestEnable) {
        Uniform1i(s->m_Uniforms[eU_AlphaTestEnabled], 1);
        Uniform1f(s->m_Uniforms[eU_AlphaRefValue], float(g_AlphaRef) * (1.0f / 255.0f));
    }
    // lightSlots stays 0 for user programs and unlit variations, so they are sent no lighting
    // values here.
    if (lightSlots > 0) SetLightingUniforms(s, lightSlots);
    EnableVertexAttributes(s, format);
    return s;
}

void EndShaderBlock() { DisableVertexAttributes(); }

void SetTransformUniforms(GLSLShader* s)
{
    // Uniform values belong to a program and survive a switch, so each shader remembers the matrix
    // set it was last sent and skips a repeat. Code that changes m_CurrentMatrix must also change
    // g_MatrixSetID, or programs keep drawing with the old matrices.
    if (s->m_MatrixSetID == g_MatrixSetID) return;
    if (s->m_Uniforms[eU_Matrices] != -1)
        glUniformMatrix4fv(s->m_Uniforms[eU_Matrices], eMatrix_MAX, GL_FALSE, &m_CurrentMatrix[0][0]);
    s->m_MatrixSetID = g_MatrixSetID;
}

void SetFogUniforms(GLSLShader* s)
{
    Uniform1i(s->m_Uniforms[eU_VS_FogEnabled], g_FogState ? 1 : 0);
    Uniform1i(s->m_Uniforms[eU_PS_FogEnabled], g_FogState ? 1 : 0);
    Uniform1f(s->m_Uniforms[eU_FogStart], g_FogStart);
    const float range = g_FogEnd - g_FogStart;
    // The shader multiplies by this instead of dividing per vertex. Fog from 100 to 300 sends 1 /
    // 200, so a view depth of 150 gives (150 - 100) / 200 = 0.25. An empty or reversed range sends
    // 1, which avoids a division by zero.
    Uniform1f(s->m_Uniforms[eU_RcpFogRange], range > 0.0f ? 1.0f / range : 1.0f);
    if (s->m_Uniforms[eU_FogColour] != -1) glUniform4fv(s->m_Uniforms[eU_FogColour], 1, g_FogCol);
}

// Unlike StartShaderBlock, this also sends the off state. The reference is scaled from 0..255 to
// 0..1, so 128 becomes about 0.502.
void SetAlphaTestUniforms(GLSLShader* s)
{
    Uniform1i(s->m_Uniforms[eU_AlphaTestEnabled], g_AlphaTestEnable ? 1 : 0);
    Uniform1f(s->m_Uniforms[eU_AlphaRefValue], float(g_AlphaRef) * (1.0f / 255.0f));
}

// Sorts the enabled lights into directional (type 0) and point (type 1) arrays, each packed from
// index 0, because the shader loops over both without knowing which lights are on. slots must
// equal the MAX_VS_LIGHTS of the bound program.
void SetLightingUniforms(GLSLShader* s, int slots)
{
    float dirs[kMaxLights][4], dirCols[kMaxLights][4], points[kMaxLights][4], pointCols[kMaxLights][4];
    int nDir = 0, nPoint = 0;
    for (int i = 0; i < kMaxLights; ++i) {
        if ((g_LightFlags & (1u << i)) == 0) continue;
        float* vector;
        float* colour;
        if (g_LightTypes[i] == 0) {
            vector = dirs[nDir];
            colour = dirCols[nDir++];
        } else if (g_LightTypes[i] == 1) {
            vector = points[nPoint];
            colour = pointCols[nPoint++];
        } else {
            continue;
        }
        vector[0] = g_LightPos[i][0];
        vector[1] = g_LightPos[i][1];
        vector[2] = g_LightPos[i][2];
        // The shader reads this fourth component for point lights, as their range; directional
        // lights use just the first three.
        vector[3] = g_LightRange[i];
        std::memcpy(colour, g_LightColour[i], sizeof(float) * 4);
    }
    // Uniforms keep their values between draws, so unused entries are overwritten with a black
    // light that adds nothing; otherwise lights from an earlier draw would go on shining. With 4
    // slots, one directional and two point lights, entries 1 to 3 and 2 to 3 are blanked.
    const auto fill = [slots](float (*vectors)[4], float (*colours)[4], int from) {
        for (int i = from; i < slots && i < kMaxLights; ++i) {
            const float blank[4] = {0, 1, 0, 1};
            std::memcpy(vectors[i], blank, sizeof blank);
            std::memset(colours[i], 0, sizeof(float) * 4);
        }
    };
    fill(dirs, dirCols, nDir);
    fill(points, pointCols, nPoint);
    const auto send = [s](int uniform, int count, const float* values) {
        if (s->m_Uniforms[uniform] != -1) glUniform4fv(s->m_Uniforms[uniform], count, values);
    };
    send(eU_LightAmbient, 1, g_LightAmbient);
    // Both arrays are sent at the full slot count, so every element the shader's loops read has
    // been set for this draw.
    send(eU_LightDirDir, slots, &dirs[0][0]);
    send(eU_LightDirColour, slots, &dirCols[0][0]);
    send(eU_LightPointPosRange, slots, &points[0][0]);
    send(eU_LightPointColour, slots, &pointCols[0][0]);
}
