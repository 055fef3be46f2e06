// The compiled-code value against its peers: the same loop of additions,
// comparisons and copies over an array of numbers, with plain C++ numbers (the
// floor), with a minimal 16-byte tagged union that switches on its kind (what
// any dynamic value costs), and with QFRValue and its operators. The loop runs
// over reals, over int32 values and over a mix of the two, where the kind rules
// decide at every step. Each loop is written in the two forms compiled code
// takes: "binary" (sum = sum + x: an operator's temporary, then an assignment;
// x < limit against a bound held in a value) and "compound" (sum += x; x < 100.0
// against a number written in the code). Ratios to read: QFRValue / tagged union
// and QFRValue / plain, per loop kind and form. The loops are a few dozen instructions each,
// so where a change of unrelated code happens to place them moves either side by
// up to a fifth: judge a change by several builds' figures, not by one.
#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "runner/main_thread.h"

#include <benchmark/benchmark.h>
#include "peer_ratio.h"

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

// A dynamic number as small as it gets: a payload and a kind, and a switch on
// the pair of kinds for every operation.
struct Tagged {
    union {
        double d;
        int32_t i;
    };
    uint32_t flags;
    uint32_t kind;   // 0 real, 2 int32

    static Tagged Real(double v) { Tagged t; t.d = v; t.flags = 0; t.kind = 0; return t; }
    static Tagged Int(int32_t v) { Tagged t; t.d = 0; t.i = v; t.flags = 0; t.kind = 2; return t; }
    double AsReal() const { return kind == 0 ? d : double(i); }
};

__attribute__((noinline)) void TaggedSlowAdd(Tagged& a, const Tagged& b) { a = Tagged::Real(a.AsReal() + b.AsReal()); }

inline void Add(Tagged& a, const Tagged& b)
{
    switch (a.kind << 4 | b.kind) {
    case 0x00: a.d += b.d; return;
    case 0x22: a.i = int32_t(uint32_t(a.i) + uint32_t(b.i)); return;
    default: TaggedSlowAdd(a, b);
    }
}

inline bool Less(const Tagged& a, const Tagged& b)
{
    switch (a.kind << 4 | b.kind) {
    case 0x00: return a.d < b.d;
    case 0x22: return a.i < b.i;
    default: return a.AsReal() < b.AsReal();
    }
}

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
            Add(sum, x);
            if (form == Form::Binary ? Less(x, limit) : Less(x, Tagged::Real(100.0))) ++below;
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
