// Pixel blocks of the image readers and the settings every reader shares.
#include "gfx/image_pixels.h"

#include "core/memory_manager.h"
#include "gfx/image_readers.h"

int g_TextureScale = 1;
int64_t g_MaxImagePixels = int64_t(kMaxImageSide) * kMaxImageSide / 4;   // 256 MB of pixels

bool ImageSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= g_MaxImagePixels;
}

unsigned char* AllocImagePixels(int width, int height, bool clear)
{
    if (!ImageSizeAllowed(width, height))
        return nullptr;
    // No exhaustion report: a picture too big for memory is a bad file, not a fatal state.
    return static_cast<unsigned char*>(
        MemoryManager::_Alloc(size_t(width) * size_t(height) * 4, __FILE__, __LINE__, clear));
}

void FreeImagePixels(void* pixels)
{
    MemoryManager::Free(pixels);
}
