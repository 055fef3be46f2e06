// Image readers: encoded images held in memory (PNG, JPEG, GIF, the runner's QOI forms
// "fioq" and "2zoq", DDS) turned into 32-bit pixels, rows from the top, bytes R, G, B, A
// in memory. Each reader has a header-only form that gives the size without decoding; the
// PNG, JPEG, GIF and QOI readers also decode on job-manager workers and call back.
// Relies on libpng, libjpeg (6b API), giflib 5, bzip2, the memory manager, the job
// manager and the debug console.
//
// Every reader answers a bad, truncated or unsupported file with null pixels (never a
// crash, never a read past the given length); width and height become -1 where noted.
// Pixel blocks come from the memory manager and belong to the caller, who releases them
// with the reader's free function (ReadPNGFile's pixels go with FreePNGFile).
//
// Not done here: the GPU side (uploads, mip levels) belongs to the texture layer, which
// dispatches on ImageKindOf below.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- shared settings

extern int g_TextureScale;                        // global texture scale, a power of two (1 initially)

// Largest image any reader decodes: a side at most kMaxImageSide pixels and at most
// g_MaxImagePixels pixels in all. Headers claiming more are refused before anything is
// allocated (fuzz harnesses lower the pixel limit).
constexpr int kMaxImageSide = 16384;
extern int64_t g_MaxImagePixels;

// ---------------------------------------------------------------- PNG

// Decodes into the shared state g_pPNGFile and keeps it: a second call before FreePNGFile
// decodes nothing and hands back what the state holds. With scale set and g_TextureScale
// above 1 the image is halved in place floor(log2 scale) times (see HalfTextureRGBA).
// Failure: -1 x -1 and null, with "ReadPNG :: a PNG error occured" on the debug console.
unsigned char* ReadPNGFile(const void* data, int length, int* width, int* height, bool scale);
bool ReadPNGFileHeader(const void* data, int length, int* width, int* height);   // -1 x -1 on failure
void FreePNGFile();                               // releases the shared state and its pixels
// The PNG header of a texture object's encoded bytes: its width and height, format 6.
// Failure leaves the texture as it was, with "getTextureInfo :: a PNG error occured".
struct Texture;
bool getTextureInfo(Texture* texture);

// ---------------------------------------------------------------- JPEG, GIF, QOI, DDS

unsigned char* ReadJPEGFile(const void* data, int length, int* width, int* height);
bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height);
void FreeJPEGFile(void* pixels);

// The logical screen of the first image; scale is accepted for symmetry with the PNG
// reader and ignored. With fillTransparent, transparent pixels take the mean colour of
// their opaque neighbours (alpha stays 0), so filtering shows no dark fringes.
unsigned char* ReadGIFFile(const void* data, int length, int* width, int* height, bool scale, bool fillTransparent);
bool ReadGIFFileHeader(const void* data, int length, int* width, int* height);
void FreeGIFFile(void* pixels);

unsigned char* ReadQOIFFile(const void* data, int length, int* width, int* height);
bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height);
void FreeQOIFFile(void* pixels);

// DDS data is not decoded: the reader copies the block-compressed data after the header.
unsigned char* ReadDDSFile(const void* data, int length, int* width, int* height);
// Fails unless header size 124, pixel-format size 32 and flags 4. format is left as the
// caller set it for a "DX10" header whose DXGI format is not 98 (BC7).
bool ReadDDSFileHeader(const void* data, int length, int* width, int* height, int* mipCount, int* format,
                       int* blockWidth = nullptr, int* blockHeight = nullptr);
void FreeDDSFile(void* pixels);

// ---------------------------------------------------------------- asynchronous readers

// Called on the worker thread with the decoded pixels (or null, then -1 x -1), which the
// callback owns (release them with MemoryManager::Free).
typedef void (*ImageDecodedCallback)(unsigned char* pixels, int width, int height, void* value);

// Queue the decoding on a job-manager worker under task (-1 for none). False for null
// data, zero length, a null callback, no job manager, or when the job was not queued.
// The encoded data stays the caller's and must live until the callback. Only the PNG
// job uses scale; the GIF job always fills transparent pixels.
bool ReadPNGFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool scale);
bool ReadJPEGFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool scale);
bool ReadGIFFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool scale);
bool ReadQOIFFileAsync(const void* data, int length, ImageDecodedCallback callback, void* value, int task, bool scale);

// ---------------------------------------------------------------- box downscaling

// Each destination pixel is the truncated mean of the 2 x 2 source pixels at the
// 16.16 fixed-point stepped position (neighbours clamped to the source's last row and
// column). Destination and source may be the same block.
void HalfTextureRGBA(int dstWidth, int dstHeight, void* dst, int srcWidth, int srcHeight, const void* src);
void HalfTextureRGB(int dstWidth, int dstHeight, void* dst, int srcWidth, int srcHeight, const void* src);

// ---------------------------------------------------------------- kind by magic

// What the texture layer makes of encoded texture data, by its first 32-bit word
// (little-endian) and, for PVR, the word at byte 44.
enum eImageKind : int32_t {
    eImageKind_Unknown = 0,
    eImageKind_Raw,                               // "RAW ": 16-byte header (magic, width, height, kind), then pixels
    eImageKind_GIF,                               // "GIF8"
    eImageKind_PNG,                               // 89 50 4E 47
    eImageKind_QOI,                               // "fioq" or "2zoq"
    eImageKind_JPEG,                              // FF D8 FF
    eImageKind_DDS,                               // "DDS "
    eImageKind_ASTC,                              // word 0x5CA1AB13: recognised, never decoded
    eImageKind_PVR,                               // "PVR!" at byte 44: version 2 PVR header
};

eImageKind ImageKindOf(const void* data, int length);

// Header facts of encoded texture data, as the texture record takes them.
struct ImageSourceInfo {
    eImageKind kind = eImageKind_Unknown;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 6;                           // eTextureFormat: 6 RGBA 8-bit, 11 RGBA 4-bit, 5 DXT5, 16 BC7, 17 ASTC
    int32_t mipLevels = 1;
    bool ownMips = false;                         // the source holds its own mip levels (DDS with more than one)
};

// False for unknown data and for headers the readers refuse (too short, bad fields).
bool ReadImageSourceInfo(const void* data, int length, ImageSourceInfo* info);
