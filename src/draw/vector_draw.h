// Drawing the triangulated shapes of vector and SWF sprites into the vertex batch:
// solid and vertex-coloured fills and outlines, gradient and bitmap fills through
// textures, under a colour transform, with an optional fringe one screen pixel wide
// whose outer edge fades to transparent. Untextured shapes go through the shape cache
// (draw/vector_cache.h) as vertex buffers redrawn with a matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/qf_matrix.h"

struct QFTPageEntry;
struct SWFSpriteData;
struct Texture;
class VertexBuffer;
struct Vector_Shape;

// What textured fills and a user shader read beside the shape.
struct VectorDrawSource {
    bool withUV = false;                          // 24-byte vertices carrying the page texture's (u, v)
    Texture* pageTexture = nullptr;               // drawn with untextured fills when withUV
    float u = 0.0f, v = 0.0f;
    const std::vector<QFTPageEntry*>* entries = nullptr;   // the sprite's page entries; null none
    const SWFSpriteData* swf = nullptr;           // the dictionary bitmap fills name; null none
};

// The frame matrix of a vector sprite: origin, scale, rotation (degrees), position.
qfMatrix VectorFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle);
// The frame matrix of an SWF sprite, whose shapes are in twips.
qfMatrix SWFFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle);
// Gradient space: the square -16384..16384 onto 0..1.
qfMatrix VectorGradientMatrix();
// 0xAABBGGRR: the alpha byte from alpha 0..1 over the colour's low 24 bits.
uint32_t VectorDrawColour(uint32_t colour, float alpha);
// The length in shape units of one screen pixel under the matrix and the current
// world, view and projection, times extraScale (1 when degenerate).
float VectorPixelSize(const qfMatrix& matrix, float extraScale);

// Draws the shape with the matrix; pixelSize is the length in shape units of one
// screen pixel (the fringe width), antialias adds the fringe. The colour transform
// (multiply 256 = 1, add) defaults to the identity; the draw colour multiplies it.
// Untextured shapes are drawn from the cache while it has a budget.
void DrawVectorShape(const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
                     uint32_t drawColour, const int32_t* colourMultiply = nullptr, const int32_t* colourAdd = nullptr,
                     const VectorDrawSource* source = nullptr);

// The vertices of an untextured shape in shape space (fringe points pushed out by
// pixelSize) as a new vertex buffer of 16-byte vertices, or 24-byte ones carrying
// (u, v), every vertex at depth z; mul is the merged multiplier. *count gets the
// vertices; null when none.
VertexBuffer* ConstructVectorShapeVB(const Vector_Shape& shape, float pixelSize, bool antialias, bool withUV,
                                     const int32_t mul[4], const int32_t add[4], float u, float v, int32_t* count,
                                     float z);
