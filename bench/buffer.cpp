// Typed buffer access against a raw pointer loop (the floor): 10M writes and 10M
// reads of u8, u32, f32 and f64, through IBuffer::Write / IBuffer::Read with a
// script value, beside the same stores and loads through a plain pointer. The
// buffer holds 1M elements and is rewound every 1M operations, in both loops.
// The counter vs_raw is the buffer loop's time over the raw loop's time, measured
// in the same run (best of three raw passes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/rvalue.h"
#include "data/buffer.h"

namespace {

// Each benchmark covers kOps elements per iteration in rounds of kElements, so kOps has to stay a
// multiple of kElements: 10 rounds here. The raw benchmarks run RawPass on a block allocated
// before the timed loop. The IBuffer ones also time themselves with steady_clock, because they
// need their own mean seconds per iteration to divide by RawSeconds, which runs after the loop and
// so stays out of the reported time.
constexpr int kOps = 10'000'000;
constexpr int kElements = 1'000'000;

// The general template has no body, so another element type needs its own specialisation here
// before PAIR can take it.
template <class T> constexpr eBuffer_Type TypeOf();
template <> constexpr eBuffer_Type TypeOf<uint8_t>() { return eBuffer_U8; }
template <> constexpr eBuffer_Type TypeOf<uint32_t>() { return eBuffer_U32; }
template <> constexpr eBuffer_Type TypeOf<float>() { return eBuffer_F32; }
template <> constexpr eBuffer_Type TypeOf<double>() { return eBuffer_F64; }

// Returns the seconds for one full pass of kOps elements, restarting at the block's first byte
// every kElements. The block must hold at least kElements values of T.
template <class T>
double RawPass(std::vector<uint8_t>& block, bool write)
{
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (int done = 0; done < kOps; done += kElements) {
        uint8_t* p = block.data();
        for (int i = 0; i < kElements; ++i, p += sizeof(T)) {
            if (write) {
                // The mask keeps values in 0..127, which all four types hold exactly: i = 130
                // stores 2.
                const T v = T(i & 0x7F);
                std::memcpy(p, &v, sizeof v);
            } else {
                T v;
                std::memcpy(&v, p, sizeof v);
                sum += double(v);
            }
        }
        // Makes the block's address escape in every round, and the sum is kept below for the same
        // reason: without a visible use the compiler could drop the work being timed.
        benchmark::DoNotOptimize(block.data());
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the fastest pass, since interruptions can only lengthen one.
template <class T>
double RawSeconds(bool write)
{
    std::vector<uint8_t> block(size_t(kElements) * sizeof(T));
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double s = RawPass<T>(block, write);
        if (s < best) best = s;
    }
    return best;
}

template <class T>
void BM_RawWrite(benchmark::State& state)
{
    std::vector<uint8_t> block(size_t(kElements) * sizeof(T));
    for (auto _ : state) RawPass<T>(block, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
}

template <class T>
void BM_RawRead(benchmark::State& state)
{
    std::vector<uint8_t> block(size_t(kElements) * sizeof(T));
    for (auto _ : state) RawPass<T>(block, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
}

template <class T>
void BM_BufferWrite(benchmark::State& state)
{
    IBuffer buffer(kElements * int(sizeof(T)), eBuffer_Format_Fixed, int(sizeof(T)));
    RValue value;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < kOps; done += kElements) {
            buffer.Seek(eBuffer_Start, 0);
            for (int i = 0; i < kElements; ++i) {
                // Building the script value is inside the timed region, so vs_raw includes it as
                // part of the cost of a write.
                SetReal(&value, double(i & 0x7F));
                buffer.Write(TypeOf<T>(), &value);
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
    // Total seconds over iterations gives the mean pass: 0.6 s over 3 iterations is 0.2 s, and
    // against a raw 0.01 s the counter reads 20.
    state.counters["vs_raw"] = seconds / double(state.iterations()) / RawSeconds<T>(true);
}

template <class T>
void BM_BufferRead(benchmark::State& state)
{
    IBuffer buffer(kElements * int(sizeof(T)), eBuffer_Format_Fixed, int(sizeof(T)));
    RValue value;
    SetReal(&value, 0);
    double seconds = 0;
    double sum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < kOps; done += kElements) {
            buffer.Seek(eBuffer_Start, 0);
            for (int i = 0; i < kElements; ++i) {
                buffer.Read(TypeOf<T>(), &value);
                sum += value.val;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
    state.counters["vs_raw"] = seconds / double(state.iterations()) / RawSeconds<T>(false);
}

// The last line carries its own semicolon, so uses of PAIR need none. Three iterations are fixed,
// each already being 10 million operations.
#define PAIR(T)                                                                    \
    BENCHMARK(BM_RawWrite<T>)->Unit(benchmark::kMillisecond)->Iterations(3);    \
    BENCHMARK(BM_BufferWrite<T>)->Unit(benchmark::kMillisecond)->Iterations(3); \
    BENCHMARK(BM_RawRead<T>)->Unit(benchmark::kMillisecond)->Iterations(3);     \
    BENCHMARK(BM_BufferRead<T>)->Unit(benchmark::kMillisecond)->Iterations(3);

PAIR(uint8_t)
PAIR(uint32_t)
PAIR(float)
PAIR(double)

}  // namespace
