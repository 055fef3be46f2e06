// The runner's audio layer: the check policy and error reports, the guard, start-up
// and shut-down, the host log and threads, play requests from structs, the argument
// checks of buffer sounds and play queues with the buffers' hold counts, and the
// events the layer posts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_load.h"
#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "audio/engine/host.h"
#include "audio/engine/mixer.h"
#include "audio_layer_support.h"
#include "audio_test_support.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "gfx/frame_timing.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "support/value_support.h"

namespace audiotest {
namespace {

// ---------------------------------------------------------------- check policy

TEST_F(AudioLayerTest, CheckPolicyWarnsRaisesOrStaysQuietByCode)
{
    struct Case {
        qfal_result_t code;
        bool throwOnError;
        const char* error;                        // the raised script error, "" for none
        const char* warning;                      // a text the console must show, "" for none
    };
    // Success and empty stay quiet, and four failure codes warn even while throwing is on. The
    // state, index and value codes raise an error, which turns into a warning once throwing is
    // off, as the second QFAL_INVALID_INDEX row shows. The codes 9 and -1 are outside the known
    // results, so they get a fixed text instead of the engine's last message, but follow the same
    // switch.
    const Case cases[] = {
        {QFAL_SUCCESS, true, "", ""},
        {QFAL_EMPTY, true, "", ""},
        {QFAL_FAILED, true, "", "Error: engine says 50% done"},
        {QFAL_NOT_INITIALISED, true, "", "Error: engine says 50% done"},
        {QFAL_NULL_ARGUMENT, true, "", "Error: engine says 50% done"},
        {QFAL_INVALID_VOICE, true, "", "Error: engine says 50% done"},
        {QFAL_INVALID_STATE, true, "engine says 50% done", ""},
        {QFAL_INVALID_INDEX, true, "engine says 50% done", ""},
        {QFAL_INVALID_VALUE, true, "engine says 50% done", ""},
        {QFAL_INVALID_INDEX, false, "", "Error: engine says 50% done"},
        {qfal_result_t(9), true, "Unknown qfal error - please report this as a bug!", ""},
        {qfal_result_t(-1), false, "", "Error: Unknown qfal error - please report this as a bug!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        g_fAudioThrowOnError = c.throwOnError;
        // The format turns %% into a single percent sign. Finding "50% done" in the output shows
        // that the finished message is not used as a format string a second time on its way to the
        // console or the script error.
        qfal::error::set(QFAL_FAILED, "engine says 50%% done\n");
        // A start value that no case uses, so a match with c.code can come only from CheckQFAL. It
        // is compared just in the cases that raise nothing.
        qfal_result_t returned = qfal_result_t(-100);
        std::string console;
        const std::string error = errors.During([&] {
            returned = CheckQFAL(c.code);
            console = OutputCapture::Text();
        });
        if (c.error[0] == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(returned, c.code);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        // Looking for "Error:" instead of an empty console lets a quiet case pass whatever else is
        // printed, as long as no check reported a failure.
        if (c.warning[0] == '\0') EXPECT_EQ(console.find("Error:"), std::string::npos) << console;
        else EXPECT_NE(console.find(c.warning), std::string::npos) << console;
    }
}

// ---------------------------------------------------------------- guard and life

TEST_F(AudioLayerTest, AudioOffAnswersNeutralValuesWithoutAWord)
{
    // With the switch set, Audio_Init leaves the state at 0. The same calls in state 0 without the
    // switch would warn, so the silence checked below comes from the switch and not from the
    // state.
    g_fNoAudio = true;
    Audio_Init();
    EXPECT_EQ(g_AudioState, 0);
    EXPECT_EQ(Audio_SoundPlay(Audio_PlaybackPropsCreate()), -1);
    EXPECT_EQ(Audio_SoundGetPitch(0), 1.0f);
    EXPECT_EQ(Audio_SoundGetListenerMask(0), 0u);
    EXPECT_EQ(Audio_EmitterGetListenerMask(0), 1u);
    EXPECT_STREQ(Audio_SoundGetName(0), "<undefined>");
    EXPECT_TRUE(std::isinf(Audio_LinToDb(1.0)) && Audio_LinToDb(1.0) < 0);
    EXPECT_FALSE(Audio_GroupLoad(1));
    // The buffer id -5 and the sample rate 0 would both be reported by a running layer. The
    // silence shows that the switch is tested before the arguments.
    EXPECT_EQ(Audio_BufferSoundCreate(-5, 0, 0, 0, 0, 0), -1);
    Audio_Tick();
    Audio_SubTick();
    Audio_Quit();
    Audio_EngineReportStatus();
    EXPECT_EQ(errors.Take(), "");
    const std::vector<PostedEvent> events = TakePostedEvents();
    // The status report is the one call here that still posts an event, so a game can learn that
    // audio is unavailable. The play request, group load and ticks above add none.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].number, 75);
    EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"event_type", "audio_system_status"},
                                                                    {"status", "unavailable"}}));
}

// Quitting deletes the groups, which hand their files back; no tick comes after the quit
// to free them, so the quit does.
TEST_F(AudioLayerTest, QuittingFreesTheFilesTheGroupsHandBack)
{
    Start();
    int32_t group = -1;
    ASSERT_EQ(QFAL_GroupCreate("music", "music.dat", &group), QFAL_SUCCESS);
    const QFAL_Asset record{"song", nullptr, 0, 1.0f, group, 0, 1.0f};
    int32_t song = -1;
    ASSERT_EQ(QFAL_AudioCreate(&record, &song), QFAL_SUCCESS);
    const std::vector<uint8_t> image = MakeBlock(MakeWav(1, 16, 48000, std::vector<int>(480, 100)));
    // The file has to come from MemoryManager, because whoever takes it off the unload queue frees
    // it there. Bytes owned by a vector, such as image, could not be handed over.
    void* file = MemoryManager::Alloc(image.size(), __FILE__, __LINE__, false);
    std::memcpy(file, image.data(), image.size());
    ASSERT_EQ(QFAL_GroupLoad(group, file), QFAL_SUCCESS);
    Audio_Quit();
    const void* left = nullptr;
    // QFAL_EMPTY means Audio_Quit has already popped the file. If an entry is left, the test frees
    // it after the failed check so that the failure does not leak as well.
    EXPECT_EQ(QFAL_GroupPopUnloadQueue(&left), QFAL_EMPTY);
    if (left != nullptr) MemoryManager::Free(left);
}

TEST_F(AudioLayerTest, CallsBeforeTheStartOrAfterTheEndArePrevented)
{
    // In state 0 both a tick and a quit are stopped by the guard, which names the calling function
    // in its warning and leaves the state unchanged.
    Audio_Tick();
    EXPECT_NE(errors.Take().find("Warning: Prevented call into an uninitialised qfal from Audio_Tick"), std::string::npos);
    Audio_Quit();
    EXPECT_NE(errors.Take().find("Prevented call into an uninitialised qfal from Audio_Quit"), std::string::npos);
    EXPECT_EQ(g_AudioState, 0);

    Start();
    EXPECT_EQ(g_AudioState, 1);
    Audio_Quit();
    EXPECT_EQ(g_AudioState, 2);
    // From state 2 a repeated quit is silent, unlike the quit from state 0 above. A getter is
    // still reported in state 2 and answers its neutral value, here -1 for the duration.
    Audio_Quit();
    Audio_Quit();
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(Audio_SoundGetDuration(0), -1.0f);
    EXPECT_NE(errors.Take().find("from Audio_SoundGetDuration"), std::string::npos);
}

// Bus handles keep counting across the engines of a process: the script main bus takes
// the handle of each engine's own main bus, which after the first engine is not 0.
TEST_F(AudioLayerTest, TheScriptMainBusIsTheEnginesMainBusInEveryEngine)
{
    for (int engine = 0; engine < 2; ++engine) {
        SCOPED_TRACE(engine);
        Start();
        ASSERT_NE(AudioBusStructManager::GetMainBusStruct(), nullptr);
        // The mixer is loaded anew in each pass, because a pointer kept from the first engine
        // would not belong to the second. A fixed handle of 0 would match in the first pass and
        // fail in the next.
        EXPECT_EQ(AudioBusStructManager::GetMainBusStruct()->GetHandle(),
                  g_pAudioMixer.load()->GetMainBus()->GetHandle());
        Audio_Quit();
        g_AudioState = 0;
    }
}

TEST_F(AudioLayerTest, ABusFreedBeforeTheStartWarnsAndAfterTheEndIsSilent)
{
    g_fNoAudio = true;
    Audio_Init();
    EXPECT_EQ(AudioBusStructManager::GetMainBusStruct(), nullptr) << "audio off: no main bus";
    // The state is still 0, since Audio_Init did nothing with audio off. Clearing the switch means
    // the bus freed below meets the guard for an engine that was never started, which warns.
    g_fNoAudio = false;
    new AudioBusStruct(7);                      // nothing holds it: the next collection frees it
    CollectOnce();
    EXPECT_NE(errors.Take().find("Prevented call into an uninitialised qfal from Audio_BusDestroy"), std::string::npos);

    Start();
    ASSERT_NE(AudioBusStructManager::GetMainBusStruct(), nullptr);
    const AudioBusStruct* made = Audio_BusCreate();  // entered in the manager's map
    ASSERT_NE(made, nullptr);
    // The handle is copied while the object is alive. The collection after the quit frees the bus,
    // so from then on the pointer must not be followed and the map is asked by handle.
    const int32_t handle = made->GetHandle();
    ASSERT_EQ(AudioBusStructManager::GetStruct(handle), made);
    Audio_Quit();
    errors.Take();
    // The same kind of free as before the start, but now in state 2. Script objects may outlive
    // the engine, so their destruction after the end must not print a warning.
    new AudioBusStruct(8);
    CollectOnce();
    EXPECT_EQ(errors.Take(), "");
    // Freed after the end, the bus still leaves the map: the manager hands out no freed bus.
    EXPECT_EQ(AudioBusStructManager::GetStruct(handle), nullptr);
}

TEST_F(AudioLayerTest, EngineLogLevelsGoToWarningsOrTheConsole)
{
    Start();
    qfal::log::_prelog(2, "level two\n");
    qfal::log::_prelog(4, "level four\n");
    const std::string console = errors.Take();
    EXPECT_NE(console.find("Warning! - "), std::string::npos) << console;
    EXPECT_NE(console.find("level two"), std::string::npos);
    const size_t four = console.find("level four");
    ASSERT_NE(four, std::string::npos);
    // The first search goes back from "level four" to the nearest prefix, the second finds the
    // first prefix in the text. If they agree, there is no further prefix in between. With
    // prefixes at 0 and 21 and "level four" after them, the backward search would give 21 against
    // 0 and the check would fail.
    EXPECT_EQ(console.rfind("Warning! - ", four), console.find("Warning! - ")) << "level 4 came as a warning";
}

TEST_F(AudioLayerTest, AJoinedHostThreadStopsFromItsSleep)
{
    Start();
    // A local struct with a static function serves as the thread's entry, which is a plain
    // function with a pointer argument and so cannot capture the thread.
    struct Loop {
        static void Run(void* self)
        {
            auto* thread = static_cast<qfal::thread*>(self);
            while (!thread->stop_requested()) qfal::thread::sleep(1);
        }
    };
    qfal::thread thread;
    // The thread gets its own address so that the loop can ask whether a stop was requested. The
    // loop has no other exit, so join has to request the stop before it waits; a join that only
    // waited would hang the test here.
    thread.start(Loop::Run, &thread);
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

TEST_F(AudioLayerTest, TheStatusIsAvailableWhileTheEngineRuns)
{
    Start();
    Audio_EngineReportStatus();
    std::vector<PostedEvent> events = TakePostedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values["status"], "available");   // SDL's dummy output

    // The engine's null device stands in when no output opens: the engine still runs.
    Audio_Quit();
    g_AudioState = 0;
    // The variable has to change before Start, because the output is opened while the engine
    // starts. The quit above ended the engine that used the dummy driver.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    Start();
    Audio_EngineReportStatus();
    events = TakePostedEvents();
    errors.Take();
    // Put back before the ASSERT, which leaves the function on failure and would skip any line
    // after it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values["status"], "available");
}

// ---------------------------------------------------------------- the listener

std::map<std::string, std::string> MapValues(int32_t id)
{
    // Reading uses the map up: it is destroyed before the return, so an id can be passed in once.
    // An id without a map gives an empty result, which then fails the comparison in the caller.
    std::map<std::string, std::string> values;
    if (CDS_Map* map = GetDsMap(id)) {
        for (MapStore* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->k)) {
            char number[64];
            std::snprintf(number, sizeof number, "%g", entry->v.val);
            // Keys and values become texts so that a whole map can be compared in one step. With
            // %g, 3.0 reads "3" and 1.5 reads "1.5", without trailing zeros.
            values[RValueText(entry->k)] = entry->v.Kind() == VALUE_STRING ? RValueText(entry->v) : number;
        }
    }
    DestroyDsMap(id, true);
    return values;
}

// Finding a sound by name: Audio_Find answers -1 without a word, while
// Audio_SoundGetIdFromName reports the engine's message (as a warning with errors off).
// The list of sounds holds the streams as well, and switching the engine's debug mode on
// leaves the overlay with its audio window alone.
TEST_F(AudioLayerTest, NamesTheSoundListAndTheDebugWindow)
{
    Start();
    for (int i = 0; i < 3; ++i) AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(80, 100)));
    errors.Take();
    EXPECT_EQ(Audio_Find("no_such_sound"), -1);
    EXPECT_EQ(errors.Take(), "");
    // The error is raised here because throwing is still on. The same call is repeated below with
    // it off, where the message goes to the console and the result is -1.
    const std::string raised = errors.During([] { Audio_SoundGetIdFromName("no_such_sound"); });
    EXPECT_NE(raised.find("Name did not map to an existing audio asset"), std::string::npos) << raised;
    g_fAudioThrowOnError = false;
    OutputCapture::Clear();
    EXPECT_EQ(Audio_SoundGetIdFromName("no_such_sound"), -1);
    EXPECT_NE(OutputCapture::Text().find("Error: Name did not map to an existing audio asset"), std::string::npos)
        << OutputCapture::Text();

    // Creating the stream succeeds although the path names no file. With the three assets above it
    // makes four ids, and the stream comes last.
    int32_t stream = -1;
    ASSERT_EQ(QFAL_StreamCreate("/nonexistent/song.ogg", true, &stream), QFAL_SUCCESS);
    std::vector<int32_t> ids;
    Audio_SoundList(ids);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.back(), stream);

    const uint32_t before = GraphicsPerf::ms_DisplayFlags;
    // Three bits are set to show which ones survive. Switching on drops 0x100 and 0x8, adds 0x10
    // and keeps 0x40000000, which gives 0x40000010; switching off then clears that bit too and
    // leaves 0.
    GraphicsPerf::ms_DisplayFlags = 0x40000000u | 0x100u | 0x8u;
    Audio_EngineSetDebugMode(true);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000010u);
    Audio_EngineSetDebugMode(false);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0u);
    // The flags are static and outlast the test, and the fixture does not reset them.
    GraphicsPerf::ms_DisplayFlags = before;
    QFAL_StreamFree(stream);
}

TEST_F(AudioLayerTest, TheListenersMapsAndGain)
{
    Start();
    // Only the position is set, so the other entries of the map show the defaults: no velocity,
    // looking along positive z, with positive y as up.
    Audio_ListenerSetPosition(0, 1.5, -2, 3);
    EXPECT_EQ(MapValues(Audio_ListenerGetData(0)),
              (std::map<std::string, std::string>{{"x", "1.5"}, {"y", "-2"}, {"z", "3"}, {"vx", "0"}, {"vy", "0"},
                                                  {"vz", "0"}, {"lookat_x", "0"}, {"lookat_y", "0"}, {"lookat_z", "1"},
                                                  {"up_x", "0"}, {"up_y", "1"}, {"up_z", "0"}}));
    // The global mask and the listener's own mask are separate values: after 6 is set globally,
    // the listener's info map still reports 1.
    Audio_ListenerSetGlobalMask(6);
    EXPECT_EQ(Audio_ListenerGetGlobalMask(), 6u);
    EXPECT_EQ(MapValues(Audio_ListenerGetInfo(0)),
              (std::map<std::string, std::string>{{"name", "default"}, {"mask", "1"}, {"index", "0"}}));
    Audio_ListenerSetGlobalMask(1);
    // A negative gain is clamped to 0 without an error, as the empty Take below confirms.
    Audio_ListenerSetGain(0, -3.0f);
    EXPECT_EQ(Audio_ListenerGetGain(0), 0.0f);
    Audio_ListenerSetGain(0, 0.25f);
    EXPECT_EQ(Audio_ListenerGetGain(0), 0.25f);
    EXPECT_EQ(Audio_ListenerGetCount(), 1);
    EXPECT_EQ(errors.Take(), "");

    int32_t map = 0;
    // There is one listener, so index 1 is the first one out of range. With throwing on the call
    // raises an error; with it off, both map getters answer -1 in place of a map id.
    const std::string error = errors.During([&] { map = Audio_ListenerGetData(1); });
    EXPECT_NE(error.find("Index did not map to an existing audio listener"), std::string::npos) << error;
    g_fAudioThrowOnError = false;
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    EXPECT_EQ(Audio_ListenerGetInfo(1), -1);
    Audio_ListenerSetGain(0, 1.0f);
}

// ---------------------------------------------------------------- play requests

QFObjectBase* Struct(std::initializer_list<std::pair<const char*, RValue>> members)
{
    // Members are written one by one as ready-made values, so a nested struct is built by passing
    // ObjectValue of another Struct call, as the position tests do.
    QFObjectBase* object = NewStruct();
    for (const auto& [name, value] : members) *object->FindOrAllocValue(name) = value;
    return object;
}

TEST_F(AudioLayerTest, PlayRequestsFromStructsAreClamped)
{
    // Comparisons with NaN are false, so a clamp that only replaces values found below the bound
    // would let it through to the mixer.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> members;
        int kind;
        int sound;
        double gain, offset, pitch;
    };
    // Members left out keep their defaults: sound -1, gain 1, offset -1 and pitch 1. An offset of
    // exactly -1 is kept, while -5 is clamped to 0, so not all negative offsets are treated alike.
    // The sound index is cut to a whole number, 7.9 becoming 7, and a pitch of 0 is raised to
    // kSmallestPitch.
    const Case cases[] = {
        {"clamps", {{"sound", 3}, {"gain", -2}, {"offset", -5}, {"pitch", 0}}, 0, 3, 0.0, 0.0, kSmallestPitch},
        {"offset -1 means none", {{"offset", -1}}, 0, -1, 1.0, -1.0, 1.0},
        {"NaN takes the bound", {{"gain", nan}, {"offset", nan}, {"pitch", nan}}, 0, -1, 0.0, 0.0, kSmallestPitch},
        {"kept", {{"sound", 7.9}, {"gain", 0.5}, {"offset", 2}, {"pitch", 3}}, 0, 7, 0.5, 2.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* object = NewStruct();
        for (const auto& [name, value] : c.members) *object->FindOrAllocValue(name) = Real(value);
        const QFAL_PlaybackProperties props = Audio_PlaybackPropsCreateFromObj(object);
        EXPECT_EQ(props.kind, c.kind);
        EXPECT_EQ(props.sound, c.sound);
        EXPECT_EQ(props.gain, c.gain);
        EXPECT_EQ(props.offset, c.offset);
        EXPECT_EQ(props.pitch, c.pitch);
        EXPECT_EQ(props.listenerMask, 1u);
    }
}

TEST_F(AudioLayerTest, AnEmitterWinsOverAPositionAndAMaskOverBoth)
{
    // The position carries values that differ from the defaults, so the checks on x and
    // falloffFactor can tell whether it was read.
    const RValue position = ObjectValue(Struct({{"x", Real(4)}, {"falloff_fac", Real(0.25)}}));
    const RValue emitter = Real(2);
    const RValue mask = Real(6);
    QFAL_PlaybackProperties props = Audio_PlaybackPropsCreateFromObj(Struct({{"position", position}}));
    EXPECT_EQ(props.kind, 1);
    EXPECT_EQ(props.x, 4.0f);
    EXPECT_EQ(props.falloffFactor, 0.25f);
    props = Audio_PlaybackPropsCreateFromObj(Struct({{"position", position}, {"emitter", emitter}}));
    // Kind 2 stands for an emitter, 1 for a position and 0 for neither. With both members present
    // x stays 0, so the position is left unread and not merely outranked.
    EXPECT_EQ(props.kind, 2);
    EXPECT_EQ(props.emitter, 2);
    EXPECT_EQ(props.x, 0.0f);
    props = Audio_PlaybackPropsCreateFromObj(Struct({{"emitter", emitter}, {"listener_mask", mask}}));
    EXPECT_EQ(props.listenerMask, 6u);
}

TEST_F(AudioLayerTest, APositionThatIsNotAStructIsRefused)
{
    const RValue number = Real(5);
    // The refusal comes back in two ways, as a raised error and through this flag. It starts as
    // false, so only the call can make it true.
    bool refused = false;
    const std::string error = errors.During(
        [&] { Audio_PlaybackPropsCreateFromObj(Struct({{"position", number}}), &refused); });
    EXPECT_TRUE(refused);
    EXPECT_NE(error.find("audio_play_sound_ext: position must be a struct"), std::string::npos) << error;
}

// ---------------------------------------------------------------- buffer sounds and queues

TEST_F(AudioLayerTest, BufferSoundAndQueueArgumentsAreCheckedInTheirOrder)
{
    Start();
    // Three buffers feed the checks: one with 100 usable bytes, one with storage but a used size
    // of 0, and one of the grow type, which is refused for its type whatever it contains.
    const int data = MakeScriptBuffer(std::vector<uint8_t>(100, 0x80));
    const int empty = MakeScriptBuffer(std::vector<uint8_t>(16, 0), 0);
    const int grow = MakeScriptBuffer(std::vector<uint8_t>(16, 0), -1, eBuffer_Format_Grow);
    struct Case {
        const char* expected;
        std::function<int32_t()> call;
    };
    // Rows that break several rules pin the order of the checks. For a buffer sound, format 2 with
    // rate 0 reports the format, and channels 3 with length 0 reports the channels. A play queue
    // checks channels first, then the rate, then the format. The row with 2147483647 twice guards
    // the range check: the sum 4294967294 would wrap to -2 in 32 signed bits and seem to fit into
    // 100 bytes. The rows for queue 200000 show that buffer, offset and length are checked before
    // a missing queue matters.
    const Case cases[] = {
        {"audio_create_buffer_sound: invalid buffer id: 77", [] { return Audio_BufferSoundCreate(77, 1, 8000, 0, 1, 0); }},
        {"audio_create_buffer_sound: unsupported buffer type (buffer_grow)",
         [&] { return Audio_BufferSoundCreate(grow, 1, 8000, 0, 1, 0); }},
        {"audio_create_buffer_sound: buffer with index",
         [&] { return Audio_BufferSoundCreate(empty, 1, 8000, 0, 1, 0); }},
        {"audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)",
         [&] { return Audio_BufferSoundCreate(data, 2, 0, 0, 1, 0); }},
        {"audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)",
         [&] { return Audio_BufferSoundCreate(data, 1, 7999, 0, 1, 0); }},
        {"unsupported sample rate", [&] { return Audio_BufferSoundCreate(data, 4, 48001, 0, 2, 0); }},
        {"audio_create_buffer_sound: offset cannot be a negative value",
         [&] { return Audio_BufferSoundCreate(data, 1, 8000, -1, 1, 0); }},
        {"audio_create_buffer_sound: not enough data in buffer to create sound with offset 10 length 100",
         [&] { return Audio_BufferSoundCreate(data, 1, 8000, 10, 100, 0); }},
        {"not enough data in buffer to create sound with offset 2147483647 length 2147483647",
         [&] { return Audio_BufferSoundCreate(data, 1, 8000, 0x7FFFFFFF, 0x7FFFFFFF, 0); }},
        {"audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d",
         [&] { return Audio_BufferSoundCreate(data, 1, 8000, 0, 0, 3); }},
        {"audio_create_buffer_sound: length must be greater than zero",
         [&] { return Audio_BufferSoundCreate(data, 1, 8000, 0, 0, 0); }},
        {"audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d",
         [] { return Audio_QueueCreate(2, 0, 3, true); }},
        {"audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)",
         [] { return Audio_QueueCreate(2, 0, 0, true); }},
        {"audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)",
         [] { return Audio_QueueCreate(2, 8000, 0, true); }},
        {"audio_queue_sound: invalid buffer id: -3", [] { return Audio_QueueBuffer(200000, -3, 0, 1); }},
        {"audio_queue_sound: unsupported buffer type (buffer_grow)", [&] { return Audio_QueueBuffer(200000, grow, 0, 1); }},
        {"audio_queue_sound: buffer with index", [&] { return Audio_QueueBuffer(200000, empty, 0, 1); }},
        {"audio_queue_sound: offset cannot be a negative value", [&] { return Audio_QueueBuffer(200000, data, -2, 1); }},
        {"audio_queue_sound: not enough data in buffer to queue sound with offset 1 and length 100",
         [&] { return Audio_QueueBuffer(200000, data, 1, 100); }},
        {"audio_queue_sound: length must be greater than zero", [&] { return Audio_QueueBuffer(200000, data, 0, -4); }},
    };
    // With errors as warnings the entry goes on to answer -1.
    g_fAudioThrowOnError = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Cleared for each case, as a message left from the row before could satisfy the search.
        OutputCapture::Clear();
        EXPECT_EQ(c.call(), -1);
        const std::string console = OutputCapture::Text();
        EXPECT_NE(console.find("Error: "), std::string::npos) << console;
        EXPECT_NE(console.find(c.expected), std::string::npos) << console;
    }
    // The refused calls have taken no hold. One that was raised before the last check and not
    // given back would keep the buffer in use for good.
    EXPECT_EQ(GetIBuffer(data)->m_UseCount, 0);
}

TEST_F(AudioLayerTest, ABufferSoundHoldsItsBufferUntilFreed)
{
    Start();
    const int data = MakeScriptBuffer(std::vector<uint8_t>(100, 0x80));
    // Offset 10 and length 90 end exactly at byte 100, the last range that still fits. At one byte
    // per sample and 8000 samples a second, the 90 bytes last 0.01125 seconds.
    const int32_t sound = Audio_BufferSoundCreate(data, 1, 8000, 10, 90, 0);
    EXPECT_EQ(sound, 100000);
    EXPECT_EQ(GetIBuffer(data)->m_UseCount, 1);
    EXPECT_EQ(Audio_SoundGetDuration(sound), 90.0f / 8000.0f);
    EXPECT_TRUE(Audio_BufferSoundFree(sound));
    EXPECT_EQ(GetIBuffer(data)->m_UseCount, 0);
    EXPECT_EQ(errors.Take(), "");

    // A hold given back twice stays at zero with a console line: below it, the next
    // holder's raise would leave zero and the buffer could be deleted while held.
    const int32_t again = Audio_BufferSoundCreate(data, 4, 8000, 0, 100, 0);
    // Takes away the hold behind the sound's back, so that freeing the sound finds a count of 0
    // and has nothing left to lower.
    GetIBuffer(data)->m_UseCount = 0;
    EXPECT_TRUE(Audio_BufferSoundFree(again));
    EXPECT_EQ(GetIBuffer(data)->m_UseCount, 0);
    EXPECT_NE(errors.Take().find("Decrementing buffer ref count to less than zero"), std::string::npos);

    // The buffer gone meanwhile: nothing to give back, nothing touched.
    const int32_t third = Audio_BufferSoundCreate(data, 1, 8000, 0, 50, 0);
    // The sound outlives its buffer here. Freeing it still succeeds, and because the buffer is
    // looked up by id, the missing one gives no warning about the count.
    FreeIBuffer(data);
    EXPECT_TRUE(Audio_BufferSoundFree(third));
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(AudioLayerTest, QueueEventsOfAVanishedBufferTouchNothing)
{
    Start();
    // The engine has no play queues yet; Audio_ReleaseBufferRef is what their events use.
    Audio_ReleaseBufferRef(-1);
    // Neither -1 nor 12345 names a buffer, and the call has to return without touching anything.
    Audio_ReleaseBufferRef(12345);
    const int data = MakeScriptBuffer(std::vector<uint8_t>(8, 0));
    // Starting from 2 lets the test see one release as exactly one step down to 1, which a count
    // stopped at zero could not show.
    GetIBuffer(data)->m_UseCount = 2;
    Audio_ReleaseBufferRef(data);
    EXPECT_EQ(GetIBuffer(data)->m_UseCount, 1);
    Audio_GenerateQueueEvents();
    EXPECT_TRUE(TakePostedEvents().empty());
}

// ---------------------------------------------------------------- events of the tick

TEST_F(AudioLayerTest, APlayedSoundEndsWithOneEvent80)
{
    Start();
    // 400 samples at 8000 a second last 50 milliseconds, short enough for the sound to end by
    // itself within the polling below.
    const int32_t sound = AddWavAsset(MakeWav(1, 16, 8000, std::vector<int>(400, 1000)));
    QFAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.sound = sound;
    const int32_t voice = Audio_SoundPlay(request);
    // Voice handles start at BASE_SOUND_INDEX, so a lower result such as -1 means that the sound
    // was not played.
    ASSERT_GE(voice, BASE_SOUND_INDEX) << errors.Take();
    std::vector<PostedEvent> events;
    // The sound ends in the engine's own time, so the loop polls instead of waiting a fixed span:
    // up to 400 rounds of 5 milliseconds, about 2 seconds, and it stops at the first event that
    // counts. If none arrives, the size check fails and the test does not hang.
    for (int i = 0; i < 400 && events.empty(); ++i) {
        qfal::thread::sleep(5);
        Audio_Tick();
        for (const PostedEvent& event : TakePostedEvents())
            if (event.number != 72) events.push_back(event);   // group 0 reports itself loaded once
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].number, 80);
    // The event carries both the voice handle and the asset index, which is 0 for the first asset
    // added. The value "0" for was_stopped says that the sound ran to its end.
    EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{
                                    {"sound_id", std::to_string(voice)}, {"asset_id", "0"}, {"was_stopped", "0"}}));
    EXPECT_EQ(errors.Take(), "");
}

}  // namespace
}  // namespace audiotest
