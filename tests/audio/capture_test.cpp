// Capture: the conversion to 16000 Hz against a decimator written in Python from
// the description (tests/data/audio/make_capture_cases.py), whole samples in the
// ring, and a whole recording through SDL's "disk" capture driver fed a sox file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/capture.h"
#include "audio/engine/qfal.h"

#include "data/audio/capture_cases.inc"
#include "support/suite_paths.h"

namespace {

// The step is how many input frames pass per 16000 Hz output sample, in fixed point with 14
// fraction bits: 16000 Hz gives 16384 (one frame), 48000 Hz gives 49152 (three), and 44100 Hz
// truncates to 45158.
int32_t Step(int rate) { return static_cast<int32_t>(static_cast<double>(rate) / 16000 * 16384); }

TEST(Capture, BlocksConvertToTheExpectedNumberOfSamples)
{
    for (const CaptureCount& c : kCaptureCounts) {
        // A flat full-scale block has a known answer whatever the conversion's weights are, so a
        // rounding loss or an overflow shows up as a value other than 32767.
        std::vector<int16_t> in(static_cast<size_t>(c.frames), 32767), out(4096, 0);
        int n = CaptureDecimate(in.data(), c.frames, Step(c.rate), out.data(), int(out.size()));
        EXPECT_EQ(n, c.samples) << c.rate << " Hz, " << c.frames << " frames";
        for (int i = 0; i < n; ++i) ASSERT_EQ(out[size_t(i)], 32767) << "full scale stays full scale";
        // The negative rail needs its own pass: its magnitude is one larger, so a clamp at -32767
        // would pass the check above and fail here.
        std::vector<int16_t> low(static_cast<size_t>(c.frames), -32768);
        n = CaptureDecimate(low.data(), c.frames, Step(c.rate), out.data(), int(out.size()));
        for (int i = 0; i < n; ++i) ASSERT_EQ(out[size_t(i)], -32768);
        // The output never passes its capacity, whatever the block.
        EXPECT_EQ(CaptureDecimate(in.data(), c.frames, Step(c.rate), out.data(), 7), std::min(7, c.samples));
    }
    // With no frames the count is 0 even though both pointers are null.
    EXPECT_EQ(CaptureDecimate(nullptr, 0, Step(48000), nullptr, 10), 0);
}

TEST(Capture, TheRingKeepsWholeSamples)
{
    QFRingBuffer ring(32000);
    std::vector<uint8_t> bytes(40000, 0x5A);
    // An odd byte count, written in units of 1, leaves the ring misaligned for the two-byte write
    // that follows.
    EXPECT_EQ(ring.Write(bytes.data(), 31997, 1), 31997u);
    EXPECT_EQ(ring.Write(bytes.data(), 4, 2), 2u) << "two of the three free bytes: one whole sample";
    EXPECT_EQ(ring.LengthUsed(), 31999u);
    std::vector<uint8_t> out(40000);
    EXPECT_EQ(ring.Read(out.data(), 40000), 31999u);
    // Nobody reading: whole samples level off at 31998 bytes.
    QFRingBuffer full(32000);
    // 93 writes make 31806 bytes; the 94th adds 192 rather than the remaining 194, so the ring
    // stops short of its full 32000, and later writes add nothing.
    for (int i = 0; i < 100; ++i) full.Write(bytes.data(), 342, 2);
    EXPECT_EQ(full.LengthUsed(), 31998u);
}

TEST(Capture, RecordsFromSdlsDiskDriver)
{
    const std::string input = std::string(TW_TEST_DATA) + "/audio/capture_in.raw";
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string before = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);

    int32_t count = 0;
    ASSERT_EQ(QFAL_InputEnumerateDevices(&count), QFAL_SUCCESS);
    ASSERT_GE(count, 1);
    const char* name = nullptr;
    EXPECT_EQ(QFAL_InputGetInfo(0, &name), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_InputGetInfo(count, &name), QFAL_INVALID_INDEX);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Index did not map to an existing audio input device\n");
    int32_t handle = -1;
    EXPECT_EQ(QFAL_InputStart(count, &handle), QFAL_INVALID_INDEX);
    // The start call's text says "does not" where the info call's says "did not"; the two are
    // separate strings.
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Index does not map to an existing audio input device\n");

    ASSERT_EQ(QFAL_InputStart(0, &handle), QFAL_SUCCESS);
    int32_t again = -1;
    // The refused start must not add a slot, which the count of 1 further down confirms.
    EXPECT_EQ(QFAL_InputStart(0, &again), QFAL_INVALID_STATE);
    const int32_t wanted = int32_t(sizeof(kCaptureExpected));
    int32_t size = 0;
    // Blocks arrive while the test sleeps, so it polls for up to 300 waits of 10 ms, about three
    // seconds, and stops early once enough bytes are held.
    for (int i = 0; i < 300 && size < wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(QFAL_InputGetDataSize(handle, &size), QFAL_SUCCESS);
    }
    ASSERT_GE(size, wanted);
    std::vector<int16_t> got(std::size(kCaptureExpected), 0);
    // The three refused reads must consume nothing, because the full read after them still has to
    // begin at the first expected sample.
    EXPECT_EQ(QFAL_InputGetData(handle, got.data(), 3), QFAL_INVALID_VALUE);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Requested audio input data size must be a multiple of 2\n");
    EXPECT_EQ(QFAL_InputGetData(handle, got.data(), -2), QFAL_INVALID_VALUE);
    EXPECT_EQ(QFAL_InputGetData(handle, nullptr, 2), QFAL_NULL_ARGUMENT);
    ASSERT_EQ(QFAL_InputGetData(handle, got.data(), wanted), QFAL_SUCCESS);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], kCaptureExpected[i]) << "sample " << i;

    int32_t slots = 0;
    QFAL_InputGetSlotCount(&slots);
    EXPECT_EQ(slots, 1);
    QFAL_InputPause();
    EXPECT_EQ(QFAL_InputStop(handle), QFAL_INVALID_INDEX) << "a paused slot is not active";
    QFAL_InputResume();
    EXPECT_EQ(QFAL_InputStop(handle), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_InputStop(handle), QFAL_INVALID_INDEX);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Handle did not map to an active audio input\n");
    int32_t reused = -1;
    ASSERT_EQ(QFAL_InputStart(0, &reused), QFAL_SUCCESS);
    EXPECT_EQ(reused, handle) << "a freed handle is taken again";
    EXPECT_EQ(QFAL_InputStop(reused), QFAL_SUCCESS);

    setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILEIN");
}

} // namespace
