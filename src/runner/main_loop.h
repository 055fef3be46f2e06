// The main loop: one call of MainLoop_Process per tick of the platform's timer is
// one frame. The tick waits out what is left of the frame (running background jobs
// and freeing dead objects in the wait before it sleeps), then, under the frame lock,
// runs one game step between the renderer's start and finish of a frame, acts on a
// pending room change and measures the frame.
//
// Entry points for the platform shell, in the order it calls them (the start-up
// sequence is start_up.h): Run_Start (from DoTheWork, once the game is prepared),
// then MainLoop_Process once per timer tick while Run_Running holds; Run_Pause,
// Run_Step and SingleStep for the debugger; CleanUpStructs while the platform waits
// for the display.
//
// Relies on the runtime clock and the game timer (core/timing.h), the job manager,
// the collector's dead-object lists, the frame lock (data/buffer_manager.h), the
// time sources and the renderer's frame control. Headless (no window) the loop paces
// itself by sleeping: the display's swap paces it only when a window presents frames
// that wait for the display.
#pragma once

#include <cstdint>

#include "core/run_state.h"

extern int64_t g_curtime;                         // clock at the start of the current tick, µs
extern int64_t g_lasttime;                        // when the previous frame began its step
extern int64_t g_lastfpstime;                     // start of the second being counted
extern int32_t g_newfps;                          // frames counted in it
extern int64_t g_GlobalGameFrame;                 // frames run since start-up
extern int32_t g_RoomSpeed;                       // frames per second the loop aims at
extern bool g_FixedTickUpdate;                    // the game timer advances by fixed steps
extern bool g_bRoomSpeedSync;                     // frame pacing on
extern int32_t g_FrameTimingMethod;               // 1 or 3: swap interval allowed; 2: no waiting; else waiting only
extern bool g_ForceSleepTiming;                   // never pace by the swap interval
extern int32_t g_SyncInterval;                    // swap interval in force (the platform applies it)
extern int64_t g_TWS_LastTime;                    // previous delta-time measurement, -1 none
extern double g_TWSDeltaTimeHistory;
extern int64_t g_TWS_DeltaTimeFrame;              // measurements taken
extern int64_t g_durationToPreFlip;               // µs from frame start to the pre-flip point; negative: unknown
extern bool Run_Running;                          // set while the game runs
extern bool g_fHeadless;                          // "-headless": no window, no full collections

// One tick; the game timer's frames per second, or 60 when the tick ended the game.
int MainLoop_Process();
void Run_Start();
void Run_Pause();
bool Run_Step();                                  // one step while running and paused; true when the game ended
bool SingleStep();                                // one step whatever the paused state
void MainLoop_Init();                             // resets the frame counters and announces the loop, as Run_Start does
void UpdateDeltaTime();
// Deletes dead objects for at most budget µs; the budget left (never below 0).
int64_t CleanUpStructs(int64_t budget);
double Speed_Factor();

// The frame's wait in µs, as the tick computes it before pacing: 0 unless the
// timer has fixed steps, else 1,000,000 / room speed less the time since the last
// frame began (less the profiler's own time), in single precision, clamped to
// 0..1,000,000.
int64_t FrameWait(bool fixedStep, int32_t roomSpeed, int64_t sinceLastFrame);
// Pacing by the display's swap interval: when the refresh rate is within 0.1 of a
// whole multiple m (1 to 4) of the room speed, the swap interval is max(sync, m) and
// the swap paces the frame (the loop does not sleep).
struct SwapPacing {
    int32_t interval;                             // swap interval to use
    bool pacesFrame;                              // the wait becomes 0
};
SwapPacing SwapIntervalPacing(double displayRefresh, int32_t roomSpeed, int32_t sync, bool fixedStep);
