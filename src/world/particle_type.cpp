// The built-in shape textures: see particle_type.h.
#include "world/particle_type.h"

#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "core/rom_disk.h"
#include "gfx/graphics_texture.h"

Texture* g_ParticleTextures[PARTICLE_TEXTURE_SLOTS] = {};
Texture* g_pFlatTexture = nullptr;
Texture* g_MouseCursor = nullptr;

namespace {

constexpr int kWhiteSlot = 14;
constexpr int kCursorImage = 16;                  // the disk's image of the cursor
constexpr uint32_t kWhiteSide = 64;

void PutU32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

void Part_CreateTextures()
{
    for (Texture*& slot : g_ParticleTextures) slot = nullptr;
    // Shape n is image n + 1 of the disk.
    for (int n = 0; n < PARTICLE_SHAPE_COUNT; ++n) g_ParticleTextures[n] = RomDisk::LoadTexture(n + 1);
    g_MouseCursor = RomDisk::LoadTexture(kCursorImage);

    // A raw image: "RAW ", width, height, 0, then the RGBA pixels.
    // The record keeps the block and frees it with itself.
    const size_t size = 16 + kWhiteSide * kWhiteSide * 4;
    auto* image = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    std::memset(image, 0xFF, size);
    std::memcpy(image, "RAW ", 4);
    PutU32(&image[4], kWhiteSide);
    PutU32(&image[8], kWhiteSide);
    PutU32(&image[12], 0);
    ImageInfo info;
    g_pFlatTexture = Graphics::CreateTextureFromFile(image, unsigned(size), &info, eTextureFormat(0), false);
    g_ParticleTextures[kWhiteSlot] = g_pFlatTexture;
}

void Part_FreeTextures()
{
    for (Texture*& slot : g_ParticleTextures) {
        Graphics::FreeTexture(slot);
        slot = nullptr;
    }
    g_pFlatTexture = nullptr;
}
