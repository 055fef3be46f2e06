// The OpenGL device: opening it, context state, frame bracket, viewport and scissor,
// matrices, clears and the translation of render states into GL calls.
#include "gfx/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/console.h"
#include "gfx/builtin_shaders.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_context_hooks.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "gfx/shader_assets.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/os/display_size.h"


// Keeps a copy of the device state on the CPU side and turns changes to it into GL calls.
// OpenWindow decides whether a context exists, and g_GraphicsInitialised then gates scenes,
// matrices, clears and render states. Matrix changes and clears flush the vertex batch before they
// touch anything. Alpha test, fog, lighting and the light tables make no GL call here: they are
// recorded for the uniforms of the built-in programs. Window coordinates and winding depend on
// g_RenderTargetActive, so values derived from it go stale when the target changes.
bool g_GraphicsInitialised = false;
// 1 while a scene is open; it makes a nested SceneBegin or an unmatched SceneEnd do nothing.
int32_t begin_end = 0;
int32_t g_SceneBegin = 0;
bool g_fFlip = true;
// The viewport as requested, with a top-left origin and before any y flip. Clear compares it with
// the target's size.
int32_t old_view_port_x = 0, old_view_port_y = 0, old_view_port_w = 0, old_view_port_h = 0;
ScissorRect g_scissorRect = {0, 0, 0, 0};
// 1 means the window is the target, which turns on the y flip in GLViewportY and the window
// winding in ConvertCull.
int32_t g_RenderTargetActive = 1;
int32_t g_CurrentFrameBuffer = 0;
int32_t g_CurrentDepthTexture = 0;
const char* g_DBG_context = nullptr;
int32_t g_DBG_line = 0;
bool g_KeepAspectRatio = false;
bool g_bForceSurfaceFlush = false;

float m_CurrentMatrix[eMatrix_MAX][16] = {};
// Goes up with every accepted SetMatrices call, so a saved copy shows whether the matrices may
// have changed since.
int32_t g_MatrixSetID = 0;
bool g_bManualClear = false;
bool g_AlphaTestEnable = false;
int32_t g_AlphaRef = 128;
bool g_FogState = false;
float g_FogCol[4] = {0, 0, 0, 0};
float g_FogStart = 0.0f, g_FogEnd = 0.1f;
bool g_LightingEnable = false;
// Blend factors and equations are stored as GL enums, already converted. The cull mode and the
// stencil settings below are stored as the engine's codes and converted when sent.
int32_t g_SrcBlend = GL_SRC_ALPHA, g_DestBlend = GL_ONE_MINUS_SRC_ALPHA;
int32_t g_SrcBlendAlpha = GL_SRC_ALPHA, g_DestBlendAlpha = GL_ONE_MINUS_SRC_ALPHA;
int32_t g_BlendEquation = GL_FUNC_ADD, g_BlendEquationAlpha = GL_FUNC_ADD;
bool g_ZEnable = false;
uint32_t g_CullMode = 0;
int32_t g_ColourWriteEnable = 15;
// Code 8 converts to GL_ALWAYS and the operation code 1 to GL_KEEP, so the starting stencil state
// passes everything and changes nothing.
uint32_t g_StencilFunc = 8, g_StencilRef = 0, g_StencilMask = 0xFFFFFFFFu;
uint32_t g_StencilFail = 1, g_StencilZFail = 1, g_StencilPass = 1;
uint32_t g_LastClearColour = 0;

int32_t g_Sync = 1;

namespace Graphics {
bool m_ViewFrustumDirty = true;
}

int GLError(const char* label)
{
    // glGetError returns one recorded error and clears it, so an error found here may come from
    // any GL call since the last check.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error: %s  -  0x%04X\n", label, error);
    return int(error);
}

void GLErrorCheck(const char* label)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", label, error);
}

// Top-left origin to GL's bottom-left, only for the window.
int GLViewportY(int y, int h) { return g_RenderTargetActive == 1 ? g_DeviceHeight - y - h : y; }

namespace {

// Both inputs are copied before the product is written, so out may be the same matrix as a or b.
void Multiply(const float* a, const float* b, float* out)
{
    qfMatrix ma, mb, r;
    std::memcpy(ma.m, a, sizeof ma.m);
    std::memcpy(mb.m, b, sizeof mb.m);
    qfMatrix::Multiply(r, ma, mb);
    std::memcpy(out, r.m, sizeof r.m);
}

void UpdateWorldView() { Multiply(m_CurrentMatrix[eMatrix_World], m_CurrentMatrix[eMatrix_View], m_CurrentMatrix[eMatrix_WorldView]); }
void UpdateWorldViewProjection()
{
    // Built from the stored world-view product, so UpdateWorldView must run first when world or
    // view has changed.
    Multiply(m_CurrentMatrix[eMatrix_WorldView], m_CurrentMatrix[eMatrix_Projection], m_CurrentMatrix[eMatrix_WorldViewProjection]);
}

// GL takes the four factors in one call, so changing one resends the other three from their stored
// values. The stencil function and operations below work the same way.
void SendBlendFactors() { glBlendFuncSeparate(GLenum(g_SrcBlend), GLenum(g_DestBlend), GLenum(g_SrcBlendAlpha), GLenum(g_DestBlendAlpha)); }
void SendStencilFunc() { glStencilFunc(GLenum(ConvertComparison(g_StencilFunc)), GLint(g_StencilRef), GLuint(g_StencilMask)); }
void SendStencilOp()
{
    glStencilOp(GLenum(ConvertStencilOp(g_StencilFail)), GLenum(ConvertStencilOp(g_StencilZFail)),
                GLenum(ConvertStencilOp(g_StencilPass)));
}
void Capability(GLenum cap, uint32_t value) { value != 0 ? glEnable(cap) : glDisable(cap); }

}  // namespace

void DBG_BIND_FRAMEBUFFER(int name)
{
    // A null context prints as empty text, because a null pointer for %s is undefined.
    if (name == -1) dbg_csol->Output("File: %s\n, Line: %d\n\n", g_DBG_context ? g_DBG_context : "", g_DBG_line);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(name));
}

// ---------------------------------------------------------------- conversions
int ConvertBlend(uint32_t blend, int* out)
{
    // The out value is -1 whatever the code. Codes outside 2 to 11 become GL_ZERO.
    if (out) *out = -1;
    switch (blend) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

// The alpha channel has no colour factors: colour ones become their alpha twins.
int ConvertBlendAlpha(uint32_t blend, int* out)
{
    if (out) *out = -1;
    switch (blend) {
    case 3: return GL_SRC_ALPHA;
    case 4: return GL_ONE_MINUS_SRC_ALPHA;
    case 9: return GL_DST_ALPHA;
    case 10: return GL_ONE_MINUS_DST_ALPHA;
    default: return ConvertBlend(blend, out);
    }
}

int ConvertBlendEquation(uint32_t equation)
{
    // Code 1 computes destination minus source and code 2 source minus destination. Code 0 and
    // unknown codes add.
    switch (equation) {
    case 1: return GL_FUNC_REVERSE_SUBTRACT;
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_MIN;
    case 4: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// GL numbers its comparisons consecutively from GL_NEVER at 0x200, so code 4 gives 0x203,
// GL_LEQUAL. Code 0 and codes above 7 become GL_ALWAYS.
int ConvertComparison(uint32_t func) { return func >= 1 && func <= 7 ? int(0x1FF + func) : GL_ALWAYS; }

// The window's projection flips y, which flips the winding a surface sees.
int ConvertCull(uint32_t cull)
{
    // Culling is steered by which winding counts as the front face. Code 1 gives GL_CCW on the
    // window and GL_CW on another target; -1 means no culling and must not reach glFrontFace.
    const bool window = g_RenderTargetActive == 1;
    if (cull == 1) return window ? GL_CCW : GL_CW;
    if (cull == 2) return window ? GL_CW : GL_CCW;
    return -1;
}

float ConvertFogMode(uint32_t fog) { return fog == 0 ? 0.0f : float(GL_LINEAR); }

int ConvertStencilOp(uint32_t op)
{
    // Codes 7 and 8 share the clamping increment and decrement of 4 and 5. Unlisted codes leave
    // the stencil value as it is.
    switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: case 7: return GL_INCR;
    case 5: case 8: return GL_DECR;
    case 6: return GL_INVERT;
    default: return GL_KEEP;
    }
}

// ---------------------------------------------------------------- resources
void InitOGLResources()
{
    // Needs a current context. The remembered vertex pointers are dropped last, since they may
    // describe buffers from before this setup.
    InitTextureResources();
    InitShaderManagerResources();
    InitVertexBuilderResources();
    ForgetVertexPointers();
}

void InvalidateOGLResources()
{
    // Releases in the reverse order of InitOGLResources.
    FreeVertexBuilderResources();
    FreeShaderManagerResources();
    FreeTextureResources();
    // A one-time request: the flag is cleared once the textures have been flushed.
    if (g_bForceSurfaceFlush) {
        Graphics::TextureFlush(true);
        g_bForceSurfaceFlush = false;
    }
}

void DeleteOGLResources()
{
    DeleteVertexBuilderResources();
    DeleteShaderManagerResources();
}

int Graphics_DisplayWidth() { return g_DisplayWidth; }
int Graphics_DisplayHeight() { return g_DisplayHeight; }

namespace Graphics {

// ---------------------------------------------------------------- opening the device
namespace {

// Checks for errors right after one action, so the console label points to the step that caused
// it. The lambdas passed in capture nothing, which lets them convert to a plain function pointer.
void Step(void (*action)(), const char* label)
{
    action();
    GLErrorCheck(label);
}

}  // namespace

// Returns false just when a context exists but does not meet the requirements. A missing context
// returns true with the device closed, so callers must read g_GraphicsInitialised to know whether
// drawing is possible.
bool OpenWindow(void* view, int a, int, int flags)
{
    g_GraphicsInitialised = true;
    // A headless run has no context: the device stays closed and draws nothing.
    if (!GLContextMakeCurrent(view, a)) {
        g_GraphicsInitialised = false;
        dbg_csol->Output("OpenGL: no context on the view; nothing is drawn\n");
        return true;
    }
    GLErrorCheck("GLError  #1");
    Step([] { glDepthRange(0.0, 1.0); }, "GLError  #2");
    Step([] { glEnable(GL_SCISSOR_TEST); }, "GLError  #3");
    Step([] { glDisable(GL_BLEND); }, "GLError  #4");
    Step([] { glDisable(GL_CULL_FACE); }, "GLError  #5");
    Step([] { glDisable(GL_STENCIL_TEST); }, "GLError  #6");
    Step([] { glDisable(GL_DITHER); }, "GLError  #7");
    Step([] { glDepthFunc(GL_LEQUAL); }, "GLError  #13");
    Step(GetOpenGLInfo, "GLError  #14");
    if (!GLContextMeetsRequirements()) {
        g_GraphicsInitialised = false;
        return false;
    }
    // Rows are packed without padding. Under GL's default alignment of 4, a row of five 3-byte
    // pixels would be taken as 16 bytes instead of 15, and the image would shear.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The two options are separate bits: flags of 0x18 turn on both interpolation and the kept
    // aspect ratio.
    g_InterpolatePixels = (flags & 0x8) != 0 ? 1 : 0;
    g_KeepAspectRatio = (flags & 0x10) != 0;
    InitOGLResources();
    return true;
}

void Init()
{
    GraphicsPerf::Init();
    // The window is the first target, so the current target size starts as the device size; Clear
    // relies on it to recognise a full-target viewport.
    g_CurrFBOWidth = g_DeviceWidth;
    g_CurrFBOHeight = g_DeviceHeight;
}

bool GraphicsReset()
{
    GLContextReset();
    // Pointers remembered from before the reset may no longer match GL, so the next draw must set
    // them again.
    ForgetVertexPointers();
    return true;
}

bool ShadersSupported() { return true; }
void SetVSync(bool on) { g_Sync = on ? 1 : 0; }
void UpdateWindowSize() {}
void Quit() {}
void SetMultiSample(int) {}
bool CheckDoFrameFirst() { return false; }
int PickResolution(int, int) { return 0; }

// ---------------------------------------------------------------- frame bracket
bool SceneBegin()
{
    // Returns true even when nothing was opened. Without a context begin_end stays 0, which makes
    // the matching SceneEnd return early too.
    if (begin_end != 0 || !g_GraphicsInitialised) return true;
    ++g_SceneBegin;
    begin_end = 1;
    GraphicsPerf::BeginFrame();
    g_fFlip = false;
    // GL bindings may have changed between scenes, so neither remembered textures nor vertex
    // pointers are relied on at the start of a new one.
    _InvalidateTextureState();
    ForgetVertexPointers();
    return true;
}

bool SceneEnd()
{
    if (begin_end == 0) return true;
    // The timing frame closes before the final Flush. Anything the overlay hooks put in the batch
    // is therefore still drawn, but the cost of that flush is not part of the measured frame rate.
    GraphicsPerf::EndFrame();
    if (g_GraphicsInitialised) {
        Flush();
        ResetVBuffers();
        // The record follows GL: the next scene's blank goes on the stage it names.
        glActiveTexture(GL_TEXTURE0);
        g_CurrActiveTexture = 0;
        begin_end = 0;
    }
    return true;
}

bool Flip()
{
    // Marks the frame as flipped until the next scene opens.
    g_fFlip = true;
    return true;
}

// ---------------------------------------------------------------- viewport and scissor
void SetViewPort(int x, int y, int w, int h)
{
    // Stored unflipped, while GL gets the flipped y: on a window 720 high, y = 100 with h = 200
    // becomes 720 - 100 - 200 = 420. On another target y stays 100. The scissor is reset to the
    // same rectangle, so a narrower one has to be set afterwards.
    old_view_port_x = x;
    old_view_port_y = y;
    old_view_port_w = w;
    old_view_port_h = h;
    glEnable(GL_SCISSOR_TEST);
    glViewport(x, GLViewportY(y, h), w, h);
    g_scissorRect = {x, y, w, h};
    glScissor(x, GLViewportY(y, h), w, h);
}

void ScissorRect(int x, int y, int w, int h)
{
    glEnable(GL_SCISSOR_TEST);
    // Kept with a top-left origin like the viewport; just the value sent to GL is flipped.
    g_scissorRect = {x, y, w, h};
    glScissor(x, GLViewportY(y, h), w, h);
}

// ---------------------------------------------------------------- matrices
void GetMatrix(eMatrix m, float* out)
{
    // An index out of range leaves out untouched, so the caller should initialise it.
    if (m >= 0 && m < eMatrix_MAX) std::memcpy(out, m_CurrentMatrix[m], sizeof m_CurrentMatrix[m]);
}

// Points at the live matrix, whose contents change with later SetMatrices calls; use GetMatrix for
// a lasting copy.
const float* GetMatrixPtr(eMatrix m) { return m >= 0 && m < eMatrix_MAX ? m_CurrentMatrix[m] : nullptr; }

void SetMatrix(eMatrix m, const float* values)
{
    // The product matrices cannot be set from outside, because SetMatrices derives them from
    // world, view and projection.
    if (!g_GraphicsInitialised || m < eMatrix_View || m > eMatrix_World || values == nullptr) return;
    SetMatrices(m == eMatrix_World ? values : nullptr, m == eMatrix_View ? values : nullptr,
                m == eMatrix_Projection ? values : nullptr);
}

void SetMatrices(const float* world, const float* view, const float* projection)
{
    if (!g_GraphicsInitialised) return;
    // Vertices already in the batch belong to the old matrices, so they must be drawn before those
    // are overwritten.
    Flush();
    if (view) {
        std::memcpy(m_CurrentMatrix[eMatrix_View], view, sizeof m_CurrentMatrix[0]);
        // The frustum depends on view and projection, so a change of world alone leaves it valid.
        m_ViewFrustumDirty = true;
    }
    if (projection) {
        std::memcpy(m_CurrentMatrix[eMatrix_Projection], projection, sizeof m_CurrentMatrix[0]);
        m_ViewFrustumDirty = true;
    }
    if (world) std::memcpy(m_CurrentMatrix[eMatrix_World], world, sizeof m_CurrentMatrix[0]);
    // World and view affect both products, and the second is computed from the first. A projection
    // change alone leaves the world-view product valid, so just the full product is rebuilt.
    if (world || view) {
        UpdateWorldView();
        UpdateWorldViewProjection();
        GR_3D_Light_Process();
    } else if (projection) {
        UpdateWorldViewProjection();
    }
    // Sends the unchanged cull code again so that ConvertCull picks the winding for the target
    // active now; the front face set earlier may belong to the other kind of target.
    if (projection) SetRenderState(eRS_CullMode, g_CullMode);
    // A user shader that is already bound would otherwise keep the old matrices.
    if (g_ActiveUserShader != nullptr) SetShaderUniforms_Matrices();
    ++g_MatrixSetID;
}

// ---------------------------------------------------------------- clearing
void Clear(uint32_t colour, float depth, int stencil, int flags)
{
    // Returns before the flush, so a call that selects no buffer does not split the batch.
    if ((flags & (eClear_Colour | eClear_Depth | eClear_Stencil)) == 0 || !g_GraphicsInitialised) return;
    Flush();
    // Maps a depth from -1 to 1 onto GL's 0 to 1: -1 gives 0, 0 gives 0.5 and 1 gives 1.
    // ManualClear receives the mapped value.
    const float depth01 = 0.5f * depth + 0.5f;
    if (g_bManualClear) return ManualClear(colour, depth01, stencil, flags);
    // The write masks and switches set below are temporary; RestoreStates at the end brings back
    // the caller's.
    g_States.SaveStates();
    GLbitfield bits = 0;
    if (flags & eClear_Colour) {
        g_LastClearColour = colour;
        // Red is the low byte and alpha the high one, so 0xFF0000FF clears to opaque red.
        glClearColor(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        // glClear obeys the write masks, so a channel left masked would keep its old contents.
        // Depth and stencil get their masks opened below for the same reason.
        g_States.SetRenderState(eRS_ColorWriteEnable, 15);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        bits |= GL_COLOR_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    }
    if (flags & eClear_Depth) {
        glClearDepth(depth01);
        g_States.SetRenderState(eRS_ZWriteEnable, 1);
        bits |= GL_DEPTH_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_ZWriteEnable, 0);
    }
    if (flags & eClear_Stencil) {
        glClearStencil(stencil);
        g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
        g_States.SetRenderState(eRS_StencilEnable, 1);
        bits |= GL_STENCIL_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_StencilEnable, 0);
    }
    // glClear reads the masks held by GL, so pending overrides must be sent before it.
    g_States.Flush();
    // A viewport at 0, 0 covering the target in either orientation clears all of it; any
    // other respects the scissor. Each side is matched on its own, so on a square target
    // one side of the target's size is enough.
    const bool whole = old_view_port_x == 0 && old_view_port_y == 0 &&
                       (old_view_port_w == g_CurrFBOWidth || old_view_port_h == g_CurrFBOWidth) &&
                       (old_view_port_h == g_CurrFBOHeight || old_view_port_w == g_CurrFBOHeight);
    GraphicsPerf::Push(0xFF808080u, "Clear");
    // glClear ignores the viewport but is clipped by the scissor, which may be smaller than the
    // target. The test goes back on at once because later drawing depends on it.
    if (whole) glDisable(GL_SCISSOR_TEST);
    glClear(bits);
    if (whole) glEnable(GL_SCISSOR_TEST);
    GraphicsPerf::Pop();
    g_States.RestoreStates(false);
}

// ---------------------------------------------------------------- render-state translation
void SetRenderState(eRenderState state, uint32_t value)
{
    // Without a context there is no GL to send to; opening the device sends everything.
    if (!g_GraphicsInitialised) return;
    // Values arrive as 32-bit words in the engine's codes. Alpha test, fog and lighting are just
    // stored, since the shaders carry them out.
    switch (state) {
    case eRS_ZEnable: g_ZEnable = value != 0; Capability(GL_DEPTH_TEST, value); break;
    case eRS_ZWriteEnable: glDepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
    case eRS_AlphaTestEnable: g_AlphaTestEnable = value != 0; break;
    case eRS_SrcBlend: g_SrcBlend = ConvertBlend(value, nullptr); SendBlendFactors(); break;
    case eRS_DestBlend: g_DestBlend = ConvertBlend(value, nullptr); SendBlendFactors(); break;
    case eRS_CullMode:
        // The code itself is kept, not the winding, so SetMatrices can send it again after the
        // target changes.
        g_CullMode = value;
        if (value == 1 || value == 2) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GLenum(ConvertCull(value)));
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case eRS_ZFunc: glDepthFunc(GLenum(ConvertComparison(value))); break;
    case eRS_AlphaRef: g_AlphaRef = int32_t(value); break;
    case eRS_AlphaBlendEnable: Capability(GL_BLEND, value); break;
    case eRS_FogEnable: g_FogState = value != 0; break;
    case eRS_FogColor:
        // The factor is 1/255. The colour's alpha byte is ignored and the stored alpha is 1.
        g_FogCol[0] = float(value & 0xFF) * 0.003921569f;
        g_FogCol[1] = float((value >> 8) & 0xFF) * 0.003921569f;
        g_FogCol[2] = float((value >> 16) & 0xFF) * 0.003921569f;
        g_FogCol[3] = 1.0f;
        break;
    // The word carries the bits of a float, not a number to convert: 0x3F800000 means 1.0.
    case eRS_FogStart: g_FogStart = std::bit_cast<float>(value); break;
    case eRS_FogEnd: g_FogEnd = std::bit_cast<float>(value); break;
    case eRS_Lighting: g_LightingEnable = value != 0; break;
    case eRS_ColorWriteEnable:
        g_ColourWriteEnable = int32_t(value);
        // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 7 writes colour and leaves
        // the target's alpha alone.
        glColorMask((value & 1) ? GL_TRUE : GL_FALSE, (value & 2) ? GL_TRUE : GL_FALSE, (value & 4) ? GL_TRUE : GL_FALSE,
                    (value & 8) ? GL_TRUE : GL_FALSE);
        break;
    case eRS_StencilEnable: Capability(GL_STENCIL_TEST, value); break;
    case eRS_StencilFail: g_StencilFail = value; SendStencilOp(); break;
    case eRS_StencilZFail: g_StencilZFail = value; SendStencilOp(); break;
    case eRS_StencilPass: g_StencilPass = value; SendStencilOp(); break;
    case eRS_StencilFunc: g_StencilFunc = value; SendStencilFunc(); break;
    case eRS_StencilRef: g_StencilRef = value; SendStencilFunc(); break;
    case eRS_StencilMask: g_StencilMask = value; SendStencilFunc(); break;
    // Limits which stencil bits are written; eRS_StencilMask above limits which ones are compared.
    case eRS_StencilWriteMask: glStencilMask(GLuint(value)); break;
    case eRS_SrcBlendAlpha: g_SrcBlendAlpha = ConvertBlendAlpha(value, nullptr); SendBlendFactors(); break;
    case eRS_DestBlendAlpha: g_DestBlendAlpha = ConvertBlendAlpha(value, nullptr); SendBlendFactors(); break;
    case eRS_BlendOp:
        g_BlendEquation = ConvertBlendEquation(value);
        // GL sets the colour and alpha equations together, so the stored alpha equation is sent
        // along unchanged.
        glBlendEquationSeparate(GLenum(g_BlendEquation), GLenum(g_BlendEquationAlpha));
        GLErrorCheck("glBlendEquationSeparate");
        break;
    case eRS_BlendOpAlpha:
        g_BlendEquationAlpha = ConvertBlendEquation(value);
        glBlendEquationSeparate(GLenum(g_BlendEquation), GLenum(g_BlendEquationAlpha));
        break;
    default: break;
    }
}

// Takes a plain number without a range check; a state with no case is ignored.
void SetRenderStateEx(int state, uint32_t value) { SetRenderState(eRenderState(state), value); }
void SetTextureBlending(bool) {}
void ResetBlends() {}
void PushRenderStates() {}
void PopRenderStates() {}
void SetSamplerStateEx(int, int, uint32_t) {}
void GetTiming() {}
void DrawNumber(float, float, int) {}
void DrawChar(float, float, int) {}
int64_t GetTimerFreq() { return 0; }
int64_t GetTimer() { return 0; }
int FogType() { return 1; }

}  // namespace Graphics

// ---------------------------------------------------------------- lights
float g_LightAmbient[4] = {0, 0, 0, 1};
float g_LightColour[kMaxLights][4] = {{1, 0, 0, 0}};
// The fourth component tells the kinds apart: 0 for a direction, 1 for a position.
float g_LightPos[kMaxLights][4] = {};
float g_LightRange[kMaxLights] = {};
int32_t g_LightTypes[kMaxLights] = {};
// Bit i is set while light i is enabled.
uint32_t g_LightFlags = 0;
int32_t g_HighestUsedLight = 0, g_NumUsedDirectionalLights = 0, g_NumUsedPointLights = 0, g_MaxUsedLights = 0;

namespace {

void ColourToFloats(uint32_t colour, float* out)
{
    // Red is the low byte, and the top byte is dropped in favour of an alpha of 1: 0x000080FF
    // gives red 1.0, green about 0.502 and blue 0.
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void DefineLight(int light, float x, float y, float z, float w, float range, int type, uint32_t colour)
{
    // Wraps the index into the table instead of rejecting it, which works just while kMaxLights is
    // a power of two. With 8 lights, index 9 means light 1.
    light &= kMaxLights - 1;
    ColourToFloats(colour, g_LightColour[light]);
    g_LightPos[light][0] = x;
    g_LightPos[light][1] = y;
    g_LightPos[light][2] = z;
    g_LightPos[light][3] = w;
    g_LightRange[light] = range;
    g_LightTypes[light] = type;
}

}  // namespace

void GR_3D_Set_Ambient(uint32_t colour) { ColourToFloats(colour, g_LightAmbient); }

void GR_3D_Light_Define_Direction(int light, float dx, float dy, float dz, uint32_t colour)
{
    // Type 0. The large fixed range fills the field, as a direction has no distance of its own.
    DefineLight(light, dx, dy, dz, 0.0f, 1000000.0f, 0, colour);
}

void GR_3D_Light_Define_Point(int light, float x, float y, float z, float range, uint32_t colour)
{
    // Type 1. A range that is zero, negative or not a number becomes 0.001, so the stored range
    // stays above zero.
    DefineLight(light, x, y, z, 1.0f, range > 0.0f ? range : 0.001f, 1, colour);
}

void GR_3D_Light_Enable(int light, bool enable)
{
    const uint32_t bit = 1u << (light & (kMaxLights - 1));
    g_LightFlags = enable ? (g_LightFlags | bit) : (g_LightFlags & ~bit);
    // Counts from scratch over the flags, so enabling a light twice does not count it twice. Types
    // are read at this moment, so define a light before enabling it. A highest light of 0 can mean
    // light 0 or none.
    g_HighestUsedLight = g_NumUsedDirectionalLights = g_NumUsedPointLights = 0;
    for (int i = 0; i < kMaxLights; ++i) {
        if ((g_LightFlags & (1u << i)) == 0) continue;
        g_HighestUsedLight = i;
        if (g_LightTypes[i] == 0) ++g_NumUsedDirectionalLights;
        else if (g_LightTypes[i] == 1) ++g_NumUsedPointLights;
    }
    // The larger count, not the sum: 3 directional and 5 point lights give 5.
    g_MaxUsedLights = std::max(g_NumUsedDirectionalLights, g_NumUsedPointLights);
}

void GR_3D_Light_Set_Ambient() {}
void GR_3D_Light_Update(int) {}
void GR_3D_Light_Process() {}
void GR_D3D_Lights_Resume() {}
