// EXTN: the extension packages. The game has none; an empty list is a count of 0.
#include "gamedata/write_context.h"

namespace gamedata {

void WriteExtensionChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "EXTN", [&] { out.U32(0); });
}

}  // namespace gamedata
