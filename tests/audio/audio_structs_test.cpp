// Bus and effect objects as scripts see them: parameter tables and clamps, init
// structs, the EQ's bands, the effects slots of a bus with one engine instance per
// placement, emitters on buses through the built-ins, and objects freed on the
// collector's thread whose engine calls wait for the main thread.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"
#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "audio/engine/effects.h"
#include "audio/engine/mixer.h"
#include "audio_layer_support.h"
#include "audio_test_support.h"
#include "builtins/builtin_call.h"
#include "builtins/sound.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "script/vm_exec.h"
#include "core/gc_thread.h"
#include "support/gc_support.h"

// The effect classes' accessors, which only their property tables name.
void Bitcrusher_prop_GetResolution(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**);
void Compressor_prop_SetInputGain(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**);
void Tremolo_prop_SetShape(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**);
void EQ_prop_GetHicut(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**);
void AudioEffect_prop_GetBypass(QFObjectBase*, QFObjectBase*, RValue*, int, RValue**);

namespace audiotest {
namespace {

// The fixture reaches parameters by two routes: Get and Put go through the script accessors, while
// the tests call GetParam or GetParams to see the stored numbers. Comparing the two shows where a
// value is clamped or narrowed.
class AudioStructs : public AudioLayerTest {
protected:
    static void SetUpTestSuite()
    {
        int id = -1;
        // Registration is skipped when the lookup already finds a sound built-in, so the functions
        // are not added twice if something else in the same program registered them first.
        if (!Code_Function_Find("audio_play_sound", &id)) InitSoundFunctions();
    }
    AudioEffectStruct* Fx(int type, QFObjectBase* init = nullptr)
    {
        // The second argument is left out altogether when there is no init struct, because the
        // built-in treats one argument and two differently: the EQ test gets other band gains from
        // an empty struct than from none.
        QFRValue v = init ? Call("audio_effect_create", {R(type), V(ObjectValue(init))}) : Call("audio_effect_create", {R(type)});
        EXPECT_EQ(v.Kind(), VALUE_OBJECT);
        return static_cast<AudioEffectStruct*>(v.pObj);
    }
    // A property through its accessor, as the script's property access calls it.
    static PFUNC_PROPERTY Accessor(QFObjectBase* obj, const char* name, bool setter)
    {
        // The object's kind is looked at before any cast. For a bus, any name but "gain" leads to
        // the bypass accessors, so only these two names make sense here.
        if (obj->m_kind == OBJECT_KIND_AUDIO_BUS) {
            if (std::string(name) == "gain") return setter ? AudioBus_prop_SetGain : AudioBus_prop_GetGain;
            return setter ? AudioBus_prop_SetBypass : AudioBus_prop_GetBypass;
        }
        // Anything that is not a bus is taken to be an effect, whose type then picks the property
        // table. Passing another sort of object would make this cast invalid.
        QFAL_EffectType type = static_cast<AudioEffectStruct*>(obj)->GetType();
        return setter ? AudioEffect_PropertySetter(type, name) : AudioEffect_PropertyGetter(type, name);
    }
    static double Get(QFObjectBase* obj, const char* name)
    {
        RValue out;
        SetUndefined(&out);
        PFUNC_PROPERTY get = Accessor(obj, name, false);
        EXPECT_NE(get, nullptr) << name;
        // The accessor is called only if the table had one, so a missing name is reported as a
        // failed expectation instead of a call through null.
        if (get) get(obj, nullptr, &out, 0, nullptr);
        return REAL_RValue(&out);
    }
    // The value is taken by copy so that its address can go into the argument array. The setter
    // sees one argument and no result slot.
    static void Put(QFObjectBase* obj, const char* name, RValue value)
    {
        RValue* args[] = {&value};
        PFUNC_PROPERTY set = Accessor(obj, name, true);
        EXPECT_NE(set, nullptr) << name;
        if (set) set(obj, nullptr, nullptr, 1, args);
    }
    // A struct as scripts make them (with the object hooks property lookups go through).
    static QFObjectBase* ScriptStruct()
    {
        QFObjectBase* obj = NewStruct();
        SetDefaultObjectHooks(obj);
        return obj;
    }
    int32_t DeviceRate()
    {
        // The preset rate is what the caller gets if the query writes nothing.
        int32_t rate = 48000;
        QFAL_DeviceGetSampleRate(&rate);
        return rate;
    }
};

TEST_F(AudioStructs, EffectParametersStartAndClampAsTheirTablesSay)
{
    Start();
    // At a device rate of 48000 this is min(30000, 21600) = 21600, so the cutoff case that asks
    // for 30000 expects 21600 back. The 30000 bound would matter only above a rate of about 66667.
    const double limit = std::min(30000.0, DeviceRate() * 0.45);
    const double nan = std::nan("");
    struct Case {
        int type;
        const char* name;
        double value;                             // NaN: only the start value is read
        // Compared exactly. Literals such as 0.30000001192092896 are the single-precision
        // neighbours of the short decimals, widened to double, so they also pin that the value
        // passes through a float.
        double stored;
    } cases[] = {
        {1, "time", nan, 0.20000000298023224},
        {1, "feedback", nan, 0.5},
        {1, "mix", nan, 0.3499999940395355},
        {0, "factor", nan, 20},
        {0, "factor", 7.9, 7},
        {0, "factor", 500, 100},
        {0, "resolution", 1, 2},
        {0, "mix", 0.3, 0.30000001192092896},
        {6, "shape", 3.7, 3},
        {6, "shape", -1, 0},
        {6, "rate", 30, 20},
        {3, "cutoff", 30000, limit},
        {4, "cutoff", -5, 10},
        {7, "q", 0.5, 1},
        {7, "gain", nan, 0.009999999776482582},
        {9, "gain", 0, 1e-06},
        {11, "attack", nan, 0.05000000074505806},
        {11, "threshold", 0, 0.001},
        {11, "release", 5, 1},
        {5, "size", nan, 0.699999988079071},
        {2, "gain", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.name << " " << c.value);
        // A new effect for every row keeps one row's write from showing up in the next row's start
        // value.
        AudioEffectStruct* fx = Fx(c.type);
        ASSERT_NE(fx, nullptr);
        // Rows with a number go through the setter and are read back clamped: 7.9 for "factor"
        // becomes 7, 500 becomes 100, and 1 for "resolution" is raised to 2.
        if (!std::isnan(c.value)) Put(fx, c.name, Real(c.value));
        EXPECT_EQ(Get(fx, c.name), c.stored);
    }
    // An HPF2 cutoff of NaN goes to 10 through SetParam as well.
    AudioEffectStruct* hpf = Fx(3);
    // Index 1 is the first parameter after bypass, which sits at index 0. The accessor is passed
    // over here, so the clamp has to be in SetParam itself.
    hpf->SetParam(1, nan);
    EXPECT_EQ(hpf->GetParam(1), 10.0);
    // A type with no effect class yields a null object pointer. The built-in is called directly
    // because Fx reads the result as a created effect.
    EXPECT_EQ(Call("audio_effect_create", {R(12)}).pObj, nullptr);
}

// Each type's object is of its own class, and its properties are that class's named
// accessors; the EQ's bands are objects of the filter classes.

TEST_F(AudioStructs, EachTypeHasItsClassAndNamedAccessors)
{
    Start();
    // A dynamic_cast gives null for an object of another class, so these checks establish what the
    // static_cast in Fx and in the other tests takes for granted.
    EXPECT_NE(dynamic_cast<BitcrusherEffectStruct*>(Fx(QFAL_EFFECT_BITCRUSHER)), nullptr);
    EXPECT_NE(dynamic_cast<DelayEffectStruct*>(Fx(QFAL_EFFECT_DELAY)), nullptr);
    EXPECT_NE(dynamic_cast<GainEffectStruct*>(Fx(QFAL_EFFECT_GAIN)), nullptr);
    EXPECT_NE(dynamic_cast<Reverb1EffectStruct*>(Fx(QFAL_EFFECT_REVERB1)), nullptr);
    EXPECT_NE(dynamic_cast<TremoloEffectStruct*>(Fx(QFAL_EFFECT_TREMOLO)), nullptr);
    EXPECT_NE(dynamic_cast<CompressorEffectStruct*>(Fx(QFAL_EFFECT_COMPRESSOR)), nullptr);
    auto* eq = dynamic_cast<EQEffectStruct*>(Fx(QFAL_EFFECT_EQ));
    // Fatal on failure, since the band checks below go through this pointer.
    ASSERT_NE(eq, nullptr);
    // The band order is fixed: 0 is the high-pass, 1 the low shelf, 2 a peak filter, 6 the high
    // shelf and 7 the low-pass. The tests below address bands by these indexes.
    EXPECT_NE(dynamic_cast<HPF2EffectStruct*>(eq->GetBand(0)), nullptr);
    EXPECT_NE(dynamic_cast<LoShelfEffectStruct*>(eq->GetBand(1)), nullptr);
    EXPECT_NE(dynamic_cast<PeakEQEffectStruct*>(eq->GetBand(2)), nullptr);
    EXPECT_NE(dynamic_cast<HiShelfEffectStruct*>(eq->GetBand(6)), nullptr);
    EXPECT_NE(dynamic_cast<LPF2EffectStruct*>(eq->GetBand(7)), nullptr);
    // Comparing function addresses proves which accessor a table entry names, which reading a
    // value back could not tell apart.
    EXPECT_EQ(AudioEffect_PropertyGetter(QFAL_EFFECT_BITCRUSHER, "resolution"), Bitcrusher_prop_GetResolution);
    EXPECT_EQ(AudioEffect_PropertySetter(QFAL_EFFECT_COMPRESSOR, "ingain"), Compressor_prop_SetInputGain);
    EXPECT_EQ(AudioEffect_PropertySetter(QFAL_EFFECT_TREMOLO, "shape"), Tremolo_prop_SetShape);
    EXPECT_EQ(AudioEffect_PropertyGetter(QFAL_EFFECT_EQ, "hicut"), EQ_prop_GetHicut);
    // The EQ's band properties can be read but not replaced: the table has a getter for "hicut"
    // and a null setter. A band is changed through its own object's properties.
    EXPECT_EQ(AudioEffect_PropertySetter(QFAL_EFFECT_EQ, "hicut"), nullptr);
    // Bypass comes from the accessor common to the effects, although it is looked up by the
    // delay's type.
    EXPECT_EQ(AudioEffect_PropertyGetter(QFAL_EFFECT_DELAY, "bypass"), AudioEffect_prop_GetBypass);
}

TEST_F(AudioStructs, InitStructsAndTheEqBands)
{
    Start();
    QFObjectBase* init = ScriptStruct();
    *init->FindOrAllocValue("bypass") = Real(0.6);
    *init->FindOrAllocValue("feedback") = Real(0.25);
    // Parameter order for the delay is bypass 0, time 1, feedback 2. The init struct gives bypass
    // 0.6 and feedback 0.25 but no time, so time must keep its start value of about 0.2.
    AudioEffectStruct* delay = Fx(1, init);
    EXPECT_EQ(delay->GetParam(0), 0.0) << "bypass is read as a number and floored";
    EXPECT_EQ(delay->GetParam(2), 0.25);
    EXPECT_EQ(delay->GetParam(1), 0.20000000298023224);
    // A second argument that is no struct is no init struct: its bits are not read as one.
    for (const QFRValue& notStruct : {R(5), R(0)}) {
        const QFRValue v = Call("audio_effect_create", {R(1), notStruct});
        ASSERT_EQ(v.Kind(), VALUE_OBJECT);
        // Feedback at 0.5 is the table's start value, so the number passed in place of a struct
        // had no influence. Zero is tried besides 5 because its bits could pass for a null
        // pointer.
        EXPECT_EQ(static_cast<AudioEffectStruct*>(v.pObj)->GetParam(2), 0.5) << notStruct.val;
    }

    // Both bounds agree at 48000, where 0.45 of the rate is 21600. A 44100 device would give 19845
    // instead, and a faster one stays at 21600.
    const double maxCut = std::min(21600.0, DeviceRate() * 0.45);
    // Three ways to build the EQ are compared: no init struct, an empty one, and one that
    // describes a single band. The first has shaped default gains on bands 1, 2 and 6, whereas the
    // empty struct leaves bands 1 to 6 at gain 1.
    auto* bare = static_cast<EQEffectStruct*>(Fx(10));
    auto* empty = static_cast<EQEffectStruct*>(Fx(10, ScriptStruct()));
    QFObjectBase* eq1 = ScriptStruct();
    *eq1->FindOrAllocValue("freq") = Real(800);
    QFObjectBase* withEq1 = ScriptStruct();
    *withEq1->FindOrAllocValue("eq1") = ObjectValue(eq1);
    auto* given = static_cast<EQEffectStruct*>(Fx(10, withEq1));
    struct Band {
        int band;
        double freq, gainBare, gainEmpty;
    } bands[] = {
        {1, 200, 3.9810717055349722, 1}, {2, 500, 0.06309573444801933, 1}, {3, 1000, 1, 1},
        {4, 2000, 1, 1},                 {5, 3000, 1, 1},                  {6, 5000, 7.943282347242816, 1},
    };
    for (const Band& b : bands) {
        EXPECT_EQ(bare->GetBand(b.band)->GetParam(1), b.freq) << b.band;
        // Neighbouring doubles near 7.94 lie about 8.9e-16 apart, so the tolerance allows a
        // difference in the last place and no more. The gains of the empty variant are exact.
        EXPECT_NEAR(bare->GetBand(b.band)->GetParam(3), b.gainBare, 1e-15) << b.band;
        EXPECT_EQ(empty->GetBand(b.band)->GetParam(3), b.gainEmpty) << b.band;
        EXPECT_EQ(bare->GetBand(b.band)->GetParam(2), 1.0) << b.band;
    }
    // The outer filters do not depend on the init struct: all three variants start with the
    // high-pass at its lowest cutoff and the low-pass at its highest.
    for (EQEffectStruct* eq : {bare, empty, given}) {
        EXPECT_EQ(eq->GetBand(0)->GetParam(1), 10.0);
        EXPECT_EQ(eq->GetBand(0)->GetParam(2), 1.0);
        EXPECT_EQ(eq->GetBand(7)->GetParam(1), maxCut);
        EXPECT_EQ(eq->GetBand(7)->GetParam(2), 1.0);
    }
    // The member "eq1" lands on band 2, as bands 0 and 1 are the high-pass and the low shelf. The
    // band is built from that inner struct, so the missing gain falls back to the peak filter's
    // own start value of about 0.01, not to the flat 1 that the unnamed band 3 keeps.
    EXPECT_EQ(given->GetBand(2)->GetParam(1), 800.0);
    EXPECT_EQ(given->GetBand(2)->GetParam(2), 1.0);
    EXPECT_EQ(given->GetBand(2)->GetParam(3), 0.009999999776482582);
    EXPECT_EQ(given->GetBand(3)->GetParam(3), 1.0);
}

TEST_F(AudioStructs, BusPropertiesAndEffectSlots)
{
    Start();
    QFRValue made = Call("audio_bus_create", {});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    auto* bus = static_cast<AudioBusStruct*>(made.pObj);
    struct Case {
        double value;
        double stored;
    } gains[] = {{-2, 0}, {std::nan(""), 0}, {INFINITY, std::numeric_limits<double>::max()}, {0.3, 0.3}};
    for (const Case& c : gains) {
        Put(bus, "gain", Real(c.value));
        // GetParams shows the bus object's own double: negative and NaN gains become 0, and
        // infinity is held at the largest finite double.
        EXPECT_EQ(bus->GetParams()[1], c.stored) << c.value;
    }
    // This relies on 0.3 being the last row of the loop. The object still holds the double 0.3,
    // while the getter returns the engine's float widened again.
    EXPECT_EQ(Get(bus, "gain"), 0.30000001192092896) << "the engine keeps single precision";
    Put(bus, "bypass", Real(0.4));
    EXPECT_EQ(bus->GetParams()[0], 0.0);
    // A bus switches bypass somewhere between 0.4 and 0.6, so 0.6 turns it on here, unlike in an
    // effect's init struct, where 0.6 is floored to 0.
    Put(bus, "bypass", Real(0.6));
    EXPECT_EQ(bus->GetParams()[0], 1.0);

    // The effects array: fresh on every read, and refusals by index and kind.
    RValue a, b;
    SetUndefined(&a);
    SetUndefined(&b);
    AudioBus_prop_GetEffects(bus, nullptr, &a, 0, nullptr);
    // The second read happens while the first array is still alive, so two separate arrays cannot
    // share an address and the pointer comparison means something.
    AudioBus_prop_GetEffects(bus, nullptr, &b, 0, nullptr);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_NE(a.pArray, b.pArray);
    EXPECT_EQ(a.pArray->length, 8);
    // Both arrays were handed to plain RValues, so the test releases them itself.
    FREE_RValue(&a);
    FREE_RValue(&b);

    AudioEffectStruct* gain = Fx(2);
    RValue fx = ObjectValue(gain), three = Real(3), eight = Real(8), minus = Real(-1), zero = Real(0),
           one = Real(1), undefined;
    SetUndefined(&undefined);
    // The setter takes the value first and the index second. An argument count of 1 therefore
    // means an assignment to the property as a whole, which is refused.
    RValue* setNoIndex[] = {&fx};
    RValue* set8[] = {&fx, &eight};
    RValue* setMinus[] = {&fx, &minus};
    RValue* setThree[] = {&three, &zero};
    struct Refusal {
        RValue** args;
        int argc;
        const char* error;
    } refusals[] = {
        {setNoIndex, 1, "Cannot overwrite Struct.AudioBus.effects - access elements by index."},
        {set8, 2, "Invalid index 8 for array of size 8."},
        {setThree, 2, "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
        {setMinus, 2, ""},
    };
    for (const Refusal& r : refusals) {
        // The error text raised inside the call is collected and searched, so a refusal is seen as
        // a message and the test carries on. Index 8 is the first past the eight slots 0 to 7.
        std::string error = errors.During([&] { AudioBus_prop_SetEffects(bus, nullptr, nullptr, r.argc, r.args); });
        EXPECT_NE(error.find(r.error), std::string::npos) << r.error << " / " << error;
    }
    RValue* slot0[] = {&fx, &zero};
    RValue* slot1[] = {&fx, &one};
    // One effect object goes into two slots of one bus and one slot of another, which must give 2
    // + 1 = 3 engine instances, even where the bus is the same.
    AudioBus_prop_SetEffects(bus, nullptr, nullptr, 2, slot0);
    AudioBus_prop_SetEffects(bus, nullptr, nullptr, 2, slot1);
    auto* other = static_cast<AudioBusStruct*>(Call("audio_bus_create", {}).pObj);
    AudioBus_prop_SetEffects(other, nullptr, nullptr, 2, slot0);
    ASSERT_EQ(gain->GetInstances().size(), 3u) << "one engine instance per slot";
    Put(gain, "gain", Real(0.25));
    for (int32_t h : gain->GetInstances()) {
        // Instances are kept as handles, so each is looked up in the mixer to show that one write
        // on the script object reached every engine copy. 0.25 is exact in single precision, which
        // allows the plain comparison.
        auto* engineGain = dynamic_cast<GainEffect*>(g_pAudioMixer.load()->GetFxWithHandle(h).get());
        ASSERT_NE(engineGain, nullptr);
        EXPECT_EQ(engineGain->GetGain(), 0.25);
    }
    RValue* clear0[] = {&undefined, &zero};
    // Storing undefined empties a slot. Only that slot's engine instance goes, so the count falls
    // from 3 to 2 and the same effect stays in slot 1.
    AudioBus_prop_SetEffects(bus, nullptr, nullptr, 2, clear0);
    EXPECT_EQ(gain->GetInstances().size(), 2u);
    EXPECT_EQ(bus->GetEffect(0), nullptr);
    RValue got;
    SetUndefined(&got);
    RValue* index1[] = {&one};
    // With an index argument the getter returns the element itself instead of building an array.
    AudioBus_prop_GetEffects(bus, nullptr, &got, 1, index1);
    EXPECT_EQ(got.pObj, gain);
}

TEST_F(AudioStructs, EmittersOnBusObjects)
{
    Start();
    const QFRValue e = Call("audio_emitter_create", {});
    const QFRValue bus = Call("audio_bus_create", {});
    // An emitter that was never assigned reports the main bus, and it returns there when its bus
    // is cleared further down.
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).pObj, AudioBusStructManager::GetMainBusStruct());
    EXPECT_EQ(Call("audio_emitter_bus", {e, bus}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).pObj, bus.pObj);
    QFRValue ids = Call("audio_bus_get_emitters", {bus});
    ASSERT_EQ(ids.Kind(), VALUE_ARRAY);
    // Fatal on failure, because the first element is read next.
    ASSERT_EQ(ids.pArray->length, 1);
    EXPECT_EQ(ids.pArray->m_Array[0].Kind(), VALUE_REAL);
    // The list holds emitter ids as reals, while the emitter value carries its id as an integer;
    // the comparison is numeric.
    EXPECT_EQ(ids.pArray->m_Array[0].val, e.v32);
    Call("audio_bus_clear_emitters", {bus});
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).pObj, AudioBusStructManager::GetMainBusStruct());
    EXPECT_EQ(Call("audio_bus_get_emitters", {bus}).pArray->length, 0);
    // A freed emitter stays linked to the main bus: it is counted there but not listed.
    const QFRValue freed = Call("audio_emitter_create", {});
    Call("audio_emitter_free", {freed});
    const QFRValue mainBus = Call("audio_emitter_get_bus", {e});
    ids = Call("audio_bus_get_emitters", {mainBus});
    // The first emitter is back on the main bus after the clear, so it is the one entry expected
    // beside the freed emitter that must be left out.
    ASSERT_EQ(ids.pArray->length, 1);
    EXPECT_EQ(ids.pArray->m_Array[0].val, e.v32);
}

TEST_F(AudioStructs, ObjectsFreedOnTheCollectorThreadLeaveEngineCallsToTheMainThread)
{
    Start();
    StartGCThread();
    int32_t emitter = Audio_EmitterCreate();
    // Only integers leave the block below. They let the test ask about the bus and the effect
    // instance afterwards without keeping the objects reachable.
    int32_t handle = -1, instance = -1;
    {
        AudioBusStruct* bus = Audio_BusCreate();
        ASSERT_NE(bus, nullptr);
        handle = bus->GetHandle();
        AudioEffectStruct* fx = Audio_EffectStructCreate(QFAL_EFFECT_REVERB1, nullptr);
        bus->SetEffect(0, fx);
        // Checked before element 0 is read. Putting the effect in a slot is what creates the
        // engine instance.
        ASSERT_EQ(fx->GetInstances().size(), 1u);
        instance = fx->GetInstances()[0];
        // The emitter is put on the doomed bus so that the end of the test can show where it goes
        // once the bus is destroyed.
        Audio_EmitterSetBus(emitter, bus);
    }
    // Nothing refers to the bus or its effect any more; the render thread keeps
    // mixing while the collector takes them apart on its own thread.
    std::atomic<bool> stop{false};
    // The thread mixes on a device and buffer of its own, 256 stereo frames at a time, so the
    // mixer is all it shares with the main thread.
    std::thread render([&] {
        ALCdevice_struct device;
        device.format = AL_FORMAT_STEREO_FLOAT32;
        device.frequency = 48000;
        device.initPanning();
        std::vector<float> out(2 * 256);
        while (!stop) aluMixData(&device, out.data(), 256, true);
    });
    for (int i = 0; i < 3; ++i) {
        CollectOnce();
        // Waiting after each collection means the checks below look at finished work and do not
        // race the collector.
        WaitForGCThread();
    }
    EXPECT_EQ(AudioBusStructManager::GetStruct(handle), nullptr) << "the map entry went with the object";
    double gain = 0;
    // The script object is gone but its engine bus still answers, which shows that the collector's
    // thread only left the destruction to be done later.
    EXPECT_EQ(QFAL_BusGetParameter(handle, QFAL_BUS_GAIN, &gain), QFAL_SUCCESS) << "the engine bus waits";
    // The tick on the main thread carries out the waiting engine calls while the render thread is
    // still mixing, so removal from a running mixer is exercised too.
    Audio_Tick();
    stop = true;
    // The join has to come before the scope ends: the lambda uses the stop flag by reference, and
    // destroying a joinable std::thread ends the program.
    render.join();
    // Cleared ahead of a query that is expected to fail, whose result code is then compared.
    g_fAudioThrowOnError = false;
    EXPECT_EQ(QFAL_BusGetParameter(handle, QFAL_BUS_GAIN, &gain), QFAL_INVALID_INDEX);
    EXPECT_FALSE(g_pAudioMixer.load()->GetFxWithHandle(instance));
    int32_t on = -1;
    EXPECT_EQ(QFAL_EmitterGetBus(emitter, &on), QFAL_SUCCESS);
    // Destroying the bus did not strand its emitter: it is linked to the main bus again.
    EXPECT_EQ(on, g_pAudioMixer.load()->GetMainBus()->GetHandle());
    EndGCThread();
}

}  // namespace
}  // namespace audiotest
