// The effect definitions chunk on arbitrary bytes: the input's first word is the
// chunk body's offset, the body runs to the end, and offsets count from the input's
// start. A refused chunk leaves the table as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "draw/effect_defs.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietRuntime();
    if (size < 4 || size > (1u << 20)) return 0;
    std::vector<uint8_t> image(data, data + size);
    uint32_t body;
    std::memcpy(&body, image.data(), 4);
    if (body > size) return 0;
    uint8_t* savedBase = g_pWADBaseAddress;
    const uint32_t savedSize = g_nWADSize;
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(size);
    EffectInfo_Clear();
    auto* marker = new EffectInfo();
    EffectInfo_Add("@marker", marker);
    {
        const fuzz::MemoryBudget budget(fuzz::ChunkLength{size - body});
        ChunkBudget account("FEDS", size - body);   // as the walk opens it
        if (!EffectDefs_Load(image.data() + body, uint32_t(size - body), image.data()) &&
            EffectInfo_Find("@marker") != marker)
            fuzz::Fail("a refused chunk changed the table");
    }
    EffectInfo_Clear();
    g_pWADBaseAddress = savedBase;
    g_nWADSize = savedSize;
    return 0;
}
