// FEAT: the names of the features the game was built with.
#include "gamedata/write_context.h"

namespace gamedata {

void WriteFeatureChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "FEAT", [&] {
        out.U32(static_cast<uint32_t>(context.game.features.size()));
        for (const std::string& name : context.game.features) {
            out.Ref(out.String(name));
        }
    });
}

}  // namespace gamedata
