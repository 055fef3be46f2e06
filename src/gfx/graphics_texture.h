// Textures made from image files held in memory (raw "RAW " images, PNG and the other
// formats the texture reader knows), and the record of one GPU texture.
// Not built yet: CreateTextureFromFile is a stand-in that makes nothing, and a texture
// is only ever re-created as a render target (an empty texture with a framebuffer);
// ImageInfo and eTextureFormat carry only what their callers need so far.
#pragma once

#include <cstdint>

// Flag bits of a texture record.
constexpr uint32_t kTextureNotPowerOfTwo = 0x4;
constexpr uint32_t kTextureMipsGenerated = 0x20;
constexpr uint32_t kTextureResident = 0x80;      // has its GPU copy
constexpr uint32_t kTextureDepth = 0x200;

// One GPU texture. GL names are -1 (or 0 in an empty record) when there is none.
struct Texture {
    int32_t format = 6;                           // eTextureFormat
    int32_t width = 0, height = 0;                // of the GPU texture
    int32_t mipLevels = 0;
    int32_t id = -1;                              // owning texture-table entry
    uint32_t flags = 0;
    int32_t glTexture = -1;
    int32_t framebuffer = -1;                     // a render target's
    int32_t depthRenderbuffer = -1;
    int32_t stencilRenderbuffer = -1;
    uint8_t* pixels = nullptr;                    // CPU-side copy; null none
    const uint8_t* source = nullptr;              // encoded image; null none
    uint32_t sourceLength = 0;
};

// Flushing leaves a render target's objects alone unless g_bForceSurfaceFlush is set.
namespace Graphics {
void FlushTexture(Texture* texture);              // releases the GPU copy, keeps the record
}
// Makes the GL texture (a render target also gets its framebuffer); bindFirst puts the
// blank texture on the active stage first; mip -1 makes no mip decision.
void _CreateTexture(Texture* texture, bool bindFirst, int mip, const char* pixels, int width, int height);

enum eTextureFormat : int32_t {};                 // pixel format: 6 RGBA 8-bit ... 15 RGBA 32-bit float

struct ImageInfo {
    int32_t width = 0;                            // pixels
    int32_t height = 0;                           // pixels
};

namespace Graphics {

// A texture record for the encoded image in bytes (which stay owned by the caller), or
// null. info receives the image's size; scalable false keeps it at full size.
// TODO: the texture reader comes with the rendering back end; until then this returns null.
Texture* CreateTextureFromFile(unsigned char* bytes, unsigned int length, ImageInfo* info,
                               eTextureFormat format, bool scalable);
// Frees a texture's GPU objects and its record; null is ignored.
void FreeTexture(Texture* texture);

}  // namespace Graphics
