// The room and game control built-ins over a room table of five rooms run in the
// order 3, 1, 4: the pending room they request, the rooms they name, the end of the
// game with its return code and console line, and game_change's check of its target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins/game_control.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "runner/room_main.h"
#include "runner/start_up.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

// Exercises the built-ins in two ways. Most tests call them in this process through the fixture's
// Run and read the effects from shared globals (New_Room, g_ReturnCode) and the captured console
// text, which is why SetUp and TearDown put those globals into a known state. A game_change that
// succeeds ends the process that called it, so that case runs in a separate program started by
// RunProbe. Its exit status, output and /proc entries are then compared here.
extern char** environ;

namespace {

// The order differs from the index order on purpose: after room 3 comes 1, not 4, so plain index
// arithmetic would fail. Rooms 0 and 2 exist without a place in the order.
const int32_t kOrder[] = {3, 1, 4};

class GameControl : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        MakeGlobalRoot();                         // errors are raised to the caller from here
        for (int i = 0; i < 5; ++i) Room_Add();
        // The global only points at kOrder, so TearDown sets it back to null rather than freeing
        // it.
        g_pRoomOrder = kOrder;
        g_RoomOrderCount = 3;
        // Room 1 is in the middle of the order, so it has a neighbour on both sides: 3 before it
        // and 4 after it.
        Current_Room = 1;
        New_Room = ROOM_NONE;
        m_savedCode = g_ReturnCode;
        g_ReturnCode = 0;
    }
    void TearDown() override
    {
        Room_Free();
        g_pRoomOrder = nullptr;
        g_RoomOrderCount = 0;
        Current_Room = -1;
        New_Room = ROOM_NONE;
        g_ReturnCode = m_savedCode;
        FreeEveryObject();
        SaveAreaTest::TearDown();
    }
    using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    // The result (undefined unless set) and the report raised, if any.
    RValue Run(Builtin fn, std::vector<RValue> args, std::string* report = nullptr)
    {
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        // Not through ErrorCapture::During, which also puts the pending room back.
        std::string raised;
        try {
            fn(result, nullptr, nullptr, int(args.size()), args.data());
        } catch (const QFTWSException& e) {
            raised = ErrorCapture::LongMessage(e);
        }
        // When nothing was raised, the report becomes an empty string, so a find for a message in
        // it fails.
        if (report != nullptr) *report = raised;
        // Run frees the arguments it was given, strings included, so a caller must not free them
        // again.
        for (RValue& a : args) FREE_RValue(&a);
        return result;
    }
    static RValue Real(double d)
    {
        RValue v{};
        SetReal(&v, d);
        return v;
    }
    ErrorCapture errors;
    int m_savedCode = 0;
};

TEST_F(GameControl, NeighbouringRoomsFollowTheOrder)
{
    struct Case {
        Builtin fn;
        RValue room;
        int32_t expected;
    };
    // Either end of the order answers -1. The last case passes a room reference instead of a
    // number and must give the same neighbour.
    const Case cases[] = {
        {F_RoomPrevious, Real(3), -1}, {F_RoomPrevious, Real(1), 3},  {F_RoomPrevious, Real(4), 1},
        {F_RoomNext, Real(3), 1},      {F_RoomNext, Real(1), 4},      {F_RoomNext, Real(4), -1},
        {F_RoomNext, MakeRef(REF_ROOM, 3), 1},
    };
    for (const Case& c : cases) {
        const RValue r = Run(c.fn, {c.room});
        EXPECT_EQ(r.kind, VALUE_REF);
        EXPECT_EQ(RefType(r), REF_ROOM);
        // The index is in the low 32 bits. Reading them as signed turns 0xFFFFFFFF into the -1
        // that stands for no room.
        EXPECT_EQ(int32_t(r.v64 & 0xFFFFFFFF), c.expected) << (c.fn == F_RoomNext ? "next " : "previous ") << c.room.val;
    }
    std::string report;
    // Five rooms have the indices 0 to 4, so 5 is the first one out of range; the "max" in the
    // message is the number of rooms.
    Run(F_RoomNext, {Real(5)}, &report);
    EXPECT_NE(report.find("invalid reference to (room) - requested 5 max is 5"), std::string::npos) << report;
}

TEST_F(GameControl, RoomRequestsWaitForTheEndOfTheStep)
{
    Run(F_RoomGoto, {Real(4)});
    EXPECT_EQ(New_Room.load(), 4);
    Run(F_RoomRestart, {});
    EXPECT_EQ(New_Room.load(), 1) << "the later request wins: the current room again";
    // Neighbours are counted from Current_Room, which stays 1, not from the pending room. With 4
    // pending, the previous room is therefore 3 and not 1.
    Run(F_RoomGotoNext, {});
    EXPECT_EQ(New_Room.load(), 4);
    Run(F_RoomGotoPrevious, {});
    EXPECT_EQ(New_Room.load(), 3);

    // Room 3 opens the order, so there is no previous room. The error leaves ROOM_ABORT pending,
    // and the later room_goto must not replace it.
    Current_Room = 3;
    std::string report;
    Run(F_RoomGotoPrevious, {}, &report);
    EXPECT_NE(report.find("Moving to previous room before the first room."), std::string::npos) << report;
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    OutputCapture::Clear();
    Run(F_RoomGoto, {Real(4)});
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    EXPECT_NE(OutputCapture::Text().find("Unable to change room when exiting the game\n"), std::string::npos);

    // The abort stays pending until it is cleared by hand, so the restart request starts from a
    // clean state.
    New_Room = ROOM_NONE;
    Run(F_GameRestart, {});
    EXPECT_EQ(New_Room.load(), -200);
}

TEST_F(GameControl, GameEndKeepsOrSetsTheReturnCode)
{
    OutputCapture::Clear();
    Run(F_GameEnd, {});
    EXPECT_EQ(New_Room.load(), -100);
    EXPECT_EQ(g_ReturnCode, 0);
    Run(F_GameEnd, {Real(3)});
    EXPECT_EQ(g_ReturnCode, 3);
    QFRValue seven(7.0);
    QFRValue* args[] = {&seven};
    QFTWS_game_end(1, args);
    QFTWS_game_end(0, nullptr);
    EXPECT_EQ(g_ReturnCode, 7);
    // Each line shows the code after the call has applied its argument: 0 untouched, 3, 7, then 7
    // again because a call without an argument keeps it.
    EXPECT_EQ(OutputCapture::Text(), "###game_end###0\n###game_end###3\n###game_end###7\n###game_end###7\n");
}

TEST_F(GameControl, GameChangeNeedsAGameFileThere)
{
    struct Case {
        const char* folder;
        const char* path;                         // under the game-files prefix
    };
    // A folder followed by ".." is folded away, and the slash before the file name is added even
    // for an empty folder.
    const Case paths[] = {{"other", "other/game.ios"}, {"a/../b", "b/game.ios"}, {"", "/game.ios"}};
    for (const Case& c : paths) {
        char path[256];
        GameChangePath(c.folder, path, int(sizeof path));
        EXPECT_EQ(std::string(path), m_game + c.path) << c.folder;
    }
    OutputCapture::Clear();
    RValue folder{}, parameters{};
    QFSetString(&folder, "missing");
    QFSetString(&parameters, "-x");
    Run(F_GameChange, {folder, parameters});  // returns: no new process is started
    EXPECT_NE(OutputCapture::Text().find("game_change: no game file \"" + m_game + "missing/game.ios\""),
              std::string::npos)
        << OutputCapture::Text();
}

// The probe's two runs: the first one's exit status, what the restarted one was given
// (read from /proc while it waits) and everything both wrote.
struct ProbeRuns {
    // The raw waitpid status. If the spawn fails it stays -1, which WIFEXITED rejects, so the test
    // stops at its assertion.
    int status = -1;
    std::vector<std::string> cmdline;
    std::map<std::string, std::string> environment;
    std::string output;
};

// Entries in these /proc files end with a zero byte: "a\0b\0" gives a and b. Empty entries are
// kept; text after the last zero byte is dropped.
std::vector<std::string> ProcEntries(const std::string& path)
{
    std::vector<std::string> entries;
    std::string text = ReadAll(path), entry;
    for (char c : text) {
        if (c != '\0') {
            entry += c;
            continue;
        }
        entries.push_back(entry);
        entry.clear();
    }
    return entries;
}

ProbeRuns RunProbe(const std::string& gameFolder, const char* folder, const char* parameters)
{
    ProbeRuns runs;
    int in[2], out[2];
    // Close-on-exec leaves the child only the two ends duplicated below. If it also held in[1],
    // its standard input would never reach the end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return runs;
    std::vector<std::string> envText;
    // Inherited TARNWICK_ variables are left out, so those found later in the restarted run were
    // set by game_change.
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "TARNWICK_", 9) != 0) envText.emplace_back(*e);
    // These pointers refer into envText, which must be complete first: growing it could move the
    // strings.
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = GAME_CHANGE_PROBE, a1 = gameFolder, a2 = folder, a3 = parameters;
    char* argv[] = {program.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this copy of the write end is open, the read below can't see the end of the output.
    close(out[1]);
    bool inOpen = true;
    if (spawned == 0) {
        char block[4096];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) {
                runs.output += "\n<timed out>";
                break;
            }
            const ssize_t n = read(out[0], block, sizeof block);
            if (n <= 0) break;
            runs.output.append(block, size_t(n));
            const size_t at = runs.output.find("probe pid=");
            // A read may stop in the middle of the number, so the pid is taken only once its
            // newline has arrived. inOpen makes this happen once.
            if (inOpen && at != std::string::npos && runs.output.find('\n', at) != std::string::npos) {
                const std::string proc = "/proc/" + std::to_string(std::atoi(runs.output.c_str() + at + 10));
                // Both /proc files must be read before in[1] is closed, because the restarted
                // probe exits when its input ends.
                runs.cmdline = ProcEntries(proc + "/cmdline");
                for (const std::string& e : ProcEntries(proc + "/environ")) {
                    const size_t eq = e.find('=');
                    if (eq != std::string::npos) runs.environment[e.substr(0, eq)] = e.substr(eq + 1);
                }
                close(in[1]);                     // the restarted run may end now
                inOpen = false;
            }
        }
        // This collects the first run only; the restarted one is not a child of this process.
        waitpid(pid, &runs.status, 0);
    }
    if (inOpen) close(in[1]);
    close(out[0]);
    return runs;
}

TEST_F(GameControl, GameChangeRestartsTheProgramOnTheOtherGame)
{
    const std::string games = m_root + "/games";
    mkdir(games.c_str(), 0777);
    mkdir((games + "/next").c_str(), 0777);
    WriteAll(games + "/next/game.ios", "");

    // No "old" folder is created, so the launch works only if the path is folded as text before it
    // is used.
    const ProbeRuns runs = RunProbe(games, "old/../next", "-level 3");
    SCOPED_TRACE(runs.output);
    ASSERT_TRUE(WIFEXITED(runs.status));
    EXPECT_EQ(WEXITSTATUS(runs.status), 0) << "the old run leaves once the new one answered";
    EXPECT_EQ(runs.output.find("probe returned"), std::string::npos);
    EXPECT_EQ(runs.cmdline, (std::vector<std::string>{GAME_CHANGE_PROBE, "-game", games + "/next/game.ios"}));
    EXPECT_EQ(runs.environment.at("TARNWICK_INITIAL_LAUNCH_PARAMETERS"), "-level 3");
    // Only the presence of these variables is checked, not their values.
    for (const char* name : {"TARNWICK_INITIAL_WINDOW_FS", "TARNWICK_INITIAL_WINDOW_FS_BORDERLESS", "TARNWICK_INITIAL_WINDOW_X",
                             "TARNWICK_INITIAL_WINDOW_Y", "TARNWICK_INITIAL_WINDOW_WIDTH", "TARNWICK_INITIAL_WINDOW_HEIGHT",
                             "TARNWICK_EXEC_NOTIFY_PIPE"})
        EXPECT_EQ(runs.environment.count(name), 1u) << name;

    const ProbeRuns missing = RunProbe(games, "nowhere", "");
    SCOPED_TRACE(missing.output);
    ASSERT_TRUE(WIFEXITED(missing.status));
    EXPECT_EQ(WEXITSTATUS(missing.status), 5) << "no game there: the built-in returns and the game goes on";
    EXPECT_EQ(missing.output.find("probe pid="), std::string::npos) << "nothing was started";
}

TEST_F(GameControl, SchedulerAndSleepingNothing)
{
    Run(F_SchedulerResolutionSet, {Real(1)});
    // The resolution just set is not reported back: the getter answers -1.
    EXPECT_EQ(Run(F_SchedulerResolutionGet, {}).val, -1.0);
    // Nothing is expected of the two sleeps except that they return for a negative and a zero
    // time.
    Run(F_Sleep, {Real(-5)});
    Run(F_Sleep, {Real(0)});
}

}  // namespace
