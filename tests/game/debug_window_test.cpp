// The debug window's actions on the booted game: run, pause, one paused frame and stop,
// each with its guard (the message window up, the shell already ending), and the
// paused game stepping exactly once for a single step.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "platform/message_window.h"
#include "platform/shell.h"
#include "runner/game_step.h"
#include "runner/input_events.h"

namespace {

class DebugWindow : public GameFixture {
protected:
    // These are globals, not members of the fixture, so a test that changes them, or stops early
    // at a failed ASSERT, would otherwise pass them on to the next test in the process.
    void TearDown() override
    {
        windowMessage.bIsInMessageMode = false;
        Run_Paused = false;
        SetStepFunction(nullptr);
    }
    // One turn of the loop by hand: events first, then the timer callback, through which the
    // function given to SetStepFunction is reached.
    static void Tick()
    {
        Shell_HandleEvents();
        timerFunc();
    }
};

int s_steps = 0;

// Counts the frame, then runs its stages in order, so the game really advances while it is being
// counted.
void CountedStep(DefaultSteps& steps)
{
    ++s_steps;
    steps.Begin();
    steps.CheckLoadGame();
    steps.HandleIO();
    steps.Update();
    steps.Draw();
    steps.End();
}

TEST_F(DebugWindow, ActionsKeepTheirGuards)
{
    enum Action { kRun, kPause, kSingleStep, kSingleStop };
    struct Case {
        const char* name;
        Action action;
        bool message;                             // the message window is up
        int32_t state;
        bool pausedBefore;
        bool pausedAfter;
        int32_t stateAfter;
    };
    // The message window blocks pause and single step but not run. A single step that is accepted
    // leaves the game paused, so false in pausedAfter shows that the step was refused. A stop from
    // kStateEnded must stay there and not fall back to kStateEnding.
    const Case cases[] = {
        {"run", kRun, false, kStateRunning, true, false, kStateRunning},
        {"run under the message window", kRun, true, kStateRunning, true, false, kStateRunning},
        {"pause", kPause, false, kStateRunning, false, true, kStateRunning},
        {"pause under the message window", kPause, true, kStateRunning, false, false, kStateRunning},
        {"single step under the message window", kSingleStep, true, kStateRunning, false, false, kStateRunning},
        {"stop", kSingleStop, false, kStateRunning, false, false, kStateEnding},
        {"stop while ending", kSingleStop, false, kStateEnding, false, false, kStateEnding},
        {"stop once ended", kSingleStop, false, kStateEnded, false, false, kStateEnded},
    };
    const int32_t running = Shell_EngineState();
    ASSERT_EQ(running, kStateRunning);
    for (const Case& c : cases) {
        windowMessage.bIsInMessageMode = c.message;
        enterState(c.state);
        Run_Paused = c.pausedBefore;
        switch (c.action) {
        case kRun: Shell_DebugWindowRun(); break;
        case kPause: Shell_DebugWindowPause(); break;
        case kSingleStep: Shell_DebugWindowSingleStep(); break;
        case kSingleStop: Shell_DebugWindowSingleStop(); break;
        }
        // EXPECT and not ASSERT: a failed case must still reach the enterState below, or the shell
        // would be left in kStateEnding.
        EXPECT_EQ(Run_Paused, c.pausedAfter) << c.name;
        EXPECT_EQ(Shell_EngineState(), c.stateAfter) << c.name;
        // Back before any tick: the game must not end here.
        enterState(running);
    }
}

TEST_F(DebugWindow, ASingleStepRunsOnePausedFrame)
{
    SetStepFunction(CountedStep);
    s_steps = 0;
    Tick();
    ASSERT_EQ(s_steps, 1) << "a running game steps on each tick";

    Shell_DebugWindowPause();
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(s_steps, 1) << "paused";

    Shell_DebugWindowSingleStep();
    EXPECT_TRUE(Run_Paused);
    Tick();
    EXPECT_EQ(s_steps, 2) << "one frame for the single step";
    EXPECT_TRUE(Run_Paused) << "still paused after it";
    // Further ticks show that the request is used up by one frame: the count stays at 2.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(s_steps, 2) << "and only one";

    // Run clears the pause, so the next tick steps normally and the count goes from 2 to 3.
    Shell_DebugWindowRun();
    Tick();
    EXPECT_EQ(s_steps, 3);
}

}  // namespace
