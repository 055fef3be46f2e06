// Fuzzes the MP3 reader over memory (the reader the player's MP3 files go through, there
// over a file): opening and measuring, block reads to the end of a bounded stream,
// looped reads and seeks of any bytes, through libmpg123. Whatever the bytes, the
// reader ends READING, ENDED or FAILED, never with more frames than it measured.
#include <cstdint>
#include <vector>

#include "audio/engine/buffer_queue.h"
#include "audio/engine/streams.h"
#include "support/harness.h"

namespace {

void Mp3Quiet(int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qfal_log_fns_t log = {Mp3Quiet};
    QFAL_SetLogFunctions(&log);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> memory(BufferQueue::BUFFER_SIZE);
    {
        Mp3MemoryStream reader(data, uint32_t(size));
        reader.Open();
        int64_t frames = 0;
        for (int blocks = 0; blocks < 64 && reader.GetState() == CompressedAudioStream::READING; ++blocks) {
            DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
            reader.Read(&block);
            const int channels = reader.GetMetadata().channels;
            if (channels > 0) frames += block.GetUsedSize() / (2 * channels);
        }
        fuzz::Check(frames <= reader.GetTotalFrames(), "no more frames than the stream measured");
        reader.CloseWithSuccess();
    }
    Mp3MemoryStream looped(data, uint32_t(size));
    looped.Open();
    looped.SetLoopState(true);
    looped.SetLoopStart(0.01);
    looped.SetLoopEnd(0.05);
    for (int blocks = 0; blocks < 4 && looped.GetState() == CompressedAudioStream::READING; ++blocks) {
        DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
        looped.Read(&block);
        looped.TimeSeek(0.02 * blocks);
    }
    looped.CloseWithSuccess();
    return 0;
}
