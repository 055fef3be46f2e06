// Vector sprite data as the sprite chunk stores it: per frame a shape, each shape
// already triangulated into style groups of sub-shapes with their fill and outline
// triangles and the edges and offsets of a one-pixel anti-aliased fringe; gradient
// fills sampled into colours; collision masks as run-length bytes.
//
// SWF streams hold a dictionary of such shapes and of bitmaps, and a timeline whose
// frames place, colour and clip dictionary items.
//
// Every count and index is checked against the bytes given and the vertices it
// addresses: damaged data is refused with a reason, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/vector_cache.h"

enum : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };

struct Vector_FillStyle {
    int32_t kind = 0;                             // VECTOR_FILL_*; 0: a kind that draws nothing
    uint32_t colour = 0;                          // solid: 0xAABBGGRR
    int32_t gradientType = 0;                     // 0 linear, 1 radial
    int32_t tpe = -1;                             // gradient's page entry index; -1 none
    float matrix[16] = {};                        // gradient or bitmap matrix (row vectors)
    std::vector<std::pair<int32_t, uint32_t>> stops;   // ratio 0..255, colour; increasing ratios
    int32_t bitmapFillType = 0;                   // 0 and 2 repeat
    int32_t bitmapId = 0;                         // SWF: a dictionary id; vector sprites: a page entry index
    int32_t dictionaryIndex = -1;                 // SWF: the bitmap's item; vector sprites have no dictionary
    int32_t textureId = -1;                       // SWF gradient's own texture, made at load; -1 none
};

struct Vector_SubShape {
    int32_t w0 = 0;                               // kept, not used
    int32_t fillStyle = -1;                       // into the group's fill styles; -1 none
    int32_t lineStyle = -1;                       // into the group's outline colours; -1 none
    std::vector<float> fillVerts;                 // x, y pairs
    std::vector<uint32_t> fillColours;            // none, or one per fill vertex
    std::vector<uint16_t> pairs;                  // kept, not used
    std::vector<uint16_t> fillTris;               // 3 per triangle, into fillVerts
    std::vector<float> lineVerts;
    std::vector<uint16_t> lineTris;               // into lineVerts
    std::vector<uint16_t> fillEdges;              // 2 per fringe edge, into fillVerts
    std::vector<float> fillOffsets;               // dx, dy per fill vertex (a one-unit fringe)
    std::vector<uint16_t> lineEdges;              // into lineVerts
    std::vector<float> lineOffsets;
};

struct Vector_StyleGroup {
    std::vector<Vector_SubShape> subShapes;
    std::vector<Vector_FillStyle> fillStyles;
    std::vector<uint32_t> lineColours;
};

struct Vector_Shape {
    std::vector<Vector_StyleGroup> groups;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    int32_t numTriVerts = 0;                      // 3 x drawable triangles
    int32_t numVertsWithFringe = 0;               // + 6 x drawable fringe edges
    bool textured = false;                        // a drawable bitmap fill, or gradient without colours
    // Built vertex buffers by colour key; null until the first cached draw. Not part of
    // the shape's value, so a drawn (const) shape still fills it.
    mutable VectorShapeCacheMap* cache = nullptr;

    // A copy starts without a cache (its groups name their shape); a move takes the
    // cache along and points its groups at the new place.
    Vector_Shape() = default;
    Vector_Shape(const Vector_Shape& other);
    Vector_Shape(Vector_Shape&& other) noexcept;
    Vector_Shape& operator=(const Vector_Shape& other);
    Vector_Shape& operator=(Vector_Shape&& other) noexcept;
    ~Vector_Shape() { FreeCache(); }

    // Unlinks the entry from its group; an emptied group leaves the map when
    // deleteEmptyGroup is set. False when the entry is null or not of this shape.
    bool RemoveCacheEntry(VectorShapeCacheEntry* entry, bool deleteEmptyGroup) const;
    // Tears the map down; its entries stay in the list, detached, until evicted.
    void FreeCache() const;

private:
    void CopyShape(const Vector_Shape& other);
    void TakeCache(Vector_Shape& other);
};

struct VectorSpriteData {
    std::vector<Vector_Shape> shapes;
    std::vector<int32_t> frames;                  // shape per frame
    int32_t maskWidth = 0, maskHeight = 0;        // from the data; 0 without masks
    std::vector<std::vector<uint8_t>> maskRuns;   // run-length bytes per mask
};

constexpr float g_SWF_twipscale = 0.05f;          // one twip is 1/20 pixel
constexpr float g_inv_SWF_twipscale = 20.0f;

enum : int32_t { SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };

struct SWF_Bitmap {
    int32_t type = -1;                            // stored encoding (before version 8); -1 none
    int32_t width = 0, height = 0;
    int32_t tpe = -1;                             // page entry index (version 8 on); -1 stored pixels
    std::vector<uint8_t> data1, data2, data3;     // the stored blocks, decoded when the sprite is built
    int32_t textureId = -1;                       // made at load; -1 none
};

struct SWF_DictionaryItem {
    int32_t kind = 0;                             // SWF_ITEM_*; anything else is empty
    int32_t id = 0;                               // character id
    Vector_Shape shape;
    SWF_Bitmap bitmap;
};

struct SWF_TimelineObject {
    int32_t present = 0;                          // 0: draws nothing
    int32_t item = 0;                             // position in the dictionary
    int32_t depth = 0;
    int32_t clipDepth = 0;                        // above 0: a mask up to that depth
    int32_t mul[4] = {256, 256, 256, 256};        // red, green, blue, alpha; 256 = 1
    int32_t add[4] = {};
    float bounds[4] = {};                         // pixels
    float matrix[16] = {};                        // twips
};

struct SWF_Frame {
    std::vector<SWF_TimelineObject> objects;
    float bounds[4] = {};                         // pixels
};

struct SWFSpriteData {
    int32_t version = 4;
    std::vector<uint8_t> jpegTables;              // handed to every bitmap of type 0
    std::vector<SWF_DictionaryItem> items;
    std::vector<SWF_Frame> frames;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;   // timeline bounds, pixels
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> maskRuns;   // run-length bytes per mask
};

// Reads an SWF stream of `size` bytes. False, with the reason in *why, when damaged.
bool ParseSWFData(const uint8_t* data, size_t size, SWFSpriteData* out, std::string* why);

// Reads a vector block of `size` bytes of the given data version. False, with the
// reason in *why, when it is damaged.
bool ParseVectorData(const uint8_t* data, size_t size, int32_t version, VectorSpriteData* out, std::string* why);

// The gradient's texels (sampled by CSprite::SampleGradient): 256 x 1 for a linear one, 64 x 64 for a radial one; empty for
// another type. *width and *height get the size.
std::vector<uint32_t> GradientTexels(const Vector_FillStyle& gradient, int* width, int* height);

// A collision mask of w x h pixels (rows padded to bytes, most significant bit first)
// from run-length bytes: bit 7 the value, bits 0-6 the run length less 1. A stream that
// ends early leaves the rest clear.
std::vector<uint8_t> DecodeMaskRuns(const std::vector<uint8_t>& runs, uint32_t w, uint32_t h);
// One pixel of a run-length mask stream: while the open run lasts its value, else the
// next byte at *cursor opens a run (value bit 7, length less one in bits 0-6). False
// once `remaining` stream bytes are used up.
bool GetValFromRLE(unsigned char** cursor, bool& value, int& run, unsigned char* end, int remaining);
