// The audio built-ins through the built-in table: argument counts, optional arguments
// left undefined or past the longest form, clamps, result kinds, refused bus
// arguments, and the registration order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>
#include <chrono>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "audio/engine/sounds.h"
#include "audio_layer_support.h"
#include "audio_test_support.h"
#include "builtins/buffers.h"
#include "builtins/builtin_call.h"
#include "builtins/misc.h"
#include "builtins/sound.h"
#include "data/buffer_manager.h"
#include "data/load_save.h"
#include "core/rvalue_convert.h"
#include "script/vm_exec.h"

namespace audiotest {
namespace {

// The type half of a script reference to a sound: MakeRef takes it when a test passes a sound by
// reference, and RefType must give it back for results.
constexpr int32_t REF_SOUND = 0x1000002;

class SoundBuiltins : public AudioLayerTest {
protected:
    // gtest runs this once, before the first test of the suite. Each table is registered only if a
    // name from it cannot be found yet, so a table that another suite has filled is left as it
    // stands and its rows are not added a second time.
    static void SetUpTestSuite()
    {
        int id = -1;
        if (!Code_Function_Find("audio_play_sound", &id)) InitSoundFunctions();
        if (!Code_Function_Find("buffer_resize", &id)) InitBufferFunctions();
    }
    // Runs the call; the script error it raised ("" for none).
    std::string ErrorOf(const char* name, const std::vector<QFRValue>& args)
    {
        // The call's result is dropped here; only the text that errors collects while the lambda
        // runs is handed back.
        return errors.During([&] { Call(name, args); });
    }
};

// Ids are compared relative to the first audio row, so built-ins registered ahead of this table do
// not matter. A row added, removed or moved shifts the offsets after it: with one row more among
// the listener functions, audio_emitter_create would stand at 15 instead of 14.
TEST_F(SoundBuiltins, TheRowsStandInTheirOrder)
{
    const char* const order[] = {"audio_listener_position", "audio_emitter_create", "audio_system",
                                 "audio_play_music", "audio_group_load", "audio_create_buffer_sound",
                                 "audio_create_sync_group", "audio_bus_create", "db_to_lin"};
    // Paired with order by index. The loop is bounded by order alone, so a name added there needs
    // its offset here.
    const int offsets[] = {0, 14, 34, 71, 77, 87, 98, 109, 116};
    const int first = BuiltinId(order[0]);
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(BuiltinId(order[i]) - first, offsets[i]) << order[i];
}

TEST_F(SoundBuiltins, ArgumentCountsAndKindsAreRefused)
{
    Start();
    const QFRValue five = R(5);
    // A struct that is no bus. The bus rows must refuse it with the same text as they refuse a
    // number or a string, so being a struct is not enough.
    const QFRValue plainStruct = V(ObjectValue(NewStruct()));
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* error;
    };
    // The count rows are one argument short each: 2 of 3, 3 of 4, 8 of 9 and 0 of 1. The other
    // rows pass enough arguments with one of the wrong kind, and the text names that argument
    // counting from 1.
    const Case cases[] = {
        {"audio_play_sound", {R(0), R(0)}, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", {R(0), R(0), R(0)}, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", std::vector<QFRValue>(8, R(0)), "audio_play_sound_at requires at least 9 arguments"},
        {"audio_play_sound_ext", {five}, "Error: audio_play_sound_ext -> argument must be a struct"},
        {"audio_effect_create", {}, "audio_effect_create requires at least 1 argument"},
        {"audio_emitter_bus", {R(0), five}, "audio_emitter_bus argument 2 incorrect type"},
        {"audio_bus_get_emitters", {plainStruct}, "audio_bus_get_emitters argument 1 incorrect type"},
        {"audio_bus_clear_emitters", {S("bus")}, "audio_bus_clear_emitters argument 1 incorrect type"},
        {"audio_play_sound", {S("x"), R(0), R(0)}, "audio_play_sound argument 1 incorrect type"},
        {"audio_stop_sound", {V(Undefined())}, "audio_stop_sound argument 1 incorrect type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = ErrorOf(c.name, c.args);
        // Searched for rather than compared whole, so the raised error may carry more text around
        // the expected part.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A refused call must also have no effect: no row may have posted an event.
    EXPECT_TRUE(TakePostedEvents().empty());
}

TEST_F(SoundBuiltins, OptionalPlayArgumentsByCount)
{
    Start();
    // 32000 samples at 8000 Hz are 4 seconds, so the offsets of 1 and 2 seconds in the table lie
    // well inside the sound.
    const int32_t snd = AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(8000 * 4, 500)));
    const QFRValue undefined = V(Undefined());
    struct Case {
        const char* what;
        std::vector<QFRValue> args;
        float gain;
        uint32_t mask;
        double position;                          // seconds, within 0.25
    };
    // After the three required arguments come the gain, the offset, the pitch and the listener
    // mask. An undefined one keeps its default while those behind it are still read: undefined, 2
    // gives gain 1 and starts at 2 seconds. With eight arguments, one past the longest form, none
    // of the optional ones is read, so gain 0.5 and mask 7 have no effect.
    const Case cases[] = {
        {"three arguments", {R(snd), R(0), R(0)}, 1.0f, 1, 0.0},
        {"undefined gain, offset 2", {R(snd), R(0), R(0), undefined, R(2)}, 1.0f, 1, 2.0},
        {"eight arguments read no optional",
         {R(snd), R(0), R(0), R(0.5), R(2), R(3), R(6), R(7)},
         1.0f,
         1,
         0.0},
        {"gain -1 and offset -5", {R(snd), R(0), R(0), R(-1), R(-5)}, 0.0f, 1, 0.0},
        {"offset -1 means none", {R(snd), R(0), R(0), R(0.25), R(-1)}, 0.25f, 1, 0.0},
        {"all four", {R(snd), R(0), R(0), R(0.5), R(1), R(2), R(6)}, 0.5f, 6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFRValue voice = Call("audio_play_sound", c.args);
        ASSERT_EQ(voice.Kind(), VALUE_REAL);
        // Voice handles start at BASE_SOUND_INDEX. This must hold before the engine getters below
        // are asked, as they take the handle as an integer.
        ASSERT_GE(voice.val, BASE_SOUND_INDEX);
        // Compared exactly: 0, 0.25, 0.5 and 1 are all exact as floats.
        EXPECT_EQ(Audio_SoundGetGain(int32_t(voice.val)), c.gain);
        EXPECT_EQ(Audio_SoundGetListenerMask(int32_t(voice.val)), c.mask);
        const QFRValue position = Call("audio_sound_get_track_position", {voice});
        // The tolerance leaves room for mixing between the two calls and still tells the starts at
        // 0, 1 and 2 seconds apart.
        EXPECT_NEAR(position.val, c.position, 0.25);
        Call("audio_stop_sound", {voice});
    }
    // Clamping is silent: the rows with values out of range must not have raised an error either.
    EXPECT_EQ(errors.Take().find("Error"), std::string::npos);
}

// NaN fails every ordered comparison, so a clamp that only asks whether the value is below the
// bound would let it through. No engine is started, since these functions work on their argument
// alone.
TEST(SoundClamps, NaNAndNegativeValuesTakeTheirBounds)
{
    const double nan = std::nan("");
    EXPECT_EQ(Audio_ClampGain(-1), 0.0);
    EXPECT_EQ(Audio_ClampGain(nan), 0.0);
    EXPECT_EQ(Audio_ClampGain(0.7), 0.7);
    EXPECT_EQ(Audio_ClampPitch(0), kSmallestPitch);
    EXPECT_EQ(Audio_ClampPitch(nan), kSmallestPitch);
    EXPECT_EQ(Audio_ClampPitch(2), 2.0);
    // An offset of exactly -1 is kept because it stands for "no offset given"; other negative
    // offsets become 0.
    EXPECT_EQ(Audio_ClampOffset(-1), -1.0);
    EXPECT_EQ(Audio_ClampOffset(-5), 0.0);
    EXPECT_EQ(Audio_ClampOffset(nan), 0.0);
    EXPECT_EQ(Audio_ClampOffset(3.5), 3.5);
}

// Values of different kinds can be equal as numbers, so the kind of each result is checked apart
// from its value.
TEST_F(SoundBuiltins, ResultKinds)
{
    Start();
    const int32_t snd = AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(800, 500)), "snd_beep");
    // Drops what setting up printed, so the searches below find only text from the calls made
    // here.
    OutputCapture::Clear();

    // Undefined is answered with 0 here, whereas audio_stop_sound refuses it as an argument of the
    // wrong type.
    QFRValue v = Call("audio_exists", {V(Undefined())});
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.val, 0.0);
    EXPECT_EQ(Call("audio_exists", {V(MakeRef(REF_SOUND, snd))}).val, 1.0);
    EXPECT_EQ(Call("audio_system", {}).Kind(), VALUE_INT32);
    EXPECT_EQ(TextOf(Call("audio_get_name", {R(snd)})), "snd_beep");
    EXPECT_EQ(Call("audio_sound_get_audio_group", {R(snd)}).Kind(), VALUE_INT32);
    EXPECT_EQ(Call("audio_sound_get_loop", {R(snd)}).Kind(), VALUE_BOOL);
    // Exact by the formulas: 20 * log10(1) is 0 and 10 to the power 0 is 1.
    EXPECT_EQ(Call("lin_to_db", {R(1)}).val, 0.0);
    EXPECT_EQ(Call("db_to_lin", {R(0)}).val, 1.0);

    // Looped, so that the sound of 0.1 seconds does not run out while the voice is being asked
    // about.
    const QFRValue voice = Call("audio_play_sound", {R(snd), R(0), R(1)});
    v = Call("audio_sound_get_asset", {voice});
    EXPECT_EQ(v.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(v), REF_SOUND);
    EXPECT_EQ(RefIndex(v), snd);
    EXPECT_EQ(Call("audio_is_playing", {voice}).Kind(), VALUE_REAL);

    // With throwing off, a refused call returns its neutral answer instead of raising an error.
    // For the calls that make sounds this is still a sound reference, with index -1.
    g_fAudioThrowOnError = false;
    v = Call("audio_create_buffer_sound", {R(-1), R(1), R(8000), R(0), R(1), R(0)});
    EXPECT_EQ(v.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(v), REF_SOUND);
    EXPECT_EQ(RefIndex(v), -1);
    v = Call("audio_create_stream", {S("no_such_stream.ogg")});
    EXPECT_EQ(RefIndex(v), -1);
    EXPECT_NE(OutputCapture::Text().find("audio_create_stream: could not find file 'no_such_stream.ogg'"),
              std::string::npos);
    // The file's content is not examined when the stream is made: a file that is there
    // but decodes as no sound still gets a stream, of either kind, with no error.
    for (const char* name : {"not_a_song.mp3", "not_a_song.ogg"}) {
        char junk[1024] = {};
        // The built-in is given the bare name only, so the file has to lie where the save folder's
        // naming puts it.
        LoadSave::_GetSaveFileName(junk, sizeof junk, name);
        std::filesystem::create_directories(std::filesystem::path(junk).parent_path());
        // The temporary stream is closed at the end of this statement, so the 3000 bytes are in
        // the file before the stream is made from it.
        std::ofstream(junk) << std::string(3000, 'U');
        OutputCapture::Clear();
        v = Call("audio_create_stream", {S(name)});
        EXPECT_EQ(RefType(v), REF_SOUND) << name;
        // Stream ids start at 300000, which also tells a new stream from the refused index -1.
        EXPECT_GE(RefIndex(v), 300000) << name;
        EXPECT_EQ(OutputCapture::Text().find("audio_create_stream:"), std::string::npos) << OutputCapture::Text();
        EXPECT_EQ(Call("audio_destroy_stream", {v}).val, 1.0) << name;
        std::filesystem::remove(junk);
    }

    OutputCapture::Clear();
    v = Call("audio_music_is_playing", {});
    EXPECT_EQ(v.Kind(), VALUE_BOOL);
    EXPECT_EQ(v.val, 0.0);
    EXPECT_NE(OutputCapture::Text().find("audio_music_is_playing :: deprecated function\n"), std::string::npos);
    EXPECT_EQ(Call("audio_sync_group_debug", {R(3)}).Kind(), VALUE_UNDEFINED);

    // The flag is a global that other tests share, so it is put back right after the call. The
    // recording test below needs at least one device, so the count of 0 here comes from the flag
    // and not from a machine without a microphone.
    const bool wallpaper = g_fDoWallpaper;
    g_fDoWallpaper = true;
    v = Call("audio_get_recorder_count", {});
    g_fDoWallpaper = wallpaper;
    EXPECT_EQ(v.Kind(), VALUE_INT32);
    EXPECT_EQ(v.v32, 0);

    // Group ids are never reused within a run; when this is group 0, snd_beep is in it too.
    int32_t group = -1, member = -1;
    ASSERT_EQ(QFAL_GroupCreate("music", "music.dat", &group), QFAL_SUCCESS);
    // The record carries no sample bytes; the asset is listed in its group all the same.
    const QFAL_Asset record{"snd_member", nullptr, 0, 1.0f, group, 0, -1.0f};
    ASSERT_EQ(QFAL_AudioCreate(&record, &member), QFAL_SUCCESS);
    v = Call("audio_group_get_assets", {R(group)});
    ASSERT_EQ(v.Kind(), VALUE_ARRAY);
    ASSERT_EQ(v.pArray->length, group == 0 ? 2 : 1);
    // The newest asset stands last, so this works both when the new group holds one entry and when
    // it is group 0 and holds two.
    const RValue& last = v.pArray->m_Array[v.pArray->length - 1];
    EXPECT_EQ(last.Kind(), VALUE_INT32);
    EXPECT_EQ(last.v32, member);
}

// The position and velocity values differ from one another, so a setter or getter that mixes up
// two axes shows. They are also exact as floats, which lets the reads be compared without a
// tolerance.
TEST_F(SoundBuiltins, EmitterRowsReachTheEngine)
{
    Start();
    const QFRValue e = Call("audio_emitter_create", {});
    ASSERT_EQ(e.Kind(), VALUE_INT32);
    // The id comes back as an int32 and is passed on as a real, the way a script's number would
    // be.
    const QFRValue id = R(e.v32);
    Call("audio_emitter_position", {id, R(1.5), R(-2), R(3)});
    Call("audio_emitter_velocity", {id, R(4), R(5.25), R(-6)});
    Call("audio_emitter_gain", {id, R(0.5)});
    Call("audio_emitter_pitch", {id, R(2)});
    Call("audio_emitter_set_listener_mask", {id, R(6)});
    Call("audio_emitter_falloff", {id, R(10), R(20), R(0.5)});
    struct Case {
        const char* name;
        int kind;
        double value;
    } reads[] = {
        {"audio_emitter_exists", VALUE_BOOL, 1.0},    {"audio_emitter_get_x", VALUE_REAL, 1.5},
        {"audio_emitter_get_y", VALUE_REAL, -2.0},    {"audio_emitter_get_z", VALUE_REAL, 3.0},
        {"audio_emitter_get_vx", VALUE_REAL, 4.0},    {"audio_emitter_get_vy", VALUE_REAL, 5.25},
        {"audio_emitter_get_vz", VALUE_REAL, -6.0},   {"audio_emitter_get_gain", VALUE_REAL, 0.5},
        {"audio_emitter_get_pitch", VALUE_REAL, 2.0}, {"audio_emitter_get_listener_mask", VALUE_INT32, 6.0},
    };
    for (const Case& c : reads) {
        const QFRValue v = Call(c.name, {id});
        EXPECT_EQ(v.Kind(), c.kind) << c.name;
        // An int32 result lies in v32, the real and bool ones in val, so the kind decides which
        // field is read.
        EXPECT_EQ(v.Kind() == VALUE_INT32 ? double(v.v32) : v.val, c.value) << c.name;
    }
    // A sound played on the emitter takes its mask.
    const int32_t snd = AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(800, 500)));
    const QFRValue voice = Call("audio_play_sound_on", {id, R(snd), R(0), R(0)});
    EXPECT_EQ(Audio_SoundGetListenerMask(int32_t(voice.val)), 6u);
    // A fade time keeps the old gain for now.
    Call("audio_emitter_gain", {id, R(0.25), R(1000)});
    // The fade towards 0.25 takes 1000 ms and has barely begun, so the gain still reads close to
    // 0.5.
    EXPECT_NEAR(Call("audio_emitter_get_gain", {id}).val, 0.5, 0.05);
    // Freeing an emitter also ends the voice played on it, as the check two lines down asks.
    Call("audio_emitter_free", {id});
    EXPECT_EQ(Call("audio_emitter_exists", {id}).val, 0.0);
    EXPECT_EQ(Call("audio_is_playing", {voice}).val, 0.0);
    g_fAudioThrowOnError = false;
    EXPECT_EQ(Call("audio_emitter_get_pitch", {id}).val, 1.0) << "the neutral answer after the engine refused";
}

TEST_F(SoundBuiltins, SyncGroupRowsReachTheEngine)
{
    Start();
    const int32_t snd = AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(8000, 500)));
    // The flag as a script passes it, and whether the group must loop. 0.6 has to answer like 0
    // and -3 must not count as set, so neither rounding up nor asking for "not zero" would do.
    struct Case {
        double looping;
        bool loops;
    } flags[] = {{1, true}, {0, false}, {-3, false}, {0.6, false}};
    for (const Case& c : flags) {
        const QFRValue g = Call("audio_create_sync_group", {R(c.looping)});
        ASSERT_EQ(g.Kind(), VALUE_INT32);
        // 0 for a sound the group took, against the -1 that the unknown group 999 gives below.
        EXPECT_EQ(Call("audio_play_in_sync_group", {g, V(MakeRef(REF_SOUND, snd)), R(0), R(0)}).v32, 0);
        Call("audio_start_sync_group", {g});
        EXPECT_EQ(Call("audio_sync_group_is_playing", {g}).val, 1.0);
        Call("audio_pause_sync_group", {g});
        const QFRValue paused = Call("audio_sync_group_is_paused", {g});
        EXPECT_EQ(paused.Kind(), VALUE_BOOL);
        EXPECT_EQ(paused.val, 1.0);
        Call("audio_resume_sync_group", {g});
        EXPECT_EQ(Call("audio_sync_group_is_paused", {g}).val, 0.0);
        EXPECT_EQ(Call("audio_sync_group_get_track_pos", {g}).Kind(), VALUE_REAL);
        // The group's voice loops only when the flag was above 0.
        bool looping = !c.loops;
        // looping starts as the opposite of what is expected, so the check fails if no voice is
        // active at all.
        for (CNoise* voice : playingsounds)
            if (voice->active) looping = voice->loop;
        EXPECT_EQ(looping, c.loops) << c.looping;
        // Each round stops and destroys its group, so the search for an active voice in the next
        // round cannot meet an old one.
        Call("audio_stop_sync_group", {g});
        Call("audio_destroy_sync_group", {g});
    }
    g_fAudioThrowOnError = false;
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(999), R(snd), R(0), R(0)}).v32, -1);
    EXPECT_EQ(Call("audio_sync_group_is_playing", {R(999)}).val, 0.0);
}

TEST_F(SoundBuiltins, RecordingRowsDeliverEvents)
{
    Start();
    const QFRValue count = Call("audio_get_recorder_count", {});
    ASSERT_EQ(count.Kind(), VALUE_INT32);
    ASSERT_GE(count.v32, 1) << "SDL's dummy driver has one capture device";
    const QFRValue info = Call("audio_get_recorder_info", {R(0)});
    EXPECT_EQ(info.Kind(), VALUE_REF);
    const QFRValue handle = Call("audio_start_recording", {R(0)});
    ASSERT_EQ(handle.Kind(), VALUE_INT32);
    ASSERT_GE(handle.v32, 0);
    // Discards what was posted so far; from here on only the recording's events count.
    TakePostedEvents();
    std::vector<PostedEvent> events;
    // Waits a second at most, 100 times 10 ms, and ends as soon as a tick has delivered the first
    // recorded block.
    for (int i = 0; i < 100 && events.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Audio_Tick();
        for (const PostedEvent& e : TakePostedEvents())
            if (e.number == EVENT_ASYNC_AUDIO_RECORDING) events.push_back(e);
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].values.at("channel_index"), std::to_string(handle.v32));
    EXPECT_NE(events[0].values.at("data_len"), "0");
    Audio_InputPause();
    // The two stops that are refused would raise an error otherwise. The handle outlives the
    // pause: after resuming, the same one stops with 0, and a second stop finds nothing left to
    // stop.
    g_fAudioThrowOnError = false;
    EXPECT_EQ(Call("audio_stop_recording", {handle}).v32, -1) << "a paused recording is not active";
    Audio_InputResume();
    EXPECT_EQ(Call("audio_stop_recording", {handle}).v32, 0);
    EXPECT_EQ(Call("audio_stop_recording", {handle}).v32, -1);
}

TEST_F(SoundBuiltins, WithAudioOffOnlyTheFixedAnswersRemain)
{
    // Set without calling Start, so every answer below has to come without a running engine.
    g_fNoAudio = true;
    QFRValue v = Call("audio_system_is_initialised", {});
    EXPECT_EQ(v.Kind(), VALUE_BOOL);
    EXPECT_EQ(v.val, 1.0);
    v = Call("audio_system_is_available", {});
    EXPECT_EQ(v.Kind(), VALUE_BOOL);
    EXPECT_EQ(v.val, 0.0);
    EXPECT_EQ(Call("audio_play_sound", {R(0), R(0), R(0)}).val, -1.0);
    EXPECT_EQ(TextOf(Call("audio_get_name", {R(0)})), "<undefined>");
    EXPECT_EQ(Call("audio_group_get_assets", {R(0)}).pArray->length, 0);
    // The same argument gives 0 while audio is on.
    EXPECT_TRUE(std::isinf(Call("lin_to_db", {R(1)}).val));
    EXPECT_EQ(errors.Take(), "");
}

// debug_event("ResourceCounts") counts the live emitters with the engine's table figures.
TEST_F(SoundBuiltins, ResourceCountsCountsLiveEmitters)
{
    Start();
    const int32_t kept = Audio_EmitterCreate();
    const int32_t freed = Audio_EmitterCreate();
    const int32_t last = Audio_EmitterCreate();
    // The middle one is freed, so the three figures differ in meaning: 2 emitters are alive, the
    // highest index is still that of the last, and the table keeps all 3 places.
    Audio_EmitterFree(freed);
    QFRValue args[2] = {S("ResourceCounts"), QFRValue(true)};
    QFRValue counts;
    // Called directly, without a self or other instance; the count of 2 must match the array.
    F_DebugEvent(counts, nullptr, nullptr, 2, args);
    ASSERT_EQ(counts.Kind(), VALUE_OBJECT);
    EXPECT_EQ(counts.pObj->FindValue("audioEmitterCount")->val, 2);
    EXPECT_EQ(counts.pObj->FindValue("audioEmitterMaxIndex")->val, last);
    EXPECT_EQ(counts.pObj->FindValue("audioEmitterArrayAllocatedSize")->val, 3);
    Audio_EmitterFree(kept);
    Audio_EmitterFree(last);
    EXPECT_EQ(errors.Take(), "");
}

// The audio thread reads a buffer sound's or a queued region's bytes where they lie: the
// buffer keeps its block and size until the sound lets go, while another holder's buffer
// (a download's) still grows.
TEST_F(SoundBuiltins, ABufferASoundPlaysFromKeepsItsBlockUntilTheSoundLetsGo)
{
    Start();
    struct Case {
        const char* holder;
        std::function<int32_t(int)> take;         // the sound's id over the buffer
        // Gives the buffer back by the call that belongs to take, whose id may name a sound or a
        // queue.
        std::function<void(int32_t)> release;
        // Whether a voice is also started, so that the sound is let go while it plays. A queued
        // region holds the buffer without being played.
        bool play;
    };
    const Case cases[] = {
        {"buffer sound", [](int data) { return Audio_BufferSoundCreate(data, 1, 8000, 0, 100, 0); },
         [](int32_t sound) { EXPECT_TRUE(Audio_BufferSoundFree(sound)); }, true},
        {"queued region",
         [](int data) {
             const int32_t queue = Audio_QueueCreate(1, 8000, 0, true);
             EXPECT_GE(Audio_QueueBuffer(queue, data, 0, 100), 0);
             return queue;
         },
         [](int32_t queue) { EXPECT_TRUE(Audio_QueueFree(queue)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        const int data = MakeScriptBuffer(std::vector<uint8_t>(100, 0x90));
        // Kept to show that the refused resize did not move the block, not only that the size
        // stayed.
        const uint8_t* bytes = GetIBuffer(data)->m_pData;
        const int32_t sound = c.take(data);
        ASSERT_GE(sound, 0) << errors.Take();
        if (c.play) {
            QFAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
            request.sound = sound;
            // Looped, so that these few samples are still playing when the resize is tried.
            request.loop = true;
            ASSERT_GE(Audio_SoundPlay(request), 0) << errors.Take();
        }
        EXPECT_NE(ErrorOf("buffer_resize", {R(data), R(1 << 16)})
                      .find("buffer_resize: Cannot resize buffer, it's in use by 1 sounds"),
                  std::string::npos);
        EXPECT_EQ(Call("buffer_get_size", {R(data)}).val, 100);
        EXPECT_EQ(GetIBuffer(data)->m_pData, bytes);
        c.release(sound);
        TakePostedEvents();
        // The very call that was refused now succeeds, which shows that the sound alone stood in
        // its way.
        EXPECT_EQ(ErrorOf("buffer_resize", {R(data), R(1 << 16)}), "");
        EXPECT_EQ(Call("buffer_get_size", {R(data)}).val, 1 << 16);
        // Back at exactly 0: the holder gave back as many uses as it took.
        EXPECT_EQ(GetIBuffer(data)->m_UseCount, 0);
        FreeIBuffer(data);
    }

    const int download = MakeScriptBuffer({}, 0, eBuffer_Format_Grow);
    // Raised by hand, as a download does. A use count above 0 must not block a resize by itself;
    // only uses by sounds do.
    ++GetIBuffer(download)->m_UseCount;
    EXPECT_EQ(ErrorOf("buffer_resize", {R(download), R(64)}), "");
    EXPECT_EQ(Call("buffer_get_size", {R(download)}).val, 64);
    const uint8_t reply[100] = {};
    // 100 bytes do not fit into 64, so the write has to grow the buffer, to a size of exactly 100.
    EXPECT_EQ(GetIBuffer(download)->Write(reply, 1, sizeof reply), sizeof reply);
    EXPECT_EQ(GetIBuffer(download)->m_Size, 100u);
    // Gives back the use taken by hand above, before the buffer is freed.
    GetIBuffer(download)->ReleaseUse();
    FreeIBuffer(download);
    EXPECT_EQ(errors.Take(), "");
}

}  // namespace
}  // namespace audiotest
