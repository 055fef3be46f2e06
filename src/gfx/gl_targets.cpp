// Render targets: the window's framebuffer or a surface's, in a stack of saved targets.
#include <epoxy/gl.h>

#include <algorithm>

#include "core/console.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_binding.h"
#include "platform/os/display_size.h"


// Tracks which framebuffer is drawn into and lets callers save it, switch to a surface and go
// back. The entry at s_targetCount is the current target and the entries below it are the saved
// ones, so a push opens a new entry and a pop makes the one beneath current again. Pushing and
// popping move only this index; binding is done by bindFBO and RestoreRenderTarget, which keep GL,
// the g_Curr globals and the entry in step. The usual order is SaveRenderTarget, SetRenderTarget
// for attachment 0, then for 1 to 3, and RestoreRenderTarget at the end. The functions at the end
// build a surface's framebuffer and tell whether a surface is in use as target or as texture.
int32_t g_CurrentFrameBufferFormat = 6;
int32_t g_CurrFBOWidth = -1, g_CurrFBOHeight = -1;
int32_t g_maxColAttachments = 1;
int32_t g_defaultDrawBuffer = GL_BACK;
bool g_RenderBufferStackInitialised = false;

namespace {

// Entry 0 is the base, set to the device's size by ResetBase. s_targetCount is both the index of
// the current entry and the number of saved ones.
RenderBufferEntry s_stack[kRenderBufferStackSize];
int s_targetCount = 0;

void ResetBase()
{
    // Only the bookkeeping is reset; no framebuffer is bound here. Saved entries above the base
    // are not cleared, as a push overwrites them before use.
    s_targetCount = 0;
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
    // Attachment i is kept in slot i - 1, because attachment 0 is the surface itself and has no
    // slot. The GL call acts on whatever framebuffer is bound, so this has to run before another
    // one is bound. Zeroing the slot also keeps it out of the next draw buffer list.
    for (int i = 1; i < g_maxColAttachments; ++i) {
        if (entry.attachments[i - 1] == 0) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        entry.attachments[i - 1] = 0;
    }
}

}  // namespace

// The pointer goes into the static array and stays valid, but after a push or pop it no longer
// names the current target.
RenderBufferEntry* currentRenderBufferEntry() { return &s_stack[s_targetCount]; }

void initRenderBufferStack()
{
    ResetBase();
    GLint attachments = 1;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // The upper bound of 4 matches the three slots of an entry plus attachment 0, and the
    // four-element array in _UpdateActiveDrawBuffers. A driver that reports 8 still gives 4 here.
    g_maxColAttachments = std::clamp(int(attachments), 1, 4);
    // GL keeps the draw buffer per framebuffer, so the window's framebuffer has to be bound when
    // this runs. The answer is what _UpdateActiveDrawBuffers later sets for the window.
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    g_defaultDrawBuffer = drawBuffer;
    g_RenderBufferStackInitialised = true;
}

void clearRenderBufferStack() { ResetBase(); }

bool pushRenderBufferStack()
{
    EnsureInitialised();
    // The last index is 99, so 99 targets can be saved; the next push returns false and changes
    // nothing.
    if (s_targetCount >= kRenderBufferStackSize - 1) return false;
    GLErrorCheck("pushRenderBufferStack #1");
    ++s_targetCount;
    // The new entry starts with framebuffer 0 although GL still has the previous one bound.
    // Because of that 0, the next bindFBO skips detaching, and the saved target keeps its extra
    // attachments for when it is restored.
    s_stack[s_targetCount] = RenderBufferEntry{};
    return true;
}

void popRenderBufferStack()
{
    EnsureInitialised();
    // The base entry cannot be popped; on an empty stack this does nothing.
    if (s_targetCount > 0) --s_targetCount;
}

int countRenderBufferStack()
{
    EnsureInitialised();
    return s_targetCount;
}

RenderBufferEntry topRenderBufferStack()
{
    EnsureInitialised();
    // This is the most recently saved target, not the current one. With nothing saved it is a
    // default entry, whose width and height are -1.
    return s_targetCount > 0 ? s_stack[s_targetCount - 1] : RenderBufferEntry{};
}

int topRenderBufferStackFormat() { return topRenderBufferStack().format; }

void _UpdateActiveDrawBuffers()
{
    const RenderBufferEntry& entry = s_stack[s_targetCount];
    // Colour attachments do not exist on the window's framebuffer, so it gets back the buffer
    // found at initialisation.
    if (entry.framebuffer == 0) {
        glDrawBuffer(GLenum(g_defaultDrawBuffer));
        return;
    }
    GLenum buffers[4] = {GL_COLOR_ATTACHMENT0};
    // The list is packed. With slots {0, 12, 0} and four attachments allowed it holds attachments
    // 0 and 2 and n is 2, so fragment output 1 goes to attachment 2.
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
    // The stack entry is not written here: bindFBO fills it in afterwards, while
    // RestoreRenderTarget binds from an entry that already holds these values.
    g_CurrentFrameBuffer = framebuffer;
    g_CurrentFrameBufferFormat = format;
    g_CurrFBOWidth = width;
    g_CurrFBOHeight = height;
}

void bindFBO(int framebuffer, int width, int height, int format)
{
    RenderBufferEntry& entry = s_stack[s_targetCount];
    // The old target's extras come off while its framebuffer is still bound; after BindAndRecord
    // the calls would hit the new one. An entry with framebuffer 0 has none to remove.
    if (entry.framebuffer != 0 && g_maxColAttachments > 1) DetachExtraAttachments(entry);
    BindAndRecord(framebuffer, width, height, format);
    entry.framebuffer = framebuffer;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    // Has to follow the assignments above, since it decides by the entry's framebuffer and slots.
    _UpdateActiveDrawBuffers();
}

void bindFBO(int framebuffer, int width, int height) { bindFBO(framebuffer, width, height, 6); }

namespace Graphics {

bool SaveRenderTarget() { return pushRenderBufferStack(); }

namespace {

// Extra attachments need a surface at attachment 0; on the window they are ignored.
// False on the window, where an extra attachment has no effect.
bool AttachExtra(int attachment, int glTexture)
{
    RenderBufferEntry& entry = s_stack[s_targetCount];
    if (entry.framebuffer == 0) return false;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + attachment), GL_TEXTURE_2D, GLuint(glTexture), 0);
    // The caller passes 1 to 3, giving slots 0 to 2. The slot is filled before the draw buffers
    // are updated, or the new attachment would be left out of the list.
    entry.attachments[attachment - 1] = glTexture;
    _UpdateActiveDrawBuffers();
    return true;
}

void BindSurface(int framebuffer, int width, int height, int format)
{
    // Without a framebuffer name the current target and g_RenderTargetActive stay as they are.
    if (framebuffer <= 0) return;
    bindFBO(framebuffer, width, height, format);
    g_RenderTargetActive = -1;
}

void AttachDepthTexture(int glTexture)
{
    // With packed depth and stencil one texture serves both attachment points; otherwise it is
    // attached for depth alone.
    glFramebufferTexture2D(GL_FRAMEBUFFER, g_SupportPackedDepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                           GL_TEXTURE_2D, GLuint(glTexture), 0);
    GLErrorCheck("CGL_FRAMEBUFFER_TEXTURE2D");
    g_CurrentDepthTexture = glTexture;
}

void AttachRenderbuffer(GLenum attachment, int renderbuffer)
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, GLuint(renderbuffer));
    GLErrorCheck("CGL_FRAMEBUFFER_RENDERBUFFER");
}

void ReportIncomplete()
{
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) dbg_csol->Output("Framebuffer error: 0x%x\n", status);
}

}  // namespace

bool SetRenderTarget(int attachment, int glTexture, int framebuffer, int width, int height, int format, int depthTexture)
{
    // Vertices batched so far belong to the old target, so they are drawn before anything is
    // bound, even if the arguments are then refused.
    Flush();
    if (attachment < 0 || attachment >= g_maxColAttachments) return false;
    if (attachment > 0) {
        if (AttachExtra(attachment, glTexture)) ReportIncomplete();
        // True on the window as well, where the attachment was ignored; false is kept for an
        // attachment number out of range.
        return true;
    }
    BindSurface(framebuffer, width, height, format);
    if (depthTexture != 0) AttachDepthTexture(depthTexture);
    ReportIncomplete();
    return true;
}

bool SetRenderTarget(int attachment, Texture* texture, Texture* depthTexture)
{
    Flush();
    if (attachment < 0 || attachment >= g_maxColAttachments || texture == nullptr) return false;
    if (texture->glTexture <= 0) {
        // Lost with the context: made again, with a new framebuffer.
        FlushTexture(texture);
        _CreateTexture(texture, true, -1, nullptr, 0, 0);
    }
    if (attachment > 0) {
        if (AttachExtra(attachment, texture->glTexture)) ReportIncomplete();
        return true;
    }
    BindSurface(texture->framebuffer, texture->width, texture->height, texture->format);
    const Texture* depth = depthTexture != nullptr ? depthTexture : texture;
    // For depth a texture takes precedence and the renderbuffer is used only when there is none.
    // The stencil renderbuffer is checked separately and can accompany either.
    if (depth->flags & kTextureDepth) {
        if (depth->glTexture > 0) AttachDepthTexture(depth->glTexture);
        else if (depth->depthRenderbuffer > 0) AttachRenderbuffer(GL_DEPTH_ATTACHMENT, depth->depthRenderbuffer);
        if (depth->stencilRenderbuffer > 0) AttachRenderbuffer(GL_STENCIL_ATTACHMENT, depth->stencilRenderbuffer);
    }
    ReportIncomplete();
    return true;
}

bool RestoreRenderTarget()
{
    GLErrorCheck("RestoreRenderTarget #1");
    Flush();
    // The count call also initialises the stack on first use. With nothing saved there is nothing
    // to return to, and the binding stays unchanged.
    if (countRenderBufferStack() == 0) return false;
    DetachExtraAttachments(s_stack[s_targetCount]);
    // The saved target is bound first and popped afterwards. With two saved targets, entry 2 is
    // current, entry 1 is bound, and the pop then makes index 1 current, so the index and the GL
    // binding agree again.
    const RenderBufferEntry top = s_stack[s_targetCount - 1];
    BindAndRecord(top.framebuffer, top.width, top.height, top.format);
    popRenderBufferStack();
    GLErrorCheck("RestoreRenderTarget #2");
    if (s_targetCount <= 1) g_RenderTargetActive = 1;
    return true;
}

}  // namespace Graphics

// ---------------------------------------------------------------- surfaces' framebuffers
void _SetupRenderTargetFBO(Texture* texture, int width, int height)
{
    if (texture == nullptr || texture->glTexture <= 0) return;
    glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
    // The bind above went past the texture binder, whose record of the last bound texture no
    // longer holds.
    SetLastTextureDirty();
    // GL's default minifying filter expects mipmaps, and a texture without them would be
    // incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    texture->framebuffer = int32_t(framebuffer);
    GLErrorCheck("glGenFramebuffersOES");
    g_DBG_context = "Files/Graphics_API/CommonOpenGL/TexturesM";
    g_DBG_line = __LINE__;
    // Bound without bindFBO on purpose of the bookkeeping: g_CurrentFrameBuffer and the stack keep
    // naming the real target, which is how it can be bound again below.
    DBG_BIND_FRAMEBUFFER(texture->framebuffer);
    GLErrorCheck("glBindFramebufferOES(1)");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture->glTexture), 0);
    GLErrorCheck("glFramebufferTexture2DOES");
    // A new surface starts transparent black.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    // glClear is limited by the scissor box while the test is on. The test is switched on again
    // after the clear, whatever its state was on entry.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        dbg_csol->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    g_DBG_line = __LINE__;
    DBG_BIND_FRAMEBUFFER(g_CurrentFrameBuffer);
    GLErrorCheck("glBindFramebufferOES(2)");
    // The stored viewport is top-left based: on the window it is flipped back as it was
    // set, or the rest of the frame would be drawn mirrored in height.
    const int y = GLViewportY(old_view_port_y, old_view_port_h);
    glViewport(old_view_port_x, y, old_view_port_w, old_view_port_h);
    glScissor(old_view_port_x, y, old_view_port_w, old_view_port_h);
}

bool isTextureBoundAsRenderTarget(const Texture* texture)
{
    // With nothing saved the base entry is current, and the answer is false without looking at its
    // slots.
    if (texture == nullptr || texture->framebuffer <= 0 || !g_RenderBufferStackInitialised || s_targetCount <= 0) return false;
    const RenderBufferEntry& entry = s_stack[s_targetCount];
    if (texture->framebuffer == entry.framebuffer) return true;
    // Unused slots hold 0, so a texture without a GL name would otherwise match one of them.
    if (texture->glTexture <= 0) return false;
    for (int32_t attached : entry.attachments)
        if (attached == texture->glTexture) return true;
    return false;
}

bool isSurfaceBoundAsTexture(int framebuffer)
{
    // 0 stands for the window and would match a bound texture that has no framebuffer of its own.
    if (framebuffer <= 0) return false;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        const Texture* t = g_States.GetTexture(stage);
        if (t != nullptr && t->framebuffer == framebuffer) return true;
    }
    return false;
}
