// GPU texture records and their uploads. Every GL call is skipped without a context
// (a headless run keeps records and CPU-side pixels only).
#include "gfx/graphics_texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/tw_assert.h"
#include "gfx/gl_device.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"
#include "gfx/rom_disk.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

// Keeps texture records in one linked list and gives them GL textures, mostly when they are first
// needed. A record holds its own pixels, an encoded image, or neither, and _CreateTexture picks
// the upload path from that; render targets and depth buffers get their GL objects on creation.
// FlushTexture drops the GL side so that a later _CreateTextureIfInvalid can upload again, while
// FreeTexture drops the record as well. The paths share glTexture, where a value above zero is a
// live GL name. Code that binds a texture directly must report it with SetLastTextureDirty.
Texture* Texture::ms_pFirst = nullptr;
int32_t g_TextureDebugMessages = 0;
bool (*g_pUploadPVRTexture)(int, int, const uint8_t*, uint32_t) = nullptr;

namespace {

// Adds at the head, so the newest record comes first. Creation paths must call this, because
// FreeTexture asserts when it can't find the record in the list.
void Link(Texture* t)
{
    t->next = Texture::ms_pFirst;
    Texture::ms_pFirst = t;
}

// Every change of residency refreshes the owning entry's status.
void SetResident(Texture* t, bool resident)
{
    // An unchanged state returns at once, so status refreshes and debug messages follow real
    // changes only.
    if (((t->flags & kTextureResident) != 0) == resident) return;
    if (resident) t->flags |= kTextureResident;
    else t->flags &= ~kTextureResident;
    // Only the id is passed, so the flag has to be updated before this call for the refresh to see
    // the new state.
    GR_Refresh_Texture_Status(t->id);
    if (g_TextureDebugMessages > 0) {
        if (resident) TextureDebugReady(t);
        else TextureDebugFlushed(t);
    }
}

void ForceSamplerResend(Texture* t)
{
    // Filter and wrap settings belong to the GL texture object. A new object starts from GL's
    // defaults, so what was sent to the old one can't be relied on and is marked to be sent again.
    t->sampler.force = true;
    t->sampler.updateId = -1;
}

void DeleteGL(int32_t& name, void (*del)(GLsizei, const GLuint*))
{
    // Zero and -1 both mean there is no object. The field goes to -1 even without a context, so no
    // stale name stays behind.
    if (name > 0 && g_GraphicsInitialised) {
        const GLuint n = GLuint(name);
        del(1, &n);
    }
    name = -1;
}

void GLTriple(int format, int& internal, unsigned& glFormat, unsigned& type)
{
    // A format the device can't take falls back to 8-bit RGBA, so callers get a usable triple
    // either way.
    if (!ConvertTexFormat(eTextureFormat(format), internal, glFormat, type)) {
        internal = GL_RGBA8;
        glFormat = GL_RGBA;
        type = GL_UNSIGNED_BYTE;
    }
}

GLuint NewBoundTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The bind above went past the device's own record of the bound texture. Without this the
    // device could take its last texture for still bound and skip a bind it needs. The new texture
    // stays bound for the caller's upload.
    SetLastTextureDirty();
    return name;
}

// As NewBoundTexture, with a labelled GL error check after each call.
GLuint NewBoundTextureChecked()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    GLErrorCheck("glGenTextures");
    glBindTexture(GL_TEXTURE_2D, name);
    GLErrorCheck("glBindTexture");
    SetLastTextureDirty();
    return name;
}

bool WantsGeneratedMips(const Texture* t, int mip)
{
    // With mips on, levels are generated unless the image brought its own; with the marked
    // setting, only for textures that ask for them.
    return (mip == eMip_On && (t->flags & kTextureOwnMips) == 0) || (mip == eMip_Marked && (t->flags & kTextureWantsMips));
}

// Level 0 of 32-bit RGBA pixels, and mips by the setting.
void UploadRGBA(Texture* t, int mip, const uint8_t* pixels, int width, int height)
{
    const GLuint name = NewBoundTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    t->glTexture = int32_t(name);
    t->flags |= kTextureCanMip;
    // GenerateMips uploads to whichever texture is bound, so it must run while the new one still
    // is.
    if (WantsGeneratedMips(t, mip)) GenerateMips(t, width, height, 4, reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)));
}

using ReadFn = unsigned char* (*)(Texture*, int*, int*);
using FreeFn = void (*)(unsigned char*);

// The shared body of the PNG, QOI, GIF and JPEG loaders.
int LoadDecoded(Texture* t, int mip, ReadFn read, FreeFn release, const char* failure)
{
    // The reader hands out a decoded block that must go back through its matching release
    // function. A failed read logs its message and returns 0 before the record is changed.
    int w = 0, h = 0;
    unsigned char* pixels = read(t, &w, &h);
    if (pixels == nullptr) {
        dbg_csol->Output("%s", failure);
        return 0;
    }
    _InvalidateTextureState();
    // The decoded size replaces the recorded one, because a reader may have scaled the image.
    t->width = w;
    t->height = h;
    const GLuint name = NewBoundTexture();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    t->glTexture = int32_t(name);
    t->flags |= kTextureCanMip;
    // kTextureOwnMips isn't consulted here: _SetTextureInfo sets it in its DDS branch, and DDS
    // images have a loader of their own.
    if (mip == eMip_On || (mip == eMip_Marked && (t->flags & kTextureWantsMips)))
        GenerateMips(t, w, h, 4, reinterpret_cast<char*>(pixels));
    // Released only after the mips, which are computed from these pixels.
    release(pixels);
    t->format = 6;
    return int(name);
}

// Set from the scalable argument of CreateTextureFromFile, and passed to the readers that can
// scale.
bool Scalable(const Texture* t) { return (t->flags & kTextureKeepSize) == 0; }

// A reader's upload between two GL error checks.
int Checked(int (*load)(Texture*, int), Texture* t, int mip, const char* before, const char* after)
{
    // The first check picks up errors left by earlier calls, so that whatever the second one
    // reports belongs to the load.
    GLErrorCheck(before);
    const int name = load(t, mip);
    GLErrorCheck(after);
    return name;
}

}  // namespace

// ---------------------------------------------------------------- formats

int TextureFormatBytes(int format)
{
    // Indexed by format - 6: format 11, with four bits a channel, gives 2 bytes, and format 15,
    // with four floats, gives 16. Formats outside the table count as 1 byte.
    static const int kBytes[] = {4, 1, 4, 2, 4, 2, 1, 2, 8, 16};
    return format >= 6 && format <= 15 ? kBytes[format - 6] : 1;
}

bool ConvertTexFormat(eTextureFormat format, int& internal, unsigned& glFormat, unsigned& type)
{
    // The outputs start as 8-bit RGBA and each case changes only what differs. They hold these
    // values on a false return too.
    internal = GL_RGBA8;
    glFormat = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    // With sized formats the internal format names its bit depth, such as GL_R16F; otherwise the
    // plain channel layout is used for both.
    const bool halfSized = g_HalfFloatSurfsUseSizedFormats, floatSized = g_FloatSurfsUseSizedFormats,
               intSized = g_IntSurfsUseSizedFormats;
    const unsigned half = halfSized ? GL_HALF_FLOAT : 0x8D61;
    switch (int(format)) {
    case 6: case 16: case 17: case 18: case 19: case 20: return true;
    // One-channel float formats need two things from the device: the component type and support
    // for fewer than four channels. The four-channel ones at 14 and 15 need only the first.
    case 9:
        if (!g_SupportHalfFloatSurfs || !g_SupportSubFourChannelHalfFloatSurfs) return false;
        internal = halfSized ? GL_R16F : GL_RED; glFormat = GL_RED; type = half; return true;
    case 10:
        if (!g_SupportFloatSurfs || !g_SupportSubFourChannelFloatSurfs) return false;
        internal = floatSized ? GL_R32F : GL_RED; glFormat = GL_RED; type = GL_FLOAT; return true;
    case 11: internal = GL_RGBA4; type = GL_UNSIGNED_SHORT_4_4_4_4; return true;
    case 12:
        if (!g_SupportSubFourChannelIntSurfs) return false;
        internal = intSized ? GL_R8 : GL_RED; glFormat = GL_RED; return true;
    case 13:
        if (!g_SupportSubFourChannelIntSurfs) return false;
        internal = intSized ? GL_RG8 : GL_RG; glFormat = GL_RG; return true;
    case 14:
        if (!g_SupportHalfFloatSurfs) return false;
        internal = halfSized ? GL_RGBA16F : GL_RGBA; type = half; return true;
    case 15:
        if (!g_SupportFloatSurfs) return false;
        internal = floatSized ? GL_RGBA32F : GL_RGBA; type = GL_FLOAT; return true;
    // Codes above 20 are accepted as 8-bit RGBA. The others left over, such as 7 and 8, are
    // refused, and GLTriple then gives them that same triple.
    default: return format >= 16;
    }
}

int Graphics::GetMaxTextureSize() { return MAX_TEXTURE_SIZE; }
int GetSize(int n) { return std::min(n, int(MAX_TEXTURE_SIZE)); }
// n & (n - 1) clears the lowest set bit, so nothing remains of a power of two: 64 & 63 is 0, but
// 96 & 95 is 64. Zero and negative numbers are refused first.
bool _IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

void _SetTextureNPOTFlags(Texture* t)
{
    // One side is enough: 256 x 100 gets the flag and 256 x 128 does not.
    if (!_IsPowerOfTwo(t->width) || !_IsPowerOfTwo(t->height)) t->flags |= kTextureNotPowerOfTwo;
}

void Graphics::UpdateTexture(Texture* texture)
{
    if (texture != nullptr) texture->flags &= ~1u;
}

// ---------------------------------------------------------------- creation

Texture* Graphics::CreateTexture(int width, int height, int levels, eTextureFlags flags, eTextureFormat format)
{
    if (g_GraphicsInitialised) GLErrorCheck("CreateTexture");
    auto* t = new Texture;
    t->format = format;
    // An empty texture is still linked, so FreeTexture can find it, but it gets neither pixels nor
    // GL objects. CopySurface treats such a record as already done.
    if (width == 0 || height == 0) {
        t->glTexture = t->framebuffer = t->depthRenderbuffer = 0;
        Link(t);
        return t;
    }
    Link(t);
    // Without support for sizes that aren't powers of two, each side is capped at the largest
    // texture size; it is not rounded.
    t->width = g_SupportNPOT ? width : GetSize(width);
    t->height = g_SupportNPOT ? height : GetSize(height);
    t->mipLevels = levels;
    // The record stays without pixels. Should it reach _CreateTexture like this, it is handled as
    // a render target.
    if (flags & eTextureFlags_NoStorage) return t;
    if (flags & eTextureFlags_Depth) {
        t->flags = kTextureDepth;
        if (!g_GraphicsInitialised) return t;
        // Depth goes into a texture when the device allows it, packed with stencil if possible,
        // and into a renderbuffer otherwise.
        if (g_SupportPackedDepthStencil || g_SupportDepthTexture) {
            const GLuint name = NewBoundTexture();
            if (g_SupportPackedDepthStencil)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, t->width, t->height, 0, GL_DEPTH_STENCIL,
                             GL_UNSIGNED_INT_24_8, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, t->width, t->height, 0, GL_DEPTH_COMPONENT,
                             GL_UNSIGNED_INT, nullptr);
            GLErrorCheck("glTexImage2D");
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
            // Nothing is drawn with the depth texture here, so it isn't left bound.
            glBindTexture(GL_TEXTURE_2D, 0);
            t->glTexture = int32_t(name);
        } else {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            glRenderbufferStorage(GL_RENDERBUFFER, g_Support24bitDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                                  t->width, t->height);
            GLErrorCheck("CGL_RENDERBUFFER_STORAGE");
            t->depthRenderbuffer = int32_t(rb);
        }
        // A packed format already carries the stencil bits. Only without one does stencil need a
        // buffer of its own, and then only if the device offers it.
        if (!g_SupportPackedDepthStencil && g_SupportSeparate8bitStencil) {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, t->width, t->height);
            GLErrorCheck("CGL_RENDERBUFFER_STORAGE");
            t->stencilRenderbuffer = int32_t(rb);
        }
        return t;
    }
    if (flags & eTextureFlags_RenderTarget) {
        _SetTextureNPOTFlags(t);
        // Without a context the record keeps its size and its power-of-two flag, but no GL
        // objects.
        if (!g_GraphicsInitialised) return t;
        // GPU objects from the start, but not counted as resident: flushes keep them.
        int internal;
        unsigned glFormat, type;
        const GLuint name = NewBoundTextureChecked();
        GLErrorCheck("glTexParameterf");
        GLTriple(format, internal, glFormat, type);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, glFormat, type, nullptr);
        GLErrorCheck("glTexImage2D");
        t->glTexture = int32_t(name);
        // Attaches the texture made above, so the storage has to exist by now.
        _SetupRenderTargetFBO(t, t->width, t->height);
        return t;
    }
    // Cleared: the pixels are uploaded lazily, and a caller that fills only part of
    // them must not upload old memory.
    const size_t bytes = size_t(t->width) * size_t(t->height) * size_t(TextureFormatBytes(format));
    // The sides were widened before multiplying: 16384 x 16384 at 16 bytes a pixel is 4294967296
    // bytes, more than an int can hold.
    t->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, "Files/Graphics_API/CommonOpenGL/TexturesM", 1654, true));
    return t;
}

void _SetTextureInfo(Texture* t)
{
    // PNG data has its own header reader; the other kinds share ReadImageSourceInfo. If that can't
    // read the data, the record keeps the values it was created with.
    if (ImageKindOf(t->source, int(t->sourceLength)) == eImageKind_PNG) {
        getTextureInfo(t);
        return;
    }
    ImageSourceInfo info;
    if (t->source == nullptr || !ReadImageSourceInfo(t->source, int(t->sourceLength), &info)) return;
    t->width = info.width;
    t->height = info.height;
    t->format = info.format;
    if (info.kind == eImageKind_DDS) {
        // More than one level marks the texture as bringing its own mips, which stops
        // WantsGeneratedMips from asking for new ones when mips are on.
        t->mipLevels = 1;
        if (info.mipLevels > 1) {
            t->mipLevels = info.mipLevels;
            t->flags |= kTextureOwnMips;
        }
    }
}

Texture* Graphics::CreateTextureFromFile(unsigned char* data, unsigned length, ImageInfo* info, eTextureFormat format,
                                         bool scalable)
{
    auto* t = new Texture;
    Link(t);
    // The data is kept by pointer, not copied, so it must stay valid as long as the record.
    // FreeTexture releases it unless it lies in the game file or the ROM disk.
    t->source = data;
    // Null data gets length 0, so the length checks made later refuse it whatever the caller
    // passed.
    t->sourceLength = data != nullptr ? length : 0;
    t->format = format;
    if (!scalable) t->flags = kTextureKeepSize;
    // Only the header is examined here. The pixels are decoded when the texture is first created
    // on the GPU.
    _SetTextureInfo(t);
    if (info != nullptr) {
        info->width = t->width;
        info->height = t->height;
        info->bitsPerPixel = t->format == 6 ? 32 : 16;
        info->format = t->format;
        info->reserved = 0;
    }
    return t;
}

Texture* Graphics::CreateTextureFromData(unsigned char* pixels, unsigned length, int width, int height, ImageInfo* info,
                                         eTextureFormat format, eTextureFlags flags)
{
    // The bits for the byte sizes in TextureFormatBytes, indexed the same way; the two tables must
    // agree.
    static const int kBits[] = {32, 8, 32, 16, 32, 16, 8, 16, 64, 128};
    if (info != nullptr) {
        // The same capping as in CreateTexture, so the reported size matches the record made
        // below.
        info->width = g_SupportNPOT ? width : GetSize(width);
        info->height = g_SupportNPOT ? height : GetSize(height);
        info->bitsPerPixel = 0;
        info->format = -1;
        info->reserved = format;
        info->format2 = format;
        info->bitsPerPixel = format >= 6 && format <= 15 ? kBits[format - 6] : 8;
    }
    Texture* t = CreateTexture(width, height, 0, flags, format);
    // A refused copy still leaves a usable texture, with its pixels cleared.
    if ((flags & eTextureFlags_NoStorage) == 0) CopySurface(t, 0, width, height, pixels, int(length), format);
    return t;
}

bool Graphics::CopySurface(void* texture, int, int width, int height, void* pixels, int length, eTextureFormat format)
{
    auto* t = static_cast<Texture*>(texture);
    // Nothing to copy counts as success.
    if (t == nullptr || t->width == 0 || t->height == 0 || width == 0 || height == 0) return true;
    // Pixels are copied byte for byte with no conversion, so both sides must share a format.
    if (format != t->format) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const int bpp = TextureFormatBytes(format);
    // Only rows that fit the texture are needed from the source: 64 x 64 pixels of 4 bytes going
    // into a texture 32 high take 8192 bytes, not 16384.
    const int rows = std::min(height, t->height);
    // A negative side passes the length test (two negatives even make a positive
    // product) and then copies a negative count; null pixels would be read from. Both
    // are refused as a buffer that cannot hold the size.
    if (width < 0 || height < 0 || pixels == nullptr || int64_t(length) < int64_t(width) * bpp * rows) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    // A render target, a record from an encoded file or one made without storage has no
    // CPU-side pixels to copy into: writing would go through a null block, and answering
    // true would report a copy that never happened.
    if (t->pixels == nullptr) return false;
    // A smaller source leaves part of the texture uncovered, and without the clear that part would
    // keep its old pixels.
    if (width < t->width || height < t->height)
        std::memset(t->pixels, 0, size_t(t->width) * size_t(t->height) * size_t(bpp));
    const int cols = std::min(width, t->width);
    // Copied row by row because the two strides differ: the texture steps by its own width and the
    // source by the width passed in. Columns beyond the texture are dropped.
    for (int y = 0; y < rows; ++y)
        std::memcpy(t->pixels + size_t(y) * size_t(t->width) * bpp,
                    static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(width) * bpp, size_t(cols) * bpp);
    // A texture not yet on the GPU is uploaded now. One already there has only its CPU-side pixels
    // changed here, and UpdateRegion sends such changes on.
    if (t->glTexture <= 0 && g_GraphicsInitialised) {
        FlushTexture(t);
        _CreateTexture(t, true, eMip_None, nullptr, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------- uploads

void _CreateTextureIfInvalid(Texture* t, bool bindFirst, int mip, const char* pixels, int width, int height)
{
    if (t == nullptr || !TextureNeedsCreate(t, mip)) return;
    // The flush is what lets the next call work: _CreateTexture returns early while glTexture is
    // above zero.
    Graphics::FlushTexture(t);
    _CreateTexture(t, bindFirst, mip, pixels, width, height);
}

void Graphics::PrefetchTexture(void* texture)
{
    // Uploads ahead of the first draw, with the mip setting of stage 0, so a texture meant for
    // another stage still follows that one.
    if (texture == nullptr) return;
    _CreateTextureIfInvalid(static_cast<Texture*>(texture), true, int(g_States.GetSamplerState(0, eSS_MipEnable)),
                            nullptr, 0, 0);
}

void Graphics::PrefetchTextureWithData(void* texture, const char* pixels, int width, int height)
{
    // The pixels passed in stand in for decoding, so they matter only to a record with an encoded
    // source; one with its own pixels uploads those.
    if (texture == nullptr || pixels == nullptr) return;
    _CreateTextureIfInvalid(static_cast<Texture*>(texture), true, int(g_States.GetSamplerState(0, eSS_MipEnable)),
                            pixels, width, height);
}

void _CreateTexture(Texture* t, bool bindFirst, int mip, const char* pixels, int width, int height)
{
    // The upload depends on what the record holds: its own pixels, nothing at all, or an encoded
    // source, for which the caller may hand over pixels already decoded. On failure glTexture
    // stays at or below zero and the record can be tried again.
    if (t == nullptr || !g_GraphicsInitialised) return;
    if (bindFirst) _InvalidateTextureState();
    // The blank texture makes itself while being bound first.
    if (t->glTexture > 0) return;
    int internal;
    unsigned glFormat, type;
    if (t->source == nullptr && t->pixels != nullptr) {
        GLErrorCheck("GLError  #1");
        const GLuint name = NewBoundTexture();
        GLErrorCheck("GLError  #2");
        GLTriple(t->format, internal, glFormat, type);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, glFormat, type, t->pixels);
        GLErrorCheck("GLError  #3");
        t->glTexture = int32_t(name);
        // Mips are limited to format 6 because GenerateMips averages four separate bytes for each
        // pixel.
        if (t->format == 6) {
            t->flags |= kTextureCanMip;
            if (WantsGeneratedMips(t, mip)) GenerateMips(t, t->width, t->height, 4, reinterpret_cast<char*>(t->pixels));
        }
        GLErrorCheck("GLError  #4");
    } else if (t->source == nullptr) {
        // Neither source nor pixels means a render target. It gets storage with undefined contents
        // and a framebuffer; what was drawn on it before a flush does not come back.
        const GLuint name = NewBoundTexture();
        GLTriple(t->format, internal, glFormat, type);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, glFormat, type, nullptr);
        t->glTexture = int32_t(name);
        _SetupRenderTargetFBO(t, t->width, t->height);
    } else if (pixels != nullptr) {
        // The caller's decoded pixels set the size, which may differ from the one in the image's
        // header.
        t->width = width;
        t->height = height;
        t->format = 6;
        UploadRGBA(t, mip, reinterpret_cast<const uint8_t*>(pixels), width, height);
    } else {
        const uint8_t* src = t->source;
        // Used only in the message about an unknown format; data shorter than 4 bytes shows as 0.
        const uint32_t magic = t->sourceLength >= 4 ? ReadLE32(src) : 0;
        // The result is a GL name, or zero or less on failure. Some branches have set glTexture
        // themselves by then and return that same name.
        const int loaded = [&]() -> int {
            switch (ImageKindOf(src, int(t->sourceLength))) {
            case eImageKind_Raw: {
                // The header takes 16 bytes: width at 4, height at 8 and the pixel layout at 12,
                // with the pixels directly behind.
                if (t->sourceLength < 16) return 0;
                const int w = int(ReadLE32(src + 4)), h = int(ReadLE32(src + 8));
                const bool rgba4 = ReadLE32(src + 12) == 1;
                // Computed in 64 bits so that a huge size can't wrap round to a small one. A 64 x
                // 64 image at 2 bytes a pixel needs 16 + 8192 = 8208 bytes.
                const uint64_t need = 16 + uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0)) * (rgba4 ? 2 : 4);
                // The header's size is trusted only when the data holds that many
                // pixels: uploading it would read past the end of the page's bytes.
                if (w <= 0 || h <= 0 || need > t->sourceLength) {
                    dbg_csol->Output("FAILED: short RAW texture %dx%d\n", w, h);
                    return 0;
                }
                t->width = w;
                t->height = h;
                if (rgba4) {
                    t->format = 11;
                    const GLuint name = NewBoundTexture();
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, src + 16);
                    t->glTexture = int32_t(name);
                } else {
                    t->format = 6;
                    UploadRGBA(t, mip, src + 16, w, h);
                }
                return t->glTexture;
            }
            case eImageKind_GIF: return Checked(LoadTextureFromGIF, t, mip, "GLError  #5", "GLError  #6");
            case eImageKind_PNG: return Checked(LoadTextureFromPNG, t, mip, "GLError  #5", "GLError  #6");
            case eImageKind_QOI: return Checked(LoadTextureFromQOIF, t, mip, "GLError  #5", "GLError  #6");
            case eImageKind_JPEG: return Checked(LoadTextureFromJPEG, t, mip, "GLError  #5", "GLError  #6");
            case eImageKind_DDS: return Checked(LoadTextureFromDDS, t, mip, "GLError #5", "GLError #6");
            case eImageKind_ASTC: return LoadTextureFromASTC(t, mip);
            case eImageKind_PVR: {
                // In this header the height comes before the width.
                t->width = int(ReadLE32(src + 8));
                t->height = int(ReadLE32(src + 4));
                t->format = 6;
                // The upload is left to an optional hook. Without one the page has its size but no
                // GL texture.
                if (g_pUploadPVRTexture == nullptr) return 0;
                const GLuint name = NewBoundTexture();
                // The hook uploads to the texture just bound. If it fails, the name is deleted
                // here, since nothing else would hold it.
                if (!g_pUploadPVRTexture(t->width, t->height, src, t->sourceLength)) {
                    glDeleteTextures(1, &name);
                    return 0;
                }
                return int(name);
            }
            default:
                dbg_csol->Output("FAILED: Unknown texture format. %08x\n", magic);
                return 0;
            }
        }();
        if (loaded > 0) t->glTexture = loaded;
    }
    // Only a page that got a GL texture counts as resident: marking a failed decode so
    // would report an upload that never happened, and the page would never be tried
    // again. Without it, the next bind retries.
    if (t->glTexture > 0) SetResident(t, true);
    // Tested after the upload, because loading may have changed the size.
    _SetTextureNPOTFlags(t);
    ForceSamplerResend(t);
}

// ---------------------------------------------------------------- image loaders

namespace {
// These adapters give the readers one signature, which LoadDecoded needs. The PNG and GIF readers
// are also told whether they may scale the image; the QOI and JPEG ones take no such choice.
unsigned char* ReadPNG(Texture* t, int* w, int* h)
{
    return ReadPNGFile(t->source, int(t->sourceLength), w, h, Scalable(t));
}
unsigned char* ReadQOI(Texture* t, int* w, int* h) { return ReadQOIFFile(t->source, int(t->sourceLength), w, h); }
unsigned char* ReadGIF(Texture* t, int* w, int* h)
{
    return ReadGIFFile(t->source, int(t->sourceLength), w, h, Scalable(t), true);
}
unsigned char* ReadJPEG(Texture* t, int* w, int* h) { return ReadJPEGFile(t->source, int(t->sourceLength), w, h); }
}  // namespace

int LoadTextureFromPNG(Texture* t, int mip)
{
    // FreePNGFile takes no pointer because the PNG reader keeps track of its block itself, so the
    // argument is dropped. The lambdas capture nothing, which is what lets them convert to a plain
    // function pointer.
    return LoadDecoded(t, mip, ReadPNG, [](unsigned char*) { FreePNGFile(); },
                       "LoadTextureFromPNG :: a PNG error occured");
}
int LoadTextureFromQOIF(Texture* t, int mip)
{
    return LoadDecoded(t, mip, ReadQOI, [](unsigned char* p) { FreeQOIFFile(p); },
                       "LoadTextureFromQOIF :: a QOIF error occured");
}
int LoadTextureFromGIF(Texture* t, int mip)
{
    return LoadDecoded(t, mip, ReadGIF, [](unsigned char* p) { FreeGIFFile(p); },
                       "LoadTextureFromGIF :: a GIF error occured");
}
int LoadTextureFromJPEG(Texture* t, int mip)
{
    return LoadDecoded(t, mip, ReadJPEG, [](unsigned char* p) { FreeJPEGFile(p); },
                       "LoadTextureFromJPEG :: a JPEG error occured");
}

// The desktop GL device samples no ASTC: the page keeps no GL texture.
int LoadTextureFromASTC(Texture*, int) { return -1; }

int LoadTextureFromDDS(Texture* t, int)
{
    // The mip setting is ignored: the levels come from the file, not from averaging.
    int w = 0, h = 0;
    unsigned char* data = ReadDDSFile(t->source, int(t->sourceLength), &w, &h);
    if (data == nullptr) {
        dbg_csol->Output("LoadTextureFromDDS: error occurred reading from DDS data");
        return -1;
    }
    // Only DXT5 uploads; anything else would be a failed upload reported as resident.
    if (t->format != 5) {
        dbg_csol->Output("LoadTextureFromDDS: unsupported compressed format %d\n", t->format);
        FreeDDSFile(data);
        return -1;
    }
    // Clears an error left pending, so the labelled checks below don't report it as their own.
    glGetError();
    const GLuint name = NewBoundTextureChecked();
    // The reader's block holds the levels back to back after the header.
    const size_t available = t->sourceLength > 128 ? t->sourceLength - 128 : 0;
    // Offset of the next level within the data, kept at or below available by the test in the
    // loop.
    size_t at = 0;
    for (int level = 0; level < std::max(t->mipLevels, 1); ++level) {
        // Compressed pixels come in 4 x 4 blocks of 16 bytes, and a partial block counts as a
        // whole one: 256 x 256 takes 64 x 64 x 16 = 65536 bytes, and 1 x 1 still takes 16.
        const size_t size = size_t((w + 3) / 4) * size_t((h + 3) / 4) * 16;
        // Levels stop where the data does: one past its end would be read beyond the file.
        if (at + size > available) break;
        glCompressedTexImage2D(GL_TEXTURE_2D, level, 0x83F3, w, h, 0, GLsizei(size), data + at);
        GLErrorCheck("glCompressedTexImage2D");
        at += size;
        w = std::max((w + 1) / 2, 1);
        h = std::max((h + 1) / 2, 1);
    }
    FreeDDSFile(data);
    return int(name);
}

// ---------------------------------------------------------------- mip levels

void GenerateMips(Texture* t, int width, int height, int bpp, char* pixels)
{
    // Needs four bytes a pixel and the target texture bound, as the levels are uploaded to the
    // current binding. The caller's pixels are read but not changed.
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    // Level 1 is the largest one written, so its size is enough for both buffers.
    const size_t first = size_t(bpp) * size_t(std::max(width / 2, 1)) * size_t(std::max(height / 2, 1));
    uint8_t* buffers[2] = {static_cast<uint8_t*>(MemoryManager::Alloc(first, __FILE__, __LINE__, false)),
                           static_cast<uint8_t*>(MemoryManager::Alloc(first, __FILE__, __LINE__, false))};
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    int w = width, h = height, level = 0, which = 0;
    // Each level is made from the one before, down to 1 x 1: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1.
    // The two buffers take turns, so a level isn't overwritten while the next is computed from it.
    while (w > 1 || h > 1) {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        uint8_t* dst = buffers[which];
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum;
                    if (w > 1 && h > 1) {
                        // The average of a 2 x 2 block, channel by channel: 10, 20, 30 and 40 give
                        // 25. On an odd side the last column or row is left out, so a width of 5
                        // becomes 2 from the first four columns.
                        const uint8_t* a = src + (size_t(2 * y) * w + 2 * x) * 4 + c;
                        sum = (unsigned(a[0]) + a[4] + a[size_t(w) * 4] + a[size_t(w) * 4 + 4]) / 4;
                    } else {
                        // One side is 1: pairs along the other.
                        const size_t i = w > 1 ? size_t(2 * x) : size_t(2 * y);
                        sum = (unsigned(src[i * 4 + c]) + src[(i + 1) * 4 + c]) / 2;
                    }
                    dst[(size_t(y) * nw + x) * 4 + c] = uint8_t(sum);
                }
        ++level;
        // Without a context the levels are still computed, just not uploaded.
        if (g_GraphicsInitialised)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        src = dst;
        // Switches to the other buffer; the one just filled is now the source.
        which ^= 1;
        w = nw;
        h = nh;
    }
    MemoryManager::Free(buffers[0]);
    MemoryManager::Free(buffers[1]);
    // FlushTexture clears this again together with the GL texture that holds the levels.
    if (t != nullptr) t->flags |= kTextureMipsGenerated;
}

void gluBuild2DMipmaps(unsigned target, int internal, int width, int height, unsigned format, unsigned type,
                       const void* pixels)
{
    // Level 0 goes up whatever the format. Only RGB and RGBA images of at least 4 x 4 get further
    // levels.
    glTexImage2D(target, 0, internal, width, height, 0, format, type, pixels);
    if ((format != GL_RGB && format != GL_RGBA) || width < 4 || height < 4) return;
    const int bpp = format == GL_RGBA ? 4 : 3;
    auto* work = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(width) * height * bpp, __FILE__, __LINE__, false));
    // Halving happens in place and the caller's pixels are const, so it works on a copy.
    std::memcpy(work, pixels, size_t(width) * height * bpp);
    int w = width, h = height, level = 0;
    // Stops once a side is below 4, not at 1 x 1: 16 x 16 gives 8 x 8, 4 x 4 and 2 x 2.
    while (w >= 4 && h >= 4) {
        const int nw = w / 2, nh = h / 2;
        if (bpp == 4) HalfTextureRGBA(nw, nh, work, w, h, work);
        else HalfTextureRGB(nw, nh, work, w, h, work);
        glTexImage2D(target, ++level, internal, nw, nh, 0, format, type, work);
        w = nw;
        h = nh;
    }
    MemoryManager::Free(work);
}

void _PNG_setTexture(Texture* t, int colourType, int width, int height, int stride, int bitDepth, unsigned char* pixels)
{
    dbg_csol->Output("width=%d, height=%d, stride=%d bit_depth=%d, color_type=%d", width, height, stride, bitDepth,
                     colourType);
    // Colour type 2 is RGB in the PNG format, with 3 bytes a pixel; other types are taken as 4.
    const int bpp = colourType == 2 ? 3 : 4;
    // Only 8-bit rows at least as long as their pixels are uploaded: other depths would
    // upload as garbled bytes, and a short stride would read past the decoded rows.
    if (t == nullptr || pixels == nullptr || width <= 0 || height <= 0 || bitDepth != 8 ||
        int64_t(stride) < int64_t(width) * bpp)
        return;
    // Tight rows, one byte aligned: the halving works on them in place, and padded
    // rows upload without their padding.
    const size_t row = size_t(width) * size_t(bpp);
    auto* tight = static_cast<uint8_t*>(MemoryManager::Alloc(row * size_t(height), __FILE__, __LINE__, false));
    for (int y = 0; y < height; ++y) std::memcpy(tight + row * size_t(y), pixels + size_t(stride) * size_t(y), row);
    const GLuint name = NewBoundTexture();
    // The alignment is global GL state that other uploads depend on, so the old value is read here
    // and put back afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With an alignment of 4, GL expects each row to start on a multiple of 4: an RGB row 5 pixels
    // wide has 15 bytes but would be stepped over as 16, which slants the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = bpp == 3 ? GL_RGB : GL_RGBA;
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), width, height, format, GL_UNSIGNED_BYTE, tight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    MemoryManager::Free(tight);
    t->glTexture = int32_t(name);
}

void ScaleTexture(int w, int h, unsigned* out, int srcW, int srcH, const unsigned* src)
{
    dbg_csol->Output("ScaleTexture( %d, %d, 0x%X, %d,%d, 0x%X\n", w, h, unsigned(uintptr_t(out)), srcW, srcH,
                     unsigned(uintptr_t(src)));
    if (w <= 0 || h <= 0) return;
    // Nearest-pixel sampling with steps in 16.16 fixed point. From 100 to 50 pixels the step is
    // 131072, so output pixel 3 reads source pixel 6. Steps are rounded down, which keeps the last
    // index inside the source, and 64 bits keep the products from overflowing.
    const int64_t stepX = int64_t(srcW) * 65536 / w, stepY = int64_t(srcH) * 65536 / h;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            out[size_t(j) * w + i] = src[size_t((j * stepY) >> 16) * srcW + size_t((i * stepX) >> 16)];
}

// ---------------------------------------------------------------- flush, free, regions

void Graphics::FlushTexture(void* texture)
{
    auto* t = static_cast<Texture*>(texture);
    if (t == nullptr) return;
    // A render target's contents exist only on the GPU and couldn't be uploaded again, so it
    // survives a flush unless surfaces are forced.
    if (t->framebuffer > 0 && !g_bForceSurfaceFlush) return;
    SetResident(t, false);
    t->flags &= ~kTextureMipsGenerated;
    // GL may give a deleted name to the next new texture. A stage still remembering the old name
    // could then take that texture for already bound.
    if (t->glTexture > 0) ForgetTextureOnStages(t);
    DeleteGL(t->glTexture, glDeleteTextures);
    DeleteGL(t->framebuffer, glDeleteFramebuffers);
    DeleteGL(t->depthRenderbuffer, glDeleteRenderbuffers);
    DeleteGL(t->stencilRenderbuffer, glDeleteRenderbuffers);
    // The next upload makes a new GL object, which needs its settings sent from the start.
    ForceSamplerResend(t);
}

void Graphics::FreeTexture(void* texture)
{
    auto* t = static_cast<Texture*>(texture);
    if (t == nullptr) return;
    // The state cache, the last-texture pointer and the stages can each still refer to the record.
    // They are all cleared before it is deleted, or they would be left pointing at freed memory.
    g_States.ClearTexture(t);
    if (g_pLastTexture == t) g_pLastTexture = nullptr;
    ForgetTextureOnStages(t);
    // Done while the record still exists, because this refreshes the status of the table entry
    // that owns it.
    SetResident(t, false);
    DeleteGL(t->glTexture, glDeleteTextures);
    DeleteGL(t->framebuffer, glDeleteFramebuffers);
    DeleteGL(t->depthRenderbuffer, glDeleteRenderbuffers);
    DeleteGL(t->stencilRenderbuffer, glDeleteRenderbuffers);
    // Only data from the memory manager is released. Pointers into the game file or the ROM disk
    // belong to those larger blocks and can't be freed on their own.
    if (t->source != nullptr && !MemoryInWad(t->source) && !RomDisk::MemoryInRomDisk(t->source))
        MemoryManager::Free(t->source);
    MemoryManager::Free(t->pixels);
    // Walks the links instead of the records, so the head and a record in the middle are removed
    // by the same assignment.
    Texture** link = &Texture::ms_pFirst;
    while (*link != nullptr && *link != t) link = &(*link)->next;
    if (*link == nullptr)
        TWAssertFailed("(pCurr != NULL) && \"Should have found the texture in this list\"", "Files/Graphics_API/Texture",
                       338);
    *link = t->next;
    delete t;
}

bool Graphics::UpdateRegion(void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    // Render targets and encoded images have no CPU-side pixels to send from.
    if (t == nullptr || t->pixels == nullptr) return false;
    // Not a failure: the pixels are already changed in the record, and the first upload will send
    // them whole.
    if (t->glTexture <= 0 || !g_GraphicsInitialised) return true;
    // The rectangle is clipped to the texture: x -5 with width 20 becomes columns 0 to 14. If
    // nothing is left, the call succeeds without an upload.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int right = std::min(x + w, t->width), bottom = std::min(y + h, t->height);
    if (right <= x0 || bottom <= y0) return true;
    const int bpp = TextureFormatBytes(t->format);
    const int cw = right - x0, ch = bottom - y0;
    // The region's rows lie a full texture width apart in memory, so they are packed into a tight
    // block that GL can read in one go.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(cw) * ch * bpp, __FILE__, __LINE__, false));
    for (int r = 0; r < ch; ++r)
        std::memcpy(block + size_t(r) * cw * bpp, t->pixels + (size_t(y0 + r) * t->width + x0) * bpp, size_t(cw) * bpp);
    // As in NewBoundTexture, the bind goes past the device, so its state is invalidated before and
    // marked dirty after.
    _InvalidateTextureState();
    glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
    SetLastTextureDirty();
    int internal;
    unsigned glFormat, type;
    GLTriple(t->format, internal, glFormat, type);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, cw, ch, glFormat, type, block);
    MemoryManager::Free(block);
    return true;
}

unsigned char* _GetCPUSideTextureData(Texture* t, bool& png, bool& qoi, bool& gif, bool& jpeg)
{
    // The flags tell the caller which reader must release the result. With none set, the memory
    // belongs to the record and must not be freed.
    png = qoi = gif = jpeg = false;
    if (t == nullptr) return nullptr;
    if (t->source == nullptr) return t->pixels;
    int w = 0, h = 0;
    unsigned char* out = nullptr;
    switch (ImageKindOf(t->source, int(t->sourceLength))) {
    case eImageKind_Raw: {
        // Callers read the record's size of pixels: a header claiming more than the data
        // holds gives none, where handing it out would let them read past the page's bytes.
        const uint64_t need = 16 + uint64_t(std::max(t->width, 0)) * uint64_t(std::max(t->height, 0)) * 4;
        // Callers expect 4 bytes a pixel, so data with the 2-byte layout is refused too.
        if (t->sourceLength < need || ReadLE32(t->source + 12) == 1) return nullptr;
        return const_cast<unsigned char*>(t->source + 16);
    }
    // Scaling is turned off here, so that the decoded size can match the one recorded from the
    // header.
    case eImageKind_PNG: out = ReadPNGFile(t->source, int(t->sourceLength), &w, &h, false); png = out != nullptr; break;
    case eImageKind_QOI: out = ReadQOIFFile(t->source, int(t->sourceLength), &w, &h); qoi = out != nullptr; break;
    case eImageKind_GIF: out = ReadGIFFile(t->source, int(t->sourceLength), &w, &h, false, false); gif = out != nullptr; break;
    case eImageKind_JPEG: out = ReadJPEGFile(t->source, int(t->sourceLength), &w, &h); jpeg = out != nullptr; break;
    case eImageKind_PVR: return nullptr;
    default: dbg_csol->Output("FAILED\n"); return nullptr;
    }
    // Callers walk the pixels by the record's size, which an upload at another texture
    // scale changed: a decode of another size would be read out of bounds or skewed.
    if (out != nullptr && (w != t->width || h != t->height)) {
        // The block goes back to the reader that made it, and the flags are cleared along with the
        // null result so the caller doesn't release it a second time.
        if (png) FreePNGFile();
        else if (qoi) FreeQOIFFile(out);
        else if (gif) FreeGIFFile(out);
        else FreeJPEGFile(out);
        png = qoi = gif = jpeg = false;
        return nullptr;
    }
    return out;
}
