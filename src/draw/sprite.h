// Sprites (CSprite) and the sprite list, as instances use them: frame count, box,
// origin, kinds, nine-slice settings, skeleton data and the sprite's own sequence.
//
// Not done yet: frames, textures, drawing and the sprite chunk loader come with
// the drawing subsystem. Until then sprites are made with Sprite_AddEmpty and
// their fields, collision masks included, set by their maker.
#pragma once

#include <cstdint>
#include <vector>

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
    static inline bool ms_ignoreCull = false;     // orthographic 2D views draw everything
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
    float i_playbackspeed = 1.0f;                 // frames the animation advances per unit of its speed type
    int32_t i_playbackspeedtype = 1;              // 1 per game frame, 0 per second
    // Collision masks, row by row over the frame (i_width x i_height), non-zero
    // where a pixel collides; frames past the last mask reuse the masks in turn.
    // A precise sprite without a usable mask, and a sprite of any other kind,
    // collides over its whole box.
    std::vector<std::vector<uint8_t>> i_masks;
    std::vector<int64_t> i_textures;              // per frame: its page entry's address or a texture id

    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // The box relative to the origin under a scale, nine-slice aware; right and
    // bottom inclusive in collision compatibility mode, exclusive otherwise.
    tagQFRECT GetScaledBoundingBox(float xscale, float yscale) const;

    // ---- precise collision
    // Frame `frame` placed at (x, y) with the scales and angle (degrees) about its
    // origin; box is that placement's bounding box in the room. A room pixel is
    // tested at its centre, mapped back into the frame. Point tests take the
    // point itself. The plain tests take continuous boxes: a pixel counts when
    // its centre lies in (low edge, high edge]. The Orig tests take whole-pixel
    // boxes with inclusive right and bottom edges and integer positions.
    bool PreciseCollisionPoint(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                               float angle, float px, float py) const;
    bool PreciseCollisionRectangle(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, const tagQFRECT& rect) const;
    // The pixels whose centres lie in the ellipse inscribed in rect.
    bool PreciseCollisionEllipse(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagQFRECT& rect) const;
    // The pixels under the segment, one sample per pixel step along its longer axis.
    bool PreciseCollisionLine(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2) const;
    bool PreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale, float angle,
                          const CSprite* other, int otherFrame, const tagQFRECT& otherBox, float otherX,
                          float otherY, float otherXscale, float otherYscale, float otherAngle) const;
    bool OrigPreciseCollisionPoint(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, int px, int py) const;
    bool OrigPreciseCollisionRectangle(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, const tagQFRECT& rect) const;
    bool OrigPreciseCollisionLine(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                  float angle, int x1, int y1, int x2, int y2) const;
    bool OrigPreciseCollision(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale, float angle,
                              const CSprite* other, int otherFrame, const tagQFRECT& otherBox, int otherX,
                              int otherY, float otherXscale, float otherYscale, float otherAngle) const;

    // For bitmap and skeleton sprites with frames: frame (wrapped) texture; -1 otherwise.
    int64_t GetTexture(int frame) const;

    // The mask of a frame, or null when the box collides as a whole.
    const uint8_t* CollisionMask(int frame) const;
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
// By a walk over the names (the name lookup table comes with the sprite loader): the
// lowest existing index with exactly that name, -1 when none.
int32_t Sprite_Find(const char* name);
void Sprite_List(std::vector<int32_t>& indices);  // appends every existing index, in order
int32_t Sprite_AddEmpty(const char* name);        // a new empty sprite's index; "__newsprite<n>" when name is null
bool Sprite_Delete(int index);                    // false for a bad index or empty slot; the slot stays, empty
void FINALIZE_Sprite_Main();                      // deletes every sprite and empties the list

// Not done yet: textures and vector sprites come with drawing; these do nothing.
void Sprite_InitTextures();                       // the sprites' texture pages
void PruneVectorShapeLRUCache();                  // drops vector-sprite frames unused for a while
void FINALIZE_Sprite_Class();
