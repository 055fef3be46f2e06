// Compressed and streamed sound: Ogg Vorbis made by oggenc decodes within a few
// LSB of oggdec with the exact frame count, looped streams record their jumps as
// waypoints, streamed WAV bytes equal sox's, the WAV parser refuses what it must
// with its texts, buffer queues follow their flag protocol, and compressed voices
// play through the decoding workers, also across suspend and resume.
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"

#include "audio/engine/buffer_queue.h"
#include "audio/engine/decoding.h"
#include "audio/engine/engine.h"
#include "audio/engine/sounds.h"
#include "audio/engine/streams.h"

using namespace audiotest;

namespace {

std::vector<int16_t> ReadShorts(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    // Half the byte count; an odd last byte is dropped. An empty result skips the copy, since its
    // data pointer may be null. The bytes are taken as they lie, so the file must hold samples in
    // the machine's own byte order.
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// An Ogg file made by oggenc from a sox signal, and oggdec's 16-bit decode of it.
struct OggSound {
    std::string path;
    // Empty if a tool failed. MakeOgg reports failure in no other way, so each test asserts on it
    // before using the rest.
    std::vector<uint8_t> bytes;
    std::vector<int16_t> reference;               // interleaved
    int channels = 0;
};

// Three tools run one after the other: sox writes the signal as WAV, oggenc compresses it, and
// oggdec turns the Ogg file back into the samples the engine's decoder is measured against. The
// files are named after name in the shared temporary folder, so a name used twice overwrites the
// earlier files.
OggSound MakeOgg(const std::string& name, const std::string& format, const std::string& synth, int channels)
{
    OggSound s;
    std::string dir = TempDir(), wav = dir + "/" + name + ".wav";
    s.path = dir + "/" + name + ".ogg";
    std::string raw = dir + "/" + name + ".s16";
    if (!RunTool("sox -n " + format + " " + wav + " synth " + synth)) return s;
    if (!RunTool("oggenc -Q -q 4 -o " + s.path + " " + wav)) return s;
    // The output is 16-bit, little-endian and raw. Without -R a WAV header would stand in front,
    // and ReadShorts would take it for samples.
    if (!RunTool("oggdec -Q -b 16 -e 0 -R -o " + raw + " " + s.path)) return s;
    // Filled only after all three tools have succeeded, so bytes that are not empty mean the
    // reference was made too.
    s.bytes = ReadFile(s.path);
    s.reference = ReadShorts(raw);
    s.channels = channels;
    return s;
}

class StreamsTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the engine is started. It holds for every test built on
        // this fixture, also those that make no Ogg file.
        if (!ToolAvailable("sox") || !ToolAvailable("oggenc") || !ToolAvailable("oggdec"))
            GTEST_SKIP() << "sox and vorbis-tools are not installed";
        EngineTest::SetUp();
    }
};

TEST_F(StreamsTest, WholeDecodeMatchesOggdec)
{
    struct Case {
        const char* name;
        const char* format;
        const char* synth;
        int channels;
    } cases[] = {
        {"ogg_mono", "-r 44100 -c 1 -b 16", "0.3 sine 440", 1},
        {"ogg_stereo", "-r 48000 -c 2 -b 16", "0.25 sine 300 sine 2000", 2},
        // Many pages: the last ones lie beyond the decoder's encoded length.
        {"ogg_long", "-r 48000 -c 2 -b 16", "3 sine 300 sine 2000", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OggSound ogg = MakeOgg(c.name, c.format, c.synth, c.channels);
        ASSERT_FALSE(ogg.bytes.empty());
        // The block only points to the decoded samples. They are freed by hand through the
        // library's own allocator below, as the unique_ptr gives back just the block object.
        std::unique_ptr<DecodingBuffer> block =
            VorbisMemoryStream::DecodeStream(ogg.bytes.data(), static_cast<uint32_t>(ogg.bytes.size()));
        ASSERT_NE(block, nullptr);
        // The reference counts 16-bit samples over all channels, hence the factor 2. For the mono
        // sound 0.3 s at 44100 Hz are 13230 frames, or 26460 bytes.
        ASSERT_EQ(static_cast<size_t>(block->GetUsedSize()), ogg.reference.size() * 2);  // exact frame count
        EXPECT_EQ(block->GetFormat(), c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        auto* got = reinterpret_cast<const int16_t*>(block->GetData());
        int worst = 0;
        // Both sides are interleaved, so one pass covers all channels.
        for (size_t i = 0; i < ogg.reference.size(); ++i) worst = std::max(worst, std::abs(got[i] - ogg.reference[i]));
        EXPECT_LE(worst, 4);                      // Tremor decodes in fixed point
        qfal::free(block->GetData());

        AssetMetadata meta;
        VorbisMemoryStream::PeekMetadata(ogg.bytes.data(), static_cast<uint32_t>(ogg.bytes.size()), meta);
        EXPECT_EQ(meta.channels, c.channels);
        // The sample count divided by the channels gives frames, and frames divided by the rate
        // give seconds: 24000 samples in stereo are 12000 frames, or 0.25 s at 48000 Hz.
        EXPECT_NEAR(meta.duration, static_cast<double>(ogg.reference.size() / c.channels) / meta.sampleRate, 1e-9);
    }
    LogCapture::Clear();
    // Bytes without an Ogg page in them must give null and a logged reason.
    std::vector<uint8_t> junk(200, 0x55);
    EXPECT_EQ(VorbisMemoryStream::DecodeStream(junk.data(), static_cast<uint32_t>(junk.size())), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Bitstream/page/packet is not Vorbis data.\n"));
}

// An Ogg file whose last page claims `granule` as its end position, its checksum
// made again so the page stands.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> bytes, uint64_t granule)
{
    // An Ogg page has a header of 27 bytes whose last byte counts the segments, then one length
    // byte per segment, then the segments themselves. Two segments of 255 and 10 bytes make a page
    // of 27 + 2 + 265 = 294 bytes.
    auto pageLength = [&](size_t at) {
        size_t segments = bytes[at + 26], length = 27 + segments;
        for (size_t k = 0; k < segments; ++k) length += bytes[at + 27 + k];
        return length;
    };
    size_t last = 0;
    // Steps from page to page by their lengths, so last ends up at the start of the final page.
    // The condition asks for a whole header, as the page length is read from it.
    for (size_t at = 0; at + 27 <= bytes.size(); at += pageLength(at)) last = at;
    // The end position is the 8-byte field at offset 6 of the page, lowest byte first.
    for (int k = 0; k < 8; ++k) bytes[last + 6 + k] = static_cast<uint8_t>(granule >> (8 * k));
    // The checksum covers the page with its own field set to zero, so the old value has to go
    // before the sum is made.
    for (int k = 0; k < 4; ++k) bytes[last + 22 + k] = 0;
    uint32_t crc = 0;
    // The CRC of the Ogg format: highest bit first, starting from 0, with no final inversion. A
    // page with the wrong sum would be dropped by the decoder, and the claimed length with it.
    for (size_t k = last; k < last + pageLength(last); ++k) {
        crc ^= static_cast<uint32_t>(bytes[k]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int k = 0; k < 4; ++k) bytes[last + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    return bytes;
}

TEST_F(StreamsTest, WholeDecodeRefusesALengthNoBlockCanHold)
{
    OggSound ogg = MakeOgg("ogg_claims", "-r 48000 -c 2 -b 16", "3 sine 300 sine 2000", 2);
    ASSERT_FALSE(ogg.bytes.empty());
    struct Case {
        // A frame is 2 channels of 2 bytes. 2^30 frames make 2^32 bytes, one more than 32 bits can
        // hold; 2^62 frames make 2^64, which wraps to 0 in 64 bits. A limit checked only after
        // multiplying would take the second for a tiny sound.
        const char* what;
        uint64_t frames;
    } cases[] = {{"4 GiB of samples", 1ull << 30}, {"a size past 64 bits", 1ull << 62}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = WithLastGranule(ogg.bytes, c.frames);
        // Opening the changed file first shows that its claim is believed: the reader reports that
        // many frames. The refusal below is therefore about the length and not about a damaged
        // page.
        VorbisMemoryStream reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        reader.Open();
        ASSERT_EQ(reader.GetState(), CompressedAudioStream::READING) << reader.GetError();
        ASSERT_EQ(reader.GetTotalFrames(), static_cast<int64_t>(c.frames));
        reader.CloseWithSuccess();
        LogCapture::Clear();
        EXPECT_EQ(VorbisMemoryStream::DecodeStream(bytes.data(), static_cast<uint32_t>(bytes.size())), nullptr);
        EXPECT_TRUE(LogCapture::Contains("Error: Decoded stream is too long to hold in memory\n"));
    }
}

TEST_F(StreamsTest, MemoryReaderSeeksOverTheWholeData)
{
    OggSound ogg = MakeOgg("ogg_seek", "-r 44100 -c 1 -b 16", "0.3 sine 440", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    VorbisMemoryStream reader(ogg.bytes.data(), static_cast<uint32_t>(ogg.bytes.size()));
    reader.Open();
    ASSERT_EQ(reader.GetState(), CompressedAudioStream::READING);
    reader.TimeSeek(0.1);
    ASSERT_EQ(reader.GetState(), CompressedAudioStream::READING) << reader.GetError();
    // 0.1 s at 44100 Hz is frame 4410.
    EXPECT_EQ(reader.GetPosition(), 4410);
    std::vector<uint8_t> memory(2048);
    // The block writes into the vector's memory: 2048 bytes are 1024 frames of one 16-bit channel.
    DecodingBuffer block(memory.data(), 2048, 1);
    reader.Read(&block);
    ASSERT_EQ(block.GetUsedSize(), 2048);
    auto* got = reinterpret_cast<const int16_t*>(memory.data());
    int worst = 0;
    // Sample i of the block is frame 4410 + i of the sound, so a seek that landed a few frames off
    // would show as a large difference.
    for (int i = 0; i < 1024; ++i) worst = std::max(worst, std::abs(got[i] - ogg.reference[4410 + i]));
    EXPECT_LE(worst, 4);
    reader.CloseWithSuccess();
}

TEST_F(StreamsTest, LoopedStreamsRecordTheirJumps)
{
    OggSound ogg = MakeOgg("ogg_loop", "-r 44100 -c 1 -b 16", "0.3 sine 440", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    VorbisMemoryStream reader(ogg.bytes.data(), static_cast<uint32_t>(ogg.bytes.size()));
    reader.Open();
    ASSERT_EQ(reader.GetState(), CompressedAudioStream::READING);
    const int64_t total = reader.GetTotalFrames();
    reader.SetLoopState(true);
    // The half frame keeps the cut to whole frames steady: 2000.5 becomes 2000 even if dividing
    // and multiplying by the rate loses a little, where a plain 2000 could come out as 1999.
    reader.SetLoopEnd(2000.5 / 44100);
    reader.SetLoopStart(1000.5 / 44100);
    EXPECT_EQ(reader.GetLoopStartFrame(), 1000);
    EXPECT_EQ(reader.GetLoopEndFrame(), 2000);

    std::vector<uint8_t> memory(BufferQueue::BUFFER_SIZE);
    DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
    reader.Read(&block);
    // A looping stream does not run out, so the read has to fill the block to its last byte.
    EXPECT_EQ(block.GetUnusedSize(), 0) << reader.GetError();
    const auto& points = block.GetWaypoints();
    // 8192 frames: 2000 to the loop end, then passes of 1000 frames from the loop start.
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[0].frame, 0);
    EXPECT_EQ(points[0].position, 0);
    // frame counts inside the block and position inside the stream. The jumps fall at frames 2000,
    // 3000 and so on up to 8000, which is seven, and each leads to stream frame 1000. After the
    // last one 192 frames of a new pass remain in the block.
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_EQ(points[i].frame, 2000 + 1000 * static_cast<int64_t>(i - 1));
        EXPECT_EQ(points[i].position, 1000);
    }
    // The samples after a jump are the loop start's again.
    auto* s = reinterpret_cast<const int16_t*>(memory.data());
    for (int k = 0; k < 50; ++k) EXPECT_EQ(s[2000 + k], s[1000 + k]);

    // A start beyond the whole stream is held to its last frame, total - 1. One inside the stream
    // but behind the loop end is held to the frame before that end: 0.1 s is frame 4410, so with
    // the end at 2000 it becomes 1999. An end of 0 stands for the end of the stream, and a
    // negative one leaves a loop of one frame.
    struct Limit {
        bool start;
        double seconds;
        int64_t frames;
    } limits[] = {{true, 100.0, total - 1}, {true, 0.1, 1999}, {true, -1.0, 0}, {false, 0.0, total}, {false, 100.0, total},
                  {false, -1.0, 1}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.seconds);
        if (l.start) {
            // Back to 0 first, so that the start left by the row before cannot influence the loop
            // end set next.
            reader.SetLoopStart(0.0);
            reader.SetLoopEnd(2000.5 / 44100);
            reader.SetLoopStart(l.seconds);
            EXPECT_EQ(reader.GetLoopStartFrame(), l.frames);
        } else {
            reader.SetLoopStart(0.0);
            reader.SetLoopEnd(l.seconds);
            EXPECT_EQ(reader.GetLoopEndFrame(), l.frames);
        }
    }
    reader.CloseWithSuccess();
}

// A file on disk for the streamed readers.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = TempDir() + "/" + name;
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // path is handed back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Reads until the stream leaves READING, which it does at its end and on a failure alike, so the
// caller has to look at the state afterwards. A stream that has already ended gives no bytes. It
// must not be used on a stream playing inside its loop section, as that would not end.
std::vector<uint8_t> ReadWholeStream(WavFileStream& stream)
{
    std::vector<uint8_t> all;
    std::vector<uint8_t> memory(BufferQueue::BUFFER_SIZE);
    while (stream.GetState() == CompressedAudioStream::READING) {
        // Made anew for each read, so its used size starts at 0 while the memory below it is used
        // again.
        DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
        stream.Read(&block);
        // Only the used part: the last block is rarely full.
        all.insert(all.end(), memory.begin(), memory.begin() + block.GetUsedSize());
    }
    return all;
}

TEST_F(StreamsTest, StreamedWavBytesEqualSox)
{
    std::string wav = TempDir() + "/stream.wav", raw = TempDir() + "/stream.raw";
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 2 -b 16 " + wav + " synth 0.8 sine 440 sine 660"));
    ASSERT_TRUE(RunTool("sox " + wav + " -t raw " + raw));
    std::vector<uint8_t> want = ReadFile(raw);
    // Trailing chunks after the samples are not sound.
    std::vector<uint8_t> bytes = ReadFile(wav);
    // A "LIST" chunk of 4 bytes. A reader that took everything up to the end of the file as
    // samples would return 12 bytes too many.
    static const uint8_t trailer[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    std::string path = WriteFile("stream_trailer.wav", bytes);

    WavFileStream stream(path.c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::READING) << stream.GetError();
    // A frame is 2 channels of 2 bytes. 0.8 s at 22050 Hz are 17640 frames, so want holds 70560
    // bytes.
    EXPECT_EQ(stream.GetTotalFrames(), static_cast<int64_t>(want.size() / 4));
    EXPECT_EQ(stream.GetLoopEndFrame(), stream.GetTotalFrames());
    EXPECT_EQ(stream.GetMetadata().sampleRate, 22050);
    EXPECT_EQ(stream.GetMetadata().channels, 2);
    EXPECT_NEAR(stream.GetMetadata().duration, 0.8, 1e-9);
    std::vector<uint8_t> got = ReadWholeStream(stream);
    EXPECT_EQ(stream.GetState(), CompressedAudioStream::ENDED);
    EXPECT_TRUE(got == want);

    // The same samples with their "data" chunk before the "fmt " chunk.
    std::vector<uint8_t> original = ReadFile(wav);
    // The sox file begins with 12 bytes of RIFF header and 24 bytes of "fmt " chunk, so the data
    // chunk starts at byte 36. With the two swapped the parser meets the samples before it knows
    // their format, and has to come back to them.
    std::vector<uint8_t> swapped(original.begin(), original.begin() + 12);
    swapped.insert(swapped.end(), original.begin() + 36, original.end());        // data
    swapped.insert(swapped.end(), original.begin() + 12, original.begin() + 36); // fmt
    WavFileStream late(WriteFile("data_first.wav", swapped).c_str());
    late.Open();
    ASSERT_EQ(late.GetState(), CompressedAudioStream::READING) << late.GetError();
    EXPECT_TRUE(ReadWholeStream(late) == want);

    // A seek past the end lands there: nothing more is read until a seek comes back.
    stream.TimeSeek(1.0);
    EXPECT_EQ(stream.GetPosition(), 22050);
    EXPECT_EQ(stream.GetState(), CompressedAudioStream::ENDED);
    // A seek back inside takes the stream from ENDED to reading again: 0.5 s is frame 11025, and
    // the rest of the sound follows from byte 11025 * 4.
    stream.TimeSeek(0.5);
    EXPECT_EQ(stream.GetPosition(), 11025);
    EXPECT_TRUE(ReadWholeStream(stream) == std::vector<uint8_t>(want.begin() + 11025 * 4, want.end()));
    // Sets the stream reading again, so that the end reached below comes from the seek to 2 s and
    // is not left over from the read before. Looping turns back only at the loop end, frame 17640,
    // and frame 44100 lies behind it.
    stream.TimeSeek(0.25);
    stream.SetLoopState(true);
    stream.TimeSeek(2.0);
    EXPECT_EQ(stream.GetPosition(), 44100);
    EXPECT_TRUE(ReadWholeStream(stream).empty()) << "past its loop section a looping stream ends too";
    EXPECT_EQ(stream.GetState(), CompressedAudioStream::ENDED);

    AssetMetadata meta;
    WavFileStream::PeekMetadata(path.c_str(), meta);
    EXPECT_EQ(meta.sampleRate, 22050);
    EXPECT_EQ(meta.channels, 2);
    EXPECT_NEAR(meta.duration, 0.8, 1e-9);
}

// Times no frame count can hold, as a script's seek or loop point may give: NaN reads as
// 0 seconds and the infinities and huge times as the furthest frames either way, so a
// huge seek lands past the end instead of wrapping round to some frame inside.
TEST_F(StreamsTest, TimesBeyondAnyFrameCountHoldToTheStreamsRange)
{
    const std::string wav = TempDir() + "/far.wav";
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 2 -b 16 " + wav + " synth 0.2 sine 440"));
    WavFileStream stream(wav.c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), CompressedAudioStream::READING) << stream.GetError();
    const int64_t total = stream.GetTotalFrames();
    ASSERT_EQ(total, 4410);
    const double nan = std::nan(""), inf = INFINITY;

    // 9.3e18 is just above the largest 64-bit integer, about 9.22e18, so the number of seconds
    // does not fit even before it is multiplied by the rate.
    struct Seek {
        double seconds;
        bool pastTheEnd;                          // else at frame 0
    } seeks[] = {{nan, false}, {1e300, true}, {inf, true}, {-1e300, false}, {-inf, false}, {9.3e18, true}};
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.seconds);
        // Every row starts from frame 2205, so a result of 0 shows a real move. This also wakes
        // the stream after a row that ran it to its end.
        stream.TimeSeek(0.1);
        ASSERT_EQ(stream.GetPosition(), 2205);
        stream.TimeSeek(s.seconds);
        if (s.pastTheEnd) {
            // Only "past the end" is asked for; which far frame a huge time turns into is left
            // open.
            EXPECT_GT(stream.GetPosition(), total);
            EXPECT_TRUE(ReadWholeStream(stream).empty());
            EXPECT_EQ(stream.GetState(), CompressedAudioStream::ENDED);
        } else {
            EXPECT_EQ(stream.GetPosition(), 0);
        }
    }

    // NaN counts as 0 seconds, and that means different things for the two limits: frame 0 for the
    // start, but the whole stream for the end. An end far below zero is held to frame 1, so that
    // the loop keeps at least one frame.
    struct Limit {
        bool start;
        double seconds;
        int64_t frames;
    } limits[] = {{true, nan, 0},       {true, 1e300, total - 1}, {true, inf, total - 1}, {true, -inf, 0},
                  {false, nan, total},  {false, 1e300, total},    {false, inf, total},    {false, -1e300, 1},
                  {false, -inf, 1}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.seconds);
        // Both limits go back to the whole stream, the start first: an end of 0 stands for total.
        stream.SetLoopStart(0.0);
        stream.SetLoopEnd(0.0);
        if (l.start) {
            stream.SetLoopStart(l.seconds);
            EXPECT_EQ(stream.GetLoopStartFrame(), l.frames);
        } else {
            stream.SetLoopEnd(l.seconds);
            EXPECT_EQ(stream.GetLoopEndFrame(), l.frames);
        }
    }
    stream.CloseWithSuccess();
}

TEST_F(StreamsTest, WavParserRefusals)
{
    // Starts from a good WAV file of 8 samples and overwrites the fields of its "fmt " chunk at
    // their places in the header. The caller gives byte rate and block align as well, so a row can
    // keep them in step with the field it breaks: 24000 Hz comes with 48000 bytes per second, and
    // only the rate is left to refuse.
    auto withFormat = [](int channels, int rate, int bits, int byteRate, int align, int tag = 1) {
        std::vector<uint8_t> v = MakeWav(1, 16, 22050, std::vector<int>(8, 0));
        // WAV numbers are stored lowest byte first; put32 writes the low half and then the high
        // half in the same way.
        auto put16 = [&](size_t at, int x) { v[at] = static_cast<uint8_t>(x); v[at + 1] = static_cast<uint8_t>(x >> 8); };
        auto put32 = [&](size_t at, int x) { put16(at, x & 0xFFFF); put16(at + 2, (x >> 16) & 0xFFFF); };
        put16(20, tag);
        put16(22, channels);
        put32(24, rate);
        put32(28, byteRate);
        put16(32, align);
        put16(34, bits);
        return v;
    };
    std::vector<uint8_t> noData = MakeWav(1, 16, 22050, {});
    // Cuts the file behind the RIFF header and the "fmt " chunk, 12 + 24 bytes, so that the header
    // of the data chunk is gone too.
    noData.resize(36);
    std::vector<uint8_t> longFmt = MakeWav(1, 16, 22050, std::vector<int>(8, 7));
    longFmt[16] = 18;                             // "fmt " of 18 bytes: two extra bytes to skip
    // The two bytes go behind the 16 usual ones, where the longer length written above says they
    // belong. The data chunk moves back by two.
    longFmt.insert(longFmt.begin() + 36, {0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;                        // null: accepted
    } cases[] = {
        {"24000 Hz", withFormat(1, 24000, 16, 48000, 2), "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"3 channels", withFormat(3, 22050, 16, 132300, 6), "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
        {"24 bits", withFormat(1, 22050, 24, 66150, 3), "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"float", withFormat(1, 22050, 16, 44100, 2, 3), "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
        {"byte rate", withFormat(1, 22050, 16, 44101, 2), "Invalid 'fmt' subchunk: Byte rate is invalid\n"},
        {"block align", withFormat(1, 22050, 16, 44100, 4), "Invalid 'fmt' subchunk: Block align is invalid\n"},
        {"no data", noData, "Failed to find 'data' subchunk\n"},
        {"not RIFF", std::vector<uint8_t>{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "File is not of RIFF format\n"},
        {"short", std::vector<uint8_t>{'R', 'I', 'F', 'F'}, "Failed to read RIFF header\n"},
        {"18-byte fmt", longFmt, nullptr},
        {"odd chunk and its pad byte before fmt", MakeWav(1, 16, 22050, std::vector<int>(8, 7), true), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavFileStream stream(WriteFile("parser.wav", c.bytes).c_str());
        stream.Open();
        if (c.error) {
            EXPECT_EQ(stream.GetState(), CompressedAudioStream::FAILED);
            // The whole text is compared, including its line end.
            EXPECT_EQ(stream.GetError(), c.error);
        } else {
            EXPECT_EQ(stream.GetState(), CompressedAudioStream::READING) << stream.GetError();
            std::vector<uint8_t> got = ReadWholeStream(stream);
            // 8 samples of 2 bytes, all with the value 7, whose low byte comes first. Had the
            // extra or pad bytes shifted the start of the samples, the first byte would not be 7.
            ASSERT_EQ(got.size(), 16u);
            EXPECT_EQ(got[0], 7);
        }
    }
    WavFileStream missing("/nonexistent/file.wav");
    missing.Open();
    EXPECT_EQ(missing.GetError(), "Failed to open file stream\n");
}

// Host file functions over stdio that count closes and, once told, fail every read.
struct FailingReads {
    // Static, as the library is given plain function pointers and no object of this type is ever
    // made. The values outlast a test, so the user resets them before starting.
    static inline bool failing = false;
    static inline int closes = 0;
    static int Open(const char* path, void* user, qfal_file_loaded_fn loaded, qfal_file_error_fn error)
    {
        FILE* f = std::fopen(path, "rb");
        if (!f) {
            error(user);
            return -1;
        }
        // Reports the file through the callback before returning, so the open is complete when
        // this call comes back.
        loaded(f, user);
        return 0;
    }
    static int Close(void* f)
    {
        ++closes;
        return std::fclose(static_cast<FILE*>(f));
    }
    static size_t Read(void* b, size_t s, size_t c, void* f)
    {
        // The largest size_t marks a failed read. A return of 0 would look like the end of the
        // file instead.
        return failing ? static_cast<size_t>(-1) : std::fread(b, s, c, static_cast<FILE*>(f));
    }
    static int Seek(void* f, int64_t o, int w) { return fseeko(static_cast<FILE*>(f), static_cast<off_t>(o), w); }
    static int64_t Tell(void* f) { return ftello(static_cast<FILE*>(f)); }
};

// A read the host reports as failed closes the reader with a reason: the file is given
// back then, not when the reader is destroyed, and the error is not empty.
TEST_F(StreamsTest, FailedWavReadClosesTheFileWithAReason)
{
    const std::string path = WriteFile("read_fails.wav", MakeWav(1, 16, 22050, std::vector<int>(64, 5)));
    const qfal_fs_fns_t fns = {FailingReads::Open, FailingReads::Close, FailingReads::Read, FailingReads::Seek,
                               FailingReads::Tell};
    ASSERT_EQ(QFAL_SetFilesystemFunctions(&fns), QFAL_SUCCESS);
    // The replaced functions serve the whole library, so they are put back by a destructor, which
    // also runs when an assertion leaves the test early. It is declared ahead of the stream and so
    // runs after it: the stream still closes its file through the counting functions.
    struct Restore {
        ~Restore()
        {
            FailingReads::failing = false;
            QFAL_SetFilesystemFunctions(nullptr);
        }
    } restore;
    FailingReads::failing = false;
    FailingReads::closes = 0;
    {
        // Lives in a block of its own so that its destructor has run before the closes are counted
        // a last time.
        WavFileStream stream(path.c_str());
        stream.Open();
        ASSERT_EQ(stream.GetState(), CompressedAudioStream::READING) << stream.GetError();
        // Switched on only now, as Open has to read the headers successfully first.
        FailingReads::failing = true;
        std::vector<uint8_t> got = ReadWholeStream(stream);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(stream.GetState(), CompressedAudioStream::FAILED);
        EXPECT_EQ(stream.GetError(), "A read from media returned an error.\n");
        EXPECT_EQ(FailingReads::closes, 1) << "the file is released when the read fails";
        EXPECT_FALSE(stream.IsOpen());
    }
    EXPECT_EQ(FailingReads::closes, 1) << "and only once";
}

TEST_F(StreamsTest, BufferQueueFlagProtocol)
{
    BufferQueuePool* pool = Engine::Get()->GetBufferQueuePool();
    ASSERT_EQ(pool->Count(), 64u);
    // The pool counts 64 queues in all, and one taken out lowers only the free count.
    BufferQueue* q = pool->GetQueue();
    EXPECT_EQ(pool->FreeCount(), 63u);
    q->SetFlag(BufferQueue::FLAG_END_OF_STREAM);
    EXPECT_EQ(pool->FreeCount(), 63u);            // flag 1 alone never returns it
    // Clears the end mark, so a queue whose source plays on can be filled again.
    q->SourceResumed();
    EXPECT_EQ(q->GetFlags(), 0u);
    {
        // Returned by name twice, or by a name of no block: each block is listed once.
        DecodingBuffer* played = q->GetFreeBuffer();
        ASSERT_NE(played, nullptr);
        // A block is returned by its id. A queue has two blocks; listing the same one twice would
        // let two decodes write into the same memory.
        q->ReturnFreeBuffer(played->GetId());
        q->ReturnFreeBuffer(played->GetId());
        q->ReturnFreeBuffer(played->GetId() + 1000u);
        EXPECT_EQ(q->FreeCount(), 2u);
    }
    DecodingBuffer* block = q->GetFreeBuffer();
    ASSERT_NE(block, nullptr);
    // Gives the block content, so that there is something to throw away when it comes back below.
    block->WroteBytes(100);
    // The voice lets go while the decoder still holds a block, so the queue cannot return to the
    // pool yet. It needs both FLAG_SOURCE_RELEASED and FLAG_DECODER_DONE.
    q->SetFlag(BufferQueue::FLAG_SOURCE_RELEASED);
    EXPECT_EQ(q->GetFreeBuffer(), nullptr);       // dropped: no more blocks handed out
    // Nobody is left to play it, so the block goes to the free list and not to the filled one.
    q->ReturnFilledBuffer(block);                 // recycled, reset
    EXPECT_EQ(q->GetFilledBuffer(), nullptr);
    EXPECT_EQ(q->FreeCount(), 2u);
    q->SetFlag(BufferQueue::FLAG_DECODER_DONE);
    EXPECT_EQ(pool->FreeCount(), 64u);            // both sides done: back once, reset
    EXPECT_EQ(q->GetFlags(), 0u);
    // Setting the flag again on a queue that is already back must not list it a second time, hence
    // still 64.
    q->SetFlag(BufferQueue::FLAG_DECODER_DONE);
    EXPECT_EQ(pool->FreeCount(), 64u);

    std::vector<BufferQueue*> taken;
    // One more than the pool holds, so the last call has to make a new queue.
    for (int i = 0; i < 65; ++i) taken.push_back(pool->GetQueue());
    EXPECT_EQ(pool->Count(), 65u);                // the 65th joins the pool for good
    // All 65 queues are out at this moment, and still the pool then counts 10, all of them free.
    // The pointers in taken are not used after this.
    pool->Resize(10);
    EXPECT_EQ(pool->Count(), 10u);
    EXPECT_EQ(pool->FreeCount(), 10u);

    // Rate, channels and bytes per sample, with the format they must give. A pair without a
    // format, such as 3 channels, gives -1, while the sample rate is kept all the same.
    struct Format {
        int rate, channels, bytes;
        int32_t format;
    } formats[] = {{44100, 2, 2, AL_FORMAT_STEREO16}, {44100, 3, 2, -1}, {48000, 4, 8, -1},
                   {48000, 6, 2, AL_FORMAT_51CHN16}, {8000, 1, 1, AL_FORMAT_MONO8}};
    std::vector<uint8_t> memory(16);
    for (const Format& f : formats) {
        DecodingBuffer b(memory.data(), 16, 1);
        b.SetAttributes(f.rate, f.channels, f.bytes);
        EXPECT_EQ(b.GetFormat(), f.format);
        EXPECT_EQ(b.GetSampleRate(), f.rate);
    }
}

// A change of the voice count hands every queue back ready, also one a voice stopped
// with the workers left half given up: kept as it was, the next compressed or streamed
// voice to take it would get no block to decode into and start silent.
TEST_F(StreamsTest, ResizingHandsEveryQueueBackReady)
{
    BufferQueuePool* pool = Engine::Get()->GetBufferQueuePool();
    // Resizing to the same count must reset the queues as well. It also keeps every queue, so the
    // pointers collected in taken still name queues of the pool afterwards.
    const size_t count = pool->Count();
    const struct {
        const char* state;
        uint32_t flag;
        bool blockOut;                            // a block still with the decoder
    } cases[] = {
        {"released by its voice", BufferQueue::FLAG_SOURCE_RELEASED, false},
        {"given up by its task", BufferQueue::FLAG_DECODER_DONE, false},
        {"released with a block out", BufferQueue::FLAG_SOURCE_RELEASED, true},
        {"at the end of its stream", BufferQueue::FLAG_END_OF_STREAM, true},
    };
    std::vector<BufferQueue*> taken;
    for (const auto& c : cases) {
        BufferQueue* q = pool->GetQueue();
        ASSERT_NE(q, nullptr) << c.state;
        if (c.blockOut) {
            // The block is taken and not returned, as if a decoder were still busy with it.
            ASSERT_NE(q->GetFreeBuffer(), nullptr) << c.state;
        }
        // One flag alone, so no queue here goes back to the pool by itself: that needs both sides
        // to be done.
        q->SetFlag(c.flag);
        taken.push_back(q);
    }
    pool->Resize(count);
    ASSERT_EQ(pool->FreeCount(), count);
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(cases[i].state);
        BufferQueue* q = taken[i];
        EXPECT_EQ(q->GetFlags(), 0u);
        EXPECT_FALSE(q->Dropped());
        // Both blocks are listed again, also in the rows where one was still out.
        EXPECT_EQ(q->FreeCount(), 2u);
        EXPECT_NE(q->GetFreeBuffer(), nullptr);
    }
}

TEST_F(StreamsTest, MemoryCallbacksSeek)
{
    std::vector<uint8_t> data(100, 1);
    VorbisMemoryStream reader(data.data(), 100);
    const ov_callbacks& cb = VorbisMemoryStream::CALLBACKS;
    // The reader is not opened: the callbacks need only its data and position. Ten bytes before
    // the end of 100 is 90.
    EXPECT_EQ(cb.seek_func(&reader, -10, SEEK_END), 0);
    EXPECT_EQ(cb.tell_func(&reader), 90);
    uint8_t buffer[32];
    // 32 bytes are asked for and 10 are left, so the read is short and ends at 100.
    EXPECT_EQ(cb.read_func(buffer, 1, 32, &reader), 10u);
    // 7 is none of the three seek origins, so the seek is refused.
    EXPECT_EQ(cb.seek_func(&reader, 5, 7), -1);
    EXPECT_EQ(cb.seek_func(&reader, 500, SEEK_SET), -1);
    EXPECT_EQ(cb.tell_func(&reader), 100);
    // A refused seek still moves to the nearer edge: from 100, going back 500 would lead to -400,
    // so the answer is -1 and the position becomes 0.
    EXPECT_EQ(cb.seek_func(&reader, -500, SEEK_CUR), -1);
    EXPECT_EQ(cb.tell_func(&reader), 0);
}

// A sound decoded whole whose samples the core's buffer refuses (three channels have no
// buffer format) hands them back: the buffer owns only samples it took.
TEST_F(StreamsTest, DecodedSamplesTheBufferRefusesAreFreed)
{
    OggSound ogg = MakeOgg("ogg_three", "-r 8000 -c 3 -b 16", "0.1 sine 300", 3);
    ASSERT_FALSE(ogg.bytes.empty());
    // The size by which the samples are recognised among all allocations: 0.1 s at 8000 Hz are 800
    // frames, and with 3 channels of 2 bytes each that makes 4800 bytes.
    const size_t decoded = ogg.reference.size() * 2;
    // Static because the allocator functions are plain pointers, and a lambda that becomes one
    // cannot capture anything.
    static std::map<void*, size_t> live;
    live.clear();
    // Allocation, aligned allocation and release. Only blocks from the first are entered in live;
    // releasing one that is not listed erases nothing.
    qfal_alloc_fns_t counting = {
        [](size_t size) -> void* {
            void* p = std::calloc(1, size);
            live[p] = size;
            return p;
        },
        [](size_t, size_t size) -> void* { return std::calloc(1, size); },
        [](void* p) {
            live.erase(p);
            std::free(p);
        },
    };
    ASSERT_EQ(QFAL_SetAllocatorFunctions(&counting), QFAL_SUCCESS);
    // The counting functions are in place only around this call, so live shows what adding the
    // asset left behind.
    AddAsset(ogg.bytes, 103);
    ASSERT_EQ(QFAL_SetAllocatorFunctions(nullptr), QFAL_SUCCESS);
    size_t held = 0;
    for (const auto& [block, size] : live) held += size == decoded;
    EXPECT_EQ(held, 0u) << "the decoded samples of " << decoded << " bytes are still held";
    // Reached also when the check above has failed, so the samples do not stay behind for the rest
    // of the run.
    for (const auto& [block, size] : live)
        if (size == decoded) std::free(block);
}

// A memory reader without data reads no bytes, whatever length it was given, and is
// refused as empty data is.
TEST_F(StreamsTest, MemoryReaderWithoutDataIsRefusedAsEmptyData)
{
    const char* const notVorbis = "Bitstream/page/packet is not Vorbis data.\n";
    static const uint8_t none[1] = {0};
    // The three rows must be told apart by nothing: a valid pointer with no length, a null
    // pointer, and a null pointer with a length that must not be believed.
    struct Case {
        const char* what;
        const void* data;
        uint32_t length;
    } cases[] = {{"empty data", none, 0}, {"no data", nullptr, 0}, {"no data with a length", nullptr, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VorbisMemoryStream reader(c.data, c.length);
        reader.Open();
        EXPECT_EQ(reader.GetState(), CompressedAudioStream::FAILED);
        EXPECT_EQ(reader.GetError(), notVorbis);

        LogCapture::Clear();
        AssetMetadata meta;
        // A marker value: a refused peek must leave the caller's metadata as it was.
        meta.sampleRate = 123;
        VorbisMemoryStream::PeekMetadata(c.data, c.length, meta);
        EXPECT_EQ(meta.sampleRate, 123);
        EXPECT_TRUE(LogCapture::Contains(notVorbis));
        EXPECT_EQ(VorbisMemoryStream::DecodeStream(c.data, c.length), nullptr);
    }
}

// Renders periods until the voice's source has data, as a device would.
std::vector<float> RenderWhileDecoding(EngineTest* test, std::vector<float> (EngineTest::*render)(int), int periods)
{
    std::vector<float> all;
    for (int i = 0; i < periods; ++i) {
        std::vector<float> part = (test->*render)(512);
        all.insert(all.end(), part.begin(), part.end());
        // Rendering here runs faster than a device would play, so the pause gives the decoding
        // workers time to refill the queue between periods.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
}

class DecodedVoicesTest : public StreamsTest {
public:
    // Gives Render a public name in this class, so that it can be handed to RenderWhileDecoding as
    // a member pointer.
    std::vector<float> Period(int frames) { return Render(frames); }
    // Until the worker has filled the first playing voice's queue.
    static void WaitUntilQueued()
    {
        // Looks at the first entry of playingsounds, so a voice has to be started before this is
        // called.
        ALsource* source = g_pCurrentContext.load()->FindSource(playingsounds[0]->Source());
        // Waits a second at most. It reports nothing when the time runs out; the comparison of
        // samples that follows would then find silence.
        for (int i = 0; i < 500; ++i) {
            BufferQueue* q = source->bufferQueue;
            if (q && q->FreeCount() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(DecodedVoicesTest, CompressedVoicePlaysTheDecodedSamples)
{
    OggSound ogg = MakeOgg("voice", "-r 48000 -c 1 -b 16", "0.1 sine 500", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    int32_t asset = AddAsset(ogg.bytes, 102, 0.1f);
    uint32_t voice = Play(asset);
    ASSERT_NE(voice, 0xFFFFFFFFu);
    // Without the wait the first periods could be mixed before any block is decoded, and the
    // silence would shift every later sample against the reference.
    WaitUntilQueued();
    std::vector<float> out = Render(4096);
    // A mono sound in the middle goes to both sides with equal power, so each side gets 1/sqrt(2)
    // of the sample. The output is stereo, and out[f * 2] is its first channel.
    const float centre = 1.0f / std::sqrt(2.0f);
    double worst = 0;
    for (size_t f = 0; f < 4096; ++f)
        worst = std::max(worst, std::fabs(out[f * 2] - ogg.reference[f] / 32768.0 * centre));
    // One step of 16 bits more than the 4 that the whole decode may differ by.
    EXPECT_LT(worst, 5.0 / 32768);

    // The sound has 4800 frames and 4096 are already out, so 40 periods of 512 go far past its
    // end. The cast turns Period into a member of the base class, which is the type the function
    // takes; it works because this object is a DecodedVoicesTest.
    std::vector<float> rest = RenderWhileDecoding(this, static_cast<std::vector<float> (EngineTest::*)(int)>(&DecodedVoicesTest::Period), 40);
    for (int i = 0; i < 3; ++i) QFAL_Tick();
    QFAL_EndOfPlaybackData event{};
    ASSERT_EQ(QFAL_PopEndOfPlaybackEvent(&event), QFAL_SUCCESS);
    EXPECT_EQ(event.voice, static_cast<int32_t>(voice));
    // The voice ran out by itself; a voice that was stopped would say so here.
    EXPECT_FALSE(event.stopped);
}

// A decoded voice started at an offset, its own or else the asset's start position, is
// heard from that frame on from its first mixed frame: the seek reaches the stream
// before the first block is decoded.
TEST_F(DecodedVoicesTest, AStartOffsetIsHeardFromTheFirstMixedFrame)
{
    OggSound ogg = MakeOgg("offset", "-r 48000 -c 1 -b 16", "1.0 sine 500", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    const int32_t asset = AddAsset(ogg.bytes, 102, 1.0f);
    // Each row sets only one of the two starts. An offset of -1 means the request has none, and
    // the asset's start position counts.
    const struct {
        const char* what;
        float offset, start;                      // the request's offset, the asset's start position
    } cases[] = {{"the voice's own offset", 0.05f, 0.0f}, {"the asset's start position", -1.0f, 0.05f}};
    const float centre = 1.0f / std::sqrt(2.0f);
    const size_t first = 2400;                    // 0.05 s at 48000 Hz
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(QFAL_AudioSetPlaybackPosition(asset, c.start), QFAL_SUCCESS);
        QFAL_PlaybackProperties request = DefaultRequest(asset);
        request.offset = c.offset;
        uint32_t voice = 0;
        ASSERT_EQ(QFAL_AudioPlay(&request, &voice), QFAL_SUCCESS);
        ASSERT_NE(voice, 0xFFFFFFFFu);
        // The queue is full before anything is mixed, so had the first block been decoded ahead of
        // the seek, the output would begin with frame 0 and not with 2400.
        WaitUntilQueued();
        const std::vector<float> out = Render(2048);
        double worst = 0;
        for (size_t f = 0; f < 2048; ++f)
            worst = std::max(worst, std::fabs(out[f * 2] - ogg.reference[first + f] / 32768.0 * centre));
        EXPECT_LT(worst, 5.0 / 32768);
        // Stops the voice, mixes one period and ticks, so that the voice is gone before the next
        // row. WaitUntilQueued looks at the first playing voice and must find the new one there.
        QFAL_AudioStopAll(true);
        Render(512);
        QFAL_Tick();
    }
}

// Stealing by kind: a sound played from memory never takes the voice of a decoded
// (compressed or streamed) sound, whatever its priority; a decoded sound takes any voice
// of lower priority, the first in table order.
TEST_F(DecodedVoicesTest, OnlyADecodedRequestTakesADecodedVoice)
{
    OggSound ogg = MakeOgg("steal", "-r 48000 -c 1 -b 16", "0.5 sine 500", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    const int32_t compressed = AddAsset(ogg.bytes, 102, 0.5f);
    const int32_t plain = AddAsset(MakeWav(1, 16, 48000, std::vector<int>(48000, 2000)), 0, 1.0f);
    // Two voices in all, so the two sounds started in each row fill the table and the third
    // request has to take a voice or go without.
    ASSERT_EQ(QFAL_EngineSetNumVoices(2), QFAL_SUCCESS);
    const uint32_t none = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        int32_t first, second;                    // the sounds holding the two voices, at priority 1
        int32_t request;                          // played at priority 9
        int taken;                                // the voice it takes, -1 for none
    } cases[] = {
        {"from memory, over a decoded and a memory voice", compressed, plain, plain, 1},
        {"from memory, over two decoded voices", compressed, compressed, plain, -1},
        {"decoded, over two decoded voices", compressed, compressed, compressed, 0},
        {"decoded, over a memory and a decoded voice", plain, compressed, compressed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFAL_AudioStopAll(true);
        ASSERT_NE(Play(c.first, 1.0), none);
        ASSERT_NE(Play(c.second, 1.0), none);
        ASSERT_EQ(playingsounds.size(), 2u);
        // Noted before the request: a taken voice keeps its place in the table and gets a new id,
        // so the ids tell which one was replaced.
        const uint32_t held[2] = {playingsounds[0]->voiceId, playingsounds[1]->voiceId};
        const uint32_t got = Play(c.request, 9.0);
        if (c.taken < 0) {
            EXPECT_EQ(got, none);
            EXPECT_EQ(playingsounds[0]->voiceId, held[0]);
            EXPECT_EQ(playingsounds[1]->voiceId, held[1]);
        } else {
            ASSERT_NE(got, none);
            EXPECT_EQ(playingsounds[size_t(c.taken)]->voiceId, got);
            // The other of the two, 1 - taken, must still be the same voice.
            EXPECT_EQ(playingsounds[size_t(1 - c.taken)]->voiceId, held[1 - c.taken]);
        }
    }
    QFAL_AudioStopAll(true);
}

TEST_F(DecodedVoicesTest, SuspendAndResumeWhileDecoding)
{
    OggSound ogg = MakeOgg("suspend", "-r 44100 -c 2 -b 16", "1.0 sine 500 sine 700", 2);
    ASSERT_FALSE(ogg.bytes.empty());
    int32_t asset = AddAsset(ogg.bytes, 102, 1.0f);
    std::vector<uint32_t> voices;
    // Eight looping voices share the decoding workers, so suspending is likely to meet one of them
    // in the middle of its work.
    for (int i = 0; i < 8; ++i) voices.push_back(Play(asset, 0, true));
    for (int round = 0; round < 10; ++round) {
        Render(512);
        QFAL_Suspend();
        // Mixing is also asked for while suspended, and must come back.
        Render(512);
        QFAL_Unsuspend();
        QFAL_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // A seek and a change of the loop state, each on a voice that is being decoded. Voice 2 is
    // left alone and loops, so it is the one that must still be playing at the end.
    QFAL_AudioSetPlaybackPosition(static_cast<int32_t>(voices[0]), 0.5f);
    QFAL_LoopSetState(static_cast<int32_t>(voices[1]), false);
    for (int i = 0; i < 10; ++i) {
        Render(512);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool playing = false;
    QFAL_AudioIsPlaying(static_cast<int32_t>(voices[2]), &playing);
    EXPECT_TRUE(playing);
    QFAL_AudioStopAll(false);
    QFAL_Suspend();                               // shut down while suspended
}

TEST_F(StreamsTest, StreamAssetsFromFiles)
{
    OggSound ogg = MakeOgg("streamed", "-r 44100 -c 1 -b 16", "0.2 sine 440", 1);
    ASSERT_FALSE(ogg.bytes.empty());
    int32_t first = -1, second = -1;
    // The same file twice gives two streams, each with an id of its own.
    ASSERT_EQ(QFAL_StreamCreate(ogg.path.c_str(), true, &first), QFAL_SUCCESS);
    ASSERT_EQ(QFAL_StreamCreate(ogg.path.c_str(), true, &second), QFAL_SUCCESS);
    EXPECT_EQ(first, 300000);
    EXPECT_EQ(second, 300001);
    float duration = 0;
    EXPECT_EQ(QFAL_AudioGetDuration(first, &duration), QFAL_SUCCESS);
    EXPECT_NEAR(duration, 0.2, 0.01);
    int32_t type = -1;
    QFAL_AudioGetType(first, &type);
    EXPECT_EQ(type, 1);
    uint32_t voice = Play(first);
    ASSERT_NE(voice, 0xFFFFFFFFu);
    bool playing = false;
    EXPECT_EQ(QFAL_AudioIsPlaying(int32_t(voice), &playing), QFAL_SUCCESS);
    EXPECT_TRUE(playing);
    // Past its end the voice no longer plays: the music folder's tick relies on it to
    // start the next file. The decoding threads fill the stream's buffers in their own
    // time, which a loaded machine stretches: the mixing goes on until the voice ends,
    // for ten seconds at most, and it cannot end before its 0.2 s were mixed.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int mixed = 0;
    // Runs at least once. The tick comes before the question, so that a voice which ended in this
    // period is already seen as ended.
    do {
        Render(512);
        mixed += 512;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QFAL_Tick();
        EXPECT_EQ(QFAL_AudioIsPlaying(int32_t(voice), &playing), QFAL_SUCCESS);
    } while (playing && std::chrono::steady_clock::now() < giveUp);
    EXPECT_FALSE(playing);
    // 0.2 s at 44100 Hz are 8820 frames. With 512 a pass, a voice that ends before the 18th pass
    // has ended too early.
    EXPECT_GE(mixed, int(0.2 * 44100));
    EXPECT_EQ(QFAL_StreamFree(first), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_StreamFree(first), QFAL_INVALID_INDEX);
    int32_t again = -1;
    // Making a stream does not open its file, so a path that leads nowhere succeeds here and fails
    // only once it is played.
    ASSERT_EQ(QFAL_StreamCreate("/nonexistent.ogg", true, &again), QFAL_SUCCESS);
    EXPECT_EQ(again, first);                      // the slot and its id are reused
    uint32_t broken = Play(again);
    // Up to 0.2 s for a worker to try the file and for the ticks to pass its failure on.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        QFAL_Tick();
    }
    EXPECT_TRUE(LogCapture::Contains("Error: Failed to open file stream\n"));
    QFAL_EndOfPlaybackData event{};
    bool sawStop = false;
    // Empties the whole queue, since the end of the first voice may be reported in front of this
    // one. Only an event for the broken voice that is marked as stopped counts.
    while (QFAL_PopEndOfPlaybackEvent(&event) == QFAL_SUCCESS)
        sawStop |= event.voice == static_cast<int32_t>(broken) && event.stopped;
    EXPECT_TRUE(sawStop);
}

} // namespace
