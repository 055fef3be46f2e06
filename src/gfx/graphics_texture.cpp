// Stand-in for the texture reader until the rendering back end exists; a lost render
// target is re-made here so that surfaces survive a device reset.
#include "gfx/graphics_texture.h"

#include <epoxy/gl.h>

#include <initializer_list>

#include "gfx/gl_device.h"

void _InvalidateTextureState();                   // the texture binder's
void SetLastTextureDirty();

Texture* Graphics::CreateTextureFromFile(unsigned char*, unsigned int, ImageInfo*, eTextureFormat, bool)
{
    return nullptr;
}

// Nothing is ever made yet, so nothing is freed.
void Graphics::FreeTexture(Texture*) {}

void Graphics::FlushTexture(Texture* texture)
{
    if (texture == nullptr) return;
    if (texture->framebuffer > 0 && !g_bForceSurfaceFlush) return;
    texture->flags &= ~(kTextureResident | kTextureMipsGenerated);
    if (texture->glTexture > 0) {
        const GLuint name = GLuint(texture->glTexture);
        glDeleteTextures(1, &name);
        for (uint32_t stage = 0; stage < kTextureStages; ++stage)
            if (g_States.GetTexture(stage) == texture) g_States.SetTexture(stage, nullptr);
        SetLastTextureDirty();
    }
    texture->glTexture = -1;
    if (texture->framebuffer > 0) {
        const GLuint name = GLuint(texture->framebuffer);
        glDeleteFramebuffers(1, &name);
    }
    texture->framebuffer = -1;
    for (int32_t* rb : {&texture->depthRenderbuffer, &texture->stencilRenderbuffer}) {
        if (*rb > 0) {
            const GLuint name = GLuint(*rb);
            glDeleteRenderbuffers(1, &name);
        }
        *rb = -1;
    }
}

// TODO: uploads from source data and CPU-side pixels come with the texture objects;
// only the render-target case (neither) is made here.
void _CreateTexture(Texture* texture, bool bindFirst, int, const char*, int, int)
{
    if (texture == nullptr || texture->source != nullptr || texture->pixels != nullptr) return;
    if (bindFirst) _InvalidateTextureState();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    SetLastTextureDirty();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texture->glTexture = int32_t(name);
    _SetupRenderTargetFBO(texture, texture->width, texture->height);
    texture->flags |= kTextureResident;
    const auto pow2 = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    if (!pow2(texture->width) || !pow2(texture->height)) texture->flags |= kTextureNotPowerOfTwo;
}
