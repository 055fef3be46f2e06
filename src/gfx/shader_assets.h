// The game's shaders: the SHDR chunk read into shader assets, each compiled through
// the shader manager with the handles of the uniforms the runner feeds; the user
// shader selected for drawing and its commit; and the uniform setters by handle (a
// position in the program's uniform table) that the shader built-ins call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum eShaderHandle : int {
    eSH_Matrices, eSH_LightsDirection, eSH_LightsPosRange, eSH_LightsColour, eSH_AmbientColour,
    eSH_LightingEnabled, eSH_VS_FogEnabled, eSH_PS_FogEnabled, eSH_FogStart, eSH_RcpFogRange, eSH_FogColour,
    eSH_AlphaTestEnabled, eSH_AlphaRefValue, eSH_MAX,
};

struct Shader {
    int32_t m_Index = -1;                         // place in the list
    const char* m_Name = nullptr;                 // in the game data
    int32_t m_Kind = 0;
    const char* m_Sources[8] = {};                // record order; 2 and 3 the GLSL vertex and pixel
    const char* m_ExtTexts[4] = {};
    uint32_t m_ExtValues[4] = {};
    std::optional<std::string> m_ErrorText;       // compile or link log, or "Invalid shader"
    std::vector<const char*> m_Attributes;        // null for a name offset of 0
    int32_t m_ProgramIndex = -1;                  // in the shader manager; -1 not compiled
    int32_t m_DefaultTextureStage = 0;            // of tw_BaseTexture; -1 none
    int32_t m_Handles[eSH_MAX] = {};              // uniform handles, 0 until compiled
    bool m_SetupDone = false;                     // compiling was tried
};

extern std::vector<Shader*> g_ShaderArray;
extern int32_t g_ShaderTotal;
extern Shader* g_NextActiveUserShader;            // selected; null: built-in drawing
extern Shader* g_ActiveUserShader;                // committed
extern bool g_ShaderDirty;

// The SHDR chunk of a data file of `size` bytes at base. False, with a message naming
// the chunk and nothing kept, when the chunk is damaged; a shader that fails to
// compile does not fail the chunk.
bool Shader_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t size);
void Shader_FreeAll();
bool Shader_Setup(Shader* shader);
bool Shader_Load(Shader* shader);
void Shader_SetupPending();                       // compiles what was read before a context existed
// An asset in a slot from separate values (the list grows to hold the slot); the
// attribute names are offsets into the loaded data file (0: none).
void AddShader(const char* name, int kind, const char* const sources[8], const char* const extTexts[4],
               const uint32_t extValues[4], int attributeCount, const uint32_t* attributeOffsets, int slot);
Shader* GetShader(int index);
void Shader_Set(Shader* shader);
void FlushShader();
void SetShader(Shader* shader);
// Selects shader index (-1: built-in drawing) and commits it when it changes what is
// drawn; an index outside the list is reported and nothing changes.
void Shader_SelectIndex(int32_t index);
// Back to built-in drawing: the batch is flushed, and the selection committed.
void Shader_Reset();
int Shader_Get_Uniform_Handle(Shader* shader, const char* name);
int Shader_Get_Sampler_Index(Shader* shader, const char* name);
bool Shader_Set_Uniform_I(int handle, int count, double p, double q, double r, double s);
bool Shader_Set_Uniform_B(int handle, int count, double p, double q, double r, double s);
bool Shader_Set_Uniform_F(int handle, int count, double p, double q, double r, double s);
bool Shader_Set_Uniform_IA(int handle, int count, const int* values);
bool Shader_Set_Uniform_FA(int handle, int count, const float* values);
bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values);
void SetShaderUniforms_Matrices();
// The light records of the light built-ins (gfx/light_records.h) to the committed shader.
void SetShaderUniforms_Lighting();
inline void SetShaderUniforms_Fog() {}
inline void SetShaderUniforms_AlphaTest() {}
