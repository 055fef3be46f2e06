// g_dfmt against its peers on the same doubles: std::to_chars' shortest form (the digit
// generator alone, without the layout) and snprintf "%.17g" (round-trip text, not the
// shortest). Two fixed sets of 4096 values: random bit patterns over the whole exponent
// range, and the short decimals scripts mostly hold (0.25, 1280, -3.75 ...).
#include "core/number_text.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kCount = 4096;

const std::vector<double>& Values(int set)
{
    static std::vector<double> sets[2];
    std::vector<double>& v = sets[set];
    if (!v.empty()) return v;
    std::mt19937_64 rng{uint64_t(1144 + set)};
    while (v.size() < kCount) {
        if (set == 0) {
            const uint64_t bits = rng();
            if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            v.push_back(d);
        } else {
            // A whole number of quarters up to a few thousand, either sign.
            const int64_t quarters = int64_t(rng() % 40001) - 20000;
            v.push_back(double(quarters) / 4.0);
        }
    }
    return v;
}

const char* SetName(int set) { return set == 0 ? "random bits" : "short decimals"; }

template <typename Format>
void Run(benchmark::State& state, Format format)
{
    const int set = int(state.range(0));
    const std::vector<double>& values = Values(set);
    char buffer[256];
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes += format(buffer, values[i]);
        benchmark::DoNotOptimize(buffer);
        i = (i + 1) % values.size();
    }
    state.SetLabel(SetName(set));
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["text_bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void BM_g_dfmt(benchmark::State& state)
{
    Run(state, [](char* buffer, double d) { return size_t(g_dfmt(buffer, &d, 0, 256) - buffer); });
}

void BM_to_chars_shortest(benchmark::State& state)
{
    Run(state, [](char* buffer, double d) { return size_t(std::to_chars(buffer, buffer + 256, d).ptr - buffer); });
}

void BM_snprintf_17g(benchmark::State& state)
{
    Run(state, [](char* buffer, double d) { return size_t(std::snprintf(buffer, 256, "%.17g", d)); });
}

}  // namespace

BENCHMARK(BM_g_dfmt)->Arg(0)->Arg(1);
BENCHMARK(BM_to_chars_shortest)->Arg(0)->Arg(1);
BENCHMARK(BM_snprintf_17g)->Arg(0)->Arg(1);
