// OPTN: the options in their current form (negative marker, version 2), the window
// colour and the named constants in order.
#include "gamedata/write_context.h"

namespace gamedata {

void WriteOptionsChunk(WriteContext& context)
{
    const Options& options = context.game.options;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "OPTN", [&] {
        out.S32(-1);
        out.S32(2);
        out.U64(options.flags);
        out.U32(0);
        out.U32(options.windowColour);
        out.Zeros(36);
        out.U32(static_cast<uint32_t>(options.constants.size()));
        for (const auto& [name, value] : options.constants) {
            out.Ref(out.String(name));
            out.Ref(out.String(value));
        }
    });
}

}  // namespace gamedata
