// Pixel transfers between the GPU and main memory: window, texture and surface reads,
// depth reads and writes, writes into surfaces, the target of surface-to-surface copies, and which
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
// A surface-to-surface copy's target (the copy, Graphics::SurfaceCopy, lives with the surfaces in drawing): the
// destination's framebuffer bound with a viewport and clip over all of it, and back to
// the current target's. The destination is a surface's colour texture.
void BindCopyTarget(void* destination);
void RestoreCopyTarget();
bool IsTextureFormatSupported(eTextureFormat format);

}  // namespace Graphics
