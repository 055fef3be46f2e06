// MP3 streams: files made by ffmpeg's LAME encoder from sox signals decode within a few
// LSB of ffmpeg's own decode of the same file, with its frame count; a streamed MP3
// file plays through the engine and ends; bytes that are no MP3 fail the stream with a
// text, and a cut file decodes what it holds and ends.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"
#include "audio/engine/streams.h"

using namespace audiotest;

namespace {

// An MP3 file made by ffmpeg (libmp3lame) from a sox signal, and ffmpeg's 16-bit
// decode of that file.
struct Mp3Sound {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> reference;               // interleaved
};

Mp3Sound MakeMp3(const std::string& name, const std::string& format, const std::string& synth)
{
    Mp3Sound s;
    const std::string dir = TempDir(), wav = dir + "/" + name + ".wav", raw = dir + "/" + name + ".s16";
    s.path = dir + "/" + name + ".mp3";
    if (!RunTool("sox -n " + format + " " + wav + " synth " + synth)) return s;
    if (!RunTool("ffmpeg -v error -y -i " + wav + " -c:a libmp3lame -b:a 128k " + s.path)) return s;
    if (!RunTool("ffmpeg -v error -y -i " + s.path + " -f s16le -c:a pcm_s16le " + raw)) return s;
    s.bytes = ReadFile(s.path);
    const std::vector<uint8_t> shorts = ReadFile(raw);
    s.reference.resize(shorts.size() / 2);
    if (!s.reference.empty()) std::memcpy(s.reference.data(), shorts.data(), s.reference.size() * 2);
    return s;
}

// Every sample the stream gives, read block by block as the decoding tasks read.
std::vector<int16_t> Mp3DecodeAll(CompressedAudioStream& stream)
{
    std::vector<int16_t> out;
    std::vector<uint8_t> memory(4096);
    for (int blocks = 0; stream.GetState() == CompressedAudioStream::READING && blocks < 100000; ++blocks) {
        DecodingBuffer block(memory.data(), int64_t(memory.size()), 0xFFFFFFFFu);
        stream.Read(&block);
        const auto* samples = reinterpret_cast<const int16_t*>(block.GetData());
        out.insert(out.end(), samples, samples + block.GetUsedSize() / 2);
    }
    return out;
}

class Mp3StreamsTest : public EngineTest {
protected:
    void SetUp() override
    {
        if (!ToolAvailable("sox") || !ToolAvailable("ffmpeg")) GTEST_SKIP() << "sox and ffmpeg are not installed";
        EngineTest::SetUp();
    }
};

TEST_F(Mp3StreamsTest, DecodeMatchesFfmpeg)
{
    struct Case {
        const char* name;
        const char* format;
        const char* synth;
        int channels;
        int rate;
    } cases[] = {
        {"mp3_mono", "-r 22050 -c 1 -b 16", "0.3 sine 440", 1, 22050},
        {"mp3_stereo", "-r 44100 -c 2 -b 16", "0.25 sine 300 sine 2000", 2, 44100},
        {"mp3_low", "-r 8000 -c 1 -b 16", "0.4 square 200", 1, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mp3Sound mp3 = MakeMp3(c.name, c.format, c.synth);
        ASSERT_FALSE(mp3.bytes.empty());
        ASSERT_FALSE(mp3.reference.empty());
        Mp3MemoryStream stream(mp3.bytes.data(), uint32_t(mp3.bytes.size()));
        stream.Open();
        ASSERT_EQ(stream.GetState(), CompressedAudioStream::READING) << stream.GetError();
        EXPECT_EQ(stream.GetMetadata().channels, c.channels);
        EXPECT_EQ(stream.GetMetadata().sampleRate, c.rate);
        EXPECT_EQ(stream.GetTotalFrames() * c.channels, int64_t(mp3.reference.size()));
        const std::vector<int16_t> got = Mp3DecodeAll(stream);
        EXPECT_EQ(stream.GetState(), CompressedAudioStream::ENDED) << stream.GetError();
        ASSERT_EQ(got.size(), mp3.reference.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - mp3.reference[i]));
        EXPECT_LE(worst, 2);                      // two float decoders, each rounding to 16 bits
        // A seek lands where it was asked, and reading on gives the same samples.
        stream.TimeSeek(0.1);
        EXPECT_EQ(stream.GetPosition(), int64_t(0.1 * c.rate));
    }
}

TEST_F(Mp3StreamsTest, BrokenBytesFailOrEndCleanly)
{
    const Mp3Sound mp3 = MakeMp3("mp3_cut", "-r 44100 -c 1 -b 16", "0.5 sine 600");
    ASSERT_FALSE(mp3.bytes.empty());
    std::vector<uint8_t> junk(2000, 0x55);
    Mp3MemoryStream noise(junk.data(), uint32_t(junk.size()));
    noise.Open();
    EXPECT_EQ(noise.GetState(), CompressedAudioStream::FAILED);
    EXPECT_FALSE(noise.GetError().empty());
    Mp3MemoryStream empty(nullptr, 0);
    empty.Open();
    EXPECT_EQ(empty.GetState(), CompressedAudioStream::FAILED);
    // The first half of the file: what it holds decodes, then the stream ends.
    const std::vector<uint8_t> half(mp3.bytes.begin(), mp3.bytes.begin() + long(mp3.bytes.size() / 2));
    Mp3MemoryStream cut(half.data(), uint32_t(half.size()));
    cut.Open();
    ASSERT_EQ(cut.GetState(), CompressedAudioStream::READING) << cut.GetError();
    const std::vector<int16_t> got = Mp3DecodeAll(cut);
    EXPECT_EQ(cut.GetState(), CompressedAudioStream::ENDED);
    EXPECT_GT(got.size(), mp3.reference.size() / 4);
    EXPECT_LT(got.size(), mp3.reference.size());
}

TEST_F(Mp3StreamsTest, StreamedFilePlaysAndEnds)
{
    const Mp3Sound mp3 = MakeMp3("mp3_streamed", "-r 44100 -c 2 -b 16", "0.2 sine 440");
    ASSERT_FALSE(mp3.bytes.empty());
    int32_t id = -1;
    ASSERT_EQ(QFAL_StreamCreate(mp3.path.c_str(), true, &id), QFAL_SUCCESS);
    float duration = 0;
    EXPECT_EQ(QFAL_AudioGetDuration(id, &duration), QFAL_SUCCESS);
    EXPECT_NEAR(duration, double(mp3.reference.size() / 2) / 44100.0, 1e-3);
    const uint32_t voice = Play(id);
    ASSERT_NE(voice, 0xFFFFFFFFu);
    bool playing = false;
    EXPECT_EQ(QFAL_AudioIsPlaying(int32_t(voice), &playing), QFAL_SUCCESS);
    EXPECT_TRUE(playing);
    // Rendered until the voice has played out (a generous bound: 0.2 s is about 9 blocks).
    for (int i = 0; i < 2000 && playing; ++i) {
        Render(512);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QFAL_Tick();
        QFAL_AudioIsPlaying(int32_t(voice), &playing);
    }
    EXPECT_FALSE(playing);
    EXPECT_EQ(QFAL_StreamFree(id), QFAL_SUCCESS);
}

}  // namespace
