// Sprites (CSprite) and the sprite list, as instances use them: frame count, box,
// origin, kinds, nine-slice settings, skeleton data and the sprite's own sequence.
//
// Not done yet: frames, textures, masks, drawing and the sprite chunk loader come
// with the drawing subsystem. Until then sprites are made with Sprite_AddEmpty and
// their fields set by their maker; precise collision is not available.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class CSkeletonSprite;
class CSequence;

// Nine-slice settings of a sprite: margins in pixels and whether they apply.
// Not done yet: the script-visible object, tile modes and drawing.
struct CNineSliceData {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
};

enum : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_SWF = 1, SPRITE_KIND_SKELETON = 2, SPRITE_KIND_VECTOR = 3 };
// Collision kinds.
enum : int32_t { COLKIND_BOX = 0, COLKIND_PRECISE = 1, COLKIND_ROTATED_RECT = 2, COLKIND_SKELETON = 3 };

class CSprite {
public:
    CSkeletonSprite* i_skeleton = nullptr;        // skeleton data of a skeleton sprite; not owned here
    const char* i_name = nullptr;                 // the sprite list's text
    CSequence* i_sequence = nullptr;              // the sprite's own frame sequence, or null; not owned here
    CNineSliceData* i_nineslice = nullptr;        // owned, or null
    tagQFRECT i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};  // frame pixels, right and bottom inclusive
    int32_t i_numb = 0;                           // frames
    int32_t i_width = 1, i_height = 1;
    int32_t i_xorig = 0, i_yorig = 0;
    int32_t i_index = -1;
    int32_t i_kind = SPRITE_KIND_BITMAP;
    int32_t i_colkind = COLKIND_PRECISE;

    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // The box relative to the origin under a scale, nine-slice aware; right and
    // bottom inclusive in collision compatibility mode, exclusive otherwise.
    tagQFRECT GetScaledBoundingBox(float xscale, float yscale) const;
};

// The sprite slots; an empty slot holds null. Its length is always g_NumberOfSprites.
struct SpriteArray {
    int32_t length = 0;
    CSprite** items = nullptr;                    // memory-manager block
};
extern SpriteArray g_SpriteItems;
extern int32_t g_NumberOfSprites;                 // slots in use

CSprite* Sprite_Data(int index);                  // null out of range or for an empty slot
bool Sprite_Exists(int index);
const char* Sprite_Name(int index);               // "<undefined>" for a bad index
int32_t Sprite_AddEmpty(const char* name);        // a new empty sprite's index; "__newsprite<n>" when name is null
bool Sprite_Delete(int index);                    // false for a bad index or empty slot; the slot stays, empty
void FINALIZE_Sprite_Main();                      // deletes every sprite and empties the list
