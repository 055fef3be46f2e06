// The effects manager: effect instances for layers and for scripts, the effects' step
// and room calls, and the temporary-surface pool of filters.
#include "draw/effects_manager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/object_base.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "draw/effect_defs.h"
#include "draw/effect_instance.h"
#include "draw/surfaces.h"
#include "gfx/gfx_chunks.h"
#include "gfx/shader_assets.h"
#include "script/js_functions.h"
#include "script/script_main.h"
#include "script/variable_main.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Only names that begin with the bare prefix count, so a layer called "filter_blur" passes while
// "_filter_blur" does not. Callers put the underscore in front themselves when they turn the layer
// name into an effect name.
bool IsEffectLayerName(const char* name)
{
    return name != nullptr && (StartsWith(name, "effect_") || StartsWith(name, "filter_"));
}

// The static_cast rests on the kind test in IsRValueAnEffect. A null pointer or a value of another
// kind gives null, so a layer's m_effect can be passed in without checking it first.
EffectInstance* InstanceOf(const RValue* value)
{
    return g_EffectsManager.IsRValueAnEffect(value) ? static_cast<EffectInstance*>(value->pObj) : nullptr;
}

// A script function held by the member: a method whose function object is a script reference.
RValue* ScriptMember(QFObjectBase* obj, const char* name)
{
    if (obj == nullptr) return nullptr;
    RValue* member = obj->FindValue(name);
    // A member that exists but holds a number, a string or a plain struct is treated the same as a
    // missing one, so CallObjectFunc skips it.
    if (member == nullptr || member->Kind() != VALUE_OBJECT || member->pObj == nullptr ||
        member->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return nullptr;
    return member;
}

void SetAffectsSingleLayer(EffectInstance* instance, int32_t value)
{
    if (instance->m_pEffectObj == nullptr) return;
    RValue* slot = instance->m_pEffectObj->FindOrAllocValue("twAffectsSingleLayerOnly");
    // The old value is released before the slot is overwritten, since it may hold a reference.
    // Clearing v64 first leaves no old bits in the half that the 32-bit store does not reach.
    FREE_RValue(slot);
    slot->v64 = 0;
    slot->v32 = value;
    slot->flags = 0;
    slot->kind = VALUE_INT32;
}

void StoreEffect(CLayer* layer, EffectInstance* instance)
{
    RValue value;
    value.v64 = 0;
    value.pObj = instance;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    layer->SetEffect(&value);
}

// "@@Dispose@@" of a script effect: the struct's own "cleanup".
void DisposeScriptEffect(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // self arrives typed as an instance but is handled as the effect struct. A struct without a
    // "cleanup" script function is left as it is, because CallObjectFunc ignores missing members.
    CallObjectFunc(reinterpret_cast<QFObjectBase*>(self), "cleanup", 0, nullptr);
}

}  // namespace

EffectsManager g_EffectsManager;

void CallObjectFunc(QFObjectBase* obj, const char* name, int argc, RValue* args)
{
    // A missing function is no error, which lets an effect leave out any of the events the manager
    // sends. The object itself is passed as self, so the script works on the effect's own members.
    RValue* member = ScriptMember(obj, name);
    if (member == nullptr) return;
    RValue result;
    // The result starts as undefined so that FREE_RValue gets a well-formed value even if the call
    // writes nothing to it.
    SetUndefined(&result);
    Call_RValue(reinterpret_cast<CInstance*>(obj), &result, member, argc, args);
    FREE_RValue(&result);
}

// ---------------------------------------------------------------- descriptions

EffectInfo* EffectsManager::GetEffectInfo(const char* name)
{
    // A description found in the table wins, and one made below is filed under the name. The
    // global's text is therefore read only while the table lacks the name, and changing that text
    // later does not alter a filed description. The name must not be null.
    if (EffectInfo* info = EffectInfo_Find(name)) return info;
    // Owned here until filed: a description's value of the wrong type raises its error.
    std::unique_ptr<EffectInfo> info(new EffectInfo());
    const std::string global = std::string(name) + "_info";
    const RValue* text = g_pGlobal != nullptr ? g_pGlobal->FindValue(global.c_str()) : nullptr;
    if (text != nullptr) {
        ValueText json(*text);
        dbg_csol->Output("Info string found for filter/effect \"%s\":\n%s\n", name, json.c_str());
        info->SetupFromJson(json.c_str());
    } else {
        info->m_pName = QFStrDup(name);
        info->m_pDisplayName = QFStrDup(name);
        // With no info text the name decides the kind. "_effect_rain" becomes kind 2 with the
        // constructor script "_effect_rain", while "_filter_blur" becomes kind 1 with the shader
        // "_filter_blur_shader".
        if (!StartsWith(name, "effect_") && !StartsWith(name, "_effect_")) {
            info->m_kind = 1;
            info->m_pImplementationName = QFStrDup((std::string(name) + "_shader").c_str());
        } else {
            info->m_kind = 2;
            info->m_pImplementationName = QFStrDup(name);
        }
    }
    EffectInfo* filed = info.release();
    EffectInfo_Add(name, filed);
    return filed;
}

void EffectsManager::AddEffectInfo(const char* name, const char* json)
{
    std::unique_ptr<EffectInfo> info(new EffectInfo());
    // The text is parsed before anything is filed, so a description that raises an error never
    // reaches the table and is freed by the unique_ptr.
    info->SetupFromJson(json);
    EffectInfo_Add(name, info.release());
}

EffectInstance* EffectsManager::CreateNewEffectInstance(const char* name, bool)
{
    if (name == nullptr) return nullptr;
    EffectInfo* info = GetEffectInfo(name);
    QFObjectBase* effect = nullptr;
    if (info->m_kind == 1) {
        // A missing implementation name and an unknown shader both end as a null shader, and the
        // function returns before any object has been made.
        const int32_t index = info->m_pImplementationName != nullptr ? Shader_Find(info->m_pImplementationName) : -1;
        Shader* shader = index >= 0 ? GetShader(index) : nullptr;
        if (shader == nullptr) return nullptr;
        effect = new FilterHost(shader, info);
    } else if (info->m_kind == 2) {
        const int id = info->m_pImplementationName != nullptr ? Script_Find_Id(info->m_pImplementationName) : -1;
        if (id < 0) return nullptr;
        RValue made, arg;
        SetUndefined(&made);
        SetReal(&arg, id);
        // The pointer is looked up in the global-object container instead of being read, as the
        // instance may already have been collected. In that case the constructor runs with a null
        // self and other.
        CInstance* self = IsGlobalObject(m_pScriptInstance) ? m_pScriptInstance : nullptr;
        F_JSNewTWSObject(made, self, self, 1, &arg);
        if (made.Kind() != VALUE_OBJECT || made.pObj == nullptr) {
            FREE_RValue(&made);
            return nullptr;
        }
        effect = made.pObj;
        QFObjectBase* dispose = JS_SetupFunction(DisposeScriptEffect, 0, false);
        effect->Add("@@Dispose@@", dispose, 0);
        DeterminePotentialRoot(effect, dispose);
    } else {
        return nullptr;
    }
    auto* instance = new EffectInstance(effect, info);
    // Defaults go in first and the single-layer flag is set to 0 after them. SetupLayerEffect then
    // writes a layer's own parameters and flag over these, so the order of the calls matters.
    instance->SetDefaultValues();
    SetAffectsSingleLayer(instance, 0);
    return instance;
}

// ---------------------------------------------------------------- rooms and layers

void EffectsManager::SetupLayerEffect(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr) return;
    // A described effect is put on the layer whatever the layer holds already. The path by layer
    // name further down is more careful and leaves an existing effect alone.
    if (const CLayerEffectInfo* described = layer->m_pInitialEffectInfo) {
        EffectInstance* instance = CreateNewEffectInstance(described->m_pEffectName);
        if (instance == nullptr) return;
        StoreEffect(layer, instance);
        room->AddEffectLayerID(layer->m_id);
        // Only the parameters listed in the layer's description are written; the others keep the
        // defaults from CreateNewEffectInstance.
        for (int32_t i = 0; i < described->m_numParams; ++i) {
            const CLayerEffectParam& p = described->m_pParams[i];
            instance->SetParam(p.m_pName, p.m_type, p.m_count, p.m_pValues);
        }
        SetAffectsSingleLayer(instance, described->m_bAffectsSingleLayerOnly ? 1 : 0);
        return;
    }
    // Reached only without a description. The effect must still be undefined, so one that was put
    // on the layer earlier is not replaced by one derived from the name.
    if (!IsEffectLayerName(layer->m_pName) || layer->m_effect.Kind() != VALUE_UNDEFINED) return;
    EffectInstance* instance = CreateNewEffectInstance((std::string("_") + layer->m_pName).c_str());
    if (instance == nullptr) return;
    StoreEffect(layer, instance);
    room->AddEffectLayerID(layer->m_id);
    SetAffectsSingleLayer(instance, 0);
}

void EffectsManager::SetupRoomEffects(CRoom* room)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) SetupLayerEffect(room, l);
}

void EffectsManager::SetupEffectInfo()
{
    for (int32_t r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (room == nullptr) continue;
        for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
            if (l->m_pInitialEffectInfo == nullptr) {
                if (!IsEffectLayerName(l->m_pName)) continue;
                // Files the description even if the layer already has an effect, in which case
                // SetupLayerEffect returns without asking for it.
                GetEffectInfo((std::string("_") + l->m_pName).c_str());
            }
            SetupLayerEffect(room, l);
        }
    }
}

void EffectsManager::CleanLayerEffect(CRoom*, CLayer* layer)
{
    if (layer == nullptr) return;
    RValue undefined;
    SetUndefined(&undefined);
    // This takes the effect off the layer but leaves the layer's id in the room's list. The
    // callers here clear that list afterwards, and the step and event loops skip a layer whose
    // value is no effect.
    layer->SetEffect(&undefined);
}

void EffectsManager::CleanRoomEffects(CRoom* room)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    // An id whose layer is gone is harmless here, because CleanLayerEffect returns on a null
    // layer. The list is emptied only after the walk.
    for (int32_t id : room->m_effectLayerIDs) CleanLayerEffect(room, Room_LayerFromID(room, id));
    room->ClearEffectLayerIDs();
}

void EffectsManager::ClearEffectsFromRooms()
{
    for (int32_t r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (room == nullptr) continue;
        for (int32_t id : room->m_effectLayerIDs)
            if (CLayer* layer = Room_LayerFromID(room, id)) CleanLayerEffect(room, layer);
        room->ClearEffectLayerIDs();
    }
}

void EffectsManager::Init()
{
    if (m_initialised) return;
    // Checked without reading it: the collector may have freed it with the game's objects.
    if (IsGlobalObject(m_pScriptInstance)) RemoveGlobalObject(m_pScriptInstance);
    // The instance must exist and be registered before SetupEffectInfo, which may run constructor
    // scripts that take it as self.
    m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    AddGlobalObject(m_pScriptInstance);
    SetupEffectInfo();
    m_initialised = true;
}

void EffectsManager::Clean()
{
    ClearEffectsFromRooms();
    if (IsGlobalObject(m_pScriptInstance)) RemoveGlobalObject(m_pScriptInstance);
    m_pScriptInstance = nullptr;
    // Surfaces are freed whether or not they are marked in use. The frame counter is not reset, so
    // it keeps rising across games.
    for (const TempSurface& t : m_tempSurfaces) GR_Surface_Free(t.surface, false);
    m_tempSurfaces.clear();
    m_tempSurfaces.shrink_to_fit();
    m_initialised = false;
}

// ---------------------------------------------------------------- each step

void EffectsManager::StepEffectsForRoom(CRoom* room)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    // A step may change the list (a layer destroyed, an effect put on another layer,
    // which grows it): walk a copy.
    const std::vector<int32_t> ids = room->m_effectLayerIDs;
    for (int32_t id : ids) {
        CLayer* layer = Room_LayerFromID(room, id);
        if (layer == nullptr) continue;
        // A requested change of the enabled state takes effect only here, and it is copied before
        // the visibility test so that hidden layers follow it too.
        layer->m_effectEnabled = layer->m_effectToBeEnabled;
        if (!layer->m_visible || !layer->m_effectEnabled) continue;
        EffectInstance* instance = InstanceOf(&layer->m_effect);
        // One instance may sit on several layers but steps once per frame. At counter 7 the first
        // layer marks it 7 and the second finds 7 and skips it. A new instance holds -1, which the
        // counter, starting at 0, does not match.
        if (instance == nullptr || instance->m_lastStepped == m_frameCounter) continue;
        instance->m_lastStepped = m_frameCounter;
        CallObjectFunc(instance->m_pEffectObj, "step", 0, nullptr);
    }
    CleanupOldTempSurfaces();
    ++m_frameCounter;
}

void EffectsManager::ExecuteEffectEventsForRoom(const char* method, CRoom* room, bool visibleOnly)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    // A method may put effects on more layers, which grows the list: walk a copy.
    const std::vector<int32_t> ids = room->m_effectLayerIDs;
    for (int32_t id : ids) {
        CLayer* layer = Room_LayerFromID(room, id);
        // The enabled state is not looked at here, and there is no once-per-frame guard: an
        // instance on two layers gets the method called twice.
        if (layer == nullptr || (visibleOnly && !layer->m_visible)) continue;
        if (EffectInstance* instance = InstanceOf(&layer->m_effect)) CallObjectFunc(instance->m_pEffectObj, method, 0, nullptr);
    }
}

bool EffectsManager::IsRValueAnEffect(const RValue* value) const
{
    return value != nullptr && value->Kind() == VALUE_OBJECT && value->pObj != nullptr &&
           value->pObj->m_kind == OBJECT_KIND_EFFECT_INSTANCE;
}

QFObjectBase* EffectsManager::GetEffectFromRValue(const RValue* value) const
{
    EffectInstance* instance = InstanceOf(value);
    return instance != nullptr ? instance->m_pEffectObj : nullptr;
}

// ---------------------------------------------------------------- temporary surfaces

int32_t EffectsManager::AcquireTempSurface(int width, int height)
{
    // Only an exact match in size is reused. The surface is checked for existence because a record
    // can outlast it; such a record is passed over here and dropped by CleanupOldTempSurfaces.
    for (TempSurface& t : m_tempSurfaces)
        if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
            t.inUse = true;
            return t.surface;
        }
    const int32_t surface = GR_Surface_Create(width, height, -1, 6);
    m_tempSurfaces.push_back({width, height, surface, -1, true});
    return surface;
}

void EffectsManager::ReleaseTempSurface(int32_t surface)
{
    for (TempSurface& t : m_tempSurfaces) {
        if (t.surface != surface) continue;
        // A second release is only reported. It still renews lastRelease, which keeps the surface
        // in the pool longer. An id that is not in the pool is ignored without a message.
        if (!t.inUse) dbg_csol->Output("Releasing temporary surface %d that is not in use\n", surface);
        t.inUse = false;
        t.lastRelease = m_frameCounter;
    }
}

void EffectsManager::CleanupOldTempSurfaces()
{
    for (size_t i = 0; i < m_tempSurfaces.size();) {
        TempSurface& t = m_tempSurfaces[i];
        // An idle surface outlives two cleanups: released at counter 10, it is kept at 10 and 11
        // and freed at 12. A filter that borrows the same size every frame thus gets its surface
        // back instead of a new one. A record whose surface no longer exists goes even while in
        // use.
        const bool keep = (t.inUse || m_frameCounter - t.lastRelease <= 1) && GR_Surface_Exists(t.surface);
        if (keep) {
            ++i;
            continue;
        }
        GR_Surface_Free(t.surface, false);
        // The last record fills the gap and i stays put, so the moved record is examined next. If
        // the freed record was itself the last, it is assigned to itself and then popped.
        t = m_tempSurfaces.back();
        m_tempSurfaces.pop_back();
    }
}

int32_t EffectsManager::FrameCounter() const { return m_frameCounter; }
int32_t EffectsManager::TempSurfaceCount() const { return int32_t(m_tempSurfaces.size()); }

// ---------------------------------------------------------------- effect object members

RValue* GetObjectVar(QFObjectBase* obj, const char* name, bool* found)
{
    // Membership is asked first, so found is true exactly when a pointer is returned, and it is
    // written on every path, including a null object or name.
    RValue* value = obj != nullptr && name != nullptr && obj->HasValue(name) ? obj->FindValue(name) : nullptr;
    if (found != nullptr) *found = value != nullptr;
    return value;
}

void GetObjectVar(RValue& out, QFObjectBase* obj, const char* name)
{
    FREE_RValue(&out);
    SetUndefined(&out);
    if (RValue* value = GetObjectVar(obj, name, nullptr)) COPY_RValue(&out, value);
}

int32_t GetObjectInt(QFObjectBase* obj, const char* name, int32_t fallback, bool* found)
{
    RValue* value = GetObjectVar(obj, name, found);
    // The fallback stands in only for a missing member. A member of another type still goes
    // through QFGetInt32, and the fallback is not used for it.
    return value != nullptr ? QFGetInt32(value, 0) : fallback;
}

float GetObjectFloat(QFObjectBase* obj, const char* name, float fallback, bool* found)
{
    RValue* value = GetObjectVar(obj, name, found);
    return value != nullptr ? QFGetFloat(value, 0) : fallback;
}

const char* GetObjectString(QFObjectBase* obj, const char* name, const char*, bool* found)
{
    RValue* value = GetObjectVar(obj, name, found);
    return value != nullptr ? QFGetString(value, 0) : nullptr;
}

RefDynamicArrayOfRValue* GetObjectArray(QFObjectBase* obj, const char* name, bool* found)
{
    RValue* value = GetObjectVar(obj, name, found);
    // found tells of the member, not of its type: a member holding a number gives found true and a
    // null result.
    return value != nullptr && value->Kind() == VALUE_ARRAY ? value->pArray : nullptr;
}
