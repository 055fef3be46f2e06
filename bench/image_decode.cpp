// Decoding a 1024 x 1024 RGBA PNG texture page and a 1024 x 1024 JPEG, against Pillow
// decoding the same files to RGBA. The files and Pillow's times come from
// bench/image_decode_peer.py, run once at start-up; the Pillow rows report those times
// (manual time) beside ours, and our rows carry "vs_pillow", our time over Pillow's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/image_readers.h"
#include "bench_paths.h"

namespace {

struct Peer {
    bool ready = false;
    double pngMs = 0, jpegMs = 0;
    std::vector<uint8_t> png, jpeg;
};

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const Peer& GetPeer()
{
    static Peer peer = [] {
        Peer p;
        char folder[] = "/tmp/bench_image_decode_XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return p;
        const std::string command =
            std::string("/usr/bin/python3 ") + TW_SOURCE_DIR + "/bench/image_decode_peer.py " + folder;
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr)
            return p;
        if (fscanf(out, "png_ms=%lf jpeg_ms=%lf", &p.pngMs, &p.jpegMs) == 2)
            p.ready = true;
        pclose(out);
        p.png = ReadAll(std::string(folder) + "/page.png");
        p.jpeg = ReadAll(std::string(folder) + "/photo.jpg");
        std::remove((std::string(folder) + "/page.png").c_str());
        std::remove((std::string(folder) + "/photo.jpg").c_str());
        std::remove(folder);
        p.ready = p.ready && !p.png.empty() && !p.jpeg.empty();
        return p;
    }();
    return peer;
}

// Our mean wall time per decode beside Pillow's, and their ratio (below 1: we are faster).
void Report(benchmark::State& state, std::chrono::steady_clock::time_point start, double peerMs)
{
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double oursMs = state.iterations() ? elapsed / double(state.iterations()) : 0;
    state.counters["ours_ms"] = oursMs;
    state.counters["pillow_ms"] = peerMs;
    state.counters["vs_pillow"] = peerMs > 0 ? oursMs / peerMs : 0;
}

void BM_OursPNG(benchmark::State& state)
{
    const Peer& peer = GetPeer();
    if (!peer.ready) {
        state.SkipWithError("bench/image_decode_peer.py did not run (Pillow missing?)");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int w = 0, h = 0;
        benchmark::DoNotOptimize(ReadPNGFile(peer.png.data(), int(peer.png.size()), &w, &h, false));
        FreePNGFile();
    }
    Report(state, start, peer.pngMs);
}

void BM_OursJPEG(benchmark::State& state)
{
    const Peer& peer = GetPeer();
    if (!peer.ready) {
        state.SkipWithError("bench/image_decode_peer.py did not run (Pillow missing?)");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int w = 0, h = 0;
        unsigned char* pixels = ReadJPEGFile(peer.jpeg.data(), int(peer.jpeg.size()), &w, &h);
        benchmark::DoNotOptimize(pixels);
        FreeJPEGFile(pixels);
    }
    Report(state, start, peer.jpegMs);
}

// Pillow's measured time, shown as a row of its own.
void BM_PillowPNG(benchmark::State& state)
{
    const Peer& peer = GetPeer();
    for (auto _ : state)
        state.SetIterationTime(peer.pngMs / 1000.0);
}

void BM_PillowJPEG(benchmark::State& state)
{
    const Peer& peer = GetPeer();
    for (auto _ : state)
        state.SetIterationTime(peer.jpegMs / 1000.0);
}

}  // namespace

BENCHMARK(BM_OursPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowPNG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OursJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowJPEG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
