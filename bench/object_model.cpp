// The object model's property reads and writes by name on a struct of eight members
// (an own one, and one inherited from the standard prototype), against a
// std::unordered_map from name text to value; and the conversion of number text,
// against strtod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "../tests/support/gc_support.h"
#include "core/js_conversions.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "platform/os/console_output.h"

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), g_fInhibitDefaultOutput = true, true);

const char* const kNames[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

// A struct literal of the eight names, each holding its position.
struct Struct {
    QFObjectBase* obj = nullptr;

    Struct()
    {
        MakeGlobalRoot();
        QFRValue pairs[16];
        for (int i = 0; i < 8; ++i) {
            pairs[2 * i] = QFRValue(kNames[i], true);
            pairs[2 * i + 1] = QFRValue(double(i));
        }
        QFRValue made;
        F_JSNewObject(made, nullptr, nullptr, 16, pairs);
        obj = made.pObj;
        AddGlobalObject(obj);
    }
    ~Struct() { FreeEveryObject(); }
};

std::unordered_map<std::string, RValue> PeerMap()
{
    std::unordered_map<std::string, RValue> map;
    for (int i = 0; i < 8; ++i) {
        RValue value;
        SetReal(&value, double(i));
        map.emplace(kNames[i], value);
    }
    return map;
}

// Arg: 0 an own member, 1 "toString" of the standard prototype.
void Get_ObjectModel(benchmark::State& state)
{
    Struct s;
    const char* name = state.range(0) == 0 ? "epsilon" : "toString";
    RValue out;
    for (auto _ : state) {
        F_JS_Object_Get(s.obj, &out, name);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(Get_ObjectModel)->Arg(0)->Arg(1);

void Get_UnorderedMap(benchmark::State& state)
{
    const auto map = PeerMap();
    const std::string name = "epsilon";
    for (auto _ : state) {
        RValue out = map.find(name)->second;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(Get_UnorderedMap);

void Put_ObjectModel(benchmark::State& state)
{
    Struct s;
    RValue value;
    SetReal(&value, 0);
    for (auto _ : state) {
        value.val += 1;
        benchmark::DoNotOptimize(JS_Object_Put(s.obj, &value, "epsilon", false));
    }
}
BENCHMARK(Put_ObjectModel);

void Put_UnorderedMap(benchmark::State& state)
{
    auto map = PeerMap();
    const std::string name = "epsilon";
    double n = 0;
    for (auto _ : state) {
        n += 1;
        SetReal(&map[name], n);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(Put_UnorderedMap);

void ToNumber_Text(benchmark::State& state)
{
    QFRValue text("  123.5 ", true);
    RValue out;
    for (auto _ : state) {
        F_JS_ToNumber(out, text, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ToNumber_Text);

void ToNumber_Strtod(benchmark::State& state)
{
    const char* text = "  123.5 ";
    for (auto _ : state) {
        char* end;
        double d = std::strtod(text, &end);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(end);
    }
}
BENCHMARK(ToNumber_Strtod);

}  // namespace
