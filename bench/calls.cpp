// Calls from compiled code, each adding two numbers: a built-in by id
// (QFTWS_CallLegacyFunction), a script by id (QFTWS_CallScriptFunction), a method
// value made from the script (QFTWS_CallMethod), and the runner's general call
// (Script_Perform), against calling the same C++ functions directly. And a with
// statement over an object's instances (QFTWS_NewWithIterator and kin), against
// walking a std::vector of the same instances.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "../tests/support/game_image.h"
#include "../tests/support/gc_support.h"
#include "../tests/support/room_support.h"
#include "core/instance.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "platform/os/console_output.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/script_main.h"
#include "script/with_iterator.h"

namespace {

// The debug console's notes (script table freed ...) stay out of the results.
const bool s_started = (SetMainThread(), MemoryManager::Init(), g_fInhibitDefaultOutput = true, true);

void Builtin_Add(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, args[0].asReal() + args[1].asReal());
}

QFRValue& tws_Script_add(CInstance*, CInstance*, QFRValue& result, int, QFRValue** args)
{
    result = *args[0] + *args[1];
    return result;
}

// One script, "tws_Script_add" at code id 0, loaded from a script chunk, and the
// built-in "bench_add".
struct Game {
    ImageWriter image;
    CodeStateScope state;
    CompiledTable table{{CodeEntry("tws_Script_add", tws_Script_add)}};
    int builtin = -1;

    Game()
    {
        MakeGlobalRoot();
        Function_Add("bench_add", Builtin_Add, 2, false);
        Function_Add("method", F_Method, 2, false);
        builtin = the_numb - 2;
        const uint32_t name = image.Text("tws_Script_add");
        const uint32_t record = image.U32(name);
        image.U32(0);
        const uint32_t chunk = image.U32(1);
        image.U32(record);
        Script_Load(image.At(chunk), 8, image.Data(), image.Size());
        Script_Prepare();
    }
    ~Game()
    {
        Script_Free();
        FreeEveryObject();
        FINALIZE_Code_Function();
    }
};

QFRValue g_a(3.0), g_b(4.0);
QFRValue* g_args[] = {&g_a, &g_b};

// Arg: 0 built-in by id, 1 script by id, 2 method value, 3 Script_Perform.
void Call_Runtime(benchmark::State& state)
{
    Game game;
    const int mode = int(state.range(0));
    QFRValue method;
    {
        RValue args[2];
        SetUndefined(&args[0]);
        SetReal(&args[1], 100000);
        F_Method(method, nullptr, nullptr, 2, args);
    }
    RValue plain[2];
    SetReal(&plain[0], 3.0);
    SetReal(&plain[1], 4.0);
    QFRValue result;
    for (auto _ : state) {
        switch (mode) {
        case 0: QFTWS_CallLegacyFunction(nullptr, nullptr, result, 2, game.builtin, g_args); break;
        case 1: QFTWS_CallScriptFunction(nullptr, nullptr, result, 2, 100000, g_args); break;
        case 2: QFTWS_CallMethod(nullptr, nullptr, result, 2, method, g_args); break;
        default: Script_Perform(100000, nullptr, nullptr, 2, &result, plain); break;
        }
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(Call_Runtime)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Peer: the built-in (arg 0) and the script function (arg 1) called directly.
void Call_Direct(benchmark::State& state)
{
    const bool script = state.range(0) != 0;
    RValue plain[2];
    SetReal(&plain[0], 3.0);
    SetReal(&plain[1], 4.0);
    QFRValue result;
    auto* volatile builtin = &Builtin_Add;
    auto* volatile compiled = &tws_Script_add;
    for (auto _ : state) {
        if (script) compiled(nullptr, nullptr, result, 2, g_args);
        else builtin(result, nullptr, nullptr, 2, plain);
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(Call_Direct)->Arg(0)->Arg(1);

// ---------------------------------------------------------------- with

// An object with n live instances in the room.
struct Balls {
    std::optional<TestRoom> room;

    explicit Balls(int n)
    {
        MakeGlobalRoot();
        Object_Init();
        Object_Add();
        room.emplace();
        for (int i = 0; i < n; ++i) room->Place(0, 100000 + i, 0.0f, INSTFLAG_CREATED);
    }
    ~Balls()
    {
        room.reset();
        FINALIZE_Object_Main();
        FreeEveryObject();
    }
};

void With_Runtime(benchmark::State& state)
{
    Balls balls(int(state.range(0)));
    QFObjectBase* self = NewStruct();
    AddGlobalObject(self);
    const QFRValue target(0.0);
    for (auto _ : state) {
        QFObjectBase* s = self;
        QFObjectBase* o = nullptr;
        SWithIterator it;
        if (QFTWS_NewWithIterator(&it, &s, &o, target) > 0) {
            do benchmark::DoNotOptimize(s);
            while (QFTWS_WithIteratorNext(&it, &s, &o));
        }
        QFTWS_DeleteWithIterator(&it, &s, &o);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(With_Runtime)->Arg(1)->Arg(10)->Arg(1'000);

void With_Vector(benchmark::State& state)
{
    Balls balls(int(state.range(0)));
    for (auto _ : state)
        for (auto it = balls.room->Placed().rbegin(); it != balls.room->Placed().rend(); ++it)
            benchmark::DoNotOptimize(*it);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(With_Vector)->Arg(1)->Arg(10)->Arg(1'000);

}  // namespace
