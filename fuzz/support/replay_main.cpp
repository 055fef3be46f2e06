// Replays seed and regression inputs through one harness without mutation, so the
// ordinary test build (no libFuzzer) runs every corpus file under the sanitizers.
// Arguments: the reader's name (its harness's file name), then files or folders; a
// folder's regular files run in name order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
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
    if (reader->initialize) reader->initialize(&argc, &argv);
    size_t count = 0;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        fs::path arg(argv[i]);
        std::vector<fs::path> files;
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(arg);
        }
        for (const fs::path& file : files) {
            ok = RunFile(*reader, file) && ok;
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return ok && count > 0 ? 0 : 1;
}
