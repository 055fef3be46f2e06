// CODE, VARI and FUNC for compiled code. Each code entry names the compiled function
// that runs for its code id and carries no bytecode; variables and built-in functions
// are linked through the compiled code's own tables, so VARI holds only its zeroed head
// (shorter than any entry, which sizes the bytecode variable tables to nothing) and FUNC
// an empty list.
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr int32_t kBytecodeAfterEntry = 8;        // from the offset field to the entry's end

}  // namespace

void WriteCodeChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "CODE", [&] {
        out.U32(static_cast<uint32_t>(context.code.size()));
        std::vector<Label> entries;
        for (size_t i = 0; i < context.code.size(); i++) {
            entries.push_back(out.NewLabel());
            out.Ref(entries.back());
        }
        for (size_t i = 0; i < context.code.size(); i++) {
            out.Place(entries[i]);
            out.Ref(out.String(context.code[i]));
            out.U32(0);                           // bytecode length
            out.U16(0);                           // locals
            out.U16(0);                           // argument word
            out.S32(kBytecodeAfterEntry);         // the (empty) bytecode would follow the entry
            out.U32(0);                           // entry offset: not a sub-function
        }
    });
}

void WriteVariableChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "VARI", [&] { out.Zeros(12); });
}

void WriteFunctionChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "FUNC", [&] { out.U32(0); });
}

}  // namespace gamedata
