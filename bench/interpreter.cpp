// The bytecode interpreter against the compiled path (QFRValue and its operators,
// as the game's compiled scripts use them) and plain C++, on the same three pieces of
// work: a loop of arithmetic (sum of 2i + 1 for i below 1,000), a recursive call
// (fib(15) by a script calling itself) and an array fill (a[i] = i for i below
// 1,000). Compare each Interpreter row with its Compiled and Cpp rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/support/bytecode_writer.h"
#include "../tests/support/game_image.h"
#include "../tests/support/gc_support.h"
#include "core/code_variable.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "platform/os/console_output.h"
#include "script/script_main.h"
#include "script/variable_builtin.h"
#include "script/vm_exec.h"

using namespace bytecode;

namespace {

// Static initialisation runs this before any benchmark here starts, in the order written; the
// final true only gives the constant a value.
const bool s_started = (SetMainThread(), MemoryManager::Init(), g_fInhibitDefaultOutput = true, true);

constexpr int kLoop = 1000;
constexpr int kFib = 15;

// ---------------------------------------------------------------- programs

// Locals as compiled bytecode reaches them: the local push, and the store that
// conversion gives its own handler.
Asm& PushLocal(Asm& a, int slot)
{
    // The OPERAND flag goes with the slot number added as the next word, so the two must be
    // emitted together.
    a.Word(W(eVMI_PushLocal, V) | OPERAND);
    a.buf->AddVal(int32_t(slot));
    return a;
}
Asm& PopLocal(Asm& a, int slot) { return a.PopVar(-7, slot); }

// i = 0; sum = 0; while (i < kLoop) { sum = sum + i * 2 + 1; i = i + 1 } return sum
std::unique_ptr<CCode> ArithmeticLoop()
{
    // Slot 0 holds i and slot 1 holds the sum. Real constants are converted to V before being
    // stored, so both slots hold variables from the start.
    Asm a;
    a.Real(0).Conv(R, V);
    PopLocal(a, 0);
    a.Real(0).Conv(R, V);
    PopLocal(a, 1);
    const int32_t top = a.Here();
    PushLocal(a, 0).Real(kLoop).Op(eVMI_Set, R, V, 1u << 8);
    const int32_t exit = a.Here();
    // A zero word holds the place of the exit branch, whose distance is unknown until the loop
    // body has been emitted.
    a.Word(0);
    PushLocal(a, 1);
    // Operand types are named top of stack first. With i = 3 and sum = 9 the stack goes 9, 3, 2,
    // then 9, 6, then 15, and adding 1 leaves 16.
    PushLocal(a, 0).Real(2).Op(eVMI_Mul, R, V).Op(eVMI_Add, V, V).Real(1).Op(eVMI_Add, R, V);
    PopLocal(a, 1);
    PushLocal(a, 0).Real(1).Op(eVMI_Add, R, V);
    PopLocal(a, 0);
    a.Branch(eVMI_Branch, top);
    const int32_t end = a.Here();
    PushLocal(a, 1).Ret();
    // The distance counts four-byte words from the branch word itself, so an end 80 bytes past
    // exit is stored as 20.
    a.Patch(exit, (eVMI_BranchFalse << 24) | uint32_t((end - exit) / 4));
    return MakeCode(a, "arith", 0, 2);
}

// a = []; i = 0; while (i < kLoop) { a[i] = i; i = i + 1 } return a
std::unique_ptr<CCode> ArrayFill()
{
    // Slot 0 holds i and slot 1 the array. Nothing sets slot 1 before the loop; the indexed store
    // is the first instruction to touch it.
    Asm a;
    a.Real(0).Conv(R, V);
    PopLocal(a, 0);
    const int32_t top = a.Here();
    PushLocal(a, 0).Real(kLoop).Op(eVMI_Set, R, V, 1u << 8);
    const int32_t exit = a.Here();
    a.Word(0);
    PushLocal(a, 0);                                   // the value
    // The store takes the index from above the value on the stack, so the order of these two
    // pushes matters.
    PushLocal(a, 0).Conv(V, I);                        // the index
    a.Word(W(eVMI_Pop, V, V, uint16_t(-7)) | OPERAND); // local 1 [index] = value
    a.buf->AddVal(int32_t(1 | (1u << 29)));
    PushLocal(a, 0).Real(1).Op(eVMI_Add, R, V);
    PopLocal(a, 0);
    a.Branch(eVMI_Branch, top);
    const int32_t end = a.Here();
    PushLocal(a, 1).Ret();
    a.Patch(exit, (eVMI_BranchFalse << 24) | uint32_t((end - exit) / 4));
    return MakeCode(a, "fill", 0, 2);
}

// fib(n): if (n < 2) return n; return fib(n - 1) + fib(n - 2), as script 0
std::unique_ptr<CCode> Fib()
{
    const int32_t argSlot = g_nStartGlobalVariables + 2;
    Asm f;
    // Each use emits a fresh push of the script's argument, since the comparison and the
    // subtractions consume their operands.
    auto arg = [&]() { f.Word(W(eVMI_Push, V, 0, 0xFFF1) | OPERAND).buf->AddVal(int32_t(uint32_t(argSlot) | 0xA0000000u)); };
    arg();
    f.Real(2).Op(eVMI_Set, R, V, 1u << 8);
    const int32_t branch = f.Here();
    f.Word(0);
    arg();
    // The call names the script by id rather than by pointer, so this code can refer to itself
    // before Programs puts it in the script table.
    f.Real(1).Op(eVMI_Sub, R, V).Call(SCRIPT_ID_BASE, 1);
    arg();
    f.Real(2).Op(eVMI_Sub, R, V).Call(SCRIPT_ID_BASE, 1);
    f.Op(eVMI_Add, V, V).Ret();
    const int32_t base = f.Here();
    arg();
    f.Ret();
    // Unlike the loops, this branches when the comparison holds: n below 2 jumps to the base case,
    // and other values fall through to the two calls.
    f.Patch(branch, (eVMI_BranchTrue << 24) | uint32_t((base - branch) / 4));
    return MakeCode(f, "fib", 1);
}

// Owns the three programs and stands in for the global script table while it lives. Members
// initialise in declaration order, so the scope in state opens before any code is made and closes
// after the unique_ptrs are destroyed.
struct Programs {
    CodeStateScope state;
    std::unique_ptr<CCode> arith = ArithmeticLoop();
    std::unique_ptr<CCode> fill = ArrayFill();
    std::unique_ptr<CCode> fibMain;
    CScript* script = nullptr;
    // Both saved values are read by initialisers, which run before the constructor body overwrites
    // the globals.
    CScript** savedItems = Script_Main_items;
    int32_t savedNumber = Script_Main_number;

    Programs()
    {
        MakeGlobalRoot();
        script = new CScript("fib");
        // release() keeps the code alive past this statement, as the script holds only a plain
        // pointer to it.
        script->s_code = Fib().release();
        // The table is this one member seen as an array of length 1, so the object must stay where
        // it is while installed.
        Script_Main_items = &script;
        Script_Main_number = 1;
        Asm m;
        // Passes 15 to script 0 and returns its result, 610, after 1,973 calls of fib in all.
        m.Real(kFib).Conv(R, V).Call(SCRIPT_ID_BASE, 1).Ret();
        fibMain = MakeCode(m, "main");
    }
    ~Programs()
    {
        // The old table goes back before the delete, so the globals never point at a destroyed
        // script.
        Script_Main_items = savedItems;
        Script_Main_number = savedNumber;
        delete script;
    }
};

Programs& Get()
{
    // Built on first use and then shared, so the first interpreter benchmark to call this pays for
    // assembly before its timed loop.
    static Programs programs;
    return programs;
}

double RunProgram(CCode* code)
{
    RValue result;
    SetUndefined(&result);
    VM::Exec(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    // The array fill returns no real, so its figure is the kind number. The value must be read
    // before the result is freed.
    const double r = result.Kind() == VALUE_REAL ? result.val : double(result.Kind());
    // Freed on every run, inside the timing, as the compiled array row also does.
    FREE_RValue(&result);
    return r;
}

// ---------------------------------------------------------------- arithmetic loop

void BM_Arithmetic_Interpreter(benchmark::State& state)
{
    CCode* code = Get().arith.get();
    for (auto _ : state) benchmark::DoNotOptimize(RunProgram(code));
}
BENCHMARK(BM_Arithmetic_Interpreter);

void BM_Arithmetic_Compiled(benchmark::State& state)
{
    for (auto _ : state) {
        QFRValue i(0.0), sum(0.0);
        const QFRValue n(static_cast<double>(kLoop)), two(2.0), one(1.0);
        while (i < n) {
            sum = sum + i * two + one;
            i = i + one;
        }
        benchmark::DoNotOptimize(sum.val);
    }
}
BENCHMARK(BM_Arithmetic_Compiled);

void BM_Arithmetic_Cpp(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        for (double i = 0; i < kLoop; i += 1) {
            sum = sum + i * 2 + 1;
            // Forces each partial sum to exist, so the compiler can't fold the loop into a closed
            // form.
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Arithmetic_Cpp);

// ---------------------------------------------------------------- recursive call

QFRValue CompiledFib(const QFRValue& n)
{
    if (n < QFRValue(2.0)) return n;
    return CompiledFib(n - QFRValue(1.0)) + CompiledFib(n - QFRValue(2.0));
}

// Without noinline the compiler could expand levels of the recursion into the caller, and fewer
// real calls would be measured.
__attribute__((noinline)) double CppFib(double n)
{
    if (n < 2) return n;
    return CppFib(n - 1) + CppFib(n - 2);
}

void BM_Fib_Interpreter(benchmark::State& state)
{
    CCode* code = Get().fibMain.get();
    for (auto _ : state) benchmark::DoNotOptimize(RunProgram(code));
}
BENCHMARK(BM_Fib_Interpreter);

void BM_Fib_Compiled(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(CompiledFib(QFRValue(double(kFib))).val);
}
BENCHMARK(BM_Fib_Compiled);

void BM_Fib_Cpp(benchmark::State& state)
{
    // The volatile read hides the 15 from the compiler, which could otherwise work out the result
    // beforehand.
    volatile double n = kFib;
    for (auto _ : state) benchmark::DoNotOptimize(CppFib(n));
}
BENCHMARK(BM_Fib_Cpp);

// ---------------------------------------------------------------- array fill

void BM_ArrayFill_Interpreter(benchmark::State& state)
{
    CCode* code = Get().fill.get();
    for (auto _ : state) benchmark::DoNotOptimize(RunProgram(code));
}
BENCHMARK(BM_ArrayFill_Interpreter);

void BM_ArrayFill_Compiled(benchmark::State& state)
{
    // The array is made, filled and freed within each iteration, so every fill starts from empty
    // and includes the cost of growth.
    for (auto _ : state) {
        RValue array;
        SetUndefined(&array);
        MakeArrayValue(&array, g_pGlobal);
        for (int i = 0; i < kLoop; ++i) {
            RValue v;
            SetReal(&v, double(i));
            SET_RValue(&array, &v, nullptr, i);
        }
        benchmark::DoNotOptimize(array.pArray->length);
        FREE_RValue(&array);
    }
}
BENCHMARK(BM_ArrayFill_Compiled);

void BM_ArrayFill_Cpp(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> array;
        // No reserve, so the vector also pays for growing as it fills.
        for (int i = 0; i < kLoop; ++i) array.push_back(double(i));
        benchmark::DoNotOptimize(array.data());
    }
}
BENCHMARK(BM_ArrayFill_Cpp);

}  // namespace
