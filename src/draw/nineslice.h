// Nine-slice settings of a sprite (CNineSliceData): four margins cut a frame into a
// 3 x 3 grid whose corners keep their size while the edges and the centre stretch or
// tile. The settings are a collected script object (kind 20) with six properties;
// the sprite keeps them alive through its collector proxy (Sprite_GCProxy).
//
// The object and its properties live in nineslice.cpp, the grid geometry, its cache
// and drawing in nineslice_draw.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "core/gc_proxy.h"
#include "core/object_base.h"

class CSprite;
struct GCContext;

constexpr int32_t OBJECT_KIND_NINESLICE = 20;

// Tile modes of the slices that can tile.
enum : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_SINGLE = 3,
    NINESLICE_HIDDEN = 4,
};
// Slices with a tile mode, the index into CNineSliceData::tilemode.
enum : int32_t { NINESLICE_LEFT = 0, NINESLICE_TOP = 1, NINESLICE_RIGHT = 2, NINESLICE_BOTTOM = 3, NINESLICE_CENTRE = 4 };
constexpr int kNineSliceModes = 5;

// The geometry of the last tiled draw: triangles as position and texture-coordinate
// pairs, positions relative to the grid's top-left, already mirrored.
struct CNineSliceCacheData {
    int32_t dirty = 1;                            // rebuild before the next tiled draw
    float width = 0.0f, height = 0.0f;            // drawn size it was built for (signed)
    int32_t spriteId = -1;
    int32_t frame = -1;
    float xorigin = 0.0f, yorigin = 0.0f;         // the scaled origin offset
    const void* source = nullptr;                 // the frame's page entry or texture it was built from
    std::vector<float> positions;                 // x, y per vertex
    std::vector<float> uvs;                       // u, v per vertex

    void Reset(float w, float h, int32_t sprite, int32_t f);
    void AddVert(float x, float y, float u, float v);
    int32_t Count() const { return int32_t(positions.size() / 2); }
};

class CNineSliceData : public QFObjectBase {
public:
    int32_t left = 0, top = 0, right = 0, bottom = 0;   // margins in frame pixels
    bool enabled = false;
    int32_t tilemode[kNineSliceModes] = {};       // per slice: left, top, right, bottom edge, centre
    CNineSliceCacheData cache;

    CNineSliceData();
    ~CNineSliceData() override;
    CNineSliceData(const CNineSliceData&) = delete;
    CNineSliceData& operator=(const CNineSliceData&) = delete;

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    // A new object with the same margins, flag and modes, its cache out of date.
    CNineSliceData* Copy() const;

    // Draws frame f of sprite as a nine-slice of the given size (negative mirrors);
    // angle in degrees, colour 0xBBGGRR, alpha 0..1. With ignoreOrigin the grid's
    // top-left lands on (x, y); otherwise the origin, scaled with the size, does.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int frame,
              CSprite* sprite, bool ignoreOrigin);
    void GenerateCacheData(float width, float height, int frame, CSprite* sprite);
    void DrawFromCache(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                       bool ignoreOrigin);
    // Draw through the cache whatever the modes (no all-stretch shortcut).
    void DrawComplex(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                     int frame, CSprite* sprite, bool ignoreOrigin);
};

// The script properties "left", "top", "right", "bottom", "enabled" and "tilemode".
#define TW_NINESLICE_PROPERTY(name) \
    void name(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args)
TW_NINESLICE_PROPERTY(NineSlice_prop_GetLeft);
TW_NINESLICE_PROPERTY(NineSlice_prop_GetTop);
TW_NINESLICE_PROPERTY(NineSlice_prop_GetRight);
TW_NINESLICE_PROPERTY(NineSlice_prop_GetBottom);
TW_NINESLICE_PROPERTY(NineSlice_prop_GetEnabled);
TW_NINESLICE_PROPERTY(NineSlice_prop_GetTilemode);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetLeft);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetTop);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetRight);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetBottom);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetEnabled);
TW_NINESLICE_PROPERTY(NineSlice_prop_SetTilemode);
#undef TW_NINESLICE_PROPERTY

// The collected object through which the collector sees a sprite's nine-slice
// settings: a global root while settings are attached under collection.
class Sprite_GCProxy : public GCProxy<CSprite> {
public:
    explicit Sprite_GCProxy(CSprite* sprite) : GCProxy(sprite) {}

    bool Mark4GC(uint32_t* map, int count) override;

protected:
    void ReleaseOwner(CSprite* sprite) override;  // the settings went with it
};
