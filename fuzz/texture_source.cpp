// Texture sources as the game file hands them over: the record's header read, the
// CPU-side pixels by magic, and a rectangle read of them (no GL context: every read
// is from the source).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/pixel_readback.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_MaxImagePixels = 1 << 22;                   // keep claimed sizes within the fuzzer's memory limit
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 24))
        return 0;
    // The record frees its source with itself.
    auto* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    std::memcpy(bytes, data, size);
    ImageInfo info;
    Texture* t = Graphics::CreateTextureFromFile(bytes, unsigned(size), &info, eTextureFormat(6), (data[0] & 1) != 0);
    bool png, qoi, gif, jpeg;
    unsigned char* pixels = _GetCPUSideTextureData(t, png, qoi, gif, jpeg);
    if (png) FreePNGFile();
    else if (qoi) FreeQOIFFile(pixels);
    else if (gif) FreeGIFFile(pixels);
    else if (jpeg) FreeJPEGFile(pixels);
    if (t->width > 0 && t->height > 0 && int64_t(t->width) * t->height <= (1 << 22)) {
        unsigned char* rect = Graphics::Texture_GrabRect(t, -1, 1, t->width, t->height);
        MemoryManager::Free(rect);
    }
    Graphics::FreeTexture(t);
    return 0;
}
