// Replays seed and regression inputs through one harness without mutation, so the
// ordinary test build (no libFuzzer) runs every corpus file under the sanitizers.
// Arguments: the reader's name (its harness's file name), then "--repeat N" to run
// every input N times over (for the checks that look across inputs), then files or
// folders; a folder's regular files run in name order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/replay_readers.h"

namespace fs = std::filesystem;

static bool RunFile(const fuzz::ReplayReader& reader, const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so reads past its end are caught.
    std::vector<uint8_t> exact(bytes);
    reader.testOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

static const fuzz::ReplayReader* FindReader(const char* name)
{
    for (size_t i = 0; i < fuzz::kReplayReaderCount; ++i)
        if (std::strcmp(fuzz::kReplayReaders[i].name, name) == 0) return &fuzz::kReplayReaders[i];
    return nullptr;
}

int main(int argc, char** argv)
{
    const fuzz::ReplayReader* reader = argc > 1 ? FindReader(argv[1]) : nullptr;
    if (!reader) {
        std::fprintf(stderr, "usage: %s <reader> <file or folder>...; readers:", argv[0]);
        for (size_t i = 0; i < fuzz::kReplayReaderCount; ++i) std::fprintf(stderr, " %s", fuzz::kReplayReaders[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int first = 2;
    long repeat = 1;
    if (argc > 3 && std::strcmp(argv[2], "--repeat") == 0) {
        repeat = std::strtol(argv[3], nullptr, 10);
        first = 4;
    }
    if (reader->initialize) reader->initialize(&argc, &argv);
    std::vector<fs::path> files;
    for (int i = first; i < argc; ++i) {
        fs::path arg(argv[i]);
        if (!fs::is_directory(arg)) {
            files.push_back(arg);
            continue;
        }
        std::vector<fs::path> inFolder;
        for (const auto& entry : fs::directory_iterator(arg))
            if (entry.is_regular_file()) inFolder.push_back(entry.path());
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    size_t count = 0;
    bool ok = true;
    for (long round = 0; round < repeat; ++round) {
        for (const fs::path& file : files) {
            ok = RunFile(*reader, file) && ok;
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return ok && count > 0 ? 0 : 1;
}
