// The built-in resource disk mounted from outside bytes (RomDisk::Init): a disk that
// mounts hands out only files inside its image; one that does not mounts nothing.
#include <cstdint>
#include <vector>

#include "gfx/rom_disk.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::MemoryBudget budget(size);
    const std::vector<unsigned char> image(data, data + size);
    const unsigned char* base = image.empty() ? nullptr : image.data();
    const bool mounted = RomDisk::Init(base, image.size());
    if (!mounted) {
        fuzz::Check(RomDisk::Load(0) == nullptr && RomDisk::Size(0) == 0, "a refused disk holds no files");
        return 0;
    }
    // No file count is asked for: the walk ends at the first index from 0 up that gives null, so
    // with two files it visits -1, 0 and 1 and stops at 2.
    for (int i = -1;; ++i) {
        const unsigned char* file = RomDisk::Load(i);
        const int bytes = RomDisk::Size(i);
        if (i >= 0 && file == nullptr) break;
        if (i < 0) {
            fuzz::Check(file == nullptr && bytes == 0, "index -1 is no file");
            continue;
        }
        // The sign tests come first, since a negative size or offset would wrap to a huge size_t
        // in the sum.
        fuzz::Check(bytes >= 0 && file >= base && size_t(file - base) + size_t(bytes) <= image.size(),
                    "a file lies inside the image");
        // An empty file has no last byte: file + bytes - 1 would point before it.
        fuzz::Check(bytes == 0 || (RomDisk::MemoryInRomDisk(file) && RomDisk::MemoryInRomDisk(file + bytes - 1)),
                    "a file's bytes belong to the disk");
    }
    // Files point into image, which is freed on return, so the disk must let go of it first.
    RomDisk::Init(nullptr, 0);
    return 0;
}
