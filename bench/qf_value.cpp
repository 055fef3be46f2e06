// The compiled-code value against plain double: the same loop of additions,
// comparisons and copies over an array of numbers, once with QFRValue and its
// operators, once with double. The ratio of the two times is the cost compiled
// scripts pay for dynamic kinds. A third loop mixes int32 and real operands,
// the case where the kind tables decide at every step.
#include "core/qf_value.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kCount = 4096;

std::vector<double> Doubles()
{
    std::vector<double> v(kCount);
    for (int i = 0; i < kCount; ++i) v[size_t(i)] = (i * 37 % 1000) * 0.25;
    return v;
}

void PlainDouble(benchmark::State& state)
{
    std::vector<double> in = Doubles();
    for (auto _ : state) {
        double sum = 0;
        int below = 0;
        double last = 0;
        for (double x : in) {
            sum = sum + x;
            if (x < 100.0) ++below;
            last = x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(PlainDouble);

void CompiledValue(benchmark::State& state)
{
    std::vector<QFRValue> in;
    in.reserve(kCount);
    for (double d : Doubles()) in.emplace_back(d);
    const QFRValue limit(100.0);
    for (auto _ : state) {
        QFRValue sum(0.0);
        int below = 0;
        QFRValue last(0.0);
        for (const QFRValue& x : in) {
            sum = sum + x;
            if (x < limit) ++below;
            last = x;
        }
        benchmark::DoNotOptimize(sum.val);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(last.val);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(CompiledValue);

void CompiledValueMixedKinds(benchmark::State& state)
{
    std::vector<QFRValue> in;
    in.reserve(kCount);
    int i = 0;
    for (double d : Doubles()) {
        if (i++ % 2 == 0) in.emplace_back(d);
        else in.emplace_back(int(d), false, false);
    }
    const QFRValue limit(100.0);
    for (auto _ : state) {
        QFRValue sum(0, false, false);
        int below = 0;
        for (const QFRValue& x : in) {
            sum += x;
            if (x < limit) ++below;
        }
        benchmark::DoNotOptimize(sum.val);
        benchmark::DoNotOptimize(below);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(CompiledValueMixedKinds);

} // namespace
