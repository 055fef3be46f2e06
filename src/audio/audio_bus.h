// Audio buses as scripts see them: collected objects that mirror one engine bus
// each by its handle, with the properties "bypass", "gain" and "effects" (eight
// effect slots); the manager keeps the main bus and finds a bus by handle.
//
// Relies on: the object model and collector (core), the runner's audio entries
// (audio_sounds.h), the effect objects (audio_effects.h).
// Engine calls of a bus freed by the collector are handed to the main thread
// (Audio_ReleaseCollected), because the collector may free on its own thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/object_base.h"

constexpr int32_t OBJECT_KIND_AUDIO_BUS = 26;
constexpr int32_t OBJECT_KIND_AUDIO_EFFECT = 27;

class AudioEffectStruct;

// One parameter of a bus or an effect: its clamp, start value and integer rule.
struct ParamDescriptor {
    const char* name;
    double minimum;
    double maximum;
    double def;
    bool integer;                                 // floored after clamping
};

// Clamps into [minimum, maximum] (a NaN takes the minimum), then floors integer rows.
double ClampToDescriptor(const ParamDescriptor& row, double value);

class AudioBusStruct : public QFObjectBase {
public:
    explicit AudioBusStruct(int32_t handle);
    ~AudioBusStruct() override;
    AudioBusStruct(const AudioBusStruct&) = delete;
    AudioBusStruct& operator=(const AudioBusStruct&) = delete;

    void SetParam(int index, double value);
    static const ParamDescriptor* GetParamDescriptors();
    std::vector<double>& GetParams() { return m_params; }
    int32_t GetHandle() const { return m_handle; }
    AudioEffectStruct* GetEffect(int slot) const;
    void SetEffect(int slot, AudioEffectStruct* effect);

    bool Mark4GC(uint32_t* map, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

private:
    int32_t m_handle;
    std::vector<double> m_params{0.0, 1.0};       // bypass, gain: the values last written
    AudioEffectStruct* m_effects[8] = {};
};

class AudioBusStructManager {
public:
    // Makes the main bus's object (kept alive as a global object of the collector).
    static void Init();
    // The main bus's object; made on first use while audio runs, null otherwise.
    static AudioBusStruct* GetMainBusStruct();
    static AudioBusStruct* CreateStruct();        // with a new engine bus; null when refused
    static AudioBusStruct* GetStruct(int32_t handle);
    static void DestroyStruct(int32_t handle);
};

// Engine calls that collected objects could not make where they were freed: run
// them now (main thread). The audio tick and shut-down call this.
void Audio_ReleaseCollected();
// Queues a bus handle (bus true) or an effect handle to be freed by Audio_ReleaseCollected.
void Audio_DeferEngineFree(bool bus, int32_t handle);

// The script properties of a bus.
void AudioBus_prop_GetBypass(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
void AudioBus_prop_SetBypass(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
void AudioBus_prop_GetGain(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
void AudioBus_prop_SetGain(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
void AudioBus_prop_GetEffects(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
void AudioBus_prop_SetEffects(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);
