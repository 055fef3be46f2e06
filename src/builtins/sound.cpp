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

constexpr int32_t REF_SOUND = 0x01000002;
constexpr int32_t REF_DS_MAP = 0x02000002;

// ---------------------------------------------------------------- results and readers

void Int32Result(RValue& result, int32_t n)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.v32 = n;
    result.flags = 0;
    result.kind = VALUE_INT32;
}

void RefResult(RValue& result, int32_t type, int32_t index)
{
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

void UndefinedResult(RValue& result)
{
    FREE_RValue(&result);
    SetUndefined(&result);
}

int32_t ArgSound(RValue* args, int i, bool quiet = false)
{
    return QFGetRef(args, i, REF_SOUND, static_cast<bool (*)(int32_t)>(nullptr), true, quiet);
}

// Gain, offset, pitch and listener mask from first on, read only when argc is one of
// the counts that carry them (first + 1 to first + 4), highest index first; an
// undefined value keeps the default.
void ReadPlayOptionals(RValue* args, int argc, int first, QFAL_PlaybackProperties& props)
{
    if (argc <= first || argc > first + 4) return;
    auto given = [&](int i) { return i < argc && args[i].Kind() != VALUE_UNDEFINED; };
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
    const RValue& value = args[i];
    if (value.Kind() == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_AUDIO_BUS) return true;
    QFError("%s argument %d incorrect type (%s) expecting a %s", GetFunctionName(g_pFunction), i + 1, KindName(value),
            "AudioBus");
    return false;
}

// ---------------------------------------------------------------- the listener

// Listener 0 or the listener of argument 0, then the reals after it.
template <int Reals, bool Indexed>
void ListenerReals(int argc, RValue* args, int32_t& listener, double (&values)[6])
{
    PaddedArgs<Reals + 1> a(argc, args);
    listener = Indexed ? QFGetInt32(a.get(), 0) : 0;
    for (int i = 0; i < Reals; ++i) values[i] = ArgReal(a.get(), i + (Indexed ? 1 : 0));
}

template <bool Indexed>
void F_ListenerPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<3, Indexed>(argc, args, listener, v);
    Audio_ListenerSetPosition(listener, v[0], v[1], v[2]);
}

template <bool Indexed>
void F_ListenerVelocity(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<3, Indexed>(argc, args, listener, v);
    Audio_ListenerSetVelocity(listener, v[0], v[1], v[2]);
}

template <bool Indexed>
void F_ListenerOrientation(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t listener;
    double v[6];
    ListenerReals<6, Indexed>(argc, args, listener, v);
    Audio_ListenerSetOrientation(listener, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_ListenerSetGain(0, float(ArgReal(a.get(), 0)));
}

void F_AudioSetMasterGainN(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t listener = QFGetInt32(a.get(), 0);
    Audio_ListenerSetGain(listener, float(ArgReal(a.get(), 1)));
}

void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Int32Result(result, int32_t(Audio_ListenerGetGlobalMask()));
}

void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_ListenerSetGlobalMask(QFGetUint32(a.get(), 0));
}

void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Audio_ListenerGetCount());
}

// ---------------------------------------------------------------- emitters

void F_AudioCreateEmitter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Int32Result(result, Audio_EmitterCreate());
}

// One coordinate of an emitter's position (Velocity false) or velocity.
template <bool Velocity, int Axis>
void F_EmitterAxis(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    float v[3];
    if (Velocity) Audio_EmitterGetVelocity(QFGetInt32(a.get(), 0), v[0], v[1], v[2]);
    else Audio_EmitterGetPosition(QFGetInt32(a.get(), 0), v[0], v[1], v[2]);
    SetResultReal(result, v[Axis]);
}

// An emitter and three reals.
template <void (*Call)(int32_t, double, double, double)>
void F_EmitterThree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const int32_t emitter = QFGetInt32(a.get(), 0);
    const double x = ArgReal(a.get(), 1), y = ArgReal(a.get(), 2), z = ArgReal(a.get(), 3);
    Call(emitter, x, y, z);
}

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
    if (argc < 3) {
        QFError("audio_play_sound requires at least 3 arguments");
        return;
    }
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    props.kind = 0;
    props.sound = ArgSound(args, 0);
    props.priority = ArgReal(args, 1);
    props.loop = QFGetBool(args, 2);
    ReadPlayOptionals(args, argc, 3, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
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
    if (Audio_EmitterExists(props.emitter)) props.listenerMask = Audio_EmitterGetListenerMask(props.emitter);
    ReadPlayOptionals(args, argc, 4, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 9) {
        QFError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreate();
    props.kind = 1;
    props.sound = ArgSound(args, 0);
    props.loop = QFGetBool(args, 7);
    props.priority = ArgReal(args, 8);
    props.x = float(ArgReal(args, 1));
    props.y = float(ArgReal(args, 2));
    props.z = float(ArgReal(args, 3));
    props.falloffReference = float(ArgReal(args, 4));
    props.falloffMaximum = float(ArgReal(args, 5));
    props.falloffFactor = float(ArgReal(args, 6));
    ReadPlayOptionals(args, argc, 9, props);
    SetResultReal(result, Audio_SoundPlay(props));
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].pObj == nullptr) {
        QFError("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    bool refused = false;
    const QFAL_PlaybackProperties props = Audio_PlaybackPropsCreateFromObj(args[0].pObj, &refused);
    SetResultReal(result, refused ? -1.0 : Audio_SoundPlay(props));
}

// Built-ins of one int32 id and no result, and queries of one int32 id.
template <void (*Call)(int32_t)>
void IdAction(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Call(QFGetInt32(a.get(), 0));
}

template <bool (*Call)(int32_t)>
void IdRealBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Call(QFGetInt32(a.get(), 0)) ? 1.0 : 0.0);
}

template <bool (*Call)(int32_t)>
void IdBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetBoolResult(result, Call(QFGetInt32(a.get(), 0)));
}

template <class T, T (*Call)(int32_t)>
void IdReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(Call(QFGetInt32(a.get(), 0))));
}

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

void F_AudioExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Audio_SoundExists(ArgSound(a.get(), 0, true)) ? 1.0 : 0.0);
}

void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, Audio_EngineIsAvailable());
}
void F_AudioSystemIsInitialised(RValue& result, CInstance*, CInstance*, int, RValue*) { SetBoolResult(result, true); }

void F_AudioSetNumChannels(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Audio_EngineSetNumVoices(QFGetInt32(a.get(), 0));
}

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
    const int32_t asset = Audio_SoundGetIdFromVoice(QFGetInt32(a.get(), 0));
    if (asset == -1) UndefinedResult(result);
    else RefResult(result, REF_SOUND, asset);
}

// ---------------------------------------------------------------- deprecated music

template <const char* Line>
void DeprecatedMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("%s", Line);
}

constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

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
    PaddedArgs<2> a(argc, args);
    Audio_GroupSetGain(QFGetInt32(a.get(), 0), ArgFloat(a.get(), 1), FadeTime(args, argc));
}

void F_Audio_GroupGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(QFGetInt32(a.get(), 0));
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    ResizeArray(result.pArray, int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) Int32Result(result.pArray->m_Array[i], ids[i]);
}

// ---------------------------------------------------------------- buffer sounds, queues, streams

void F_Audio_CreateBufferSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    int32_t v[6];
    for (int i = 0; i < 6; ++i) v[i] = QFGetInt32(a.get(), i);
    RefResult(result, REF_SOUND, Audio_BufferSoundCreate(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_Audio_CreatePlayQueue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const int32_t format = QFGetInt32(a.get(), 0);
    const int32_t rate = QFGetInt32(a.get(), 1);
    const int32_t channels = QFGetInt32(a.get(), 2);
    Int32Result(result, Audio_QueueCreate(format, rate, channels, true));
}

void F_Audio_QueueSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = QFGetInt32(a.get(), i);
    Int32Result(result, Audio_QueueBuffer(v[0], v[1], v[2], v[3]));
}

void F_Audio_GetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Int32Result(result, g_fDoWallpaper ? 0 : Audio_InputGetCount());
}

void F_Audio_GetRecorderInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefResult(result, REF_DS_MAP, Audio_InputGetInfo(QFGetInt32(a.get(), 0)));
}

template <int32_t (*Call)(int32_t)>
void IdToInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Int32Result(result, Call(QFGetInt32(a.get(), 0)));
}

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefResult(result, REF_SOUND, Audio_StreamCreate(QFGetString(a.get(), 0)));
}

void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Audio_StreamFree(QFGetInt32(a.get(), 0)));
}

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Int32Result(result, Audio_SyncGroupCreate(QFGetInt32(a.get(), 0) > 0));
}

void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t group = QFGetInt32(a.get(), 0);
    Int32Result(result, Audio_SyncGroupAddSound(group, ArgSound(a.get(), 1)));
}

void F_AudioSyncGroupDebug(RValue& result, CInstance*, CInstance*, int, RValue*) { UndefinedResult(result); }

// ---------------------------------------------------------------- buses, effects, the rest

void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QFError("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t type = QFGetInt32(args, 0);
    QFObjectBase* init = nullptr;
    if (argc >= 2 && args[1].Kind() == VALUE_OBJECT) init = args[1].pObj;
    SetObjectResult(result, Audio_EffectStructCreate(static_cast<QFAL_EffectType>(type), init));
}

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, Audio_BusCreate());
}

AudioBusStruct* BusOf(RValue* args, int i) { return static_cast<AudioBusStruct*>(args[i].pObj); }

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetObjectResult(result, Audio_EmitterGetBus(QFGetInt32(a.get(), 0)));
}

// The bus argument is checked before anything else is read.
void F_AudioEmitterBus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    if (!BusArgument(a.get(), 1)) return;
    Audio_EmitterSetBus(QFGetInt32(a.get(), 0), BusOf(a.get(), 1));
    UndefinedResult(result);
}

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (!BusArgument(a.get(), 0)) return;
    const std::vector<int32_t> ids = Audio_BusGetEmitterIds(BusOf(a.get(), 0));
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    ResizeArray(result.pArray, int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) SetResultReal(result.pArray->m_Array[i], ids[i]);
}

void F_AudioBusClearEmitters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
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

bool GroupLoad(int32_t group) { return Audio_GroupLoad(group); }

// ---------------------------------------------------------------- the rows

const BuiltinRow kSoundRows[] = {
    {"audio_listener_position", F_ListenerPosition<false>, 3},
    {"audio_listener_velocity", F_ListenerVelocity<false>, 3},
    {"audio_listener_orientation", F_ListenerOrientation<false>, 6},
    {"audio_listener_set_position", F_ListenerPosition<true>, 4},
    {"audio_listener_set_velocity", F_ListenerVelocity<true>, 4},
    {"audio_listener_set_orientation", F_ListenerOrientation<true>, 7},
    {"audio_listener_get_data", IdInt32<int32_t, Audio_ListenerGetData>, 1},
    {"audio_master_gain", F_AudioSetMasterGain, 1},
    {"audio_set_master_gain", F_AudioSetMasterGainN, 2},
    {"audio_get_master_gain", IdReal<float, Audio_ListenerGetGain>, 1},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", IdReal<int32_t, Audio_ListenerGetInfo>, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_emitter_create", F_AudioCreateEmitter, 0},
    {"audio_emitter_free", IdAction<Audio_EmitterFree>, 1},
    {"audio_emitter_exists", IdBool<Audio_EmitterExists>, 1},
    {"audio_emitter_get_x", F_EmitterAxis<false, 0>, 1},
    {"audio_emitter_get_y", F_EmitterAxis<false, 1>, 1},
    {"audio_emitter_get_z", F_EmitterAxis<false, 2>, 1},
    {"audio_emitter_position", F_EmitterThree<Audio_EmitterSetPosition>, 4},
    {"audio_emitter_get_vx", F_EmitterAxis<true, 0>, 1},
    {"audio_emitter_get_vy", F_EmitterAxis<true, 1>, 1},
    {"audio_emitter_get_vz", F_EmitterAxis<true, 2>, 1},
    {"audio_emitter_velocity", F_EmitterThree<Audio_EmitterSetVelocity>, 4},
    {"audio_emitter_falloff", F_EmitterThree<Audio_EmitterSetFalloff>, 4},
    {"audio_emitter_get_gain", IdReal<float, Audio_EmitterGetGain>, 1},
    {"audio_emitter_gain", F_AudioSetEmitterGain, 2},
    {"audio_emitter_get_pitch", IdReal<float, Audio_EmitterGetPitch>, 1},
    {"audio_emitter_pitch", IdSet<double, ArgReal, Audio_EmitterSetPitch>, 2},
    {"audio_emitter_get_listener_mask", IdInt32<uint32_t, Audio_EmitterGetListenerMask>, 1},
    {"audio_emitter_set_listener_mask", IdSet<uint32_t, QFGetUint32, Audio_EmitterSetListenerMask>, 2},
    {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1},
    {"audio_emitter_bus", F_AudioEmitterBus, 2},
    {"audio_system", F_AudioSystem, 0},
    {"audio_play_sound", F_AudioPlaySound, -1},
    {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
    {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
    {"audio_play_sound_ext", F_AudioPlaySoundExt, 1},
    {"audio_falloff_set_model", F_Audio_SetFalloff, 1},
    {"audio_stop_sound", IdAction<Audio_SoundStop>, 1},
    {"audio_pause_sound", IdAction<Audio_SoundPause>, 1},
    {"audio_resume_sound", IdAction<Audio_SoundResume>, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_is_playing", IdRealBool<Audio_SoundIsPlaying>, 1},
    {"audio_is_paused", IdRealBool<Audio_SoundIsPaused>, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_sound_is_playable", IdRealBool<Audio_SoundExists>, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0},
    {"audio_get_type", IdReal<int32_t, Audio_SoundGetType>, 1},
    {"audio_channel_num", F_AudioSetNumChannels, 1},
    {"audio_sound_length", IdReal<float, Audio_SoundGetDuration>, 1},
    {"audio_sound_gain", F_AudioSoundGain, 2},
    {"audio_sound_pitch", IdSet<float, ArgFloat, Audio_SoundSetPitch>, 2},
    {"audio_sound_get_gain", IdReal<float, Audio_SoundGetGain>, 1},
    {"audio_sound_get_pitch", IdReal<float, Audio_SoundGetPitch>, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_get_asset", F_Audio_SoundGetAsset, 1},
    {"audio_sound_set_track_position", IdSet<float, ArgFloat, Audio_SoundSetPlaybackPosition>, 2},
    {"audio_sound_get_track_position", IdReal<float, Audio_SoundGetPlaybackPosition>, 1},
    {"audio_sound_loop", IdSet<bool, QFGetBool, Audio_LoopSetState>, 2},
    {"audio_sound_get_loop", IdBool<Audio_LoopGetState>, 1},
    {"audio_sound_loop_start", IdSet<double, ArgReal, Audio_LoopSetStart>, 2},
    {"audio_sound_get_loop_start", IdReal<double, Audio_LoopGetStart>, 1},
    {"audio_sound_loop_end", IdSet<double, ArgReal, Audio_LoopSetEnd>, 2},
    {"audio_sound_get_loop_end", IdReal<double, Audio_LoopGetEnd>, 1},
    {"audio_sound_get_listener_mask", IdInt32<uint32_t, Audio_SoundGetListenerMask>, 1},
    {"audio_sound_set_listener_mask", IdSet<uint32_t, QFGetUint32, Audio_SoundSetListenerMask>, 2},
    {"audio_play_music", DeprecatedMusic<kPlayMusic>, 2},
    {"audio_stop_music", DeprecatedMusic<kStopMusic>, 0},
    {"audio_pause_music", DeprecatedMusic<kPauseMusic>, 0},
    {"audio_resume_music", DeprecatedMusic<kResumeMusic>, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", DeprecatedMusic<kMusicGain>, 2},
    {"audio_group_load", IdBool<GroupLoad>, 1},
    {"audio_group_unload", IdBool<Audio_GroupUnload>, 1},
    {"audio_group_is_loaded", IdBool<Audio_GroupIsLoaded>, 1},
    {"audio_group_load_progress", IdReal<double, Audio_GroupGetLoadProgress>, 1},
    {"audio_group_name", F_Audio_GroupName, 1},
    {"audio_group_stop_all", IdAction<Audio_GroupStopAll>, 1},
    {"audio_group_set_gain", F_Audio_GroupSetGain, 2},
    {"audio_group_get_gain", IdReal<float, Audio_GroupGetGain>, 1},
    {"audio_group_get_assets", F_Audio_GroupGetAssets, 1},
    {"audio_sound_get_audio_group", IdInt32<int32_t, Audio_SoundGetGroupId>, 1},
    {"audio_create_buffer_sound", F_Audio_CreateBufferSound, 6},
    {"audio_free_buffer_sound", IdBool<Audio_BufferSoundFree>, 1},
    {"audio_create_play_queue", F_Audio_CreatePlayQueue, 3},
    {"audio_free_play_queue", IdBool<Audio_QueueFree>, 1},
    {"audio_queue_sound", F_Audio_QueueSound, 4},
    {"audio_start_recording", IdToInt32<Audio_InputStart>, 1},
    {"audio_stop_recording", IdToInt32<Audio_InputStop>, 1},
    {"audio_get_recorder_count", F_Audio_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_Audio_GetRecorderInfo, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", IdAction<Audio_SyncGroupFree>, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", IdAction<Audio_SyncGroupPlay>, 1},
    {"audio_pause_sync_group", IdAction<Audio_SyncGroupPause>, 1},
    {"audio_resume_sync_group", IdAction<Audio_SyncGroupResume>, 1},
    {"audio_stop_sync_group", IdAction<Audio_SyncGroupStop>, 1},
    {"audio_sync_group_get_track_pos", IdReal<float, Audio_SyncGroupGetPlaybackPosition>, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", IdBool<Audio_SyncGroupIsPlaying>, 1},
    {"audio_sync_group_is_paused", IdBool<Audio_SyncGroupIsPaused>, 1},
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

void InitSoundFunctions() { RegisterRows(kSoundRows); }
