// Time sources driven frame by frame as the runner drives them (the loop's real-time
// tick, then the step's ticks and checks): when sources fire under each expiry rule,
// repetitions and states, destruction from inside a callback, the callbacks' values
// and the collector, and the built-ins with their argument checks and console
// messages. The expected numbers are worked by hand from the timing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/validate_handle.h"
#include "core/gc.h"
#include "core/rvalue_convert.h"
#include "runner/run_main.h"
#include "sequence/time_source.h"

namespace {

// What the test callback saw, one entry per call: its arguments as reals.
std::vector<std::vector<double>> g_calls;
// Runs inside the test callback, after the call is recorded.
std::function<void()> g_onCall;

void F_TestRecord(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(args[i].Kind() == VALUE_REAL ? args[i].val : NAN);
    g_calls.push_back(seen);
    if (g_onCall) g_onCall();
}

QFRValue Recorder() { return MethodOf("ts_test_record", F_TestRecord); }

// A compiled script function as a callback: it gets pointers to the arguments
// themselves, not copies. Runs g_onCall first, then records.
QFRValue& CompiledRecord(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    std::function<void()> first;
    first.swap(g_onCall);
    if (first) first();
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(args[i]->Kind() == VALUE_REAL ? args[i]->val : NAN);
    g_calls.push_back(seen);
    return result;
}

QFRValue CompiledRecorder()
{
    QFRValue method;
    SetUndefined(&method);
    QFSetScriptRef(&method, CompiledRecord, nullptr);
    return method;
}

int IdOf(const RValue& handle)
{
    EXPECT_EQ(handle.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(RefType(handle), REF_TIME_SOURCE);
    return RefIndex(handle);
}

QFRValue Handle(int id) { return V(MakeRef(REF_TIME_SOURCE, id)); }

// One main-loop pass with its game step, every root given dt microseconds.
void Frame(int64_t dt)
{
    g_pGlobalTimeSource->Tick(dt);
    g_pSDTimeSourceParent->Tick(dt);
    g_pGlobalTimeSource->TickChildren();
    g_pSDTimeSourceParent->TickChildren();
    g_pGameTimeSource->Tick(dt);
    g_pGameTimeSource->TickChildren();
    g_pGlobalTimeSource->CheckChildren();
    g_pSDTimeSourceParent->CheckChildren();
    g_pGameTimeSource->CheckChildren();
}

CConfigurableTimeSource* Source(int id)
{
    for (CTimeSource* root : {g_pGlobalTimeSource, g_pGameTimeSource, g_pSDTimeSourceParent})
        if (CTimeSource* found = root->FindSourceWithId(id)) return static_cast<CConfigurableTimeSource*>(found);
    return nullptr;
}

class TimeSources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        int id = -1;
        if (!Code_Function_Find("time_source_create", &id)) InitTimeFunctions();
    }
    void SetUp() override
    {
        MakeGlobalRoot();
        INITIALIZE_Time_Main();
        g_calls.clear();
        g_onCall = nullptr;
    }
    void TearDown() override
    {
        g_onCall = nullptr;
        FINALIZE_Time_Main();
        // Ids are never reused within a run; each test starts a run of its own.
        CTimeSource::idCtr = 0;
        FreeEveryObject();
    }

    // A started source under the game root; its id.
    int Started(double period, int units, int expiry, long long reps = -1)
    {
        const int id = IdOf(Call("time_source_create", {R(1), R(period), R(units), Recorder(), ArrayOf({}), R(double(reps)),
                                                        R(expiry)}));
        Call("time_source_start", {Handle(id)});
        return id;
    }

    // What the debug console got while fn ran.
    std::string Console(const std::function<void()>& fn)
    {
        errors.Take();
        fn();
        return errors.Take();
    }

    ErrorCapture errors;
};

// ---------------------------------------------------------------- timing

TEST_F(TimeSources, FireOnTheTickTheRulesGiveAndCarryTheRestOver)
{
    struct Case {
        const char* what;
        double period;
        int units;
        int expiry;
        int64_t step;
        int firstFireTick;                        // 1-based
        int64_t elapsedAfter;                     // at the start of the next repetition
    };
    const Case cases[] = {
        // At tick 59 the remaining 16,647 µs are not less than the 20 the next tick overshoots.
        {"nearest, 16,667 µs", 1.0, 0, 0, 16667, 60, 20},
        // At tick 33 the remaining 10,000 µs are less than the 20,000 of overshoot.
        {"nearest, 30,000 µs", 1.0, 0, 0, 30000, 33, -10000},
        {"after, 30,000 µs", 1.0, 0, 1, 30000, 34, 20000},
        {"after, 16,667 µs", 1.0, 0, 1, 16667, 60, 20},
        // Frames never fire early, whatever the expiry type.
        {"frames, nearest", 3.0, 1, 0, 500000, 3, 0},
        {"frames, 2.7 taken as 2", 2.7, 1, 1, 16667, 2, 0},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        const int id = Started(c.period, c.units, c.expiry);
        int tick = 0;
        while (g_calls.empty() && tick < 1000) {
            Frame(c.step);
            ++tick;
        }
        EXPECT_EQ(tick, c.firstFireTick) << c.what;
        EXPECT_EQ(Source(id)->m_elapsed, c.elapsedAfter) << c.what;
        Call("time_source_destroy", {Handle(id)});
    }
}

TEST_F(TimeSources, OneStepOverSeveralPeriodsFiresOnce)
{
    const int id = Started(1.0, 0, 1);
    Frame(3500000);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(Source(id)->m_elapsed, 500000);
    EXPECT_EQ(Call("time_source_get_time_remaining", {Handle(id)}).val, 0.5);
}

TEST_F(TimeSources, PeriodsAreConvertedToWholeUnitsWithTheirMinimums)
{
    struct Case {
        double period;
        eTimeSourceUnits units;
        int64_t expected;
    };
    const Case cases[] = {
        {2.7, TIMESOURCE_UNITS_FRAMES, 2},
        {0.3, TIMESOURCE_UNITS_FRAMES, 1},
        {-4, TIMESOURCE_UNITS_FRAMES, 1},
        {NAN, TIMESOURCE_UNITS_FRAMES, 1},
        {0.5, TIMESOURCE_UNITS_SECONDS, 500000},
        {0, TIMESOURCE_UNITS_SECONDS, 1},
        {NAN, TIMESOURCE_UNITS_SECONDS, 1},
        {1e300, TIMESOURCE_UNITS_SECONDS, 9223372036854774784LL},
        {INFINITY, TIMESOURCE_UNITS_FRAMES, 9223372036854774784LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConfigurableTimeSource::ConvertPeriod(c.period, c.units), c.expected) << c.period << " " << c.units;
}

// Random frame lengths below the period: a source that fires only after its deadline
// never fires early and loses no period; the nearest rule fires at most one period
// ahead. Never more than once a frame.
TEST_F(TimeSources, RandomSchedulesKeepTheCount)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 60; ++round) {
        const int units = round % 3 == 2 ? 1 : 0;
        const int expiry = round % 2;
        const int64_t wanted = units == 1 ? 1 + random() % 5 : 1000 + random() % 2000000;
        const int id = Started(units == 1 ? double(wanted) : double(wanted) / 1e6, units, expiry);
        const int64_t period = Source(id)->m_period;
        int64_t total = 0;                        // µs, or frames
        size_t before = 0;
        const int frames = 50 + int(random() % 400);
        for (int f = 0; f < frames; ++f) {
            const int64_t step = 1 + int64_t(random() % uint64_t(units == 1 ? 100000 : period - 1));
            Frame(step);
            total += units == 1 ? 1 : step;
            const size_t fires = g_calls.size();
            ASSERT_LE(fires - before, 1u) << "round " << round << " frame " << f;
            if (fires > before && (expiry == 1 || units == 1)) {
                ASSERT_GE(total, int64_t(fires) * period) << "early, round " << round << " frame " << f;
            }
            before = fires;
        }
        const int64_t whole = total / period;
        if (expiry == 1 || units == 1) EXPECT_EQ(int64_t(g_calls.size()), whole) << "round " << round;
        else EXPECT_LE(std::abs(int64_t(g_calls.size()) - whole), 1) << "round " << round;
        Call("time_source_destroy", {Handle(id)});
        g_calls.clear();
    }
}

// ---------------------------------------------------------------- repetitions and states

TEST_F(TimeSources, RepetitionsRunOutAndAStartGivesThemBack)
{
    const int id = Started(0.5, 0, 1, 3);
    for (int f = 0; f < 60; ++f) Frame(100000);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(Call("time_source_get_state", {Handle(id)}).val, TIMESOURCE_STATE_STOPPED);
    EXPECT_EQ(Call("time_source_get_time_remaining", {Handle(id)}).val, 0);
    EXPECT_EQ(Call("time_source_get_reps_remaining", {Handle(id)}).val, 0);

    Call("time_source_start", {Handle(id)});
    std::vector<double> completed;
    for (int f = 0; f < 60; ++f) {
        const size_t fires = g_calls.size();
        Frame(100000);
        if (g_calls.size() > fires) completed.push_back(Call("time_source_get_reps_completed", {Handle(id)}).val);
    }
    EXPECT_EQ(completed, (std::vector<double>{4, 5, 6}));
}

TEST_F(TimeSources, StatesPassDownTheTree)
{
    const int parent = Started(10.0, 0, 1);
    const int child = IdOf(Call("time_source_create", {Handle(parent), R(2), R(1), Recorder()}));
    // A stop of a source never started leaves it initial and still reaches its children.
    Call("time_source_stop", {Handle(child)});
    EXPECT_EQ(Call("time_source_get_state", {Handle(child)}).val, TIMESOURCE_STATE_INITIAL);

    // Pausing the game root pauses its active sources; a child started afterwards
    // runs, because ticks reach children whatever their parent's state.
    Call("time_source_pause", {Handle(1)});
    EXPECT_EQ(Call("time_source_get_state", {Handle(parent)}).val, TIMESOURCE_STATE_PAUSED);
    Call("time_source_start", {Handle(child)});
    Frame(16667);
    Frame(16667);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(Source(parent)->m_elapsed, 0);

    // Resuming, then starting the game root makes every source of the tree active.
    Call("time_source_resume", {Handle(1)});
    EXPECT_EQ(Call("time_source_get_state", {Handle(parent)}).val, TIMESOURCE_STATE_ACTIVE);
    Call("time_source_reset", {Handle(parent)});
    EXPECT_EQ(Call("time_source_get_state", {Handle(child)}).val, TIMESOURCE_STATE_INITIAL);
    Call("time_source_start", {Handle(1)});
    EXPECT_EQ(Call("time_source_get_state", {Handle(child)}).val, TIMESOURCE_STATE_ACTIVE);
}

TEST_F(TimeSources, DelayedCallsRunOnRealTimeOnceOrUntilCancelled)
{
    const QFRValue once = Call("call_later", {R(1), R(0), Recorder()});
    const QFRValue loop = Call("call_later", {R(1), R(0), Recorder(), R(1)});
    EXPECT_FALSE(Call("time_source_exists", {once}).val);
    EXPECT_EQ(Console([&] { Call("time_source_pause", {loop}); }),
              "Error: Index " + std::to_string(IdOf(loop)) + " does not correspond to an existing time source\n");
    // The game root does not hold them back: they run on the loop's real time.
    Call("time_source_pause", {Handle(1)});
    for (int f = 0; f < 10; ++f) Frame(250000);
    EXPECT_EQ(g_calls.size(), 3u);                // once at 1 s; loop at 1 s and 2 s
    EXPECT_EQ(Console([&] { Call("call_cancel", {once}); }),
              "Error: Index " + std::to_string(IdOf(once)) + " does not correspond to an existing time source\n");
    Call("call_cancel", {loop});
    for (int f = 0; f < 10; ++f) Frame(250000);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
}

TEST_F(TimeSources, GameEndTakesThePendingDelayedCallsOnly)
{
    Call("call_later", {R(1), R(0), Recorder()});
    const int kept = Started(1, 0, 1);
    Run_EndGame();
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 0);
    EXPECT_TRUE(Call("time_source_exists", {Handle(kept)}).val);
    for (int f = 0; f < 5; ++f) Frame(250000);
    EXPECT_EQ(g_calls.size(), 1u) << "the source under the game root fires, the delayed call is gone";
}

// ---------------------------------------------------------------- ids

TEST_F(TimeSources, IdsCountOnFromThreeAndAreNeverReused)
{
    const int first = IdOf(Call("time_source_create", {R(1), R(0.5), R(0), Recorder()}));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(Call("time_source_get_state", {Handle(first)}).val, TIMESOURCE_STATE_INITIAL);
    for (int f = 0; f < 100; ++f) Frame(16667);
    EXPECT_TRUE(g_calls.empty()) << "fires before a start";
    Call("time_source_destroy", {Handle(first)});
    EXPECT_EQ(IdOf(Call("call_later", {R(1), R(0), Recorder()})), 4);
    // A creation that fails its checks keeps the id it took.
    EXPECT_FALSE(errors.During([&] { Call("time_source_create", {R(1), R(1), R(0), Recorder(), ArrayOf({}), R(0)}); }).empty());
    EXPECT_EQ(IdOf(Call("time_source_create", {R(0), R(1), R(0), Recorder()})), 6);
    EXPECT_FALSE(Call("time_source_exists", {Handle(first)}).val);
    EXPECT_EQ(CountTimeSources(), 2);             // one source, one delayed call
    EXPECT_TRUE(ValidateHandle(REF_TIME_SOURCE, 6));
    EXPECT_FALSE(ValidateHandle(REF_TIME_SOURCE, 4));
}

// ---------------------------------------------------------------- destruction in callbacks

TEST_F(TimeSources, DestroyingFromInsideACallbackWaitsForItToReturn)
{
    struct Case {
        const char* what;
        // Makes the sources; gives the id whose callback acts and what it does.
        std::function<void(int& actor, std::function<void()>& action)> setUp;
        bool actorGone;                           // right after the frame it acted in
        int firesAfterwards;                      // of every source, over the next frames
        int sourcesLeft;                          // under the global and game roots and delayed calls
    };
    auto create = [](int parent, double frames = 1) {
        const int id = IdOf(Call("time_source_create", {Handle(parent), R(frames), R(1), Recorder(), ArrayOf({}), R(-1)}));
        Call("time_source_start", {Handle(id)});
        return id;
    };
    const Case cases[] = {
        {"destroys itself",
         [&](int& actor, std::function<void()>& action) {
             actor = create(1);
             action = [&actor] { Call("time_source_destroy", {Handle(actor)}); };
         },
         true, 0, 0},
        {"destroys the tree of its parent",
         [&](int& actor, std::function<void()>& action) {
             const int parent = create(1, 100);
             actor = create(parent);
             action = [parent] { Call("time_source_destroy", {Handle(parent), R(1)}); };
         },
         true, 0, 0},
        {"empties the global root",
         [&](int& actor, std::function<void()>& action) {
             actor = create(0);
             create(0);
             action = [] { Call("time_source_destroy", {R(0), R(1)}); };
         },
         true, 0, 0},
        {"destroys a sibling not yet checked",
         [&](int& actor, std::function<void()>& action) {
             actor = create(1);
             const int sibling = create(1);
             action = [sibling] { Call("time_source_destroy", {Handle(sibling)}); };
         },
         false, 3, 1},
        {"cancels its own delayed call",
         [&](int& actor, std::function<void()>& action) {
             actor = IdOf(Call("call_later", {R(1), R(1), Recorder(), R(1)}));
             action = [&actor] { Call("call_cancel", {Handle(actor)}); };
         },
         true, 0, 0},
        {"ends the game from a delayed call",
         [&](int& actor, std::function<void()>& action) {
             actor = IdOf(Call("call_later", {R(1), R(1), Recorder(), R(1)}));
             Call("call_later", {R(1), R(1), Recorder(), R(1)});
             action = [] { g_pSDTimeSourceParent->Destroy(g_pSDTimeSourceParent); };
         },
         true, 0, 0},
    };
    for (const Case& c : cases) {
        int actor = -1;
        std::function<void()> action;
        c.setUp(actor, action);
        bool acted = false;
        g_onCall = [&] {
            if (acted) return;
            acted = true;
            action();
            // Still there while its callback runs.
            ASSERT_NE(Source(actor), nullptr) << c.what;
            EXPECT_TRUE(Source(actor)->IsLocked()) << c.what;
        };
        g_calls.clear();
        Frame(16667);
        ASSERT_TRUE(acted) << c.what;
        EXPECT_EQ(g_calls.size(), 1u) << c.what << ": only the acting source fired";
        EXPECT_EQ(Source(actor) == nullptr, c.actorGone) << c.what;
        g_calls.clear();
        for (int f = 0; f < 3; ++f) Frame(16667);
        EXPECT_EQ(int(g_calls.size()), c.firesAfterwards) << c.what;
        EXPECT_EQ(g_pGlobalTimeSource->GetNumChildren() + g_pGameTimeSource->GetNumChildren() +
                      g_pSDTimeSourceParent->GetNumChildren(),
                  c.sourcesLeft)
            << c.what;
        g_onCall = nullptr;
        Call("time_source_destroy", {R(0), R(1)});
        Call("time_source_destroy", {R(1), R(1)});
        g_pSDTimeSourceParent->Destroy(g_pSDTimeSourceParent);
    }
}

// A runtime error in a callback ends the check there; the source is unlocked and
// the sources not examined yet fire on the next frame.
TEST_F(TimeSources, AnErrorInACallbackEndsOnlyThatCheck)
{
    const int failing = Started(1, 1, 1);
    Started(1, 1, 1);
    g_onCall = [] {
        if (g_calls.size() == 1) QFError("callback failed");
    };
    const std::string report = errors.During([] { Frame(16667); });
    EXPECT_NE(report.find("callback failed"), std::string::npos) << report;
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_FALSE(Source(failing)->IsLocked());
    g_onCall = nullptr;
    Frame(16667);
    EXPECT_EQ(g_calls.size(), 3u);
}

// ---------------------------------------------------------------- callbacks and the collector

TEST_F(TimeSources, CallbacksGetTheArgumentsAsAttachedAndSurviveCollections)
{
    QFRValue args = ArrayOf({R(7), R(8)});
    const int id = IdOf(Call("time_source_create", {R(1), R(1), R(1), Recorder(), args, R(-1)}));
    Call("time_source_start", {Handle(id)});
    // Later changes to the script's array do not reach the callback.
    QFRValue nine = R(9);
    SET_RValue_Array(&args, &nine, nullptr, 0);
    args = R(0);
    DoFullGC();
    DoFullGC();
    Frame(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (std::vector<double>{7, 8}));

    // Reconfigured from inside its own callback: the running call is unharmed and
    // the next one gets the new arguments.
    g_onCall = [&] {
        g_onCall = nullptr;
        Call("time_source_reconfigure", {Handle(id), R(1), R(1), Recorder(), ArrayOf({R(1), R(2), R(3)}), R(-1)});
        DoFullGC();
        Call("time_source_start", {Handle(id)});
    };
    Frame(1);
    DoFullGC();
    Frame(1);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[2], (std::vector<double>{1, 2, 3}));

    // A compiled callback reads its arguments in place, also after it reconfigured
    // its own source.
    const int compiled = IdOf(Call("time_source_create", {R(1), R(1), R(1), CompiledRecorder(), ArrayOf({R(4), R(5)}), R(-1)}));
    Call("time_source_start", {Handle(compiled)});
    g_onCall = [&] {
        Call("time_source_reconfigure", {Handle(compiled), R(1), R(1), CompiledRecorder(), ArrayOf({R(6)}), R(-1)});
        DoFullGC();
    };
    g_calls.clear();
    Call("time_source_destroy", {Handle(id)});
    Frame(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (std::vector<double>{4, 5}));
    Call("time_source_destroy", {Handle(compiled)});

    // A function id is a callback too.
    const int plain = IdOf(Call("time_source_create", {R(1), R(1), R(1), R(BuiltinId("ts_test_record"))}));
    Call("time_source_start", {Handle(plain)});
    Frame(1);
    EXPECT_EQ(g_calls.size(), 2u);
}

// ---------------------------------------------------------------- built-ins

// A root's gathered step and a seconds source's elapsed time stop at the largest
// count rather than wrap to a negative time.
TEST_F(TimeSources, ARootsStepAndElapsedTimeStopAtTheirLimit)
{
    const int id = Started(1e9, TIMESOURCE_UNITS_SECONDS, 0);
    g_pGameTimeSource->Tick(INT64_MAX - 10);
    g_pGameTimeSource->Tick(100);
    EXPECT_EQ(g_pGameTimeSource->m_step, INT64_MAX);
    g_pGameTimeSource->TickChildren();
    ASSERT_NE(Source(id), nullptr);
    EXPECT_EQ(Source(id)->m_elapsed, INT64_MAX);
    g_pGameTimeSource->Tick(INT64_MAX);
    g_pGameTimeSource->TickChildren();
    EXPECT_EQ(Source(id)->m_elapsed, INT64_MAX);
}

// Shutting down keeps the id counter: ids are never reused.
TEST_F(TimeSources, ShutDownKeepsTheIdCounter)
{
    Started(1, TIMESOURCE_UNITS_SECONDS, 0);
    const int32_t next = CTimeSource::idCtr;
    ASSERT_GT(next, 3);
    FINALIZE_Time_Main();
    EXPECT_EQ(CTimeSource::idCtr, next);
    CTimeSource::idCtr = 0;
    INITIALIZE_Time_Main();
}

TEST_F(TimeSources, ArgumentChecksReportTheirErrors)
{
    const QFRValue f = Recorder();
    const QFRValue none = ArrayOf({});
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"time_source_create", {R(1), R(1), R(0)}, "time_source_create: 4-7 arguments are required"},
        {"time_source_create", {R(1), R(1), R(0), f, none, R(1), R(1), R(1)}, "time_source_create: 4-7 arguments are required"},
        {"time_source_reconfigure", {R(1), R(1)}, "time_source_reconfigure: 4-7 arguments are required"},
        {"time_source_create", {R(1), R(1), R(2), f}, "Illegal time source unit type: 2"},
        {"time_source_create", {R(1), R(1), R(-1), f}, "Illegal time source unit type: -1"},
        {"time_source_create", {R(1), R(1), R(0), S("f")}, "Time source callback must be a method or function"},
        {"time_source_create", {R(1), R(1), R(0), R(-7)}, "Time source callback must be a method or function"},
        {"time_source_create", {R(1), R(1), R(0), f, R(3)}, "Time source callback arguments must be an array"},
        {"time_source_create", {R(1), R(1), R(0), f, none, R(0)}, "Illegal time source repetition value: 0"},
        {"time_source_create", {R(1), R(1), R(0), f, none, R(-2)}, "Illegal time source repetition value: -2"},
        // The count is printed whole, past 32 bits too.
        {"time_source_create", {R(1), R(1), R(0), f, none, R(-4294967298.0)},
         "Illegal time source repetition value: -4294967298"},
        {"time_source_create", {R(1), R(1), R(0), f, none, R(1), R(2)}, "Illegal time source expiry type: 2"},
        {"time_source_create", {V(MakeRef(REF_DS_MAP, 1)), R(1), R(0), f},
         "time_source_create argument 1 incorrect type (ds_map) expecting a time_source"},
        {"time_source_start", {}, "time_source_start argument 1"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
    EXPECT_EQ(g_pGameTimeSource->GetNumChildren(), 0) << "a refused creation makes nothing";

    // With errors suppressed a wrong count gives the real -1, and a source can be
    // made with a value that is not an array in place of the arguments.
    QFRValue result;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Call("time_source_create", {R(1), R(1), R(0)}); }));
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, -1);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Call("time_source_create", {R(1), R(1), R(0), f, R(3)}); }));
    const int made = IdOf(result);
    Call("time_source_start", {Handle(made)});
    Frame(1000000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(g_calls[0].empty());

    // A source of units neither frames nor seconds is made, and never advances.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Call("time_source_create", {R(1), R(1), R(2), f}); }));
    const int stuck = IdOf(result);
    Call("time_source_start", {Handle(stuck)});
    for (int i = 0; i < 5; ++i) Frame(1000000);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(Call("time_source_get_time_remaining", {Handle(stuck)}).val, 1);
}

TEST_F(TimeSources, MisuseIsReportedOnTheConsoleAndChangesNothing)
{
    const int parent = IdOf(Call("time_source_create", {R(1), R(1), R(0), Recorder()}));
    const int child = IdOf(Call("time_source_create", {Handle(parent), R(1), R(0), Recorder()}));
    const int delayed = IdOf(Call("call_later", {R(1), R(0), Recorder()}));
    const QFRValue f = Recorder();
    const std::string unknown = "Error: Index 99 does not correspond to an existing time source\n";
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"time_source_destroy", {R(99)}, unknown},
        {"time_source_destroy", {R(0)}, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_destroy", {R(1)}, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_destroy", {Handle(parent)},
         "Error: Cannot destroy the time source (index " + std::to_string(parent) + ") until its children have been destroyed\n"},
        {"time_source_start", {R(0)}, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_pause", {R(0)}, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_stop", {R(1)}, "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", {R(0)}, "Error: Cannot reset a built-in time source\n"},
        {"time_source_reconfigure", {R(1), R(1), R(0), f}, "Error: Cannot reset a built-in time source\n"},
        {"time_source_create", {R(99), R(1), R(0), f}, unknown},
        {"time_source_create", {R(delayed), R(1), R(0), f},
         "Error: Index " + std::to_string(delayed) + " does not correspond to an existing time source\n"},
        {"call_cancel", {Handle(parent)},
         "Error: Index " + std::to_string(parent) + " does not correspond to an existing time source\n"},
        {"call_cancel", {R(2)}, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_get_period", {R(99)}, unknown},
        {"time_source_create", {R(1), R(0.5), R(1), f}, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
        {"time_source_create", {R(1), R(2.5), R(1), f}, "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"},
        {"time_source_create", {R(1), R(0), R(0), f}, "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Console([&] { Call(c.name, c.args); }), c.message) << c.name;
    EXPECT_TRUE(Call("time_source_exists", {Handle(child)}).val);
    EXPECT_EQ(g_pSDTimeSourceParent->GetNumChildren(), 1);

    // With its tree the source goes, and none of the ids exists afterwards.
    Call("time_source_destroy", {Handle(parent), R(1)});
    EXPECT_FALSE(Call("time_source_exists", {Handle(parent)}).val);
    EXPECT_FALSE(Call("time_source_exists", {Handle(child)}).val);
}

TEST_F(TimeSources, GettersAnswerOrGiveUndefined)
{
    const int endless = IdOf(Call("time_source_create", {R(1), R(0.5), R(0), Recorder(), ArrayOf({}), R(-1)}));
    const int second = IdOf(Call("time_source_create", {R(1), R(3), R(1), Recorder()}));
    const int nested = IdOf(Call("time_source_create", {Handle(second), R(3), R(1), Recorder()}));
    struct Case {
        const char* name;
        QFRValue source;
        double expected;                          // NaN: undefined
    };
    const Case cases[] = {
        {"time_source_get_state", R(0), NAN},
        {"time_source_get_state", R(1), TIMESOURCE_STATE_ACTIVE},
        {"time_source_get_state", Handle(endless), TIMESOURCE_STATE_INITIAL},
        {"time_source_get_period", Handle(endless), 0.5},
        {"time_source_get_period", Handle(second), 3},
        {"time_source_get_period", R(1), NAN},
        {"time_source_get_units", Handle(second), 1},
        {"time_source_get_reps_remaining", Handle(endless), NAN},
        {"time_source_get_reps_remaining", Handle(second), 1},
        {"time_source_get_reps_completed", Handle(second), 0},
        {"time_source_get_time_remaining", Handle(endless), 0.5},
        {"time_source_get_parent", Handle(endless), 1},
        {"time_source_get_parent", Handle(nested), double(second)},
        {"time_source_get_parent", R(0), NAN},
        {"time_seconds_to_bpm", R(0.5), 120},
        {"time_bpm_to_seconds", R(120), 0.5},
        {"time_seconds_to_bpm", R(0), INFINITY},
        {"time_bpm_to_seconds", R(-3), INFINITY},
        {"time_seconds_to_bpm", R(NAN), INFINITY},
    };
    for (const Case& c : cases) {
        const QFRValue got = Call(c.name, {c.source});
        if (std::isnan(c.expected)) {
            EXPECT_EQ(got.Kind(), uint32_t(VALUE_UNDEFINED)) << c.name;
        } else {
            ASSERT_EQ(got.Kind(), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(got.val, c.expected) << c.name;
        }
    }

    const QFRValue children = Call("time_source_get_children", {R(1)});
    ASSERT_EQ(children.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(children.pArray->length, 2);
    EXPECT_EQ(children.pArray->m_Array[0].Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(children.pArray->m_Array[0].val, endless);
    EXPECT_EQ(children.pArray->m_Array[1].val, second);

    QFRValue undefined;
    SetUndefined(&undefined);
    // Text that reads as a number is an id, as for every handle argument.
    const QFRValue exists[] = {R(0), R(1), Handle(second), S("3"), R(99), undefined, V(MakeRef(REF_DS_MAP, second))};
    const bool expected[] = {true, true, true, true, false, false, false};
    for (size_t i = 0; i < std::size(exists); ++i) {
        const QFRValue got = Call("time_source_exists", {exists[i]});
        EXPECT_EQ(got.Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(got.val != 0, expected[i]) << i;
    }
    EXPECT_EQ(errors.Take(), "") << "time_source_exists is quiet";
}

}  // namespace
