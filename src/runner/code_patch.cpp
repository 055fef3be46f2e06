// The bytecode fix-ups of game loading: variable and function references (VARI, FUNC)
// are patched into the bytecode along their reference chains, and format-14 bytecode
// is rewritten into the current instruction set (CODE).
//
// Every chain is followed read-only first, inside the file and no longer than the
// file could hold, so a damaged chunk is refused before a byte is written.
// Relies on the variable and function tables for the slots and ids.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/runtime_error.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "script/code_function.h"

bool g_bUnknownNamesEndTheProgram = false;

// A name the runtime does not know: the running game cannot go on, so the report ends
// the program; a load that only reads the file (tests, the fuzzer) is refused instead.
void UnknownName(const char* what, const char* name)
{
    if (g_bUnknownNamesEndTheProgram) {
        QFError("Error on load\nUnable to find %s %s\n", what, name);
        std::exit(1);                             // the report returned: off the main thread, or suppressed
    }
    GameData_Error("Unable to find %s %s", what, name);
}

namespace {

constexpr uint32_t kOldEntry = 12;                // name, count, first reference
constexpr uint32_t kNewVariableEntry = 20;        // name, kind, id, count, first reference
constexpr uint32_t kVariableHead = 12;            // globals, instances, locals
constexpr uint32_t kSlotMask = 0x07FFFFFF;        // bits 0 to 26 take the slot
constexpr uint32_t kFunctionFlagsMask = 0x05000000;
constexpr int16_t kFunctionMarker = -11;          // the s16 before a reference that takes the flags

bool IsNewFormat() { return g_subFunctionsOption != 0; }

int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t mask = (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    value &= mask;
    if (bits < 32 && (value & (1u << (bits - 1))) != 0) value |= ~mask;
    return int32_t(value);
}

// Follows a chain of count references from first: each reference's patched word lies
// `wordOffset` bytes after it and holds, in its low `bits` bits, the signed distance to
// the next reference. The patched words' offsets go to out; false when one leaves the
// file or the count is more than the file could hold.
bool FollowChain(const uint8_t* base, uint32_t size, uint32_t first, uint32_t count, uint32_t wordOffset, int bits,
                 std::vector<uint32_t>& out)
{
    out.clear();
    if (count == 0) return true;
    if (count > size / 4) return false;
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t word = at + wordOffset;
        if (at < 0 || word < 0 || DataRange(base, size, uint64_t(word), 4) == nullptr) return false;
        out.push_back(uint32_t(word));
        at += SignExtend(ReadU32(base + word), bits);
    }
    return true;
}

void PatchU32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

const char* EntryName(const uint8_t* base, uint32_t size, uint32_t at, const char* tag, size_t index)
{
    const char* name = DataString(base, size, at);
    if (name == nullptr) GameData_Error("chunk \"%s\": entry %zu's name lies outside the file", tag, index);
    return name;
}

// Patches the variable slot into every word of the chain, keeping bits 27 to 31.
void PatchVariable(uint8_t* base, const std::vector<uint32_t>& words, int32_t slot)
{
    for (uint32_t at : words) {
        const uint32_t word = ReadU32(base + at);
        PatchU32(base + at, (word & ~kSlotMask) | (uint32_t(slot) & kSlotMask));
    }
}

bool OLD_VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length % kOldEntry != 0) {
        GameData_Error("chunk \"VARI\" of %u bytes is not made of whole 12-byte entries", length);
        return false;
    }
    const size_t entries = length / kOldEntry;
    std::vector<std::vector<uint32_t>> chains(entries);
    std::vector<const char*> names(entries);
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t* entry = chunk + e * kOldEntry;
        names[e] = EntryName(base, g_nWADSize, ReadU32(entry), "VARI", e);
        if (names[e] == nullptr) return false;
        if (!FollowChain(base, g_nWADSize, ReadU32(entry + 8), ReadU32(entry + 4), 4, 29, chains[e])) {
            GameData_Error("chunk \"VARI\": the references of variable \"%s\" leave the file", names[e]);
            return false;
        }
    }
    for (size_t e = 0; e < entries; ++e) {
        const int32_t slot = Code_Variable_Find(names[e]);
        if (slot < 0) {
            UnknownName("variable", names[e]);
            return false;
        }
        PatchVariable(base, chains[e], slot);
    }
    return true;
}

bool OLD_FUNC_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length % kOldEntry != 0) {
        GameData_Error("chunk \"FUNC\" of %u bytes is not made of whole 12-byte entries", length);
        return false;
    }
    const size_t entries = length / kOldEntry;
    std::vector<std::vector<uint32_t>> chains(entries);
    std::vector<const char*> names(entries);
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t* entry = chunk + e * kOldEntry;
        names[e] = EntryName(base, g_nWADSize, ReadU32(entry), "FUNC", e);
        if (names[e] == nullptr) return false;
        if (!FollowChain(base, g_nWADSize, ReadU32(entry + 8), ReadU32(entry + 4), 4, 32, chains[e])) {
            GameData_Error("chunk \"FUNC\": the references of function \"%s\" leave the file", names[e]);
            return false;
        }
    }
    for (size_t e = 0; e < entries; ++e) {
        int id = -1;
        Code_Function_Find(names[e], &id);
        if (id < 0) {
            UnknownName("function", names[e]);
            return false;
        }
        for (uint32_t at : chains[e]) PatchU32(base + at, uint32_t(id));
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- VARI

bool VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (chunk == nullptr || length < 32) {
        Code_Variable_Init(0, 0, 0);
        return false;
    }
    g_nGlobalVariables = 0;
    g_nInstanceVariables = 0;
    if (!IsNewFormat()) return OLD_VARI_Load(chunk, length, base);

    int32_t globals, instances, locals;
    std::memcpy(&globals, chunk, 4);
    std::memcpy(&instances, chunk + 4, 4);
    std::memcpy(&locals, chunk + 8, 4);
    // The counts size the variable tables: a count no game could have is damage.
    constexpr int32_t kMostVariables = 1 << 20;
    if (globals < 0 || instances < 0 || locals < 0 || globals > kMostVariables || instances > kMostVariables ||
        locals > kMostVariables) {
        GameData_Error("chunk \"VARI\": variable counts (%d, %d, %d) out of range", globals, instances, locals);
        return false;
    }
    if (instances == 0) instances = 2;

    struct Entry {
        const char* name;
        int32_t kind, id;
        std::vector<uint32_t> chain;
    };
    std::vector<Entry> entries;
    for (uint64_t at = kVariableHead; uint64_t(length) - at >= kNewVariableEntry; at += kNewVariableEntry) {
        const uint8_t* entry = chunk + at;
        const uint32_t nameAt = ReadU32(entry);
        if (nameAt == 0) break;
        Entry e;
        e.name = EntryName(base, g_nWADSize, nameAt, "VARI", entries.size());
        if (e.name == nullptr) return false;
        std::memcpy(&e.kind, entry + 4, 4);
        std::memcpy(&e.id, entry + 8, 4);
        if (!FollowChain(base, g_nWADSize, ReadU32(entry + 16), ReadU32(entry + 12), 4, 28, e.chain)) {
            GameData_Error("chunk \"VARI\": the references of variable \"%s\" leave the file", e.name);
            return false;
        }
        entries.push_back(std::move(e));
    }

    g_nGlobalVariables = globals;
    g_nInstanceVariables = instances;
    Code_Variable_Init(globals, int((uint64_t(length) + 7) / kNewVariableEntry), locals);
    for (const Entry& e : entries) {
        const int32_t slot = Code_Variable_Find_Set(e.name, e.id == -6 ? -6 : e.kind, e.id);
        if (slot < 0) {
            UnknownName("variable", e.name);
            return false;
        }
        PatchVariable(base, e.chain, slot);
    }
    return true;
}

// ---------------------------------------------------------------- FUNC

bool FUNC_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (chunk == nullptr) return false;
    if (!IsNewFormat()) return OLD_FUNC_Load(chunk, length, base);
    if (length < 4) {
        GameData_Error("chunk \"FUNC\" of %u bytes has no count", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    if (uint64_t(count) * kOldEntry > uint64_t(length) - 4) {
        GameData_Error("chunk \"FUNC\" of %u bytes is shorter than its count of %u functions says", length, count);
        return false;
    }
    std::vector<std::vector<uint32_t>> chains(count);
    std::vector<const char*> names(count);
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* entry = chunk + 4 + size_t(e) * kOldEntry;
        names[e] = EntryName(base, g_nWADSize, ReadU32(entry), "FUNC", e);
        if (names[e] == nullptr) return false;
        if (!FollowChain(base, g_nWADSize, ReadU32(entry + 8), ReadU32(entry + 4), 0, 32, chains[e])) {
            GameData_Error("chunk \"FUNC\": the references of function \"%s\" leave the file", names[e]);
            return false;
        }
    }
    for (uint32_t e = 0; e < count; ++e) {
        int id = -1;
        Code_Function_Find(names[e], &id);
        if (id < 0) {
            UnknownName("function", names[e]);
            return false;
        }
        for (uint32_t at : chains[e]) {
            // The marker sits in the instruction word before the operand; a reference at
            // the very start of the file has none.
            int16_t marker = 0;
            if (at >= 4) std::memcpy(&marker, base + at - 4, 2);
            PatchU32(base + at, marker == kFunctionMarker ? uint32_t(id) + kFunctionFlagsMask : uint32_t(id));
        }
    }
    return true;
}

// ---------------------------------------------------------------- CODE

uint32_t OldOpcodeToNew(uint32_t old)
{
    old &= 0x1F;
    if (old == 0) return 0;
    if (old <= 16) return old + 4;
    if (old <= 22) return 21;
    if (old <= 30) return old - 1;
    return 31;
}

uint32_t OperandSize(uint32_t word)
{
    static constexpr uint32_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[(word >> 16) & 0xF];
}

bool Code_Patch(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length < 4) {
        GameData_Error("chunk \"CODE\" of %u bytes has no count", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    if (uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"CODE\" of %u bytes is shorter than its count of %u entries says", length, count);
        return false;
    }
    if (IsNewFormat()) return true;

    // Check every entry's bytecode first, so a damaged entry leaves all code unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
            if (at == 0) continue;
            const uint8_t* entry = DataRange(base, g_nWADSize, at, 8);
            const uint32_t size = entry != nullptr ? ReadU32(entry + 4) : 0;
            uint8_t* code = entry != nullptr ? const_cast<uint8_t*>(DataRange(base, g_nWADSize, uint64_t(at) + 8, size))
                                             : nullptr;
            if (code == nullptr) {
                GameData_Error("chunk \"CODE\": entry %u's bytecode lies outside the file", i);
                return false;
            }
            uint64_t pos = 0;
            while (pos < size) {
                if (size - pos < 4) {
                    GameData_Error("chunk \"CODE\": entry %u ends inside an instruction", i);
                    return false;
                }
                const uint32_t word = ReadU32(code + pos);
                const uint32_t next = OldOpcodeToNew(word >> 24);
                uint32_t rewritten = (word & ~(0x1Fu << 24)) | (next << 24);
                if (next == 21) rewritten = (rewritten & ~0xFF00u) | ((((word >> 24) - 16) & 0xFF) << 8);
                pos += 4;
                if ((word & 0x40000000u) != 0) pos += OperandSize(word);
                if (pos > size) {
                    GameData_Error("chunk \"CODE\": entry %u's last operand runs past its bytecode", i);
                    return false;
                }
                if (pass == 1) PatchU32(code + pos - 4 - (((word & 0x40000000u) != 0) ? OperandSize(word) : 0), rewritten);
            }
        }
    }
    return true;
}
