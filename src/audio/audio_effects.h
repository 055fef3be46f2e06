// Audio effects as scripts see them: collected objects holding an effect type's
// parameters. Each bus slot (or EQ) that takes one gets its own engine instance
// made from the current values; later changes are clamped, stored and sent to
// every instance. The EQ holds eight band objects of the filter types.
//
// Relies on: the object model and collector (core), the engine (qfal.h), the
// runner's check policy (audio_main.h), the bus objects (audio_bus.h).
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/engine/qfal.h"

class AudioEffectStruct : public QFObjectBase {
public:
    // Null for a type outside 0-11. init may be null (every parameter takes its start value).
    static AudioEffectStruct* Create(QFAL_EffectType type, QFObjectBase* init);
    ~AudioEffectStruct() override;
    AudioEffectStruct(const AudioEffectStruct&) = delete;
    AudioEffectStruct& operator=(const AudioEffectStruct&) = delete;

    virtual int32_t CreateInstance();
    void DestroyInstance(int32_t handle);
    void SetParam(int index, double value);
    const ParamDescriptor* GetParamDescriptors() const;
    int GetParamCount() const;
    std::vector<double>& GetParams() { return m_params; }
    double GetParam(int index) const { return m_params[static_cast<size_t>(index)]; }
    QFAL_EffectType GetType() const { return m_type; }
    const std::vector<int32_t>& GetInstances() const { return m_instances; }

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

protected:
    explicit AudioEffectStruct(QFAL_EffectType type);
    void InitParams(QFObjectBase* init);

    QFAL_EffectType m_type;
    std::vector<double> m_params;
    std::vector<int32_t> m_instances;             // engine handles, one per placement
};

// One class per effect type, each made from its optional init struct.
#define TW_EFFECT_STRUCT(Name, type)                                                                            \
    class Name : public AudioEffectStruct {                                                                     \
    public:                                                                                                     \
        explicit Name(QFObjectBase* init) : AudioEffectStruct(type) { InitParams(init); }                      \
    };
TW_EFFECT_STRUCT(BitcrusherEffectStruct, QFAL_EFFECT_BITCRUSHER)
TW_EFFECT_STRUCT(DelayEffectStruct, QFAL_EFFECT_DELAY)
TW_EFFECT_STRUCT(GainEffectStruct, QFAL_EFFECT_GAIN)
TW_EFFECT_STRUCT(HPF2EffectStruct, QFAL_EFFECT_HPF2)
TW_EFFECT_STRUCT(LPF2EffectStruct, QFAL_EFFECT_LPF2)
TW_EFFECT_STRUCT(Reverb1EffectStruct, QFAL_EFFECT_REVERB1)
TW_EFFECT_STRUCT(TremoloEffectStruct, QFAL_EFFECT_TREMOLO)
TW_EFFECT_STRUCT(PeakEQEffectStruct, QFAL_EFFECT_PEAKEQ)
TW_EFFECT_STRUCT(HiShelfEffectStruct, QFAL_EFFECT_HISHELF)
TW_EFFECT_STRUCT(LoShelfEffectStruct, QFAL_EFFECT_LOSHELF)
TW_EFFECT_STRUCT(CompressorEffectStruct, QFAL_EFFECT_COMPRESSOR)
#undef TW_EFFECT_STRUCT

// The EQ's bands by the engine's band number: low cut first, eight in all.
constexpr int QFAL_EQ_LOCUT = 0;
constexpr int QFAL_EQ_NUM_BANDS = 8;

class EQEffectStruct : public AudioEffectStruct {
public:
    static constexpr int kBands = QFAL_EQ_NUM_BANDS;
    explicit EQEffectStruct(QFObjectBase* init);
    int32_t CreateInstance() override;
    AudioEffectStruct* GetBand(int band) const;
    bool Mark4GC(uint32_t* map, int count) override;

private:
    AudioEffectStruct* m_bands[kBands] = {};
};

// The script accessors of a type's property, by name; null for a name the type lacks.
PFUNC_PROPERTY AudioEffect_PropertyGetter(QFAL_EffectType type, const char* name);
PFUNC_PROPERTY AudioEffect_PropertySetter(QFAL_EffectType type, const char* name);

class AudioEffectStructManager {
public:
    static AudioEffectStruct* CreateStruct(QFAL_EffectType type, QFObjectBase* init);
    static std::vector<AudioEffectStruct*> fx_structs;   // live objects made here, creation order
};
