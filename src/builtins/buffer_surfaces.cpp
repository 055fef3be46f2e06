// Buffers to and from surfaces: a surface's pixels (or depth values) appended to a
// buffer row by row, top row first, and a buffer's bytes written into a whole surface.
#include "builtins/buffer_surfaces.h"

#include "core/memory_manager.h"
#include "draw/surfaces.h"
#include "gfx/graphics_texture.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_table.h"

namespace {

constexpr int kDepthBytes = 4;                    // depth values are floats

// A negative id means the surface has no such texture. It becomes null here, so callers test one
// pointer for both "no id" and "no texture behind the id".
Texture* SurfaceTexture(int32_t textureId) { return textureId >= 0 ? GR_Texture_Get_Surface(textureId) : nullptr; }

// One WriteArray call per row, so the buffer decides row by row what it takes. The row offset is
// computed in size_t because y * rowBytes could pass the int range on a large surface.
void AppendRows(IBuffer* buffer, const uint8_t* bytes, int rowBytes, int rows)
{
    for (int y = 0; y < rows; ++y) buffer->WriteArray(eBuffer_U8, bytes + size_t(y) * size_t(rowBytes), rowBytes);
}

int64_t SurfaceBytes(int32_t surface, int bytesPerPixel)
{
    // The first factor is widened before multiplying, which makes the whole product 64-bit: 40000
    // x 40000 pixels at 4 bytes is 6,400,000,000, far beyond an int.
    return int64_t(GR_Surface_Get_Width(surface)) * GR_Surface_Get_Height(surface) * bytesPerPixel;
}

bool Fits(const IBuffer* buffer, int offset, int64_t bytes)
{
    // Ending exactly at the buffer's size is allowed. A 32 x 32 surface at 4 bytes needs 4096
    // bytes, so from offset 16 the buffer must hold at least 4112.
    return offset >= 0 && bytes >= 0 && int64_t(offset) + bytes <= int64_t(buffer->m_Size);
}

}  // namespace

void BufferGetSurface(IBuffer* buffer, int32_t surface)
{
    Texture* texture = SurfaceTexture(GR_Surface_Get_Texture(surface));
    if (!GR_Surface_Exists(surface) || texture == nullptr) return;
    const int w = GR_Surface_Get_Width(surface), h = GR_Surface_Get_Height(surface);
    const int bpp = TextureFormatBytes(GR_Surface_Get_Format(surface));
    // The grabbed block belongs to this function, which releases it through MemoryManager once the
    // rows are copied out.
    uint8_t* pixels = Graphics::Surface_GrabRect(texture, 0, 0, w, h);
    if (pixels == nullptr) return;
    AppendRows(buffer, pixels, w * bpp, h);
    MemoryManager::Free(pixels);
}

bool BufferGetSurfaceDepth(IBuffer* buffer, int32_t surface)
{
    Texture* depth = SurfaceTexture(GR_Surface_Get_Texture_Depth(surface));
    if (!GR_Surface_Exists(surface) || depth == nullptr) return false;
    float* values = Graphics::Surface_GrabDepth(depth);
    if (values == nullptr) return false;
    const int w = GR_Surface_Get_Width(surface), h = GR_Surface_Get_Height(surface);
    AppendRows(buffer, reinterpret_cast<const uint8_t*>(values), w * kDepthBytes, h);
    MemoryManager::Free(values);
    return true;
}

void BufferSetSurface(IBuffer* buffer, int32_t surface, int offset)
{
    Texture* texture = SurfaceTexture(GR_Surface_Get_Texture(surface));
    if (!GR_Surface_Exists(surface) || texture == nullptr) return;
    const int bpp = TextureFormatBytes(GR_Surface_Get_Format(surface));
    // Surface_SetRect receives a bare pointer without a length, so this test is what keeps its
    // read inside the buffer. It must stay ahead of the call.
    if (!Fits(buffer, offset, SurfaceBytes(surface, bpp))) return;
    Graphics::Surface_SetRect(buffer->m_pData + offset, texture, 0, 0, GR_Surface_Get_Width(surface),
                              GR_Surface_Get_Height(surface));
    // The pixels just written are the surface's content: its next use as a target keeps them.
    texture->flags &= ~kTextureNeedsClear;
}

bool BufferSetSurfaceDepth(IBuffer* buffer, int32_t surface, int offset)
{
    Texture* depth = SurfaceTexture(GR_Surface_Get_Texture_Depth(surface));
    if (!GR_Surface_Exists(surface) || depth == nullptr) return false;
    if (!Fits(buffer, offset, SurfaceBytes(surface, kDepthBytes))) return false;
    // The clear flag is dropped only after the depth values have arrived. A failed transfer leaves
    // it set, and the caller gets false.
    if (!Graphics::Surface_SetDepth(buffer->m_pData + offset, depth)) return false;
    depth->flags &= ~kTextureNeedsClear;
    return true;
}

void IBuffer::GetSurface(int surface) { BufferGetSurface(this, surface); }
bool IBuffer::GetSurfaceDepth(int surface) { return BufferGetSurfaceDepth(this, surface); }
void IBuffer::SetSurface(int surface, int offset) { BufferSetSurface(this, surface, offset); }
bool IBuffer::SetSurfaceDepth(int surface, int offset) { return BufferSetSurfaceDepth(this, surface, offset); }
