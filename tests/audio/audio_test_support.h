// Shared pieces of the audio engine's tests: an engine started on SDL's dummy
// output and paused, so that tests mix periods themselves on a device of their
// own; captured log lines; WAV images; and reference files made by sox, oggenc
// and oggdec (tests that need them skip when the tools are missing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/qfal.h"

namespace audiotest {

// Log lines the engine wrote since the last Clear.
class LogCapture {
public:
    static void Install();
    static void Clear();
    static std::vector<std::string> Lines();
    static bool Contains(const std::string& text);
};

// An in-memory WAV file image.
std::vector<uint8_t> MakeWav(int channels, int bits, int rate, const std::vector<int>& samples,
                             bool listChunkFirst = false, int formatTag = 1);
// A sample-data block: u32 length followed by the bytes.
std::vector<uint8_t> MakeBlock(const std::vector<uint8_t>& bytes);

bool ToolAvailable(const char* tool);
// Runs a shell command; false when it failed.
bool RunTool(const std::string& command);
std::vector<uint8_t> ReadFile(const std::string& path);
std::string TempDir();                            // one folder per test program

// The engine, started and paused; tests render on `device` (48 kHz stereo float).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Mixes `frames` frames on the test device and advances the sources.
    std::vector<float> Render(int frames);
    // An asset of the given kind in group 0 over the block (kept alive by the test).
    int32_t AddAsset(const std::vector<uint8_t>& block, int kind = 0, float duration = -1.0f,
                     const char* name = nullptr);
    uint32_t Play(int32_t sound, double priority = 0.0, bool loop = false, double gain = 1.0);

    ALCdevice_struct device;
    std::vector<std::vector<uint8_t>> blocks;
    int nextIndex = 0;
};

QFAL_PlaybackProperties DefaultRequest(int32_t sound);

} // namespace audiotest
