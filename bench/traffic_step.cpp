// One traffic step (traffic_update) of 34 cars on the first USA stage in the booted game,
// with every query the step makes (each ahead group, car-ahead record and offsets list
// is the script's new struct or array, kept as values where nothing else could see it),
// against the same logic over plain C++ structs and vectors, and over Lua tables under
// LuaJIT (bench/lua/traffic_step.lua), which must leave the same cars as the plain peer
// before it is timed. BM_TrafficStep/Interleaved times the three in interleaved rounds:
// the figures to judge by.
// Then the collector behind it: 10,000 steps, each followed by the collector's step of
// the game loop (DoGenerationalGC(-1)), timing that step alone; the p99 and the longest
// pause are reported beside the collector's step budget, and beside the p99 of plain
// work as long as the median step (plain_p99_us): what the machine adds by itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/gc.h"
#include "game_title.h"
#include "interleaved.h"
#include "lua_peer.h"
#include "plain_traffic.h"
#include "race_scene.h"
#include "peer_ratio.h"
#include "race/race.h"
#include "race/traffic.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameVar v_pl{"pl"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_fork_start{"fork_start"}, v_segs{"segs"},
    v_cars{"cars"};
GameFunc f_random_set_seed{"random_set_seed"}, f_array_length{"array_length"}, f_gc_collect{"gc_collect"};

constexpr int kCars = 34;
constexpr double kDt = 1.0 / 60;
constexpr double kPlayerSpeed = 9000;

// Steps between the untimed collections of the step's run: a second of play.
constexpr int kCollectEvery = 60;

// A whole collection, as gc_collect asks for it and the game loop's next collector step
// makes it. The headless runner leaves the collector off: without collections the heap
// grows by the step's garbage without bound, and every step writes memory the process
// has never touched (a page fault for each few structs), which the game, collecting
// every frame, never does. What the collector itself costs is BM_CollectorBehindTraffic's.
void CollectAll()
{
    Call(TitleSelf(), TitleSelf(), f_gc_collect);
    DoGenerationalGC(-1);
}

// Boots the game once, headless and silent, and builds the stage the traffic drives on.
bool Booted()
{
    static const bool ready = [] {
        if (!BootGameToTitle()) return false;
        Run(TitleSelf(), TitleSelf(), tws_Script_track_use_cup, 0);
        Run(TitleSelf(), TitleSelf(), tws_Script_track_build, 0);
        return true;
    }();
    return ready;
}

// Steps between restarts: the player covers four fifths of the way to the clear line,
// so the traffic never thins out for the fork.
int RestartEvery()
{
    const double clear = (Global(v_fork_start).val - 50) * 200;
    return std::max(100, int(0.8 * clear / (kPlayerSpeed * kDt)));
}

// A fresh set of cars and the player at the start, moving at a steady speed; the road
// is long enough that a run of 10,000 steps never reaches its fork.
void Restart(int seed)
{
    Call(TitleSelf(), TitleSelf(), f_random_set_seed, seed);
    Run(TitleSelf(), TitleSelf(), tws_Script_player_reset);
    Run(TitleSelf(), TitleSelf(), tws_Script_traffic_init, kCars);
}
void GameStep(int step)
{
    const QFRValue p = Global(v_pl);
    SetMember(p, v_speed, kPlayerSpeed);
    SetMember(p, v_x, 0.8 * std::sin(step / 40.0));
    SetMember(p, v_pos, Member(p, v_pos) + kPlayerSpeed * kDt);
    Run(TitleSelf(), TitleSelf(), tws_Script_traffic_update, kDt, false);
}

// The traffic car's members, in the order the plain peer's checksum adds its figures.
const GameVar kCarFields[] = {
    GameVar("id"),     GameVar("seg"),        GameVar("lane"),      GameVar("pending_lane"), GameVar("blink_dir"),
    GameVar("z"),      GameVar("off"),        GameVar("spd"),       GameVar("spd_want"),     GameVar("timer"),
    GameVar("pending"), GameVar("target_off"), GameVar("blink_t"),   GameVar("slow_t"),       GameVar("fade"),
    GameVar("hit_cd"), GameVar("half_w"),     GameVar("len"),       GameVar("moving"),       GameVar("active"),
    GameVar("is_truck"), GameVar("was_ahead")};

// The game's cars after 600 steps from seed 3 (collected as the timed runs are): the
// interleaved run's label shows it, so a change that speeds the step up can be seen to
// leave the traffic as it was. Not in the other runs: its steps would count in a
// Callgrind run's.
uint64_t GameCarsChecksum()
{
    Restart(3);
    for (int step = 0; step < 600; ++step) {
        GameStep(step);
        if ((step + 1) % kCollectEvery == 0) CollectAll();
    }
    WorkChecksum sum;
    const QFRValue cars = Global(v_cars);
    const int count = int(Real(Call(TitleSelf(), TitleSelf(), f_array_length, cars)));
    sum.Add(count);
    for (int i = 0; i < count; ++i) {
        const QFRValue car = Index(cars, i);
        for (const GameVar& field : kCarFields) sum.Add(Real(Member(car, field)));
    }
    return sum.Value();
}

std::string CarsLabel()
{
    static const uint64_t sum = GameCarsChecksum();
    char text[40];
    std::snprintf(text, sizeof text, "cars %016llx", static_cast<unsigned long long>(sum));
    return text;
}

// ---------------------------------------------------------------- runs

void BM_TrafficStep_Game(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    Restart(3);
    int step = 0;
    for (auto _ : state) {
        GameStep(step++);
        if (step % RestartEvery() == 0) {
            state.PauseTiming();
            Restart(3 + step);
            CollectAll();
            state.ResumeTiming();
        } else if (step % kCollectEvery == 0) {
            state.PauseTiming();
            CollectAll();
            state.ResumeTiming();
        }
    }
    state.counters["cars"] = kCars;
}
BENCHMARK(BM_TrafficStep_Game)->Name("BM_TrafficStep/Game")->Unit(benchmark::kMicrosecond);
// The same steps, a fixed count of them, for instruction counts (Callgrind) that compare
// like with like: a timed run's count of steps follows the machine's speed, and the
// steps differ.
BENCHMARK(BM_TrafficStep_Game)->Name("BM_TrafficStepCount")->Iterations(240)->Unit(benchmark::kMicrosecond);

// The same traffic over Lua tables, driven through the script's init and step.
class LuaTraffic {
public:
    LuaTraffic(int segments, int fork) : m_lua("traffic_step.lua") { m_lua.Call("setup", {double(segments), double(fork)}); }
    const LuaPeer& Peer() const { return m_lua; }
    void Init(int count, unsigned seed) { m_lua.Call("init", {double(count), double(seed)}); }
    void Step(double pos, double px) { m_lua.Call("step", {pos, px}); }

    // The cars' figures, in the order the plain peer's checksum adds them.
    uint64_t Checksum()
    {
        static const char* const kFields[] = {"id", "seg", "lane", "pendingLane", "blinkDir", "z", "off", "spd",
                                              "spdWant", "timer", "pending", "targetOff", "blinkT", "slowT", "fade",
                                              "hitCd", "halfW", "len", "moving", "active", "isTruck", "wasAhead"};
        WorkChecksum sum;
        lua_State* L = m_lua.State();
        lua_getglobal(L, "cars");
        const int count = int(lua_objlen(L, -1));
        sum.Add(count);
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            for (const char* field : kFields) sum.Add(m_lua.Field(field));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return sum.Value();
    }

private:
    LuaPeer m_lua;
};

uint64_t Checksum(const plain_traffic::PlainTraffic& traffic)
{
    WorkChecksum sum;
    sum.Add(double(traffic.Cars().size()));
    for (const plain_traffic::Car& c : traffic.Cars()) {
        for (double figure : {double(c.id), double(c.seg), double(c.lane), double(c.pendingLane), double(c.blinkDir), c.z,
                              c.off, c.spd, c.spdWant, c.timer, c.pending, c.targetOff, c.blinkT, c.slowT, c.fade, c.hitCd,
                              c.halfW, c.len, double(c.moving), double(c.active), double(c.isTruck), double(c.wasAhead)})
            sum.Add(figure);
    }
    return sum.Value();
}

// The peers' loop: the player at a steady speed, a fresh set of cars as often as the
// game's run restarts.
template <class Traffic>
void DriveTraffic(benchmark::State& state, Traffic& traffic)
{
    traffic.Init(kCars, 3);
    double pos = 0;
    int step = 0;
    for (auto _ : state) {
        pos += kPlayerSpeed * kDt;
        traffic.Step(pos, 0.8 * std::sin(step / 40.0));
        if (++step % RestartEvery() == 0) {
            traffic.Init(kCars, unsigned(3 + step));
            pos = 0;
        }
    }
    state.counters["cars"] = kCars;
}

int SegmentCount() { return int(Call(TitleSelf(), TitleSelf(), f_array_length, Global(v_segs)).val); }

plain_traffic::PlainTraffic NewPlainTraffic()
{
    return plain_traffic::PlainTraffic(SegmentCount(), int(Global(v_fork_start).val));
}

void BM_TrafficStep_Plain(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    plain_traffic::PlainTraffic traffic = NewPlainTraffic();
    DriveTraffic(state, traffic);
}
BENCHMARK(BM_TrafficStep_Plain)->Name("BM_TrafficStep/Plain")->Unit(benchmark::kMicrosecond);

// Steps the Lua port and the plain peer side by side from two seeds, long enough that
// cars change lanes, force gaps and respawn; empty when their cars agreed after every
// step, else what differed.
std::string LuaTrafficDiffers(LuaTraffic& lua)
{
    plain_traffic::PlainTraffic plain = NewPlainTraffic();
    constexpr int kStepsPerSeed = 1500;
    for (unsigned seed : {3u, 8u}) {
        plain.Init(kCars, seed);
        lua.Init(kCars, seed);
        double pos = 0;
        for (int step = 0; step <= kStepsPerSeed; ++step) {
            if (!lua.Peer().Ready()) return lua.Peer().Error();
            if (Checksum(plain) != lua.Checksum())
                return "the Lua traffic's cars differ from the plain peer's (seed " + std::to_string(seed) + ", " +
                       (step == 0 ? std::string("after init") : "after step " + std::to_string(step)) + ")";
            pos += kPlayerSpeed * kDt;
            const double px = 0.8 * std::sin(step / 40.0);
            plain.Step(pos, px);
            lua.Step(pos, px);
        }
    }
    return {};
}

void BM_TrafficStep_Lua(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    LuaTraffic traffic(SegmentCount(), int(Global(v_fork_start).val));
    const std::string differs = LuaTrafficDiffers(traffic);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    DriveTraffic(state, traffic);
    if (!traffic.Peer().Ready()) state.SkipWithError(traffic.Peer().Error().c_str());
}
BENCHMARK(BM_TrafficStep_Lua)->Name("BM_TrafficStep/Lua")->Unit(benchmark::kMicrosecond);

// The three in interleaved rounds (interleaved.h), the figures to judge by: the
// argument's count of rounds, 300 steps of each a round, each step timed alone. The
// restarts, and our collections every second of play, fall between timed steps.
void BM_TrafficStep_Interleaved(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    LuaTraffic lua(SegmentCount(), int(Global(v_fork_start).val));
    const std::string differs = LuaTrafficDiffers(lua);
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    state.SetLabel(CarsLabel());
    plain_traffic::PlainTraffic plain = NewPlainTraffic();
    const auto microsOf = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    Restart(3);
    plain.Init(kCars, 3);
    lua.Init(kCars, 3);
    int gameStep = 0, plainStep = 0, luaStep = 0;
    double plainPos = 0, luaPos = 0;
    Interleaved rounds("traffic step, 34 cars", "us a step");
    rounds.Peer("Game", [&] {
        const double micros = microsOf([&] { GameStep(gameStep++); });
        if (gameStep % RestartEvery() == 0) {
            Restart(3 + gameStep);
            CollectAll();
        } else if (gameStep % kCollectEvery == 0) {
            CollectAll();
        }
        return micros;
    });
    // The peers' loop of DriveTraffic, a step at a time.
    const auto peerStep = [&](auto& traffic, int& step, double& pos) {
        pos += kPlayerSpeed * kDt;
        const double micros = microsOf([&] { traffic.Step(pos, 0.8 * std::sin(step / 40.0)); });
        if (++step % RestartEvery() == 0) {
            traffic.Init(kCars, unsigned(3 + step));
            pos = 0;
        }
        return micros;
    };
    rounds.Peer("Plain", [&] { return peerStep(plain, plainStep, plainPos); });
    rounds.Peer("Lua", [&] { return peerStep(lua, luaStep, luaPos); });
    for (auto _ : state) rounds.Go(int(state.range(0)), 300);
    if (!lua.Peer().Ready()) {
        state.SkipWithError(lua.Peer().Error().c_str());
        return;
    }
    rounds.Report(state, {{"Game", "Plain"}, {"Game", "Lua"}});
}
BENCHMARK(BM_TrafficStep_Interleaved)
    ->Name("BM_TrafficStep/Interleaved")->Arg(21)->Iterations(1)->Unit(benchmark::kMillisecond);

// The value at quantile q of values sorted in ascending order.
double AtQuantile(const std::vector<double>& sorted, double q)
{
    return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
}

// The machine's own share of a pause: plain arithmetic as long as the collector's
// median step, timed as its steps are, 10,000 times; the p99 of those. A virtual
// machine's interrupts alone can hold a hundred microseconds of work for tens more.
double PlainWorkP99(double micros)
{
    const auto work = [](int64_t rounds) {
        uint64_t x = 88172645463325252ull;
        for (int64_t i = 0; i < rounds; ++i) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        benchmark::DoNotOptimize(x);
    };
    const auto timed = [&](int64_t rounds) {
        const auto start = std::chrono::steady_clock::now();
        work(rounds);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    // Rounds per microsecond from the fastest of a few long runs: the undisturbed speed.
    constexpr int64_t kProbe = 1 << 22;
    double fastest = timed(kProbe);
    for (int i = 0; i < 20; ++i) fastest = std::min(fastest, timed(kProbe));
    const int64_t rounds = std::max<int64_t>(1, int64_t(micros * double(kProbe) / fastest));
    std::vector<double> pieces(10000);
    for (double& piece : pieces) piece = timed(rounds);
    std::sort(pieces.begin(), pieces.end());
    return AtQuantile(pieces, 0.99);
}

// 10,000 steps of the game loop's traffic with the collector's step after each: the
// pause that step costs, in µs, at the 50th and 99th percentiles and at its worst.
void BM_CollectorBehindTraffic(benchmark::State& state)
{
    if (!Booted()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    // A headless runner leaves the collector off; the game loop of a windowed one runs it.
    const int32_t automatic = g_fDoGC;
    g_fDoGC = 1;
    std::vector<double> pauses, cpuPauses;
    int collections = 0, overBudget = 0, overAtSweep = 0, worstGen = -1;
    double worst = 0;
    // Steps that began and ended within marking: their time over the objects they marked.
    double markCpu = 0;
    int64_t markObjects = 0;
    for (auto _ : state) {
        Restart(17);
        DoFullGC();
        pauses.clear();
        cpuPauses.clear();
        pauses.reserve(10000);
        cpuPauses.reserve(10000);
        for (int step = 0; step < 10000; ++step) {
            if (step % RestartEvery() == 0 && step > 0) Restart(17 + step);
            GameStep(step);
            const bool marking = g_GCstate == 1 && g_GCphase == GC_PHASE_MARK;
            const int32_t touched = g_objectstouched;
            // The wall clock inside the thread's own clock: the pause is the collector's
            // step, not the system calls that read the thread's time around it.
            const double cpuStart = ThreadCpuMicros();
            const auto start = std::chrono::steady_clock::now();
            DoGenerationalGC(-1);
            const auto end = std::chrono::steady_clock::now();
            cpuPauses.push_back(ThreadCpuMicros() - cpuStart);
            if (marking && g_GCstate == 1 && g_GCphase == GC_PHASE_MARK) {
                markCpu += cpuPauses.back();
                markObjects += g_objectstouched - touched;
            }
            pauses.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            collections += g_fDidGC ? 1 : 0;
            if (pauses.back() > 1.5 * double(std::llabs(g_GC_opt_targetframeexectime))) {
                ++overBudget;
                overAtSweep += g_fDidGC ? 1 : 0;
                worstGen = pauses.back() > worst ? g_LastGenCollected : worstGen;
                worst = std::max(worst, pauses.back());
            }
        }
    }
    g_fDoGC = automatic;
    std::vector<double> sorted = pauses;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return AtQuantile(sorted, q); };
    state.counters["p50_pause_us"] = at(0.50);
    state.counters["p99_pause_us"] = at(0.99);
    state.counters["max_pause_us"] = sorted.back();
    state.counters["restarts"] = 10000 / RestartEvery();
    state.counters["collections"] = collections;
    // Where the long pauses fall: steps over 1.5 budgets, those that ended a collection
    // (filter and sweep run whole), and the generation of the worst.
    state.counters["over_budget"] = overBudget;
    state.counters["over_at_sweep"] = overAtSweep;
    state.counters["worst_gen"] = worstGen;
    // The main thread's own time in the collector's step: the pause less what a busy
    // machine's scheduler added.
    std::sort(cpuPauses.begin(), cpuPauses.end());
    state.counters["p99_cpu_us"] = AtQuantile(cpuPauses, 0.99);
    state.counters["max_cpu_us"] = cpuPauses.back();
    state.counters["mark_ns_per_object"] = markObjects > 0 ? 1000.0 * markCpu / double(markObjects) : 0.0;
    state.counters["budget_us"] = double(std::llabs(g_GC_opt_targetframeexectime));
    state.counters["plain_p99_us"] = PlainWorkP99(at(0.50));
    if (at(0.99) > double(std::llabs(g_GC_opt_targetframeexectime))) state.SetLabel("p99 pause over the step budget");
}
BENCHMARK(BM_CollectorBehindTraffic)->Name("BM_CollectorBehindTraffic")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Plain"}, PeerRule{"/Game", "/Lua"});
