// Capture slots over a set of inputs the test chooses: the platform's input calls are
// wrapped at link time (suite.cmake), so a test can name several devices, reorder
// them, refuse one and feed blocks to the callbacks. Outside a test the wrappers pass
// every call to the platform.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/engine/capture.h"
#include "audio/engine/host.h"
#include "audio/engine/qfal.h"
#include "platform/os/audio_capture.h"
#include "audio_layer_support.h"

namespace {

struct FakeInput {
    AudioCaptureCallback callback = nullptr;
    void* user = nullptr;
    bool running = false;
};

struct FakeInputs {
    bool on = false;
    std::vector<std::string> names;
    std::string refused;                          // a name that fails to open
    int32_t rate = 48000;
    std::map<uint32_t, FakeInput> open;
    uint32_t next = 1;
};
FakeInputs g_fakeInputs;

std::vector<std::string> g_captureLog;
void KeepCaptureLog(int, const char* text) { g_captureLog.emplace_back(text); }

}  // namespace

extern "C" std::vector<std::string> __real__Z24AudioCapture_DeviceNamesB5cxx11v();
extern "C" uint32_t __real__Z17AudioCapture_OpenPKciPFvPvPKsiES1_PiS6_PS0_(const char*, int, AudioCaptureCallback,
                                                                            void*, int32_t*, int32_t*, const char**);
extern "C" void __real__Z18AudioCapture_Startj(uint32_t);
extern "C" void __real__Z17AudioCapture_Stopj(uint32_t);
extern "C" void __real__Z18AudioCapture_Closej(uint32_t);

extern "C" std::vector<std::string> __wrap__Z24AudioCapture_DeviceNamesB5cxx11v()
{
    if (!g_fakeInputs.on) return __real__Z24AudioCapture_DeviceNamesB5cxx11v();
    return g_fakeInputs.names;
}

extern "C" uint32_t __wrap__Z17AudioCapture_OpenPKciPFvPvPKsiES1_PiS6_PS0_(const char* name, int maxFrames,
                                                                            AudioCaptureCallback callback, void* user,
                                                                            int32_t* rate, int32_t* blockFrames,
                                                                            const char** error)
{
    if (!g_fakeInputs.on)
        return __real__Z17AudioCapture_OpenPKciPFvPvPKsiES1_PiS6_PS0_(name, maxFrames, callback, user, rate,
                                                                      blockFrames, error);
    if (g_fakeInputs.refused == name) {
        *error = "refused";
        return 0;
    }
    const uint32_t id = g_fakeInputs.next++;
    g_fakeInputs.open[id] = FakeInput{callback, user, false};
    *rate = g_fakeInputs.rate;
    *blockFrames = maxFrames;
    return id;
}

extern "C" void __wrap__Z18AudioCapture_Startj(uint32_t device)
{
    if (!g_fakeInputs.on) return __real__Z18AudioCapture_Startj(device);
    g_fakeInputs.open.at(device).running = true;
}

extern "C" void __wrap__Z17AudioCapture_Stopj(uint32_t device)
{
    if (!g_fakeInputs.on) return __real__Z17AudioCapture_Stopj(device);
    g_fakeInputs.open.at(device).running = false;
}

extern "C" void __wrap__Z18AudioCapture_Closej(uint32_t device)
{
    if (!g_fakeInputs.on) return __real__Z18AudioCapture_Closej(device);
    g_fakeInputs.open.erase(device);
}

namespace {

class CaptureSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fakeInputs = FakeInputs();
        g_fakeInputs.on = true;
        g_fakeInputs.names = {"mic", "line", "usb"};
        g_captureLog.clear();
        m_log = qfal::log::_log;
        qfal::log::init(KeepCaptureLog);
        int32_t count = 0;
        ASSERT_EQ(QFAL_InputEnumerateDevices(&count), QFAL_SUCCESS);
        ASSERT_EQ(count, 3);
    }
    void TearDown() override
    {
        Audio_CaptureShutdown();
        qfal::log::_log = m_log;
        EXPECT_TRUE(g_fakeInputs.open.empty()) << "every device opened was closed";
        g_fakeInputs = FakeInputs();
    }

    // The device at index, by name.
    static std::string Name(int32_t index)
    {
        const char* name = nullptr;
        return QFAL_InputGetInfo(index, &name) == QFAL_SUCCESS ? name : "<none>";
    }
    static int32_t IndexOf(const std::string& name)
    {
        int32_t count = 0;
        QFAL_InputGetCount(&count);
        for (int32_t i = 0; i < count; ++i)
            if (Name(i) == name) return i;
        return -1;
    }
    static int32_t Start(const std::string& name)
    {
        int32_t handle = -1;
        return QFAL_InputStart(IndexOf(name), &handle) == QFAL_SUCCESS ? handle : -1;
    }
    static int32_t ActiveSlots()
    {
        int32_t n = -1;
        QFAL_InputGetSlotCount(&n);
        return n;
    }
    // One block of frames from every running input.
    static void Feed(int frames, int16_t value)
    {
        const std::vector<int16_t> block(size_t(frames), value);
        for (auto& [id, input] : g_fakeInputs.open)
            if (input.running) input.callback(input.user, block.data(), frames);
    }
    static bool Logged(const std::string& text)
    {
        for (const std::string& line : g_captureLog)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    void (*m_log)(int, const char*) = nullptr;
};

// Indices stay while the set of names does not change, in whatever order the system
// lists them; a name added or gone replaces the list, and a repeated name counts once.
TEST_F(CaptureSlots, DeviceIndicesStayWhileTheSetOfInputsDoesNot)
{
    struct Case {
        std::vector<std::string> system;
        std::vector<std::string> listed;
    } cases[] = {
        {{"usb", "mic", "line"}, {"mic", "line", "usb"}},
        {{"line", "usb", "mic", "mic"}, {"mic", "line", "usb"}},
        {{"usb", "mic"}, {"usb", "mic"}},
        {{"line", "usb", "mic"}, {"line", "usb", "mic"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        g_fakeInputs.names = c.system;
        int32_t count = -1;
        ASSERT_EQ(QFAL_InputEnumerateDevices(&count), QFAL_SUCCESS);
        std::vector<std::string> listed;
        for (int32_t i = 0; i < count; ++i) listed.push_back(Name(i));
        EXPECT_EQ(listed, c.listed) << c.system.size() << " names";
        int32_t held = -1;
        QFAL_InputGetCount(&held);
        EXPECT_EQ(held, count);
    }
}

// Handles come from the freed ones oldest first, else the next new one; a device already
// recording is refused and makes no second slot.
TEST_F(CaptureSlots, HandlesAreReusedOldestFirst)
{
    EXPECT_EQ(Start("mic"), 0);
    EXPECT_EQ(Start("line"), 1);
    EXPECT_EQ(Start("usb"), 2);
    int32_t handle = -1;
    EXPECT_EQ(QFAL_InputStart(IndexOf("line"), &handle), QFAL_INVALID_STATE);
    EXPECT_STREQ(QFAL_GetErrorMsg(), "Audio input device is already active\n");
    EXPECT_EQ(ActiveSlots(), 3);
    EXPECT_EQ(QFAL_InputStop(1), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_InputStop(0), QFAL_SUCCESS);
    EXPECT_EQ(ActiveSlots(), 1);
    EXPECT_EQ(Start("line"), 1);                  // freed first
    EXPECT_EQ(Start("mic"), 0);
    EXPECT_EQ(ActiveSlots(), 3);
}

// Pause stops every recording slot and resume starts them again; a paused slot is not
// active, so it cannot be stopped or read until then.
TEST_F(CaptureSlots, PauseAndResumeKeepTheSlots)
{
    const int32_t mic = Start("mic"), usb = Start("usb");
    Feed(512, 100);
    int32_t size = 0;
    ASSERT_EQ(QFAL_InputGetDataSize(mic, &size), QFAL_SUCCESS);
    EXPECT_EQ(size, 342);                         // 512 frames at 48000 Hz: 171 samples
    QFAL_InputPause();
    EXPECT_EQ(ActiveSlots(), 0);
    for (const auto& [id, input] : g_fakeInputs.open) EXPECT_FALSE(input.running) << id;
    EXPECT_EQ(QFAL_InputStop(usb), QFAL_INVALID_INDEX);
    EXPECT_EQ(QFAL_InputGetDataSize(mic, &size), QFAL_INVALID_INDEX);
    QFAL_InputResume();
    EXPECT_EQ(ActiveSlots(), 2);
    Feed(512, 100);
    ASSERT_EQ(QFAL_InputGetDataSize(usb, &size), QFAL_SUCCESS);
    EXPECT_EQ(size, 2 * 342);                     // what came before the pause is kept
    std::vector<int16_t> got(171 * 2, 0);
    ASSERT_EQ(QFAL_InputGetData(usb, got.data(), int32_t(got.size() * 2)), QFAL_SUCCESS);
    for (int16_t v : got) ASSERT_EQ(v, 100);
    ASSERT_EQ(QFAL_InputGetDataSize(usb, &size), QFAL_SUCCESS);
    EXPECT_EQ(size, 0);
    // A second resume has nothing left to start.
    QFAL_InputResume();
    EXPECT_EQ(ActiveSlots(), 2);
}

// The core's capture calls: the capture device is a core device, so the core's sample
// count reaches it; closing stops it and keeps it, ready to start again; stopping
// alone does the same. An output device has nothing to record.
TEST_F(CaptureSlots, CoreCaptureCallsDriveTheDevice)
{
    g_fakeInputs.rate = 16000;                    // one sample per frame
    ALCdevice_capture* device = qfalcCaptureOpenDevice("mic", 16000, 0x1101, 32000);
    ASSERT_NE(device, nullptr);
    ALCdevice_struct* core = device;
    const auto waiting = [core] {
        int n = -1;
        qfalcGetIntegerv(core, 0x312, 1, &n);
        return n;
    };
    const auto running = [] {
        return g_fakeInputs.open.size() == 1 && g_fakeInputs.open.begin()->second.running;
    };
    qfalcCaptureStart(core);
    Feed(300, 7);
    EXPECT_EQ(waiting(), 300);
    EXPECT_EQ(qfalcCaptureCloseDevice(core), 1);
    EXPECT_FALSE(running());
    EXPECT_EQ(g_fakeInputs.open.size(), 1u) << "closing keeps the device";
    qfalcCaptureStart(core);
    EXPECT_TRUE(running());
    Feed(200, 7);
    EXPECT_EQ(waiting(), 500) << "what came before the close is kept";
    std::vector<int16_t> got(500, 0);
    qfalcCaptureSamples(core, got.data(), 500);
    EXPECT_EQ(got, std::vector<int16_t>(500, 7));
    qfalcCaptureStop(core);
    EXPECT_FALSE(running());
    delete device;
    EXPECT_TRUE(g_fakeInputs.open.empty());
    EXPECT_EQ(qfalcCaptureCloseDevice(nullptr), 0);

    ALCdevice_struct output;
    int n = -1;
    qfalcGetIntegerv(&output, 0x312, 1, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(qfalcCaptureCloseDevice(&output), 1);
}

// A device that cannot be opened still makes an active slot, which records nothing and
// says why at each size query.
TEST_F(CaptureSlots, AnInputThatFailsToOpenGivesAnEmptyActiveSlot)
{
    g_fakeInputs.refused = "line";
    const int32_t line = Start("line");
    ASSERT_EQ(line, 0);
    EXPECT_TRUE(Logged("Error: Failed to open audio input device [refused]"));
    EXPECT_TRUE(Logged("Warning: Audio input start request rejected - device has not been initialised"));
    EXPECT_EQ(ActiveSlots(), 1);
    g_captureLog.clear();
    int32_t size = -1;
    ASSERT_EQ(QFAL_InputGetDataSize(line, &size), QFAL_SUCCESS);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(Logged("Warning: Audio input data size request rejected - device is inactive"));
    EXPECT_EQ(QFAL_InputStop(line), QFAL_SUCCESS);
}

// Every entry point's refusals, with the texts they leave.
TEST_F(CaptureSlots, RefusalsGiveTheirCodesAndTexts)
{
    const int32_t mic = Start("mic");
    static int16_t data[4];
    static const char* name;
    static int32_t out;
    const char* const nullArgument = "A given parameter was nullptr\n";
    const char* const noIndex = "Index did not map to an existing audio input device\n";
    const char* const noStart = "Index does not map to an existing audio input device\n";
    const char* const noHandle = "Handle did not map to an active audio input\n";
    const char* const odd = "Requested audio input data size must be a multiple of 2\n";
    struct Case {
        const char* what;
        std::function<qfal_result_t()> call;
        qfal_result_t code;
        const char* text;
    } cases[] = {
        {"enumerate into null", [] { return QFAL_InputEnumerateDevices(nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"count into null", [] { return QFAL_InputGetCount(nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"info into null", [] { return QFAL_InputGetInfo(0, nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"info past the list", [] { return QFAL_InputGetInfo(3, &name); }, QFAL_INVALID_INDEX, noIndex},
        {"info below it", [] { return QFAL_InputGetInfo(-1, &name); }, QFAL_INVALID_INDEX, noIndex},
        {"start into null", [] { return QFAL_InputStart(0, nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"start past the list", [] { return QFAL_InputStart(3, &out); }, QFAL_INVALID_INDEX, noStart},
        {"stop an unknown handle", [] { return QFAL_InputStop(7); }, QFAL_INVALID_INDEX, noHandle},
        {"slot count into null", [] { return QFAL_InputGetSlotCount(nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"size into null", [&] { return QFAL_InputGetDataSize(mic, nullptr); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"size of an unknown handle", [] { return QFAL_InputGetDataSize(7, &out); }, QFAL_INVALID_INDEX, noHandle},
        {"data into null", [&] { return QFAL_InputGetData(mic, nullptr, 2); }, QFAL_NULL_ARGUMENT, nullArgument},
        {"data below 0", [&] { return QFAL_InputGetData(mic, data, -2); }, QFAL_INVALID_VALUE,
         "Requested audio input data size cannot be less than 0\n"},
        {"odd data size", [&] { return QFAL_InputGetData(mic, data, 3); }, QFAL_INVALID_VALUE, odd},
        // The size is checked before the handle.
        {"odd size of an unknown handle", [] { return QFAL_InputGetData(7, data, 3); }, QFAL_INVALID_VALUE, odd},
        {"data of an unknown handle", [] { return QFAL_InputGetData(7, data, 2); }, QFAL_INVALID_INDEX, noHandle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_STREQ(QFAL_GetErrorMsg(), c.text) << c.what;
    }
    EXPECT_EQ(ActiveSlots(), 1);                  // nothing refused made or lost a slot
}

// The tick's recording events over the fake inputs, with the audio layer started.
class RecordingEvents : public audiotest::AudioLayerTest {
protected:
    void SetUp() override
    {
        audiotest::AudioLayerTest::SetUp();
        g_fakeInputs = FakeInputs();
        g_fakeInputs.on = true;
        g_fakeInputs.names = {"mic", "line"};
        Start();
        int32_t count = 0;
        ASSERT_EQ(QFAL_InputEnumerateDevices(&count), QFAL_SUCCESS);
        ASSERT_EQ(count, 2);
    }
    void TearDown() override
    {
        Audio_CaptureShutdown();
        audiotest::AudioLayerTest::TearDown();
        g_fakeInputs = FakeInputs();
    }
    static int32_t StartInput(int32_t index)
    {
        int32_t handle = -1;
        return QFAL_InputStart(index, &handle) == QFAL_SUCCESS ? handle : -1;
    }
};

// Every recording still going gets its event, whichever one stopped before it: handles
// are reused oldest first, so once an older recording has stopped the live ones are
// no longer the handles below the count of active ones.
TEST_F(RecordingEvents, EveryActiveRecordingIsServedWhicheverStopped)
{
    const struct {
        int32_t stopped;                          // the handle stopped of the two
        const char* served;                       // the channel_index the event names
    } cases[] = {
        {0, "1"},
        {1, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopped);
        ASSERT_EQ(StartInput(0), 0);
        ASSERT_EQ(StartInput(1), 1);
        ASSERT_EQ(QFAL_InputStop(c.stopped), QFAL_SUCCESS);
        const std::vector<int16_t> block(512, 100);
        for (auto& [id, input] : g_fakeInputs.open)
            if (input.running) input.callback(input.user, block.data(), 512);
        audiotest::TakePostedEvents();
        Audio_TickInputs();
        std::vector<std::string> served;
        for (const audiotest::PostedEvent& e : audiotest::TakePostedEvents())
            if (e.number == EVENT_ASYNC_AUDIO_RECORDING) served.push_back(e.values.at("channel_index"));
        EXPECT_EQ(served, std::vector<std::string>{c.served});
        ASSERT_EQ(QFAL_InputStop(c.stopped == 0 ? 1 : 0), QFAL_SUCCESS);
    }
}

}  // namespace
