// Rendering chunks recorded for texture groups and embedded images. TODO: read them
// when those are built. SHDR is read by the shader assets.
#include "gfx/gfx_chunks.h"

#include "gfx/shader_assets.h"
#include "runner/game_load.h"

GameDataChunk g_TextureGroupChunk;
GameDataChunk g_EmbeddedImageChunk;

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    return Shader_LoadChunk(chunk, length, base, base == g_pWADBaseAddress ? g_nWADSize : 0);
}
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_TextureGroupChunk.Record(chunk, length); }
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_EmbeddedImageChunk.Record(chunk, length); }
void TextureGroupInfo_RemapIndices() {}
void TextureGroupInfo_UpdateTextureGroupIDs() {}
void SetupFallbackTexture() {}
