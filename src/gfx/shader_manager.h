// The GLSL shader manager: one table of compiled programs (the built-in variations and
// the game's shaders), each discovered for its fixed attributes and uniforms, its
// samplers with their texture stages and its other uniforms; the program current in
// OpenGL; and the user program selected for the next batch. Sources are kept so that
// every program can be rebuilt under the same index when the context loses its objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/shader_load.h"

struct GLSLSampler {
    std::string name;
    int32_t location = -1;
    int32_t stage = 0;                            // the texture stage it reads
};

struct GLSLUniform {
    std::string name;
    int32_t location = -1;
    uint32_t type = 0;                            // GL type
    int32_t columns = 1, rows = 1, components = 1;
    int32_t arraySize = 1;
};

// Fixed uniforms, in the order of GLSLShader::m_Uniforms.
enum eFixedUniform : int {
    eU_Matrices, eU_BaseTexture, eU_LightingEnabled, eU_VS_FogEnabled, eU_FogStart, eU_RcpFogRange,
    eU_PS_FogEnabled, eU_FogColour, eU_AlphaTestEnabled, eU_AlphaRefValue, eU_LightAmbient, eU_LightDirDir,
    eU_LightDirColour, eU_LightPointPosRange, eU_LightPointColour, eU_MAX,
};

class GLSLShader {
public:
    int32_t m_VertexShader = 0, m_PixelShader = 0, m_Program = 0;   // -1 once released, 0 when not made
    std::string m_VertexSource, m_PixelSource;
    std::vector<GLSLSampler> m_Samplers;          // indexed by texture stage
    int32_t m_PositionLoc = -1, m_NormalLoc = -1, m_TexCoordLoc = -1, m_ColourLoc = -1;
    std::vector<int32_t> m_AttribLocations, m_AttribUsages, m_AttribUsageIndices;   // pre-parsed list
    int32_t m_Uniforms[eU_MAX];                   // locations of the fixed uniforms, -1 when absent
    std::vector<GLSLUniform> m_UniformTable;      // every non-sampler uniform, in GL's order
    int32_t m_MatrixSetID = -1;
    uint64_t m_Generation = 0;                    // this link's number, never reused in a run; 0 unlinked

    GLSLShader() { for (int32_t& u : m_Uniforms) u = -1; }
    ~GLSLShader();
    GLSLShader(const GLSLShader&) = delete;
    GLSLShader& operator=(const GLSLShader&) = delete;

    int32_t SamplerCount() const { return int32_t(m_Samplers.size()); }
    bool HasPreParsedAttribs() const { return !m_AttribLocations.empty(); }
};

extern std::vector<GLSLShader*> g_Shaders;
extern int32_t g_ActiveUserShaderM, g_NextActiveUserShaderM;
extern bool g_ShaderDirtyM;
// An OpenGL ES device, and whether its pixel stages get the derivatives extension.
extern bool g_IsGLES, g_AppendDerivativesExtToShader;

int GetColumnsFromType(uint32_t glType);
int GetRowsFromType(uint32_t glType);

// Compiles both stages from the kept sources, links and discovers. error receives
// the log; flag becomes true only when the pixel stage failed.
bool Shader_Build(GLSLShader* s, std::string* error, bool* flag, int count, const char* const* names);
GLSLShader* Shader_Setup(const char* vertex, const char* pixel, std::string* error, bool* flag, int count,
                         const char* const* names);
// Shader_Setup, and files the program; its index or -1.
int Shader_Add(const char* vertex, const char* pixel, std::string* error, bool* flag, int count,
               const char* const* names);
// A program from two files of the save area or the bundle, with the built-in preambles.
int Shader_Load(const char* vertexPath, const char* pixelPath);
uint8_t* LoadFile(const char* path, int* size);    // memory manager block or null
inline GLSLShader* Shader_Get(int index)
{
    return index >= 0 && size_t(index) < g_Shaders.size() ? g_Shaders[size_t(index)] : nullptr;
}
void Shader_Reload(int index);
void Shader_Reload_All();
void Shader_SetM(int index);
void Shader_Commit();
void InitialiseUniforms(GLSLShader* s);
void InitialisePreParsedAttribs(GLSLShader* s, int count, const char* const* names);

// Location forms of the uniform setters; the integer and matrix ones flush the batch.
void Shader_Set_Uniform_F(int location, int components, int count, const float* values);
void Shader_Set_Uniform_I(int location, int components, int count, const int* values);
void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values);
void Shader_Set_Texture(int stage, struct Texture* texture);

void InitShaderManagerResources();
void FreeShaderManagerResources();
void Shader_Flush_All();
void DeleteShaderManagerResources();
