// Tilemaps: the 32-bit tile value, the run-length form the game data stores grids
// in, where a tileset's tiles lie in texture space, and drawing a grid or a single
// tile (batched straight into the vertex stream when the tileset's page is whole,
// through the tileset's general drawer otherwise). The layer-facing drawer and a
// layer's own view are in tilemap_draw.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qf_rect.h"

class CTileset;
class CLayer;
class CLayerTilemapElement;
struct RTexture;

// ---------------------------------------------------------------- tile values
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;     // 0: the empty tile
constexpr uint32_t TILE_MIRROR = 0x10000000;      // swap left and right
constexpr uint32_t TILE_FLIP = 0x20000000;        // swap top and bottom
constexpr uint32_t TILE_ROTATE = 0x40000000;      // a quarter turn

// ---------------------------------------------------------------- run-length data
// Decodes packets from source (sourceBytes long) into count values of target: a byte b
// with bit 7 set repeats the next u32 (b & 0x7F) + 1 times, else b u32 values follow.
// The packet that reaches count ends decoding; values past count are dropped and the
// mismatch is written to the debug console. Returns the values stored; when the
// source ends first, the rest of target is zero and the shortfall is reported too.
// Nothing is read past sourceBytes or written past count.
int64_t DecodeTileMap(const uint8_t* source, size_t sourceBytes, uint32_t* target, int64_t count);
// The same for cells of a room's layer data, which the layer builder has checked to
// give count values inside their block; cells in the loaded game data are decoded with
// its end as the limit.
void DecodeTileMap(const uint32_t* source, uint32_t* target, int64_t count);

// ---------------------------------------------------------------- texture space
// Where the tileset's tiles lie in its texture: writes nothing without a texture
// pointer, sets *texture null when the tileset or its texture is missing (or its
// sizes would divide by zero). With whole true the tile of index t covers
// u in [uOrigin + (t mod columns)·stepU, + tileU) and v likewise by rows.
void CalcLayerTilemapParams(CTileset* tileset, RTexture** texture, float& uOrigin, float& vOrigin, float& tileU,
                            float& tileV, float& stepU, float& stepV, float& scaleX, float& scaleY, bool& whole);

// The cells a grid at origin (ox, oy) has inside the visible room area: columns
// [firstCol, endCol), rows [firstRow, endRow); empty when nothing shows.
struct TileCellRange {
    int32_t firstCol, firstRow, endCol, endRow;
};
TileCellRange VisibleTileCells(const tagQFRECT& visible, float ox, float oy, int32_t tileWidth, int32_t tileHeight,
                               int32_t width, int32_t height);

// A grid of width x height values of the tileset at (x, y): each value ANDed with mask,
// animation frame `frame`. Cells outside `visible` emit nothing on the batched path
// (unless sprite culling is off); the general path draws every cell.
void DrawTilemapCells(const tagQFRECT* visible, CTileset* tileset, const uint32_t* cells, int32_t width,
                      int32_t height, uint32_t mask, float frame, float x, float y, float depth);

// One tile value at (x, y) with the drawing colour and alpha; frame wraps into the
// tileset's frames. Nothing for a missing rectangle or tileset.
void DrawTile(tagQFRECT* visible, CTileset* tileset, uint32_t value, int frame, float x, float y, float depth);

// The element's cells as plain values: cells still in the game data in run-length form
// are decoded first into a block the element owns. Null when it has no cells, or when
// the data left in the game data could not hold its width x height values.
uint32_t* TilemapElementCells(CLayerTilemapElement* element);

// A tilemap with a layer: origin the layer's offset plus the element's position, depth
// the drawing depth; without one, origin (x, y) and the given depth.
void DrawLayerTilemapElement(tagQFRECT* visible, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);

// The animation frame one step after `frame` for a tileset with frames per tile and a
// frame length, at the game's frames per second; unchanged without animation.
float AdvanceTilemapFrame(float frame, const CTileset* tileset, double framesPerSecond);
