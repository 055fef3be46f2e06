// The embedded-images chunk (EmbeddedImages_LoadChunk) from outside bytes. The input is
// the game data image; its first word says where the chunk body starts (one past the
// image: at byte 4), and the body runs to the image's end. A refused chunk must leave
// no image; an accepted one must hold names and page entries inside the image.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/embedded_images.h"
#include "gfx/texture_page.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    std::vector<uint8_t> image(data, data + size);
    const uint32_t at = fuzz::ChunkBodyAt(image.data(), size);
    const uint8_t* begin = image.data();
    const uint8_t* end = begin + size;
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{size - at});
        ChunkBudget account("EMBI", size - at);   // as the walk opens it
        if (EmbeddedImages_LoadChunk(image.data() + at, uint32_t(size - at), image.data(), size)) {
            for (int32_t i = 0; i < g_NumEmbeddedImages; ++i) {
                const auto* name = reinterpret_cast<const uint8_t*>(g_EmbeddedImages[i].name);
                const auto* entry = reinterpret_cast<const uint8_t*>(g_EmbeddedImages[i].pageEntry);
                fuzz::Check(name >= begin && name < end && std::memchr(name, 0, size_t(end - name)) != nullptr,
                            "a name lies and ends inside the image");
                fuzz::Check(entry >= begin && entry + sizeof(QFTPageEntry) <= end, "a page entry lies inside the image");
            }
            SetupFallbackTexture();
            EmbeddedImage_Find("sphere", true);
        } else {
            fuzz::Check(g_NumEmbeddedImages == 0 && EmbeddedImage_Find("", true) == nullptr,
                        "a refused chunk leaves no image");
        }
        EmbeddedImages_Clear();
    }
    return 0;
}
