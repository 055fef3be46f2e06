// The texture-group chunk (TextureGroupInfo_LoadChunk) from outside bytes. The input is
// the game data image; its first word says where the chunk body starts (one past the
// image: at byte 4), and the body runs to the image's end. A refused chunk must leave
// no group; an accepted one must hold only names and lists inside the image, and its
// look-ups must stay inside the table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/texture_groups.h"
#include "support/harness.h"

namespace {

const uint8_t* s_begin = nullptr;
const uint8_t* s_end = nullptr;

void CheckInside(const void* p, uint64_t bytes, const char* what)
{
    if (p == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(p);
    fuzz::Check(b >= s_begin && b + bytes <= s_end, what);
}

void Probe()
{
    for (int32_t i = 0; i < g_NumTextureGroupInfo; ++i) {
        const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
        fuzz::Check(g != nullptr, "every group of the chunk is in use");
        const auto* name = reinterpret_cast<const uint8_t*>(g->name);
        if (name >= s_begin && name < s_end)
            fuzz::Check(std::memchr(name, 0, size_t(s_end - name)) != nullptr, "a name ends inside the image");
        CheckInside(g->directory, 1, "a directory lies inside the image");
        CheckInside(g->extension, 1, "an extension lies inside the image");
        CheckInside(g->sprites, uint64_t(g->spriteCount) * 4, "the sprite list lies inside the image");
        CheckInside(g->fonts, uint64_t(g->fontCount) * 4, "the font list lies inside the image");
        CheckInside(g->tilesets, uint64_t(g->tilesetCount) * 4, "the tileset list lies inside the image");
        TextureGroupInfo_Find(g->name, nullptr);
        if (g->textureCount > 0) TextureGroupInfo_FindTex(g->textures[0]);
    }
    TextureGroupInfo_RemapIndices();
    TextureGroupInfo_UpdateTextureGroupIDs();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    std::vector<uint8_t> image(data, data + size);
    const uint32_t at = fuzz::ChunkBodyAt(image.data(), size);
    s_begin = image.data();
    s_end = image.data() + size;
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{size - at});
        if (TextureGroupInfo_LoadChunk(image.data() + at, uint32_t(size - at), image.data(), size)) Probe();
        else fuzz::Check(g_NumTextureGroupInfo == 0 && TextureGroupInfo_GetFromIndex(0) == nullptr,
                         "a refused chunk leaves no group");
        TextureGroupInfo_Clear();
    }
    return 0;
}
