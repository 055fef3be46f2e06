// The tileset chunk (Tileset_Load) from outside bytes. The input is the game data
// image; its first word says where the chunk body starts (one past the image: at
// byte 4), and the body runs to the image's end. A refused chunk must leave no
// tileset; an accepted one must hold page entries and frame tables inside the image,
// and every frame lookup must stay there.
#include <cstdint>

#include "core/game_chunk.h"
#include "gfx/texture_page.h"
#include "layers/tileset.h"
#include "support/game_file_image.h"
#include "support/harness.h"

namespace {

const uint8_t* s_begin = nullptr;
const uint8_t* s_end = nullptr;

bool Inside(const void* p, uint64_t bytes)
{
    const auto* q = static_cast<const uint8_t*>(p);
    return q >= s_begin && q <= s_end && uint64_t(s_end - q) >= bytes;
}

void Probe()
{
    for (int32_t i = 0; i < Tileset_Number(); ++i) {
        const CTileset* t = Tileset_Data(i);
        if (t == nullptr) continue;
        fuzz::Check(Tileset_Find(Tileset_Name(i)) <= i, "a name finds its tileset or an earlier one");
        if (t->m_pTPE != nullptr) fuzz::Check(Inside(t->m_pTPE, sizeof(QFTPageEntry)), "the page entry lies inside");
        const uint64_t entries = uint64_t(t->m_tileCount) * uint64_t(t->m_framesPerTile);
        if (entries > 0) fuzz::Check(Inside(t->m_pFrames, entries * 4), "the frame table lies inside");
        uint64_t looked = 0;
        for (int32_t tile = 0; tile <= t->m_tileCount && looked < 4096; ++tile, ++looked)
            for (int64_t frame : {int64_t(-1), int64_t(0), int64_t(t->m_framesPerTile), int64_t(-7777777)})
                t->FrameEntry(uint32_t(tile), frame);
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    s_begin = image.Base();
    s_end = image.End();
    {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{image.BodySize()});
        ChunkBudget account("BGND", image.BodySize());   // as the walk opens it
        if (Tileset_Load(image.Body(), image.BodySize(), image.Base())) Probe();
        else fuzz::Check(Tileset_Number() == 0 && !Tileset_Exists(0), "a refused chunk leaves no tileset");
        FINALIZE_Tileset();
    }
    GameData_ClearError();
    return 0;
}
