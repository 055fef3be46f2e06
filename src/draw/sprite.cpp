#include "draw/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "runner/game_header.h"

SpriteArray g_SpriteItems;
int32_t g_NumberOfSprites = 0;
static char** s_spriteNames = nullptr;            // one owned text per slot; null for an empty slot

// ---------------------------------------------------------------- CSprite

CSprite::~CSprite() { delete i_nineslice; }

// Maps a box edge v (frame pixels) into a nine-slice frame of size W stretched to
// S, with the low and high margins lo and hi kept unscaled.
static float NineSliceEdge(float v, float lo, float hi, float W, float S)
{
    const float a = std::min(S, lo);
    const float m = S < lo + hi ? 0.0f : S - lo - hi;
    float mapped;
    if (v <= lo) mapped = v;
    else if (v >= W - hi) mapped = v - (W - hi) + a + m;
    else mapped = a + m * (v - lo) / (W - lo - hi);
    return std::min(mapped, S);
}

tagQFRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const
{
    const float c = g_Collision_Compatibility_Mode ? 1.0f : 0.0f;
    const float asx = std::fabs(xscale), asy = std::fabs(yscale);
    const float ox = float(i_xorig), oy = float(i_yorig);
    float ax, ay, bx, by;
    if (i_nineslice == nullptr || !i_nineslice->enabled) {
        ax = asx * (i_bbox.left - ox);
        ay = asy * (i_bbox.top - oy);
        bx = asx * (i_bbox.right + 1.0f - ox);
        by = asy * (i_bbox.bottom + 1.0f - oy);
    } else {
        const CNineSliceData& n = *i_nineslice;
        if (i_bbox.left == 0.0f && i_bbox.top == 0.0f && float(int(i_bbox.right + 1.0f)) == float(i_width) - 1.0f + c &&
            float(int(i_bbox.bottom + 1.0f)) == float(i_height) - 1.0f + c) {
            ax = 0.0f;
            ay = 0.0f;
            bx = asx * (i_bbox.right + 1.0f);
            by = asy * (i_bbox.bottom + 1.0f);
        } else {
            const float W = float(i_width), H = float(i_height);
            const float Sx = asx * W, Sy = asy * H;
            ax = NineSliceEdge(i_bbox.left, float(n.left), float(n.right), W, Sx);
            bx = NineSliceEdge(i_bbox.right + 1.0f, float(n.left), float(n.right), W, Sx);
            ay = NineSliceEdge(i_bbox.top, float(n.top), float(n.bottom), H, Sy);
            by = NineSliceEdge(i_bbox.bottom + 1.0f, float(n.top), float(n.bottom), H, Sy);
        }
        ax -= asx * ox;
        bx -= asx * ox;
        ay -= asy * oy;
        by -= asy * oy;
    }
    if (xscale < 0.0f) ax = -ax, bx = -bx;
    if (yscale < 0.0f) ay = -ay, by = -by;
    return tagQFRECT{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) - c, std::max(ay, by) - c};
}

// ---------------------------------------------------------------- the list

CSprite* Sprite_Data(int index) { return index >= 0 && index < g_NumberOfSprites ? g_SpriteItems.items[index] : nullptr; }

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int index)
{
    return Sprite_Exists(index) && s_spriteNames[index] != nullptr ? s_spriteNames[index] : "<undefined>";
}

int32_t Sprite_AddEmpty(const char* name)
{
    const int32_t index = g_NumberOfSprites;
    const size_t count = size_t(index) + 1;
    MemoryManager::SetLength(reinterpret_cast<void**>(&g_SpriteItems.items), sizeof(CSprite*) * count, __FILE__, __LINE__);
    MemoryManager::SetLength(reinterpret_cast<void**>(&s_spriteNames), sizeof(char*) * count, __FILE__, __LINE__);
    g_NumberOfSprites = int32_t(count);
    g_SpriteItems.length = g_NumberOfSprites;
    char made[256];
    if (name == nullptr) {
        std::snprintf(made, sizeof made, "__newsprite%d", index);
        name = made;
    }
    s_spriteNames[index] = QFStrDup(name);
    CSprite* sprite = new CSprite();
    sprite->i_index = index;
    sprite->i_name = s_spriteNames[index];
    g_SpriteItems.items[index] = sprite;
    return index;
}

bool Sprite_Delete(int index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    delete sprite;
    g_SpriteItems.items[index] = nullptr;
    QFStrFree(s_spriteNames[index]);
    s_spriteNames[index] = nullptr;
    return true;
}

void FINALIZE_Sprite_Main()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        QFStrFree(s_spriteNames[i]);
        delete g_SpriteItems.items[i];
    }
    MemoryManager::Free(s_spriteNames);
    MemoryManager::Free(g_SpriteItems.items);
    s_spriteNames = nullptr;
    g_SpriteItems.items = nullptr;
    g_SpriteItems.length = 0;
    g_NumberOfSprites = 0;
}
