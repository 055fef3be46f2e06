// One whole race frame as the runner runs it: the game's step (every object's events,
// the player car, the 34 cars of the traffic, the HUD's state), the room drawn (road,
// cars and HUD) through the GL device into the offscreen window, and the frame ended
// and presented, without the wait for room speed. The race is the first stage of the
// first cup, its countdown skipped, driven with the throttle held; it starts again
// every kRestartEvery frames so the run never reaches the goal. Against it, the plain
// C++ floor of the same frame: the traffic over plain structs and the frame's vertices
// written into a plain array.
// Counters: µs per frame (wall), the main thread's CPU, the driver's draws in it (wall
// and CPU) and the CPU left for the runner and the game, the draw calls and vertices
// the driver saw per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "peer_ratio.h"
#include "plain_traffic.h"
#include "race/race.h"
#include "race/traffic.h"
#include "race_scene.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "track/track.h"

namespace {

GameFunc f_room_goto{"room_goto"}, f_keyboard_key_press{"keyboard_key_press"}, f_array_length{"array_length"},
    f_random_set_seed{"random_set_seed"};
GameVar v_difficulty{"difficulty"}, v_mode{"mode"}, v_cur_stage{"cur_stage"}, v_path{"path"}, v_new_veh{"new_veh"},
    v_run_score{"run_score"}, v_run_time{"run_time"}, v_run_dist{"run_dist"}, v_crashes{"crashes"},
    v_run_time_left{"run_time_left"}, v_ending{"ending"}, v_result_ok{"result_ok"}, v_state{"state"},
    v_count_t{"count_t"}, v_time_left{"time_left"}, v_segs{"segs"}, v_fork_start{"fork_start"};

constexpr int kCars = 34;
constexpr int kStage = 0;
constexpr int kGasKey = 90;
constexpr int kRestartEvery = 600;

// The race room's obj_race, null outside it.
CInstance* RaceInstance()
{
    static const int32_t race = Object_Find("obj_race");
    if (Run_Room == nullptr || Current_Room != kRoomRace) return nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == race) return i;
    return nullptr;
}

void Tick()
{
    Shell_HandleEvents();
    timerFunc();
}

// The traffic and the player at the start again, the clock kept from running out.
void Restart(int seed)
{
    CInstance* race = RaceInstance();
    Call(race, race, f_random_set_seed, seed);
    Run(race, race, tws_Script_player_reset);
    Run(race, race, tws_Script_traffic_init, kCars);
}

// Boots the game with its GL device and enters the race as the selection screen does,
// past the countdown; frames then follow at once, with no wait for room speed.
CInstance* Race()
{
    static CInstance* race = [] () -> CInstance* {
        if (!BootDrawnGame()) return nullptr;
        CInstance* self = TitleSelf();
        SetGlobal(v_difficulty, 1);
        SetGlobal(v_mode, 0);
        SetGlobal(v_cur_stage, kStage);
        SetGlobal(v_path, Array(self, self, kStage));
        SetGlobal(v_new_veh, -1);
        SetGlobal(v_run_score, 0);
        SetGlobal(v_run_time, 0);
        SetGlobal(v_run_dist, 0);
        SetGlobal(v_crashes, 0);
        SetGlobal(v_run_time_left, Run(self, self, tws_Script_stage_time_start));
        SetGlobal(v_ending, -1);
        SetGlobal(v_result_ok, false);
        Call(self, self, f_room_goto, AssetRef(kAssetRoom, kRoomRace));
        for (int i = 0; i < 30 && RaceInstance() == nullptr; ++i) Tick();
        CInstance* r = RaceInstance();
        if (r == nullptr) return nullptr;
        SetOwn(r, v_count_t, -0.8 + 1.0 / 120);
        for (int i = 0; i < 30 && Own(r, v_state) != 1; ++i) Tick();
        g_bRoomSpeedSync = false;
        Call(r, r, f_keyboard_key_press, kGasKey);
        Restart(7);
        return r;
    }();
    return race;
}

long g_frameVertices = 0;

void BM_RaceFrame_Game(benchmark::State& state)
{
    CInstance* race = Race();
    if (race == nullptr) {
        state.SkipWithError("the game did not reach its race");
        return;
    }
    DriverDrawSeconds() = 0;
    DriverDrawCpuMicros() = 0;
    DriverDrawCalls() = 0;
    DriverDrawVertices() = 0;
    double cpu = 0;
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SetOwn(race, v_time_left, 60);
        const double cpuStart = ThreadCpuMicros();
        Tick();
        cpu += ThreadCpuMicros() - cpuStart;
        if (++frame % kRestartEvery == 0) {
            state.PauseTiming();
            Restart(7 + frame);
            state.ResumeTiming();
        }
    }
    const double frames = double(state.iterations());
    state.counters["us_per_frame"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["cpu_us"] = cpu / frames;
    state.counters["driver_us"] = DriverDrawSeconds() * 1e6 / frames;
    state.counters["driver_cpu_us"] = DriverDrawCpuMicros() / frames;
    state.counters["runner_cpu_us"] = (cpu - DriverDrawCpuMicros()) / frames;
    state.counters["draw_calls"] = double(DriverDrawCalls()) / frames;
    state.counters["vertices"] = double(DriverDrawVertices()) / frames;
    g_frameVertices = long(double(DriverDrawVertices()) / frames);
    if (Current_Room != kRoomRace) state.SetLabel("the race ended during the run");
    else if (cpu / frames > 500) state.SetLabel("over 0.5 ms of CPU a frame");
}
BENCHMARK(BM_RaceFrame_Game)->Name("BM_RaceFrame/Game")->Unit(benchmark::kMicrosecond);

// The same frame's work in plain C++: the traffic step over plain structs, and the
// vertices the game's frame drew written into an array.
void BM_RaceFrame_Plain(benchmark::State& state)
{
    if (Race() == nullptr || g_frameVertices == 0) {
        state.SkipWithError("runs after the game's frame");
        return;
    }
    const int segments = int(Call(TitleSelf(), TitleSelf(), f_array_length, Global(v_segs)).val);
    plain_traffic::PlainTraffic traffic(segments, int(Global(v_fork_start).val));
    traffic.Init(kCars, 7);
    PlainVertices batch(g_frameVertices);
    double pos = 0;
    int frame = 0;
    for (auto _ : state) {
        pos += 9000 * plain_traffic::kStepSeconds;
        traffic.Step(pos, 0.8 * std::sin(frame / 40.0));
        batch.Write();
        if (++frame % kRestartEvery == 0) {
            traffic.Init(kCars, unsigned(7 + frame));
            pos = 0;
        }
    }
}
BENCHMARK(BM_RaceFrame_Plain)->Name("BM_RaceFrame/Plain")->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"});
