// TBitmap and BitmapLoader over a device-independent pixel block in memory.
// A block's header is trusted only as far as the block's length: pixels that would lie
// outside it leave the bitmap empty (0 x 0, no pixels) rather than pointing past it.
#include "gfx/platform_bitmap.h"

#include <cstring>

#include "core/memory_manager.h"
#include "gfx/bitmap32.h"

namespace {

constexpr int kInfoHeaderSize = 40;

// Copying through memcpy lets a field be read at any address without an alignment requirement. The
// value comes out in the machine's byte order, so it matches the little-endian layout only on a
// little-endian machine.
int32_t Get32(const uint8_t* block, int offset)
{
    int32_t v;
    memcpy(&v, block + offset, 4);
    return v;
}

void Put32(uint8_t* block, int offset, int32_t v) { memcpy(block + offset, &v, 4); }
void Put16(uint8_t* block, int offset, int16_t v) { memcpy(block + offset, &v, 2); }

// The value stored in a header's bits field, from which Setup later recovers the format. Anything
// not listed counts as 32 bits, as in BitmapRowSize, so header and row size agree. A 15-bit pixel
// is recorded as 15 although it takes two bytes in a row, like a 16-bit one.
int BitsPerPixel(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
    }
}

// Writes the header of a block whose pixels start at kBitmapPixelOffset.
void WriteHeader(uint8_t* block, int width, int height, TPixelFormat format)
{
    Put32(block, 8, kBitmapPixelOffset);
    Put32(block, 12, kInfoHeaderSize);
    Put32(block, 16, width);
    Put32(block, 20, height);
    Put16(block, 24, 1);
    Put16(block, 26, int16_t(BitsPerPixel(format)));
    Put32(block, 28, 0);
}

// True when a block of length bytes holds its header and height rows of rowSize bytes
// from its pixel offset.
bool BlockHolds(const uint8_t* block, int length, int rowSize, int height)
{
    if (block == nullptr || length < kBitmapPixelOffset || rowSize < 0 || height < 0)
        return false;
    // The fields read here end at byte 31, so an offset below 32 would put pixels on top of the
    // header. The product is taken in 64 bits so that a large height cannot wrap and pass. For 4 x
    // 3 pixels of 32 bits at offset 52, the rows need 16 * 3 = 48 bytes: a length of 100 passes
    // and 99 fails.
    const int64_t offset = Get32(block, 8);
    return offset >= 32 && offset <= length && int64_t(rowSize) * height <= length - offset;
}

}  // namespace

// Rows are not rounded up to four bytes as Windows DIB rows are: 10 pixels of 24 bits take 30
// bytes, not 32.
int BitmapRowSize(TPixelFormat format, int width)
{
    switch (format) {
    case pf1bit: return width / 8;
    case pf4bit: return width / 2;
    case pf8bit: return width;
    case pf15bit:
    case pf16bit: return width * 2;
    case pf24bit: return width * 3;
    default: return width * 4;
    }
}

// ---------------------------------------------------------------- TBitmap

IBitmap* IBitmap::Create()
{
    return new TBitmap();
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(void*) {}

TBitmap::~TBitmap()
{
    MemoryManager::Free(m_pBlock);
}

// Has to follow a change of width or format, because LockBits sizes a new block and steps between
// rows by m_rowSize. A block already held is neither resized nor rewritten.
void TBitmap::Create()
{
    m_rowSize = BitmapRowSize(m_format, m_width);
}

void TBitmap::SetWidth(int width)
{
    m_width = width;
    Changed();
    Create();
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    Changed();
    Create();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    m_format = format;
    Changed();
    Create();
}

void* TBitmap::LockBits(int row, void** rowPointer, int* rowSize)
{
    // Both outputs are set before anything can fail, so a failed lock still gives a null row and
    // the current row size.
    if (rowPointer != nullptr)
        *rowPointer = nullptr;
    if (rowSize != nullptr)
        *rowSize = m_rowSize;
    if (m_pBlock == nullptr) {
        if (m_width < 0 || m_height < 0 || m_rowSize < 0)
            return nullptr;
        const int64_t length = int64_t(m_height) * m_rowSize + kBitmapPixelOffset;
        if (length > INT32_MAX)
            return nullptr;
        m_pBlock = static_cast<uint8_t*>(MemoryManager::_Alloc(size_t(length), __FILE__, __LINE__, true));
        if (m_pBlock == nullptr)
            return nullptr;
        m_blockLength = int32_t(length);
        WriteHeader(m_pBlock, m_width, m_height, m_format);
        m_pPixels = m_pBlock + kBitmapPixelOffset;
    }
    if (m_pPixels == nullptr)
        return nullptr;
    // The block keeps the size it was made at: rows beyond it are not handed out.
    const int64_t end = int64_t(row + 1) * m_rowSize;
    // A null row can come with a non-null return value, so callers need to test the row pointer
    // itself. Say a 10 x 10 block of 32 bits was made (400 pixel bytes) and the width is then set
    // to 20: rows are now 80 bytes, row 4 ends at 400 and is handed out, row 5 would end at 480
    // and gives null.
    if (rowPointer != nullptr && row >= 0 && row < m_height && end <= m_blockLength - (m_pPixels - m_pBlock))
        *rowPointer = m_pPixels + size_t(row) * m_rowSize;
    return m_pPixels;
}

// Size, format and row size stay, so the next LockBits makes a new block from them.
void TBitmap::Clear()
{
    MemoryManager::Free(m_pBlock);
    m_pBlock = nullptr;
    m_pPixels = nullptr;
    m_blockLength = 0;
    Changed();
}

void TBitmap::Setup()
{
    // Cleared first so that each early return leaves no pointer into a block that was not
    // accepted.
    m_pPixels = nullptr;
    if (m_pBlock == nullptr)
        return;
    const TPixelFormat format = GetTPixelFormat(uint16_t(m_pBlock[26] | m_pBlock[27] << 8));
    const int width = Get32(m_pBlock, 16), height = Get32(m_pBlock, 20);
    // The width is bounded for the widest case, four bytes per pixel, before it is multiplied. A
    // width out of range becomes a row size of -1, which BlockHolds refuses.
    const int rowSize = width >= 0 && width <= INT32_MAX / 4 ? BitmapRowSize(format, width) : -1;
    if (!BlockHolds(m_pBlock, m_blockLength, rowSize, height)) {
        m_width = m_height = m_rowSize = 0;
        return;
    }
    // The pixels lie at the stored offset (blocks made here store 52), so a copied bitmap
    // shows the same pixels as its source.
    m_pPixels = m_pBlock + Get32(m_pBlock, 8);
    m_width = width;
    m_height = height;
    m_format = format;
    m_rowSize = rowSize;
}

void TBitmap::FromBitmap(IBitmap* other)
{
    // Clear would otherwise free the very block that is about to be copied.
    if (other == this)
        return;
    Clear();
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    // The block is reachable only through TBitmap, so another kind of IBitmap passes on just its
    // width and height.
    auto* source = dynamic_cast<TBitmap*>(other);
    if (source != nullptr && source->m_pBlock != nullptr && source->m_blockLength > 0) {
        m_pBlock = static_cast<uint8_t*>(MemoryManager::_Alloc(size_t(source->m_blockLength), __FILE__, __LINE__, false));
        if (m_pBlock != nullptr) {
            memcpy(m_pBlock, source->m_pBlock, size_t(source->m_blockLength));
            m_blockLength = source->m_blockLength;
            // Replaces the size taken above with the one in the copied header, and points
            // m_pPixels into the new block instead of the source's.
            Setup();
        }
    }
    Changed();
}

// Ownership passes at once: the block is kept, and later freed, even when its header is refused
// and the bitmap stays empty. The old block is freed first, so the argument must not be the block
// already held. Unlike Setup, this ignores the header's bits per pixel and takes the pixels as
// 32-bit.
void TBitmap::SetDIB(void* block, int length)
{
    MemoryManager::Free(m_pBlock);
    m_pBlock = static_cast<uint8_t*>(block);
    m_blockLength = m_pBlock != nullptr && length > 0 ? length : 0;
    m_pPixels = nullptr;
    m_format = pf32bit;
    m_width = m_height = m_rowSize = 0;
    if (m_pBlock == nullptr)
        return;
    const int width = Get32(m_pBlock, 16), height = Get32(m_pBlock, 20);
    if (m_blockLength < kBitmapPixelOffset || width < 0 || width > INT32_MAX / 4 ||
        !BlockHolds(m_pBlock, m_blockLength, width * 4, height))
        return;
    m_pPixels = m_pBlock + Get32(m_pBlock, 8);
    m_width = width;
    m_height = height;
    m_rowSize = width * 4;
}

// ---------------------------------------------------------------- BitmapLoader

IBitmapLoader* IBitmapLoader::Create(const uint32_t* pixels, int width, int height)
{
    return new BitmapLoader(pixels, width, height);
}

IBitmapLoader* IBitmapLoader::Create(const char* fileName)
{
    return new BitmapLoader(fileName);
}

IBitmapLoader* IBitmapLoader::Create(const void* data, int length)
{
    return new BitmapLoader(data, length);
}

BitmapLoader::BitmapLoader(const uint32_t* pixels, int width, int height)
{
    if (pixels == nullptr || width < 0 || height < 0)
        return;
    const int64_t length = int64_t(width) * height * 4 + kBitmapPixelOffset;
    if (length > INT32_MAX)
        return;
    m_pBlock = static_cast<uint8_t*>(MemoryManager::_Alloc(size_t(length), __FILE__, __LINE__, false));
    if (m_pBlock == nullptr)
        return;
    // WriteHeader fills only bytes 8 to 31; this gives the rest of the 52 a defined value.
    memset(m_pBlock, 0, kBitmapPixelOffset);
    WriteHeader(m_pBlock, width, height, pf32bit);
    memcpy(m_pBlock + kBitmapPixelOffset, pixels, size_t(width) * height * 4);
    m_blockLength = int32_t(length);
    // Set last, so a loader whose input or allocation was refused keeps a count of 0 and Create
    // returns null.
    m_frameCount = 1;
}

// The argument is unused here and in the next constructor. The frame count stays 0, so Create
// refuses every frame number.
BitmapLoader::BitmapLoader(const char*) {}

BitmapLoader::BitmapLoader(const void*, int) {}

BitmapLoader::~BitmapLoader()
{
    MemoryManager::Free(m_pBlock);
}

IBitmap* BitmapLoader::Create(int frame)
{
    if (frame < 0 || frame >= m_frameCount || m_pBlock == nullptr)
        return nullptr;
    // The bitmap adopts and frees the block it is given, so each call hands over a fresh copy and
    // the loader's own block serves further calls. SetDIB's assumption of 32 bits holds because
    // the pixel constructor writes only pf32bit blocks.
    auto* copy = static_cast<uint8_t*>(MemoryManager::_Alloc(size_t(m_blockLength), __FILE__, __LINE__, false));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, m_pBlock, size_t(m_blockLength));
    auto* bitmap = new TBitmap();
    bitmap->SetDIB(copy, m_blockLength);
    return bitmap;
}
