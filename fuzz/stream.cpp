// The byte stream's reads of outside bytes (CStream): typed and counted reads,
// compressed blocks, seeks past either end, views and copies. The input is both the
// stream and its own program: each step reads one byte that picks the next read.
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "data/stream.h"
#include "support/harness.h"

namespace {

// A compressed block may inflate to this much here; the budget has room for it.
// Enough steps to reach every read many times; fewer keep the runs fast.
constexpr size_t kMaxSteps = 512;

int64_t InflateLimit(size_t size)
{
    return int64_t(4 * size + 16384);
}

// Inflating is the slow read: a few blocks per input keep the runs fast.
constexpr int kMaxBlocks = 8;

void AtPosition(CStream& stream, int64_t limit)
{
    const int64_t at = stream.GetPosition();
    MemoryManager::Free(stream.ReadString());
    stream.SetPosition(at);
    delete stream.ReadStream();
    stream.SetPosition(at);
    delete stream.ReadCompressedStream(limit);
    stream.SetPosition(at);
    stream.SkipCompressedStream();
    stream.SetPosition(at);
    for (bool borrow : {false, true}) {
        CStream view(0);
        view.CopyFrom(&stream, 16, borrow);
        stream.SetPosition(at);
    }
    uint8_t bytes[16];
    stream.Read(bytes, sizeof bytes);
    stream.ReadInteger64();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    fuzz::MemoryBudget budget(size);
    CStream stream(0);
    if (size > 0) {
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        std::memcpy(copy, data, size);
        stream.LoadFromMemory(copy, int64_t(size));
    }
    const int64_t limit = InflateLimit(size);
    {
        CStream empty(0);                         // no bytes at all: null data
        empty.Seek(int8_t(size > 0 ? data[0] : 0), 0);
        AtPosition(empty, limit);
    }
    // Seeks may go back, so the steps are counted rather than the bytes.
    int blocks = 0;
    for (size_t step = 0; step < kMaxSteps; ++step) {
        uint8_t op = 0;
        if (stream.Read(&op, 1) == 0) break;
        switch (op % 12) {
        case 0: stream.ReadInteger(); break;
        case 1: stream.ReadInteger64(); break;
        case 2: stream.ReadReal(); break;
        case 3: stream.ReadBoolean(); break;
        case 4: MemoryManager::Free(stream.ReadString()); break;
        case 5: {
            CStream* part = stream.ReadStream();
            fuzz::Check(part != nullptr && part->GetSize() <= int(size), "a counted stream holds no more than the input");
            delete part;
            break;
        }
        case 6: {
            if (++blocks > kMaxBlocks) break;
            CStream* block = stream.ReadCompressedStream(limit);
            if (block != nullptr) {
                fuzz::Check(block->GetSize() <= 2 * limit, "a block inflates to no more than its limit");
                fuzz::Check(block->GetPosition() == 0, "an inflated block starts at its beginning");
                delete block;
            }
            break;
        }
        case 7: stream.SkipCompressedStream(); break;
        case 8: {
            // Every kind of read at the place sought, which may lie past either end;
            // then back, so the program goes on.
            const int32_t offset = stream.ReadInteger();
            const int back = stream.GetPosition();
            stream.Seek(offset, op / 12 % 4);
            AtPosition(stream, ++blocks <= kMaxBlocks ? limit : 0);
            stream.SetPosition(back);
            break;
        }
        case 9: {
            CStream view(0);
            view.CopyFrom(&stream, stream.ReadInteger() & 0xFFFF, (op & 0x10) != 0);
            fuzz::Check(view.GetSize() <= int(size), "a view or copy holds no more than the input");
            break;
        }
        case 10: {
            char* text = nullptr;
            stream.ConvertToString(text);
            if (text != nullptr) {
                CStream back(0);
                back.ConvertFromString(text);
                fuzz::Check(back.GetSize() == stream.GetPosition() || stream.GetPosition() > stream.GetSize(),
                            "the text form holds the bytes before the position");
                MemoryManager::Free(text);
            }
            break;
        }
        default: {
            uint8_t bytes[64];
            stream.Read(bytes, op & 63);
            break;
        }
        }
        fuzz::Check(stream.GetPosition() >= 0, "the position never goes below 0");
    }
    return 0;
}
