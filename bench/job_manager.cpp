// Job throughput on the worker pool against running the same jobs on one thread, for
// many tiny jobs (the queueing cost) and for image-sized jobs (the parallel speed-up).
// Peers in the same run: OneThread calls each job's function directly, one after the
// other; MainWorker queues them on the main-thread worker and runs them through
// Process, the path the main loop takes. Pool queues them for the thread workers and
// waits until all have run. The counter "workers" is the pool's thread count. The
// program starts as the runner does, with the memory manager serving small blocks.
#include "core/job_manager.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"

#include <benchmark/benchmark.h>
#include "peer_ratio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// As the runner starts: this thread is the main one, and small blocks (the jobs
// themselves) come from the memory manager's buckets.
const bool s_started = (SetMainThread(), MemoryManager::Init(), true);

// ---------------------------------------------------------------- the jobs

std::atomic<int64_t> g_done{0};                   // jobs finished in the current batch

void TinyJob(int64_t argument)
{
    benchmark::DoNotOptimize(argument);
    g_done.fetch_add(1, std::memory_order_release);
}

// A 256 x 256 RGBA image whose colours are multiplied by their alpha, as texture loading
// does with a decoded image.
constexpr int kImageSide = 256;

struct Image {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kImageSide) * kImageSide * 4);
};

void PremultiplyJob(int64_t argument)
{
    auto* image = reinterpret_cast<Image*>(intptr_t(argument));
    uint8_t* p = image->pixels.data();
    for (size_t i = 0; i < image->pixels.size(); i += 4) {
        const unsigned a = p[i + 3];
        p[i] = uint8_t((p[i] * a + 127) / 255);
        p[i + 1] = uint8_t((p[i + 1] * a + 127) / 255);
        p[i + 2] = uint8_t((p[i + 2] * a + 127) / 255);
    }
    benchmark::ClobberMemory();
    g_done.fetch_add(1, std::memory_order_release);
}

std::vector<Image>& Images(size_t count)
{
    static std::vector<Image> images;
    if (images.size() < count) {
        images.resize(count);
        uint32_t x = 1;
        for (Image& image : images)
            for (uint8_t& b : image.pixels) {
                x = x * 1664525u + 1013904223u;
                b = uint8_t(x >> 24);
            }
    }
    return images;
}

// One pool for the whole run, as the runner has; its threads stay between benchmarks.
JobManager& Pool()
{
    static JobManager manager;
    static const bool ready = (manager.Init(), true);
    (void)ready;
    return manager;
}

void WaitForBatch(int64_t count)
{
    while (g_done.load(std::memory_order_acquire) < count)
        std::this_thread::yield();
}

// ---------------------------------------------------------------- tiny jobs

void BM_TinyJobs_OneThread(benchmark::State& state)
{
    const int64_t n = state.range(0);
    for (auto _ : state) {
        g_done = 0;
        for (int64_t i = 0; i < n; ++i)
            TinyJob(i);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_TinyJobs_MainWorker(benchmark::State& state)
{
    const int64_t n = state.range(0);
    JobManager& pool = Pool();
    for (auto _ : state) {
        g_done = 0;
        for (int64_t i = 0; i < n; ++i)
            pool.AddNewJob(TinyJob, nullptr, i, -1, nullptr, 0, true);
        pool.Process(INT64_MAX / 2);
        WaitForBatch(n);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The counters split a burst's time: queueing it (the adder's share, wake-ups
// included) and waiting for its last job after that, both in microseconds per burst.
void BM_TinyJobs_Pool(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int64_t n = state.range(0);
    JobManager& pool = Pool();
    Clock::duration queueing{}, waiting{};
    for (auto _ : state) {
        g_done = 0;
        const Clock::time_point began = Clock::now();
        for (int64_t i = 0; i < n; ++i)
            pool.AddNewJob(TinyJob, nullptr, i, -1, nullptr, 0, false);
        const Clock::time_point queued = Clock::now();
        WaitForBatch(n);
        queueing += queued - began;
        waiting += Clock::now() - queued;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["workers"] = pool.m_numWorkers;
    const double bursts = double(state.iterations());
    state.counters["queue_us"] = std::chrono::duration<double, std::micro>(queueing).count() / bursts;
    state.counters["wait_us"] = std::chrono::duration<double, std::micro>(waiting).count() / bursts;
}

// The same bursts while as many busy threads as the machine has hardware threads
// compete for it, as a game's own threads and other programs do: the workers must
// first be scheduled at all. The peer runs the jobs on one thread beside the same load.
class BusyThreads {
public:
    BusyThreads()
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 1000; ++k) x = x * 6364136223846793005ull + 1;
                benchmark::DoNotOptimize(x);
            });
    }
    ~BusyThreads()
    {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void BM_TinyJobsUnderLoad_OneThread(benchmark::State& state)
{
    BusyThreads load;
    BM_TinyJobs_OneThread(state);
}

void BM_TinyJobsUnderLoad_Pool(benchmark::State& state)
{
    BusyThreads load;
    BM_TinyJobs_Pool(state);
}

// ---------------------------------------------------------------- image-sized jobs

void BM_ImageJobs_OneThread(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<Image>& images = Images(size_t(n));
    for (auto _ : state) {
        g_done = 0;
        for (int64_t i = 0; i < n; ++i)
            PremultiplyJob(int64_t(reinterpret_cast<intptr_t>(&images[size_t(i)])));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * n * kImageSide * kImageSide * 4);
}

void BM_ImageJobs_Pool(benchmark::State& state)
{
    const int64_t n = state.range(0);
    std::vector<Image>& images = Images(size_t(n));
    JobManager& pool = Pool();
    for (auto _ : state) {
        g_done = 0;
        for (int64_t i = 0; i < n; ++i)
            pool.AddNewJob(PremultiplyJob, nullptr, int64_t(reinterpret_cast<intptr_t>(&images[size_t(i)])), -1,
                           nullptr, 0, false);
        WaitForBatch(n);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * n * kImageSide * kImageSide * 4);
    state.counters["workers"] = pool.m_numWorkers;
}

BENCHMARK(BM_TinyJobs_OneThread)->Arg(64)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TinyJobs_MainWorker)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TinyJobs_Pool)->Arg(64)->Arg(1000)->Arg(10000)->UseRealTime();
BENCHMARK(BM_TinyJobsUnderLoad_OneThread)->Arg(64);
BENCHMARK(BM_TinyJobsUnderLoad_Pool)->Arg(64)->UseRealTime();
BENCHMARK(BM_ImageJobs_OneThread)->Arg(64);
BENCHMARK(BM_ImageJobs_Pool)->Arg(64)->UseRealTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"_Pool/", "_OneThread/"}, PeerRule{"_MainWorker/", "_OneThread/"});
