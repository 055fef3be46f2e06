/*
 * Gives each surface a record that pairs a colour texture with an optional depth texture, and
 * steers drawing into and out of those textures. Creating and resizing both end in CreateSurface,
 * which makes the new textures before it touches the old ones. Setting colour slot 0 pushes the
 * state to come back to, and a reset pops it; currenttargets and currentDepthBuffer hold the bound
 * surface ids, and comparing them with an entry tells whether the device has to be switched. Every
 * path that frees textures calls ReleaseAsTarget first, because the slots and the stack may still
 * name the surface. The draw calls look up the colour texture and pass it on, while the screenshot
 * reads its pixels back into a bitmap.
 */
#include "draw/surfaces.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/draw_state.h"
#include "draw/gui_transform.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/pixel_readback.h"
#include "gfx/platform_bitmap.h"
#include "gfx/surface_hooks.h"
#include "gfx/texture_table.h"
#include "script/code_error.h"

int32_t g_ApplicationSurface = kNoApplicationSurface;
int32_t g_ApplicationWidth = -1, g_ApplicationHeight = -1;
bool g_bUsingAppSurface = false;
bool g_AppSurfaceEnabled = false;
int32_t g_currSurfID = 0;
// While false, new surfaces get m_textureDepth -1, and binding one with its own depth passes a
// null depth texture to the device.
bool g_createsurfacedepthbuffers = true;
int32_t currenttargets[4] = {-1, -1, -1, -1};
// Id of the surface whose depth texture is bound, not a texture id. It can differ from
// currenttargets[0] when a script passes a separate depth surface.
int32_t currentDepthBuffer = -1;
int32_t StackSP = 0;
// Both the colour and the depth texture of a surface are made through this pointer, so a
// replacement has to handle both and return a negative id on failure.
int32_t (*g_pSurfaceTextureCreate)(int, int, bool, bool, int) = GR_Texture_Create_Empty;

namespace {

constexpr int kDepthFormat = 8;
constexpr float kSurfaceDegToRad = 0.017453292f;

// What one slot 0 set must give back at its reset. The targets and depth are those bound before
// the push, so the top entry describes the state underneath the current target.
struct SurfaceStackEntry {
    int32_t viewPort[4];
    float view[5];                                // x, y, w, h, angle
    // Written only when a camera was active at the push; cameraId -1 marks them as not valid for
    // this entry.
    qfMatrix viewMat, projMat;
    int32_t cameraId;                             // -1 none, -2 destroyed since
    bool ignoreCull;                              // sprite culling as it was before the push
    int32_t targets[4];
    int32_t depth;
};
// Entries 0 to StackSP - 1 are live. Pushing stops at kSurfaceStackMax (17), well inside the
// array.
SurfaceStackEntry SurfaceStack[32];

// Null stands for a negative id, an unknown texture entry or an entry with no device texture, so
// callers need just one test.
Texture* GpuTexture(int32_t textureId)
{
    if (textureId < 0) return nullptr;
    RTexture* t = GR_Texture_Get_NoLoad(textureId);
    return t != nullptr ? t->pTexture : nullptr;
}

bool IsCurrentTarget(int32_t id)
{
    for (int32_t t : currenttargets)
        if (t == id) return true;
    // The id >= 0 test keeps -1 from matching a depth buffer that is simply not set.
    return id >= 0 && currentDepthBuffer == id;
}

// Callers must have run ReleaseAsTarget first. Setting both ids to -1 makes a second call
// harmless, which matters for records that outlive their textures.
void FreeTextures(RSurface* s)
{
    if (s->m_texture >= 0) GR_Texture_Free(s->m_texture);
    if (s->m_textureDepth >= 0) GR_Texture_Free(s->m_textureDepth);
    s->m_texture = s->m_textureDepth = -1;
}

// Unwinds the stack until no current or saved target names the surface, so that
// nothing can bind it again once its textures are gone.
void ReleaseAsTarget(int32_t id)
{
    // Each pop can bring back another entry that names the surface, so the search runs again after
    // every reset. A reset that fails leaves its entry in place, and without the break this loop
    // would not end.
    while (FindActiveSurface(id) && StackSP > 0)
        if (!QFTWS_surface_reset_target()) break;
    // A slot bound without the stack (1..3) just lets go of it.
    for (int slot = 1; slot < 4; ++slot)
        if (currenttargets[slot] == id) {
            Graphics::SetRenderTarget(slot, nullptr, nullptr);
            currenttargets[slot] = -1;
        }
}

// Makes the colour and depth textures; false (nothing left behind) when either fails.
bool MakeTextures(int width, int height, int format, bool special, int32_t* colour, int32_t* depth)
{
    *colour = g_pSurfaceTextureCreate(width, height, true, special, format);
    *depth = -1;
    if (*colour < 0) return false;
    if (!g_createsurfacedepthbuffers) return true;
    *depth = g_pSurfaceTextureCreate(width, height, false, special, kDepthFormat);
    if (*depth >= 0) return true;
    // The colour texture is already made at this point, so it has to go too, or a failed depth
    // texture would leak it.
    GR_Texture_Free(*colour);
    *colour = -1;
    return false;
}

// A negative id asks for a new surface; any other id must already exist and gets new textures
// under the same id. Returns the id, or -1 on failure. The special flag is only passed through to
// the texture maker.
int32_t CreateSurface(int width, int height, int32_t id, int format, bool special)
{
    Hash<RSurface>& table = SurfaceTable();
    RSurface* s = nullptr;
    bool fresh = false;
    if (id < 0) {
        // Starts at the next id to try and skips those in use: with g_currSurfID 5 and surfaces 5
        // and 6 alive, the new one is 7 and g_currSurfID becomes 8.
        id = g_currSurfID;
        while (table.FindObject(id) != nullptr) ++id;
        // The record stays out of the table until its textures exist, so no lookup can find a
        // half-made surface.
        s = new RSurface{id, -1, -1, 0, 0};
        fresh = true;
        g_currSurfID = id + 1;                    // taken even when its textures then fail
    } else {
        s = table.FindObject(id);
        if (s == nullptr) return -1;
    }
    int32_t colour, depth;
    if (!MakeTextures(width, height, format, special, &colour, &depth)) {
        // An existing surface keeps what it had; a new one never appears.
        if (fresh) delete s;
        return -1;
    }
    if (fresh) {
        // FindObject gives null both for a missing id and for a node holding a null record, so
        // such a node is removed before the insert to keep one node per id.
        table.Delete(id);                         // a node with a null record
        table.Insert(id, s);
    } else {
        // Re-creating an id replaces its textures rather than leaking them.
        Graphics::Flush();
        // Comes before FreeTextures and may pop several stack entries, so re-creating a bound
        // surface also ends the targets that were set above it.
        ReleaseAsTarget(id);
        FreeTextures(s);
    }
    s->m_texture = colour;
    s->m_textureDepth = depth;
    s->m_width = width;
    s->m_height = height;
    // The application surface's size is kept a second time in these globals, and the size getters
    // read them instead of the record, so both have to change together.
    if (id == g_ApplicationSurface) {
        g_ApplicationWidth = width;
        g_ApplicationHeight = height;
    }
    return id;
}

// Takes the view from the active camera, or from the g_ViewArea globals when there is none.
// RestoreView relies on cameraId to know which of the two happened.
void SaveView(SurfaceStackEntry& e)
{
    const CCamera* c = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr;
    if (c == nullptr) {
        e.view[0] = g_ViewAreaX;
        e.view[1] = g_ViewAreaY;
        e.view[2] = g_ViewAreaW;
        e.view[3] = g_ViewAreaH;
        e.view[4] = g_ViewAreaA;
        // Returning here leaves viewMat and projMat untouched, so -1 also tells RestoreView not to
        // use them.
        e.cameraId = -1;
        return;
    }
    e.view[0] = c->GetViewX();
    e.view[1] = c->GetViewY();
    e.view[2] = c->GetViewWidth();
    e.view[3] = c->GetViewHeight();
    e.view[4] = c->GetViewAngle();
    e.viewMat = c->GetViewMat();
    e.projMat = c->GetProjMat();
    e.cameraId = c->GetID();
}

// Three cases: a saved camera that still exists becomes active again with its matrices; the
// default camera also gets its view rectangle back; and with no saved camera, or a destroyed one,
// the view goes to whichever camera is active now.
void RestoreView(const SurfaceStackEntry& e)
{
    if (g_CM == nullptr) return;
    CCamera* saved = e.cameraId >= 0 ? g_CM->GetCamera(e.cameraId) : nullptr;
    if (saved != nullptr) {
        g_CM->SetActiveCamera(saved);
        saved->SetViewMat(e.viewMat);
        saved->SetProjMat(e.projMat);
        saved->ApplyMatrices();
        // Only the default camera goes on to the view update below, since binding a target changed
        // its view through UpdateDefaultCamera. Other cameras need just their matrices.
        if (saved->GetID() != g_DefaultCameraID) return;
    }
    CCamera* active = g_CM->GetActiveCamera();
    UpdateCamera(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4], active);
    // An entry pushed without a camera holds no matrices of its own (only what an older
    // push left in that slot), so there are none to give back.
    if (active != nullptr && e.cameraId != -1) {
        // Set after UpdateCamera so that the saved matrices are the ones left in force. This also
        // covers cameraId -2: the camera is gone, but the matrices copied from it are still good.
        active->SetViewMat(e.viewMat);
        active->SetProjMat(e.projMat);
        active->ApplyMatrices();
    }
}

// A surface's rows run up, the window's down: the primitives' y nudge follows the target.
void FollowTarget() { g_GLCoordFixScaleY = g_RenderTargetActive == -1 ? 0.0f : -1.0f; }

// Carries out the clear that a texture was marked for, at its first bind. Clear acts on the bound
// target, so this must run after SetRenderTarget, and dropping the marks lets later binds keep
// what was drawn.
void ClearMarked(Texture* colour, Texture* depth)
{
    int flags = 0;
    if (colour != nullptr && (colour->flags & kTextureNeedsClear)) flags |= eClear_Colour;
    if (depth != nullptr && (depth->flags & kTextureNeedsClear)) flags |= eClear_Depth | eClear_Stencil;
    if (flags != 0) Graphics::Clear(0, 1.0f, 0, flags);
    if (colour != nullptr) colour->flags &= ~kTextureNeedsClear;
    if (depth != nullptr) depth->flags &= ~kTextureNeedsClear;
}

}  // namespace

Hash<RSurface>& SurfaceTable()
{
    // Made on first use, so code running during static initialisation can call it, and not deleted
    // at exit, so late callers still find a table.
    static Hash<RSurface>* table = new Hash<RSurface>(128);
    return *table;
}

RSurface* GR_Surface_Get(int32_t id) { return SurfaceTable().FindObject(id); }
bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }

int32_t GR_Surface_Create(int width, int height, int32_t id, int format)
{
    return CreateSurface(width, height, id, format, false);
}

int32_t GR_Surface_Create_Special(int width, int height, int32_t id, int kind)
{
    // Kind 1 gives format 12 (surface_r8unorm), kind 2 gives 13 (surface_rg8unorm), and any other
    // kind passes 0.
    return CreateSurface(width, height, id, kind == 1 ? 12 : kind == 2 ? 13 : 0, true);
}

// False when the id is unknown, or when it is the application surface and force is not set.
// Pointers from GR_Surface_Get to this record are dead afterwards.
bool GR_Surface_Free(int32_t id, bool force)
{
    if (id == g_ApplicationSurface && !force) return false;
    Graphics::Flush();
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    ReleaseAsTarget(id);
    FreeTextures(s);
    SurfaceTable().Delete(id, s);
    delete s;
    return true;
}

void GR_Surface_FreeAll()
{
    // The ids are gathered first because GR_Surface_Free deletes from the table, which must not
    // happen while ForEach walks it.
    std::vector<int32_t> ids;
    SurfaceTable().ForEach([&](int32_t key, RSurface* s) {
        if (s != nullptr) ids.push_back(key);
    });
    for (int32_t id : ids) GR_Surface_Free(id, true);
    // Clears out what the loop skipped, such as nodes with a null record. g_currSurfID is not
    // reset, so new surfaces go on from the old numbering.
    SurfaceTable().Destroy();
    g_ApplicationSurface = kNoApplicationSurface;
}

void Graphics::SurfaceCopy(void* destination, int x, int y, void* source, int sx, int sy, int w, int h)
{
    auto* dst = static_cast<Texture*>(destination);
    auto* src = static_cast<Texture*>(source);
    // The destination needs a framebuffer to be drawn into, and the source a positive size because
    // the texture coordinates are divided by it.
    if (dst == nullptr || src == nullptr || dst->framebuffer <= 0 || src->width <= 0 || src->height <= 0 ||
        !g_GraphicsInitialised)
        return;
    // Sends out what is already queued while the old matrices and target still apply to it.
    Graphics::Flush();
    float world[16], view[16], projection[16];
    Graphics::GetMatrix(eMatrix_World, world);
    Graphics::GetMatrix(eMatrix_View, view);
    Graphics::GetMatrix(eMatrix_Projection, projection);
    // The projection over a surface: the target counts as one while it is made.
    const int32_t active = g_RenderTargetActive;
    g_RenderTargetActive = -1;
    GR_3D_Projection_Ortho(0.0f, 0.0f, float(dst->width), float(dst->height), 0.0f);
    g_RenderTargetActive = active;
    Graphics::BindCopyTarget(dst);
    const float fw = float(src->width), fh = float(src->height);
    // Corners run top left, top right, bottom right, bottom left, and the source rectangle is
    // scaled to 0..1. With a source 128 wide, sx 32 and w 64, the quad spans u 0.25 to 0.75.
    DrawIt_Color(src, float(x), float(y), float(x + w), float(y), float(x + w), float(y + h), float(x), float(y + h),
                 float(sx) / fw, float(sy) / fh, float(sx + w) / fw, float(sy + h) / fh, 0xFFFFFFFFu, 0xFFFFFFFFu,
                 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad has to reach the destination before the matrices and target change back, or it
    // would be drawn with the restored ones.
    Graphics::Flush();
    Graphics::SetMatrices(world, view, projection);
    Graphics::RestoreCopyTarget();
}

// The id stays valid: GR_Surface_Exists still says true and the colour texture reads as -1. A
// later CreateSurface with this id fills the record again.
bool GR_Texture_Free_Only(int32_t id)
{
    Graphics::Flush();
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    ReleaseAsTarget(id);
    FreeTextures(s);
    s->m_width = s->m_height = 0;
    // The size getters answer from these globals, so the emptied application surface reports 1 x 1
    // where any other reports 0 x 0.
    if (id == g_ApplicationSurface) g_ApplicationWidth = g_ApplicationHeight = 1;
    return true;
}

// Unlike GR_Texture_Free_Only, this keeps the width and height in the record. The table still owns
// the returned pointer, so the caller must not delete it.
RSurface* _FreeSurfaceData(int32_t id)
{
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return nullptr;
    ReleaseAsTarget(id);
    FreeTextures(s);
    return s;
}

// Refused while the surface is bound or saved anywhere on the stack, because CreateSurface would
// otherwise unwind the script's targets in the middle of its drawing.
bool GR_Surface_Resize(int32_t id, int width, int height)
{
    if (FindActiveSurface(id)) {
        QFError("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                "surface stack.");
        return false;
    }
    RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    // New textures are made before the old ones go, so a failure leaves the surface as it was.
    return CreateSurface(width, height, id, GR_Surface_Get_Format(id), false) >= 0;
}

int GR_Surface_Get_Width(int32_t id)
{
    // The existence test makes a freed application surface fall through to -1 instead of reporting
    // its last size.
    if (id == g_ApplicationSurface && GR_Surface_Exists(id)) return g_ApplicationWidth;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->m_width : -1;
}

int GR_Surface_Get_Height(int32_t id)
{
    if (id == g_ApplicationSurface && GR_Surface_Exists(id)) return g_ApplicationHeight;
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->m_height : -1;
}

int32_t GR_Surface_Get_Texture(int32_t id)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->m_texture : -1;
}

int32_t GR_Surface_Get_Texture_Depth(int32_t id)
{
    const RSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->m_textureDepth : -1;
}

bool GR_Surface_Has_Depth(int32_t id) { return GR_Surface_Get_Texture_Depth(id) != -1; }

// Read from the device texture, as the record holds no format. So 0 also comes back for a surface
// whose textures were released.
int GR_Surface_Get_Format(int32_t id)
{
    const RSurface* s = GR_Surface_Get(id);
    const Texture* t = s != nullptr ? GpuTexture(s->m_texture) : nullptr;
    return t != nullptr ? t->format : 0;
}

bool GR_Surface_Is_Format_Supported(int format)
{
    // The same set that GetSurfaceFormatName has names for: 6 and 9 to 15.
    return format == 6 || (format >= 9 && format <= 15);
}

const char* GetSurfaceFormatName(int format)
{
    switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
    }
}

// Looks at the bound slots and at every live stack entry, since a surface saved lower down will be
// bound again by a later reset.
bool FindActiveSurface(int32_t id)
{
    if (IsCurrentTarget(id)) return true;
    for (int i = 0; i < StackSP; ++i) {
        const SurfaceStackEntry& e = SurfaceStack[i];
        if (e.depth == id && id >= 0) return true;
        for (int32_t t : e.targets)
            if (t == id) return true;
    }
    return false;
}

void GR_handle_destroyed_camera(int32_t cameraId)
{
    // Marking with -2 rather than -1 keeps the entry's matrices usable in RestoreView, and a later
    // camera that gets the same id is not taken for the old one.
    for (int i = 0; i < StackSP; ++i)
        if (SurfaceStack[i].cameraId == cameraId) SurfaceStack[i].cameraId = -2;
}

// Slot 0 pushes a stack entry and needs a matching reset; slots 1 to 3 only bind an extra colour
// target, which the next reset replaces with the saved slots. A failure up to the stack check
// pushes nothing, while a later slot 0 failure leaves the entry pushed.
bool QFTWS_surface_set_target_ext(int slot, int32_t id, int32_t depthId)
{
    // Without an explicit depth surface, slot 0 uses the depth of the surface itself. For the
    // other slots a given depth surface must exist, but it is not bound.
    const int32_t depthSurface = (slot == 0 && depthId == -1) ? id : depthId;
    if (slot < 0 || slot > 3) {
        dbg_csol->Output("surface_set_target failing as stage not valid %d %d\n", slot, StackSP);
        return false;
    }
    const bool changed = currenttargets[slot] != id || (slot == 0 && currentDepthBuffer != depthSurface);
    if (changed) {
        if (!g_GraphicsInitialised) {
            dbg_csol->Output("surface_set_target failing as graphics are not valid %d\n", StackSP);
            return false;
        }
        // Queued drawing belongs to the old target, so it goes out before the switch.
        Graphics::Flush();
    }
    const RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) {
        QFError("Trying to set a surface target that does not exist.");
        return false;
    }
    Texture* depthTexture = nullptr;
    if (depthSurface != -1) {
        const RSurface* d = GR_Surface_Get(depthSurface);
        if (d == nullptr) {
            QFError("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        depthTexture = GpuTexture(d->m_textureDepth);
    }
    Texture* colour = GpuTexture(s->m_texture);
    if (colour == nullptr) {
        dbg_csol->Output("surface_set_target failing as texture is NULL\n");
        return false;
    }
    if (StackSP >= kSurfaceStackMax) {
        QFError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        if (!changed) return true;
        currenttargets[slot] = id;
        const bool bound = Graphics::SetRenderTarget(slot, colour, nullptr);
        // A refused bind leaves the previous target bound: clearing then would wipe it.
        if (bound && (colour->flags & kTextureNeedsClear)) {
            Graphics::Clear(0, 1.0f, 0, eClear_Colour);
            colour->flags &= ~kTextureNeedsClear;
        }
        return bound;
    }
    // The entry is filled completely before anything is bound, because the bind and the viewport
    // call change the very values saved here.
    SurfaceStackEntry& e = SurfaceStack[StackSP];
    e.viewPort[0] = g_ViewPortX;
    e.viewPort[1] = g_ViewPortY;
    e.viewPort[2] = g_ViewPortW;
    e.viewPort[3] = g_ViewPortH;
    SaveView(e);
    e.ignoreCull = CSprite::ms_ignoreCull;
    std::copy(std::begin(currenttargets), std::end(currenttargets), e.targets);
    e.depth = currentDepthBuffer;
    ++StackSP;
    // Setting the same target again still pushes, so sets and resets stay paired. With surface 5
    // set twice, the second set leaves the device alone, the first reset finds equal targets and
    // does the same, and the second reset switches back.
    if (!changed) return true;
    // The entry stays pushed when binding fails, so the script's matching reset balances it.
    if (!Graphics::SaveRenderTarget()) {
        QFError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics::SetRenderTarget(0, colour, depthTexture)) {
        dbg_csol->Output("surface_set_target failing as SetRenderTarget failed %d\n", StackSP);
        // The reset finds the targets unchanged and restores nothing, so the device's own
        // saved target is dropped here; kept, it would fill the device's stack.
        Graphics::RestoreRenderTarget();
        return false;
    }
    // The viewport and default camera now cover the whole surface in its own pixels, with the
    // origin at 0, 0 and no rotation.
    GR_D3D_Set_View_Port(0, 0, s->m_width, s->m_height);
    UpdateDefaultCamera(0.0f, 0.0f, float(s->m_width), float(s->m_height), 0.0f);
    FollowTarget();
    ClearMarked(colour, depthTexture);
    // Recorded only once the bind has worked. After a failed bind these still equal the saved
    // ones, which is how the matching reset knows there is nothing to restore on the device.
    currenttargets[0] = id;
    currentDepthBuffer = depthSurface;
    return true;
}

// Pops one entry. Each failure returns before StackSP drops, so the entry stays for another try,
// and ReleaseAsTarget has to stop on false.
bool QFTWS_surface_reset_target()
{
    if (StackSP < 1) {
        QFError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // The reference stays readable after StackSP is lowered, as the slot is only overwritten by a
    // later push.
    const SurfaceStackEntry& e = SurfaceStack[StackSP - 1];
    const bool rebind = !std::equal(std::begin(currenttargets), std::end(currenttargets), e.targets) ||
                        currentDepthBuffer != e.depth;
    if (rebind) {
        if (!g_GraphicsInitialised) {
            dbg_csol->Output("surface_reset_target failing as graphics not valid %d\n", StackSP);
            return false;
        }
        Graphics::Flush();
        if (!Graphics::RestoreRenderTarget()) {
            dbg_csol->Output("surface_reset_target failing as RestoreRenderTarget fails %d\n", StackSP);
            return false;
        }
        FollowTarget();
    }
    --StackSP;
    std::copy(std::begin(e.targets), std::end(e.targets), currenttargets);
    currentDepthBuffer = e.depth;
    CSprite::ms_ignoreCull = e.ignoreCull;
    // Back on the window during the GUI pass: the GUI's own view, not the room's.
    if (StackSP == 0 && g_InGUI_Zone) {
        SetGuiView();
        return true;
    }
    // With the targets unchanged, the matching set left the viewport and camera alone, so there is
    // nothing to put back.
    if (rebind) {
        GR_D3D_Set_View_Port(e.viewPort[0], e.viewPort[1], e.viewPort[2], e.viewPort[3]);
        RestoreView(e);
    }
    return true;
}

int32_t QFTWS_surface_get_target() { return currenttargets[0]; }
int32_t QFTWS_surface_get_target_depth() { return currentDepthBuffer; }
int32_t QFTWS_surface_get_target_ext(int slot) { return slot >= 0 && slot < 4 ? currenttargets[slot] : -1; }

// Like most of the draw calls below, does nothing for an unknown id; QFTWS_draw_surface_part_ext
// is the one that raises an error.
void GR_Surface_DrawSimple(int32_t id, float x, float y)
{
    if (const RSurface* s = GR_Surface_Get(id)) GR_Texture_Draw_Simple(s->m_texture, x, y);
}

// The angle comes in degrees and is turned into radians for the texture code, so 90 becomes about
// 1.5708.
void GR_Surface_Draw(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha)
{
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw(s->m_texture, 0, 0, x, y, xscale, yscale, angle * kSurfaceDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    // The surface size is checked because it is a divisor below, and GR_Texture_Free_Only leaves
    // it at 0.
    if (s == nullptr || width <= 0 || height <= 0 || s->m_width <= 0 || s->m_height <= 0) return;
    // The target size becomes a scale: a surface 128 wide drawn at width 64 gets an x scale of
    // 0.5.
    GR_Texture_Draw(s->m_texture, 0, 0, x, y, width / float(s->m_width), height / float(s->m_height), 0.0f, colour,
                    alpha);
}

bool QFTWS_draw_surface_part_ext(int32_t id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, uint32_t colour, float alpha)
{
    const RSurface* s = GR_Surface_Get(id);
    if (s == nullptr) {
        QFError("Trying to use non-existing surface.");
        return false;
    }
    GR_Texture_Draw_Part(s->m_texture, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw_Part_Color(s->m_texture, left, top, width, height, x, y, xscale, yscale, angle * kSurfaceDegToRad,
                                   c1, c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileX, bool tileY, float a,
                          float b, float c, float d, uint32_t colour, float alpha)
{
    if (const RSurface* s = GR_Surface_Get(id))
        GR_Texture_Draw_Tiled(s->m_texture, 0, 0, x, y, xscale, yscale, tileX, tileY, a, b, c, d, colour, alpha);
}

IBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int w, int h)
{
    // An empty or negative rectangle gives null: its w x h x 4 buffer would be sized
    // from negative numbers, and a bitmap of no pixels is no image.
    if (!g_GraphicsInitialised || w <= 0 || h <= 0) return nullptr;
    const RSurface* s = GR_Surface_Get(id);
    Texture* t = s != nullptr ? GpuTexture(s->m_texture) : nullptr;
    if (t == nullptr) return nullptr;
    Graphics::Flush();
    // The copying below counts 4 bytes per pixel, which is why other formats are turned away.
    if (t->format != 6) {
        dbg_csol->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                         GetSurfaceFormatName(t->format), "surface_rgba8unorm");
        return nullptr;
    }
    unsigned char* pixels = nullptr;
    // Wide sums: the rectangle comes from scripts.
    if (x >= 0 && y >= 0 && int64_t(x) + w <= t->width && int64_t(y) + h <= t->height) {
        pixels = Graphics::Surface_GrabRect(t, x, y, w, h);
    } else {
        dbg_csol->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w, h);
        // The buffer has the full requested size, so pixels keep their place even where the
        // rectangle leaves the surface. The size_t cast keeps the product from overflowing an int.
        pixels = static_cast<unsigned char*>(MemoryManager::Alloc(size_t(w) * h * 4, __FILE__, __LINE__, true));
        // Clips the rectangle to the surface. With x -2 and w 4 on a surface 10 wide, x0 is 0 and
        // x1 is 2, so 2 columns are read and land at column x0 - x = 2 of each row.
        const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(x) + w, t->width), y1 = std::min<int64_t>(int64_t(y) + h, t->height);
        // False when the rectangle misses the surface entirely; then nothing is read, and a bitmap
        // of the requested size is still returned.
        if (x1 > x0 && y1 > y0) {
            const int iw = int(x1 - x0), ih = int(y1 - y0);
            unsigned char* part = Graphics::Surface_GrabRect(t, int(x0), int(y0), iw, ih);
            if (part != nullptr) {
                for (int row = 0; row < ih; ++row)
                    std::memcpy(pixels + ((size_t(y0 - y) + row) * w + size_t(x0 - x)) * 4, part + size_t(row) * iw * 4,
                                size_t(iw) * 4);
                MemoryManager::Free(part);
            }
        }
    }
    // Reached with null when the direct grab of an inside rectangle failed. A failed grab of a
    // clipped part does not end here and still gives a bitmap.
    if (pixels == nullptr) return nullptr;
    IBitmap* bitmap = IBitmap::Create();
    bitmap->SetPixelFormat(TPixelFormat(7));
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    // Rows are locked one at a time, so the bitmap decides where each row lies, while the source
    // rows are packed at w * 4 bytes. A row without a pointer is skipped but still unlocked.
    for (int row = 0; row < h; ++row) {
        void* rowPointer = nullptr;
        int rowSize = 0;
        void* token = bitmap->LockBits(row, &rowPointer, &rowSize);
        if (rowPointer != nullptr) std::memcpy(rowPointer, pixels + size_t(row) * w * 4, size_t(w) * 4);
        bitmap->UnlockBits(token);
    }
    // Frees either buffer, the grabbed one or the one allocated above, so Surface_GrabRect has to
    // return memory that MemoryManager can free.
    MemoryManager::Free(pixels);
    return bitmap;
}

namespace {
// Filled as the program starts, so that a lost or ended GL device takes the surfaces
// with it.
const bool g_surfaceHooksFilled = (g_SurfaceHooks.freeAll = GR_Surface_FreeAll, true);
}  // namespace
