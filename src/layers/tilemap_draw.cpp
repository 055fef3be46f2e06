// Stand-ins until tilemap drawing lands: a layer draws through the current view, and
// the run-length cells decode without the size report.
#include <cstring>

#include "layers/layer_manager.h"

void CLayer::SetView() {}
void CLayer::RestoreView() {}

void DecodeTileMap(const uint32_t* source, uint32_t* target, int64_t count)
{
    const auto* p = reinterpret_cast<const uint8_t*>(source);
    int64_t made = 0;
    while (made < count) {
        const uint8_t b = *p++;
        if ((b & 0x80) != 0) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            p += 4;
            for (int k = 0; k <= (b & 0x7F) && made < count; ++k) target[made++] = v;
        } else {
            for (int k = 0; k < b && made < count; ++k, p += 4) std::memcpy(&target[made++], p, 4);
        }
    }
}
