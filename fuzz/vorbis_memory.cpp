// Fuzzes the in-memory Ogg Vorbis reader: metadata peeks, whole-stream decodes
// and looped block reads of any bytes, through Tremor's vorbisfile layer.
#include <cstdint>
#include <vector>

#include "audio/engine/buffer_queue.h"
#include "audio/engine/streams.h"
#include "support/harness.h"

namespace {

void Quiet(int, const char*) {}

} // namespace

// Tremor itself leaks a few bytes on some corrupt headers (a plain ov_open and ov_clear
// of such a file leaks too); the engine's own allocations stay checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisidec.so"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qfal_log_fns_t log = {Quiet};
    QFAL_SetLogFunctions(&log);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)quiet;
    uint32_t length = static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
    AssetMetadata meta;
    VorbisMemoryStream::PeekMetadata(data, length, meta);
    if (std::unique_ptr<DecodingBuffer> whole = VorbisMemoryStream::DecodeStream(data, length))
        qfal::free(whole->GetData());
    VorbisMemoryStream reader(data, length);
    reader.Open();
    reader.SetLoopState(true);
    reader.SetLoopStart(0.01);
    reader.SetLoopEnd(0.05);
    std::vector<uint8_t> memory(BufferQueue::BUFFER_SIZE);
    for (int blocks = 0; blocks < 4 && reader.GetState() == CompressedAudioStream::READING; ++blocks) {
        DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
        reader.Read(&block);
    }
    reader.CloseWithSuccess();
    return 0;
}
