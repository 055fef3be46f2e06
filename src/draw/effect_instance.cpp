// Effect instances and the filter host: parameters as members of the effect object,
// and a filter's drawing around a layer through pooled temporary surfaces.
#include "draw/effect_instance.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "core/code_variable.h"
#include "core/function_object.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "draw/camera.h"
#include "draw/camera_manager.h"
#include "draw/effect_defs.h"
#include "draw/effects_manager.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "draw/transforms.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "platform/os/display_size.h"
#include "script/code_function.h"
#include "script/js_functions.h"

// Puts effect parameters on script objects and runs filters around layer drawing. An
// EffectInstance writes the parameters an EffectInfo declares as members of its effect object. A
// FilterHost is such an object for shader filters: it looks up its uniform handles once, offers
// its steps as script-callable methods and reads its parameter members again at each draw.
// LayerBegin may redirect a layer into a pooled surface, and LayerEnd then draws through the
// shader. The member m_tempSurface links the two: -1 means that no redirection is in progress.
int32_t g_CurrEffectID = 0;

namespace {

// Handed by address to the shared prototype constructor, so hosts use one prototype between them.
QFObjectBase* g_pFilterHostPrototype = nullptr;    // "FilterHostPrototype"
constexpr int32_t kEventDraw = 8;

// ---------------------------------------------------------------- values

void SetInt32(RValue* slot, int32_t v)
{
    // The wide field is cleared first because v32 covers only part of the same storage.
    slot->v64 = 0;
    slot->v32 = v;
    slot->flags = 0;
    slot->kind = VALUE_INT32;
}

// Reads value i from a block laid out as the definition reader fills it: 4-byte floats and ints,
// one byte per bool, one char pointer per sampler. Bools become the integers 0 or 1.
void SetValueFrom(RValue* slot, int32_t type, const void* data, int32_t i)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (type) {
    case 1: {
        float f;
        std::memcpy(&f, bytes + 4 * size_t(i), 4);
        SetReal(slot, double(f));
        break;
    }
    case 2: {
        int32_t v;
        std::memcpy(&v, bytes + 4 * size_t(i), 4);
        SetInt32(slot, v);
        break;
    }
    case 3: SetInt32(slot, bytes[i] != 0 ? 1 : 0); break;
    case 4: {
        const char* name = nullptr;
        std::memcpy(&name, bytes + sizeof(char*) * size_t(i), sizeof name);
        // A sampler's default is a sprite name, so the script member holds the sprite's index
        // rather than the text. A null name gives -1.
        SetInt32(slot, name != nullptr ? Sprite_Find(name) : -1);
        break;
    }
    default: SetReal(slot, 0.0); break;
    }
}

// Linear search by exact name. Unnamed parameters are passed over, and the first of two equal
// names wins. Null for an undeclared name is what makes GetParamVar and SetParamVar refuse it.
const EffectParameterInfo* FindParam(const EffectInfo* info, const char* name)
{
    if (info == nullptr || name == nullptr) return nullptr;
    for (int32_t i = 0; i < info->m_numParams; ++i)
        if (info->m_pParams[i].m_pName != nullptr && std::strcmp(info->m_pParams[i].m_pName, name) == 0)
            return &info->m_pParams[i];
    return nullptr;
}

// A script method can be called with another object as self, so the kind is checked before the
// cast. Callers treat null as nothing to do.
FilterHost* HostOf(CInstance* self)
{
    auto* obj = reinterpret_cast<QFObjectBase*>(self);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(obj) : nullptr;
}

// ---------------------------------------------------------------- the host's methods

void HostCleanup(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->m_tempSurface = -1;
}
void HostStep(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->Step();
}
void HostLayerBegin(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The converted number is dropped. The call still matters, because an argument of the wrong
    // type raises its error here.
    if (argc > 0) QFGetInt32(args, 0);
    if (FilterHost* h = HostOf(self)) h->LayerBegin();
}
void HostLayerEnd(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc > 0) QFGetInt32(args, 0);
    if (FilterHost* h = HostOf(self)) h->LayerEnd();
}
// Does nothing, but gives the host a room_start method that can be called like its others.
void HostRoomStart(RValue&, CInstance*, CInstance*, int, RValue*) {}
void HostRoomEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* h = HostOf(self)) h->RoomEnd();
}

// Both layer methods act only in draw event number 0. The test must be the same in both, or a
// redirection begun in one would not be ended by the other.
bool IsDrawEvent() { return Current_Event_Type == kEventDraw && Current_Event_Number == 0; }

void SetIdentity(float* m)
{
    // The diagonal of a 4x4 matrix lies at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// With all three matrices set to identity, vertex positions are already clip-space coordinates,
// which DrawFullTarget relies on.
void IdentityMatrices()
{
    float identity[16];
    SetIdentity(identity);
    Graphics::SetMatrices(identity, identity, identity);
}

// Draws the surface as one quad over the whole clip space.
void DrawFullTarget(int32_t surface, int w, int h)
{
    // The active-target value serves as the sign of y. With s = 1 and h = 200 the quad starts at y
    // = 1 and its scale of -0.01 takes it to -1; with s = -1 it runs from -1 up to 1. The width
    // always spans -1 to 1.
    const float s = float(g_RenderTargetActive);
    GR_Surface_Draw(surface, -1.0f, s, 2.0f / float(w), -2.0f / float(h) * s, 0.0f, 0xFFFFFF, 1.0f);
    // Flushed at once, so the quad is drawn with the present shader, target and states before the
    // caller changes them.
    Graphics::Flush();
}

// Texel size of a texture side; a size below 1 gives 0 instead of a division by zero.
float Reciprocal(int size) { return size < 1 ? 0.0f : 1.0f / float(size); }

}  // namespace

// Turns a speed into a repeating phase from 0 up to but not including 1, with the speed's sign.
// For value -4 and modulus 2 the period is 2 / 4 = 0.5 s; at 1.2 s the remainder is 0.2, so the
// result is -0.4.
double TimeModulated(double value, float modulus, double seconds)
{
    // Written as a negated comparison so that a NaN modulus also returns the value unchanged. A
    // zero value must leave here too, since the period divides by it.
    if (!(modulus > 0.0f) || value == 0.0 || std::isnan(value)) return value;
    const double period = double(modulus) / std::fabs(value);
    const double phase = std::fmod(seconds, period) / period;
    return value < 0.0 ? -phase : phase;
}

// ---------------------------------------------------------------- EffectInstance

EffectInstance::EffectInstance(QFObjectBase* effectObj, EffectInfo* info)
    : QFObjectBase(0, 0xFFFFFF), m_pEffectObj(effectObj), m_pInfo(info)
{
    TakeSlot();
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    // Ids count up from 1 and go back to 0 after INT32_MAX, which avoids signed overflow. After
    // such a wrap an id may repeat.
    g_CurrEffectID = g_CurrEffectID == INT32_MAX ? 0 : g_CurrEffectID + 1;
    m_id = g_CurrEffectID;
    // The collector is told of the new reference from this object to the effect object; the other
    // places here that store an object reference do the same.
    if (effectObj != nullptr) DeterminePotentialRoot(this, effectObj);
}

// Replaces the named member of the effect object. A count below 2 stores a plain value, a larger
// one an array. Null data returns before the member is touched or created.
void EffectInstance::SetParam(const char* name, int32_t type, int32_t count, const void* data)
{
    if (name == nullptr || data == nullptr || m_pEffectObj == nullptr) return;
    RValue* slot = m_pEffectObj->FindOrAllocValue(name);
    FREE_RValue(slot);
    if (count < 2) {
        if (type >= 1 && type <= 4) SetValueFrom(slot, type, data, 0);
        else SetUndefined(slot);
        return;
    }
    SetUndefined(slot);
    MakeArrayValue(slot, m_pEffectObj);
    // Runs from the last index down, so the first write already takes the array to its full
    // length.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue v;
        SetValueFrom(&v, type, data, i);
        SET_RValue_Array(slot, &v, nullptr, i);
    }
}

void EffectInstance::SetDefaultValues()
{
    if (m_pInfo == nullptr) return;
    for (int32_t i = 0; i < m_pInfo->m_numParams; ++i) {
        const EffectParameterInfo& p = m_pInfo->m_pParams[i];
        // A declared count of 0 is raised to 1, so the parameter is treated as a single value. One
        // without a defaults block passes null, and SetParam leaves its member alone.
        SetParam(p.m_pName, p.m_type, std::max(p.ValueCount(), 1), p.m_pDefaults);
    }
}

RValue* EffectInstance::GetVar(const char* name)
{
    return m_pEffectObj != nullptr && name != nullptr ? m_pEffectObj->FindValue(name) : nullptr;
}

// Unlike GetVar, this answers only for declared parameters, and it creates the member when the
// effect object does not have it yet.
RValue* EffectInstance::GetParamVar(const char* name)
{
    if (m_pEffectObj == nullptr || FindParam(m_pInfo, name) == nullptr) return nullptr;
    return m_pEffectObj->FindOrAllocValue(name);
}

// Builds a new struct holding the declared parameters. Changing which members it has does not
// affect the effect object. Null when there are no parameters.
QFObjectBase* EffectInstance::GetParamVars()
{
    if (m_pEffectObj == nullptr || m_pInfo == nullptr || m_pInfo->m_numParams == 0) return nullptr;
    RValue made;
    SetUndefined(&made);
    JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    QFObjectBase* out = made.pObj;
    out->m_class = "EffectParameterObject";
    // Each copy gets a prototype of its own with the struct text method.
    QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    proto->m_pPrototype = nullptr;
    proto->m_class = "[[EffectParameterObject]]";
    proto->m_flags |= OBJ_FLAG_EXTENSIBLE;
    SetDefaultObjectHooks(proto);
    proto->Add("toString", JS_SetupFunction(F_TWS_Object_prototype_toString, 0, false),
               PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    out->m_pPrototype = proto;
    DeterminePotentialRoot(out, proto);
    for (int32_t i = 0; i < m_pInfo->m_numParams; ++i) {
        const char* name = m_pInfo->m_pParams[i].m_pName;
        if (name == nullptr) continue;
        // A declared parameter that has no member yet gets one on the effect object here, so
        // reading the parameters can add members.
        RValue* value = m_pEffectObj->FindOrAllocValue(name);
        out->Add(name, *value, 0);
    }
    return out;
}

// With no parameters, out is left exactly as the caller passed it. Otherwise its old value is
// freed and replaced by an array in declaration order, where an unnamed parameter appears as an
// empty string.
void EffectInstance::GetParamNames(RValue& out)
{
    if (m_pEffectObj == nullptr || m_pInfo == nullptr || m_pInfo->m_numParams == 0) return;
    FREE_RValue(&out);
    SetUndefined(&out);
    MakeArrayValue(&out, nullptr);
    for (int32_t i = m_pInfo->m_numParams - 1; i >= 0; --i) {
        RValue name;
        SetUndefined(&name);
        QFSetString(&name, m_pInfo->m_pParams[i].m_pName != nullptr ? m_pInfo->m_pParams[i].m_pName : "");
        SET_RValue_Array(&out, &name, nullptr, i);
        FREE_RValue(&name);
    }
}

bool EffectInstance::SetParamVar(const char* name, RValue* value)
{
    if (m_pEffectObj == nullptr || value == nullptr || FindParam(m_pInfo, name) == nullptr) return false;
    RValue* slot = m_pEffectObj->FindOrAllocValue(name);
    COPY_RValue(slot, value);
    // An object stored in the member becomes reachable through the effect object, so the collector
    // has to hear of it.
    if (value->Kind() == VALUE_OBJECT && value->pObj != nullptr) DeterminePotentialRoot(m_pEffectObj, value->pObj);
    return true;
}

// Copies only the declared parameters that the source has; the others keep their present values.
// True means the copy was carried out, even if no name matched.
bool EffectInstance::SetParamVars(QFObjectBase* source)
{
    if (m_pEffectObj == nullptr || m_pInfo == nullptr || source == nullptr || m_pInfo->m_numParams == 0) return false;
    for (int32_t i = 0; i < m_pInfo->m_numParams; ++i) {
        const char* name = m_pInfo->m_pParams[i].m_pName;
        if (name == nullptr) continue;
        if (RValue* value = source->FindValue(name)) SetParamVar(name, value);
    }
    return true;
}

bool EffectInstance::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // The effect object is held in a plain pointer, not in a script variable, so it must be
    // reported here to stay alive as long as this instance.
    if (m_pEffectObj != nullptr) AddGCRefObj(m_pEffectObj, false, this);
    return true;
}

void EffectInstance::PreFree()
{
    // The effect object belongs to the collector, so the pointer is dropped and nothing is freed
    // through it.
    m_pEffectObj = nullptr;
    QFObjectBase::PreFree();
}

void EffectInstance::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

// Like Free but with the collector's context. It clears the pointer itself instead of going
// through PreFree. The object is gone after the last line.
void EffectInstance::ThreadFree(bool keepMap, GCContext* ctx)
{
    m_pEffectObj = nullptr;
    FreeVars(this, keepMap, ctx);
    delete this;
}

// ---------------------------------------------------------------- FilterHost

FilterHost::FilterHost(Shader* shader, EffectInfo* info) : QFObjectBase(0, 0xFFFFFF), m_pShader(shader), m_pInfo(info)
{
    TakeSlot();
    m_kind = OBJECT_KIND_FILTER_HOST;
    if (Code_Variable_InstanceTableExists())
        JS_SharedPrototypeObjectConstructor(this, &g_pFilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    // The order is fixed: LayerEnd addresses these handles by index, from 0 for tw_vTime to 5 for
    // tw_pPreMultiplyAlpha.
    static const char* const kCommon[6] = {"tw_vTime", "tw_pTime", "tw_pSurfaceDimensions", "tw_pSurfaceTexelSize",
                                           "tw_pCamOffset", "tw_pPreMultiplyAlpha"};
    for (int i = 0; i < 6; ++i) m_commonHandles[i] = shader != nullptr ? Shader_Get_Uniform_Handle(shader, kCommon[i]) : -1;
    const int32_t n = info != nullptr ? info->m_numParams : 0;
    if (n > 0) {
        // Three arrays parallel to the info's parameters, so index i means the same parameter in
        // each. They are not allocated without parameters, and LayerEnd tests for that.
        m_pParamHandles = new int32_t[size_t(n)];
        m_pSizeHandles = new int32_t[size_t(n)];
        m_pTexelHandles = new int32_t[size_t(n)];
        for (int32_t i = 0; i < n; ++i) {
            const EffectParameterInfo& p = info->m_pParams[i];
            const std::string name = p.m_pName != nullptr ? p.m_pName : "";
            m_pSizeHandles[i] = m_pTexelHandles[i] = -1;
            if (shader == nullptr) {
                m_pParamHandles[i] = -1;
            } else if (p.m_type == 4) {
                m_pParamHandles[i] = Shader_Get_Sampler_Index(shader, name.c_str());
                // A sampler also gets two size uniforms named after it: "noise" looks for
                // "noiseDimensions" and "noiseTexelSize". For other types both handles stay -1.
                m_pSizeHandles[i] = Shader_Get_Uniform_Handle(shader, (name + "Dimensions").c_str());
                m_pTexelHandles[i] = Shader_Get_Uniform_Handle(shader, (name + "TexelSize").c_str());
            } else {
                m_pParamHandles[i] = Shader_Get_Uniform_Handle(shader, name.c_str());
            }
        }
    }
    const struct {
        const char* name;
        JSBuiltin fn;
        int count;
    } methods[] = {{"cleanup", HostCleanup, 0},       {"step", HostStep, 0},          {"layer_begin", HostLayerBegin, 1},
                   {"layer_end", HostLayerEnd, 1},    {"room_start", HostRoomStart, 0}, {"room_end", HostRoomEnd, 0},
                   {"@@Dispose@@", HostCleanup, 0}};
    // The steps are added as members of the host itself, so scripts can call them by name. Each
    // new function object is reported to the collector as referenced by the host.
    for (const auto& m : methods) {
        QFObjectBase* fn = JS_SetupFunction(m.fn, m.count, false);
        Add(m.name, fn, 0);
        DeterminePotentialRoot(this, fn);
    }
}

// Only the handle arrays are owned; the shader and the info are left alone.
FilterHost::~FilterHost()
{
    delete[] m_pParamHandles;
    delete[] m_pSizeHandles;
    delete[] m_pTexelHandles;
}

void FilterHost::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void FilterHost::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

void FilterHost::Step()
{
    const int64_t now = Timing_Time();
    // The first step only records the start time, so elapsed time begins to grow with the second.
    // The unit is microseconds: a start of 5000000 and a present time of 7500000 give 2.5 seconds
    // in LayerEnd.
    if (m_startTime == -1) m_startTime = now;
    else m_elapsed = now - m_startTime;
}

void FilterHost::RoomEnd()
{
    if (m_tempSurface != -1) GR_Surface_Free(m_tempSurface, false);
    m_tempSurface = -1;
}

// Redirects the layer's drawing into a transparent surface when the member
// twAffectsSingleLayerOnly is true. Otherwise nothing changes, and LayerEnd filters everything the
// target holds by then.
void FilterHost::LayerBegin()
{
    if (!IsDrawEvent()) return;
    RValue* single = FindValue("twAffectsSingleLayerOnly");
    if (single == nullptr || !QFGetBool(single, 0)) return;
    const int32_t target = QFTWS_surface_get_target();
    // The temporary surface takes the current target's size, or the device's when no surface is
    // the target.
    int w = g_DeviceWidth, h = g_DeviceHeight;
    if (target != -1) {
        w = GR_Surface_Get_Width(target);
        h = GR_Surface_Get_Height(target);
    }
    m_tempSurface = g_EffectsManager.AcquireTempSurface(w, h);
    // Saved before the target is switched, because the switch brings matrices of its own. LayerEnd
    // uses the same copies to restore the earlier view.
    Graphics::GetMatrix(eMatrix_World, m_savedWorld);
    Graphics::GetMatrix(eMatrix_View, m_savedView.m);
    Graphics::GetMatrix(eMatrix_Projection, m_savedProj.m);
    if (g_RenderTargetActive != -1)
        for (int i = 1; i < 16; i += 4) m_savedProj.m[i] = -m_savedProj.m[i];   // undo the camera's y flip
    QFTWS_surface_set_target_ext(0, m_tempSurface, -1);
    // Cleared to zero alpha, so places the layer does not draw on stay transparent when the result
    // is blended back.
    GR_Draw_Clear_Alpha(0, 0.0f);
    Graphics::SetMatrix(eMatrix_World, m_savedWorld);
    if (CCamera* camera = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr) {
        camera->SetViewMat(m_savedView);
        camera->SetProjMat(m_savedProj);
        camera->ApplyMatrices();
    }
    // Paired with the first RestoreStates in LayerEnd, on its single-layer path.
    g_States.SaveStates();
    // Separate alpha factors are set only when alpha is not already blended separately and the
    // colour factors are 5 and 6. Any other blend setup is left as it was.
    if (g_States.GetRenderState(eRS_SeparateAlphaBlendEnable) == 0 && g_States.GetRenderState(eRS_SrcBlend) == 5 &&
        g_States.GetRenderState(eRS_DestBlend) == 6) {
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlendAlpha, 8);
        g_States.SetRenderState(eRS_DestBlendAlpha, 2);
    }
}

// Draws the target's contents through the filter shader. After a redirection the source is the
// temporary surface, which is blended onto the earlier target. Otherwise the whole target is
// filtered into a second surface and copied back.
void FilterHost::LayerEnd()
{
    if (!IsDrawEvent()) return;
    const int32_t source = QFTWS_surface_get_target();
    if (source == -1) return;
    const int w = GR_Surface_Get_Width(source), h = GR_Surface_Get_Height(source);
    // Tested before anything is restored, since it chooses the path for the rest of the method.
    const bool single = m_tempSurface != -1;
    int32_t output = -1;
    if (single) {
        // Undoes LayerBegin first, so that the states and matrices saved further down are those of
        // the earlier target and not of the temporary surface.
        g_States.RestoreStates(true);
        QFTWS_surface_reset_target();
        Graphics::SetMatrix(eMatrix_World, m_savedWorld);
        if (CCamera* camera = g_CM != nullptr ? g_CM->GetTempCamera() : nullptr) {
            camera->SetViewMat(m_savedView);
            camera->SetProjMat(m_savedProj);
            camera->ApplyMatrices();
        }
    } else {
        // The filter reads the target, so it cannot write to it in the same draw. Its result goes
        // to a surface of equal size first.
        output = g_EffectsManager.AcquireTempSurface(w, h);
    }
    // The shader, states, matrices and depth are all changed below and are put back at the end of
    // the method.
    Shader* userShader = g_ActiveUserShader;
    g_States.SaveStates();
    float world[16], view[16], proj[16];
    Graphics::GetMatrix(eMatrix_World, world);
    Graphics::GetMatrix(eMatrix_View, view);
    Graphics::GetMatrix(eMatrix_Projection, proj);
    const float depth = GR_Depth;
    float camX = 0.0f, camY = 0.0f;
    if (CCamera* camera = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr) {
        camX = camera->GetViewX();
        camY = camera->GetViewY();
    }
    if (!single) QFTWS_surface_set_target_ext(0, output, -1);
    Shader_Set(m_pShader);
    // The shader switch has to take effect before the uniforms are set, so that they reach the
    // filter's shader.
    FlushShader();
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
    // With blending off, the filtered pixels replace what the output holds. The single-layer path
    // turns it on again before drawing.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0xF);
    g_States.SetRenderState(eRS_CullMode, 0);   // none
    IdentityMatrices();

    const double seconds = double(m_elapsed) / 1000000.0;
    Shader_Set_Uniform_F(m_commonHandles[0], 1, seconds, 0, 0, 0);
    Shader_Set_Uniform_F(m_commonHandles[1], 1, seconds, 0, 0, 0);
    Shader_Set_Uniform_F(m_commonHandles[2], 2, w, h, 0, 0);
    Shader_Set_Uniform_F(m_commonHandles[3], 2, Reciprocal(w), Reciprocal(h), 0, 0);
    Shader_Set_Uniform_F(m_commonHandles[4], 2, camX, camY, 0, 0);
    // Set to 1 just on the path whose result is blended onto the earlier target.
    Shader_Set_Uniform_F(m_commonHandles[5], 1, single ? 1.0 : 0.0, 0, 0, 0);
    const int32_t n = m_pInfo != nullptr && m_pParamHandles != nullptr ? m_pInfo->m_numParams : 0;
    for (int32_t i = 0; i < n; ++i) {
        const EffectParameterInfo& p = m_pInfo->m_pParams[i];
        // Members are read afresh at each draw, so a script's change to a parameter shows the next
        // time. A parameter without a member sends nothing.
        RValue* value = p.m_pName != nullptr ? FindValue(p.m_pName) : nullptr;
        if (value == nullptr) continue;
        const int handle = m_pParamHandles[i];
        if (value->Kind() == VALUE_ARRAY && value->pArray != nullptr) {
            // The script array's own length is sent, not the declared count, so a script may have
            // changed it. An array given for a sampler is skipped.
            const int32_t length = value->pArray->length;
            if (p.m_type == 2 || p.m_type == 3) {
                std::vector<int> ints(size_t(std::max(length, 0)));
                for (int32_t k = 0; k < length; ++k) ints[size_t(k)] = QFGetInt32(value->pArray->m_Array, k);
                Shader_Set_Uniform_IA(handle, length, ints.data());
            } else if (p.m_type == 1) {
                std::vector<float> floats(size_t(std::max(length, 0)));
                for (int32_t k = 0; k < length; ++k)
                    floats[size_t(k)] = float(TimeModulated(QFGetReal(value->pArray->m_Array, k), p.m_timeModulus, seconds));
                Shader_Set_Uniform_FA(handle, length, floats.data());
            }
            continue;
        }
        if (p.m_type == 2 || p.m_type == 3) {
            Shader_Set_Uniform_I(handle, 1, QFGetInt32(value, 0), 0, 0, 0);
        } else if (p.m_type == 1) {
            Shader_Set_Uniform_F(handle, 1, TimeModulated(QFGetReal(value, 0), p.m_timeModulus, seconds), 0, 0, 0);
        } else if (p.m_type == 4) {
            const CSprite* sprite = Sprite_Data(QFGetRef(value, 0, REF_SPRITE, static_cast<bool (*)(int32_t)>(nullptr), true, true));
            // A sampler the shader lacks (index -1) binds nothing, but its size uniforms still go.
            if (sprite == nullptr || sprite->i_kind != 0) continue;
            int id = -1;
            // The texture is bound by calling the script function texture_set_stage, found by
            // name, with the sampler index as a real and the texture as a pointer value. If the
            // lookup fails, the size uniforms and sampler states are still set.
            if (Code_Function_Find("texture_set_stage", &id)) {
                const char* name = nullptr;
                TRoutine routine = nullptr;
                int argnumb = 0;
                Code_Function_GET_the_function(id, &name, &routine, &argnumb);
                RValue args[2], result;
                SetReal(&args[0], handle);
                args[1].v64 = sprite->GetTexture(0);
                args[1].flags = 0;
                args[1].kind = VALUE_PTR;
                SetUndefined(&result);
                routine(result, nullptr, nullptr, 2, args);
            }
            Shader_Set_Uniform_F(m_pSizeHandles[i], 2, sprite->i_width, sprite->i_height, 0, 0);
            Shader_Set_Uniform_F(m_pTexelHandles[i], 2, Reciprocal(sprite->i_width), Reciprocal(sprite->i_height), 0, 0);
            // Repeat and filter come from the sampler's declared options, so they are the same
            // whichever sprite the member names.
            const uint32_t address = p.m_repeat ? 0 : 1;
            Graphics::SetSamplerState(handle, eSS_AddressU, address);
            Graphics::SetSamplerState(handle, eSS_AddressV, address);
            Graphics::SetSamplerState(handle, eSS_MinFilter, p.m_filter ? 1 : 0);
            Graphics::SetSamplerState(handle, eSS_MagFilter, p.m_filter ? 1 : 0);
        }
    }
    if (single) {
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
        g_States.SetRenderState(eRS_SrcBlend, 2);
        g_States.SetRenderState(eRS_DestBlend, 6);
    }
    // Drawn at depth 0; the earlier depth is put back at the end.
    GR_Depth = 0.0f;
    // With views on, drawing is clipped to the current view: the whole of its surface if it has
    // one, else its port scaled to the display. A port width of 100 at a scale of 1.5 gives 150;
    // fractions are cut off.
    if (Run_Room != nullptr && Run_Room->m_enableViews && Current_View >= 0 && Current_View < MAX_VIEWS) {
        const CViewTW& v = Run_Room->m_Views[Current_View];
        if (v.m_surfaceId != -1 && GR_Surface_Exists(v.m_surfaceId))
            Graphics::ScissorRect(0, 0, GR_Surface_Get_Width(v.m_surfaceId), GR_Surface_Get_Height(v.m_surfaceId));
        else
            Graphics::ScissorRect(int(float(v.m_portX) * g_DisplayScaleX), int(float(v.m_portY) * g_DisplayScaleY),
                                  int(float(v.m_portW) * g_DisplayScaleX), int(float(v.m_portH) * g_DisplayScaleY));
    }
    DrawFullTarget(source, w, h);
    if (!single) {
        QFTWS_surface_reset_target();
        // Read after the target is reset, so these are the restored target's values. The copy
        // needs a viewport over the whole w by h area, and the old one returns afterwards.
        const int vx = g_ViewPortX, vy = g_ViewPortY, vw = g_ViewPortW, vh = g_ViewPortH;
        GR_D3D_Set_View_Port(0, 0, w, h);
        // The filter has already been applied, so the copy back uses no user shader. Blending is
        // still off, so the copy replaces the unfiltered picture.
        Shader_Set(nullptr);
        FlushShader();
        IdentityMatrices();                       // after the switch, so the built-in shader takes them
        DrawFullTarget(output, w, h);
        g_EffectsManager.ReleaseTempSurface(output);
        GR_D3D_Set_View_Port(vx, vy, vw, vh);
    } else {
        g_EffectsManager.ReleaseTempSurface(m_tempSurface);
        // Back to -1, so the next LayerEnd does not take the released surface for a redirection.
        m_tempSurface = -1;
    }
    // Matches the SaveStates made in this method; LayerBegin's own save was already used up on the
    // single-layer path.
    g_States.RestoreStates(true);
    Shader_Set(userShader);
    FlushShader();
    GR_Depth = depth;
    Graphics::SetMatrices(world, view, proj);
}
