// The rendering chunks of the game data file as the chunk walk hands them over:
// shaders (SHDR), texture groups (TGIN, texture_groups.h) and embedded images (EMBI,
// embedded_images.h).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/embedded_images.h"
#include "gfx/texture_groups.h"

// SHDR: the shader assets (shader_assets.h), compiled when a context exists.
bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

bool ShaderExists(int32_t index);
const char* Shader_Name(int32_t index);           // "<undefined>" for an empty or out-of-range slot
int32_t Shader_Find(const char* name);            // first slot with exactly that name; -1
void Shader_List(std::vector<int32_t>& indices);  // appends every slot holding a shader
