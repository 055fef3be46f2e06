// GPU texture records: creation from encoded images, raw pixels or as surfaces, the
// lazy upload on first bind (decoding by magic word, mip levels by the mip setting),
// flushing and freeing, region re-uploads and the CPU-side view of a texture's pixels.
// Relies on the image readers, the GL device and the texture binder (texture_binding.h).
// Not done here: PVRTC uploads are the platform's (through g_pUploadPVRTexture).
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------- flags and formats

// Flag bits of a texture record.
constexpr uint32_t kTextureKeepSize = 0x2;        // not scaled by the global texture scale
constexpr uint32_t kTextureNotPowerOfTwo = 0x4;
constexpr uint32_t kTextureWantsMips = 0x10;      // the page asks for mips (count in mipLevels)
constexpr uint32_t kTextureMipsGenerated = 0x20;
constexpr uint32_t kTextureCanMip = 0x40;         // top level came from 32-bit RGBA pixels
constexpr uint32_t kTextureResident = 0x80;       // has its GPU copy
constexpr uint32_t kTextureDepth = 0x200;
constexpr uint32_t kTextureOwnMips = 0x400;       // the source holds its own mip levels
constexpr uint32_t kTextureNeedsClear = 0x800;    // a surface's texture cleared when next a target

// Pixel formats: 6 RGBA 8-bit, 7 and 8 depth, 9 R16F, 10 R32F, 11 RGBA4, 12 R8, 13 RG8,
// 14 RGBA16F, 15 RGBA32F.
enum eTextureFormat : int32_t {};
constexpr eTextureFormat eTextureFormat_RGBA8 = eTextureFormat(6);
constexpr eTextureFormat eTextureFormat_RGBA4 = eTextureFormat(11);

// Creation flags.
enum eTextureFlags : uint32_t {
    eTextureFlags_None = 0,
    eTextureFlags_RenderTarget = 0x2,             // a surface's colour texture, with a framebuffer
    eTextureFlags_Depth = 0x4,                    // a surface's depth buffer
    eTextureFlags_NoStorage = 0x80,               // neither GPU nor CPU storage now
};

// The mip setting: 0 never, 1 always, 2 only textures whose page asks; -1 no decision.
enum eMipEnable : int32_t { eMip_None = -1, eMip_Off = 0, eMip_On = 1, eMip_Marked = 2 };

// Bytes per pixel of a format; 1 for formats outside 6 to 15.
int TextureFormatBytes(int format);

// ---------------------------------------------------------------- the record

// The GL sampling parameters last sent for a texture (-1 before the first).
struct TextureSamplerCache {
    int32_t mag = -1, min = -1, mip = -1, wrapU = -1, wrapV = -1;
    float minLod = -1.0f, maxLod = -1.0f, bias = -1.0f;
    int32_t aniso = -1;
    bool force = true;                            // send everything at the next application
    int32_t updateId = -1;                        // g_TexParamUpdateID the cache matches
};

// One GPU texture. GL names are -1 (or 0 in an empty record) when there is none.
struct Texture {
    int32_t format = 6;                           // eTextureFormat
    int32_t width = 0, height = 0;                // of the GPU texture
    int32_t mipLevels = 0;
    int32_t id = -1;                              // owning texture-table entry
    uint32_t flags = 0;
    int32_t glTexture = -1;
    int32_t framebuffer = -1;                     // a render target's
    int32_t depthRenderbuffer = -1;
    uint8_t* pixels = nullptr;                    // CPU-side copy, owned; null none
    const uint8_t* source = nullptr;              // encoded image; null none
    uint32_t sourceLength = 0;                    // bytes
    Texture* next = nullptr;                      // in the list of all textures
    int32_t stencilRenderbuffer = -1;
    TextureSamplerCache sampler;
    // No other record of the run has it: a freed record's address may be given to a
    // new one, so an owner that must know its own record again keeps this.
    uint64_t serial = ms_serials.fetch_add(1) + 1;

    static Texture* ms_pFirst;                    // newest first
    static inline std::atomic<uint64_t> ms_serials{0};
};

// Header facts of an image, as the creation functions report them.
struct ImageInfo {
    int32_t width = 0;                            // pixels
    int32_t height = 0;                           // pixels
    int32_t bitsPerPixel = 0;
    int32_t format = 6;                           // eTextureFormat
    int32_t reserved = 0;
    int32_t format2 = 6;
};

// ---------------------------------------------------------------- creation and life

namespace Graphics {

// An empty record (width or height 0), a render target, a depth buffer, or a record with
// cleared CPU-side pixels uploaded on first bind.
Texture* CreateTexture(int width, int height, int levels, eTextureFlags flags, eTextureFormat format);
// A record for an encoded image, without GPU storage; the bytes stay the caller's (they
// must outlive the record; they are released with it unless they lie in the game file or
// the built-in file block). scalable false keeps the image at full size.
Texture* CreateTextureFromFile(unsigned char* data, unsigned length, ImageInfo* info, eTextureFormat format,
                               bool scalable);
Texture* CreateTextureFromData(unsigned char* pixels, unsigned length, int width, int height, ImageInfo* info,
                               eTextureFormat format, eTextureFlags flags);
// Fills the CPU-side pixels (and makes the GL texture when there is none); false on a
// format mismatch or a short buffer.
bool CopySurface(void* texture, int, int width, int height, void* pixels, int length, eTextureFormat format);
void PrefetchTexture(void* texture);
void PrefetchTextureWithData(void* texture, const char* pixels, int width, int height);
void FlushTexture(void* texture);                 // releases the GPU copy, keeps the record
void FreeTexture(void* texture);                  // everything; null is ignored
bool UpdateRegion(void* texture, int x, int y, int w, int h);
int GetMaxTextureSize();
inline void PreLoadTexture(void*) {}
inline void SetTexturePriority(void*, int) {}
void UpdateTexture(Texture* texture);

}  // namespace Graphics

// Makes the GL texture (a render target also gets its framebuffer); bindFirst puts the
// blank texture on the active stage first; mip -1 makes no mip decision. pixels, when
// given with source data, are the decoded image to upload.
void _CreateTexture(Texture* texture, bool bindFirst, int mip, const char* pixels, int width, int height);
void _CreateTextureIfInvalid(Texture* texture, bool bindFirst, int mip, const char* pixels, int width, int height);
// True when a texture must be (re)created for the mip setting. Every batch's draw of a
// texture asks.
inline bool TextureNeedsCreate(const Texture* t, int m)
{
    if (t->glTexture <= 0) return true;
    const uint32_t f = t->flags;
    switch (m) {
    case eMip_Off: return (f & kTextureMipsGenerated) != 0;
    case eMip_On: return (f & kTextureCanMip) != 0 && (f & kTextureMipsGenerated) == 0;
    case eMip_Marked:
        return ((f & kTextureMipsGenerated) && !(f & (kTextureWantsMips | kTextureOwnMips))) ||
               ((f & kTextureWantsMips) && !(f & kTextureMipsGenerated));
    default: return false;
    }
}
void _SetTextureInfo(Texture* texture);
// The texture's pixels in main memory; a set flag says which decoder's free releases them.
unsigned char* _GetCPUSideTextureData(Texture* texture, bool& png, bool& qoi, bool& gif, bool& jpeg);
bool ConvertTexFormat(eTextureFormat format, int& internalFormat, unsigned& glFormat, unsigned& type);
int GetSize(int n);
bool _IsPowerOfTwo(int n);
void _SetTextureNPOTFlags(Texture* texture);
// Levels 1 and on of 32-bit RGBA pixels by 2 x 2 box averages, uploaded to the bound texture.
void GenerateMips(Texture* texture, int width, int height, int bytesPerPixel, char* pixels);
void gluBuild2DMipmaps(unsigned target, int internalFormat, int width, int height, unsigned format, unsigned type,
                       const void* pixels);
void ScaleTexture(int w, int h, unsigned* out, int srcW, int srcH, const unsigned* src);
int LoadTextureFromPNG(Texture* texture, int mip);
int LoadTextureFromQOIF(Texture* texture, int mip);
int LoadTextureFromGIF(Texture* texture, int mip);
int LoadTextureFromJPEG(Texture* texture, int mip);
int LoadTextureFromDDS(Texture* texture, int mip);
// Answers -1 and uploads nothing: an ASTC page never gets a GL texture.
int LoadTextureFromASTC(Texture* texture, int mip);
// The platform's PVRTC upload into the bound texture (GLUploadPVRTTexture), set by the
// platform layer: the width and height of the page, its whole data from the header on.
// False when nothing was uploaded. While null, PVRTC pages keep no GL texture.
extern bool (*g_pUploadPVRTexture)(int width, int height, const uint8_t* data, uint32_t length);

// Decoded PNG rows (colour type 2: RGB, else RGBA; 8 bits a channel; stride bytes a
// row) as the record's GL texture with its halved levels. Other depths, and rows
// shorter than the width, upload nothing.
void _PNG_setTexture(Texture* texture, int colourType, int width, int height, int stride, int bitDepth,
                     unsigned char* pixels);
// The 16-byte header of an ASTC file.
struct astc_header {
    uint8_t magic[4];
    uint8_t blockdim_x, blockdim_y, blockdim_z;
    uint8_t xsize[3], ysize[3], zsize[3];         // 24-bit little-endian
};
// No compressed formats beyond DXT5 upload here: both answer 0.
inline int CalculateCompressedFormat(int, int) { return 0; }
inline int CalculateCompressedFormatFromHeader(const astc_header*) { return 0; }

extern int32_t g_TextureDebugMessages;            // above 0: residency changes are reported
