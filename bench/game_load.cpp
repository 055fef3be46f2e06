// Loading a game data file: both chunk walks over a file of 2,000 sprites, 500
// objects, 200 rooms and 10,000 code entries (made by the game-data writer), against
// its floor, reading the same file into memory. The walk's counter floor_ratio is its
// time over the floor's, both per load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "gfx/texture_table.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/language_manager.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/tag_manager.h"
#include "script/code_entry.h"
#include "script/script_main.h"

namespace {

// Builds the file on the first call and returns the same path afterwards, since the static's
// initialiser runs once. Both benchmarks call it before their loops, so writing the file is never
// timed. The process id in the name keeps two runs at the same time from sharing a file.
const std::string& GameFile()
{
    static const std::string path = [] {
        gamedata::Game game;
        game.name = "BenchGame";
        for (int i = 0; i < 2000; ++i) {
            gamedata::Sprite sprite;
            sprite.name = "spr_" + std::to_string(i);
            gamedata::Image frame(4, 4);
            // Every byte of a frame gets the same value, wrapped to eight bits: 255 for sprite 0,
            // 262 - 256 = 6 for sprite 1. The pattern repeats every 256 sprites.
            for (auto& byte : frame.rgba) byte = uint8_t(i * 7 + 255);
            sprite.frames.push_back(frame);
            sprite.tags = {"bench"};
            game.sprites.push_back(sprite);
        }
        for (int i = 0; i < 500; ++i) {
            gamedata::Object object;
            object.name = "obj_" + std::to_string(i);
            object.sprite = "spr_" + std::to_string(i);
            // Halving the index makes a tree whose parents always precede their children, so no
            // cycle can arise. The longest chain runs from obj_499 through 249, 124, 62, 31, 15,
            // 7, 3 and 1 to obj_0.
            if (i > 0) object.parent = "obj_" + std::to_string(i / 2);
            gamedata::Event create;
            create.type = 0;
            object.events.push_back(create);
            game.objects.push_back(object);
        }
        for (int i = 0; i < 200; ++i) {
            gamedata::Room room;
            room.name = "rm_" + std::to_string(i);
            gamedata::Layer layer;
            layer.name = "Instances";
            room.layers.push_back(layer);
            for (int k = 0; k < 20; ++k) {
                gamedata::Instance instance;
                // Rooms take consecutive runs of 20 objects: room 24 uses obj_480 to obj_499, and
                // room 25 starts again at obj_0. The 4,000 instances thus use each object eight
                // times.
                instance.object = "obj_" + std::to_string((i * 20 + k) % 500);
                room.instances.push_back(instance);
            }
            game.rooms.push_back(room);
        }
        for (int i = 0; i < 10000; ++i) game.code.push_back("tws_Script_bench_" + std::to_string(i));
        const std::string file = "/tmp/bench_game_load_" + std::to_string(::getpid()) + ".ios";
        gamedata::WriteGameFile(game, file);
        return file;
    }();
    return path;
}

// Takes the size from the end position, then reads everything in one call. A file that can't be
// opened or a short read gives an empty vector, so callers never see partial contents.
std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    return bytes;
}

void Unload()
{
    GR_Texture_Free_All();                        // while their sources are known to lie in the file
    FINALIZE_Runner_Form();
    CTagManager::Clean();
    CLangMan::Clean();
    Option_Init();
    Script_Init();
}

// Averages 20 reads, so that one slow read weighs less in the divisor of floor_ratio.
double FloorSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    constexpr int kReads = 20;
    for (int i = 0; i < kReads; ++i) benchmark::DoNotOptimize(ReadWhole(path).data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReads;
}

void BM_ReadGameFile(benchmark::State& state)
{
    const std::string& path = GameFile();
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes = ReadWhole(path);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_ReadGameFile)->Unit(benchmark::kMillisecond);

void BM_ReadAndWalkGameFile(benchmark::State& state)
{
    const std::string& path = GameFile();
    g_fQFC = true;
    const double floor = FloorSeconds(path);
    double total = 0;
    int64_t loads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The read belongs to the measured load, so a ratio of 1 would mean that the walks add
        // nothing to it.
        std::vector<uint8_t> bytes = ReadWhole(path);
        // The second walk runs only if the first succeeds.
        const bool ok = GetResolution(bytes.data(), uint32_t(bytes.size())) &&
                        LoadGameData(bytes.data(), uint32_t(bytes.size()));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loads;
        if (!ok) state.SkipWithError(GameData_LastError());
        state.PauseTiming();
        // Must run inside the loop body, while bytes still holds the file that the loaded textures
        // may point into. The vector is freed only at the closing brace.
        Unload();
        state.ResumeTiming();
    }
    // With 100 loads taking 3 s in total and a floor of 0.01 s, this gives 0.03 / 0.01 = 3.
    // Unloading is left out, because total is added up before it.
    state.counters["floor_ratio"] = loads > 0 ? (total / double(loads)) / floor : 0.0;
}
BENCHMARK(BM_ReadAndWalkGameFile)->Unit(benchmark::kMillisecond);

}  // namespace
