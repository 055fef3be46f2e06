// The main loop: the swap-interval pacing table, the frame wait, the delta time, and
// headless ticks of a small room (frames counted, presented or not, paused, ending).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/threads.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "gfx/graphics_frame.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/input_events.h"
#include "runner/loaded_objects.h"
#include "runner/main_loop.h"
#include "runner/room_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"

namespace {

TEST(MainLoopPacing, SwapIntervalTable)
{
    struct Case {
        int32_t speed;
        double refresh;
        int32_t sync;
        bool fixed;
        int32_t interval;
        bool paces;
    };
    const Case cases[] = {
        {60, 60.0, 1, true, 1, true},     // v = 1
        {60, 60.0, 2, true, 2, true},     // the configured interval wins when larger
        {60, 144.0, 1, true, 1, false},   // v = 2.4: the loop sleeps
        {30, 59.94, 1, true, 2, true},    // v = 1.998, rounds up to 2
        {10, 60.0, 1, true, 1, false},    // m = 6 > 4
        {60, 30.0, 1, true, 1, false},    // v = 0.5
        {1000, 60.0, 1, true, 1, false},  // a display slower than the game cannot pace it
        {60, 60.0, 1, false, 1, false},   // no fixed steps, no pacing
    };
    for (const Case& c : cases) {
        const SwapPacing p = SwapIntervalPacing(c.refresh, c.speed, c.sync, c.fixed);
        EXPECT_EQ(p.interval, c.interval) << c.speed << " at " << c.refresh;
        EXPECT_EQ(p.pacesFrame, c.paces) << c.speed << " at " << c.refresh;
    }
}

TEST(MainLoopPacing, FrameWait)
{
    struct Case {
        bool fixed;
        int32_t speed;
        int64_t since;
        int64_t wait;
    };
    const Case cases[] = {
        {true, 60, 0, 16666},     {true, 60, 6666, 10000},  {true, 60, 20000, 0},
        {false, 60, 0, 0},        {true, 1, 0, 1000000},    {true, 0, 0, 1000000},
        {true, 60, -5000000, 1000000},                       // clamped to a second
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameWait(c.fixed, c.speed, c.since), c.wait) << c.speed << " after " << c.since;
}

TEST(MainLoopPacing, FirstDeltaTimeAtRoomSpeedZero)
{
    const int32_t savedSpeed = g_RoomSpeed;
    g_RoomSpeed = 0;
    g_TWS_LastTime = -1;
    UpdateDeltaTime();
    // 16,666.666 less what single precision loses of the clock's value.
    EXPECT_NEAR(g_TWS_DeltaTime, 16666.666, 1.0 + double(Timing_Time()) * 1e-7);
    const int64_t last = g_TWS_LastTime;
    UpdateDeltaTime();
    EXPECT_GE(g_TWS_DeltaTime, 0.0);
    EXPECT_GE(g_TWS_LastTime, last);
    g_RoomSpeed = savedSpeed;
}

// ---------------------------------------------------------------- headless ticks

int g_steps = 0;
void Step(CInstance*, CInstance*) { ++g_steps; }
void EndGame(CInstance*, CInstance*) { New_Room = -100; }

class MainLoopTicks : public ::testing::Test {
protected:
    CodeStateScope code;
    CompiledTable table{{CodeEntry("step", Step), CodeEntry("end", EndGame)}};
    LoadedObjects objects{{{"stepper", -1, {{EVENT_STEP, 0, 0}}}, {"ender", -1, {{EVENT_STEP, 2, 1}}}}};
    OutputCapture capture;
    TestRoom room;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        Create_Object_Lists();
        MakeGlobalRoot();               // the collector runs at the end of each step
        if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("g_pBufferMutex");
        g_GameTimer.SetFixed(true);
        g_GameTimer.SetFrameRate(1000.0);       // a millisecond a frame keeps the test quick
        g_steps = 0;
        New_Room = ROOM_NONE;
        Run_Running = true;
        Run_Paused = false;
        MainLoop_Init();
    }
    void TearDown() override
    {
        Run_Running = false;
        Run_Paused = false;
        New_Room = ROOM_NONE;
        g_GameTimer.SetFrameRate(0.0);
        room.Clear();
        FreeEveryObject();
    }
};

TEST_F(MainLoopTicks, EachTickRunsOneStepAndPresents)
{
    room.Place(0, 100001);
    const int64_t frames = g_GlobalGameFrame, presented = g_FramesPresented;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MainLoop_Process(), 1000);
    EXPECT_EQ(g_steps, 5);
    EXPECT_EQ(g_GlobalGameFrame - frames, 5);
    EXPECT_EQ(g_FramesPresented - presented, 5);
    EXPECT_TRUE(Run_Running);
}

TEST_F(MainLoopTicks, PausedTicksCountFramesButRunNoStep)
{
    room.Place(0, 100001);
    Run_Pause();
    const int64_t frames = g_GlobalGameFrame;
    const double delta = g_TWS_DeltaTime;
    MainLoop_Process();
    MainLoop_Process();
    EXPECT_EQ(g_steps, 0);
    EXPECT_EQ(g_GlobalGameFrame - frames, 2);
    EXPECT_EQ(g_TWS_DeltaTime, delta);
    EXPECT_FALSE(Run_Step());                    // the debugger's single step
    EXPECT_EQ(g_steps, 1);
}

TEST_F(MainLoopTicks, EndOfGameIsPresentedThenStops)
{
    room.Place(1, 100001);
    const int64_t presented = g_FramesPresented;
    EXPECT_EQ(MainLoop_Process(), 60);
    EXPECT_EQ(g_FramesPresented - presented, 1);
    EXPECT_FALSE(Run_Running);
}

}  // namespace
