// Rendering chunks recorded for shader assets and texture groups. TODO: read them when
// those are built.
#include "gfx/gfx_chunks.h"

GameDataChunk g_ShaderChunk;
GameDataChunk g_TextureGroupChunk;
GameDataChunk g_EmbeddedImageChunk;

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_ShaderChunk.Record(chunk, length); }
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_TextureGroupChunk.Record(chunk, length); }
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_EmbeddedImageChunk.Record(chunk, length); }
void TextureGroupInfo_RemapIndices() {}
void TextureGroupInfo_UpdateTextureGroupIDs() {}
void SetupFallbackTexture() {}

bool ShaderExists(int32_t) { return false; }
const char* Shader_Name(int32_t) { return "<undefined>"; }
int32_t Shader_Find(const char*) { return -1; }
void Shader_List(std::vector<int32_t>&) {}
