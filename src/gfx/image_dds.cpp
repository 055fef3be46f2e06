// DDS reader: the header's size, mip count and block format, and a copy of the block-
// compressed data after the header (never decoded on the CPU).
#include <cstring>

#include "core/memory_manager.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

constexpr int kHeaderEnd = 128;                   // magic and the 124-byte header
constexpr int kDX10HeaderEnd = 148;               // plus the 20-byte "DX10" extension
constexpr uint32_t kFourCCDX10 = 0x30315844;      // "DX10"
constexpr uint32_t kFourCCDXT5 = 0x35545844;      // "DXT5"
constexpr uint32_t kFourCCASTC = 0xFFFFFFFF;
constexpr uint32_t kDXGIFormatBC7 = 98;

}  // namespace

bool ReadDDSFileHeader(const void* data, int length, int* width, int* height, int* mipCount, int* format,
                       int* blockWidth, int* blockHeight)
{
    if (data == nullptr || length < kHeaderEnd)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (ReadLE32(bytes + 4) != 124 || ReadLE32(bytes + 76) != 32 || ReadLE32(bytes + 80) != 4)
        return false;
    const uint32_t fourCC = ReadLE32(bytes + 84);
    int newFormat = *format;
    if (fourCC == kFourCCASTC) {
        newFormat = 17;
        if (blockWidth != nullptr)
            *blockWidth = int(ReadLE32(bytes + 32));
        if (blockHeight != nullptr)
            *blockHeight = int(ReadLE32(bytes + 36));
    } else if (fourCC == kFourCCDX10) {
        if (length < kDX10HeaderEnd)
            return false;
        if (ReadLE32(bytes + 128) == kDXGIFormatBC7)
            newFormat = 16;
    } else if (fourCC == kFourCCDXT5) {
        newFormat = 5;
    } else {
        return false;
    }
    *height = int(ReadLE32(bytes + 12));
    *width = int(ReadLE32(bytes + 16));
    *mipCount = int(ReadLE32(bytes + 28));
    *format = newFormat;
    return true;
}

unsigned char* ReadDDSFile(const void* data, int length, int* width, int* height)
{
    int mips = 0, format = 0, w = -1, h = -1;
    *width = -1;
    *height = -1;
    if (!ReadDDSFileHeader(data, length, &w, &h, &mips, &format))
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int start = ReadLE32(bytes + 84) == kFourCCDX10 ? kDX10HeaderEnd : kHeaderEnd;
    const size_t size = size_t(length - start);
    // A header with nothing after it still gives a (one-byte) block, so that success and
    // failure stay told apart by null.
    auto* copy = static_cast<unsigned char*>(MemoryManager::_Alloc(size != 0 ? size : 1, __FILE__, __LINE__, false));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, bytes + start, size);
    *width = w;
    *height = h;
    return copy;
}

void FreeDDSFile(void* pixels)
{
    MemoryManager::Free(pixels);
}
