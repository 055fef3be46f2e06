// Transfers between buffers and surfaces, for the buffer built-ins.
#pragma once

#include <cstdint>

#include "data/buffer.h"

// Appends the surface's pixels at the buffer's position (grow buffers grow; in others a
// row that does not fit is skipped). Nothing for a surface without a texture.
void BufferGetSurface(IBuffer* buffer, int32_t surface);
// The same with the depth values as floats; false when there was no depth to read.
bool BufferGetSurfaceDepth(IBuffer* buffer, int32_t surface);
// The bytes from the offset into the whole surface; nothing when the buffer is too small.
void BufferSetSurface(IBuffer* buffer, int32_t surface, int offset);
bool BufferSetSurfaceDepth(IBuffer* buffer, int32_t surface, int offset);
