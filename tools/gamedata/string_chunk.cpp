// STRG: every text any chunk refers to, once each, as a 32-bit length, the UTF-8 bytes
// and a NUL, each record on a 4-byte boundary. The list holds the records' offsets; the
// other chunks point at the text itself, 4 bytes further on.
#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

void WriteStringChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    const auto strings = out.Strings();
    for (const auto& [text, label] : strings) {
        if (text.find('\0') != std::string::npos) {
            throw Error("text \"" + std::string(text.c_str()) + "...\" holds a NUL character, which would end it early");
        }
    }
    WriteChunk(out, "STRG", [&] {
        out.U32(static_cast<uint32_t>(strings.size()));
        for (const auto& [text, label] : strings) {
            out.Ref(label, -4);
        }
        for (const auto& [text, label] : strings) {
            out.U32(static_cast<uint32_t>(text.size()));
            out.Place(label);
            out.Raw(text.data(), text.size());
            out.U8(0);
            out.Align(4);
        }
    });
}

}  // namespace gamedata
