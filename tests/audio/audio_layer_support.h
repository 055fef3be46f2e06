// The runner's audio layer started on SDL's dummy output for a test, the asynchronous
// events it queued, and script buffers to feed it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/engine/qfal.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace audiotest {

// One queued asynchronous event: its number and its map's values as texts (numbers
// in %g).
struct PostedEvent {
    int number = -1;
    std::map<std::string, std::string> values;
};

// Takes every queued event off the request list, in order, and frees it with its map.
std::vector<PostedEvent> TakePostedEvents();

// A fixed-format script buffer of the bytes with the used size given (-1: all).
int MakeScriptBuffer(const std::vector<uint8_t>& bytes, int usedSize = -1, int format = 0);

// The layer switched on and started (or left off with noAudio), with the engine's hooks
// put back and the layer's state cleared afterwards. Errors and warnings are captured.
class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the layer; a test that wants it off or unstarted does not call this.
    void Start();
    // Registers an asset in group 0 over a WAV block the fixture keeps, once started; its index.
    int32_t AddWavAsset(const std::vector<uint8_t>& wav, const char* name = nullptr);
    std::string Warnings() { return OutputCapture::Text(); }

    ErrorCapture errors;
    std::vector<std::vector<uint8_t>> blocks;
    int assets = 0;
};

}  // namespace audiotest
