// Vector sprite data as the sprite chunk stores it: per frame a shape, each shape
// already triangulated into style groups of sub-shapes with their fill and outline
// triangles and the edges and offsets of a one-pixel anti-aliased fringe; gradient
// fills sampled into colours; collision masks as run-length bytes.
//
// Every count and index is checked against the bytes given and the vertices it
// addresses: damaged data is refused with a reason, never read past.
// Not done yet: SWF streams (dictionary, bitmaps, timeline), drawing the shapes and
// their cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };

struct Vector_FillStyle {
    int32_t kind = 0;                             // VECTOR_FILL_*; 0: a kind that draws nothing
    uint32_t colour = 0;                          // solid: 0xAABBGGRR
    int32_t gradientType = 0;                     // 0 linear, 1 radial
    int32_t tpe = -1;                             // gradient's page entry index; -1 none
    float matrix[16] = {};                        // gradient or bitmap matrix (row vectors)
    std::vector<std::pair<int32_t, uint32_t>> stops;   // ratio 0..255, colour; increasing ratios
    int32_t bitmapFillType = 0;                   // 0 and 2 repeat
    int32_t bitmapId = 0;
    int32_t dictionaryIndex = -1;                 // vector sprites have no dictionary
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
};

struct VectorSpriteData {
    std::vector<Vector_Shape> shapes;
    std::vector<int32_t> frames;                  // shape per frame
    int32_t maskWidth = 0, maskHeight = 0;        // from the data; 0 without masks
    std::vector<std::vector<uint8_t>> maskRuns;   // run-length bytes per mask
};

// Reads a vector block of `size` bytes of the given data version. False, with the
// reason in *why, when it is damaged.
bool ParseVectorData(const uint8_t* data, size_t size, int32_t version, VectorSpriteData* out, std::string* why);

// Fills the shape's two vertex counts and its textured flag.
void CalculateVectorShapeNumVerts(Vector_Shape* shape);

// The gradient's colour at t in 0..255 (0 without stops).
uint32_t SampleGradient(const Vector_FillStyle& gradient, int t);

// A collision mask of w x h pixels (rows padded to bytes, most significant bit first)
// from run-length bytes: bit 7 the value, bits 0-6 the run length less 1. A stream that
// ends early leaves the rest clear.
std::vector<uint8_t> DecodeMaskRuns(const std::vector<uint8_t>& runs, uint32_t w, uint32_t h);
