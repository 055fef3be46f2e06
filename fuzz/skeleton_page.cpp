// Page images beside a skeleton's atlas (skeleton files added at run time): the image,
// after a four-byte prefix that gives the atlas's declared page width and height, is
// decoded into the page's texture. A texture made has the declared size (the image's
// where none is declared), the page takes the image's size, and nothing is kept.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/image_readers.h"
#include "gfx/texture_table.h"
#include "skeleton/skeleton_atlas.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite_loading.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_MaxImagePixels = 1 << 22;                   // keep claimed sizes within the fuzzer's memory limit
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    const int declaredW = data[0] | (data[1] & 0x0F) << 8, declaredH = data[2] | (data[3] & 0x0F) << 8;
    const int length = int(size - 4);
    auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    std::memcpy(bytes, data + 4, size_t(length));
    spAtlasPage* page = spAtlasPage_create(nullptr, "page.png");
    page->width = declaredW;
    page->height = declaredH;
    const int32_t id = OstrelTextureFromPageFile(bytes, length, page);
    if (id >= 0) {
        const RTexture* texture = GR_Texture_Get_NoLoad(id);
        fuzz::Check(texture != nullptr, "a texture made is in the table");
        if (declaredW > 0 && declaredH > 0)
            fuzz::Check(texture->width == declaredW && texture->height == declaredH, "the texture has the declared size");
        fuzz::Check(page->width > 0 && page->height > 0, "the page takes the image's size");
        fuzz::Check(page->rendererObject != nullptr, "the page holds its texture");
        GR_Texture_Free(id);
        delete static_cast<OstrelPageTexture*>(page->rendererObject);
    } else {
        fuzz::Check(page->rendererObject == nullptr, "a page without texture holds none");
    }
    page->rendererObject = nullptr;
    spAtlasPage_dispose(page);
    return 0;
}
