// Textures made from image files held in memory (raw "RAW " images, PNG and the other
// formats the texture reader knows).
// Not built yet: the rendering back end does not exist, so CreateTextureFromFile is a
// stand-in that makes nothing; Texture, ImageInfo and eTextureFormat carry only what
// their callers need so far.
#pragma once

#include <cstdint>

struct Texture;                                   // GPU texture record (opaque until the back end exists)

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
