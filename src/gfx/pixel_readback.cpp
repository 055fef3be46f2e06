// Pixel read-back and surface writes.
#include "gfx/pixel_readback.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/gl_device.h"
#include "gfx/image_readers.h"
#include "gfx/texture_binding.h"

bool Graphics::IsTextureFormatSupported(eTextureFormat format)
{
    switch (int(format)) {
    case 6: case 11: return true;
    case 9: return g_SupportHalfFloatSurfs && g_SupportSubFourChannelHalfFloatSurfs;
    case 10: return g_SupportFloatSurfs && g_SupportSubFourChannelFloatSurfs;
    case 12: case 13: return g_SupportSubFourChannelIntSurfs;
    case 14: return g_SupportHalfFloatSurfs;
    case 15: return g_SupportFloatSurfs;
    default: return false;
    }
}

namespace {

int Bpp(int format) { return TextureFormatBytes(format); }

void Triple(int format, unsigned& glFormat, unsigned& type)
{
    int internal;
    ConvertTexFormat(eTextureFormat(format), internal, glFormat, type);
}

// Zeroed: GL leaves the pixels of a read that lie outside the framebuffer unwritten, and
// they must read as 0, never as what the memory held before.
uint8_t* AllocPixels(size_t bytes) { return static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true)); }

// A rectangle with no pixels, or with more than 2^28 (a square of 16384 a side, as large
// as a target here gets), reads nothing. Its sides, a script's numbers, size the buffer:
// past the bound their product times up to 16 bytes a pixel wraps to a short buffer that
// the read overruns, or asks for more memory than there is and the read writes through
// null; a negative side wraps as well.
constexpr int64_t kMostPixels = int64_t(1) << 28;
bool BadRect(int w, int h) { return w <= 0 || h <= 0 || int64_t(w) * h > kMostPixels; }

void RebindCurrentFramebuffer(const char* label)
{
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    GLErrorCheck(label);
}

}  // namespace

unsigned char* Graphics::GrabScreenRect(int, int, int x, int y, int* w, int* h, eTextureFormat* format)
{
    if (w == nullptr || h == nullptr || BadRect(*w, *h) || !g_GraphicsInitialised) return nullptr;
    Flush();
    const int f = topRenderBufferStackFormat();
    unsigned glFormat, type;
    Triple(f, glFormat, type);
    const size_t row = size_t(*w) * size_t(Bpp(f));
    uint8_t* out = AllocPixels(row * size_t(*h));
    uint8_t* gl = AllocPixels(row * size_t(*h));
    // A surface target holds its rows top-down already (its projection is flipped), so
    // only the window's rows are counted from its bottom and reversed; flipping on a
    // surface would read another row, or none, by the window's height.
    const bool window = g_RenderTargetActive == 1;
    glReadPixels(x, GLViewportY(y, *h), *w, *h, glFormat, type, gl);
    for (int r = 0; r < *h; ++r)
        std::memcpy(out + size_t(r) * row, gl + size_t(window ? *h - 1 - r : r) * row, row);
    MemoryManager::Free(gl);
    if (format != nullptr) *format = eTextureFormat(f);
    return out;
}

unsigned char* Graphics::Texture_GrabRect(void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    if (t == nullptr || BadRect(w, h)) return nullptr;
    const int bpp = Bpp(t->format);
    if (t->framebuffer <= 0 && (g_TextureScale != 1 || t->glTexture <= 0)) {
        bool png, qoi, gif, jpeg;
        unsigned char* pixels = _GetCPUSideTextureData(t, png, qoi, gif, jpeg);
        if (pixels != nullptr) {
            // Rows outside the texture read as zero rather than past its pixels.
            uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(w) * h * bpp, __FILE__, __LINE__, true));
            const int x0 = std::max(x, 0), x1 = std::min(x + w, t->width);
            for (int r = 0; r < h; ++r) {
                const int sy = y + r;
                if (sy < 0 || sy >= t->height || x1 <= x0) continue;
                std::memcpy(out + (size_t(r) * w + (x0 - x)) * bpp, pixels + (size_t(sy) * t->width + x0) * bpp,
                            size_t(x1 - x0) * bpp);
            }
            if (png) FreePNGFile();
            else if (qoi) FreeQOIFFile(pixels);
            else if (gif) FreeGIFFile(pixels);
            else if (jpeg) FreeJPEGFile(pixels);
            return out;
        }
    }
    if (t->glTexture <= 0 || !g_GraphicsInitialised) return nullptr;
    Flush();
    glGetError();
    glFlush();
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(t->glTexture), 0);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glFramebufferTexture2DOES(2): 0x%04X\n", error);
        glDeleteFramebuffers(1, &fb);
        // Deleting the bound framebuffer binds the window: what was drawn next would
        // miss the current surface.
        RebindCurrentFramebuffer("glBindFramebufferOES(1)");
        return nullptr;
    }
    uint8_t* out = AllocPixels(size_t(w) * h * bpp);
    glFlush();
    unsigned glFormat, type;
    Triple(t->format, glFormat, type);
    glReadPixels(x, y, w, h, glFormat, type, out);
    error = glGetError();
    glDeleteFramebuffers(1, &fb);
    // After a failed read as well: the deleted framebuffer left the window bound.
    RebindCurrentFramebuffer("glBindFramebufferOES(1)");
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glReadPixels(2): 0x%04X\n", error);
        MemoryManager::Free(out);
        return nullptr;
    }
    return out;
}

unsigned char* Graphics::Surface_GrabRect(void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    if (t == nullptr || BadRect(w, h) || !g_GraphicsInitialised) return nullptr;
    Flush();
    glFlush();
    uint8_t* out = AllocPixels(size_t(w) * h * Bpp(t->format));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(std::max(t->framebuffer, 0)));
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glBindFramebufferOES(1): 0x%04X\n", error);
        // The error may be an earlier call's and the bind done: left so, what was drawn
        // next would land on the surface read. The buffer is nobody's.
        MemoryManager::Free(out);
        RebindCurrentFramebuffer("glBindFramebufferOES(1)");
        return nullptr;
    }
    glFlush();
    unsigned glFormat, type;
    Triple(t->format, glFormat, type);
    glReadPixels(x, y, w, h, glFormat, type, out);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
    error = glGetError();
    if (error != GL_NO_ERROR) {
        dbg_csol->Output("OpenGL Error: glReadPixels: 0x%04X\n", error);
        MemoryManager::Free(out);
        return nullptr;
    }
    return out;
}

float* Graphics::Surface_GrabDepth(void* depthTexture)
{
    auto* t = static_cast<Texture*>(depthTexture);
    if (t == nullptr || !g_GraphicsInitialised || !(g_SupportPackedDepthStencil || g_SupportDepthTexture) ||
        t->glTexture <= 0 || BadRect(t->width, t->height))
        return nullptr;
    Flush();
    glFlush();
    const GLenum attachment = g_SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, GLuint(t->glTexture), 0);
    GLint stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &stencil);
    GLint stencilType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencilType);
    const bool stencilRenderbuffer = stencilType == GL_RENDERBUFFER && stencil != 0;
    if (stencilRenderbuffer) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glGetError();
    float* out = nullptr;
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        const size_t n = size_t(t->width) * size_t(t->height);
        // A float a pixel at least: sized by a surface format of fewer bytes, the read
        // would write past the buffer.
        out = static_cast<float*>(MemoryManager::Alloc(std::max<size_t>(n * 4, size_t(Bpp(t->format)) * n), __FILE__,
                                                       __LINE__, false));
        glReadPixels(0, 0, t->width, t->height, GL_DEPTH_COMPONENT, GL_FLOAT, out);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            dbg_csol->Output("OpenGL Error Check: glReadPixels: 0x%04X\n", error);
            MemoryManager::Free(out);
            out = nullptr;
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = 2.0f * out[i] - 1.0f;
        }
    } else {
        dbg_csol->Output("OpenGL Framebuffer Error: 0x%x\n", status);
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, GLuint(std::max(g_CurrentDepthTexture, 0)), 0);
    if (stencilRenderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, GLuint(stencil));
    return out;
}

bool Graphics::Surface_SetDepth(void* values, void* depthTexture)
{
    auto* t = static_cast<Texture*>(depthTexture);
    if (t == nullptr || t->glTexture <= 0 || !g_GraphicsInitialised) return false;
    if (values == nullptr || BadRect(t->width, t->height)) return true;
    Flush();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
    GLErrorCheck("glBindTexture 1");
    SetLastTextureDirty();
    const size_t n = size_t(t->width) * size_t(t->height);
    // The caller's values are a float a pixel, whatever bytes the surface's format gives
    // a pixel: copied by those, a wider format read past them and a narrower one left the
    // copy short of the floats mapped below.
    auto* copy = static_cast<float*>(MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false));
    std::memcpy(copy, values, n * 4);
    for (size_t i = 0; i < n; ++i) copy[i] = 0.5f * copy[i] + 0.5f;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_DEPTH_COMPONENT, GL_FLOAT, copy);
    GLErrorCheck("glTexSubImage2D");
    MemoryManager::Free(copy);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    GLErrorCheck("glBindTexture 2");
    return true;
}

void Graphics::Surface_SetRect(void* pixels, void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    if (t == nullptr || pixels == nullptr || t->glTexture <= 0 || !g_GraphicsInitialised) return;
    Flush();
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int cw = x + w > t->width ? t->width - x0 : w + std::min(x, 0);
    const int ch = y + h > t->height ? t->height - y0 : h + std::min(y, 0);
    if (cw <= 0 || ch <= 0) return;
    glBindTexture(GL_TEXTURE_2D, GLuint(t->glTexture));
    SetLastTextureDirty();
    unsigned glFormat, type;
    Triple(t->format, glFormat, type);
    const int bpp = Bpp(t->format);
    if (x >= 0 && y >= 0 && cw == w && ch == h) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, cw, ch, glFormat, type, pixels);
        return;
    }
    const auto* src = static_cast<const uint8_t*>(pixels);
    const size_t stride = size_t(w) * bpp;
    const int sx = std::max(-x, 0), sy = std::max(-y, 0);
    for (int i = 0; i < ch; ++i)
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0 + i, cw, 1, glFormat, type, src + size_t(sy + i) * stride + size_t(sx) * bpp);
}

void Graphics::BindCopyTarget(void* destination)
{
    auto* dst = static_cast<Texture*>(destination);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(dst->framebuffer));
    glViewport(0, 0, dst->width, dst->height);
    glScissor(0, 0, dst->width, dst->height);
}

void Graphics::RestoreCopyTarget()
{
    const int vy = GLViewportY(old_view_port_y, old_view_port_h);
    glViewport(old_view_port_x, vy, old_view_port_w, old_view_port_h);
    glScissor(old_view_port_x, vy, old_view_port_w, old_view_port_h);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g_CurrentFrameBuffer));
}
