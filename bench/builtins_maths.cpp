// Calls of random, point_direction, string_length and string_copy three ways: by id
// through the built-in table (QFTWS_CallLegacyFunction, as compiled code calls
// built-ins), through the direct entry or the built-in function itself, and as the
// plain C++ computation with no script values at all (the floor). Each benchmark
// runs a million calls; compare the times of one name's three forms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "builtins/maths.h"
#include "builtins/strings.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/random.h"
#include "platform/os/console_output.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"

namespace {

// Static initialisation sets the main thread, starts the memory manager and silences default
// output, in that order through the comma operators, before any benchmark body runs. The table
// forms look up their id and build their arguments ahead of the loop, so only the call is timed.
// The direct forms skip the id and pass native numbers or script values, while the plain forms
// redo the same arithmetic or UTF-8 walk by hand. All three forms of a name use the same inputs,
// which must be changed together to stay comparable.
const bool s_started = (SetMainThread(), MemoryManager::Init(), g_fInhibitDefaultOutput = true, true);

constexpr int64_t kCalls = 1000000;

// The function-local static makes registration happen once, at the first lookup, however many
// benchmarks ask. That is after static initialisation, when the name index exists.
int Id(const char* name)
{
    // Registered on first use: the table's name index is another file's static.
    static const bool registered = (InitMathFunctions(), true);
    (void)registered;
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
}

QFRValue Text(const char* text)
{
    QFRValue v;
    SetUndefined(&v);
    QFSetString(&v, text);
    return v;
}

// In UTF-8 this is 54 characters in 61 bytes, as seven letters take two bytes each; counting bytes
// would therefore give a wrong length or cut in the wrong place.
const char* const kSentence = "Die Straße nach Genève führt über café-gesäumte Plätze";

// ---------------------------------------------------------------- random

void BM_Random_Table(benchmark::State& state)
{
    const int id = Id("random");
    QFRValue n(10.0);
    QFRValue* args[] = {&n};
    QFRValue result;
    for (auto _ : state) {
        QFTWS_CallLegacyFunction(nullptr, nullptr, result, 1, id, args);
        benchmark::DoNotOptimize(result.val);
    }
}
void BM_Random_Direct(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(QFTWS_random(10.0));
}
void BM_Random_Plain(benchmark::State& state)
{
    // Scales a 32-bit draw by 2^-32 and then by 10: a draw of 2147483648 gives 0.5 and then 5.
    for (auto _ : state) benchmark::DoNotOptimize(double(QFRandom()) * (1.0 / 4294967296.0) * 10.0);
}

// ---------------------------------------------------------------- point_direction

void BM_PointDirection_Table(benchmark::State& state)
{
    const int id = Id("point_direction");
    QFRValue a(1.5), b(-2.0), c(30.25), d(17.0);
    QFRValue* args[] = {&a, &b, &c, &d};
    QFRValue result;
    for (auto _ : state) {
        QFTWS_CallLegacyFunction(nullptr, nullptr, result, 4, id, args);
        benchmark::DoNotOptimize(result.val);
    }
}
void BM_PointDirection_Direct(benchmark::State& state)
{
    float x = 30.25f;
    for (auto _ : state) {
        // Tells the compiler that x may have changed, so it cannot compute the direction once, or
        // at compile time, and reuse it.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(QFTWS_point_direction(1.5f, -2.0f, x, 17.0f));
    }
}
void BM_PointDirection_Plain(benchmark::State& state)
{
    float x = 30.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        const float a = std::atan2(17.0f + 2.0f, x - 1.5f) * 180.0f / 3.1415927f;
        // Angles run anticlockwise on a y-down screen, hence the flip, and the result stays within
        // 0..360. Here atan2(19, 28.75) is about 33.5 degrees, which becomes about 326.5.
        benchmark::DoNotOptimize(a > 0 ? 360.0f - a : -a);
    }
}

// ---------------------------------------------------------------- string_length

void BM_StringLength_Table(benchmark::State& state)
{
    const int id = Id("string_length");
    QFRValue text = Text(kSentence);
    QFRValue* args[] = {&text};
    QFRValue result;
    for (auto _ : state) {
        QFTWS_CallLegacyFunction(nullptr, nullptr, result, 1, id, args);
        benchmark::DoNotOptimize(result.val);
    }
}
void BM_StringLength_Direct(benchmark::State& state)
{
    QFRValue text = Text(kSentence);
    RValue result;
    for (auto _ : state) {
        SetUndefined(&result);
        // With a single argument, the address of text serves as the argument array.
        F_StringLength(result, nullptr, nullptr, 1, &text);
        benchmark::DoNotOptimize(result.val);
    }
}
void BM_StringLength_Plain(benchmark::State& state)
{
    const std::string text = kSentence;
    for (auto _ : state) {
        int n = 0;
        // Continuation bytes have the form 10xxxxxx, so counting the others counts characters.
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        benchmark::DoNotOptimize(n);
    }
}

// ---------------------------------------------------------------- string_copy

void BM_StringCopy_Table(benchmark::State& state)
{
    const int id = Id("string_copy");
    // Positions count from 1, so 5 and 12 select "Straße nach " with its trailing space.
    QFRValue text = Text(kSentence), from(5.0), count(12.0);
    QFRValue* args[] = {&text, &from, &count};
    QFRValue result;
    for (auto _ : state) {
        QFTWS_CallLegacyFunction(nullptr, nullptr, result, 3, id, args);
        benchmark::DoNotOptimize(result.pRefString);
    }
}
void BM_StringCopy_Direct(benchmark::State& state)
{
    RValue args[3];
    SetUndefined(&args[0]);
    QFSetString(&args[0], kSentence);
    SetReal(&args[1], 5.0);
    SetReal(&args[2], 12.0);
    RValue result;
    SetUndefined(&result);
    for (auto _ : state) {
        F_StringCopy(result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.pRefString);
    }
    // These plain RValues are released by hand once the loop ends. The two reals in args own
    // nothing that needs releasing.
    FREE_RValue(&result);
    FREE_RValue(&args[0]);
}
void BM_StringCopy_Plain(benchmark::State& state)
{
    const std::string text = kSentence;
    for (auto _ : state) {
        // Skips four characters to reach the fifth: from stops at byte 4, the S.
        size_t from = 0, chars = 0;
        while (chars < 4 && from < text.size()) chars += (text[++from] & 0xC0) != 0x80;
        size_t to = from;
        // Advances to the lead byte after the twelfth character, or to the end of the text. From
        // byte 4 it stops at 17, so 13 bytes are copied for 12 characters, ß taking two. Reading
        // text[size()] is allowed and yields a zero byte.
        for (chars = 0; chars < 12 && to < text.size();) chars += (text[++to] & 0xC0) != 0x80 || to == text.size();
        std::string copy = text.substr(from, to - from);
        benchmark::DoNotOptimize(copy.data());
    }
}

}  // namespace

// A fixed count gives all three forms the same number of calls, one per iteration, so the reported
// time is that of a single call.
BENCHMARK(BM_Random_Table)->Iterations(kCalls);
BENCHMARK(BM_Random_Direct)->Iterations(kCalls);
BENCHMARK(BM_Random_Plain)->Iterations(kCalls);
BENCHMARK(BM_PointDirection_Table)->Iterations(kCalls);
BENCHMARK(BM_PointDirection_Direct)->Iterations(kCalls);
BENCHMARK(BM_PointDirection_Plain)->Iterations(kCalls);
BENCHMARK(BM_StringLength_Table)->Iterations(kCalls);
BENCHMARK(BM_StringLength_Direct)->Iterations(kCalls);
BENCHMARK(BM_StringLength_Plain)->Iterations(kCalls);
BENCHMARK(BM_StringCopy_Table)->Iterations(kCalls);
BENCHMARK(BM_StringCopy_Direct)->Iterations(kCalls);
BENCHMARK(BM_StringCopy_Plain)->Iterations(kCalls);
