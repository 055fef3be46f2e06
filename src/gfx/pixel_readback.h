// Pixel transfers between the GPU and main memory: window, texture and surface reads,
// depth reads and writes, writes into surfaces, surface-to-surface copies, and which
// pixel formats surfaces can have. Every transfer first flushes the vertex batch.
// Results are tightly packed rows of the pixel format from the memory manager, owned
// by the caller; the read of the current target is top row first, whether that is the
// window or a surface; texture and surface reads are not flipped.
#pragma once

#include "gfx/graphics_texture.h"

namespace Graphics {

unsigned char* GrabScreenRect(int, int, int x, int y, int* w, int* h, eTextureFormat* format);
unsigned char* Texture_GrabRect(void* texture, int x, int y, int w, int h);
unsigned char* Surface_GrabRect(void* texture, int x, int y, int w, int h);
float* Surface_GrabDepth(void* depthTexture);
void Surface_SetRect(void* pixels, void* texture, int x, int y, int w, int h);
bool Surface_SetDepth(void* values, void* depthTexture);
void SurfaceCopy(void* destination, int x, int y, void* source, int sx, int sy, int w, int h);
bool IsTextureFormatSupported(eTextureFormat format);

}  // namespace Graphics
