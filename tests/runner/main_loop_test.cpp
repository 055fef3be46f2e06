// The main loop: the swap-interval pacing table, the frame wait, the delta time, and
// headless ticks of a small room (frames counted, presented or not, paused, ending).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/job_manager.h"
#include "core/threads.h"
#include "core/timing.h"
#include "debug/profiler.h"
#include "data/buffer_manager.h"
#include "gfx/graphics_frame.h"
#include "layers/layer_manager.h"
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
#include "support/temp_folder.h"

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
        {1000, 60.0, 0, true, 0, false},  // nor leave it unpaced with no swap interval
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
    // 16,666.666 less what single precision loses: the clock's value and the difference
    // are each rounded to a float, each by up to 2^-24 of the clock (512 µs in all once
    // the clock passes 2^32 µs, 72 minutes after the machine booted).
    EXPECT_NEAR(g_TWS_DeltaTime, 16666.666, 1.0 + std::ldexp(double(Timing_Time()), -23));
    const int64_t last = g_TWS_LastTime;
    UpdateDeltaTime();
    EXPECT_GE(g_TWS_DeltaTime, 0.0);
    EXPECT_GE(g_TWS_LastTime, last);
    g_RoomSpeed = savedSpeed;
}

// ---------------------------------------------------------------- headless ticks

int g_steps = 0;
int64_t g_stepBusyMicros = 0;                     // work of each step event, for the profiler's test
void Step(CInstance*, CInstance*)
{
    ++g_steps;
    for (const int64_t until = Timing_Time() + g_stepBusyMicros; Timing_Time() < until;) {}
}
void EndGame(CInstance*, CInstance*) { New_Room = -100; }
int64_t g_drawBusyMicros = 0;                     // work of each draw event, for the profiler's test
void Draw(CInstance*, CInstance*)
{
    for (const int64_t until = Timing_Time() + g_drawBusyMicros; Timing_Time() < until;) {}
}

class MainLoopTicks : public ::testing::Test {
protected:
    CodeStateScope code;
    CompiledTable table{{CodeEntry("step", Step), CodeEntry("end", EndGame), CodeEntry("draw", Draw)}};
    LoadedObjects objects{{{"stepper", -1, {{EVENT_STEP, 0, 0}, {EVENT_DRAW, 0, 2}}}, {"ender", -1, {{EVENT_STEP, 2, 1}}}}};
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

TEST_F(MainLoopTicks, InitAnnouncesTheLoopAndThenReadsTheDeltaTimeClock)
{
    EXPECT_NE(capture.Text().find("**********************************.\nEntering main loop.\n"
                                  "**********************************.\n"),
              std::string::npos);
    EXPECT_GE(g_TWS_LastTime, g_lasttime);
}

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

// A frame begins when its wait ends, late or not: here a main-thread job of the wait
// runs past the frame's due time.
int64_t g_jobBusyUntil = 0;
TEST_F(MainLoopTicks, AFrameBeginsWhenItsWaitEndsNotWhenItWasDue)
{
    room.Place(0, 100001);
    g_GameTimer.SetFrameRate(50.0);
    MainLoop_Process();
    JobManager jobs;
    jobs.Init(1);
    JobManager* const savedJobs = g_pJobMan;
    g_pJobMan = &jobs;
    g_jobBusyUntil = g_lasttime + 20000 + 5000;   // a quarter of a frame late
    jobs.AddNewJob([](int64_t) { while (Timing_Time() < g_jobBusyUntil) {} }, nullptr, 0, -1, nullptr, 0, true);
    MainLoop_Process();
    EXPECT_GE(g_lasttime, g_jobBusyUntil);
    jobs.Terminate();
    g_pJobMan = savedJobs;
}

// Frame-timing method 2 leaves the wait stage out of the tick: no main-thread job runs
// there, where any other method gives the queued one its turn.
int g_jobsRun = 0;
TEST_F(MainLoopTicks, FrameTimingMethodTwoRunsNoJobsInTheTick)
{
    room.Place(0, 100001);
    JobManager jobs;
    jobs.Init(1);
    JobManager* const savedJobs = g_pJobMan;
    const int32_t savedMethod = g_FrameTimingMethod;
    g_pJobMan = &jobs;
    g_jobsRun = 0;
    jobs.AddNewJob([](int64_t) { ++g_jobsRun; }, nullptr, 0, -1, nullptr, 0, true);
    g_FrameTimingMethod = 2;
    MainLoop_Process();
    EXPECT_EQ(g_jobsRun, 0);
    EXPECT_EQ(g_steps, 1);
    g_FrameTimingMethod = 0;
    MainLoop_Process();
    EXPECT_EQ(g_jobsRun, 1);
    g_FrameTimingMethod = savedMethod;
    jobs.Terminate();
    g_pJobMan = savedJobs;
}

// Whether another thread (a native extension's) could take the mutex just now.
bool FreeForAnotherThread(Mutex* mutex)
{
    bool taken = false;
    std::thread([&] {
        taken = mutex->TryLock();
        if (taken) mutex->Unlock();
    }).join();
    return taken;
}

// The frame holds the buffer mutex around its step, so extensions touch buffers only
// between frames; the main-thread jobs of the wait run before it is taken, and the
// tick lets it go on its way out.
std::vector<std::string> g_lockSeen;
TEST_F(MainLoopTicks, TheStepRunsUnderTheBufferMutexTheWaitsJobsOutsideIt)
{
    room.Place(0, 100001);
    JobManager jobs;
    jobs.Init(1);
    JobManager* const savedJobs = g_pJobMan;
    g_pJobMan = &jobs;
    g_lockSeen.clear();
    jobs.AddNewJob([](int64_t) { g_lockSeen.push_back(FreeForAnotherThread(g_pBufferMutex) ? "job: free" : "job: held"); },
                   nullptr, 0, -1, nullptr, 0, true);
    SetStepFunction([](DefaultSteps&) {
        g_lockSeen.push_back(FreeForAnotherThread(g_pBufferMutex) ? "step: free" : "step: held");
    });
    MainLoop_Process();
    SetStepFunction(nullptr);
    g_lockSeen.push_back(FreeForAnotherThread(g_pBufferMutex) ? "after: free" : "after: held");
    EXPECT_EQ(g_lockSeen, (std::vector<std::string>{"job: free", "step: held", "after: free"}));
    jobs.Terminate();
    g_pJobMan = savedJobs;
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

// The share of a profiled block's time that the blocks under it account for.
double ChildShare(const CProfiler::Node* nodes, int32_t parent)
{
    uint64_t children = 0;
    for (int32_t n = nodes[parent].firstChild; n >= 0; n = nodes[n].nextSibling) children += nodes[n].time;
    return nodes[parent].time > 0 ? double(children) / double(nodes[parent].time) : 0.0;
}

// Ten profiled ticks with an event busy for 2 ms each, and the block find picks (-1 when
// missing). The profiler reads wall time, so a time slice a loaded machine takes between
// two blocks lands in the gaps by chance: the run is tried up to three times, where a
// block left out would show in every try.
template <class Find>
int32_t ProfiledTicks(const std::string& file, int64_t& busyMicros, Find find)
{
    int32_t block = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        g_Profiler.Init(file.c_str(), 0);
        busyMicros = 2000;
        for (int i = 0; i < 10; ++i) MainLoop_Process();
        busyMicros = 0;
        block = find(g_Profiler.Nodes());
        if (block < 0 || ChildShare(g_Profiler.Nodes(), block) >= 0.9) break;
    }
    return block;
}

// A profiled run of the room: the step's stages that have an engine tag are blocks of
// their own under DoAStep, and every engine block of the tree is one of the 27 tags;
// the step's event busies itself for 2 ms, so the blocks account for the step.
TEST_F(MainLoopTicks, TheProfiledStepIsAccountedForByItsBlocks)
{
    room.Place(0, 100001);
    const auto engine = [](int tag) { return uint32_t(PROFILE_ENGINE) << 28 | uint32_t(tag); };
    const int32_t step = ProfiledTicks(ProcessTempFolder("tw_test_") + "/main_loop_profile.txt", g_stepBusyMicros,
                                       [&](const CProfiler::Node* nodes) {
                                           int32_t found = -1;
                                           for (int32_t n = nodes[0].firstChild; n >= 0; n = nodes[n].nextSibling)
                                               if (nodes[n].key == engine(PROFILE_ENGINE_DO_A_STEP)) found = n;
                                           return found;
                                       });
    const CProfiler::Node* nodes = g_Profiler.Nodes();
    ASSERT_GE(step, 0);
    EXPECT_EQ(nodes[step].calls, 10u);
    uint64_t blocks = 0;
    std::vector<uint32_t> keys;
    for (int32_t n = nodes[step].firstChild; n >= 0; n = nodes[n].nextSibling) {
        blocks += nodes[n].time;
        keys.push_back(nodes[n].key);
    }
    for (int tag : {PROFILE_ENGINE_STEP, PROFILE_ENGINE_ALARM, PROFILE_ENGINE_MOUSE, PROFILE_ENGINE_MOVEMENT,
                    PROFILE_ENGINE_OTHER, PROFILE_ENGINE_HANDLE_COLLISION, PROFILE_ENGINE_PARTICLES,
                    PROFILE_ENGINE_DRAW_ROOM})
        EXPECT_NE(std::find(keys.begin(), keys.end(), engine(tag)), keys.end()) << "engine block " << tag;
    EXPECT_GE(nodes[step].time, 10u * 2000u);
    EXPECT_LE(blocks, nodes[step].time);
    EXPECT_GE(double(blocks), 0.9 * double(nodes[step].time));
    for (int32_t n = 1; n < g_Profiler.NodeCount(); ++n) {
        if (nodes[n].key >> 28 != uint32_t(PROFILE_ENGINE)) continue;
        EXPECT_LT(nodes[n].key & 0x0FFFFFFF, uint32_t(PROFILE_ENGINE_TAG_COUNT)) << "node " << n;
    }
    g_Profiler.Clean();
    g_bProfile = false;
}

// The same for room drawing: the lines under DrawRoom (its views and the draw events'
// code) account for it. The draw event busies itself for
// 2 ms, so the drawing's own gaps are a tiny part.
TEST_F(MainLoopTicks, TheProfiledRoomDrawingIsAccountedForByItsLines)
{
    // Drawn from a layer, as a room's instances are.
    CInstance* drawer = room.Place(0, 100001);
    CLayerManager::AddInstanceToLayer(Run_Room, CLayerManager::AddLayer(Run_Room, 0, "drawn"), drawer);
    const auto engine = [](int tag) { return uint32_t(PROFILE_ENGINE) << 28 | uint32_t(tag); };
    // The DrawRoom block sits under DoAStep.
    const int32_t draw = ProfiledTicks(
        ProcessTempFolder("tw_test_") + "/main_loop_draw_profile.txt", g_drawBusyMicros, [&](const CProfiler::Node* nodes) {
            int32_t found = -1;
            for (int32_t s = nodes[0].firstChild; s >= 0; s = nodes[s].nextSibling) {
                if (nodes[s].key != engine(PROFILE_ENGINE_DO_A_STEP)) continue;
                for (int32_t n = nodes[s].firstChild; n >= 0; n = nodes[n].nextSibling)
                    if (nodes[n].key == engine(PROFILE_ENGINE_DRAW_ROOM)) found = n;
            }
            return found;
        });
    const CProfiler::Node* nodes = g_Profiler.Nodes();
    ASSERT_GE(draw, 0);
    EXPECT_EQ(nodes[draw].calls, 10u);
    EXPECT_GE(nodes[draw].time, 10u * 2000u);
    uint64_t lines = 0;
    for (int32_t n = nodes[draw].firstChild; n >= 0; n = nodes[n].nextSibling) lines += nodes[n].time;
    EXPECT_LE(lines, nodes[draw].time);
    EXPECT_GE(double(lines), 0.9 * double(nodes[draw].time));
    // The refreshes after the draw events are counted as such, three a view.
    uint32_t refreshes = 0;
    const std::function<void(int32_t)> walk = [&](int32_t parent) {
        for (int32_t n = nodes[parent].firstChild; n >= 0; n = nodes[n].nextSibling) {
            if (nodes[n].key == engine(PROFILE_ENGINE_ACTIVE_LISTS)) refreshes += nodes[n].calls;
            walk(n);
        }
    };
    walk(draw);
    EXPECT_GE(refreshes, 10u * 3u);
    g_Profiler.Clean();
    g_bProfile = false;
}

}  // namespace
