// The room and game control built-ins over a room table of five rooms run in the
// order 3, 1, 4: the pending room they request, the rooms they name, the end of the
// game with its return code and console line, and game_change's check of its target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/game_control.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "runner/room_main.h"
#include "runner/start_up.h"
#include "support/output_capture.h"
#include "support/save_area.h"

namespace {

const int32_t kOrder[] = {3, 1, 4};

class GameControl : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        for (int i = 0; i < 5; ++i) Room_Add();
        g_pRoomOrder = kOrder;
        g_RoomOrderCount = 3;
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
        if (report != nullptr) *report = raised;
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
    RaisedErrors raised;
    int m_savedCode = 0;
};

TEST_F(GameControl, NeighbouringRoomsFollowTheOrder)
{
    struct Case {
        Builtin fn;
        RValue room;
        int32_t expected;
    };
    const Case cases[] = {
        {F_RoomPrevious, Real(3), -1}, {F_RoomPrevious, Real(1), 3},  {F_RoomPrevious, Real(4), 1},
        {F_RoomNext, Real(3), 1},      {F_RoomNext, Real(1), 4},      {F_RoomNext, Real(4), -1},
        {F_RoomNext, MakeRef(REF_ROOM, 3), 1},
    };
    for (const Case& c : cases) {
        const RValue r = Run(c.fn, {c.room});
        EXPECT_EQ(r.kind, VALUE_REF);
        EXPECT_EQ(RefType(r), REF_ROOM);
        EXPECT_EQ(int32_t(r.v64 & 0xFFFFFFFF), c.expected) << (c.fn == F_RoomNext ? "next " : "previous ") << c.room.val;
    }
    std::string report;
    Run(F_RoomNext, {Real(5)}, &report);
    EXPECT_NE(report.find("invalid reference to (room) - requested 5 max is 5"), std::string::npos) << report;
}

TEST_F(GameControl, RoomRequestsWaitForTheEndOfTheStep)
{
    Run(F_RoomGoto, {Real(4)});
    EXPECT_EQ(New_Room.load(), 4);
    Run(F_RoomRestart, {});
    EXPECT_EQ(New_Room.load(), 1) << "the later request wins: the current room again";
    Run(F_RoomGotoNext, {});
    EXPECT_EQ(New_Room.load(), 4);
    Run(F_RoomGotoPrevious, {});
    EXPECT_EQ(New_Room.load(), 3);

    Current_Room = 3;
    std::string report;
    Run(F_RoomGotoPrevious, {}, &report);
    EXPECT_NE(report.find("Moving to previous room before the first room."), std::string::npos) << report;
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    OutputCapture::Clear();
    Run(F_RoomGoto, {Real(4)});
    EXPECT_EQ(New_Room.load(), ROOM_ABORT);
    EXPECT_NE(OutputCapture::Text().find("Unable to change room when exiting the game\n"), std::string::npos);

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
    EXPECT_EQ(OutputCapture::Text(), "###game_end###0\n###game_end###3\n###game_end###7\n###game_end###7\n");
}

TEST_F(GameControl, GameChangeNeedsAGameFileThere)
{
    struct Case {
        const char* folder;
        const char* path;                         // under the game-files prefix
    };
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

TEST_F(GameControl, SchedulerAndSleepingNothing)
{
    Run(F_SchedulerResolutionSet, {Real(1)});
    EXPECT_EQ(Run(F_SchedulerResolutionGet, {}).val, -1.0);
    Run(F_Sleep, {Real(-5)});
    Run(F_Sleep, {Real(0)});
}

}  // namespace
