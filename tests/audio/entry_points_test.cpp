// Result codes and recorded messages of the engine's entry points, with the
// engine running and without one.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/host.h"
#include "audio/engine/sounds.h"

using namespace audiotest;

namespace {

// Checks the engine's C entry points by calling them with good, null, unknown and out-of-range
// arguments and comparing both the result code and the last recorded message. Two tests feed
// tables of Case rows to RunCases, which plants a known message before each call, so a row can
// also prove that a call recorded nothing. The plain TESTs run without a fixture and rely on no
// engine being up when they start; the EntryPointsTest ones get a running engine from EngineTest.
// The recorded message and the installed host hooks are state that outlives a single call, so a
// test that installs hooks has to put the defaults back.
struct Case {
    const char* what;
    std::function<qfal_result_t()> call;
    qfal_result_t code;
    const char* message;                          // null: the recorded text must not change
};

// Runs the rows in order and checks each one twice, code first and then text. The checks are
// EXPECTs, so one failing row does not hide the rows after it.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Adds the row's label to a failure, since every row fails on the same source lines.
        SCOPED_TRACE(c.what);
        // Without this reset a row could pass on text left by the row before it: several
        // neighbouring rows expect the same kNoEngine message, and a call that recorded nothing
        // would go unnoticed.
        qfal::error::set(QFAL_SUCCESS, "sentinel\n");
        EXPECT_EQ(c.call(), c.code);
        // A row with a null message expects "sentinel\n" back, which holds only if the call left
        // the recorded text alone. The call above must already have run, so the two checks cannot
        // be swapped.
        EXPECT_STREQ(QFAL_GetErrorMsg(), c.message ? c.message : "sentinel\n");
    }
}

// The texts are compared whole, so the trailing newline is part of what the engine has to record.
const char* const kNull = "A given parameter was nullptr\n";
const char* const kNoAsset = "Index did not map to an existing audio asset\n";
const char* const kNoVoice = "Index did not map to an existing sound instance\n";
// Not every call words a missing engine this way. The source count, debug info, bus and device
// calls name the context, mixer or output device instead, so their rows spell the text out.
const char* const kNoEngine = "Audio engine is in an uninitialised state\n";
const char* const kNoBus = "Handle did not map to an existing audio bus\n";
const char* const kNoGroup = "Index did not map to an existing audio group\n";

// Missing engine is not the answer to everything: a null output, the main bus handle 0 and an
// unknown asset index get their own codes, while BusFree(5), IsAvailable and LinToDb succeed and
// leave the message untouched.
TEST(EntryPointsWithoutEngine, ReportTheMissingEngine)
{
    // Output targets for the calls below. The rows check codes and messages only, so the values
    // written here are never read.
    float f;
    bool b;
    int32_t i;
    // The lambdas capture the locals by reference, which is sound because RunCases calls them
    // before this statement ends.
    RunCases({
        {"Tick", [] { return QFAL_Tick(); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"SubTick", [] { return QFAL_SubTick(); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"Suspend", [] { return QFAL_Suspend(); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"SetNumVoices", [] { return QFAL_EngineSetNumVoices(4); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"SetDebugMode", [] { return QFAL_EngineSetDebugMode(true); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"PauseAll", [] { return QFAL_AudioPauseAll(); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"StreamCreate", [&] { return QFAL_StreamCreate("x.ogg", true, &i); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"StreamFree", [] { return QFAL_StreamFree(300000); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"SetPosition", [] { return QFAL_AudioSetPlaybackPosition(0, 1.0f); }, QFAL_NOT_INITIALISED, kNoEngine},
        {"GetNumSources", [&] { return QFAL_EngineGetNumSources(&i); }, QFAL_NOT_INITIALISED,
         "Audio context has not been initialised\n"},
        {"DebugInfo", [] {
             QFAL_SourceDebugInfo info;
             int32_t room = 1;
             return QFAL_EngineGetDebugInfo(&info, &room);
         }, QFAL_NOT_INITIALISED, "The audio context has not been initialised\n"},
        {"BusCreate", [&] { return QFAL_BusCreate(&i); }, QFAL_NOT_INITIALISED, "Audio mixer has not been initialised\n"},
        {"BusFree main", [] { return QFAL_BusFree(0); }, QFAL_INVALID_STATE, "Cannot free main audio bus\n"},
        {"BusFree other", [] { return QFAL_BusFree(5); }, QFAL_SUCCESS, nullptr},
        {"SampleRate", [&] { return QFAL_DeviceGetSampleRate(&i); }, QFAL_NOT_INITIALISED,
         "Audio output device has not been initialised\n"},
        {"GetDuration null", [] { return QFAL_AudioGetDuration(0, nullptr); }, QFAL_NULL_ARGUMENT, kNull},
        {"IsAvailable", [&] { return QFAL_EngineIsAvailable(&b); }, QFAL_SUCCESS, nullptr},
        {"LinToDb", [&] {
             // The conversion writes a double, which none of the shared locals can take.
             double d;
             return QFAL_LinToDb(&d, 1.0);
         }, QFAL_SUCCESS, nullptr},
        {"GetGain unknown", [&] { return QFAL_AudioGetGain(12345, &f); }, QFAL_INVALID_INDEX, kNoAsset},
    });
    // These two return plain values instead of a result code, so they do not fit the table; with
    // no device open they report zero.
    EXPECT_EQ(QFAL_DeviceGetProps().sampleRate, 0);
    EXPECT_EQ(QFAL_DeviceGetNumChannels(), 0);
}

// Hands each setter a table whose fields are all null and expects a refusal with a message naming
// the kind of hook. Passing a null table is a different request: the allocator test below uses it
// to restore the defaults.
TEST(HostHooks, AMissingFieldChangesNothing)
{
    qfal_thrd_fns_t threads = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(QFAL_SetThreadFunctions(&threads), QFAL_NULL_ARGUMENT);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Required thread function was not supplied\n");
    qfal_mutex_fns_t mutexes = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(QFAL_SetMutexFunctions(&mutexes), QFAL_NULL_ARGUMENT);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Required mutex function was not supplied\n");
    qfal_alloc_fns_t alloc = {nullptr, nullptr, nullptr};
    EXPECT_EQ(QFAL_SetAllocatorFunctions(&alloc), QFAL_NULL_ARGUMENT);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Required allocator function was not supplied\n");
    // Empty braces null every field, however many the struct has.
    qfal_fs_fns_t files = {};
    EXPECT_EQ(QFAL_SetFilesystemFunctions(&files), QFAL_NULL_ARGUMENT);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Required filesystem function was not supplied\n");
    qfal_log_fns_t log = {nullptr};
    EXPECT_EQ(QFAL_SetLogFunctions(&log), QFAL_NULL_ARGUMENT);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Required logging function was not supplied\n");
    // The defaults still work: a start and stop with them runs clean.
    EXPECT_EQ(QFAL_Init(), QFAL_SUCCESS);
    // Stops the engine again, so later tests that count on none running still find that state.
    EXPECT_EQ(QFAL_Quit(), QFAL_SUCCESS);
}

// The three allocation entries reach the host's hooks, the aligned one with its
// alignment; with no hooks the defaults give zero-filled blocks.
TEST(HostHooks, AllocationsGoThroughTheHostsHooks)
{
    // The hooks are plain function pointers, so their lambdas cannot capture. A static local can
    // be used without capture, but it survives the test, hence the clear for repeated runs in one
    // process.
    static std::vector<std::string> calls;
    calls.clear();
    qfal_alloc_fns_t alloc = {
        [](size_t size) -> void* { calls.push_back("malloc " + std::to_string(size)); return std::calloc(1, size); },
        [](size_t alignment, size_t size) -> void* {
            // Alignment is logged before size, so aligned_alloc(64, 32) must give "aligned 64 32";
            // arguments swapped on the way would give "aligned 32 64" and fail the comparison.
            calls.push_back("aligned " + std::to_string(alignment) + " " + std::to_string(size));
            return std::calloc(1, size);
        },
        [](void* p) { calls.push_back("free"); std::free(p); },
    };
    ASSERT_EQ(QFAL_SetAllocatorFunctions(&alloc), QFAL_SUCCESS);
    // Each block is freed while the recording hooks are still installed, so the hook that
    // allocated it is matched by the one that releases it.
    qfal::free(qfal::malloc(24));
    qfal::free(qfal::aligned_alloc(64, 32));
    // The whole list is compared in order, so an extra, missing or doubled hook call fails as
    // well.
    EXPECT_EQ(calls, (std::vector<std::string>{"malloc 24", "free", "aligned 64 32", "free"}));
    // Null brings the default allocator back. The rest of the test needs it, and so do later
    // tests, which would otherwise keep logging into this list.
    ASSERT_EQ(QFAL_SetAllocatorFunctions(nullptr), QFAL_SUCCESS);
    auto* block = static_cast<unsigned char*>(qfal::aligned_alloc(16, 8));
    ASSERT_NE(block, nullptr);
    // Counts the zero bytes among the 8 requested; one byte left unset would give 7.
    EXPECT_EQ(std::count(block, block + 8, 0), 8);
    qfal::free(block);
}

// The scale is 20 * log10(gain): a gain of 10 gives 20 dB, and -20 dB gives 10^(-20/20) = 0.1. No
// engine is needed for either direction.
TEST(GainConversions, LinearAndDecibels)
{
    // Starts at a value none of the checks expect, so a conversion that returned success without
    // writing would fail the first comparison with 0.0.
    double out = -1;
    EXPECT_EQ(QFAL_LinToDb(&out, 1.0), QFAL_SUCCESS);
    EXPECT_DOUBLE_EQ(out, 0.0);
    EXPECT_EQ(QFAL_LinToDb(&out, 10.0), QFAL_SUCCESS);
    EXPECT_DOUBLE_EQ(out, 20.0);
    EXPECT_EQ(QFAL_DbToLin(&out, 0.0), QFAL_SUCCESS);
    EXPECT_DOUBLE_EQ(out, 1.0);
    EXPECT_EQ(QFAL_DbToLin(&out, -20.0), QFAL_SUCCESS);
    EXPECT_DOUBLE_EQ(out, 0.1);
    EXPECT_EQ(QFAL_DbToLin(nullptr, 0.0), QFAL_NULL_ARGUMENT);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class EntryPointsTest : public EngineTest {};

TEST_F(EntryPointsTest, ResultCodesAndMessages)
{
    // 4800 samples at 48000 Hz last 0.1 s, the same as the duration given. The SetPosition row
    // below seeks to exactly 0.1 and expects a refusal, so the end itself is already out of range.
    int32_t asset = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(4800, 1000)), 0, 0.1f, "beep");
    uint32_t voice = Play(asset);
    // Voice ids lie above 400000. Should Play fail, the ids derived from it below would be
    // meaningless, so the test stops here.
    ASSERT_GE(voice, 400001u);
    const int32_t v = static_cast<int32_t>(voice);
    // Only one voice is started in this test, so an id 1000 higher is in the voice range but names
    // nothing.
    const int32_t unknownVoice = v + 1000;
    // An id at or above 400000 names a voice; one that names none must not reach the asset
    // whose index is its low digits.
    const int32_t aliasOfAsset = 400000 + asset;
    float f;
    double d;
    bool b;
    int32_t i;
    uint32_t u;
    const char* text;
    // The rows share one engine and run in order, and the checks after the table still need the
    // asset and its voice, so no row may free or stop either. Similar calls differ on purpose:
    // stopping an unknown voice succeeds silently while pausing it fails, and the listener mask of
    // an asset can be read but not set.
    RunCases({
        {"AudioPlay null", [] { return QFAL_AudioPlay(nullptr, nullptr); }, QFAL_NULL_ARGUMENT, kNull},
        {"Exists null", [&] { return QFAL_AudioExists(asset, nullptr); }, QFAL_NULL_ARGUMENT, kNull},
        {"GetType unknown", [&] { return QFAL_AudioGetType(777, &i); }, QFAL_INVALID_INDEX, kNoAsset},
        {"GetType alias", [&] { return QFAL_AudioGetType(aliasOfAsset, &i); }, QFAL_INVALID_INDEX, kNoAsset},
        {"Filepath alias", [&] { return QFAL_AudioGetFilepath(aliasOfAsset, &text); }, QFAL_INVALID_INDEX, kNoAsset},
        {"Duration voice", [&] { return QFAL_AudioGetDuration(v, &f); }, QFAL_SUCCESS, nullptr},
        {"Duration unknown voice", [&] { return QFAL_AudioGetDuration(unknownVoice, &f); }, QFAL_INVALID_VOICE, kNoVoice},
        {"GroupId unknown", [&] { return QFAL_AudioGetGroupId(777, &i); }, QFAL_INVALID_INDEX, kNoAsset},
        {"IdFromName", [&] { return QFAL_AudioGetIdFromName("nope", &i); }, QFAL_INVALID_VALUE,
         "Name did not map to an existing audio asset\n"},
        {"IdFromVoice", [&] { return QFAL_AudioGetIdFromVoice(unknownVoice, &i); }, QFAL_INVALID_VOICE, kNoVoice},
        {"GetName voice", [&] { return QFAL_AudioGetName(unknownVoice, &text); }, QFAL_INVALID_VOICE, kNoVoice},
        {"Free unknown", [] { return QFAL_AudioFree(777); }, QFAL_INVALID_INDEX, kNoAsset},
        {"WAD unknown", [] { return QFAL_WADLoadAssetAudioData(42, 0, nullptr); }, QFAL_INVALID_INDEX,
         "An audio asset from the given audio group with the given index could not be found\n"},
        {"Stop unknown voice", [&] { return QFAL_AudioStop(unknownVoice); }, QFAL_SUCCESS, nullptr},
        {"Pause unknown voice", [&] { return QFAL_AudioPause(unknownVoice); }, QFAL_INVALID_VOICE, kNoVoice},
        {"Resume unknown voice", [&] { return QFAL_AudioResume(unknownVoice); }, QFAL_INVALID_VOICE, kNoVoice},
        {"IsPlaying unknown voice", [&] { return QFAL_AudioIsPlaying(unknownVoice, &b); }, QFAL_SUCCESS, nullptr},
        {"IsPaused unknown voice", [&] { return QFAL_AudioIsPaused(unknownVoice, &b); }, QFAL_INVALID_VOICE, kNoVoice},
        {"SetGain unknown asset", [] { return QFAL_AudioSetGain(777, 1.0f, 0); }, QFAL_INVALID_INDEX, kNoAsset},
        {"SetGain unknown voice", [&] { return QFAL_AudioSetGain(unknownVoice, 1.0f, 0); }, QFAL_INVALID_VOICE, kNoVoice},
        {"GetPitch unknown voice", [&] { return QFAL_AudioGetPitch(unknownVoice, &f); }, QFAL_INVALID_VOICE, kNoVoice},
        {"SetPitch unknown asset", [] { return QFAL_AudioSetPitch(777, 1.0f); }, QFAL_INVALID_INDEX, kNoAsset},
        {"GetMask asset", [&] { return QFAL_AudioGetListenerMask(asset, &u); }, QFAL_SUCCESS, nullptr},
        {"SetMask asset", [&] { return QFAL_AudioSetListenerMask(asset, 1); }, QFAL_INVALID_VOICE, kNoVoice},
        {"SetPosition duration", [&] { return QFAL_AudioSetPlaybackPosition(asset, 0.1f); }, QFAL_INVALID_VALUE,
         "Audio playback position cannot be greater than its duration\n"},
        {"SetPosition queue", [] { return QFAL_AudioSetPlaybackPosition(200000, 0.0f); }, QFAL_INVALID_INDEX,
         "Audio queues do not support seek operations\n"},
        {"GetPosition negative", [&] { return QFAL_AudioGetPlaybackPosition(-1, &f); }, QFAL_INVALID_VOICE, kNoVoice},
        {"LoopGetState asset", [&] { return QFAL_LoopGetState(asset, &b); }, QFAL_INVALID_VOICE, kNoVoice},
        {"LoopSetState asset", [&] { return QFAL_LoopSetState(asset, true); }, QFAL_INVALID_VOICE, kNoVoice},
        {"LoopSetStart unknown", [] { return QFAL_LoopSetStart(777, 0.0); }, QFAL_INVALID_INDEX, kNoAsset},
        {"LoopGetEnd unknown voice", [&] { return QFAL_LoopGetEnd(unknownVoice, &d); }, QFAL_INVALID_VOICE, kNoVoice},
        {"Pop event null", [] { return QFAL_PopEndOfPlaybackEvent(nullptr); }, QFAL_NULL_ARGUMENT, kNull},
        {"Falloff 9", [] { return QFAL_EngineSetFalloffModel(9); }, QFAL_INVALID_VALUE,
         "Value does not map to an audio falloff model\n"},
        {"Acquire debug off", [] {
             // Nothing in this test turns debug mode on, so the acquire is refused for its state
             // and not for its argument.
             QFAL_DebugSignal s;
             return QFAL_EngineAcquireDebugSignal(&s);
         }, QFAL_INVALID_STATE, "Debug mode is not enabled\n"},
        {"Release debug off", [] { return QFAL_EngineReleaseDebugSignal(); }, QFAL_INVALID_STATE,
         "Debug mode is not enabled\n"},
        {"GroupDestroy unknown", [] { return QFAL_GroupDestroy(9999); }, QFAL_INVALID_INDEX, kNoGroup},
        {"GroupLoad unknown", [] { return QFAL_GroupLoad(9999, nullptr); }, QFAL_INVALID_STATE, "Failed to load audio group\n"},
        {"GroupUnload 0", [] { return QFAL_GroupUnload(0); }, QFAL_INVALID_STATE, "Failed to unload audio group\n"},
        {"GroupGetGain unknown", [&] { return QFAL_GroupGetGain(9999, &f); }, QFAL_INVALID_INDEX, kNoGroup},
        {"GroupGetName unknown", [&] { return QFAL_GroupGetName(9999, &text); }, QFAL_SUCCESS, nullptr},
        {"GroupProgress unknown", [&] { return QFAL_GroupGetLoadProgress(9999, &d); }, QFAL_SUCCESS, nullptr},
        {"StreamCreate null out", [] { return QFAL_StreamCreate("x.ogg", true, nullptr); }, QFAL_NULL_ARGUMENT, kNull},
        {"StreamCreate null path", [&] { return QFAL_StreamCreate(nullptr, true, &i); }, QFAL_NULL_ARGUMENT, kNull},
        {"StreamFree 299999", [] { return QFAL_StreamFree(299999); }, QFAL_INVALID_INDEX,
         "Index did not map to an existing audio stream\n"},
        {"BusFree unknown", [] { return QFAL_BusFree(12345); }, QFAL_INVALID_INDEX, kNoBus},
        {"BusGetParameter", [&] { return QFAL_BusGetParameter(12345, QFAL_BUS_GAIN, &d); }, QFAL_INVALID_INDEX, kNoBus},
        {"BusClearEffect slot 8", [] { return QFAL_BusClearEffect(0, 8); }, QFAL_INVALID_VALUE,
         "Attempted to clear a non-existent effect slot\n"},
        {"EffectSetParam unknown", [] { return QFAL_EffectSetParam(12345, 1, 1.0); }, QFAL_INVALID_INDEX,
         "Handle did not map to an existing audio effect\n"},
        {"EffectFree unknown", [] { return QFAL_EffectFree(12345); }, QFAL_SUCCESS, nullptr},
    });
    // The comma operator runs the call first and then passes on the text it wrote, so this checks
    // the output value, which the table does not.
    EXPECT_STREQ((QFAL_AudioGetName(asset, &text), text), "beep");
    EXPECT_EQ((QFAL_AudioGetIdFromVoice(v, &i), i), asset);
    EXPECT_EQ(QFAL_PopEndOfPlaybackEvent(nullptr), QFAL_NULL_ARGUMENT);
}

// Shows that the recorded message belongs to the last failure and not to the last call, so it
// means something only after a call has returned an error.
TEST_F(EntryPointsTest, LastFailureTextOutlivesSuccessesAndEmptyQueues)
{
    int32_t i;
    EXPECT_EQ(QFAL_AudioGetType(777, &i), QFAL_INVALID_INDEX);
    EXPECT_EQ(QFAL_EngineGetNumSources(&i), QFAL_SUCCESS);
    // Also shows that the second call wrote to i.
    EXPECT_EQ(i, 128);
    QFAL_EndOfPlaybackData event;
    // Nothing has been played, so there is no event to fetch. QFAL_EMPTY is neither success nor a
    // recorded failure, and the text from the first call stays.
    EXPECT_EQ(QFAL_PopEndOfPlaybackEvent(&event), QFAL_EMPTY);
    EXPECT_STREQ(QFAL_GetErrorMsg(), kNoAsset);
}

TEST_F(EntryPointsTest, BusesAndEffects)
{
    // slot starts at -2 because -1 is what QFAL_BusGetEffect writes for an empty slot; a value
    // still at -2 therefore proves that nothing was written.
    int32_t main = -1, bus = -1, effect = -1, slot = -2;
    ASSERT_EQ(QFAL_BusCreate(&bus), QFAL_SUCCESS);
    double params[2] = {0.0, 0.5};
    ASSERT_EQ(QFAL_EffectCreate(QFAL_EFFECT_GAIN, params, &effect), QFAL_SUCCESS);
    // The parameters are valid here, so the unknown type 12 alone causes the refusal.
    EXPECT_EQ(QFAL_EffectCreate(static_cast<QFAL_EffectType>(12), params, &slot), QFAL_INVALID_VALUE);
    EXPECT_EQ(slot, -2);  // no handle of nothing
    // Without parameters no effect is built (its constructor would read them), gain included.
    for (QFAL_EffectType type : {QFAL_EFFECT_GAIN, QFAL_EFFECT_DELAY, QFAL_EFFECT_EQ, QFAL_EFFECT_COMPRESSOR}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(QFAL_EffectCreate(type, nullptr, &slot), QFAL_NULL_ARGUMENT);
        EXPECT_STREQ(QFAL_GetErrorMsg(), "A given parameter was nullptr\n");
        EXPECT_EQ(slot, -2);
    }
    // Setting slot 8 reports success, while clearing slot 8 gives QFAL_INVALID_VALUE in the table
    // above. Reading slot 0 back as -1 shows that the effect did not land there instead.
    EXPECT_EQ(QFAL_BusSetEffect(bus, 8, effect), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_BusGetEffect(bus, 0, &slot), QFAL_SUCCESS);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(QFAL_BusSetEffect(bus, 0, effect), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_BusGetEffect(bus, 0, &slot), QFAL_SUCCESS);
    EXPECT_EQ(slot, effect);
    // A negative slot gets the same code as an empty one, as the second clear of slot 0 below
    // shows.
    EXPECT_EQ(QFAL_BusClearEffect(bus, -1), QFAL_INVALID_STATE);
    EXPECT_EQ(QFAL_BusClearEffect(bus, 0), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_BusClearEffect(bus, 0), QFAL_INVALID_STATE);
    EXPECT_EQ(QFAL_BusSetParameter(bus, QFAL_BUS_GAIN, 0.1), QFAL_SUCCESS);
    double gain = 0;
    EXPECT_EQ(QFAL_BusGetParameter(bus, QFAL_BUS_GAIN, &gain), QFAL_SUCCESS);
    // The gain is kept as a float, so 0.1 comes back as about 0.1000000015. The exact comparison
    // needs the same narrowing on the expected side.
    EXPECT_EQ(gain, static_cast<double>(0.1f));
    EXPECT_EQ(QFAL_BusSetParameter(bus, static_cast<QFAL_BusParameter>(2), 1.0), QFAL_INVALID_STATE);
    main = g_pAudioMixer.load()->GetMainBus()->GetHandle();
    // Handle 0 is accepted as a name for the main bus whatever its real handle is. Only a
    // different real handle makes this a separate case.
    if (main != 0) {
        EXPECT_EQ(QFAL_BusFree(main), QFAL_INVALID_STATE);  // the main bus by its own handle
    }
    EXPECT_EQ(QFAL_BusFree(bus), QFAL_SUCCESS);
    // A freed handle stops mapping to a bus, so the second free fails instead of succeeding
    // quietly.
    EXPECT_EQ(QFAL_BusFree(bus), QFAL_INVALID_INDEX);
}

} // namespace
