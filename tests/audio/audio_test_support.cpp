// Shared pieces of the audio engine's tests (see audio_test_support.h).
#include "audio_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "audio/engine/engine.h"
#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"
#include "support/temp_folder.h"

namespace audiotest {

namespace {

// The lock guards every access to the captured lines, so the engine may log from one thread while
// a test reads or clears on another.
std::mutex s_logLock;
std::vector<std::string> s_log;

void CaptureLog(int, const char* text)
{
    std::lock_guard<std::mutex> guard(s_logLock);
    s_log.emplace_back(text);
}

// Low byte first, as WAV needs: 0x1234 is stored as 34 12. Higher bits are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// The tag must have at least four characters; exactly four are copied, without the terminating
// null.
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

} // namespace

void LogCapture::Install()
{
    qfal_log_fns_t fns = {CaptureLog};
    QFAL_SetLogFunctions(&fns);
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> guard(s_logLock);
    s_log.clear();
}

// The lines are returned as a copy, so the caller can go through them without the lock while new
// ones arrive.
std::vector<std::string> LogCapture::Lines()
{
    std::lock_guard<std::mutex> guard(s_logLock);
    return s_log;
}

bool LogCapture::Contains(const std::string& text)
{
    std::lock_guard<std::mutex> guard(s_logLock);
    for (const auto& line : s_log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::vector<uint8_t> MakeWav(int channels, int bits, int rate, const std::vector<int>& samples, bool listChunkFirst,
                             int formatTag)
{
    // The sample body is built first because its byte count is needed in the data chunk's header.
    std::vector<uint8_t> data;
    for (int s : samples) {
        // Eight-bit WAV samples are unsigned, so silence is 128 and callers pass 0 to 255. For any
        // other depth each sample is written as signed 16 bits, -1 becoming FF FF.
        if (bits == 8) data.push_back(static_cast<uint8_t>(s));
        else Put16(data, static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    std::vector<uint8_t> v;
    PutTag(v, "RIFF");
    // A placeholder, filled in once the full length is known.
    Put32(v, 0);
    PutTag(v, "WAVE");
    if (listChunkFirst) {
        PutTag(v, "LIST");
        // The size counts the five body bytes and not the pad, so a reader that ignores padding
        // would look for the next chunk one byte early.
        Put32(v, 5);
        v.insert(v.end(), {'I', 'N', 'F', 'O', 'x', 0});  // odd body plus its pad byte
    }
    PutTag(v, "fmt ");
    Put32(v, 16);
    Put16(v, static_cast<uint32_t>(formatTag));
    Put16(v, static_cast<uint32_t>(channels));
    Put32(v, static_cast<uint32_t>(rate));
    // Bytes per second: 48000 Hz, stereo, 16 bits gives 192000, and the frame size after it is 4.
    Put32(v, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(v, static_cast<uint32_t>(channels * bits / 8));
    Put16(v, static_cast<uint32_t>(bits));
    PutTag(v, "data");
    Put32(v, static_cast<uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    // Chunks start on even offsets, so an odd body gets a pad byte that the data size above leaves
    // out.
    if (data.size() & 1) v.push_back(0);
    // The RIFF size leaves out its own tag and size field. Four mono 16-bit samples make 44 + 8 =
    // 52 bytes, so 44 is stored.
    uint32_t riff = static_cast<uint32_t>(v.size() - 8);
    std::memcpy(&v[4], &riff, 4);
    return v;
}

std::vector<uint8_t> MakeBlock(const std::vector<uint8_t>& bytes)
{
    // Three bytes of input give a block of seven; empty input gives just the zero length.
    std::vector<uint8_t> block(4 + bytes.size());
    uint32_t n = static_cast<uint32_t>(bytes.size());
    std::memcpy(block.data(), &n, 4);
    std::memcpy(block.data() + 4, bytes.data(), bytes.size());
    return block;
}

bool ToolAvailable(const char* tool)
{
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    // The shell's "command -v" exits with 0 only when it finds the tool.
    return std::system(command.c_str()) == 0;
}

bool RunTool(const std::string& command)
{
    std::string quiet = command + " >/dev/null 2>&1";
    return std::system(quiet.c_str()) == 0;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempDir()
{
    // Created on the first call and then shared, so tests in one program must use different file
    // names or accept overwriting.
    static std::string dir = ProcessTempFolder("audio_tests_");
    return dir;
}

QFAL_PlaybackProperties DefaultRequest(int32_t sound)
{
    // Zeroes whatever is not set below; the fields after it include those whose neutral value is
    // not zero, such as gain and pitch.
    QFAL_PlaybackProperties r{};
    r.kind = 0;
    r.sound = sound;
    r.priority = 0;
    r.loop = false;
    r.gain = 1;
    r.offset = -1;
    r.pitch = 1;
    r.listenerMask = 1;
    r.falloffFactor = 1;
    r.emitter = -1;
    return r;
}

void EngineTest::SetUp()
{
    // Must be set before the engine starts, since SDL reads it when it picks its audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture::Install();
    QFAL_Init();
    // Paused so that the engine's own output does not mix alongside Render and move the sources
    // between a test's steps.
    QFAL_DevicePause();
    device.format = AL_FORMAT_STEREO_FLOAT32;
    device.frequency = 48000;
    device.initPanning();
    device.needsResync = false;
    // This clock is global and would otherwise carry over from the test before.
    g_audioTimestamp = 0;
    // Comes last, so start-up lines do not count as a test's own output.
    LogCapture::Clear();
}

void EngineTest::TearDown()
{
    // The engine stops before the log functions are removed, so shutdown messages still reach the
    // capture.
    QFAL_Quit();
    QFAL_SetLogFunctions(nullptr);
}

std::vector<float> EngineTest::Render(int frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * device.numChannels);
    g_mixerTimestamp = 0;
    aluMixData(&device, out.data(), frames, true);
    // Without this step the next call would mix the same stretch of each source again.
    aluAdvanceSource(&device, frames);
    return out;
}

int32_t EngineTest::AddAsset(const std::vector<uint8_t>& bytes, int kind, float duration, const char* name)
{
    // The engine is given a pointer into this block. When the outer vector grows it moves the
    // inner vectors, whose bytes stay where they are, so earlier pointers remain valid.
    blocks.push_back(MakeBlock(bytes));
    // Has to live until the asset is created, because the record only points at the text.
    std::string fallback = "snd_" + std::to_string(nextIndex);
    QFAL_Asset record{};
    record.name = name ? name : fallback.c_str();
    record.kind = kind;
    record.gain = 1.0f;
    record.group = 0;
    // The first asset is "snd_0" with index 0, the next "snd_1" with index 1. The same number
    // selects the asset when its data is loaded below.
    record.indexInGroup = nextIndex++;
    record.duration = duration;
    int32_t index = -1;
    EXPECT_EQ(QFAL_AudioCreate(&record, &index), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_WADLoadAssetAudioData(0, record.indexInGroup, blocks.back().data()), QFAL_SUCCESS);
    if (cAudio_Sound* asset = Audio_GetSound(index)) asset->Prepare();
    return index;
}

uint32_t EngineTest::Play(int32_t sound, double priority, bool loop, double gain)
{
    QFAL_PlaybackProperties r = DefaultRequest(sound);
    r.priority = priority;
    r.loop = loop;
    r.gain = gain;
    uint32_t voice = 0;
    EXPECT_EQ(QFAL_AudioPlay(&r, &voice), QFAL_SUCCESS);
    return voice;
}

} // namespace audiotest
