// Encoded texture data told apart by its magic word, and the header facts the texture
// record takes from each kind.
#include <cstring>

#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

// Identifies encoded image data by its leading bytes, then fills a texture's source record from
// the matching header without decoding pixels. ReadImageSourceInfo asks ImageKindOf for the kind,
// reads simple headers in place and hands the others to their format's header reader. Results
// gather in locals and reach the caller's record only on success, so a refused file leaves it as
// it was.
constexpr uint32_t kMagicRaw = 0x20574152;        // "RAW "
constexpr uint32_t kMagicGIF = 0x38464947;        // "GIF8"
// Words are compared as read little-endian: the PNG bytes 89 50 4E 47 become 0x474E5089.
constexpr uint32_t kMagicPNG = 0x474E5089;
constexpr uint32_t kMagicFioq = 0x716F6966;       // "fioq"
constexpr uint32_t kMagic2zoq = 0x716F7A32;       // "2zoq"
constexpr uint32_t kMagicDDS = 0x20534444;        // "DDS "
constexpr uint32_t kMagicASTC = 0x5CA1AB13;
constexpr uint32_t kMagicPVR = 0x21525650;        // "PVR!"
constexpr int kPVRHeaderSize = 52;                // version 2 header: 13 words
constexpr int kASTCHeaderSize = 16;

// Reads three bytes, lowest first, after the caller has checked the length: 00 02 00 gives 512.
uint32_t Read24(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

}  // namespace

eImageKind ImageKindOf(const void* data, int length)
{
    if (data == nullptr || length < 4)
        return eImageKind_Unknown;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t magic = ReadLE32(bytes);
    switch (magic) {
    case kMagicRaw: return eImageKind_Raw;
    case kMagicGIF: return eImageKind_GIF;
    case kMagicPNG: return eImageKind_PNG;
    case kMagicFioq:
    case kMagic2zoq: return eImageKind_QOI;
    case kMagicDDS: return eImageKind_DDS;
    case kMagicASTC: return eImageKind_ASTC;
    default: break;
    }
    // Only three bytes are compared, because the fourth is a JPEG marker code that varies between
    // files.
    if ((magic & 0xFFFFFF) == 0xFFD8FF)
        return eImageKind_JPEG;
    // This word sits at offset 44 instead of the start, so 48 bytes must be present before it is
    // read.
    if (length >= 48 && ReadLE32(bytes + 44) == kMagicPVR)
        return eImageKind_PVR;
    return eImageKind_Unknown;
}

bool ReadImageSourceInfo(const void* data, int length, ImageSourceInfo* info)
{
    // Null or very short data comes back as Unknown, so no case below reads through a null
    // pointer.
    const eImageKind kind = ImageKindOf(data, length);
    const auto* bytes = static_cast<const unsigned char*>(data);
    int width = -1, height = -1;
    int format = 6, mips = 1;
    bool ok = false;
    switch (kind) {
    case eImageKind_Raw:
        if (length >= 16) {
            width = int(ReadLE32(bytes + 4));
            height = int(ReadLE32(bytes + 8));
            // A 4 x 4 image of kind 1 needs 16 + 4 * 4 * 2 = 48 bytes; any other kind needs 80.
            format = ReadLE32(bytes + 12) == 1 ? 11 : 6;
            // The pixels must all be there: 2 bytes each for kind 1, else 4. The sides are
            // checked first, so the product cannot overflow.
            ok = ImageSizeAllowed(width, height) &&
                 16 + int64_t(width) * height * (format == 11 ? 2 : 4) <= int64_t(length);
        }
        break;
    case eImageKind_GIF: ok = ReadGIFFileHeader(data, length, &width, &height); break;
    case eImageKind_PNG: ok = ReadPNGFileHeader(data, length, &width, &height); break;
    case eImageKind_QOI: ok = ReadQOIFFileHeader(data, length, &width, &height); break;
    case eImageKind_JPEG: ok = ReadJPEGFileHeader(data, length, &width, &height); break;
    case eImageKind_DDS:
        // The DDS reader keeps the incoming format when a DX10 header names one it does not map,
        // so info->format must be set before the call.
        format = info->format;
        ok = ReadDDSFileHeader(data, length, &width, &height, &mips, &format);
        break;
    case eImageKind_ASTC:
        if (length >= kASTCHeaderSize) {
            width = int(Read24(bytes + 7));
            height = int(Read24(bytes + 10));
            ok = true;
        }
        break;
    case eImageKind_PVR:
        if (length >= kPVRHeaderSize) {
            // Height comes before width in this header.
            height = int(ReadLE32(bytes + 4));
            width = int(ReadLE32(bytes + 8));
            ok = ImageSizeAllowed(width, height);
        }
        break;
    case eImageKind_Unknown: break;
    }
    if (!ok)
        return false;
    info->kind = kind;
    info->width = width;
    info->height = height;
    info->format = format;
    // Only DDS can change mips: a count of 0 or 1 gives one level and ownMips false, while 10
    // gives ten levels and true.
    info->mipLevels = mips > 1 ? mips : 1;
    info->ownMips = mips > 1;
    return true;
}
