// The room drawing pass; see room_draw.h.
#include "runner/room_draw.h"

#include <chrono>
#include <algorithm>
#include <cmath>

#include "core/instance.h"
#include "core/object_base.h"
#include "core/profiler_hooks.h"
#include "gfx/frame_timing.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "draw/camera.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/effects_manager.h"
#include "draw/gui_transform.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "draw/transforms.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "layers/layer_manager.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "runner/event_state.h"
#include "runner/input_events.h"
#include "runner/layer_draw.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/script_main.h"
#include "ui/ui_layers.h"
#include "world/particle_type.h"

// ---------------------------------------------------------------- state

int32_t g_OldApplicationWidth = 0, g_OldApplicationHeight = 0;
bool g_creatingApplicationSurface = false;
Texture* g_CurrViewSurfaceTexture = nullptr;

namespace {

constexpr int kRoomEventDraw = 8;
// Tested as a group: an instance is drawn only when the visible flag is the one flag of the four
// that is set. A visible but deactivated instance leaves two bits after masking, so the comparison
// with INSTFLAG_VISIBLE fails.
constexpr uint32_t kDrawableMask = INSTFLAG_VISIBLE | INSTFLAG_MARKED | INSTFLAG_DEACTIVATED |
                                   INSTFLAG_ROLLBACK_DESTROYED;
// Leaves out visibility and deactivation on purpose: a hidden instance still counts as present in
// QuickTest, and Drawable decides later whether it gets the event.
constexpr uint32_t kGoneMask = INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED;

int64_t NowMicros()
{
    // The steady clock cannot run backwards, so a difference of two readings is not negative even
    // when the system time is changed.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Adds the time of a driver wait to g_GLSleepTime.
struct SleepTimer {
    int64_t start = NowMicros();
    // The time is added when the enclosing scope closes, so the timer has to share a block with
    // the one call it measures; anything else in that block would be counted as waiting too.
    ~SleepTimer() { g_GLSleepTime += NowMicros() - start; }
};

bool Drawable(const CInstance* instance) { return (instance->m_Instflags & kDrawableMask) == INSTFLAG_VISIBLE; }

bool HasEvent(CInstance* instance, int type, int number)
{
    // An instance may have no object type, hence the null test before the lookup.
    return instance->m_pObject != nullptr && instance->m_pObject->HasEventRecursive(type, number);
}

void SetLayerDepth(const CLayer* layer)
{
    // A forced depth replaces the layer's own for every layer while the switch is on.
    GR_3D_Set_Depth(CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : float(layer->m_depth));
}

CInstance* FirstInstance(int32_t objectIndex)
{
    CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(objectIndex) : nullptr;
    if (object == nullptr || object->m_Instances.m_pFirst == nullptr) return nullptr;
    return object->m_Instances.m_pFirst->m_pObj;
}

// What the per-event object lists say before any layer is walked.
enum class Quick { Nothing, Single, Walk };

// Decides from the event tables how much work an event needs: none, one instance sent through its
// own layer, or the full layer walk. On Single the instance is stored in *single; on the other two
// results *single is left as it was.
Quick QuickTest(int type, int number, CInstance** single)
{
    // Once the shared script instance exists, layer scripts may have to run even where no object
    // handles the event, so the tables can no longer rule out the walk.
    if (CLayerManager::m_pScriptInstance != nullptr) return Quick::Walk;
    // Both values index the tables below, so anything outside them is answered before the first
    // read.
    if (type < 0 || type > 14 || number < 0 || number >= EVENT_LIST_NUMBERS) return Quick::Nothing;
    const int32_t count = obj_numb_event[type][number];
    if (count <= 0) return Quick::Nothing;
    if (count == 1) {
        CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(obj_has_event[type][number].objects[0])
                                                    : nullptr;
        CInstance* first = FirstInstance(obj_has_event[type][number].objects[0]);
        if (object == nullptr || first == nullptr || (first->m_Instflags & kGoneMask) != 0) return Quick::Nothing;
        const auto* node = object->m_Instances.m_pFirst;
        if (node->m_pNext == nullptr) {
            *single = first;
            return Quick::Single;
        }
        return Quick::Walk;
    }
    // With several objects the answer is never Single, even if just one of them has an instance:
    // the layer walk sorts that out.
    for (int32_t i = 0; i < count; ++i) {
        const CInstance* first = FirstInstance(obj_has_event[type][number].objects[i]);
        if (first != nullptr && (first->m_Instflags & kGoneMask) == 0) return Quick::Walk;
    }
    return Quick::Nothing;
}

void RunLayerScript(CLayer* layer, RValue* script, int type, int number)
{
    // ExecuteLayerScript would create the script instance if there were none, and that would
    // switch QuickTest to Walk for good; this test keeps the plain draw walk from being the one to
    // do it.
    if (CLayerManager::m_pScriptInstance != nullptr) ExecuteLayerScript(layer->m_id, script, type, number);
}

// Sends the event to the one instance of the quick path through its layer.
template <typename Before>
void PerformOnLayerOf(CInstance* instance, int type, int number, int kindMask, bool view, Before&& before)
{
    // Takes the same steps as one turn of WalkLayers, undone in reverse order at the end. Layer
    // scripts are absent because QuickTest answers Single only while there is no script instance.
    // An instance whose layer is not found gets no event.
    CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, instance->m_nLayerID);
    if (layer == nullptr || !layer->m_visible || (layer->m_type & kindMask) == 0) return;
    if (view) layer->SetView();
    ExecuteEffectFunction(layer, "layer_begin", type, number);
    SetLayerShader(layer->m_shaderId);
    // The effect calls and the shader apply even if the instance turns out hidden; only the event
    // itself is skipped.
    if (Drawable(instance) && HasEvent(instance, type, number)) {
        if (view) SetLayerDepth(layer);
        before();
        Perform_Event(instance, instance, type, number);
    }
    ResetLayerShader(layer->m_shaderId);
    ExecuteEffectFunction(layer, "layer_end", type, number);
    if (view) layer->RestoreView();
}

// The layer walk shared by the draw and pre-draw walkers; before() runs ahead of each event.
template <typename Before>
void WalkLayers(int type, int number, int kindMask, bool view, bool alwaysScripts, Before&& before)
{
    // Deepest first, as the layers are drawn: the list runs from the nearest at its head.
    for (CLayer* layer = Run_Room->m_Layers.m_pLast; layer != nullptr;) {
        // Read before any game code runs for this layer, so the step onward does not depend on the
        // layer's links afterwards.
        CLayer* nextLayer = layer->m_pPrev;
        if (!layer->m_visible || (layer->m_type & kindMask) == 0) {
            layer = nextLayer;
            continue;
        }
        if (view) layer->SetView();
        ExecuteEffectFunction(layer, "layer_begin", type, number);
        SetLayerShader(layer->m_shaderId);
        // The pre-draw walk runs layer scripts unconditionally and so may create the script
        // instance; the draw walk runs them only once that instance exists. The begin script runs
        // inside the layer's shader and before its depth is set, and the end script runs before
        // the shader is reset.
        if (alwaysScripts) ExecuteLayerScript(layer->m_id, &layer->m_beginScript, type, number);
        else RunLayerScript(layer, &layer->m_beginScript, type, number);
        if (view) SetLayerDepth(layer);
        const bool roomLayer = layer->m_type == LAYER_TYPE_ROOM;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
            // Fetched ahead of Perform_Event, since the handler may take this instance off the
            // layer.
            CLayerElementBase* next = e->m_pNext;
            if (e->Kind() != eLayerElementType_Instance) {
                // On a room layer the first element of another kind ends the scan, which relies on
                // instances standing ahead of the rest. Other layer types give no such order, so
                // there the element is just passed over.
                if (roomLayer) break;
                e = next;
                continue;
            }
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            // Room layers keep their active instances first.
            if (instance != nullptr && roomLayer && (instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) break;
            if (instance != nullptr && Drawable(instance) && HasEvent(instance, type, number)) {
                // Placed behind the filters so that it runs only when an event is really about to
                // be sent; the pre-draw clear depends on this.
                before();
                Perform_Event(instance, instance, type, number);
            }
            e = next;
        }
        if (alwaysScripts) ExecuteLayerScript(layer->m_id, &layer->m_endScript, type, number);
        else RunLayerScript(layer, &layer->m_endScript, type, number);
        ResetLayerShader(layer->m_shaderId);
        ExecuteEffectFunction(layer, "layer_end", type, number);
        if (view) layer->RestoreView();
        layer = nextLayer;
    }
}

// Event state that a layer script or effect call borrows and gives back.
struct EventStateSave {
    // The globals are captured at construction, so the object must be made before they are
    // overwritten. The destructor then gives them back on every way out, early returns included.
    int32_t object = Current_Object, type = Current_Event_Type, number = Current_Event_Number;
    ~EventStateSave()
    {
        Current_Object = object;
        Current_Event_Type = type;
        Current_Event_Number = number;
    }
};

// A non-negative id alone is not enough: the surface behind it may have been freed since, so its
// existence is asked for each time.
bool ApplicationSurfaceLive() { return g_ApplicationSurface >= 0 && GR_Surface_Exists(g_ApplicationSurface); }

void ClearWindow() { GR_Draw_Clear(GR_Window_Get_Color()); }

void SetRect(tagQFRECT& r, float w, float h) { r = {0.0f, 0.0f, w, h}; }

}  // namespace

// ---------------------------------------------------------------- walkers

void ExecuteDrawEvent(tagQFRECT* rect, int type, int number, int kindMask)
{
    // A null rect keeps the extents already in force.
    if (rect != nullptr) g_roomExtents = *rect;
    if (Run_Room == nullptr) return;
    CInstance* single = nullptr;
    switch (QuickTest(type, number, &single)) {
    // With nobody to receive the event the layers are not touched at all, so their effects get no
    // layer_begin or layer_end for it either.
    case Quick::Nothing: return;
    case Quick::Single: PerformOnLayerOf(single, type, number, kindMask, true, [] {}); return;
    case Quick::Walk: WalkLayers(type, number, kindMask, true, false, [] {}); return;
    }
}

// Walks layers of any type, sets no layer view or depth, and runs the layer scripts in the walk.
// The result tells Draw_Room whether the clear is done: with clearFirst set and three handlers,
// the window is cleared before the first, the other two draw over it, and true is returned. With
// no handler it returns false and the caller still owes the clear.
bool ExecutePreDrawEvent(tagQFRECT* rect, int type, int number, bool clearFirst)
{
    if (rect != nullptr) g_roomExtents = *rect;
    if (Run_Room == nullptr) return false;
    bool cleared = false;
    auto before = [&] {
        if (clearFirst && !cleared) {
            ClearWindow();
            cleared = true;
        }
    };
    CInstance* single = nullptr;
    switch (QuickTest(type, number, &single)) {
    case Quick::Nothing: break;
    case Quick::Single: PerformOnLayerOf(single, type, number, ~0, false, before); break;
    case Quick::Walk: WalkLayers(type, number, ~0, false, true, before); break;
    }
    return cleared;
}

// Runs a layer's begin or end script, with the layer's id in Current_Object and the event in the
// other two globals for the length of the call. The script value is either an object that is
// called directly or a script number, where -1 means none.
void ExecuteLayerScript(int layerId, RValue* script, int type, int number)
{
    if (script == nullptr) return;
    EventStateSave save;
    Current_Object = layerId;
    Current_Event_Type = type;
    Current_Event_Number = number;
    RValue result;
    SetUndefined(&result);
    if (script->Kind() == VALUE_OBJECT) {
        // A callable object runs on the camera manager's script instance; without that instance
        // the call is left out.
        if (g_CM != nullptr && g_CM->m_pScriptInstance != nullptr)
            Call_RValue(g_CM->m_pScriptInstance, &result, script, 0, nullptr);
    } else {
        const int32_t n = QFGetInt32(script, 0);
        if (n == -1) return;
        // A reference to the static pointer, so the instance made here is kept and shared by the
        // scripts of all layers that follow.
        CInstance*& self = CLayerManager::m_pScriptInstance;
        if (self == nullptr) self = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        // The shared instance poses as a member of this layer only during the call. Both marks are
        // taken off afterwards, so it does not appear to belong to the last layer that used it.
        self->m_Instflags |= INSTFLAG_ON_LAYER;
        self->m_nLayerID = layerId;
        RValue args[1];
        SetUndefined(&args[0]);
        // Numbers below 100000 are shifted into the range Script_Perform is given, so 12 becomes
        // 100012 while 100012 passes unchanged. The argument count is 0; the array is there only
        // to be pointed at.
        Script_Perform(n < 100000 ? n + 100000 : n, self, self, 0, &result, args);
        self->m_Instflags &= ~uint32_t(INSTFLAG_ON_LAYER);
        self->m_nLayerID = -1;
    }
    FREE_RValue(&result);
}

void ExecuteEffectFunction(CLayer* layer, const char* name, int type, int number)
{
    // Layers without an effect, or with theirs switched off, leave before any event state is
    // changed.
    if (layer == nullptr || layer->m_effect.Kind() == VALUE_UNDEFINED || !layer->m_effectEnabled) return;
    QFObjectBase* effect = g_EffectsManager.GetEffectFromRValue(&layer->m_effect);
    if (effect == nullptr) return;
    EventStateSave save;
    Current_Object = layer->m_id;
    Current_Event_Type = type;
    Current_Event_Number = number;
    RValue arg{};
    // The effect function's one argument is the layer's id, built by hand as a plain integer, so
    // there is nothing to free after the call.
    arg.v32 = layer->m_id;
    arg.flags = 0;
    arg.kind = VALUE_INT32;
    CallObjectFunc(effect, name, 1, &arg);
}

void SetLayerShader(int shader)
{
    // With -1 the layer has no shader of its own, and whatever shader is in force stays.
    // ResetLayerShader makes the same test, so it must be given the same value or the two calls do
    // not pair up.
    if (shader != -1) Shader_SelectIndex(shader);
}

void ResetLayerShader(int shader)
{
    if (shader != -1) Shader_Reset();
}

// ---------------------------------------------------------------- one view

void DrawTheRoom(tagQFRECT* rect, float viewWidth, float viewHeight)
{
    // Draws the room once for the camera already begun: event 72, the layers, then event 73. The
    // active lists are updated after each of the three, so that each walk starts from lists that
    // reflect what the step before it did.
    ProfilerScope block(PROFILE_ENGINE_DRAW_VIEW);
    if (rect != nullptr) g_roomExtents = *rect;
    if (Run_Room != nullptr && Run_Room->m_clearDisplay) {
        SleepTimer timer;
        // Only depth and stencil are cleared here, not colour. As this runs once per view, depths
        // left by one view cannot hide parts of the next.
        Graphics::Clear(0, 1.0f, 0, eClear_Depth | eClear_Stencil);
    }
    tagQFRECT area{0.0f, 0.0f, viewWidth, viewHeight};
    // Laid out afresh for the size of this view, before anything on the UI layers is drawn.
    UILayers_Layout(area, LAYER_TYPE_UI);
    ExecuteDrawEvent(&g_roomExtents, kRoomEventDraw, 72, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
    UpdateActiveLists();
    DrawRoomLayers(&g_roomExtents, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
    UpdateActiveLists();
    ExecuteDrawEvent(&g_roomExtents, kRoomEventDraw, 73, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
    UpdateActiveLists();
}

namespace {

CCamera* ActiveCamera() { return g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr; }

void MakeActive(int32_t cameraId)
{
    if (g_CM != nullptr) g_CM->SetActiveCamera(cameraId);
}

// Applies the active camera (begin script first); the view size it draws.
void BeginCamera(float& w, float& h)
{
    // Without an active camera w and h stay as they are, so callers fill them with a fallback size
    // first. The size is read after Begin, so a change made by the begin script counts.
    if (CCamera* camera = ActiveCamera()) {
        camera->Begin();
        camera->ApplyMatrices();
        w = camera->GetViewWidth();
        h = camera->GetViewHeight();
    }
}

void DrawOneView(int i, const CViewTW& view)
{
    Current_View = i;
    // Kept so that a scale changed while this view draws does not carry over to the next one.
    const float scaleX = g_DisplayScaleX, scaleY = g_DisplayScaleY;
    g_CurrViewSurfaceTexture = nullptr;
    float w = float(view.m_portW), h = float(view.m_portH);
    if (view.m_surfaceId != -1 && GR_Surface_Exists(view.m_surfaceId)) {
        // Vertices still in the batch belong to the previous target and must be drawn before the
        // target changes.
        Graphics::Flush();
        MakeActive(view.m_cameraId);
        QFTWS_surface_set_target_ext(0, view.m_surfaceId, -1);
        g_CurrViewSurfaceTexture = GR_Texture_Get_Surface(GR_Surface_Get_Texture(view.m_surfaceId));
        w = float(GR_Surface_Get_Width(view.m_surfaceId));
        h = float(GR_Surface_Get_Height(view.m_surfaceId));
        GR_D3D_Set_View_Port(0, 0, int(w), int(h));
    } else {
        // Adding 0.5 before the cast rounds to the nearest pixel: a port 321 wide at scale 1.5
        // gives 481.5 and becomes 482, where plain truncation would give 481.
        GR_D3D_Set_View_Port(int(float(view.m_portX) * scaleX + 0.5f), int(float(view.m_portY) * scaleY + 0.5f),
                             int(float(view.m_portW) * scaleX + 0.5f), int(float(view.m_portH) * scaleY + 0.5f));
    }
    MakeActive(view.m_cameraId);
    BeginCamera(w, h);
    tagQFRECT extents = g_roomExtents;
    DrawTheRoom(&extents, w, h);
    // The events may have made another camera active, so the view's own is selected again before
    // its End runs.
    MakeActive(view.m_cameraId);
    if (CCamera* camera = ActiveCamera()) camera->End();
    MakeActive(-1);
    // Non-null only on the surface path, so it decides whether there is a target to reset; a view
    // drawn to a port has set none.
    if (g_CurrViewSurfaceTexture != nullptr) {
        g_CurrViewSurfaceTexture = nullptr;
        QFTWS_surface_reset_target();
    }
    g_DisplayScaleX = scaleX;
    g_DisplayScaleY = scaleY;
}

void DrawWholeRoom()
{
    Current_View = 0;
    Graphics::Flush();
    GR_D3D_Set_View_Port(0, 0, g_ApplicationWidth, g_ApplicationHeight);
    // The temporary camera stands in if the default one is gone. With no camera manager at all,
    // the room is drawn with the application size as its view size.
    CCamera* camera = g_CM != nullptr ? g_CM->GetCamera(g_DefaultCameraID) : nullptr;
    if (camera == nullptr && g_CM != nullptr) camera = g_CM->GetTempCamera();
    if (camera != nullptr) {
        // The camera spans the whole room while the viewport spans the whole application size, so
        // the room is stretched to fit: 640 by 480 on a 1280 by 960 surface is drawn at twice its
        // size.
        UpdateCamera(0.0f, 0.0f, float(Run_Room->m_width), float(Run_Room->m_height), 0.0f, camera);
        g_CM->SetActiveCamera(camera);
    }
    float w = float(g_ApplicationWidth), h = float(g_ApplicationHeight);
    BeginCamera(w, h);
    tagQFRECT extents = g_roomExtents;
    DrawTheRoom(&extents, w, h);
    if (camera != nullptr) camera->End();
    MakeActive(-1);
}

// Brings the application surface into the state the game asks for. g_bUsingAppSurface still holds
// the previous frame's mode until the last line, which is how either branch recognises the frame
// on which the mode changes; setting it earlier would lose the saved size.
void PrepareApplicationSurface()
{
    if (g_AppSurfaceEnabled) {
        // Nothing to restore before the surface was ever switched off.
        if (!g_bUsingAppSurface && g_OldApplicationWidth > 0 && g_OldApplicationHeight > 0) {
            g_ApplicationWidth = g_OldApplicationWidth;
            g_ApplicationHeight = g_OldApplicationHeight;
        }
        if (!ApplicationSurfaceLive()) {
            // No size from the game yet: the window's, rather than a surface GL refuses.
            if (g_ApplicationWidth <= 0 || g_ApplicationHeight <= 0) {
                g_ApplicationWidth = g_DeviceWidth;
                g_ApplicationHeight = g_DeviceHeight;
            }
            g_creatingApplicationSurface = true;
            g_ApplicationSurface = GR_Surface_Create(g_ApplicationWidth, g_ApplicationHeight, -1, 6);
            g_creatingApplicationSurface = false;
            wind_regionwidth = g_ApplicationWidth;
            wind_regionheight = g_ApplicationHeight;
        }
        if (g_NewApplicationSize) {
            // The request is used up even if the resize fails, and the size changes only on
            // success, so the recorded size keeps matching the surface. A request made while the
            // surface is off is not looked at until it is on again.
            g_NewApplicationSize = false;
            if (GR_Surface_Resize(g_ApplicationSurface, g_NewApplicationWidth, g_NewApplicationHeight)) {
                g_ApplicationWidth = g_NewApplicationWidth;
                g_ApplicationHeight = g_NewApplicationHeight;
            }
        }
    } else {
        // Remembered so that switching the surface back on restores its size.
        if (g_bUsingAppSurface) {
            // Saved on the switching frame only: a frame later the application size is already the
            // window's. A 320 by 180 surface in a 1280 by 720 window is remembered as 320 by 180,
            // and that size returns when the surface does.
            g_OldApplicationWidth = g_ApplicationWidth;
            g_OldApplicationHeight = g_ApplicationHeight;
        }
        g_ApplicationWidth = g_DeviceWidth;
        g_ApplicationHeight = g_DeviceHeight;
        if (ApplicationSurfaceLive()) GR_Surface_Free(g_ApplicationSurface, true);
        // The id is dropped along with the surface, so ApplicationSurfaceLive answers false and
        // switching back on creates a new one.
        g_ApplicationSurface = kNoApplicationSurface;
    }
    g_bUsingAppSurface = g_AppSurfaceEnabled;
}

void WindowTarget(tagQFRECT& rect)
{
    // Draw_Room calls this before pre-draw and again after the views, because each view leaves its
    // own viewport behind.
    SetRect(rect, float(g_DeviceWidth), float(g_DeviceHeight));
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
}

void DrawCursorSprite()
{
    CSprite* sprite = Sprite_Data(Cursor_Sprite);
    if (sprite == nullptr) return;
    // Shifts the origin by half the window, so that window pixels can be used as coordinates: in
    // an 800 by 600 window the pixel (400, 300) lands on the centre of the view.
    const qfMatrix view = ScaleTranslate(1.0f, 1.0f, -float(g_DeviceWidth) / 2.0f, -float(g_DeviceHeight) / 2.0f,
                                         16000.0f);
    Graphics::SetMatrix(eMatrix_View, view.m);
    const bool cull = CSprite::ms_ignoreCull;
    CSprite::ms_ignoreCull = true;
    sprite->Draw(float(Cursor_Subimage), float(GetRawMouseX(0)), float(GetRawMouseY(0)), 1.0f, 1.0f, 0.0f, 0xFFFFFF,
                 1.0f);
    CSprite::ms_ignoreCull = cull;
}

}  // namespace

// ---------------------------------------------------------------- the frame

void Draw_Room()
{
    ProfilerScope block(PROFILE_ENGINE_DRAW_ROOM);
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    // Has to run before useSurface is worked out, since it creates or frees the surface and
    // updates g_bUsingAppSurface.
    PrepareApplicationSurface();
    // A surface that could not be made leaves the frame to the window.
    const bool useSurface = g_bUsingAppSurface && ApplicationSurfaceLive();

    tagQFRECT rect;
    WindowTarget(rect);
    UpdateDefaultCamera(0.0f, 0.0f, float(g_DeviceWidth), float(g_DeviceHeight), 0.0f);
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;

    // The window colour is cleared once a frame: before the first pre-draw event, or
    // when none ran, before the views or (with the application surface) before post-draw.
    const bool cleared = ExecutePreDrawEvent(&rect, kRoomEventDraw, 76, room->m_clearDisplay);
    UpdateActiveLists();
    bool clearOwed = room->m_clearDisplay && !cleared;
    bool targeted = false;
    if (clearOwed && !useSurface) {
        ClearWindow();
        clearOwed = false;
    }
    // Without a GL context (a headless run) the target cannot be set: then there is
    // none to reset either.
    targeted = useSurface && QFTWS_surface_set_target_ext(0, g_ApplicationSurface, -1);

    UpdateViews();
    g_CurrViewSurfaceTexture = nullptr;
    if (room->m_enableViews) {
        // Cleared once ahead of all views, not per view, and on the target bound at this point:
        // the application surface if it was set, otherwise the window.
        if (room->m_clearViewBackground) ClearWindow();
        // Views are drawn in index order, so where two ports overlap the higher index ends up on
        // top.
        for (int i = 0; i < MAX_VIEWS; ++i)
            if (room->m_Views[i].m_visible) DrawOneView(i, room->m_Views[i]);
        Graphics::Flush();
    } else {
        DrawWholeRoom();
    }

    // Resets only what was really set, which keeps the surface stack even for the StackSP check
    // near the end.
    if (targeted) {
        SleepTimer timer;
        QFTWS_surface_reset_target();
    }
    WindowTarget(rect);
    GR_D3D_Set_View_Area(0.0f, 0.0f, float(g_DeviceWidth), float(g_DeviceHeight), 0.0f);
    UpdateDefaultCamera(0.0f, 0.0f, float(g_DeviceWidth), float(g_DeviceHeight), 0.0f);
    // Post-draw works in window pixels, so the scale is 1 during event 77; the value left by the
    // views is put back before the GUI pass.
    const float scaleX = g_DisplayScaleX, scaleY = g_DisplayScaleY;
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    // Waits until the surface is no longer the target; any earlier inside the view pass it would
    // wipe the room just drawn instead of the window.
    if (clearOwed) ClearWindow();

    ExecuteDrawEvent(&rect, kRoomEventDraw, 77, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
    UpdateActiveLists();
    g_DisplayScaleX = scaleX;
    g_DisplayScaleY = scaleY;
    GR_3D_Set_Depth(0.0f);

    // Comes after event 77, so the surface covers what that event drew inside its rectangle, and
    // before the GUI pass, which therefore lies on top. With autodraw off, showing the surface is
    // left to the game.
    if (g_Application_Surface_Autodraw && useSurface)
        RenderSurface_AspectAdjusted(g_ApplicationSurface, 0, 0, g_DeviceWidth, g_DeviceHeight, g_KeepAspectRatio,
                                     false, true);

    g_InGUI_Zone = true;
    SetGuiView();
    UILayers_Layout(g_roomExtents, LAYER_TYPE_UI_FLEX);
    // A copy, so that each ExecuteDrawEvent below puts the same extents back, whatever an earlier
    // handler did to g_roomExtents.
    tagQFRECT gui = g_roomExtents;
    // The order of the entries is the drawing order. The flex layers' own sequence of event 72,
    // layer drawing (the -1 entry, which is no event) and event 73 is interleaved with events 74,
    // 64 and 75 for room and UI layers, so moving an entry changes what covers what.
    const struct {
        int number, mask;
    } guiEvents[] = {{72, LAYER_TYPE_UI_FLEX}, {74, LAYER_TYPE_ROOM | LAYER_TYPE_UI}, {-1, LAYER_TYPE_UI_FLEX},
                     {64, LAYER_TYPE_ROOM | LAYER_TYPE_UI}, {73, LAYER_TYPE_UI_FLEX},
                     {75, LAYER_TYPE_ROOM | LAYER_TYPE_UI}};
    for (const auto& e : guiEvents) {
        if (e.number < 0) DrawRoomLayers(&g_roomExtents, e.mask);
        else ExecuteDrawEvent(&gui, kRoomEventDraw, e.number, e.mask);
        UpdateActiveLists();
    }
    g_InGUI_Zone = false;

    // Anything other than 0 means that game code set a surface target without resetting it; the
    // error is raised and the cursor is not drawn, as the wrong target may still be bound.
    if (StackSP != 0) {
        QFError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", int(StackSP));
        return;
    }
    DrawCursorSprite();
    Current_View = 0;
}

// ---------------------------------------------------------------- presentation

void RenderSurface_AspectAdjusted(int surface, int x, int y, int w, int h, bool keepAspect, bool, bool ownStates)
{
    // Geometry queued so far must go out under the old states before these are changed.
    Graphics::Flush();
    const RSurface* s = GR_Surface_Get(surface);
    if (s == nullptr || s->m_texture < 0 || s->m_width <= 0 || s->m_height <= 0) return;
    if (ownStates) {
        Graphics::SetRenderState(eRS_CullMode, 0);
        Graphics::SetRenderState(eRS_ZEnable, 0);
        Graphics::SetRenderState(eRS_Lighting, 0);
        Graphics::SetRenderState(eRS_FogEnable, 0);
        Graphics::SetRenderState(eRS_AlphaBlendEnable, 0);
        Graphics::SetRenderState(eRS_AlphaTestEnable, 0);
        Graphics::SetRenderState(eRS_StencilEnable, 0);
        SetShader(nullptr);
    }
    float left = float(x), top = float(y), width = float(w), height = float(h);
    if (keepAspect) {
        const float aspect = float(s->m_width) / float(s->m_height);
        // Fits the surface inside the rectangle and centres it. 320 by 180 into 800 by 600: 800 /
        // 1.78 is 450, less than 600, so the height becomes 450 and top moves down 75. 320 by 240
        // into 1920 by 1080: 1440 exceeds 1080, so the width becomes 1440 and left moves in 240.
        // Equal shapes fill the rectangle.
        if (width / aspect < height) {
            height = float(s->m_height) / float(s->m_width) * width;
            top += (float(h) - height) / 2.0f;
        } else if (width / aspect > height) {
            width = aspect * height;
            left += (float(w) - width) / 2.0f;
        }
    }
    GR_Surface_DrawStretched(surface, left, top, width, height, 0xFFFFFF, 1.0f);
    // The stretched quad has to be drawn while the states above still hold, before the tracked
    // states and the game's shader are put back.
    Graphics::Flush();
    if (ownStates) {
        g_States.Force();
        SetShader(g_ActiveUserShader);
    }
}

void Draw_Room_SetSize()
{
    if (Run_Room == nullptr) return;
    int w = Run_Room->m_width, h = Run_Room->m_height;
    if (Run_Room->m_enableViews) {
        // With views on, the region reaches from the origin to the far edge of the visible ports:
        // two 640 by 480 ports side by side give 1280 by 480. The 8 is a floor, so a room with no
        // visible view still asks for a region that is not empty.
        w = h = 8;
        for (const CViewTW& v : Run_Room->m_Views) {
            if (!v.m_visible) continue;
            w = std::max(w, v.m_portX + v.m_portW);
            h = std::max(h, v.m_portY + v.m_portH);
        }
    }
    // The region limits itself to the display and ignores an unchanged size.
    GR_D3D_Set_Region(w, h);
}

void DrawHardwareCursor(float x, float y, float alpha)
{
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // The stride passed to AllocVerts is the literal 24, so a change to the struct has to fail
    // here rather than misplace vertices.
    static_assert(sizeof(V) == 24);
    auto* v = static_cast<V*>(Graphics::AllocVerts(ePT_TriangleList, g_MouseCursor, 24, 6));
    if (v == nullptr) return;
    // Opacity goes into the top byte over white: 0.5 gives 127.5, rounded to 128, hence
    // 0x80FFFFFF. Values outside 0 to 1 are clamped first, so they cannot spill out of the byte.
    const uint32_t colour = 0xFFFFFFu | (uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)) << 24);
    const float x1 = x - 32.0f, y1 = y - 32.0f, x2 = x + 32.0f, y2 = y + 32.0f;
    // Two triangles that share the diagonal from top left to bottom right; a triangle list has no
    // shared vertices, so those two corners are written twice.
    v[0] = {x1, y1, 0, colour, 0, 0};
    v[1] = {x2, y1, 0, colour, 1, 0};
    v[2] = {x2, y2, 0, colour, 1, 1};
    v[3] = {x2, y2, 0, colour, 1, 1};
    v[4] = {x1, y2, 0, colour, 0, 1};
    v[5] = {x1, y1, 0, colour, 0, 0};
}
