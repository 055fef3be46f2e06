// Loading one WAV track of the player's music folder (music_wav_load: the file read into
// a buffer, copied into a fixed one, its chunks walked), as the race's step does when a
// track ends. The tracks: a 3-minute 16-bit stereo 44.1 kHz file (about
// 32 MB) and a 30-second mono 22.05 kHz one, written into the save area. The game
// is booted headless once, over SDL's silent audio driver, so the buffer sound is made
// too. The counter frames is the time in 60 Hz frames: above 1, the race hitches.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/instance.h"
#include "music/music.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "bench_paths.h"

namespace {

GameVar v_custom_buf{"custom_buf"};
GameFunc f_buffer_delete{"buffer_delete"}, f_audio_free_buffer_sound{"audio_free_buffer_sound"};

std::string Home() { return "/tmp/bench_custom_track_home_" + std::to_string(getpid()); }

bool Boot()
{
    setenv("XDG_DATA_HOME", Home().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static std::string file = TW_GAME_DATA_FILE;
    // "-runTest" passes the splash waits.
    static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), file.data(),
                           const_cast<char*>("-headless"), const_cast<char*>("-runTest"), nullptr};
    if (!Shell_Launch(5, argv)) return false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Current_Room != 1 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
        Shell_HandleEvents();
        timerFunc();
    }
    return Current_Room == 1;
}

std::string WriteWav(int seconds, int channels, int rate)
{
    const std::string path = Home() + "/pelmont/track_" + std::to_string(seconds) + ".wav";
    const uint32_t bytes = uint32_t(seconds) * uint32_t(rate) * uint32_t(channels) * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::vector<char> block(1 << 20, 0x11);
    for (uint32_t left = bytes; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, uint32_t(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
    return path;
}

// What is timed is what the step that starts the track does.
void TrackLoad(benchmark::State& state)
{
    static const bool booted = Boot();
    if (!booted) {
        state.SkipWithError("the game did not boot");
        return;
    }
    const std::string path = WriteWav(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    CInstance* self = Run_Room->m_Active.m_pFirst;
    QFRValue text;
    QFCreateString(&text, path.c_str());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QFRValue sound = Run(self, self, tws_Script_music_wav_load, text);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (sound < QFRValue(0)) {
            state.SkipWithError("the track did not load");
            break;
        }
        // The sound goes before its buffer, which cannot be deleted while a sound uses it.
        Call(self, self, f_audio_free_buffer_sound, sound);
        if (Global(v_custom_buf) >= QFRValue(0)) {
            Call(self, self, f_buffer_delete, Global(v_custom_buf));
            SetGlobal(v_custom_buf, -1);
        }
    }
    state.counters["ms"] = total / double(state.iterations());
    state.counters["frames"] = total / double(state.iterations()) / (1000.0 / 60.0);
    std::remove(path.c_str());
}

void BM_CustomTrackLoad(benchmark::State& state) { TrackLoad(state); }
BENCHMARK(BM_CustomTrackLoad)->Args({180, 2, 44100})->Args({30, 1, 22050})->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
