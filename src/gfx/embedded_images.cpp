// The embedded-image table and the fallback image.
#include "gfx/embedded_images.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "gfx/texture_page.h"

// Turns the chunk's offset pairs into an owned array of pointers into the game data and answers
// lookups by a linear search over it. A load first empties the table, then checks the offsets, and
// publishes the count last, so a search sees either no images or the complete set. The data block
// must outlive the table. SetupFallbackTexture has to run after a load, because emptying the table
// also drops the fallback.
EmbeddedImage* g_EmbeddedImages = nullptr;
int32_t g_NumEmbeddedImages = 0;
EmbeddedImage* g_pFallbackTexture = nullptr;

void EmbeddedImages_Clear()
{
    // Frees just the array; the names and page entries belong to the data block. The fallback
    // pointer points into this array, so it must go with it.
    MemoryManager::Free(g_EmbeddedImages);
    g_EmbeddedImages = nullptr;
    g_NumEmbeddedImages = 0;
    g_pFallbackTexture = nullptr;
}

bool EmbeddedImages_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* base, uint64_t size)
{
    EmbeddedImages_Clear();
    // Each reason holds one %u for value. Emptying the table here lets a failing check free a
    // partly filled array and return false in one statement.
    const auto refuse = [](const char* why, uint32_t value) {
        char text[160];
        std::snprintf(text, sizeof text, why, value);
        dbg_csol->Output("chunk \"EMBI\" is damaged: %s\n", text);
        EmbeddedImages_Clear();
        return false;
    };
    if (chunk == nullptr || length < 8) return refuse("it has no version and count (%u bytes)", length);
    const uint32_t version = ReadU32(chunk);
    if (version != 1) return refuse("version %u is not known", version);
    const uint32_t count = ReadU32(chunk + 4);
    // The first check keeps length - 8 from wrapping, and 64-bit arithmetic keeps count * 8 from
    // overflowing. A 24-byte chunk has 16 bytes of pairs, so 2 images fit and 3 are refused.
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 8 > uint64_t(length) - 8)
        return refuse("its %u images do not fit in the chunk", count);
    if (count == 0) return true;
    auto* images = static_cast<EmbeddedImage*>(
        MemoryManager::Alloc(size_t(count) * sizeof(EmbeddedImage), __FILE__, __LINE__, true));
    // Stored before the loop so that refuse can free it.
    g_EmbeddedImages = images;
    for (uint32_t i = 0; i < count; ++i) {
        // Pair i starts at byte 8 + 8i: for i = 2 the name offset is at 24 and the entry offset at
        // 28. Offset 0 counts as absent.
        const uint32_t nameAt = ReadU32(chunk + 8 + 8 * size_t(i));
        const uint32_t entryAt = ReadU32(chunk + 12 + 8 * size_t(i));
        const char* name = nameAt != 0 ? DataString(base, size, nameAt) : nullptr;
        if (name == nullptr) return refuse("image %u's name lies outside the file", i);
        if (entryAt == 0 || DataRange(base, size, entryAt, sizeof(QFTPageEntry)) == nullptr)
            return refuse("image %u's page entry lies outside the file", i);
        images[i].name = name;
        images[i].pageEntry = reinterpret_cast<QFTPageEntry*>(base + entryAt);
    }
    g_NumEmbeddedImages = int32_t(count);
    return true;
}

bool EmbeddedImages_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    // The block's size is known just for the loaded game data; another base is passed on with size
    // 0.
    return EmbeddedImages_LoadChunk(chunk, length, base, base == g_pWADBaseAddress ? g_nWADSize : 0);
}

EmbeddedImage* EmbeddedImage_Find(const char* pattern, bool partial)
{
    if (pattern == nullptr) return nullptr;
    for (int32_t i = 0; i < g_NumEmbeddedImages; ++i) {
        const char* name = g_EmbeddedImages[i].name;
        // Both comparisons are case-sensitive. An empty pattern with partial set matches the first
        // image.
        if (partial ? std::strstr(name, pattern) != nullptr : std::strcmp(name, pattern) == 0)
            return &g_EmbeddedImages[i];
    }
    return nullptr;
}

void SetupFallbackTexture() { g_pFallbackTexture = EmbeddedImage_Find("fallbacktexture", true); }
