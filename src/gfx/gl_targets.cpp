// Render targets: the window's framebuffer or a surface's, in a stack of saved targets.
#include <epoxy/gl.h>

#include <algorithm>

#include "core/console.h"
#include "gfx/gl_device.h"

extern int32_t g_DeviceWidth, g_DeviceHeight;    // the platform's device size

int32_t g_CurrentFrameBufferFormat = 6;
int32_t g_CurrFBOWidth = -1, g_CurrFBOHeight = -1;
int32_t g_maxColAttachments = 1;
int32_t g_defaultDrawBuffer = GL_BACK;
bool g_RenderBufferStackInitialised = false;

namespace {

RenderBufferEntry s_stack[kRenderBufferStackSize];
int s_count = 0;

void ResetBase()
{
    s_count = 0;
    s_stack[0] = RenderBufferEntry{};
    s_stack[0].width = g_DeviceWidth;
    s_stack[0].height = g_DeviceHeight;
    g_CurrFBOWidth = g_DeviceWidth;
    g_CurrFBOHeight = g_DeviceHeight;
}

void EnsureInitialised()
{
    if (!g_RenderBufferStackInitialised) initRenderBufferStack();
}

// Extra colour attachments belong to the entry that set them: take them off the bound framebuffer.
void DetachExtraAttachments(RenderBufferEntry& entry)
{
    for (int i = 1; i < g_maxColAttachments; ++i) {
        if (entry.attachments[i - 1] == 0) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        entry.attachments[i - 1] = 0;
    }
}

}  // namespace

RenderBufferEntry* currentRenderBufferEntry() { return &s_stack[s_count]; }

void initRenderBufferStack()
{
    ResetBase();
    GLint attachments = 1;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    g_maxColAttachments = std::clamp(int(attachments), 1, 4);
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    g_defaultDrawBuffer = drawBuffer;
    g_RenderBufferStackInitialised = true;
}

void clearRenderBufferStack() { ResetBase(); }

bool pushRenderBufferStack()
{
    EnsureInitialised();
    if (s_count >= kRenderBufferStackSize - 1) return false;
    GLErrorCheck("pushRenderBufferStack #1");
    ++s_count;
    s_stack[s_count] = RenderBufferEntry{};
    return true;
}

void popRenderBufferStack()
{
    EnsureInitialised();
    if (s_count > 0) --s_count;
}

int countRenderBufferStack()
{
    EnsureInitialised();
    return s_count;
}

RenderBufferEntry topRenderBufferStack()
{
    EnsureInitialised();
    return s_count > 0 ? s_stack[s_count - 1] : RenderBufferEntry{};
}

int topRenderBufferStackFormat() { return topRenderBufferStack().format; }

void _UpdateActiveDrawBuffers()
{
    const RenderBufferEntry& entry = s_stack[s_count];
    if (entry.framebuffer == 0) {
        glDrawBuffer(GLenum(g_defaultDrawBuffer));
        return;
    }
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0};
    int n = 1;
    for (int i = 1; i < g_maxColAttachments; ++i)
        if (entry.attachments[i - 1] != 0) buffers[n++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    glDrawBuffers(n, buffers);
}

// Binds the framebuffer and records it as the current target.
static void BindAndRecord(int framebuffer, int width, int height, int format)
{
    g_DBG_context = "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM";
    g_DBG_line = __LINE__;
    DBG_BIND_FRAMEBUFFER(framebuffer);
    g_CurrentFrameBuffer = framebuffer;
    g_CurrentFrameBufferFormat = format;
    g_CurrFBOWidth = width;
    g_CurrFBOHeight = height;
}

void bindFBO(int framebuffer, int width, int height, int format)
{
    RenderBufferEntry& entry = s_stack[s_count];
    if (entry.framebuffer != 0 && g_maxColAttachments > 1) DetachExtraAttachments(entry);
    BindAndRecord(framebuffer, width, height, format);
    entry.framebuffer = framebuffer;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    _UpdateActiveDrawBuffers();
}

void bindFBO(int framebuffer, int width, int height) { bindFBO(framebuffer, width, height, 6); }

namespace Graphics {

bool SaveRenderTarget() { return pushRenderBufferStack(); }

bool SetRenderTarget(int attachment, int glTexture, int framebuffer, int width, int height, int format, int depthTexture)
{
    Flush();
    if (attachment < 0 || attachment >= g_maxColAttachments) return false;
    RenderBufferEntry& entry = s_stack[s_count];
    if (attachment > 0) {
        // Extra attachments need a surface at attachment 0.
        if (entry.framebuffer != 0) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + attachment), GL_TEXTURE_2D,
                                   GLuint(glTexture), 0);
            entry.attachments[attachment - 1] = glTexture;
            _UpdateActiveDrawBuffers();
        }
        return true;
    }
    if (framebuffer != 0) {
        bindFBO(framebuffer, width, height, format);
        g_RenderTargetActive = -1;
    }
    if (depthTexture != 0) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, g_SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_TEXTURE_2D, GLuint(depthTexture), 0);
        GLErrorCheck("CGL_FRAMEBUFFER_TEXTURE2D");
        g_CurrentDepthTexture = depthTexture;
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) dbg_csol->Output("Framebuffer error: 0x%x\n", status);
    return true;
}

bool RestoreRenderTarget()
{
    GLErrorCheck("RestoreRenderTarget #1");
    Flush();
    if (countRenderBufferStack() == 0) return false;
    DetachExtraAttachments(s_stack[s_count]);
    const RenderBufferEntry top = s_stack[s_count - 1];
    BindAndRecord(top.framebuffer, top.width, top.height, top.format);
    popRenderBufferStack();
    GLErrorCheck("RestoreRenderTarget #2");
    if (s_count <= 1) g_RenderTargetActive = 1;
    return true;
}

}  // namespace Graphics
