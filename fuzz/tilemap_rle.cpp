// Run-length tile grids (DecodeTileMap) from outside bytes. The first two bytes are
// the count of values asked for (little-endian); the rest is the packet data. The
// target holds exactly count values and the source is a block of its exact length,
// so the sanitizers catch any access past either. The count is kept within what the
// packets could cover (128 values per 5-byte run), so the fuzzer's time goes into the
// packets rather than into filling tens of thousands of values per input.
#include <cstdint>
#include <cstring>
#include <memory>

#include "layers/tilemap.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    fuzz::QuietRuntime();
    uint16_t count;
    std::memcpy(&count, data, 2);
    const size_t length = size - 2;
    count = uint16_t(count % (32 * length + 64));
    std::unique_ptr<uint8_t[]> source(new uint8_t[length]);
    if (length > 0) std::memcpy(source.get(), data + 2, length);
    std::unique_ptr<uint32_t[]> target(new uint32_t[count]);
    const int64_t stored = DecodeTileMap(source.get(), length, target.get(), count);
    fuzz::Check(stored >= 0 && stored <= count, "no more values stored than asked for");
    return 0;
}
