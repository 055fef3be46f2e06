// Collision tests of tilemap elements against a point, rectangle, ellipse, line or an
// instance's shape, as the collision, instance and movement built-ins use them.
//
// A test walks the cells under the query's box and hands each cell that shows a tile
// to the collision sprite's tile tests (draw/sprite.h) with the cell's room corners
// (ColVertPos) and texture corners (ColVertTex): without precise, or for a sprite
// without precise masks, the whole cell (every cell for a rectangle, the cell's quad
// for an ellipse or a line); otherwise its mask pixels, sampled at pixel centres for a
// rectangle, an ellipse or an instance and at whole steps along a line. A point reads
// the tile pixel its offset into the cell rounds to (ties to even).
#pragma once

#include <cstdint>

class CInstance;
class CTileset;
class CDS_List;
struct ColVertTex;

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

// The texture corners in the collision sprite of the shown tile, laid out tilesPerRow to
// a row with the tileset's separations, with the cell's mirror, flip and rotation applied.
void GenerateTileMapUVs(ColVertTex& out, uint32_t shownTile, int32_t tilesPerRow, int32_t tileWidth,
                        int32_t tileHeight, uint32_t cell, const CTileset* tileset);

// Whether two boxes overlap once their edges are rounded to whole pixels.
bool ValidBBoxOverlap(float l1, float r1, float t1, float b1, float l2, float r2, float t2, float b2);
