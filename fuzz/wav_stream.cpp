// Fuzzes the streamed WAV reader: the bytes stand in for a file behind the host's
// file functions; the reader opens, reads every block, seeks and loops.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/streams.h"
#include "support/harness.h"

namespace {

// offset stays within 0..size, because Open zeroes it, Read clamps and Seek refuses targets
// outside; Read's size - offset relies on this to not wrap.
struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

MemoryFile s_file;

void Quiet(int, const char*) {}

int Open(const char*, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn)
{
    s_file.offset = 0;
    // The callback runs before Open returns, and each open hands out the same s_file rewound, so
    // two open handles would share one position.
    onLoaded(&s_file, user);
    return 0;
}
int Close(void*) { return 0; }
size_t Read(void* buffer, size_t size, size_t count, void* file)
{
    auto* f = static_cast<MemoryFile*>(file);
    size_t n = size * count;
    // A short read still consumes its partial item: with 10 bytes left, size 4 and count 3, 10
    // bytes are copied and 2 is returned.
    if (n > f->size - f->offset) n = f->size - f->offset;
    if (n) std::memcpy(buffer, f->data + f->offset, n);
    f->offset += n;
    return size ? n / size : 0;
}
int Seek(void* file, int64_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(file);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(f->offset) : static_cast<int64_t>(f->size);
    int64_t target = base + offset;
    // Seeking exactly to the end is allowed; a refused seek leaves the offset as it was.
    if (target < 0 || target > static_cast<int64_t>(f->size)) return -1;
    f->offset = static_cast<size_t>(target);
    return 0;
}
int64_t Tell(void* file) { return static_cast<int64_t>(static_cast<MemoryFile*>(file)->offset); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qfal_log_fns_t log = {Quiet};
    QFAL_SetLogFunctions(&log);
    qfal_fs_fns_t files = {Open, Close, Read, Seek, Tell};
    QFAL_SetFilesystemFunctions(&files);
    if (Engine::Create()) Engine::Get()->Init();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (!Engine::Get()) LLVMFuzzerInitialize(nullptr, nullptr);
    // Borrows the input without copying, so it must be set before the stream opens.
    s_file = {data, size, 0};
    WavFileStream stream("input.wav");
    stream.Open();
    std::vector<uint8_t> memory(BufferQueue::BUFFER_SIZE);
    for (int pass = 0; pass < 3 && stream.IsOpen(); ++pass) {
        // The cap ends a pass even if a looping stream never leaves READING.
        for (int blocks = 0; blocks < 64 && stream.GetState() == CompressedAudioStream::READING; ++blocks) {
            DecodingBuffer block(memory.data(), BufferQueue::BUFFER_SIZE, 1);
            stream.Read(&block);
        }
        // Takes effect in the next pass: the first reads before any loop is set, the second loops
        // to 0.002, the third has looping off.
        stream.SetLoopState(pass == 0);
        stream.SetLoopStart(0.001);
        stream.SetLoopEnd(0.002 * (pass + 1));
        stream.TimeSeek(0.0005 * pass);
    }
    stream.CloseWithSuccess();
    return 0;
}
