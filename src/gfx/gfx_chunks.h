// The rendering chunks of the game data file (shaders, texture groups, embedded
// images) as the chunk walk hands them over. Not built yet: texture groups and
// embedded images; their chunks are recorded for them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/game_chunk.h"

extern GameDataChunk g_TextureGroupChunk;         // TGIN
extern GameDataChunk g_EmbeddedImageChunk;        // EMBI

// SHDR: the shader assets (shader_assets.h), compiled when a context exists.
bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After TXTR: the groups' texture indices become texture ids. TODO: with texture groups.
void TextureGroupInfo_RemapIndices();
void TextureGroupInfo_UpdateTextureGroupIDs();
// After the walk: the image lent to textures not loaded yet. TODO: with embedded images.
void SetupFallbackTexture();

bool ShaderExists(int32_t index);
const char* Shader_Name(int32_t index);           // "<undefined>" for an empty or out-of-range slot
int32_t Shader_Find(const char* name);            // first slot with exactly that name; -1
void Shader_List(std::vector<int32_t>& indices);  // appends every slot holding a shader
