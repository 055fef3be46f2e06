// The SWF stream reader of the sprite chunk and of ".qfs" files. What it accepts
// addresses only vertices its sub-shapes hold, and bitmap blocks hold what they claim.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/vector_data.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    SWFSpriteData out;
    std::string why;
    if (!ParseSWFData(data, size, &out, &why)) return 0;
    for (const SWF_DictionaryItem& item : out.items) {
        for (const Vector_StyleGroup& g : item.shape.groups)
            for (const Vector_SubShape& s : g.subShapes) {
                for (uint16_t i : s.fillTris)
                    if (size_t(i) * 2 >= s.fillVerts.size()) std::abort();
                for (uint16_t i : s.lineTris)
                    if (size_t(i) * 2 >= s.lineVerts.size()) std::abort();
                for (const Vector_FillStyle& f : g.fillStyles) {
                    if (f.dictionaryIndex >= int32_t(out.items.size())) std::abort();
                    int w = 0, h = 0;
                    if (f.kind == VECTOR_FILL_GRADIENT && GradientTexels(f, &w, &h).size() != size_t(w) * size_t(h))
                        std::abort();
                }
            }
    }
    for (const auto& runs : out.maskRuns) DecodeMaskRuns(runs, 64, 8);
    return 0;
}
