// The vector block reader of the sprite chunk: the first byte picks the data version,
// the rest is the block. What it accepts addresses only vertices it holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/vector_data.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    VectorSpriteData out;
    std::string why;
    if (!ParseVectorData(data + 1, size - 1, data[0] % 6, &out, &why)) return 0;
    for (int32_t f : out.frames)
        if (f < 0 || size_t(f) >= out.shapes.size()) std::abort();
    for (const Vector_Shape& shape : out.shapes)
        for (const Vector_StyleGroup& g : shape.groups)
            for (const Vector_SubShape& s : g.subShapes) {
                for (uint16_t i : s.fillTris)
                    if (size_t(i) * 2 >= s.fillVerts.size()) std::abort();
                for (uint16_t i : s.lineTris)
                    if (size_t(i) * 2 >= s.lineVerts.size()) std::abort();
                if (!s.fillEdges.empty() && s.fillOffsets.size() != s.fillVerts.size()) std::abort();
                if (s.fillStyle >= int32_t(g.fillStyles.size()) || s.lineStyle >= int32_t(g.lineColours.size())) std::abort();
            }
    for (const auto& runs : out.maskRuns) DecodeMaskRuns(runs, 64, 8);
    return 0;
}
