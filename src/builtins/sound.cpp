// The audio built-ins and their registration rows.
#include "builtins/sound.h"

#include <algorithm>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"
#include "audio/audio_load.h"
#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "builtins/arrays.h"
#include "core/console.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "script/vm_exec.h"

namespace {

// Connects script-callable audio functions to the Audio_* engine calls: a handler converts its
// RValue arguments, makes the engine call and writes any answer into the result slot. Handlers of
// the same shape are stamped from templates, and TW_BUILTIN gives each stamp a plain name that the
// kSoundRows table pairs with a script name. Handlers with a fixed argument list read through
// PaddedArgs, while optional arguments are read from the raw args with argc, because the caller's
// own count tells whether they were given. InitSoundFunctions, outside the anonymous namespace,
// hands the table to RegisterRows. No handler keeps state here, so anything that lasts between
// calls belongs to the audio engine.
constexpr int32_t REF_SOUND = 0x01000002;
// Type tag for references to script maps; here it marks the map that audio_get_recorder_info
// returns.
constexpr int32_t REF_DS_MAP = 0x02000002;

// ---------------------------------------------------------------- results and readers

void Int32Result(RValue& result, int32_t n)
{
    // The slot may still own an earlier value, so it is released before its fields are
    // overwritten; overwriting first would lose what has to be freed.
    FREE_RValue(&result);
    // Clears the full 64-bit payload before the 32-bit store. v32 covers just half of it, so
    // without this the other half would keep stale bits, and clearing after the store would wipe
    // n.
    result.v64 = 0;
    result.v32 = n;
    result.flags = 0;
    // The kind is what readers check before they touch the payload, so it has to match the v32
    // member written above.
    result.kind = VALUE_INT32;
}

void RefResult(RValue& result, int32_t type, int32_t index)
{
    // Same order as Int32Result: release the old value, then assign the new reference over it.
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

void UndefinedResult(RValue& result)
{
    // Used where a built-in has to answer "nothing" explicitly, for instance a voice without an
    // asset, instead of leaving the slot as it was.
    FREE_RValue(&result);
    SetUndefined(&result);
}

// Reads argument i as a reference of type REF_SOUND and returns its index. No callback is
// supplied, and the cast gives the null pointer a definite function type. The quiet flag is off by
// default; F_AudioExists is the one caller that turns it on.
int32_t ArgSound(RValue* args, int i, bool quiet = false)
{
    return QFGetRef(args, i, REF_SOUND, static_cast<bool (*)(int32_t)>(nullptr), true, quiet);
}

// Gain, offset, pitch and listener mask from first on, read only when argc is one of
// the counts that carry them (first + 1 to first + 4), highest index first; an
// undefined value keeps the default.
void ReadPlayOptionals(RValue* args, int argc, int first, QFAL_PlaybackProperties& props)
{
    // With first = 3 the accepted counts are 4 to 7. A count of 3 has nothing to read, and a count
    // of 8 skips all four optionals instead of reading the first four, so the properties keep the
    // values the caller set up.
    if (argc <= first || argc > first + 4) return;
    // The index test comes first so a slot past argc is not read. With first = 3 and argc = 5,
    // given(6) and given(5) are false, then the offset comes from args[4] and the gain from
    // args[3].
    auto given = [&](int i) { return i < argc && args[i].Kind() != VALUE_UNDEFINED; };
    // The mask is a bit set and is stored as read; the three reals below each pass through their
    // own clamp before they reach props.
    if (given(first + 3)) props.listenerMask = QFGetUint32(args, first + 3);
    if (given(first + 2)) props.pitch = Audio_ClampPitch(ArgReal(args, first + 2));
    if (given(first + 1)) props.offset = Audio_ClampOffset(ArgReal(args, first + 1));
    if (given(first)) props.gain = Audio_ClampGain(ArgReal(args, first));
}

// The optional fade time: argument 2 when given and not undefined, else 0.
int32_t FadeTime(RValue* args, int argc) { return argc >= 3 && args[2].Kind() != VALUE_UNDEFINED ? QFGetInt32(args, 2) : 0; }

// A bus argument must be a bus object; anything else is refused before its payload
// is touched.
bool BusArgument(RValue* args, int i)
{
    // The tests run from outside in: the kind shows that pObj is the live payload member, the null
    // test allows it to be followed, and m_kind then tells a bus from other objects. Reordering
    // them could follow a pointer that is not one.
    const RValue& value = args[i];
    if (value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_AUDIO_BUS) return true;
    // Scripts count arguments from 1 in messages, so slot 1 is reported as argument 2. The caller
    // must return when this yields false, since BusOf does no check of its own.
    QFError("%s argument %d incorrect type (%s) expecting a %s", GetFunctionName(g_pFunction), i + 1, KindName(value),
            "AudioBus");
    return false;
}

// ---------------------------------------------------------------- the listener

// Listener 0 or the listener of argument 0, then the reals after it.
template <int Reals, bool Indexed>
void ListenerReals(int argc, RValue* args, int32_t& listener, double (&values)[6])
{
    // One slot more than Reals leaves room for the listener id. Without Indexed the reals start at
    // slot 0 and the last slot goes unused; with it, slot 0 is the id and the reals start at slot
    // 1.
    PaddedArgs<Reals + 1> a(argc, args);
    listener = Indexed ? QFGetInt32(a.get(), 0) : 0;
    // For Reals = 3 with Indexed, values[0] to values[2] come from slots 1 to 3. Entries from
    // Reals upward are not written, so callers must read no further than the count they asked for.
    // Reals may not exceed 6, the size of the array.
    for (int i = 0; i < Reals; ++i) values[i] = ArgReal(a.get(), i + (Indexed ? 1 : 0));
}

// One body serves two script functions: the plain form always moves listener 0, the Indexed form
// takes the listener as its first argument. Only v[0] to v[2] are filled and used here.
template <bool Indexed>
void F_ListenerPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<3, Indexed>(argc, args, listener, v);
    Audio_ListenerSetPosition(listener, v[0], v[1], v[2]);
}

// Works as F_ListenerPosition does, with three reals read by the same helper, but hands them to
// the velocity setter.
template <bool Indexed>
void F_ListenerVelocity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<3, Indexed>(argc, args, listener, v);
    Audio_ListenerSetVelocity(listener, v[0], v[1], v[2]);
}

// Needs all six entries of v: two groups of three reals passed on in script order. The Indexed
// form therefore takes seven arguments, which is the count in its row.
template <bool Indexed>
void F_ListenerOrientation(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<6, Indexed>(argc, args, listener, v);
    Audio_ListenerSetOrientation(listener, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The form without a listener id acts on listener 0. The gain is narrowed to float because that is
// what the call is given, and it is not clamped here.
void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_ListenerSetGain(0, float(ArgReal(a.get(), 0)));
}

// The listener is stored in a local first, so argument 0 is converted before argument 1; C++ does
// not fix the order in which the arguments of one call are evaluated.
void F_AudioSetMasterGainN(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t listener = QFGetInt32(a.get(), 0);
    Audio_ListenerSetGain(listener, float(ArgReal(a.get(), 1)));
}

// The mask goes back as an int32 and not as a real, so scripts can use it in bit operations
// directly.
void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Int32Result(result, int32_t(Audio_ListenerGetGlobalMask()));
}

// Read as unsigned so that all 32 bits can be used as flags, including the top one.
void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_ListenerSetGlobalMask(QFGetUint32(a.get(), 0));
}

// Answers with a real, unlike the mask getter above. The result kind is part of what scripts see,
// so it should not be unified casually.
void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Audio_ListenerGetCount());
}

// ---------------------------------------------------------------- emitters

void F_AudioCreateEmitter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Returns the new emitter's id as a plain int32, which the other emitter built-ins read back
    // with QFGetInt32. It is not a typed reference like the ones given out for sounds.
    Int32Result(result, Audio_EmitterCreate());
}

// One coordinate of an emitter's position (Velocity false) or velocity.
template <bool Velocity, int Axis>
void F_EmitterAxis(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The getters deliver all three components at once, so each of the six axis built-ins fetches
    // the full vector and keeps one entry. F_EmitterAxis<true, 2>, for example, asks for the
    // velocity and returns v[2].
    PaddedArgs<1> a(argc, args);
    float v[3];
    // Velocity is a template constant, so each instantiation takes one fixed branch. The getters
    // write through references into v, which is why v is not initialised before them.
    if (Velocity) Audio_EmitterGetVelocity(QFGetInt32(a.get(), 0), v[0], v[1], v[2]);
    else Audio_EmitterGetPosition(QFGetInt32(a.get(), 0), v[0], v[1], v[2]);
    SetResultReal(result, v[Axis]);
}

// An emitter and three reals.
template <void (*Call)(int32_t, double, double, double)>
void F_EmitterThree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Shared by the position, velocity and falloff setters, so x, y and z are just the three reals
    // in argument order and need not be coordinates. Locals make the conversions run in order from
    // slot 0 to slot 3.
    PaddedArgs<4> a(argc, args);
    const int32_t emitter = QFGetInt32(a.get(), 0);
    const double x = ArgReal(a.get(), 1), y = ArgReal(a.get(), 2), z = ArgReal(a.get(), 3);
    Call(emitter, x, y, z);
}

// The gain is required and the fade time is optional. FadeTime gets the raw args and argc, not the
// padded view, because it must see whether the caller really passed a third argument; when absent
// it yields 0.
void F_AudioSetEmitterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const int32_t emitter = QFGetInt32(a.get(), 0);
    const double gain = ArgReal(a.get(), 1);
    Audio_EmitterSetGain(emitter, gain, FadeTime(args, argc));
}

// ---------------------------------------------------------------- playing

void F_AudioSystem(RValue& result, CInstance*, CInstance*, int, RValue*) { Int32Result(result, Audio_EngineGetVersion()); }

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // This handler reads args directly, so the count has to be checked before the first read. Its
    // row carries -1 instead of a fixed count, as do the rows of the other handlers that take a
    // variable list. On refusal the result slot is left untouched.
    if (argc < 3) {
        QFError("audio_play_sound requires at least 3 arguments");
        return;
    }
    // Starts from the engine's default properties, so fields the script does not supply still hold
    // defined values.
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    // The kind field tells the play variants apart: 0 here for a plain sound, 1 with a position
    // and falloff, 2 with an emitter. It must agree with the fields that are filled in.
    props.kind = 0;
    props.sound = ArgSound(args, 0);
    props.priority = ArgReal(args, 1);
    props.loop = QFGetBool(args, 2);
    // Optionals start at slot 3, right after the three required arguments: gain 3, offset 4, pitch
    // 5, listener mask 6.
    ReadPlayOptionals(args, argc, 3, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The required arguments come in another order than in audio_play_sound: emitter, sound, loop,
    // then priority. Loop and priority are therefore read from slots 2 and 3 and must not be
    // copied across from the function above.
    if (argc < 4) {
        QFError("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    props.kind = 2;
    props.emitter = QFGetInt32(args, 0);
    props.sound = ArgSound(args, 1);
    props.loop = QFGetBool(args, 2);
    props.priority = ArgReal(args, 3);
    // The emitter's own mask replaces the default one, and this has to happen before
    // ReadPlayOptionals so that a mask given by the script wins. With eight arguments, args[7]
    // overrides it; if args[7] is undefined, the emitter's mask stays. An emitter that does not
    // exist is not asked, and the default mask remains.
    if (Audio_EmitterExists(props.emitter)) props.listenerMask = Audio_EmitterGetListenerMask(props.emitter);
    ReadPlayOptionals(args, argc, 4, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Nine arguments are required: sound, three coordinates, three falloff values, loop and
    // priority. The reads below follow the fields rather than the slot order, so the slot numbers
    // have to be checked one by one when this list changes.
    if (argc < 9) {
        QFError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    props.kind = 1;
    props.sound = ArgSound(args, 0);
    props.loop = QFGetBool(args, 7);
    props.priority = ArgReal(args, 8);
    // Position and falloff values are stored as floats, so the script's doubles are narrowed here.
    props.x = float(ArgReal(args, 1));
    props.y = float(ArgReal(args, 2));
    props.z = float(ArgReal(args, 3));
    props.falloffReference = float(ArgReal(args, 4));
    props.falloffMaximum = float(ArgReal(args, 5));
    props.falloffFactor = float(ArgReal(args, 6));
    // The optionals occupy slots 9 to 12, so counts from 10 to 13 carry them. With exactly nine
    // arguments ReadPlayOptionals returns at once and the defaults stand.
    ReadPlayOptionals(args, argc, 9, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The count is tested before args[0] is looked at, and the kind before pObj is used, because
    // another kind's payload is not an object pointer.
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].pObj == nullptr) {
        QFError("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    // The properties come from the struct's members, and the builder reports through this flag
    // that it rejected them. The properties must not be played in that case, so the script gets -1
    // and Audio_SoundPlay is not called.
    bool refused = false;
    const QFAL_PlaybackProperties props = Audio_PlaybackPropsCreateFromObj(args[0].pObj, &refused);
    SetResultReal(result, refused ? -1.0 : Audio_SoundPlay(props));
}

// Built-ins of one int32 id and no result, and queries of one int32 id.
template <void (*Call)(int32_t)>
void IdAction(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The engine function is a template argument, so each instantiation calls one fixed function
    // and still has the common handler signature that the table needs. The result slot is not
    // touched.
    PaddedArgs<1> a(argc, args);
    Call(QFGetInt32(a.get(), 0));
}

// Answers with the real 1.0 or 0.0, while IdBool below answers with a boolean value. Both take the
// same kind of engine function, so choosing between them decides just the kind of value the script
// receives.
template <bool (*Call)(int32_t)>
void IdRealBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Call(QFGetInt32(a.get(), 0)) ? 1.0 : 0.0);
}

// The boolean counterpart of IdRealBool, for queries such as audio_emitter_exists whose answer
// carries the boolean kind.
template <bool (*Call)(int32_t)>
void IdBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetBoolResult(result, Call(QFGetInt32(a.get(), 0)));
}

// T is spelled out first because the type of the Call parameter depends on it: IdReal<float,
// Audio_SoundGetGain> accepts a function returning exactly float. The value is then widened to
// double.
template <class T, T (*Call)(int32_t)>
void IdReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(Call(QFGetInt32(a.get(), 0))));
}

// For T = uint32_t the cast keeps the bit pattern, so a mask with all 32 bits set reaches the
// script as the int32 value -1. The listener mask getters depend on this to return every bit.
template <class T, T (*Call)(int32_t)>
void IdInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Int32Result(result, int32_t(Call(QFGetInt32(a.get(), 0))));
}

// Built-ins of an int32 id and one value of the reader's kind, and no result.
template <class T, T (*Read)(RValue*, int), void (*Call)(int32_t, T)>
void IdSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Read turns slot 1 into the type that Call takes, and T ties the two together at compile
    // time. IdSet<bool, QFGetBool, Audio_LoopSetState> reads a boolean, and pairing it with
    // ArgReal would not compile.
    PaddedArgs<2> a(argc, args);
    Call(QFGetInt32(a.get(), 0), Read(a.get(), 1));
}

void F_Audio_SetFalloff(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_EngineSetFalloffModel(QFGetInt32(a.get(), 0));
}

void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*) { Audio_SoundPauseAll(); }
void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*) { Audio_SoundResumeAll(); }
void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*) { Audio_SoundStopAll(false); }

// Passes quiet to ArgSound because this is a question about the value and not a use of it.
// audio_sound_is_playable reaches the same Audio_SoundExists, but reads its argument as a plain
// int32 instead of a sound reference.
void F_AudioExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Audio_SoundExists(ArgSound(a.get(), 0, true)) ? 1.0 : 0.0);
}

void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, Audio_EngineIsAvailable());
}
// Answers true without consulting the engine. audio_system_is_available is the query that reflects
// the engine's state.
void F_AudioSystemIsInitialised(RValue& result, CInstance*, CInstance*, int, RValue*) { SetBoolResult(result, true); }

void F_AudioSetNumChannels(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_EngineSetNumVoices(QFGetInt32(a.get(), 0));
}

// The first argument is read as a plain int32, not through ArgSound. As with the emitter gain, the
// fade time is looked up in the caller's own arguments and is 0 when left out.
void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    Audio_SoundSetGain(QFGetInt32(a.get(), 0), ArgFloat(a.get(), 1), FadeTime(args, argc));
}

void F_AudioGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFCreateString(&result, Audio_SoundGetName(QFGetInt32(a.get(), 0)));
}

void F_Audio_SoundGetAsset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The value -1 means that no asset was found for the given id, and it becomes undefined so
    // that scripts never receive a reference to index -1. Any other value, say 12, is returned as
    // a sound reference with index 12.
    const int32_t asset = Audio_SoundGetIdFromVoice(QFGetInt32(a.get(), 0));
    if (asset == -1) UndefinedResult(result);
    else RefResult(result, REF_SOUND, asset);
}

// ---------------------------------------------------------------- deprecated music

template <const char* Line>
void DeprecatedMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The text goes through "%s" so that it is printed as data and not parsed as a format. The
    // handler does nothing else: arguments are ignored and the result is left alone.
    dbg_csol->Output("%s", Line);
}

// These lines are named arrays because a string literal cannot be used as a template argument,
// whereas the address of an array with static storage can. Each text ends with its own newline,
// since DeprecatedMusic adds none.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// Written out separately from DeprecatedMusic because this one is a query: after the same kind of
// notice it must still give the script an answer, which is always false.
void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("%s", kMusicIsPlaying);
    SetBoolResult(result, false);
}

// ---------------------------------------------------------------- audio groups

void F_Audio_GroupName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFCreateString(&result, Audio_GroupGetName(QFGetInt32(a.get(), 0)));
}

void F_Audio_GroupSetGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Two padded slots cover the group and the gain. The optional fade time in slot 2 lies beyond
    // them, so FadeTime reads it from the raw arguments after checking argc.
    PaddedArgs<2> a(argc, args);
    Audio_GroupSetGain(QFGetInt32(a.get(), 0), ArgFloat(a.get(), 1), FadeTime(args, argc));
}

void F_Audio_GroupGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The ids are collected before the result is released, so the argument has been fully read by
    // the time the slot changes.
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(QFGetInt32(a.get(), 0));
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // The array gets its final length before the loop, which writes through m_Array by index. A
    // group without assets gives an array of length 0 and the loop does not run.
    ResizeArray(result.pArray, int(ids.size()));
    // Int32Result frees the element before setting it, so it relies on ResizeArray leaving new
    // elements in a state that can be freed. The ids are stored as plain int32 values, not as
    // sound references.
    for (size_t i = 0; i < ids.size(); ++i) Int32Result(result.pArray->m_Array[i], ids[i]);
}

// ---------------------------------------------------------------- buffer sounds, queues, streams

void F_Audio_CreateBufferSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    int32_t v[6];
    // The loop converts the six arguments strictly from slot 0 to slot 5; six conversions written
    // inside the call could run in any order.
    for (int i = 0; i < 6; ++i) v[i] = QFGetInt32(a.get(), i);
    // The new id is wrapped as a sound reference, so a buffer sound can be passed to built-ins
    // that read through ArgSound.
    RefResult(result, REF_SOUND, Audio_BufferSoundCreate(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_Audio_CreatePlayQueue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const int32_t format = QFGetInt32(a.get(), 0);
    const int32_t rate = QFGetInt32(a.get(), 1);
    const int32_t channels = QFGetInt32(a.get(), 2);
    // Unlike a buffer sound, a queue is returned as a plain int32 id.
    Int32Result(result, Audio_QueueCreate(format, rate, channels, true));
}

void F_Audio_QueueSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    int32_t v[4];
    // All four values are converted in argument order before the call, and the engine's return
    // value goes to the script as an int32.
    for (int i = 0; i < 4; ++i) v[i] = QFGetInt32(a.get(), i);
    Int32Result(result, Audio_QueueBuffer(v[0], v[1], v[2], v[3]));
}

void F_Audio_GetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // While g_fDoWallpaper is set, the answer is 0 and the input devices are not queried at all.
    Int32Result(result, g_fDoWallpaper ? 0 : Audio_InputGetCount());
}

void F_Audio_GetRecorderInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The engine call returns the index of a map, and wrapping it with REF_DS_MAP lets scripts use
    // it with the map functions.
    RefResult(result, REF_DS_MAP, Audio_InputGetInfo(QFGetInt32(a.get(), 0)));
}

// Works like IdInt32 with T fixed to int32_t, so no cast is needed. It serves the calls that start
// and stop recording, which do something and also return a value.
template <int32_t (*Call)(int32_t)>
void IdToInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Int32Result(result, Call(QFGetInt32(a.get(), 0)));
}

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The argument is a string rather than an id, and the resulting stream is handed out as a
    // sound reference, like a buffer sound.
    RefResult(result, REF_SOUND, Audio_StreamCreate(QFGetString(a.get(), 0)));
}

void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The id is read as int32, and the return value of the free call is passed on as a real.
    SetResultReal(result, Audio_StreamFree(QFGetInt32(a.get(), 0)));
}

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The number is turned into a flag by comparison: 1 or any larger value gives true, while 0
    // and negative values give false.
    Int32Result(result, Audio_SyncGroupCreate(QFGetInt32(a.get(), 0) > 0));
}

void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // The group is an int32 id and the sound is a reference, so they need different readers.
    // Keeping the group in a local makes sure it is converted before the sound.
    const int32_t group = QFGetInt32(a.get(), 0);
    Int32Result(result, Audio_SyncGroupAddSound(group, ArgSound(a.get(), 1)));
}

// Does no work and ignores its arguments, but sets the result to undefined so that the script gets
// a definite value.
void F_AudioSyncGroupDebug(RValue& result, CInstance*, CInstance*, int, RValue*) { UndefinedResult(result); }

// ---------------------------------------------------------------- buses, effects, the rest

void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // args is read without padding here, so the count is checked first. The type is required and
    // the init struct is optional.
    if (argc < 1) {
        QFError("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t type = QFGetInt32(args, 0);
    // Only a struct is an init struct: another value's bits are no object to read.
    QFObjectBase* init = nullptr;
    // The count is tested before args[1] is read. When the second argument is missing or is not an
    // object, init stays null, and that null is what the effect is created with.
    if (argc >= 2 && args[1].Kind() == VALUE_OBJECT) init = args[1].pObj;
    SetObjectResult(result, Audio_EffectStructCreate(static_cast<QFAL_EffectType>(type), init));
}

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, Audio_BusCreate());
}

// An unchecked downcast: it is valid only after BusArgument has returned true for the same
// arguments and the same slot. The callers below all make that check first and return if it fails.
AudioBusStruct* BusOf(RValue* args, int i) { return static_cast<AudioBusStruct*>(args[i].pObj); }

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The bus comes back as an object value, the same form that audio_bus_create returns and that
    // BusArgument accepts.
    SetObjectResult(result, Audio_EmitterGetBus(QFGetInt32(a.get(), 0)));
}

// The bus argument is checked before anything else is read.
void F_AudioEmitterBus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // On a wrong type the error has already been raised inside BusArgument, so returning is
    // enough. The emitter keeps its bus and the result slot is not written.
    if (!BusArgument(a.get(), 1)) return;
    Audio_EmitterSetBus(QFGetInt32(a.get(), 0), BusOf(a.get(), 1));
    UndefinedResult(result);
}

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Slot 0 is checked here, so a mismatch is reported as argument 1. The return comes before the
    // result is freed, which leaves the slot intact on refusal.
    if (!BusArgument(a.get(), 0)) return;
    const std::vector<int32_t> ids = Audio_BusGetEmitterIds(BusOf(a.get(), 0));
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    ResizeArray(result.pArray, int(ids.size()));
    // Fills the array as F_Audio_GroupGetAssets does, but stores each id as a real instead of an
    // int32. A bus without emitters gives an empty array.
    for (size_t i = 0; i < ids.size(); ++i) SetResultReal(result.pArray->m_Array[i], ids[i]);
}

void F_AudioBusClearEmitters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Has to precede BusOf, which would otherwise cast an arbitrary payload to a bus pointer.
    if (!BusArgument(a.get(), 0)) return;
    Audio_BusClearEmitters(BusOf(a.get(), 0));
    UndefinedResult(result);
}

void F_AudioDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_EngineSetDebugMode(QFGetBool(a.get(), 0));
}

void F_AudioThrowOnError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_ThrowOnError(QFGetBool(a.get(), 0));
}

void F_LinToDb(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Audio_LinToDb(ArgReal(a.get(), 0)));
}

void F_DbToLin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Audio_DbToLin(ArgReal(a.get(), 0)));
}

// Gives IdBool a function of exactly the type bool(int32_t), which its template parameter
// requires. A function with another signature cannot be passed there directly, even if an ordinary
// call with one int32 would compile.
bool GroupLoad(int32_t group) { return Audio_GroupLoad(group); }

// ---------------------------------------------------------------- the named built-ins

// Each built-in under its own name, over the shared shapes above.
#define TW_BUILTIN(name, ...) \
    void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) \
    { \
        __VA_ARGS__(result, self, other, argc, args); \
    }
// The macro takes the target as __VA_ARGS__ because the preprocessor splits at commas inside angle
// brackets: F_EmitterAxis<false, 0> arrives as two macro arguments and is joined again on
// expansion. A new built-in of a shared shape needs a line here and a row in kSoundRows; without
// the row, scripts have no name for it.
TW_BUILTIN(F_AudioSetListenerPosition, F_ListenerPosition<false>)
TW_BUILTIN(F_AudioSetListenerVelocity, F_ListenerVelocity<false>)
TW_BUILTIN(F_AudioSetListenerOrientation, F_ListenerOrientation<false>)
TW_BUILTIN(F_AudioSetListenerPositionN, F_ListenerPosition<true>)
TW_BUILTIN(F_AudioSetListenerVelocityN, F_ListenerVelocity<true>)
TW_BUILTIN(F_AudioSetListenerOrientationN, F_ListenerOrientation<true>)
TW_BUILTIN(F_AudioGetListenerData, IdInt32<int32_t, Audio_ListenerGetData>)
TW_BUILTIN(F_AudioGetMasterGainN, IdReal<float, Audio_ListenerGetGain>)
TW_BUILTIN(F_AudioGetListenerInfo, IdReal<int32_t, Audio_ListenerGetInfo>)
TW_BUILTIN(F_AudioReleaseEmitter, IdAction<Audio_EmitterFree>)
TW_BUILTIN(F_AudioEmitterExists, IdBool<Audio_EmitterExists>)
TW_BUILTIN(F_AudioGetEmitterPositionX, F_EmitterAxis<false, 0>)
TW_BUILTIN(F_AudioGetEmitterPositionY, F_EmitterAxis<false, 1>)
TW_BUILTIN(F_AudioGetEmitterPositionZ, F_EmitterAxis<false, 2>)
TW_BUILTIN(F_AudioSetEmitterPosition, F_EmitterThree<Audio_EmitterSetPosition>)
TW_BUILTIN(F_AudioGetEmitterVelocityX, F_EmitterAxis<true, 0>)
TW_BUILTIN(F_AudioGetEmitterVelocityY, F_EmitterAxis<true, 1>)
TW_BUILTIN(F_AudioGetEmitterVelocityZ, F_EmitterAxis<true, 2>)
TW_BUILTIN(F_AudioSetEmitterVelocity, F_EmitterThree<Audio_EmitterSetVelocity>)
TW_BUILTIN(F_AudioSetEmitterFalloff, F_EmitterThree<Audio_EmitterSetFalloff>)
TW_BUILTIN(F_AudioGetEmitterGain, IdReal<float, Audio_EmitterGetGain>)
TW_BUILTIN(F_AudioGetEmitterPitch, IdReal<float, Audio_EmitterGetPitch>)
TW_BUILTIN(F_AudioSetEmitterPitch, IdSet<double, ArgReal, Audio_EmitterSetPitch>)
TW_BUILTIN(F_AudioEmitterGetListenerMask, IdInt32<uint32_t, Audio_EmitterGetListenerMask>)
TW_BUILTIN(F_AudioEmitterSetListenerMask, IdSet<uint32_t, QFGetUint32, Audio_EmitterSetListenerMask>)
TW_BUILTIN(F_AudioStopSound, IdAction<Audio_SoundStop>)
TW_BUILTIN(F_AudioPauseSound, IdAction<Audio_SoundPause>)
TW_BUILTIN(F_AudioResumeSound, IdAction<Audio_SoundResume>)
TW_BUILTIN(F_AudioIsPlaying, IdRealBool<Audio_SoundIsPlaying>)
TW_BUILTIN(F_AudioIsPaused, IdRealBool<Audio_SoundIsPaused>)
TW_BUILTIN(F_AudioSoundIsPlayable, IdRealBool<Audio_SoundExists>)
TW_BUILTIN(F_AudioGetType, IdReal<int32_t, Audio_SoundGetType>)
TW_BUILTIN(F_AudioSoundLength, IdReal<float, Audio_SoundGetDuration>)
TW_BUILTIN(F_AudioSoundPitch, IdSet<float, ArgFloat, Audio_SoundSetPitch>)
TW_BUILTIN(F_AudioGetSoundGain, IdReal<float, Audio_SoundGetGain>)
TW_BUILTIN(F_AudioGetSoundPitch, IdReal<float, Audio_SoundGetPitch>)
TW_BUILTIN(F_AudioSetTrackPos, IdSet<float, ArgFloat, Audio_SoundSetPlaybackPosition>)
TW_BUILTIN(F_AudioGetTrackPos, IdReal<float, Audio_SoundGetPlaybackPosition>)
TW_BUILTIN(F_AudioSoundLoop, IdSet<bool, QFGetBool, Audio_LoopSetState>)
TW_BUILTIN(F_AudioSoundGetLoop, IdBool<Audio_LoopGetState>)
TW_BUILTIN(F_AudioSoundLoopStart, IdSet<double, ArgReal, Audio_LoopSetStart>)
TW_BUILTIN(F_AudioSoundGetLoopStart, IdReal<double, Audio_LoopGetStart>)
TW_BUILTIN(F_AudioSoundLoopEnd, IdSet<double, ArgReal, Audio_LoopSetEnd>)
TW_BUILTIN(F_AudioSoundGetLoopEnd, IdReal<double, Audio_LoopGetEnd>)
TW_BUILTIN(F_AudioSoundGetListenerMask, IdInt32<uint32_t, Audio_SoundGetListenerMask>)
TW_BUILTIN(F_AudioSoundSetListenerMask, IdSet<uint32_t, QFGetUint32, Audio_SoundSetListenerMask>)
TW_BUILTIN(F_AudioPlayMusic, DeprecatedMusic<kPlayMusic>)
TW_BUILTIN(F_AudioStopMusic, DeprecatedMusic<kStopMusic>)
TW_BUILTIN(F_AudioPauseMusic, DeprecatedMusic<kPauseMusic>)
TW_BUILTIN(F_AudioResumeMusic, DeprecatedMusic<kResumeMusic>)
TW_BUILTIN(F_AudioMusicGain, DeprecatedMusic<kMusicGain>)
TW_BUILTIN(F_Audio_LoadGroup, IdBool<GroupLoad>)
TW_BUILTIN(F_Audio_UnloadGroup, IdBool<Audio_GroupUnload>)
TW_BUILTIN(F_Audio_GroupIsLoaded, IdBool<Audio_GroupIsLoaded>)
TW_BUILTIN(F_Audio_GroupLoadProgress, IdReal<double, Audio_GroupGetLoadProgress>)
TW_BUILTIN(F_Audio_GroupStopAll, IdAction<Audio_GroupStopAll>)
TW_BUILTIN(F_Audio_GroupGetGain, IdReal<float, Audio_GroupGetGain>)
TW_BUILTIN(F_Audio_SoundGetAudioGroup, IdInt32<int32_t, Audio_SoundGetGroupId>)
TW_BUILTIN(F_Audio_FreeBufferSound, IdBool<Audio_BufferSoundFree>)
TW_BUILTIN(F_Audio_FreePlayQueue, IdBool<Audio_QueueFree>)
TW_BUILTIN(F_Audio_StartRecording, IdToInt32<Audio_InputStart>)
TW_BUILTIN(F_Audio_StopRecording, IdToInt32<Audio_InputStop>)
TW_BUILTIN(F_AudioDestroySyncGroup, IdAction<Audio_SyncGroupFree>)
TW_BUILTIN(F_AudioStartSyncGroup, IdAction<Audio_SyncGroupPlay>)
TW_BUILTIN(F_AudioPauseSyncGroup, IdAction<Audio_SyncGroupPause>)
TW_BUILTIN(F_AudioResumeSyncGroup, IdAction<Audio_SyncGroupResume>)
TW_BUILTIN(F_AudioStopSyncGroup, IdAction<Audio_SyncGroupStop>)
TW_BUILTIN(F_AudioSyncGroupGetTrackPos, IdReal<float, Audio_SyncGroupGetPlaybackPosition>)
TW_BUILTIN(F_AudioSyncGroupIsPlaying, IdBool<Audio_SyncGroupIsPlaying>)
TW_BUILTIN(F_AudioSyncGroupIsPaused, IdBool<Audio_SyncGroupIsPaused>)
#undef TW_BUILTIN

// ---------------------------------------------------------------- the rows

const BuiltinRow kSoundRows[] = {
    {"audio_listener_position", F_AudioSetListenerPosition, 3},
    {"audio_listener_velocity", F_AudioSetListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioSetListenerOrientation, 6},
    {"audio_listener_set_position", F_AudioSetListenerPositionN, 4},
    {"audio_listener_set_velocity", F_AudioSetListenerVelocityN, 4},
    {"audio_listener_set_orientation", F_AudioSetListenerOrientationN, 7},
    {"audio_listener_get_data", F_AudioGetListenerData, 1},
    {"audio_master_gain", F_AudioSetMasterGain, 1},
    {"audio_set_master_gain", F_AudioSetMasterGainN, 2},
    {"audio_get_master_gain", F_AudioGetMasterGainN, 1},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_emitter_create", F_AudioCreateEmitter, 0},
    {"audio_emitter_free", F_AudioReleaseEmitter, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_emitter_get_x", F_AudioGetEmitterPositionX, 1},
    {"audio_emitter_get_y", F_AudioGetEmitterPositionY, 1},
    {"audio_emitter_get_z", F_AudioGetEmitterPositionZ, 1},
    {"audio_emitter_position", F_AudioSetEmitterPosition, 4},
    {"audio_emitter_get_vx", F_AudioGetEmitterVelocityX, 1},
    {"audio_emitter_get_vy", F_AudioGetEmitterVelocityY, 1},
    {"audio_emitter_get_vz", F_AudioGetEmitterVelocityZ, 1},
    {"audio_emitter_velocity", F_AudioSetEmitterVelocity, 4},
    {"audio_emitter_falloff", F_AudioSetEmitterFalloff, 4},
    {"audio_emitter_get_gain", F_AudioGetEmitterGain, 1},
    {"audio_emitter_gain", F_AudioSetEmitterGain, 2},
    {"audio_emitter_get_pitch", F_AudioGetEmitterPitch, 1},
    {"audio_emitter_pitch", F_AudioSetEmitterPitch, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1},
    {"audio_emitter_bus", F_AudioEmitterBus, 2},
    {"audio_system", F_AudioSystem, 0},
    {"audio_play_sound", F_AudioPlaySound, -1},
    {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
    {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
    {"audio_play_sound_ext", F_AudioPlaySoundExt, 1},
    {"audio_falloff_set_model", F_Audio_SetFalloff, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_channel_num", F_AudioSetNumChannels, 1},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_sound_gain", F_AudioSoundGain, 2},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_sound_get_gain", F_AudioGetSoundGain, 1},
    {"audio_sound_get_pitch", F_AudioGetSoundPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_get_asset", F_Audio_SoundGetAsset, 1},
    {"audio_sound_set_track_position", F_AudioSetTrackPos, 2},
    {"audio_sound_get_track_position", F_AudioGetTrackPos, 1},
    {"audio_sound_loop", F_AudioSoundLoop, 2},
    {"audio_sound_get_loop", F_AudioSoundGetLoop, 1},
    {"audio_sound_loop_start", F_AudioSoundLoopStart, 2},
    {"audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1},
    {"audio_sound_loop_end", F_AudioSoundLoopEnd, 2},
    {"audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_group_load", F_Audio_LoadGroup, 1},
    {"audio_group_unload", F_Audio_UnloadGroup, 1},
    {"audio_group_is_loaded", F_Audio_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_Audio_GroupLoadProgress, 1},
    {"audio_group_name", F_Audio_GroupName, 1},
    {"audio_group_stop_all", F_Audio_GroupStopAll, 1},
    {"audio_group_set_gain", F_Audio_GroupSetGain, 2},
    {"audio_group_get_gain", F_Audio_GroupGetGain, 1},
    {"audio_group_get_assets", F_Audio_GroupGetAssets, 1},
    {"audio_sound_get_audio_group", F_Audio_SoundGetAudioGroup, 1},
    {"audio_create_buffer_sound", F_Audio_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_Audio_FreeBufferSound, 1},
    {"audio_create_play_queue", F_Audio_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_Audio_FreePlayQueue, 1},
    {"audio_queue_sound", F_Audio_QueueSound, 4},
    {"audio_start_recording", F_Audio_StartRecording, 1},
    {"audio_stop_recording", F_Audio_StopRecording, 1},
    {"audio_get_recorder_count", F_Audio_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_Audio_GetRecorderInfo, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1},
    {"audio_bus_create", F_AudioBusCreate, 0},
    {"audio_effect_create", F_AudioEffectCreate, -1},
    {"audio_bus_get_emitters", F_AudioBusGetEmitters, 1},
    {"audio_bus_clear_emitters", F_AudioBusClearEmitters, 1},
    {"audio_debug", F_AudioDebug, 1},
    {"audio_throw_on_error", F_AudioThrowOnError, 1},
    {"lin_to_db", F_LinToDb, 1},
    {"db_to_lin", F_DbToLin, 1},
};

}  // namespace

// Registers the whole table in one call. A row holds the script name, the handler and an argument
// count, where -1 goes with handlers that check argc themselves. This function has external
// linkage, while the handlers and the table are private to the anonymous namespace.
void InitSoundFunctions() { RegisterRows(kSoundRows); }
