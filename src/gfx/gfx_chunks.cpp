// SHDR is read by the shader assets; TGIN and EMBI by the texture groups and the
// embedded images.
#include "gfx/gfx_chunks.h"

#include "core/game_chunk.h"
#include "gfx/shader_assets.h"

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    return Shader_LoadChunk(chunk, length, base, base == g_pWADBaseAddress ? g_nWADSize : 0);
}
