// Audio effect objects: the parameter tables of the twelve types, construction
// from an optional struct of initial values, the per-placement engine instances,
// the EQ's eight band objects, and the script properties.
#include "audio/audio_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "core/tw_assert.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"

// Keeps the script-visible parameters of audio effects and passes them on to the engine.
// Everything is looked up by effect type: kTypes gives the parameter rows, kTypeRows the matching
// accessors, and a row number means the same parameter in the table, in m_params and in the engine
// call. A script write goes through a property setter to SetParam, which clamps, stores and
// forwards the value to the object's engine instances. CreateInstance starts a new instance from
// the stored values, so parameters are set before placement or after it with the same result. Only
// objects made through the manager enter fx_structs, which is changed under s_fxLock.
std::vector<AudioEffectStruct*> AudioEffectStructManager::fx_structs;

namespace {

// Stands for "no upper limit" in the tables while keeping stored values finite: an infinite gain
// is clamped to this number.
constexpr double kLargest = std::numeric_limits<double>::max();

// ---- the parameter tables -------------------------------------------------------------------------

#define TW_BYPASS {"bypass", 0, 1, 0, true}
// Row order is a contract: bypass is row 0 in each table, and the other positions are repeated as
// numbers in the TW_EFFECT_ROW lines and by position in the accessor arrays. Moving a row here
// without changing those makes a property read or write its neighbour. Integer rows are floored,
// so a factor of 7.9 is stored as 7.
const ParamDescriptor kBitcrusher[] = {TW_BYPASS, {"gain", 0, kLargest, 1, false}, {"factor", 1, 100, 20, true},
                                       {"resolution", 2, 16, 8, true}, {"mix", 0, 1, 0.8, false}};
const ParamDescriptor kDelay[] = {TW_BYPASS, {"time", 0, 5, 0.2, false}, {"feedback", 0, 1, 0.5, false},
                                  {"mix", 0, 1, 0.35, false}};
const ParamDescriptor kGain[] = {TW_BYPASS, {"gain", 0, kLargest, 0.5, false}};
// The 10 to 21600 range of row 1 is not what SetParam applies: for types flagged in kTypes it uses
// 10 and 0.45 times the device rate. 21600 is that limit at 48000 Hz. The start value in the row
// is still used.
const ParamDescriptor kHPF2[] = {TW_BYPASS, {"cutoff", 10, 21600, 1500, false}, {"q", 1, 100, 1.5, false}};
// The maximum of row 1 is also read directly by the EQ constructor, as the cutoff of a high-cut
// band that got no struct of its own.
const ParamDescriptor kLPF2[] = {TW_BYPASS, {"cutoff", 10, 21600, 500, false}, {"q", 1, 100, 1.5, false}};
const ParamDescriptor kReverb1[] = {TW_BYPASS, {"size", 0, 1, 0.7, false}, {"damp", 0, 1, 0.1, false},
                                    {"mix", 0, 1, 0.35, false}};
const ParamDescriptor kTremolo[] = {TW_BYPASS, {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1, false},
                                    {"offset", 0, 1, 0, false}, {"shape", 0, 4, 0, true}};
// The gain minimum is above zero, so a script writing 0 to a peak or shelf band stores 1e-06
// instead.
const ParamDescriptor kPeakEQ[] = {TW_BYPASS, {"freq", 10, 21600, 1500, false}, {"q", 1, 100, 1, false},
                                   {"gain", 1e-06, kLargest, 0.01, false}};
const ParamDescriptor kHiShelf[] = {TW_BYPASS, {"freq", 10, 21600, 5000, false}, {"q", 1, 100, 1, false},
                                    {"gain", 1e-06, kLargest, 0.01, false}};
const ParamDescriptor kLoShelf[] = {TW_BYPASS, {"freq", 10, 21600, 500, false}, {"q", 1, 100, 1, false},
                                    {"gain", 1e-06, kLargest, 0.01, false}};
// The EQ's own parameters end at bypass; its bands are separate objects with their own rows.
// GetParamCount is therefore 1, and the band properties cannot be derived from this table.
const ParamDescriptor kEQ[] = {TW_BYPASS};
// The names here are the ones scripts and init structs use, so it is "ingain" and "outgain" there,
// although the accessor functions say InputGain and OutputGain.
const ParamDescriptor kCompressor[] = {TW_BYPASS,
                                       {"ingain", 0, kLargest, 1, false},
                                       {"threshold", 0.001, 1, 0.125, false},
                                       {"ratio", 1, kLargest, 4, false},
                                       {"attack", 0.001, 0.1, 0.05, false},
                                       {"release", 0.01, 1, 0.25, false},
                                       {"outgain", 0, kLargest, 1, false}};
#undef TW_BYPASS

struct TypeInfo {
    // Also the class name set directly when an object is made before the instance table exists.
    const char* className;
    const char* protoName;
    const ParamDescriptor* rows;
    // Sets the size of m_params as well as the bound in SetParam and the property accessors, so it
    // has to equal the length of rows; TW_TYPE takes it from the array itself.
    int count;
    bool rateLimitedRow1;                         // row 1 is a frequency clamped to 0.45 x the device rate
};

#define TW_TYPE(cls, rows, limited) {cls, cls "Prototype", rows, int(std::size(rows)), limited}
// Indexed directly by the effect type, so the order has to follow the engine's type numbers, and
// kTypeRows has to keep the same order. TW_TYPE joins string literals: "DelayEffect" also yields
// the prototype name "DelayEffectPrototype".
const TypeInfo kTypes[12] = {
    TW_TYPE("BitcrusherEffect", kBitcrusher, false), TW_TYPE("DelayEffect", kDelay, false),
    TW_TYPE("GainEffect", kGain, false),             TW_TYPE("HPF2Effect", kHPF2, true),
    TW_TYPE("LPF2Effect", kLPF2, true),              TW_TYPE("Reverb1Effect", kReverb1, false),
    TW_TYPE("TremoloEffect", kTremolo, false),       TW_TYPE("PeakEQEffect", kPeakEQ, true),
    TW_TYPE("HiShelfEffect", kHiShelf, true),        TW_TYPE("LoShelfEffect", kLoShelf, true),
    TW_TYPE("EQEffect", kEQ, false),                 TW_TYPE("CompressorEffect", kCompressor, false),
};
#undef TW_TYPE

// One cell per type, handed by address to the prototype constructor, so that objects of the same
// type share a prototype.
QFObjectBase* s_prototypes[12] = {};
std::mutex s_fxLock;                              // fx_structs loses entries on the collector thread

// A band's index links this list with kBandTypes, kEQRows, the constructor's overrides, m_bands
// and the band number given to the engine. Index 6, for example, is "hishelf", a HISHELF effect,
// read by EQ_prop_GetHishelf. Reordering one means reordering all.
const char* const kBandNames[EQEffectStruct::kBands] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
const QFAL_EffectType kBandTypes[EQEffectStruct::kBands] = {
    QFAL_EFFECT_HPF2,   QFAL_EFFECT_LOSHELF, QFAL_EFFECT_PEAKEQ,  QFAL_EFFECT_PEAKEQ,
    QFAL_EFFECT_PEAKEQ, QFAL_EFFECT_PEAKEQ,  QFAL_EFFECT_HISHELF, QFAL_EFFECT_LPF2};

AudioEffectStruct* Effect(QFObjectBase* self)
{
    // The kind is checked before the downcast because a property function can be handed some other
    // object, such as a bus. Callers treat null as "do nothing" and leave the result untouched.
    return self != nullptr && self->m_kind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(self) : nullptr;
}

double ValueAsReal(const RValue* value) { return REAL_RValue(value); }

float GetParamOrDefault(QFObjectBase* init, const char* name, float def)
{
    if (init == nullptr || !JS_HasProperty(init, name)) return def;
    RValue value;
    SetUndefined(&value);
    JS_GetProperty(init, &value, name);
    return static_cast<float>(ValueAsReal(&value));
}

// ---- properties ---------------------------------------------------------------------------------

template <int Row>
void prop_GetParam(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    AudioEffectStruct* fx = Effect(self);
    // GetParam indexes m_params without a check, so the row is tested here. It matters when an
    // accessor of one type meets an object of another: row 3 asked of a gain effect, which has two
    // rows, leaves the result alone.
    if (fx != nullptr && Row < fx->GetParamCount()) SetReal(result, fx->GetParam(Row));
}

template <int Row>
void prop_SetParam(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    AudioEffectStruct* fx = Effect(self);
    if (fx == nullptr || argc < 1 || args[0] == nullptr || Row >= fx->GetParamCount()) return;
    // Narrowed to float like the init values, so the same number gives the same stored value
    // whether it comes from a struct or from a later assignment.
    fx->SetParam(Row, static_cast<float>(ValueAsReal(args[0])));
}

template <int Band>
void prop_GetBand(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    AudioEffectStruct* fx = Effect(self);
    // Every effect type shares one object kind, so the type has to be tested too before casting to
    // the EQ class, the only one with bands.
    if (fx == nullptr || fx->GetType() != QFAL_EFFECT_EQ) return;
    result->pObj = static_cast<EQEffectStruct*>(fx)->GetBand(Band);
    result->flags = 0;
    result->kind = VALUE_OBJECT;
}

} // namespace

// ---- the types' named accessors ----------------------------------------------------------------------

void AudioEffect_prop_GetType(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    AudioEffectStruct* fx = Effect(self);
    if (fx == nullptr) return;
    result->v64 = 0;
    result->v32 = fx->GetType();
    result->flags = 0;
    result->kind = VALUE_INT32;
}

void AudioEffect_prop_GetBypass(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    AudioEffectStruct* fx = Effect(self);
    if (fx == nullptr) return;
    // Reported as a boolean, unlike the other rows, which prop_GetParam returns as reals.
    result->val = fx->GetParam(0) != 0.0 ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

void AudioEffect_prop_SetBypass(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    AudioEffectStruct* fx = Effect(self);
    // Converted with the truth rule rather than the number rule. A bypass given in an init struct
    // is instead read as a number and floored, so 0.7 there ends as 0.
    if (fx != nullptr && argc >= 1 && args[0] != nullptr) fx->SetParam(0, BOOL_RValue(args[0]) ? 1.0 : 0.0);
}

// A parameter row's getter and setter under the names of its type's accessors.
#define TW_EFFECT_ROW(prefix, Name, row)                                                                        \
    void prefix##_prop_Get##Name(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a)               \
    {                                                                                                           \
        prop_GetParam<row>(s, o, r, n, a);                                                                      \
    }                                                                                                           \
    void prefix##_prop_Set##Name(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a)               \
    {                                                                                                           \
        prop_SetParam<row>(s, o, r, n, a);                                                                      \
    }
// The number is the row in the type's parameter table, and nothing checks it against the name.
// Delay Feedback with 2, for instance, reaches kDelay[2], "feedback".
TW_EFFECT_ROW(Bitcrusher, Gain, 1)
TW_EFFECT_ROW(Bitcrusher, Factor, 2)
TW_EFFECT_ROW(Bitcrusher, Resolution, 3)
TW_EFFECT_ROW(Bitcrusher, Mix, 4)
TW_EFFECT_ROW(Delay, Time, 1)
TW_EFFECT_ROW(Delay, Feedback, 2)
TW_EFFECT_ROW(Delay, Mix, 3)
TW_EFFECT_ROW(Gain, Gain, 1)
TW_EFFECT_ROW(HPF2, Cutoff, 1)
TW_EFFECT_ROW(HPF2, Q, 2)
TW_EFFECT_ROW(LPF2, Cutoff, 1)
TW_EFFECT_ROW(LPF2, Q, 2)
TW_EFFECT_ROW(Reverb1, Size, 1)
TW_EFFECT_ROW(Reverb1, Damp, 2)
TW_EFFECT_ROW(Reverb1, Mix, 3)
TW_EFFECT_ROW(Tremolo, Rate, 1)
TW_EFFECT_ROW(Tremolo, Intensity, 2)
TW_EFFECT_ROW(Tremolo, Offset, 3)
TW_EFFECT_ROW(Tremolo, Shape, 4)
TW_EFFECT_ROW(PeakEQ, Freq, 1)
TW_EFFECT_ROW(PeakEQ, Q, 2)
TW_EFFECT_ROW(PeakEQ, Gain, 3)
TW_EFFECT_ROW(HiShelf, Freq, 1)
TW_EFFECT_ROW(HiShelf, Q, 2)
TW_EFFECT_ROW(HiShelf, Gain, 3)
TW_EFFECT_ROW(LoShelf, Freq, 1)
TW_EFFECT_ROW(LoShelf, Q, 2)
TW_EFFECT_ROW(LoShelf, Gain, 3)
TW_EFFECT_ROW(Compressor, InputGain, 1)
TW_EFFECT_ROW(Compressor, Threshold, 2)
TW_EFFECT_ROW(Compressor, Ratio, 3)
TW_EFFECT_ROW(Compressor, Attack, 4)
TW_EFFECT_ROW(Compressor, Release, 5)
TW_EFFECT_ROW(Compressor, OutputGain, 6)
#undef TW_EFFECT_ROW

void EQ_prop_GetLocut(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<0>(s, o, r, n, a); }
// The template argument is the band's index in kBandNames, so 1 returns the low shelf object
// itself, whose own properties the script then changes.
void EQ_prop_GetLoshelf(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<1>(s, o, r, n, a); }
void EQ_prop_GetEQ1(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<2>(s, o, r, n, a); }
void EQ_prop_GetEQ2(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<3>(s, o, r, n, a); }
void EQ_prop_GetEQ3(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<4>(s, o, r, n, a); }
void EQ_prop_GetEQ4(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<5>(s, o, r, n, a); }
void EQ_prop_GetHishelf(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<6>(s, o, r, n, a); }
void EQ_prop_GetHicut(QFObjectBase* s, QFObjectBase* o, RValue* r, int n, RValue** a) { prop_GetBand<7>(s, o, r, n, a); }

namespace {

// A null set marks a read-only property, as with the EQ's bands: scripts change a band's
// parameters but cannot replace the band.
struct RowAccessors {
    PFUNC_PROPERTY get, set;
};

// Each type's accessors of its rows 1.., in row order (the EQ's: its bands, read only).
#define TW_ROW(prefix, Name) {prefix##_prop_Get##Name, prefix##_prop_Set##Name}
// Element 0 belongs to table row 1, because bypass is shared by all types and added separately in
// PropertiesOf.
const RowAccessors kBitcrusherRows[] = {TW_ROW(Bitcrusher, Gain), TW_ROW(Bitcrusher, Factor),
                                        TW_ROW(Bitcrusher, Resolution), TW_ROW(Bitcrusher, Mix)};
const RowAccessors kDelayRows[] = {TW_ROW(Delay, Time), TW_ROW(Delay, Feedback), TW_ROW(Delay, Mix)};
const RowAccessors kGainRows[] = {TW_ROW(Gain, Gain)};
const RowAccessors kHPF2Rows[] = {TW_ROW(HPF2, Cutoff), TW_ROW(HPF2, Q)};
const RowAccessors kLPF2Rows[] = {TW_ROW(LPF2, Cutoff), TW_ROW(LPF2, Q)};
const RowAccessors kReverb1Rows[] = {TW_ROW(Reverb1, Size), TW_ROW(Reverb1, Damp), TW_ROW(Reverb1, Mix)};
const RowAccessors kTremoloRows[] = {TW_ROW(Tremolo, Rate), TW_ROW(Tremolo, Intensity), TW_ROW(Tremolo, Offset),
                                     TW_ROW(Tremolo, Shape)};
const RowAccessors kPeakEQRows[] = {TW_ROW(PeakEQ, Freq), TW_ROW(PeakEQ, Q), TW_ROW(PeakEQ, Gain)};
const RowAccessors kHiShelfRows[] = {TW_ROW(HiShelf, Freq), TW_ROW(HiShelf, Q), TW_ROW(HiShelf, Gain)};
const RowAccessors kLoShelfRows[] = {TW_ROW(LoShelf, Freq), TW_ROW(LoShelf, Q), TW_ROW(LoShelf, Gain)};
const RowAccessors kEQRows[] = {{EQ_prop_GetLocut, nullptr},   {EQ_prop_GetLoshelf, nullptr},
                                {EQ_prop_GetEQ1, nullptr},     {EQ_prop_GetEQ2, nullptr},
                                {EQ_prop_GetEQ3, nullptr},     {EQ_prop_GetEQ4, nullptr},
                                {EQ_prop_GetHishelf, nullptr}, {EQ_prop_GetHicut, nullptr}};
const RowAccessors kCompressorRows[] = {TW_ROW(Compressor, InputGain), TW_ROW(Compressor, Threshold),
                                        TW_ROW(Compressor, Ratio),     TW_ROW(Compressor, Attack),
                                        TW_ROW(Compressor, Release),   TW_ROW(Compressor, OutputGain)};
#undef TW_ROW
// Same order as kTypes; PropertiesOf indexes both with one type number and pairs their entries by
// position, so a swap here would attach one type's names to another's accessors.
const RowAccessors* const kTypeRows[12] = {kBitcrusherRows, kDelayRows,   kGainRows,    kHPF2Rows,
                                           kLPF2Rows,       kReverb1Rows, kTremoloRows, kPeakEQRows,
                                           kHiShelfRows,    kLoShelfRows, kEQRows,      kCompressorRows};

// The property list of a type, in the order the prototype gets them.
std::vector<PropListEntry> PropertiesOf(QFAL_EffectType type)
{
    // These two come first for each type, the EQ included; "type" has no setter.
    std::vector<PropListEntry> props = {{"type", AudioEffect_prop_GetType, nullptr},
                                        {"bypass", AudioEffect_prop_GetBypass, AudioEffect_prop_SetBypass}};
    const RowAccessors* rows = kTypeRows[type];
    // Handled apart because the EQ's table has only the bypass row, so the loop below would add
    // none of its bands.
    if (type == QFAL_EFFECT_EQ) {
        for (int b = 0; b < EQEffectStruct::kBands; ++b) props.push_back({kBandNames[b], rows[b].get, nullptr});
        return props;
    }
    const TypeInfo& info = kTypes[type];
    // Names come from the table and functions from the accessor array, one position lower. For a
    // delay, row 1 "time" takes rows[0] and row 3 "mix" takes rows[2].
    for (int row = 1; row < info.count; ++row) props.push_back({info.rows[row].name, rows[row - 1].get, rows[row - 1].set});
    return props;
}

} // namespace

PFUNC_PROPERTY AudioEffect_PropertyGetter(QFAL_EffectType type, const char* name)
{
    // The type indexes fixed arrays of twelve in PropertiesOf, so it is tested before that call.
    if (type < 0 || type > 11) return nullptr;
    for (const PropListEntry& p : PropertiesOf(type))
        if (std::strcmp(p.name, name) == 0) return p.getter;
    return nullptr;
}

// Null has two meanings here: the type lacks the name, or the property is read only, as "type" and
// the EQ's bands are.
PFUNC_PROPERTY AudioEffect_PropertySetter(QFAL_EffectType type, const char* name)
{
    if (type < 0 || type > 11) return nullptr;
    for (const PropListEntry& p : PropertiesOf(type))
        if (std::strcmp(p.name, name) == 0) return p.setter;
    return nullptr;
}

// ---- AudioEffectStruct -------------------------------------------------------------------------------

AudioEffectStruct::AudioEffectStruct(QFAL_EffectType type) : QFObjectBase(0, 0xFFFFFF), m_type(type)
{
    TakeSlot();
    m_kind = OBJECT_KIND_AUDIO_EFFECT;
    // No range check at this point; Create rejects types outside 0 to 11 before a constructor
    // runs.
    const TypeInfo& info = kTypes[type];
    if (Code_Variable_InstanceTableExists()) {
        std::vector<PropListEntry> props = PropertiesOf(type);
        JS_SharedPrototypeObjectConstructor(this, &s_prototypes[type], info.className, info.protoName, props.data(),
                                            int(props.size()));
    } else {
        m_class = info.className;
    }
    // Sized before any SetParam call, which writes by index. The zeros are placeholders until the
    // derived constructor fills in start values, and some lie outside their row's range, such as a
    // cutoff of 0.
    m_params.assign(static_cast<size_t>(info.count), 0.0);
}

void AudioEffectStruct::InitParams(QFObjectBase* init)
{
    const TypeInfo& info = kTypes[m_type];
    // Start values go through SetParam as well, so out-of-range members of the struct are clamped
    // like later writes. No instance exists yet, so no parameter is sent to the engine, though a
    // frequency row already asks for the device rate.
    for (int row = 0; row < info.count; ++row)
        SetParam(row, GetParamOrDefault(init, info.rows[row].name, static_cast<float>(info.rows[row].def)));
}

// Makes the object without listing it in fx_structs. The manager adds that step; the EQ calls this
// directly for its bands, which therefore stay unlisted.
AudioEffectStruct* AudioEffectStruct::Create(QFAL_EffectType type, QFObjectBase* init)
{
    if (type < 0 || type > 11) return nullptr;
    switch (type) {
    case QFAL_EFFECT_BITCRUSHER: return new BitcrusherEffectStruct(init);
    case QFAL_EFFECT_DELAY: return new DelayEffectStruct(init);
    case QFAL_EFFECT_GAIN: return new GainEffectStruct(init);
    case QFAL_EFFECT_HPF2: return new HPF2EffectStruct(init);
    case QFAL_EFFECT_LPF2: return new LPF2EffectStruct(init);
    case QFAL_EFFECT_REVERB1: return new Reverb1EffectStruct(init);
    case QFAL_EFFECT_TREMOLO: return new TremoloEffectStruct(init);
    case QFAL_EFFECT_PEAKEQ: return new PeakEQEffectStruct(init);
    case QFAL_EFFECT_HISHELF: return new HiShelfEffectStruct(init);
    case QFAL_EFFECT_LOSHELF: return new LoShelfEffectStruct(init);
    case QFAL_EFFECT_EQ: return new EQEffectStruct(init);
    default: return new CompressorEffectStruct(init);
    }
}

AudioEffectStruct::~AudioEffectStruct()
{
    // The collector may run this on its own thread: the engine frees its instances
    // later on the main thread.
    if (g_AudioState == 1)
        for (int32_t handle : m_instances) Audio_DeferEngineFree(false, handle);
    std::lock_guard<std::mutex> guard(s_fxLock);
    auto& all = AudioEffectStructManager::fx_structs;
    // An object made by Create alone, such as an EQ band, is not found here, and that is normal.
    // Erasing keeps the creation order of the rest.
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end()) all.erase(it);
}

const ParamDescriptor* AudioEffectStruct::GetParamDescriptors() const { return kTypes[m_type].rows; }
int AudioEffectStruct::GetParamCount() const { return kTypes[m_type].count; }

void AudioEffectStruct::SetParam(int index, double x)
{
    const TypeInfo& info = kTypes[m_type];
    // An index outside the type's rows is ignored, so nothing is stored or sent.
    if (index < 0 || index >= info.count) return;
    double v;
    if (index == 1 && info.rateLimitedRow1) {
        // The range follows the output device at every call.
        int32_t rate = 48000;
        CheckQFAL(QFAL_DeviceGetSampleRate(&rate));
        double limit = rate * 0.45;
        // The upper limit is applied first and the floor of 10 last, so 10 wins if they conflict.
        // At 44100 Hz the limit is 19845: 21000 becomes 19845 and 3 becomes 10. A NaN fails both
        // comparisons and also ends as 10.
        v = limit < x ? limit : x;
        v = 10.0 < v ? v : 10.0;
    } else {
        v = ClampToDescriptor(info.rows[index], x);
    }
    m_params[static_cast<size_t>(index)] = v;
    // The instances receive the clamped value, not the one passed in, so they match what the
    // getters report.
    for (int32_t handle : m_instances) QFAL_EffectSetParam(handle, index, v);
}

int32_t AudioEffectStruct::CreateInstance()
{
    int32_t handle = -1;
    if (CheckQFAL(QFAL_EffectCreate(m_type, m_params.data(), &handle)) != QFAL_SUCCESS) return handle;
    // Recorded only after success, since SetParam sends to each handle in this list and the
    // destructor queues them for freeing.
    m_instances.push_back(handle);
    return handle;
}

void AudioEffectStruct::DestroyInstance(int32_t handle)
{
    auto it = std::find(m_instances.begin(), m_instances.end(), handle);
    // A handle this object does not hold is left alone, so destroying the same one twice frees it
    // once.
    if (it == m_instances.end()) return;
    QFAL_EffectFree(handle);
    m_instances.erase(it);
}

void AudioEffectStruct::Free(bool keepMap)
{
    // The script variables are released while the object still exists; after the delete no member
    // may be touched. ThreadFree follows the same order but passes on the collector's context.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void AudioEffectStruct::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    delete this;
}

// ---- EQEffectStruct -------------------------------------------------------------------------------

EQEffectStruct::EQEffectStruct(QFObjectBase* init) : AudioEffectStruct(QFAL_EFFECT_EQ)
{
    // InitParams is not used, but for the EQ's single row this does the same.
    SetParam(0, GetParamOrDefault(init, "bypass", 0.0f));
    QFObjectBase* bandInit[kBands] = {};
    if (init != nullptr) {
        for (int b = 0; b < kBands; ++b) {
            RValue value;
            SetUndefined(&value);
            JS_GetOwnProperty(init, &value, kBandNames[b]);
            // Anything but an object counts as absent, so a band given as a number falls back to
            // the defaults below.
            if (value.Kind() == VALUE_OBJECT) bandInit[b] = value.pObj;
        }
    }
    // Bands are always new objects; the structs found above only supply start values and are not
    // adopted.
    for (int b = 0; b < kBands; ++b) m_bands[b] = AudioEffectStruct::Create(kBandTypes[b], bandInit[b]);
    const bool bare = init == nullptr;
    struct Override {
        double freq;
        double gainDb;                            // without any init struct; 0 dB otherwise
    };
    const Override overrides[kBands] = {{10, 0}, {200, 12}, {500, -24}, {1000, 0}, {2000, 0}, {3000, 0}, {5000, 18}, {0, 0}};
    for (int b = 0; b < kBands; ++b) {
        // A band with its own struct keeps what the struct and the table gave it. With {eq1:
        // {freq: 700}}, eq1 has frequency 700 and the table's gain of 0.01, while the other peak
        // and shelf bands get their frequency from the overrides and 0 dB.
        if (bandInit[b] != nullptr) continue;
        AudioEffectStruct* band = m_bands[b];
        if (b == 0) {
            band->SetParam(1, 10.0);
            band->SetParam(2, 1.0);
        } else if (b == kBands - 1) {
            // Asks for the table's maximum, which SetParam lowers to the device's own limit where
            // that is smaller.
            band->SetParam(1, kLPF2[1].maximum);
            band->SetParam(2, 1.0);
        } else {
            band->SetParam(1, overrides[b].freq);
            // Row 3 is gain only for the peak and shelf types, which is why the two cut bands,
            // with rows up to 2, have their own branches. Without this write the band would stay
            // at the table's 0.01.
            band->SetParam(3, Audio_DbToLin(bare ? overrides[b].gainDb : 0.0));
        }
    }
    for (AudioEffectStruct* band : m_bands) DeterminePotentialRoot(this, band);
}

AudioEffectStruct* EQEffectStruct::GetBand(int _band) const
{
    // Callers pass the band numbers of the EQ's own rows only.
    if (!(_band >= QFAL_EQ_LOCUT)) TWAssertFailed("_band >= QFAL_EQ_LOCUT", __FILE__, __LINE__);
    if (!(_band < QFAL_EQ_NUM_BANDS)) TWAssertFailed("_band < QFAL_EQ_NUM_BANDS", __FILE__, __LINE__);
    return m_bands[_band];
}

int32_t EQEffectStruct::CreateInstance()
{
    int32_t handle = -1;
    if (CheckQFAL(QFAL_EffectCreate(m_type, m_params.data(), &handle)) != QFAL_SUCCESS) return handle;
    m_instances.push_back(handle);
    // The EQ instance comes first because registering a band needs its handle; if that fails, no
    // band instance is made. Each band records its own new handle, so an EQ placed twice has two
    // instances per band, and a later change to the band reaches both.
    for (int b = 0; b < kBands; ++b) QFAL_EQRegisterBand(handle, b, m_bands[b]->CreateInstance());
    return handle;
}

bool EQEffectStruct::Mark4GC(uint32_t* map, int count)
{
    // When the base call returns false, the bands are not visited in this call and the result is
    // passed on.
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    for (AudioEffectStruct* band : m_bands)
        if (band != nullptr) AddGCRefObj(band, false, this);
    return true;
}

// ---- the manager --------------------------------------------------------------------------------------

AudioEffectStruct* AudioEffectStructManager::CreateStruct(QFAL_EffectType type, QFObjectBase* init)
{
    AudioEffectStruct* fx = AudioEffectStruct::Create(type, init);
    if (fx == nullptr) return nullptr;
    // Taken only after construction, so the lock covers just the list change. The effect
    // destructor takes the same non-recursive mutex, so no effect may be deleted while it is held.
    std::lock_guard<std::mutex> guard(s_fxLock);
    fx_structs.push_back(fx);
    return fx;
}
