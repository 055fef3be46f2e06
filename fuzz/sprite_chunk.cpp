// The sprite chunk (Sprite_Load) from outside bytes. The input is the game data image;
// its first word says where the chunk body starts (fuzz/chunk_image.py), and the body
// runs to the image's end. An accepted chunk must give sprites whose page entries,
// masks and kept blocks lie inside the image, and whose masks the collision tests read
// without leaving them; a refused one must leave the list empty.
#include <cstdint>

#include "core/game_chunk.h"
#include "core/gc.h"
#include "draw/draw_chunks.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "support/game_file_image.h"
#include "support/harness.h"

namespace {

const uint8_t* s_begin = nullptr;
const uint8_t* s_end = nullptr;

void CheckInside(const void* p, size_t length, const char* what)
{
    if (p == nullptr) return;
    const auto* b = static_cast<const uint8_t*>(p);
    fuzz::Check(b >= s_begin && b <= s_end && length <= size_t(s_end - b), what);
}

void Probe()
{
    for (int i = 0; i < g_NumberOfSprites; ++i) {
        CSprite* s = Sprite_Data(i);
        if (s == nullptr) continue;
        fuzz::Check(s->i_index == i, "a sprite knows its slot");
        for (const QFTPageEntry* e : s->i_tpe) CheckInside(e, sizeof(QFTPageEntry), "an entry lies inside the image");
        CheckInside(s->i_kept.data, 0, "a kept block starts inside the image");
        const int frames = s->i_kind == SPRITE_KIND_BITMAP ? std::min(s->i_numb, 4) : 1;
        for (int f = 0; f < frames; ++f) {
            size_t length = 0;
            const uint8_t* mask = s->GetMaskData(f, &length);
            // Masks the sprite made itself (decoded from a vector block) are its own.
            if (!s->i_ownmasks) CheckInside(mask, length, "a mask lies inside the image");
            // Samples over the box and just past it read only inside the mask.
            const tagQFRECT room = {-2.0f, -2.0f, 40.0f, 40.0f};
            s->PreciseCollisionRectangle(f, room, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, room);
            s->PreciseCollisionPoint(f, room, 0, 0, 1.0f, 1.0f, 0.0f, s->i_bbox.right, s->i_bbox.bottom);
        }
        // A changed box must not lead the reads out of the stored masks.
        s->i_bbox.right += 9.0f;
        s->i_bbox.bottom += 9.0f;
        const tagQFRECT room = {-2.0f, -2.0f, 60.0f, 60.0f};
        s->PreciseCollisionRectangle(0, room, 0.0f, 0.0f, 1.0f, 1.0f, 30.0f, room);
        s->GetTexture(-1);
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
        GameData_ClearError();
        if (Sprite_Load(image.Body(), image.BodySize(), image.Base())) Probe();
        else fuzz::Check(g_NumberOfSprites == 0, "a refused chunk leaves no sprite");
        FINALIZE_Sprite_Main();
        DoFullGC();                               // nine-slice settings the sprites left to the collector
    }
    return 0;
}
