// Collision tests of tilemap elements against a point, rectangle, ellipse, line or an
// instance's shape, as the collision, instance and movement built-ins use them.
//
// A tile pixel k (0 <= k < tile width) of the cell whose left edge is L stands at room
// x = L + k, and a room point belongs to the pixel its offset into its cell rounds to
// (ties to even, kept inside the cell); likewise down. So a rectangle hits the pixels
// from x1 to x2 inclusive, an ellipse those whose point lies in the ellipse spanning
// pixels x1 to x2, and a line those of its samples, one per pixel step along its longer
// axis. A tile of a sprite without a precise mask, or a test without precise, counts
// every pixel of the cell. The precise instance test is the sprite's own tile test
// (CSprite::PreciseCollisionTilemap), sampled at pixel centres.
#pragma once

#include <array>
#include <cstdint>

class CInstance;
class CTileset;
class CDS_List;

// The tilemap reference kind (type code of the reference whose index is the element id).
constexpr int32_t REF_TILEMAP = 0x0100000C;

// Each test takes the tilemap element id (the reference's index) and, when list is not
// null, appends the tilemap reference to it once on a hit.
bool Tilemap_PointPlace(int32_t tilemap, CDS_List* list, float x, float y);
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemap, CDS_List* list, bool precise);
bool Tilemap_CollisionEllipse(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2);
bool Tilemap_CollisionLine(int32_t tilemap, CDS_List* list, bool precise, float x1, float y1, float x2, float y2);
// The instance moved to (x, y); it is left where it was, box included, on every way out.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t tilemap, CDS_List* list, bool precise);

// Corners top-left, top-right, bottom-right, bottom-left as x, y pairs.
using ColVert = std::array<float, 8>;
// The texture corners in the collision sprite of the shown tile, laid out tilesPerRow to
// a row with the tileset's separations, with the cell's mirror, flip and rotation applied.
void GenerateTileMapUVs(ColVert& out, uint32_t shownTile, int32_t tilesPerRow, int32_t tileWidth,
                        int32_t tileHeight, uint32_t cell, const CTileset* tileset);

// Whether two boxes overlap once their edges are rounded to whole pixels.
bool ValidBBoxOverlap(float l1, float r1, float t1, float b1, float l2, float r2, float t2, float b2);
