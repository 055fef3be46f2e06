// The font list.
#include "draw/font_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/utf8.h"
#include "draw/draw_chunks.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "gfx/texture_groups.h"

int32_t g_FontTexturePageSize = 2048;
int32_t g_Font_SDF_Spread = 8;
bool g_FontAntialias = true;

namespace {

struct Slot {
    CFontTW* font = nullptr;                      // null: deleted or empty
    std::string name;
    bool named = false;                           // false: the slot has no asset name
};
std::vector<Slot> s_items;
std::vector<Slot> s_originals;                    // as loaded; these fonts outlive their slots

bool IsOriginal(const CFontTW* font)
{
    return font != nullptr &&
           std::any_of(s_originals.begin(), s_originals.end(), [font](const Slot& s) { return s.font == font; });
}

// Destroys a font unless the loaded-font table still holds it: deleting or replacing
// a font of the game data would otherwise leave that table a freed font for the reset
// to put back.
void Release(CFontTW* font)
{
    if (!IsOriginal(font)) delete font;
}

// Empties the list, destroying its fonts, the loaded ones among them; so the table of
// loaded fonts is emptied too, or a reset would put a destroyed font back.
void ClearAll()
{
    for (Slot& s : s_items) Release(s.font);
    for (Slot& s : s_originals) delete s.font;
    s_items.clear();
    s_originals.clear();
}

std::string NewFontName(int32_t id) { return "__newfont" + std::to_string(id); }

std::string CodesFrom(int sprite, int first)
{
    const CSprite* s = Sprite_Data(sprite);
    std::string text;
    for (int i = 0; s != nullptr && i < s->i_numb; ++i) {
        char bytes[8];
        text.append(bytes, size_t(utf8_set_char(bytes, first + i)));
    }
    return text;
}

int32_t AddFont(CFontTW* font)
{
    if (!font->m_Valid) {
        delete font;
        return -1;
    }
    const auto id = int32_t(s_items.size());
    s_items.push_back(Slot{font, NewFontName(id), true});
    return id;
}

bool ReplaceFont(int32_t id, CFontTW* font)
{
    if (!font->m_Valid) {
        delete font;
        return false;
    }
    Slot& slot = s_items[size_t(id)];
    Release(slot.font);
    slot.font = font;                             // the slot's name stays as it was
    return true;
}

}  // namespace

// ---------------------------------------------------------------- loading

void Font_Init()
{
    FreeType_Init();
    ClearAll();
}

bool Font_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* base, uint64_t size, int32_t version)
{
    ClearAll();
    const auto refuse = [](const char* why, uint32_t slot) {
        dbg_csol->Output("chunk \"FONT\" is damaged: font %u: %s\n", slot, why);
        ClearAll();
        return false;
    };
    if (chunk == nullptr || length < 4) return refuse("the chunk has no count", 0);
    const uint32_t count = ReadU32(chunk);
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4)
        return refuse("the count of fonts does not fit in the chunk", count);
    ChunkBudget budget("FONT", length);
    if (!budget.Distinct(chunk + 4, count, "font") || !budget.Make(2 * uint64_t(count) * sizeof(Slot)))
        return refuse("it is over its budget", 0);
    s_items.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        if (at == 0) continue;
        const uint8_t* record = DataRange(base, size, at, 8);
        if (record == nullptr) return refuse("the record lies outside the file", i);
        const char* name = budget.Text(base, size, ReadU32(record));
        // The font, and its name in the slot and in the originals' copy.
        if (name == nullptr || !budget.Make(sizeof(CFontTW) + 2 * (std::strlen(name) + 1)))
            return refuse(budget.Over() ? "it is over the chunk's budget" : "its name lies outside the file", i);
        auto* font = new CFontTW();
        s_items[i] = Slot{font, name, true};      // owned from here, freed by a refusal
        const char* why = "";
        if (!font->LoadFromChunk(record, base, size, version <= 16, &why)) return refuse(why, i);
    }
    s_originals = s_items;
    return true;
}

// ---------------------------------------------------------------- queries

int32_t Font_Number() { return int32_t(s_items.size()); }
int32_t Font_Original_Number() { return int32_t(s_originals.size()); }

CFontTW* Font_Data(int32_t id) { return id >= 0 && size_t(id) < s_items.size() ? s_items[size_t(id)].font : nullptr; }

bool Font_Exists(int32_t id) { return Font_Data(id) != nullptr; }

const char* Font_Name(int32_t id)
{
    if (!Font_Exists(id) || !s_items[size_t(id)].named) return "<undefined>";
    return s_items[size_t(id)].name.c_str();
}

int32_t Font_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_items.size(); ++i)
        if (s_items[i].font != nullptr && s_items[i].named && s_items[i].name == name) return int32_t(i);
    return -1;
}

void Font_List(std::vector<int32_t>& ids)
{
    for (size_t i = 0; i < s_items.size(); ++i)
        if (s_items[i].font != nullptr) ids.push_back(int32_t(i));
}

int32_t CountFonts()
{
    return int32_t(std::count_if(s_items.begin(), s_items.end(), [](const Slot& s) { return s.font != nullptr; }));
}

// ---------------------------------------------------------------- run-time fonts

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int first, int last)
{
    return AddFont(new CFontTW(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    return AddFont(new CFontTW(sprite, CodesFrom(sprite, first).c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation)
{
    return AddFont(new CFontTW(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t id, int sprite, int first, bool proportional, int separation)
{
    if (id < 0 || size_t(id) >= s_items.size()) return false;
    return ReplaceFont(id, new CFontTW(sprite, CodesFrom(sprite, first).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t id, int sprite, const char* characters, bool proportional, int separation)
{
    if (id < 0 || size_t(id) >= s_items.size()) return false;
    return ReplaceFont(id, new CFontTW(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t id)
{
    if (!Font_Exists(id)) return false;
    Slot& slot = s_items[size_t(id)];
    Release(slot.font);
    slot = Slot{};
    return true;
}

void Font_Reset_to_Original(int32_t id)
{
    if (id < 0 || size_t(id) >= s_originals.size()) return;
    Slot& slot = s_items[size_t(id)];
    // A run-time font displaced here belongs to nobody: destroyed, not lost. The loaded
    // name comes back with the font, as a deleted slot has none.
    if (slot.font != s_originals[size_t(id)].font) Release(slot.font);
    slot = s_originals[size_t(id)];
}

void Font_FreeTextures()
{
    for (Slot& s : s_items)
        if (s.font != nullptr) s.font->FreeTexture();
    for (Slot& s : s_originals)
        if (s.font != nullptr) s.font->FreeTexture();
}

void FINALIZE_Font_Main()
{
    Font_FreeTextures();
    Font_Init();
}

namespace {
// A deleted run-time texture group's font: the game data's is put back, one the group
// made goes.
void LetGroupFontGo(int32_t index)
{
    if (index >= 0 && index < Font_Original_Number()) Font_Reset_to_Original(index);
    else Font_Delete(index);
}
const bool g_groupFontHookFilled = (g_TextureGroupAssetHooks.font = LetGroupFontGo, true);
}  // namespace
