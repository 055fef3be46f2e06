// Drawing the triangulated shapes of vector sprites into the vertex batch: solid and
// vertex-coloured fills and outlines under a colour transform, with an optional fringe
// one screen pixel wide whose outer edge fades to transparent.
//
// Not done yet: gradient and bitmap fills (textured shapes draw their untextured
// parts only), SWF timelines with stencil masks, the shape cache.
#pragma once

#include <cstdint>

#include "draw/qf_matrix.h"

struct Vector_Shape;

// The frame matrix of a vector sprite: origin, scale, rotation (degrees), position.
qfMatrix VectorFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle);
// 0xAABBGGRR: the alpha byte from alpha 0..1 over the colour's low 24 bits.
uint32_t VectorDrawColour(uint32_t colour, float alpha);

// Draws the shape with the matrix; pixelSize is the length in shape units of one
// screen pixel (the fringe width), antialias adds the fringe. The colour transform
// (multiply 256 = 1, add) defaults to the identity; the draw colour multiplies it.
void DrawVectorShape(const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
                     uint32_t drawColour, const int32_t* colourMultiply = nullptr, const int32_t* colourAdd = nullptr);
