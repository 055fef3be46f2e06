// The built-in resource disk. The image is compiled in, so the mount check is a plain
// bounds check of the count and of every entry, not a repair.
#include "gfx/rom_disk.h"

#include "core/console.h"
#include "gfx/graphics_texture.h"

const unsigned char* RomDisk::ms_pRomDiskBase = nullptr;
int64_t RomDisk::ms_nRomDiskSize = 0;
size_t RomDisk::ms_nRomDiskLength = 0;
int RomDisk::ms_nFiles = 0;

namespace {

constexpr size_t kEntryBytes = 8;                 // int32 size, int32 offset

int32_t ReadInt32LE(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

const unsigned char* Entry(int index)
{
    return RomDisk::ms_pRomDiskBase + 4 + size_t(index) * kEntryBytes;
}

// Why the image cannot be mounted, or null when it can.
const char* CheckImage(const unsigned char* image, size_t length)
{
    if (image == nullptr || length < 4)
        return "no file count";
    int32_t count = ReadInt32LE(image);
    if (count < 0 || size_t(count) > (length - 4) / kEntryBytes)
        return "file count does not fit the image";
    for (int32_t i = 0; i < count; i++) {
        const unsigned char* entry = image + 4 + size_t(i) * kEntryBytes;
        int64_t size = ReadInt32LE(entry);
        int64_t offset = ReadInt32LE(entry + 4);
        if (size < 0 || offset < 0 || uint64_t(offset + size) > length)
            return "a file lies outside the image";
    }
    return nullptr;
}

}  // namespace

bool RomDisk::Init(const unsigned char* image, size_t length)
{
    ms_pRomDiskBase = nullptr;
    ms_nRomDiskLength = 0;
    ms_nRomDiskSize = 0;
    ms_nFiles = 0;
    if (const char* fault = CheckImage(image, length)) {
        dbg_csol->Output("RomDisk::Init: resource disk image of %zu bytes is corrupt (%s); no built-in images\n",
                         length, fault);
        return false;
    }
    ms_pRomDiskBase = image;
    ms_nRomDiskLength = length;
    ms_nFiles = ReadInt32LE(image);
    for (int i = 0; i < ms_nFiles; i++)
        ms_nRomDiskSize += ReadInt32LE(Entry(i));
    return true;
}

const unsigned char* RomDisk::Load(int index)
{
    if (index < 0 || index >= ms_nFiles)
        return nullptr;
    return ms_pRomDiskBase + ReadInt32LE(Entry(index) + 4);
}

int RomDisk::Size(int index)
{
    if (index < 0 || index >= ms_nFiles)
        return 0;
    return ReadInt32LE(Entry(index));
}

Texture* RomDisk::LoadTexture(int index)
{
    ImageInfo info;
    // The reader only reads the bytes; MemoryInRomDisk keeps it from freeing them.
    return Graphics::CreateTextureFromFile(const_cast<unsigned char*>(Load(index)), unsigned(Size(index)), &info,
                                           eTextureFormat(0), true);
}

// The whole image, header included, not the sum of the file sizes: the last files lie
// past that sum, and a texture made from one would otherwise free the program's image.
bool RomDisk::MemoryInRomDisk(const void* address)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(address);
    uintptr_t base = reinterpret_cast<uintptr_t>(ms_pRomDiskBase);
    return ms_pRomDiskBase != nullptr && p >= base && p - base < ms_nRomDiskLength;
}
