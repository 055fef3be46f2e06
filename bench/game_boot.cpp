// Booting the game: the runner started headless and silent on the built data file until
// the title room's first step has run, against the same start on an empty game file (one
// empty room) until that room's first step. Each start runs in a fresh child process,
// whose wall time from launch to the step is the iteration's time; the counter
// floor_ratio is the game's mean over the empty file's.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "bench_paths.h"

namespace {

const std::string& EmptyGameFile()
{
    static const std::string path = [] {
        gamedata::Game game;
        game.name = "Empty";
        gamedata::Room room;
        room.name = "rm_empty";
        room.width = 320;
        room.height = 224;
        game.rooms.push_back(room);
        const std::string file = "/tmp/bench_game_boot_empty_" + std::to_string(getpid()) + ".ios";
        gamedata::WriteGameFile(game, file);
        return file;
    }();
    return path;
}

// Boots in a child and returns its wall time to the target room's first step, seconds
// (negative when the room was never reached).
double BootSeconds(const std::string& gameFile, int targetRoom)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        const std::string home = "/tmp/bench_game_boot_home_" + std::to_string(getpid());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        std::freopen("/dev/null", "w", stdout);
        const auto start = std::chrono::steady_clock::now();
        static std::string file = gameFile;
        // "-runTest" passes the splash waits, which are no part of the boot's work.
        static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), file.data(),
                               const_cast<char*>("-headless"), const_cast<char*>("-noaudio"),
                               const_cast<char*>("-runTest"), nullptr};
        double seconds = -1;
        if (Shell_Launch(6, argv)) {
            const auto limit = start + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
                const bool inRoom = Current_Room == targetRoom && Run_Room != nullptr;
                Shell_HandleEvents();
                timerFunc();
                if (inRoom) {
                    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    break;
                }
            }
        }
        (void)!write(pipe_fds[1], &seconds, sizeof seconds);
        std::system(("rm -rf " + home).c_str());
        _exit(0);
    }
    close(pipe_fds[1]);
    double seconds = -1;
    if (read(pipe_fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    return seconds;
}

double g_emptyMean = 0;

void Boot(benchmark::State& state, const std::string& file, int room, bool floor)
{
    double total = 0;
    for (auto _ : state) {
        const double seconds = BootSeconds(file, room);
        if (seconds < 0) {
            state.SkipWithError("the room was never reached");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double mean = total / double(state.iterations());
    if (floor) {
        g_emptyMean = mean;
    } else if (g_emptyMean > 0) {
        state.counters["floor_ratio"] = mean / g_emptyMean;
    }
    state.counters["seconds"] = mean;
}

void BM_EmptyGameFile(benchmark::State& state) { Boot(state, EmptyGameFile(), 0, true); }
void BM_GameToTitle(benchmark::State& state) { Boot(state, TW_GAME_DATA_FILE, 1, false); }

}  // namespace

BENCHMARK(BM_EmptyGameFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameToTitle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
