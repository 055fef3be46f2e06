// The main loop, frame pacing and the frame counters.
#include "runner/main_loop.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_main.h"
#include "core/console.h"
#include "core/job_manager.h"
#include "core/loop_hooks.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/profiler_hooks.h"
#include "core/shell_hooks.h"
#include "core/text_nursery.h"
#include "core/threads.h"
#include "core/timing.h"
#include "core/tw_assert.h"
#include "data/buffer_manager.h"
#include "draw/sprite.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "runner/command_line.h"
#include "runner/debug_hooks.h"
#include "runner/game_header.h"
#include "runner/game_step.h"
#include "runner/input_events.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/start_up.h"
#include "script/script_exception.h"
#include "sequence/time_source.h"

// Runs the game tick by tick and paces it, with times in microseconds. MainLoop_Process reads the
// clock, works out the wait, spends it on jobs, on deleting freed objects and at last on sleeping,
// then steps and draws under the frame lock and returns a frame rate. MainLoop_Init sets the
// clocks at the start and again on resume. While paused, the tick still serves audio and the
// debugger but makes no step. The counters here reach the core through g_LoopHooks.
int64_t g_curtime = 0;
int64_t g_lasttime = 0;
int64_t g_lastfpstime = 0;
int32_t g_newfps = 0;
int64_t g_GlobalGameFrame = 0;
int32_t g_RoomSpeed = 60;
bool g_FixedTickUpdate = false;
bool g_bRoomSpeedSync = true;
int32_t g_FrameTimingMethod = 1;
bool g_ForceSleepTiming = false;
int32_t g_SyncInterval = 1;
int64_t g_TWS_LastTime = -1;
double g_TWSDeltaTimeHistory = 0.0;
int64_t g_TWS_DeltaTimeFrame = 0;
int64_t g_durationToPreFlip = -1;
bool Run_Running = false;
bool g_fHeadless = false;

namespace {

constexpr uint32_t kColourTimingWait = 0xFF804040;
constexpr int kCheckEvery = 8;                    // objects deleted between clock checks

// Holds the frame lock from the audio tick to the end of the frame, on every way out.
class FrameLock {
public:
    FrameLock()
    {
        TW_ASSERT(g_pBufferMutex != NULL);
        g_pBufferMutex->Lock();
    }
    ~FrameLock() { g_pBufferMutex->Unlock(); }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;
};

int TimerFps() { return int(g_GameTimer.GetFPS()); }

// Step 10: the frame begins, and the per-second frame count moves on.
void BeginFrameCount()
{
    const int64_t now = Timing_Time();
    // If the clock went back, the stored second would lie in the future and hold up the next Fps
    // update until the clock had caught up.
    if (g_lastfpstime > now) g_lastfpstime = now;
    g_lasttime = now;
    // Whole seconds of the clock are compared, not elapsed time: 1999000 and 2001000 lie 2 ms
    // apart yet give 1 and 2, so Fps is published. The frame that crosses over counts towards the
    // new second, as the increment follows the reset.
    if (now / 1000000 > g_lastfpstime / 1000000) {
        Fps = g_newfps;
        g_newfps = 0;
        g_lastfpstime = now;
    }
    ++g_newfps;
    ++g_GlobalGameFrame;
}

// The step and what a debugger step adds around it.
bool StepOnce()
{
    ShellProcessMessages();
    DoAStep();
    // The step's drawing is finished and a new frame opened before the room check; with a room
    // change pending, the frame is left as it is.
    if (New_Room == ROOM_NONE && Draw_Automatic) {
        GR_D3D_Finish_Frame(true);
        GR_D3D_Start_Frame();
    }
    const bool ended = DoAStep_CheckRoomChange();
    if (!ended) ShellProcessMessages();
    return ended;
}

}  // namespace

// ---------------------------------------------------------------- pacing

int64_t FrameWait(bool fixedStep, int32_t roomSpeed, int64_t sinceLastFrame)
{
    if (!fixedStep) return 0;
    if (roomSpeed <= 0) return 1000000;
    // At room speed 60 with 10000 already gone, 16666.67 - 10000 gives a wait of 6666. A late
    // frame waits 0. The cap of one second also covers a negative sinceLastFrame, which would
    // lengthen the wait.
    const float wait = 1000000.0f / float(roomSpeed) - float(sinceLastFrame);
    if (!(wait > 0.0f)) return 0;
    return std::min<int64_t>(int64_t(wait), 1000000);
}

SwapPacing SwapIntervalPacing(double displayRefresh, int32_t roomSpeed, int32_t sync, bool fixedStep)
{
    SwapPacing pacing{sync, false};
    if (!fixedStep || roomSpeed <= 0) return pacing;
    // Looks for a refresh rate within a tenth of a whole multiple of the room speed: 120 / 60 is 2
    // and gives interval 2; 59 / 60 is 0.983, only 0.017 from 1, and rounds up to 1; 144 / 60 is
    // 2.4 and keeps the timed wait.
    const double v = displayRefresh / double(roomSpeed);
    const double d = v - std::floor(v);
    if (std::min(d, 1.0 - d) >= 0.1) return pacing;
    const int32_t m = int32_t(1.0 - d < d ? std::ceil(v) : std::floor(v));
    // A display under a tenth of the frame rate gives m of 0: a swap interval of
    // max(g_Sync, 0) paces nothing, and with g_Sync 0 and no wait the game would run
    // unpaced, faster than its speed. Such a frame rate keeps its wait.
    if (m < 1 || m > 4) return pacing;
    pacing.interval = std::max(sync, m);
    pacing.pacesFrame = true;
    return pacing;
}

// Deletes from the free lists, kind by kind, until they are empty or the budget is exceeded, and
// returns what is left, at least 0. The clock is read once per kCheckEvery deletions, so the
// budget can be overrun by the cost of one such group.
int64_t CleanUpStructs(int64_t budget)
{
    const int64_t start = Timing_Time();
    int64_t spent = 0;
    bool stop = false;
    for (int kind = 0; kind < OBJECT_KIND_MAX && !stop; ++kind) {
        QFObjectBase*& head = QFObjectBase::ms_pFreeList[kind];
        int deleted = 0;
        while (head != nullptr) {
            QFObjectBase* object = head;
            // The head moves on before the delete, because the link is read from the object itself
            // and the new head must not point back at freed memory.
            head = object->m_pNextObject;
            if (head != nullptr) head->m_pPrevObject = nullptr;
            delete object;
            if (++deleted % kCheckEvery == 0) {
                spent = Timing_Time() - start;
                if (spent > budget) {
                    stop = true;
                    break;
                }
            }
        }
    }
    spent = Timing_Time() - start;
    return std::max<int64_t>(0, budget - spent);
}

// ---------------------------------------------------------------- the tick

int MainLoop_Process()
{
    NurseryReset();
    ProfilerFrameBegin();
    MemoryManager::Memory_Tick();

    const int64_t previous = g_curtime;
    g_curtime = Timing_Time();
    if (g_curtime < g_lasttime) g_lasttime = g_curtime;
    const long long sinceTick = g_curtime - previous;
    if (g_pGlobalTimeSource != nullptr) g_pGlobalTimeSource->Tick(sinceTick);
    if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->Tick(sinceTick);
    g_GameTimer.Update();

    const bool fixed = g_GameTimer.IsFixed();
    g_RoomSpeed = fixed ? TimerFps() : 60;
    g_FixedTickUpdate = fixed;
    // g_lasttime was taken after the previous tick's wait, so the wait fills one frame length
    // counted from the start of that frame's work.
    int64_t wait = FrameWait(fixed, g_RoomSpeed,
                             g_curtime - g_lasttime - (g_bProfile ? ProfilerTime() : 0));

    if (g_bRoomSpeedSync && g_FrameTimingMethod != 2) {
        if ((g_FrameTimingMethod == 1 || g_FrameTimingMethod == 3) && !g_ForceSleepTiming) {
            // The interval goes back to g_Sync first, so that a room speed which no longer fits
            // the display does not keep an earlier multiple.
            g_SyncInterval = g_Sync;
            const SwapPacing pacing = SwapIntervalPacing(g_DisplayRefresh, g_RoomSpeed, g_Sync, fixed);
            // The swap paces only where presenting waits for the display: an offscreen
            // or compositor-driven swap returns at once and the game would run unpaced.
            if (pacing.pacesFrame && g_bSwapWaitsForDisplay) {
                g_SyncInterval = pacing.interval;
                wait = 0;
            }
        }
        GraphicsPerf::Push(kColourTimingWait, "TimingWait");
        const bool profiled = g_bProfile;
        if (profiled) ProfilerPush(PROFILE_ENGINE, PROFILE_ENGINE_ROOM_SPEED_SYNC);
        // Jobs and then deletions use up the idle time, each handing back what it left, and the
        // sleep comes last so that it takes just the remainder.
        if (g_pJobMan != nullptr) wait = g_pJobMan->Process(wait);
        if (wait > 0) wait = CleanUpStructs(wait);
        PruneVectorShapeLRUCache();
        Timing_Wait(wait, true);
        if (profiled && g_bProfile) ProfilerPop();
        GraphicsPerf::Pop();
    }

    BeginFrameCount();

    try {
        FrameLock lock;
        Audio_Tick();
        // A paused tick has already moved the frame counters and served the audio; it leaves
        // before the step and before UpdateDeltaTime.
        if (Run_Paused) {
            ProfilerFrameEnd();
            DebuggerTick();
            return TimerFps();
        }
        // Above 1 this counts down with a partial reset per frame: a value of 3 gives two frames
        // with partial resets, and the next one makes the full reset.
        if (g_DoReset > 1) {
            --g_DoReset;
            GR_D3D_PartialReset();
        } else if (g_DoReset == 1) {
            GR_D3D_Reset();
            g_DoReset = 0;
        }
        GR_D3D_Start_Frame();
        if (g_bProfile) ProfilerStepBegin();
        DoAStep();
        if (g_bProfile) ProfilerStepEnd();
        IO_Render();
        GR_D3D_Finish_Frame(Draw_Automatic && New_Room < 0);
        g_durationToPreFlip = GR_D3D_PrePresentTime() - g_lasttime;

        // Set ahead of the room check, so that the request is acted on in this same tick.
        if (g_pExecuteGame != nullptr) New_Room = ROOM_ABORT;
        if (DoAStep_CheckRoomChange()) return 60;

        ProfilerFrameEnd();
        DebuggerTick();
        UpdateDeltaTime();
        return TimerFps();
    } catch (const QFTWSException& e) {
        // The lock went with the unwinding.
        QFCatchTWSException(e);
    }
}

// ---------------------------------------------------------------- start, pause, step

void MainLoop_Init()
{
    const int64_t now = Timing_Time();
    g_lasttime = g_lastfpstime = now;
    Fps = g_newfps = 0;
    ShellProcessMessages();
    rel_csol->Output("**********************************.\n");
    rel_csol->Output("Entering main loop.\n");
    rel_csol->Output("**********************************.\n");
    g_TWS_LastTime = Timing_Time();
}

void Run_Start()
{
    if (!Run_Running) {
        Run_Running = true;
        StartGame(false);
    }
    Run_Paused = false;
    // StartGame runs on the first start only, but the clocks are set to now on each call, so time
    // spent paused does not enter the next frame's wait or delta.
    MainLoop_Init();
    if (!g_DebugBuild) ProfilerInit(g_pProfileDumpFile, g_pProfileDumpFile != nullptr ? g_ProfileDumpInterval : 0);
    if (DebuggerWaitForConnect()) {
        Run_Paused = true;
        rel_csol->Output("...Waiting for debugger to connect...\n");
    }
}

void Run_Pause() { Run_Paused = true; }

bool Run_Step()
{
    if (!Run_Running || !Run_Paused) return false;
    return StepOnce();
}

bool SingleStep() { return StepOnce(); }

void UpdateDeltaTime()
{
    const int64_t now = Timing_Time();
    double previous;
    if (g_TWS_LastTime != -1) previous = double(g_TWS_LastTime);
    else if (g_RoomSpeed > 0) previous = double(float(now) - 1000000.0f / float(g_RoomSpeed));
    else previous = double(float(now) - 16666.666f);
    g_TWS_DeltaTime = double(now) - previous;
    g_TWSDeltaTimeHistory = g_TWS_DeltaTime;
    g_TWS_LastTime = now;
    ++g_TWS_DeltaTimeFrame;
}

double Speed_Factor()
{
    const double timerFps = g_GameTimer.GetFPS();
    if (timerFps <= 30.0 || Fps <= 30) return 1.0;
    // The timer's rate counts while the measured one is close: timer 60 and Fps 58 give a ratio of
    // 1.03 and 30 / 60 = 0.5. With Fps 40 the ratio is 1.5 and the result 30 / 40 = 0.75. The test
    // above also keeps an Fps of 0 out of the divisions.
    if (timerFps / double(Fps) < 1.2) return 30.0 / timerFps;
    return 30.0 / double(Fps);
}

namespace {

bool Running() { return Run_Running; }
bool Headless() { return g_fHeadless; }
int64_t Frame() { return g_GlobalGameFrame; }
int64_t FrameStart() { return g_lasttime; }
int64_t DurationToPreFlip() { return g_durationToPreFlip; }

// Filled as the program starts, so that every program linking this file has the
// core's collector and memory reports reading the loop.
const bool g_loopHooksFilled = (g_LoopHooks.running = Running, g_LoopHooks.headless = Headless, g_LoopHooks.frame = Frame,
                                   g_LoopHooks.frameStart = FrameStart, g_LoopHooks.durationToPreFlip = DurationToPreFlip, true);

}  // namespace
