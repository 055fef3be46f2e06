// The built-in GLSL programs that stand in for the fixed-function pipeline: the
// sources, the 28 variations (textured, normals unlit, untextured, lit with 1 to 8
// light slots; each with and without fog and alpha test), the choice of one per draw
// and the transform, fog, alpha-test and light uniforms sent to it.
#pragma once

#include <cstdint>

class GLSLShader;

extern const char* const VS_Preamble_GL;
extern const char* const PS_Preamble_GL;
extern const char* const VS_Common;
extern const char* const PS_Common;
extern const char* const SV_VertexShader;
extern const char* const SV_PixelShader;
extern const char* const SVN_VertexShader;
extern const char* const SVN_PixelShader;
extern const char* const SVN_Lit_VertexShader;
extern const char* const SVN_Lit_PixelShader;
extern const char* const SVS_VertexShader;
extern const char* const SVS_PixelShader;

constexpr int kShaderVariations = 28;
// Program indices of the shader manager: 0-3 textured, 4-7 normals unlit, 8-11
// untextured, 12-27 lit (fog + 2 x alpha test + 4 x light-count key); -1 not built.
extern int32_t g_ShaderVariations[kShaderVariations];

// The variation's text (preamble, key defines, common part, body); the caller frees
// it with MemoryManager::Free.
char* GenerateShaderVariation(int key, const char* preamble, const char* common, const char* body, bool lit);
void InitShaderVariations(int32_t* slots, const char* vertexBody, const char* pixelBody, bool lit);
void InitVertexBuilderResources();
void FreeVertexBuilderResources();
void DeleteVertexBuilderResources();

// The light-count key and the light slots sent, for g_MaxUsedLights.
int LightCountKey(int maxUsedLights);
int LightSlots(int maxUsedLights);

// Chooses, binds and feeds the program of one draw and enables its attributes;
// null when no program fits (nothing is drawn).
GLSLShader* StartShaderBlock(int vertexFormat);
void EndShaderBlock();
void SetTransformUniforms(GLSLShader* s);
void SetFogUniforms(GLSLShader* s);
void SetAlphaTestUniforms(GLSLShader* s);
void SetLightingUniforms(GLSLShader* s, int slots);
