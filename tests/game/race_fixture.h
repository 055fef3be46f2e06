// The booted game driven into its race room, as the selection screen enters it: the
// run's globals set, room 3 entered, the runner stepped one frame at a time with keys
// held through the runner's own key injection. Each test leaves for the title room and
// puts back what a run changes (the cup's completion, the vehicle, the statistics).
// The test holds the runner's clock (support/held_clock.h): a step's frame wait moves it
// by the wait at once, so a race of thousands of steps takes the CPU time they need
// rather than a 60th of a second each, and every step sees the time a steady 60 frames
// a second gives it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/timing.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "platform/shell.h"
#include "race/race.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "support/held_clock.h"

class RaceFixture : public CupStateFixture {
protected:
    enum Key { kLeftKey = 37, kRightKey = 39, kGasKey = 90, kBrakeKey = 88, kResetKey = 82, kEnterKey = 13,
               kEscapeKey = 27 };

    void SetUp() override
    {
        m_sleepMargin = g_SleepMargin;
        g_SleepMargin = 0;                        // a busy-wait on the held clock would never end
        HoldClock();
        CupStateFixture::SetUp();
        Script(tws_Script_vehicle_set, 0);
        // Kept as plain flags: a script value held here is no root of the collector's.
        m_cupDone.clear();
        const QFRValue done = Global(s_cup_done);
        if (!IsUndefined(done))
            for (int i = 0; i < int(Call(Self(), Self(), s_array_length, done).val); ++i) m_cupDone.push_back(bool(Index(done, i)));
        m_statRaces = Global(s_stat_races).val;
    }
    void TearDown() override
    {
        for (int key : {kLeftKey, kRightKey, kGasKey, kBrakeKey, kResetKey, kEnterKey, kEscapeKey}) Key(false, key);
        GoToRoom(kRoomTitle);
        if (!m_cupDone.empty()) {
            SetGlobal(s_cup_done, Array(Self(), Self()));
            for (bool done : m_cupDone) Call(Self(), Self(), s_array_push, Global(s_cup_done), done);
        }
        if (!IsUndefined(Global(s_stat_races))) SetGlobal(s_stat_races, m_statRaces);
        Script(tws_Script_vehicle_set, 0);
        CupStateFixture::TearDown();
        ReleaseClock();
        g_SleepMargin = m_sleepMargin;
    }

    // Runs one step of the game, as the runner's timer does.
    static void Step()
    {
        Shell_HandleEvents();
        timerFunc();
    }
    static void Key(bool down, int key) { Call(Self(), Self(), down ? s_press : s_release, key); }
    static void Tap(int key)
    {
        Key(true, key);
        Step();
        Key(false, key);
    }

    // A run of the given kind from a stage of the current cup, as the selection screen
    // starts one; returns once the race object's create event has run.
    static void EnterRace(int stage, int mode, int difficulty)
    {
        if (Current_Room == kRoomRace) GoToRoom(kRoomTitle);
        SetGlobal(s_difficulty, difficulty);
        SetGlobal(s_mode, mode);
        SetGlobal(s_cur_stage, stage);
        SetGlobal(s_path, Array(Self(), Self(), stage));
        SetGlobal(s_new_veh, -1);
        SetGlobal(s_run_score, 0);
        SetGlobal(s_run_time, 0);
        SetGlobal(s_run_dist, 0);
        SetGlobal(s_crashes, 0);
        SetGlobal(s_run_time_left, Script(tws_Script_stage_time_start));
        SetGlobal(s_ending, -1);
        SetGlobal(s_result_ok, false);
        GoToRoom(kRoomRace);
    }
    static void GoToRoom(int room)
    {
        Call(Self(), Self(), s_room_goto, AssetRef(kAssetRoom, room));
        for (int i = 0; i < 10 && !(Current_Room == room && (room != kRoomRace || Race() != nullptr)); ++i) Step();
    }

    // The race room's obj_race, null outside it.
    static CInstance* Race()
    {
        if (Run_Room == nullptr || Current_Room != kRoomRace) return nullptr;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr && std::strcmp(i->m_pObject->m_pName, "obj_race") == 0)
                return i;
        return nullptr;
    }
    static QFRValue Var(const GameVar& var) { return Own(Race(), var); }
    static double Num(const QFRValue& value) { return double(value.val); }
    static QFRValue Player() { return Global(s_pl); }

    // Lets the countdown run out in the next step (for tests of what follows it).
    static int SkipCountdown()
    {
        SetOwn(Race(), s_count_t, -0.8 + 1.0 / 120);
        return StepsToDriving(2);
    }

    // Steps until the countdown is over (the race object in its driving state).
    static int StepsToDriving(int limit = 400)
    {
        for (int i = 1; i <= limit; ++i) {
            Step();
            if (Var(s_state) == 1) return i;
        }
        return -1;
    }

    static inline GameFunc s_press{"keyboard_key_press"}, s_release{"keyboard_key_release"}, s_room_goto{"room_goto"},
        s_array_length{"array_length"}, s_array_push{"array_push"};
    static inline GameVar s_cup_done{"cup_done"}, s_stat_races{"stat_races"}, s_difficulty{"difficulty"},
        s_mode{"mode"}, s_cur_stage{"cur_stage"}, s_path{"path"}, s_new_veh{"new_veh"}, s_run_score{"run_score"},
        s_run_time{"run_time"}, s_run_dist{"run_dist"}, s_crashes{"crashes"}, s_run_time_left{"run_time_left"},
        s_ending{"ending"}, s_result_ok{"result_ok"}, s_pl{"pl"}, s_state{"state"}, s_cup{"cup"},
        s_count_t{"count_t"};

private:
    std::vector<bool> m_cupDone;
    double m_statRaces = 0;
    uint32_t m_sleepMargin = 0;
};

