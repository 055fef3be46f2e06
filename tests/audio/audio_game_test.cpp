// Whole runs of a small game with sound, each in a child process on SDL's dummy
// output: its game file carries a sox-made WAV in the default group, an oggenc-made
// Ogg in group 1 (whose data file lies beside the game file) and a streamed sound whose
// file is missing. The object's create event plays sound 0, loads group 1 and plays
// the streamed sound; its asynchronous events record what async_load held.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/load_save.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/os/console_output.h"
#include "runner/command_line.h"
#include "runner/main_loop.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "runner/start_up.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"
#include "script/llvm_vars.h"
#include "support/game_image.h"

namespace {

// Runs the runner on a game file that SetUp writes and judges the run by what its events left
// behind. InitLLVM hands the runner g_entries, whose functions call audio builtins and record
// answers and events in the globals below. RunGame drives the main loop until Step ends the game,
// then compares those globals and the captured log, and its result becomes the child's exit code.
// It may run only once per process, since nothing resets the globals.
struct Seen {
    int number;
    std::map<std::string, std::string> values;
};

std::string g_log;
std::vector<Seen> g_events;
int g_steps = 0;
// -2 and not -1, because -1 is the answer expected with -noaudio: a create event that never ran
// then fails the check.
double g_voice = -2;
bool g_groupLoadAnswer = false;
double g_missingAnswer = 0;
std::vector<double> g_loadAgainAnswers;           // audio_group_load of 1, 0 and 2 once group 1 loaded

QFRValue CallBuiltin(const char* name, std::vector<QFRValue> args)
{
    int id = -1;
    Code_Function_Find(name, &id);
    std::vector<QFRValue*> pointers;
    for (QFRValue& v : args) pointers.push_back(&v);
    QFRValue result;
    QFTWS_CallLegacyFunction(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    return result;
}

void Create(CInstance*, CInstance*)
{
    CallBuiltin("audio_throw_on_error", {QFRValue(0.0)});
    g_voice = CallBuiltin("audio_play_sound", {QFRValue(0.0), QFRValue(0.0), QFRValue(0.0)}).val;
    g_groupLoadAnswer = CallBuiltin("audio_group_load", {QFRValue(1.0)}).val != 0.0;
    // Sound 2 is the stream: the indices follow the order of game.sounds in SetUp.
    g_missingAnswer = CallBuiltin("audio_play_sound", {QFRValue(2.0), QFRValue(0.0), QFRValue(0.0)}).val;
}

int Count(int number, const char* key = nullptr, const char* value = nullptr)
{
    int n = 0;
    // Without a key each event of that number counts; with one, value must be given too, and an
    // event lacking the key does not match.
    for (const Seen& e : g_events)
        if (e.number == number && (key == nullptr || (e.values.count(key) && e.values.at(key) == value))) ++n;
    return n;
}

void Step(CInstance*, CInstance*)
{
    ++g_steps;
    const bool heard = Count(80) > 0 && Count(72, "group_id", "1") > 0 && Count(75) > 0;
    // The first test waits past step 20 even if all three events have come, which leaves time for
    // a repeated one to show. The limit of 600 ends a run in which an event never comes; with no
    // audio, where 80 and 72 stay away, step 61 is the end.
    if ((heard && g_steps > 20) || g_steps > 600 || (g_fNoAudio && g_steps > 60)) Command_EndGame();
}

// An entry is called with two instances and no event number, so each number gets its own
// instantiation that records N.
template <int N>
void Async(CInstance*, CInstance*)
{
    Seen seen{N, {}};
    if (CDS_Map* map = GetDsMap(g_HTTP_AsyncLoad)) {
        for (MapStore* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->k)) {
            char number[64];
            // %g writes 1.0 as "1", the form the checks compare with.
            std::snprintf(number, sizeof number, "%g", entry->v.val);
            seen.values[RValueText(entry->k)] = entry->v.Kind() == VALUE_STRING ? RValueText(entry->v) : number;
        }
    }
    // Stored before the code below: values["group_id"] adds an empty entry when the key is
    // missing, and that must not show up in the recorded event.
    g_events.push_back(seen);
    if constexpr (N == 72) {
        if (seen.values["group_id"] == "1")
            for (double group : {1.0, 0.0, 2.0})
                g_loadAgainAnswers.push_back(CallBuiltin("audio_group_load", {QFRValue(group)}).val);
    }
}

// These names must agree with game.code and the object's events in SetUp; a new event needs an
// entry in all three.
SQFCodeEntry g_entries[] = {
    CodeEntry("tws_Object_obj_audio_Create_0", Create), CodeEntry("tws_Object_obj_audio_Step_0", Step),
    CodeEntry("tws_Object_obj_audio_Other_72", Async<72>), CodeEntry("tws_Object_obj_audio_Other_75", Async<75>),
    CodeEntry("tws_Object_obj_audio_Other_80", Async<80>)};

std::string Describe()
{
    std::string text;
    for (const Seen& e : g_events) {
        text += "  event " + std::to_string(e.number) + ":";
        for (const auto& [k, v] : e.values) text += " " + k + "=" + v;
        text += "\n";
    }
    return text;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "%s\nevents:\n%s\nlog:\n%s\n", why.c_str(), Describe().c_str(), g_log.c_str());
    return 1;
}

int RunGame(const std::string& path, bool noAudio)
{
    // Hooked up before the command line is read, so start-up messages reach g_log as well.
    SetConsoleOutputHook([](const char* text) { g_log += text; });
    g_fInhibitDefaultOutput = true;
    const std::string line = "-game \"" + path + "\"" + (noAudio ? " -noaudio" : "");
    ProcessCommandLine(line.c_str());
    if (!Init() || BeginToEnd() != 1) return Fail("the runner did not start");
    BeginToEnd();
    // Step ends the game well before 2000 ticks; the bound keeps a game that never ends from
    // hanging the test.
    for (int tick = 0; tick < 2000 && Run_Running; ++tick) MainLoop_Process();
    // Shut down before the checks, so messages printed on the way out are judged too.
    ShutDownRunner();

    if (noAudio) {
        if (g_events.size() != 1 || g_events[0].number != 75 || g_events[0].values.at("status") != "unavailable" ||
            g_events[0].values.at("event_type") != "audio_system_status")
            return Fail("with -noaudio only event 75 \"unavailable\" may come");
        if (g_log.find("Warning") != std::string::npos || g_log.find("Error") != std::string::npos)
            return Fail("with -noaudio nothing may be reported");
        if (g_voice != -1 || g_groupLoadAnswer || g_missingAnswer != -1) return Fail("audio off answers neutrally");
        return 0;
    }
    if (Count(80) != 1) return Fail("one event 80 expected");
    const Seen* ended = nullptr;
    for (const Seen& e : g_events)
        if (e.number == 80) ended = &e;
    char voice[32];
    std::snprintf(voice, sizeof voice, "%g", g_voice);
    // ended is set, as Count(80) was 1. The whole map is compared, so an extra key fails as much
    // as a wrong value.
    if (ended->values != std::map<std::string, std::string>{{"sound_id", voice}, {"asset_id", "0"}, {"was_stopped", "0"}})
        return Fail("event 80 has the wrong values");
    // The last comparison lets no event 72 of another type through: each one must carry
    // audiogroup_load.
    if (!g_groupLoadAnswer || Count(72, "group_id", "1") != 1 || Count(72, "type", "audiogroup_load") != Count(72))
        return Fail("loading group 1 gives exactly one event 72");
    // Loaded already, the default group and an index equal to the group count: refused,
    // the last two before the engine is asked anything about them.
    const std::string again = "audio_group_load() -> Group 'audiogroup_music' is already loaded\n";
    // Three refusals but one line: the first match must be the text for group 1, and a search from
    // the next character must find no second.
    const size_t said = g_log.find("audio_group_load() -> ");
    if (g_loadAgainAnswers != std::vector<double>{0, 0, 0} || said == std::string::npos ||
        g_log.compare(said, again.size(), again) != 0 ||
        g_log.find("audio_group_load() -> ", said + 1) != std::string::npos ||
        g_log.find("Index did not map to an existing audio group") != std::string::npos)
        return Fail("a loaded group, group 0 and group 2 of 2 are not loaded again");
    char bundlePath[1024];
    LoadSave::_GetBundleFileName(bundlePath, sizeof bundlePath, "missing_stream.ogg");
    const std::string expected =
        std::string("Error: Failed to find streamed sound with path '") + bundlePath + "'\n";
    if (g_missingAnswer != -1 || g_log.find(expected) == std::string::npos)
        return Fail("the missing stream's report is not \"" + expected + "\"");
    return 0;
}

class AudioGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!audiotest::ToolAvailable("sox") || !audiotest::ToolAvailable("oggenc"))
            GTEST_SKIP() << "sox and oggenc make the game's sounds";
        const std::string dir = audiotest::TempDir() + "/audio_game";
        // rm -f removes a file left by an earlier run, since the stream must be missing, and
        // succeeds when there is none.
        ASSERT_TRUE(audiotest::RunTool("mkdir -p '" + dir + "' && cd '" + dir +
                                       "' && sox -n -r 22050 -c 1 -b 16 beep.wav synth 0.05 sine 440 && "
                                       "sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.2 sine 660 && "
                                       "oggenc -Q -o tone.ogg tone.wav && rm -f missing_stream.ogg"));
        gamedata::Game game;
        game.name = "AudioGame";
        game.frameRate = 120.0f;
        game.code = {"tws_Object_obj_audio_Create_0", "tws_Object_obj_audio_Step_0", "tws_Object_obj_audio_Other_72",
                     "tws_Object_obj_audio_Other_75", "tws_Object_obj_audio_Other_80"};
        // One named group plus the default makes two, so this one has index 1 and index 2 is the
        // first invalid one.
        game.audioGroups = {"audiogroup_music"};
        gamedata::Sound beep;
        beep.name = "snd_beep";
        beep.data = audiotest::ReadFile(dir + "/beep.wav");
        gamedata::Sound tone;
        tone.name = "snd_tone";
        tone.data = audiotest::ReadFile(dir + "/tone.ogg");
        tone.group = 1;
        gamedata::Sound stream;
        stream.name = "snd_stream";
        stream.streamFile = "missing_stream.ogg";
        game.sounds = {beep, tone, stream};
        gamedata::Object object;
        object.name = "obj_audio";
        // The number pairs must fit the code names: 7 with 72 belongs to Other_72, 0 with 0 to
        // Create_0, 3 with 0 to Step_0.
        for (int n : {72, 75, 80})
            object.events.push_back({7, n, "", "tws_Object_obj_audio_Other_" + std::to_string(n)});
        object.events.push_back({0, 0, "", "tws_Object_obj_audio_Create_0"});
        object.events.push_back({3, 0, "", "tws_Object_obj_audio_Step_0"});
        game.objects.push_back(object);
        gamedata::Room room;
        room.name = "rm_only";
        gamedata::Layer layer;
        layer.name = "Instances";
        room.layers.push_back(layer);
        room.instances.push_back(gamedata::Instance{"obj_audio"});
        game.rooms.push_back(room);
        path = dir + "/audio_game.ios";
        gamedata::WriteGameFile(game, path);
        const std::vector<uint8_t> group = gamedata::WriteAudioGroupFile(game, 1);
        // The temporary stream is destroyed at the end of this statement, which writes the file
        // out before the child starts.
        std::ofstream(dir + "/" + gamedata::AudioGroupFileName(1), std::ios::binary)
            .write(reinterpret_cast<const char*>(group.data()), std::streamsize(group.size()));
        // In this style the child starts the test program afresh and runs SetUp again, so it
        // begins with its own unused globals and no threads from the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    std::string path;
};

TEST_F(AudioGame, ASoundEndsAGroupLoadsAndAMissingStreamIsNamed)
{
    // _exit ends the child with RunGame's result and skips static destructors; the empty pattern
    // accepts whatever was written to stderr.
    EXPECT_EXIT(_exit(RunGame(path, false)), ::testing::ExitedWithCode(0), "");
}

TEST_F(AudioGame, WithoutAudioOnlyTheStatusEventComes)
{
    EXPECT_EXIT(_exit(RunGame(path, true)), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The compiled code of the fixture game.
void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    // Counted from the array, so an added entry needs no change here.
    vars->nCompiledFunctions = sizeof g_entries / sizeof g_entries[0];
    vars->pCodeEntries = g_entries;
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}
