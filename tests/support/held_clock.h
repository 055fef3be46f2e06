// A test's own clock for the runner, so that a test of timing checks the time the code
// asked for, not how fast a loaded machine ran it. A suite takes it with
// tw_hold_clock(<suite>_tests [STEADY_CLOCK] [POLL]) in its suite.cmake: held_clock.cpp
// is linked in and the program's calls of clock_gettime and nanosleep (and of
// std::chrono::steady_clock::now and poll, when asked) come here through the linker's
// --wrap. Only calls compiled into the program are wrapped: SDL, Mesa, curl and the C++
// library's own calls keep the system's clock.
//
// Until HoldClock the calls pass through. Once held, the monotonic clock (CLOCK_MONOTONIC
// and steady_clock) stands still and moves only by AdvanceClock or by the holding
// thread's own waits: a sleep returns at once having moved it by what it asked, and a
// bounded poll that finds nothing ready moves it by its whole time-out. Other threads
// keep waiting for real: a timed condition wait (always wrapped) has its deadline, read
// from this clock, moved onto the system's. A precise sleep busy-waits its last g_SleepMargin milliseconds
// on the clock, so a held run sets the margin to 0.
//
// SkipSleeps is the looser form, for a whole game that must still feel the time its
// steps take: the clock runs at the system's pace, and a sleep on the calling thread
// returns at once, moving the clock on by what it asked. A run then takes the time of
// its work alone; every other thread, and every timed wait, keeps the program's clock.
#pragma once

#include <chrono>
#include <cstdint>

void HoldClock();                                 // from the system's monotonic time now
void AdvanceClock(std::chrono::nanoseconds by);
std::chrono::nanoseconds HeldTime();              // moved since HoldClock
bool ClockHeld();
void ReleaseClock();                              // the clock goes on from the held time, never back
void SkipSleeps();                                // from now on, for the calling thread
