// Writing the settings file "pelmont.ini": the booted game's save_store (every persisted
// global through the INI built-ins, then the runtime's whole-file replace through a
// temporary file, fsync and rename), against writing the same bytes to the same folder
// with fopen, fwrite and fclose. save_store runs on many events of a race (up to once a
// second), so its time must stay far below a frame (16.7 ms at 60 steps a second): the
// counter frame_share is the mean time as a share of one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "peer_ratio.h"
#include "persist/persist.h"
#include "support/game_boot.h"
#include "bench_paths.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

const std::string& SaveArea()
{
    static const std::string root = [] {
        const std::string home = "/tmp/bench_save_store_" + std::to_string(getpid());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        static const std::string folder = home;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return home + "/pelmont/";
    }();
    return root;
}

CInstance* Game()
{
    static CInstance* self = [] {
        SaveArea();
        if (!BootGame(TW_GAME_DATA_FILE)) return static_cast<CInstance*>(nullptr);
        return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr;
    }();
    return self;
}

void SaveStore(benchmark::State& state, bool game)
{
    CInstance* self = Game();
    if (self == nullptr) {
        state.SkipWithError("the game did not boot");
        return;
    }
    Run(self, self, tws_Script_save_store);
    std::ifstream in(SaveArea() + "pelmont.ini", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string peerPath = SaveArea() + "pelmont_fwrite.ini";
    for (auto _ : state) {
        if (game) {
            Run(self, self, tws_Script_save_store);
        } else {
            FILE* f = std::fopen(peerPath.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}

void BM_SaveStore_Game(benchmark::State& state) { SaveStore(state, true); }
void BM_SaveStore_Fwrite(benchmark::State& state) { SaveStore(state, false); }

BENCHMARK(BM_SaveStore_Game)->Name("BM_SaveStore/Game")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveStore_Fwrite)->Name("BM_SaveStore/Fwrite")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/Fwrite"})
