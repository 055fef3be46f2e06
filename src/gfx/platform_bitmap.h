// Platform bitmaps: IBitmap (a bitmap with a size, a pixel format and lockable rows) and
// IBitmapLoader (the frames of an image as bitmaps), implemented over a device-independent
// pixel block in memory by TBitmap and BitmapLoader. Relies on the memory manager.
//
// Pixel block, little-endian: u32 at 8 the pixels' offset from the block (52), u32 at 12
// the information header's size (40), s32 width at 16, s32 height at 20, u16 planes (1) at
// 24, u16 bits per pixel at 26, u32 compression (0) at 28; the pixels from 52, rows of the
// bitmap's row size without padding, row 0 first.
//
// Not done here: the loader decodes no image files (the image readers do); a loader made
// from a file or encoded data is empty.
#pragma once

#include <cstdint>

enum TPixelFormat : int32_t {
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,                                  // the default; any other value counts as this
};

constexpr int kBitmapPixelOffset = 52;            // where this system's blocks keep their pixels

class IBitmap {
public:
    static IBitmap* Create();                     // a TBitmap owned by the caller
    virtual ~IBitmap() = default;

    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetPixelFormat(TPixelFormat format) = 0;
    virtual TPixelFormat GetPixelFormat() = 0;
    // Pointer to the given row (the block is made on first lock); out the row size in
    // bytes. Returns the pixels' start, or null when the size gives no pixels.
    virtual void* LockBits(int row, void** rowPointer, int* rowSize) = 0;
    virtual void UnlockBits(void* token) = 0;
    virtual void FromBitmap(IBitmap* other) = 0;  // a copy of the other's block, size and format
    virtual void Clear() = 0;
    virtual void* GetNative() = 0;                // always null on this platform
    virtual void SetDIB(void* block, int length) = 0;   // adopts a pixel block (memory manager)
};

class TBitmap final : public IBitmap {
public:
    TBitmap();
    explicit TBitmap(void* native);               // the native bitmap is ignored
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int width) override;
    int GetWidth() override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() override { return m_height; }
    void SetPixelFormat(TPixelFormat format) override;
    TPixelFormat GetPixelFormat() override { return m_format; }
    void* LockBits(int row, void** rowPointer, int* rowSize) override;
    void UnlockBits(void*) override {}
    void FromBitmap(IBitmap* other) override;
    void Clear() override;
    void* GetNative() override { return m_pNative; }
    void SetDIB(void* block, int length) override;

    void Create();                                // recomputes the row size
    void Setup();                                 // size and format from the block held
    const uint8_t* Block() const { return m_pBlock; }
    int BlockLength() const { return m_blockLength; }
    int RowSize() const { return m_rowSize; }
    int ChangeCount() const { return m_changes; }

private:
    void Changed() { ++m_changes; }

    uint8_t* m_pBlock = nullptr;                  // the pixel block (memory manager, owned), or null
    void* m_pNative = nullptr;                    // native platform bitmap: none here
    uint8_t* m_pPixels = nullptr;                 // the pixels inside the block
    int32_t m_blockLength = 0;                    // bytes
    TPixelFormat m_format = pf32bit;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowSize = 0;                        // bytes per row, no padding
    int32_t m_changes = -1;                       // counts changes of size, format or block
};

class IBitmapLoader {
public:
    static IBitmapLoader* Create(const uint32_t* pixels, int width, int height);
    static IBitmapLoader* Create(const char* fileName);
    static IBitmapLoader* Create(const void* data, int length);
    virtual ~IBitmapLoader() = default;

    virtual bool Animated() = 0;
    virtual int GetFrameCount() = 0;
    virtual IBitmap* Create(int frame) = 0;       // a new bitmap the caller owns, or null
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(const uint32_t* pixels, int width, int height);
    explicit BitmapLoader(const char* fileName);
    BitmapLoader(const void* data, int length);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Animated() override { return false; }
    int GetFrameCount() override { return m_frameCount; }
    IBitmap* Create(int frame) override;

private:
    uint8_t* m_pBlock = nullptr;                  // the pixel block (memory manager, owned), or null
    int32_t m_blockLength = 0;
    int32_t m_frameCount = 0;
};

// Row size in bytes of a row of width pixels in the format (no padding; truncated).
int BitmapRowSize(TPixelFormat format, int width);
