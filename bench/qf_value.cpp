// The compiled-code value against its peers: the same loop of additions,
// comparisons and copies over an array of numbers, with plain C++ numbers (the
// floor), with a 16-byte tagged union whose operators test the kinds and compare
// within an epsilon as ours do (what any dynamic value costs), and with QFRValue
// and its operators. The loop runs
// over reals, over int32 values and over a mix of the two, where the kind rules
// decide at every step. Each loop is written in the two forms compiled code
// takes: "binary" (sum = sum + x: an operator's temporary, then an assignment;
// x < limit against a bound held in a value) and "compound" (sum += x; x < 100.0
// against a number written in the code). Ratios to read: QFRValue / tagged union
// and QFRValue / plain, per loop kind and form. The loops are a few dozen instructions each,
// so where a change of unrelated code happens to place them moves either side by
// up to a fifth: judge a change by several builds' figures, not by one.
// Why reals trail the tagged union (GCC 12): an operator that may raise a script
// error throws, and the landing pad that destroys the loop's values needs the
// running sum. GCC keeps a value live in a landing pad out of the registers a call
// may clobber, which on System V are all the vector registers, so the sum lives in
// memory or (forced) in an integer register: each step waits on a store and a
// reload, or on two moves between register files, besides the add. Calls alone do
// not do it: a loop whose rare slow path is a noexcept call keeps the sum in xmm0.
// Slow paths that keep every vector register (ms_abi, an asm call), or that only
// flag the error for a throw after the call, leave the landing pad and so the cost.
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/qf_value.h"

#include <benchmark/benchmark.h>
#include "peer_ratio.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

constexpr int kCount = 4096;

enum class Mix { Reals, Ints, Mixed };
enum class Form { Binary, Compound };

double Number(int i) { return (i * 37 % 1000) * 0.25; }
bool IsInt(Mix mix, int i) { return mix == Mix::Ints || (mix == Mix::Mixed && i % 2 == 1); }

// ---------------------------------------------------------------- the peer

// A dynamic number as a competent hand would write it: a 16-byte value with a
// payload, flags and a kind word, operators by value that test the kinds, and the
// same comparison as the runtime's (numbers within an epsilon read from a global
// are equal, NaN is unordered). What it leaves out is everything else a script value
// carries: strings, arrays, structs, reference counts, errors.
double g_peerEpsilon = 1e-05;

struct Tagged {
    union {
        double d;
        int32_t i;
        int64_t l;
    };
    uint32_t flags;
    uint32_t kind;   // 0 real, 7 int32

    static constexpr uint32_t kReal = 0;
    static constexpr uint32_t kInt = 7;
    static Tagged Real(double v) { Tagged t; t.d = v; t.flags = 0; t.kind = kReal; return t; }
    static Tagged Int(int32_t v) { Tagged t; t.l = 0; t.i = v; t.flags = 0; t.kind = kInt; return t; }
    double AsReal() const { return kind == kReal ? d : double(i); }
};
static_assert(sizeof(Tagged) == 16);

inline Tagged operator+(const Tagged& a, const Tagged& b)
{
    if (a.kind == Tagged::kReal && b.kind == Tagged::kReal) return Tagged::Real(a.d + b.d);
    if (a.kind == Tagged::kInt && b.kind == Tagged::kInt) return Tagged::Int(int32_t(uint32_t(a.i) + uint32_t(b.i)));
    return Tagged::Real(a.AsReal() + b.AsReal());
}

inline Tagged& operator+=(Tagged& a, const Tagged& b) { return a = a + b; }

// -1, 0 (within the epsilon), 1, or 2 when unordered.
inline int Compare(const Tagged& a, const Tagged& b)
{
    if (a.kind == Tagged::kInt && b.kind == Tagged::kInt) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    const double d = a.AsReal() - b.AsReal();
    if (std::fabs(d) <= g_peerEpsilon) return 0;
    return d < 0 ? -1 : d > 0 ? 1 : 2;
}

inline bool operator<(const Tagged& a, const Tagged& b) { return Compare(a, b) == -1; }

// ---------------------------------------------------------------- the loops

template <Mix mix>
void Plain(benchmark::State& state)
{
    std::vector<double> reals(kCount);
    std::vector<int32_t> ints(kCount);
    for (int i = 0; i < kCount; ++i) {
        reals[size_t(i)] = Number(i);
        ints[size_t(i)] = int32_t(Number(i));
    }
    for (auto _ : state) {
        double sum = 0;
        int32_t isum = 0;
        int below = 0;
        for (int i = 0; i < kCount; ++i) {
            if (IsInt(mix, i)) {
                isum += ints[size_t(i)];
                if (ints[size_t(i)] < 100) ++below;
            } else {
                sum += reals[size_t(i)];
                if (reals[size_t(i)] < 100.0) ++below;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(isum);
        benchmark::DoNotOptimize(below);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <Mix mix, Form form>
void TaggedUnion(benchmark::State& state)
{
    std::vector<Tagged> in;
    in.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        in.push_back(IsInt(mix, i) ? Tagged::Int(int32_t(Number(i))) : Tagged::Real(Number(i)));
    const Tagged limit = mix == Mix::Ints ? Tagged::Int(100) : Tagged::Real(100.0);
    for (auto _ : state) {
        Tagged sum = mix == Mix::Reals ? Tagged::Real(0) : Tagged::Int(0);
        Tagged last = Tagged::Real(0);
        int below = 0;
        for (const Tagged& x : in) {
            if constexpr (form == Form::Binary) {
                sum = sum + x;
                if (x < limit) ++below;
            } else {
                sum += x;
                if (x < Tagged::Real(100.0)) ++below;
            }
            last = x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <Mix mix, Form form>
void CompiledValue(benchmark::State& state)
{
    std::vector<QFRValue> in;
    in.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        if (IsInt(mix, i)) in.emplace_back(int(Number(i)), false, false);
        else in.emplace_back(Number(i));
    }
    const QFRValue limit = mix == Mix::Ints ? QFRValue(100, false, false) : QFRValue(100.0);
    for (auto _ : state) {
        QFRValue sum = mix == Mix::Reals ? QFRValue(0.0) : QFRValue(0, false, false);
        QFRValue last(0.0);
        int below = 0;
        for (const QFRValue& x : in) {
            if constexpr (form == Form::Binary) {
                sum = sum + x;
                if (x < limit) ++below;
            } else {
                sum += x;
                if (x < 100.0) ++below;
            }
            last = x;
        }
        benchmark::DoNotOptimize(sum.v64);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(last.v64);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(Plain<Mix::Reals>)->Name("Reals/plain");
BENCHMARK(TaggedUnion<Mix::Reals, Form::Binary>)->Name("Reals/binary/tagged_union");
BENCHMARK(CompiledValue<Mix::Reals, Form::Binary>)->Name("Reals/binary/QFRValue");
BENCHMARK(TaggedUnion<Mix::Reals, Form::Compound>)->Name("Reals/compound/tagged_union");
BENCHMARK(CompiledValue<Mix::Reals, Form::Compound>)->Name("Reals/compound/QFRValue");
BENCHMARK(Plain<Mix::Ints>)->Name("Ints/plain");
BENCHMARK(TaggedUnion<Mix::Ints, Form::Binary>)->Name("Ints/binary/tagged_union");
BENCHMARK(CompiledValue<Mix::Ints, Form::Binary>)->Name("Ints/binary/QFRValue");
BENCHMARK(TaggedUnion<Mix::Ints, Form::Compound>)->Name("Ints/compound/tagged_union");
BENCHMARK(CompiledValue<Mix::Ints, Form::Compound>)->Name("Ints/compound/QFRValue");
BENCHMARK(Plain<Mix::Mixed>)->Name("Mixed/plain");
BENCHMARK(TaggedUnion<Mix::Mixed, Form::Binary>)->Name("Mixed/binary/tagged_union");
BENCHMARK(CompiledValue<Mix::Mixed, Form::Binary>)->Name("Mixed/binary/QFRValue");
BENCHMARK(TaggedUnion<Mix::Mixed, Form::Compound>)->Name("Mixed/compound/tagged_union");
BENCHMARK(CompiledValue<Mix::Mixed, Form::Compound>)->Name("Mixed/compound/QFRValue");

} // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/QFRValue", "/tagged_union"}, PeerRule{"/binary/QFRValue", "/plain"},
                             PeerRule{"/compound/QFRValue", "/plain"});
