// tileset_get_name, tileset_get_info and tileset_get_texture. The tileset is a plain index; the struct's
// animated tiles come from the tileset's frame table, which lies in the game data at
// any alignment.
#include "layers/tileset_builtins.h"

#include <cstring>
#include <string>

#include "core/game_chunk.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// value becomes a new plain struct.
void NewStruct(RValue& value, CInstance* self, CInstance* other)
{
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, self, other, 0, nullptr);
}

// The page entry's tp wins when there is one; without an entry the tileset's own m_textureId is
// the answer. The entry is copied out with memcpy because that makes no demand on the alignment of
// m_pTPE, which a direct member read would.
int TextureOf(const CTileset& t)
{
    if (t.m_pTPE == nullptr) return t.m_textureId;
    QFTPageEntry entry;
    std::memcpy(&entry, t.m_pTPE, sizeof entry);
    return entry.tp;
}

// A member per tile whose frame row starts with a tile and shows, before its first 0,
// some tile other than itself: the row up to that 0 as an array of reals.
void AddAnimatedTiles(RValue& frames, const CTileset& t)
{
    // Without a frame table, or with no frames per tile, frames stays the empty struct the caller
    // made, so scripts still find the member.
    if (t.m_pFrames == nullptr || t.m_framesPerTile <= 0) return;
    for (int32_t i = 0; i < t.m_tileCount; ++i) {
        // An entry takes 4 bytes: with 8 frames per tile, tile 3 starts at byte 96. Both factors
        // widen to size_t first, so a large table can't overflow a 32-bit product.
        const uint8_t* row = t.m_pFrames + 4 * (size_t(i) * size_t(t.m_framesPerTile));
        int32_t n = 0;
        bool other = false;
        for (; n < t.m_framesPerTile; ++n) {
            const uint32_t entry = ReadU32(row + 4 * size_t(n));
            if (entry == 0) break;
            other = other || entry != uint32_t(i);
        }
        // With 4 frames per tile, tile 5's row 5, 6, 5, 0 stops at n = 3 and becomes [5, 6, 5].
        // The row 5, 5, 5, 5 never leaves its own tile and is skipped, as is a row that opens with
        // 0.
        if (n == 0 || !other) continue;
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, nullptr);
        // Runs from the last index down, so the first store already names the highest index, n -
        // 1.
        for (int32_t k = n; k-- > 0;) {
            RValue v;
            SetReal(&v, double(ReadU32(row + 4 * size_t(k))));
            SET_RValue_Array(&list, &v, nullptr, k);
        }
        frames.pObj->Add(std::to_string(i).c_str(), list, 0);
        FREE_RValue(&list);
    }
}

}  // namespace

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetTextResult(result, Tileset_Name(QFGetInt32(a.get(), 0)));
}

void F_TilesetGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CTileset* t = Tileset_Data(QFGetInt32(a.get(), 0));
    // An unknown index returns before result is touched, so it keeps what the caller put there.
    if (t == nullptr) return;
    RValue frames;
    SetUndefined(&frames);
    NewStruct(frames, self, other);
    AddAnimatedTiles(frames, *t);
    // The old value of result is released before NewStruct puts a new struct over it.
    FREE_RValue(&result);
    NewStruct(result, self, other);
    QFObjectBase* s = result.pObj;
    s->Add("width", int(t->GetWidth()), 0);
    s->Add("height", int(t->GetHeight()), 0);
    s->Add("texture", TextureOf(*t), 0);
    s->Add("tile_width", int(t->m_tileWidth), 0);
    s->Add("tile_height", int(t->m_tileHeight), 0);
    s->Add("tile_horizontal_separator", int(t->m_tileSepX), 0);
    s->Add("tile_vertical_separator", int(t->m_tileSepY), 0);
    s->Add("tile_border_x", int(t->m_outputBorderX), 0);
    s->Add("tile_border_y", int(t->m_outputBorderY), 0);
    s->Add("tile_columns", int(t->m_columns), 0);
    s->Add("tile_count", int(t->m_tileCount), 0);
    s->Add("frame_count", int(t->m_framesPerTile), 0);
    // The stored length is a thousand times the member's value: 33333 gives 33.333. Dividing by a
    // double keeps the fraction.
    s->Add("frame_length_ms", double(t->m_frameLength) / 1000.0, 0);
    s->Add("frames", frames, 0);
    s->Add("sprite_index", int(t->m_colMaskSprite), 0);
    FREE_RValue(&frames);
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CTileset* t = Tileset_Data(QFGetInt32(a.get(), 0));
    // Here a missing tileset is a script error, where F_TilesetGetInfo stays silent. The return
    // keeps t from being used should QFError come back.
    if (t == nullptr) {
        QFError("Trying to get texture from non-existing tileset.");
        return;
    }
    SetResultPointer(result, t->GetTexture());
}

void F_TilesetGetBaseUV(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CTileset* tileset = Tileset_Data(QFGetInt32(a.get(), 0));
    if (tileset == nullptr) {
        QFError("Trying to get texture from non-existing tileset.");
        return;
    }
    double uv[8];
    PageEntryUVs(tileset->m_pTPE, uv);
    SetArrayResult(result, uv, 8);
}
