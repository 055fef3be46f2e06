// Audio bus objects and their manager; the hand-over of engine calls from
// objects the collector freed.
#include "audio/audio_bus.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

#include "audio/audio_effects.h"
#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "core/tw_assert.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"

namespace {

QFObjectBase* s_prototype = nullptr;              // "AudioBusPrototype", kept by the global container
// Trusted only while the global container still holds it: a shut-down frees every object.
AudioBusStruct* s_mainBus = nullptr;

// The handle map is reached from the collector thread through destructors.
std::mutex s_mapLock;
// Plain pointers without ownership: erasing an entry does not delete the bus. The main bus is
// never entered here, which is why GetStruct checks it separately.
std::unordered_map<int32_t, AudioBusStruct*> s_map;

std::mutex s_deferredLock;
std::vector<std::pair<bool, int32_t>> s_deferred;   // (is a bus, engine handle)

// The row number doubles as the index into the bus's stored parameters and, through the cast in
// SetParam, as the engine's parameter number. The property setters also use rows 0 and 1 directly,
// so reordering the rows would send values to the wrong parameter.
const ParamDescriptor kBusParams[] = {
    {"bypass", 0.0, 1.0, 0.0, true},
    {"gain", 0.0, std::numeric_limits<double>::max(), 1.0, false},
};

const PropListEntry kProperties[] = {
    {"bypass", AudioBus_prop_GetBypass, AudioBus_prop_SetBypass},
    {"gain", AudioBus_prop_GetGain, AudioBus_prop_SetGain},
    {"effects", AudioBus_prop_GetEffects, AudioBus_prop_SetEffects},
};

// Turns a script's self into a bus, or null when it is missing or of another kind. The accessors
// below then return without touching their result.
AudioBusStruct* Bus(QFObjectBase* self)
{
    return self != nullptr && self->m_kind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(self) : nullptr;
}

// The array index an accessor was called with; ARRAY_INDEX_NO_INDEX for none.
int32_t IndexOf(int argc, RValue** args, int i)
{
    if (argc <= i || args[i] == nullptr) return ARRAY_INDEX_NO_INDEX;
    const RValue* index = args[i];
    return index->Kind() == VALUE_INT64 ? int32_t(index->v64) : QFGetInt32(const_cast<RValue*>(index), 0);
}

void EffectValue(RValue* out, AudioEffectStruct* effect)
{
    // An empty slot reads as undefined, the same value SetEffects accepts to empty one, so a value
    // read from a slot can be written back as it is.
    if (effect == nullptr) {
        SetUndefined(out);
        return;
    }
    out->pObj = effect;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

bool MainBusAlive() { return s_mainBus != nullptr && IsGlobalObject(s_mainBus); }

} // namespace

double ClampToDescriptor(const ParamDescriptor& row, double value)
{
    // The operand order carries the NaN case: a comparison with NaN is false, so it passes this
    // line and the next one picks the minimum. Writing the next test as v < minimum would let it
    // through. For the integer row bypass, 5 becomes 1 and 0.7 is floored to 0.
    double v = row.maximum < value ? row.maximum : value;
    v = row.minimum < v ? v : row.minimum;        // a NaN takes the minimum
    return row.integer ? std::floor(v) : v;
}

// ---- deferred engine calls ------------------------------------------------------------------------

void Audio_DeferEngineFree(bool bus, int32_t handle)
{
    // Only notes the handle and makes no engine call, so a destructor on the collector thread can
    // use it. The free itself happens at the next Audio_ReleaseCollected.
    std::lock_guard<std::mutex> guard(s_deferredLock);
    s_deferred.emplace_back(bus, handle);
}

void Audio_ReleaseCollected()
{
    std::vector<std::pair<bool, int32_t>> work;
    {
        // Takes the whole list in one swap and lets go of the lock before any engine call, so
        // threads that queue handles do not wait for the engine. Whatever they add meanwhile is
        // left for the next call.
        std::lock_guard<std::mutex> guard(s_deferredLock);
        work.swap(s_deferred);
    }
    // The list has been emptied by now, so when the audio state is not 1 the collected handles are
    // dropped and not kept for a later engine.
    if (work.empty() || g_AudioState != 1) return;
    for (const auto& [bus, handle] : work) {
        if (bus) CheckQFAL(QFAL_BusFree(handle));
        else QFAL_EffectFree(handle);             // results ignored, as for any effect free
    }
}

// ---- the object ---------------------------------------------------------------------------------

AudioBusStruct::AudioBusStruct(int32_t handle) : QFObjectBase(0, 0xFFFFFF), m_handle(handle)
{
    TakeSlot();
    m_kind = OBJECT_KIND_AUDIO_BUS;
    // The shared prototype carries the bypass, gain and effects accessors. Before the instance
    // table exists the bus gets only its class name.
    if (Code_Variable_InstanceTableExists())
        JS_SharedPrototypeObjectConstructor(this, &s_prototype, "AudioBus", "AudioBusPrototype", kProperties,
                                            int(std::size(kProperties)));
    else
        m_class = "AudioBus";
}

AudioBusStruct::~AudioBusStruct()
{
    // Runs while the members are still intact, since Audio_BusDestroy is handed the object itself.
    // Clearing s_mainBus afterwards keeps later lookups from reaching a deleted bus.
    Audio_BusDestroy(this);
    if (this == s_mainBus) s_mainBus = nullptr;
}

const ParamDescriptor* AudioBusStruct::GetParamDescriptors() { return kBusParams; }

void AudioBusStruct::SetParam(int index, double value)
{
    // An index outside the two rows is ignored without an error. For a valid one the clamped
    // value, not the caller's, goes both into the object and to the engine, so the two agree.
    if (index < 0 || index > 1) return;
    double v = ClampToDescriptor(kBusParams[index], value);
    m_params[static_cast<size_t>(index)] = v;
    Audio_BusSetParameter(this, static_cast<QFAL_BusParameter>(index), v);
}

AudioEffectStruct* AudioBusStruct::GetEffect(int slot) const
{
    // The cast turns a negative slot into a very large number, so one comparison covers both ends
    // of 0 to 7.
    return static_cast<unsigned>(slot) < 8 ? m_effects[slot] : nullptr;
}

// The old effect is detached from the engine slot first and its instance destroyed after that, so
// the engine slot does not name a destroyed effect. Then the new one gets its own instance.
// Setting the same effect again goes through all of this and ends with a fresh instance; a null
// effect stops after the clearing.
void AudioBusStruct::SetEffect(int slot, AudioEffectStruct* effect)
{
    if (static_cast<unsigned>(slot) > 7) return;
    int32_t current = -1;
    CheckQFAL(QFAL_BusGetEffect(m_handle, slot, &current));
    if (current != -1) {
        CheckQFAL(QFAL_BusClearEffect(m_handle, slot));
        // The engine slot and the object slot change together: a held engine effect
        // without its object is a bug here.
        AudioEffectStruct* currentFxStruct = m_effects[slot];
        if (currentFxStruct == nullptr) TWAssertFailed("currentFxStruct != nullptr", __FILE__, __LINE__);
        currentFxStruct->DestroyInstance(current);
    }
    m_effects[slot] = effect;
    if (effect == nullptr) return;
    DeterminePotentialRoot(this, effect);
    int32_t id = effect->CreateInstance();
    QFAL_BusSetEffect(m_handle, slot, id);
}

bool AudioBusStruct::Mark4GC(uint32_t* map, int count)
{
    // When the base returns false the effects are not visited. Otherwise each held effect is
    // reported as referenced by this bus; an effect left out here could be collected while its
    // slot still points to it.
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (AudioEffectStruct* effect : m_effects)
        if (effect != nullptr) AddGCRefObj(effect, false, this);
    return true;
}

void AudioBusStruct::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void AudioBusStruct::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

// ---- the manager --------------------------------------------------------------------------------

void AudioBusStructManager::Init()
{
    // Cleared first, so that without a global container there is no main bus and GetMainBusStruct
    // returns null. When audio is not running the object is still created, with handle 0.
    s_mainBus = nullptr;
    if (g_pGCObjectContainer == nullptr) return;
    int32_t handle = 0;
    // A later engine of the process has a main bus whose handle is not 0.
    if (g_AudioState == 1) QFAL_BusGetMain(&handle);
    auto* bus = new AudioBusStruct(handle);
    AddGlobalObject(bus);
    s_mainBus = bus;
}

AudioBusStruct* AudioBusStructManager::GetMainBusStruct() { return MainBusAlive() ? s_mainBus : nullptr; }

AudioBusStruct* AudioBusStructManager::CreateStruct()
{
    int32_t handle = -1;
    // No object is made when the engine refuses a bus, so callers must expect null. On success the
    // object is built before the map lock is taken, and the lock covers only the check and the
    // entry.
    if (CheckQFAL(QFAL_BusCreate(&handle)) != QFAL_SUCCESS) return nullptr;
    auto* bus = new AudioBusStruct(handle);
    std::lock_guard<std::mutex> guard(s_mapLock);
    // Engine handles are never handed out twice while their bus object lives.
    if (s_map.find(handle) != s_map.end()) TWAssertFailed("map.find(handle) == map.end()", __FILE__, __LINE__);
    s_map[handle] = bus;
    return bus;
}

AudioBusStruct* AudioBusStructManager::GetStruct(int32_t handle)
{
    if (MainBusAlive() && s_mainBus->GetHandle() == handle) return s_mainBus;
    std::lock_guard<std::mutex> guard(s_mapLock);
    auto it = s_map.find(handle);
    return it == s_map.end() ? nullptr : it->second;
}

// Forgets the mapping only; neither the object nor the engine bus is freed here. A handle that is
// not in the map is ignored.
void AudioBusStructManager::DestroyStruct(int32_t handle)
{
    std::lock_guard<std::mutex> guard(s_mapLock);
    s_map.erase(handle);
}

// ---- properties ---------------------------------------------------------------------------------

void AudioBus_prop_GetBypass(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    AudioBusStruct* bus = Bus(self);
    if (bus == nullptr) return;
    result->val = Audio_BusGetParameter(bus, QFAL_BUS_BYPASS) != 0.0 ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

void AudioBus_prop_SetBypass(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    AudioBusStruct* bus = Bus(self);
    if (bus == nullptr || argc < 1 || args[0] == nullptr) return;
    double v = ClampToDescriptor(kBusParams[0], BOOL_RValue(args[0]) ? 1.0 : 0.0);
    bus->GetParams()[0] = v;
    Audio_BusSetParameter(bus, QFAL_BUS_BYPASS, v);
}

void AudioBus_prop_GetGain(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    if (AudioBusStruct* bus = Bus(self)) SetReal(result, Audio_BusGetParameter(bus, QFAL_BUS_GAIN));
}

void AudioBus_prop_SetGain(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    AudioBusStruct* bus = Bus(self);
    if (bus == nullptr || argc < 1 || args[0] == nullptr) return;
    double v = ClampToDescriptor(kBusParams[1], REAL_RValue(args[0]));
    bus->GetParams()[1] = v;
    Audio_BusSetParameter(bus, QFAL_BUS_GAIN, v);
}

void AudioBus_prop_GetEffects(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    AudioBusStruct* bus = Bus(self);
    if (bus == nullptr) return;
    const int32_t index = IndexOf(argc, args, 0);
    // A read without an index builds a new array of the 8 slots on each call. It is a snapshot:
    // changing its elements does not change the bus, which takes effects only through an indexed
    // write.
    if (index == ARRAY_INDEX_NO_INDEX) {
        MakeArrayValue(result, nullptr);
        ResizeArray(result->pArray, 8);
        for (int i = 0; i < 8; ++i) EffectValue(&result->pArray->m_Array[i], bus->GetEffect(i));
        return;
    }
    if (index > 7) {
        QFError("Invalid index %d for array of size %d.", index, 8);
        return;
    }
    EffectValue(result, bus->GetEffect(index));
}

void AudioBus_prop_SetEffects(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    AudioBusStruct* bus = Bus(self);
    if (bus == nullptr || argc < 1 || args[0] == nullptr) return;
    // The index is the second argument here, because a setter gets the new value first; the getter
    // finds it at 0.
    const int32_t index = IndexOf(argc, args, 1);
    if (index == ARRAY_INDEX_NO_INDEX) {
        QFError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return;
    }
    if (index > 7) {
        QFError("Invalid index %d for array of size %d.", index, 8);
        return;
    }
    const RValue& value = *args[0];
    // Stays null for undefined, and SetEffect then empties the slot. Any other value that is not
    // an audio effect object, a null object pointer included, ends in the error below and leaves
    // the slot as it was.
    AudioEffectStruct* effect = nullptr;
    if (value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_AUDIO_EFFECT)
        effect = static_cast<AudioEffectStruct*>(value.pObj);
    else if (value.Kind() != VALUE_UNDEFINED) {
        QFError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
        return;
    }
    bus->SetEffect(index, effect);
}
