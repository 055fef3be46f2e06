// The bytecode check: a walk of every path from an entry point over the kinds of the
// stack's entries, one 4-byte cell at a time. Each instruction is walked once per
// buffer; a second path that meets it must bring the same stack.
#include "script/vm_verify.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "script/vm_buffer.h"
#include "core/memory_manager.h"
#include "script/vm_exec.h"

// Walks bytecode from an entry point without running it, tracking only the kinds of the stack's
// cells, and stores for each instruction reached its shape on arrival, its shape afterwards and
// some flags. VMVerifyFrom seeds a State, and Walker::Walk takes states from a work list, lets
// Step apply one instruction and passes the outcome to Arrive, which either records it or compares
// it with what an earlier path left there. Those records live in the buffer, so walks from several
// entry points must agree with each other. The shape table filled along the way is a tree of cells
// linked to the cell below; VMVerifyRelease, VMVerifyBelowValue and VMVerifyUntouched read it
// afterwards, so they need a buffer that kept one.
int VMPlainBinaryResult(uint32_t opcode, uint32_t left, uint32_t right);   // vm_operators.cpp

namespace {

// Cell kinds. A string entry is S1 then S0 (S0 on top, at the lower address); a value
// entry V3..V0; a with-record is one cell whatever its size at run time.
enum : uint8_t { NUM = 1, S0 = 2, S1 = 3, V0 = 4, V1 = 5, V2 = 6, V3 = 7, ENV = 8 };

// Lies outside the range of the 32-bit and 16-bit constants that Step records, so no pushed number
// can be mistaken for it.
constexpr int64_t kUnknown = INT64_MIN;

// One FNV-1a step. Zero is kept free because entryHash and argsHash use it for "not set": with h =
// 1 and cell = NUM the xor gives 0, the product is 0, and 1 is returned instead.
uint32_t Mix(uint32_t h, uint8_t cell)
{
    h = (h ^ cell) * 16777619u;
    return h == 0 ? 1 : h;
}

// The abstract stack, bottom first. cells and consts run in parallel; hashes and nodes hold one
// element more, for the empty stack. Since each prefix keeps its own hash and node, dropping cells
// brings back exactly the shape that was there before they were pushed.
struct State {
    std::vector<uint8_t> cells;
    std::vector<uint32_t> hashes;                 // hashes[k]: shape of the first k cells
    std::vector<uint32_t> nodes;                  // nodes[k]: the first k cells in the shape table
    std::vector<int64_t> consts;                  // per cell: an int constant pushed there, or kUnknown
    VMShapeTable* table;                          // null: no nodes are kept
    size_t maxNodes;                              // past this the table stops growing, and the kinds are unknown

    State(uint32_t prefix, VMShapeTable* shapes, size_t limit) : table(shapes), maxNodes(limit)
    {
        // The empty stack hashes to the prefix itself, which Mix does not adjust, so the prefix
        // has to be nonzero for Arrive to tell a visited instruction from a new one.
        hashes.push_back(prefix);
        nodes.push_back(0);
    }
    uint32_t Hash() const { return hashes.back(); }
    uint32_t Node() const { return nodes.back(); }
    uint32_t NodeBelow(size_t n) const { return nodes[nodes.size() - 1 - n]; }
    size_t Size() const { return cells.size(); }

    void Push(uint8_t cell, int64_t c = kUnknown)
    {
        cells.push_back(cell);
        consts.push_back(c);
        hashes.push_back(Mix(hashes.back(), cell));
        uint32_t node = 0;
        // A node packs its parent's index above four bits of kind: NUM on node 5 is stored as 5 *
        // 16 + 1 = 81. Nodes are not shared between equal pushes, so a cell popped and pushed
        // again gets a new index; VMVerifyUntouched relies on that. Once the table is full, new
        // cells get node 0, which readers take as the end of what is known.
        if (table != nullptr && table->nodes.size() < maxNodes) {
            node = uint32_t(table->nodes.size());
            table->nodes.push_back(nodes.back() << 4 | cell);
        }
        nodes.push_back(node);
    }
    // Pushed from V3 down so that V0 ends on top, the order IsValueAt and EntryAt expect.
    void PushValue() { Push(V3); Push(V2); Push(V1); Push(V0); }
    void PushString() { Push(S1); Push(S0); }
    // n must not exceed Size(), as the subtraction is unsigned; callers test the entries first.
    void Drop(size_t n)
    {
        cells.resize(cells.size() - n);
        consts.resize(consts.size() - n);
        hashes.resize(hashes.size() - n);
        nodes.resize(nodes.size() - n);
    }
    uint8_t At(size_t fromTop) const { return cells[cells.size() - 1 - fromTop]; }
    // Whether the cells above depth fromTop are whole entries: none is cut in two there.
    bool WholeAbove(size_t fromTop) const
    {
        // Looks at the first cell below the cut, which must be one that can top an entry. With a
        // string on top, a cut at depth 1 finds S1 and is turned down. Doubles and longs are plain
        // NUM cells, so a cut between their halves passes; they hold nothing to release.
        if (fromTop > Size()) return false;
        if (fromTop == Size()) return true;
        const uint8_t c = At(fromTop);
        return c == NUM || c == S0 || c == V0 || c == ENV;
    }
    bool IsValueAt(size_t fromTop) const
    {
        return Size() >= fromTop + 4 && At(fromTop) == V0 && At(fromTop + 1) == V1 && At(fromTop + 2) == V2 && At(fromTop + 3) == V3;
    }
    bool IsStringAt(size_t fromTop) const { return Size() >= fromTop + 2 && At(fromTop) == S0 && At(fromTop + 1) == S1; }
    bool IsNumAt(size_t fromTop, size_t n) const
    {
        if (Size() < fromTop + n) return false;
        for (size_t i = 0; i < n; ++i)
            if (At(fromTop + i) != NUM) return false;
        return true;
    }
};

// Width in cells of an entry of a data type, and whether the top of s is one.
int Cells(uint32_t type)
{
    // A width of 0 marks a type that has no stack entry here; Step tests for it to end the path or
    // to leave the stack alone.
    switch (type) {
    case eVMT_Double:
    case eVMT_Long:
    case eVMT_String: return 2;
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: return 1;
    case eVMT_Variable: return 4;
    default: return 0;
    }
}

bool IsEntry(const State& s, size_t fromTop, uint32_t type)
{
    switch (type) {
    case eVMT_Double:
    case eVMT_Long: return s.IsNumAt(fromTop, 2);
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: return s.IsNumAt(fromTop, 1);
    case eVMT_String: return s.IsStringAt(fromTop);
    case eVMT_Variable: return s.IsValueAt(fromTop);
    // A type of width 0 counts as present, so PopEntry succeeds on it and removes nothing.
    default: return true;
    }
}

bool PopEntry(State& s, uint32_t type)
{
    if (!IsEntry(s, 0, type)) return false;
    s.Drop(size_t(Cells(type)));
    return true;
}

// Only the one-cell types keep the constant c; the others leave their cells unknown, and a type
// without an entry pushes nothing.
void PushEntry(State& s, uint32_t type, int64_t c = kUnknown)
{
    switch (type) {
    case eVMT_Double:
    case eVMT_Long: s.Push(NUM); s.Push(NUM); break;
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: s.Push(NUM, c); break;
    case eVMT_String: s.PushString(); break;
    case eVMT_Variable: s.PushValue(); break;
    default: break;
    }
}

// A raw move of cells: none may be a with-record, whose size the check does not know.
bool NoEnv(const State& s, size_t cells)
{
    if (s.Size() < cells) return false;
    for (size_t i = 0; i < cells; ++i)
        if (s.At(i) == ENV) return false;
    return true;
}

// Rebuilds the top cells of s in a new order (bottom to top).
void Replace(State& s, size_t n, const std::vector<uint8_t>& cells)
{
    // The cells pushed back get new nodes and lose their constants, so a number that was moved no
    // longer counts as a known target.
    s.Drop(n);
    for (uint8_t c : cells) s.Push(c);
}

// Where control goes after an instruction: on to the next one, only to the target, to both, or
// nowhere. End stops this path without an error, also for forms the check does not follow; Refuse
// makes the whole walk fail.
enum class Next { Continue, Branch, Both, End, Refuse };

struct Walker {
    VMBuffer* buffer;
    VMVerifyInfo* info;
    // Indexed by byte offset / 4; gives the index into info of the instruction starting there, or
    // a negative number where none starts.
    const int32_t* map;
    const char* why = nullptr;
    int32_t at = 0;

    Next Fail(const char* reason)
    {
        why = reason;
        return Next::Refuse;
    }

    // The effect of the instruction at byte offset o on s; *target for branches.
    Next Step(int32_t o, State& s, int32_t* target, uint8_t* flags, uint32_t* argsHash)
    {
        const uint8_t* code = buffer->m_pBuffer;
        const uint32_t word = VM::CodeWord(code + o);
        const uint8_t* operand = code + o + 4;
        const int32_t size = VMInstructionSize(word);
        const uint32_t op = VMOpcode(word), t1 = VMType1(word), t2 = VMType2(word);
        const bool hasOperand = (word & VM_OPERAND_FLAG) != 0;
        auto readI32 = [&]() {
            int32_t v;
            memcpy(&v, operand, 4);
            return v;
        };
        // The low 23 bits are a signed distance in 4-byte words, counted from the instruction's
        // last word. For a 4-byte instruction at 100, a distance of 3 gives 112 and 0x7FFFFF,
        // which is -1, gives 96. Bit 23 is shifted out, which leaves it free as a flag in the
        // with-block instructions.
        auto jump = [&]() { return o + size - 4 + 4 * (int32_t(word << 9) >> 9); };
        auto popNum = [&](int64_t* c) {
            if (!s.IsNumAt(0, 1)) return false;
            // Has to be read before the drop, which removes the constant along with its cell.
            if (c != nullptr) *c = s.consts.back();
            s.Drop(1);
            return true;
        };
        // A variable reference: pops its index, instance and targets.
        auto reference = [&](bool isPush) {
            // Entries come off in a fixed order: the index if there is one, then the type unless
            // the instruction word carries it, then the values the type asks for. Type -9 takes
            // one value and -10 takes two; an unknown type takes none.
            int64_t type;
            if (!hasOperand) {
                type = int16_t(word & 0xFFFF);
            } else {
                const uint32_t r = uint32_t(readI32());
                const bool popIndex = (r & 0x80000000u) == 0 || (isPush && (r & 0x10000000u) != 0);
                if (popIndex && !popNum(nullptr)) return false;
                if (r & 0x20000000u) {
                    type = int16_t(word & 0xFFFF);
                } else {
                    if (!popNum(&type)) return false;
                    // The flags note that the number came from the stack and not from the
                    // instruction word, so the shape recorded here rests on that constant.
                    if (type == -9) *flags |= VM_VERIFY_STACK_TYPE_M9;
                    if (type == -10) *flags |= VM_VERIFY_STACK_TYPE_M10;
                }
                // Moves the type out of reach of the two tests below: -9 becomes 99991 and no
                // value is popped for it.
                if ((r & 0x40000000u) != 0 && type != kUnknown) type += 100000;
            }
            if (type == -9) return PopEntry(s, eVMT_Variable);
            if (type == -10) return PopEntry(s, eVMT_Variable) && PopEntry(s, eVMT_Variable);
            return true;
        };

        // Words with a top byte of 0xFF are a separate group, selected by their signed low 16
        // bits. They must be handled before the switch on op, which would read them as ordinary
        // instructions.
        if (word > 0xFEFFFFFFu) {
            switch (int16_t(word & 0xFFFF)) {
            case 0:
            case -7:
            case -8:
            case -9: return Next::Continue;
            // The index is only checked and stays on the stack.
            case -1: return s.IsNumAt(0, 1) ? Next::Continue : Fail("an array index that is no number");
            case -2:
            // Only the number is popped. The value beneath stays, and its four cells then stand
            // for the result.
            case -4: return popNum(nullptr) && s.IsValueAt(0) ? Next::Continue : Fail("an array access without its array");
            case -3:
                return popNum(nullptr) && PopEntry(s, eVMT_Variable) && PopEntry(s, eVMT_Variable) ? Next::Continue
                                                                                                   : Fail("an array store without its value");
            case -5: return popNum(nullptr) ? Next::Continue : Fail("an owner that is no number");
            case -6: s.Push(NUM); return Next::Continue;
            case -10:
                if (!s.IsValueAt(0)) return Fail("a test without its value");
                s.Push(NUM);
                return Next::Continue;
            case -11:
                if (!hasOperand || g_paramSize[t1] != 4) return Next::End;
                s.PushValue();
                return Next::Continue;
            default: return Next::End;
            }
        }

        switch (op) {
        case eVMI_Push:
            switch (t1) {
            case eVMT_Double:
            case eVMT_Long:
                if (!hasOperand) return Next::End;
                PushEntry(s, t1);
                return Next::Continue;
            case eVMT_Float:
            case eVMT_Int:
            case eVMT_Bool:
                if (!hasOperand) return Next::End;
                // Of the three types only an int keeps its constant, as reference and the
                // with-block code compare it with special targets such as -9.
                PushEntry(s, t1, t1 == eVMT_Int ? readI32() : kUnknown);
                return Next::Continue;
            case eVMT_Undefined: s.Push(NUM, int16_t(word & 0xFFFF)); return Next::Continue;
            case eVMT_String:
            case eVMT_DebugString:
                if (!hasOperand) return Next::End;
                s.PushString();
                return Next::Continue;
            case eVMT_Variable:
                if (!reference(true)) return Fail("a variable read without its reference's entries");
                s.PushValue();
                return Next::Continue;
            default: return Next::Continue;
            }
        case eVMI_PushLocal:
        case eVMI_PushGlobal:
        case eVMI_PushBuiltin:
            if (!hasOperand) return Next::End;
            s.PushValue();
            return Next::Continue;
        case eVMI_PushImmediate: s.Push(NUM, int16_t(word & 0xFFFF)); return Next::Continue;
        case eVMI_Pop:
            if (t1 == eVMT_Undefined) {
                // w is a width in bytes, and the low byte of the word must give the same width in
                // cells: for w = 16 it has to be 4. Then k = 4, and the top four cells trade
                // places with the four below them.
                const int w = ParamSizeOnStack(int(t2));
                if (w == 0 || int(int8_t(word & 0xFF)) * 4 != w) return Next::End;
                const size_t k = size_t(w / 4);
                if (!NoEnv(s, 2 * k)) return Fail("a swap over a with-record or past the stack");
                // Both edges of the two blocks are tested, since half a string or value moved away
                // from its other half could not be recognised as an entry when the frame is
                // released.
                if (!s.WholeAbove(k) || !s.WholeAbove(2 * k)) return Fail("a swap that cuts an entry in two");
                std::vector<uint8_t> cells(s.cells.end() - long(2 * k), s.cells.end());
                std::vector<uint8_t> swapped(cells.begin() + long(k), cells.end());
                swapped.insert(swapped.end(), cells.begin(), cells.begin() + long(k));
                Replace(s, 2 * k, swapped);
                // Applied after the swap, so it acts on the new top: a positive count drops that
                // many cells, a negative one adds plain cells.
                const int m = int(int8_t((word >> 8) & 0xFF));
                if (m > 0) {
                    if (!NoEnv(s, size_t(m))) return Fail("a swap that drops a with-record");
                    if (!s.WholeAbove(size_t(m))) return Fail("a swap that drops part of an entry");
                    s.Drop(size_t(m));
                } else {
                    for (int i = 0; i < -m; ++i) s.Push(NUM);
                }
                return Next::Continue;
            }
            if (t1 == eVMT_Variable) {
                // Here the reference lies above the entry to be stored and is popped first. With
                // t1 of eVMT_Int it is the other way round: the entry comes off before the
                // reference.
                if (!reference(false)) return Fail("a store without its reference's entries");
                if (t2 == eVMT_Delete) {
                    s.PushValue();
                    return Next::Continue;
                }
                if (t2 == eVMT_Unset) return Next::Continue;
                if (Cells(t2) == 0) return Next::End;
                return PopEntry(s, t2) ? Next::Continue : Fail("a store of an entry that is not there");
            }
            if (t1 == eVMT_Int) {
                if (Cells(t2) == 0) return Next::End;
                if (!PopEntry(s, t2)) return Fail("a store of an entry that is not there");
                if (hasOperand && !reference(false)) return Fail("a store without its reference's entries");
                return Next::Continue;
            }
            return Next::End;
        case eVMI_Dup: {
            const uint32_t type = (word >> 16) & 0xFF;
            if ((word & 0x8000u) == 0) {
                const int width = type <= eVMT_String ? Cells(type) : 0;
                if (width == 0) return Next::Continue;
                // The count is stored less one, so 0 copies a single entry. Two values copy 8
                // cells as one block, which keeps their order.
                const size_t n = size_t(word & 0x7FFF) + 1;
                for (size_t i = 0; i < n; ++i)
                    if (!IsEntry(s, i * size_t(width), type)) return Fail("a duplicate of entries that are not there");
                std::vector<uint8_t> cells(s.cells.end() - long(n * size_t(width)), s.cells.end());
                for (uint8_t c : cells) s.Push(c);
                return Next::Continue;
            }
            // a entries on top change places with b entries below them. A low half of 0x8802 gives
            // a = 2 and b = 1: ints x, y, z with z on top become y, z, x with x on top. For
            // eVMT_Undefined the two counts are read the other way round and the entries are
            // values.
            size_t a = word & 0x7FF, b = (word >> 11) & 0xF;
            uint32_t entry;
            if (type == eVMT_Int) entry = eVMT_Int;
            else if (type == eVMT_Variable) entry = eVMT_Variable;
            else if (type == eVMT_Undefined) {
                entry = eVMT_Variable;
                std::swap(a, b);
            } else {
                return Next::Continue;   // reported at run time, nothing moves
            }
            const size_t width = size_t(Cells(entry));
            for (size_t i = 0; i < a + b; ++i)
                if (!IsEntry(s, i * width, entry)) return Fail("a swap of entries that are not there");
            const size_t top = a * width, below = b * width;
            std::vector<uint8_t> cells(s.cells.end() - long(top + below), s.cells.end());
            std::vector<uint8_t> moved(cells.begin() + long(below), cells.end());
            moved.insert(moved.end(), cells.begin(), cells.begin() + long(below));
            Replace(s, top + below, moved);
            return Next::Continue;
        }
        case eVMI_Conv:
            if (Cells(t1) == 0 || Cells(t2) == 0) return Next::End;
            if (!PopEntry(s, t1)) return Fail("a conversion of an entry that is not there");
            // Pushed without a constant, so a known number becomes unknown through any conversion.
            PushEntry(s, t2);
            return Next::Continue;
        case eVMI_Mul:
        case eVMI_Div:
        case eVMI_Rem:
        case eVMI_Mod:
        case eVMI_Add:
        case eVMI_Sub:
        case eVMI_And:
        case eVMI_Or:
        case eVMI_Xor:
        case eVMI_Shl:
        case eVMI_Shr: {
            // The operands are checked even where the pair is refused: the refusal
            // releases them.
            if (!PopEntry(s, t1) || !PopEntry(s, t2)) return Fail("an operator without its operands");
            // The right operand is on top, so t1 is the right type and t2 the left one. A negative
            // result means there is no plain result type, and the path ends with both operands
            // already popped.
            const int result = VMPlainBinaryResult(op, t2, t1);
            if (result < 0) return Next::End;
            PushEntry(s, uint32_t(result));
            return Next::Continue;
        }
        case eVMI_Neg:
        case eVMI_Not:
            if (Cells(t1) == 0) return Next::Continue;
            if (!PopEntry(s, t1)) return Fail("an operator without its operand");
            PushEntry(s, t1 == eVMT_String ? eVMT_Variable : t1);
            return Next::Continue;
        case eVMI_Set:
            if (!PopEntry(s, t1) || !PopEntry(s, t2)) return Fail("a comparison without its operands");
            s.Push(NUM);
            return Next::Continue;
        case eVMI_Branch: *target = jump(); return Next::Branch;
        case eVMI_BranchTrue:
        case eVMI_BranchFalse:
            if (!popNum(nullptr)) return Fail("a branch without its condition");
            *target = jump();
            return Next::Both;
        case eVMI_Call: {
            int64_t args = int64_t(word & 0xFFFF);
            if (t1 == eVMT_Variable) args += 2;
            else if (t1 != eVMT_Int || !hasOperand) return Next::End;
            // Every argument is a full value of four cells, whatever it holds. The hash is taken
            // after they are popped and before the result is pushed, so argsHash describes what
            // lies below the call's arguments.
            for (int64_t i = 0; i < args; ++i)
                if (!PopEntry(s, eVMT_Variable)) return Fail("a call without its arguments");
            *argsHash = s.Hash();
            s.PushValue();
            return Next::Continue;
        }
        case eVMI_PushEnv:
            if (word & 0x00800000u) {
                if (!PopEntry(s, eVMT_Variable)) return Fail("a with-block without its value");
            } else {
                // If the number on top is known to be -9, the value beneath it is consumed as
                // well. An unknown number is taken to have no value beneath it.
                int64_t targetValue = kUnknown;
                if (!popNum(&targetValue)) return Fail("a with-block without its target");
                if (targetValue == -9) {
                    *flags |= VM_VERIFY_ENV_VALUE;
                    if (!PopEntry(s, eVMT_Variable)) return Fail("a with-block without its value");
                }
                if (targetValue == -5 || targetValue == -7) return Next::End;
            }
            // Pushed before both ways on, so the jump target too is reached with the record on the
            // stack, where a popenv can remove it.
            s.Push(ENV);
            *target = jump();
            return Next::Both;
        case eVMI_PopEnv:
            // The record must be on top, so whatever the block's body pushed has to be gone by
            // here.
            if (s.Size() == 0 || s.At(0) != ENV) return Fail("the end of a with-block without its record");
            if (((word >> 16) & 0xFF) == 0xF0) {
                s.Drop(1);
                return Next::Continue;
            }
            *target = jump();
            // The end of the code would be reached with the record and without it.
            if (*target == buffer->m_size) return Fail("a with-block that loops to the end of the code");
            return Next::Both;   // the record stays for the jump back, goes for the way on
        case eVMI_Ret:
            if (t1 == eVMT_Variable && !s.IsValueAt(0)) return Fail("a return of a value that is not there");
            if (t1 != eVMT_Variable && t1 != eVMT_Undefined) return Fail("a return of a plain entry");
            if (t1 == eVMT_Undefined) s.PushValue();   // the run pushes the undefined it returns
            *flags |= VM_VERIFY_RESULT_VALUE;
            return Next::End;
        case eVMI_Exit:
            if (s.IsValueAt(0)) *flags |= VM_VERIFY_RESULT_VALUE;
            return Next::End;
        default:   // DoPopNull
            if (Cells(t1) == 0) return Next::Continue;
            return PopEntry(s, t1) ? Next::Continue : Fail("a pop of an entry that is not there");
        }
    }

    // Records the arrival of state s at byte offset o; false when it conflicts.
    bool Arrive(int32_t o, const State& s, bool* fresh)
    {
        *fresh = false;
        // No record exists for this offset, so paths may reach the end with different stacks.
        if (o == buffer->m_size) return true;   // the end of the code
        // The range and alignment tests have to come before the map lookup, which would otherwise
        // read outside the table.
        if (o < 0 || o > buffer->m_size || (o & 3) != 0 || map[o >> 2] < 0) {
            why = "a jump outside the code";
            return false;
        }
        VMVerifyInfo& i = info[map[o >> 2]];
        // The first path to arrive sets the shape, and only then is fresh set. That puts an
        // instruction on the work list once at most, so loops in the code end the walk instead of
        // repeating it.
        if (i.entryHash == 0) {
            i.entryHash = s.Hash();
            i.entryNode = s.Node();
            *fresh = true;
            return true;
        }
        // Compares hashes and not nodes: two paths that built the same stack separately have
        // different nodes.
        if (i.entryHash != s.Hash()) {
            why = "an instruction reached with two different stacks";
            return false;
        }
        return true;
    }

    bool Walk(int32_t start, State first)
    {
        std::vector<std::pair<int32_t, State>> work;
        bool fresh = false;
        at = start;
        if (!Arrive(start, first, &fresh)) return false;
        if (fresh) work.emplace_back(start, std::move(first));
        while (!work.empty()) {
            auto [o, s] = std::move(work.back());
            work.pop_back();
            at = o;
            VMVerifyInfo& i = info[map[o >> 2]];
            int32_t target = 0;
            uint32_t argsHash = 0;
            const uint32_t word = VM::CodeWord(buffer->m_pBuffer + o);
            const int32_t next = o + VMInstructionSize(word);
            // The jumping form of popenv leaves its record in s. Walk itself must take it off for
            // the way on.
            const bool popEnvJump = VMOpcode(word) == eVMI_PopEnv && ((word >> 16) & 0xFF) != 0xF0 && word <= 0xFEFFFFFFu;
            const Next n = Step(o, s, &target, &i.flags, &argsHash);
            if (argsHash != 0) i.argsHash = argsHash;
            if (n == Next::Refuse) return false;
            // For such a popenv the node below the record is stored, which is the stack once the
            // block is finished.
            i.afterNode = popEnvJump && s.Size() > 0 ? s.NodeBelow(1) : s.Node();
            if (n == Next::End) continue;
            if (s.IsValueAt(0)) i.flags |= VM_VERIFY_RESULT_VALUE;
            if (n == Next::Branch || n == Next::Both) {
                // The target comes first and gets a copy while s still has the with-record;
                // dropping it earlier would give the jump back the wrong shape. The way on may
                // then change s and move it.
                if (!Arrive(target, s, &fresh)) return false;
                if (fresh) work.emplace_back(target, s);
            }
            if (n == Next::Continue || n == Next::Both) {
                if (popEnvJump) s.Drop(1);
                if (!Arrive(next, s, &fresh)) return false;
                if (fresh) work.emplace_back(next, std::move(s));
            }
        }
        return true;
    }
};

}  // namespace

// Gives the shape of a stack of shape h with one value added, without a State. The order must
// match State::PushValue or the hashes will not agree.
uint32_t VMVerifyPushValue(uint32_t h)
{
    for (uint8_t c : {V3, V2, V1, V0}) h = Mix(h, c);
    return h;
}

// Returns true when every path from start keeps a consistent stack; otherwise *why and *at name
// the reason and the offset, and on success both are left alone. prefix stands for what already
// lies beneath and must not be 0. Records made before a failure stay in the buffer.
bool VMVerifyFrom(VMBuffer* buffer, int32_t start, uint32_t prefix, bool withValue, const char** why, int32_t* at)
{
    if (buffer->m_pVerify == nullptr || buffer->m_pJumpBuffer == nullptr) {
        *why = "code that was not converted";
        *at = start;
        return false;
    }
    Walker w{buffer, buffer->m_pVerify, buffer->m_pJumpBuffer};
    // A few nodes per code word is all real code needs; what lies beyond stays unknown.
    State s(prefix, buffer->m_pShapes, 2 * size_t(buffer->m_size) + 4096);
    // Added before the walk, so the value is part of the shape recorded for the first instruction.
    if (withValue) s.PushValue();
    if (w.Walk(start, std::move(s))) return true;
    *why = w.why;
    *at = w.at;
    return false;
}

// ---------------------------------------------------------------- releasing a frame's entries

namespace {

// Undoes the packing of State::Push: 81 gives kind 81 & 15 = 1 and parent 81 >> 4 = 5.
uint8_t KindOf(const VMShapeTable& t, uint32_t node) { return uint8_t(t.nodes[node] & 15); }
uint32_t ParentOf(const VMShapeTable& t, uint32_t node) { return t.nodes[node] >> 4; }

// The node n cells below node (0 when the table ends first).
uint32_t Up(const VMShapeTable& t, uint32_t node, int n)
{
    // Reaching the bottom exactly also gives 0, so callers cannot tell it from a table that ended
    // early.
    for (; n > 0 && node != 0; --n) node = ParentOf(t, node);
    return n == 0 ? node : 0;
}

// Whether node tops a whole entry of the given cells (top first).
bool EntryAt(const VMShapeTable& t, uint32_t node, std::initializer_list<uint8_t> cells)
{
    for (uint8_t c : cells) {
        // Node 0 stands for no cell, so it must be ruled out before its kind is read.
        if (node == 0 || KindOf(t, node) != c) return false;
        node = ParentOf(t, node);
    }
    return true;
}

int Depth(const VMShapeTable& t, uint32_t node)
{
    int d = 0;
    // Ends because a parent is recorded before its child, so the index falls with each step until
    // 0.
    for (; node != 0; node = ParentOf(t, node)) ++d;
    return d;
}

}  // namespace

// Frees what the entries from sp upwards own, going by the kinds recorded for node; sp must be the
// stack position that node describes. For an int above a string it skips 4 bytes, frees the string
// at sp + 4 and stops at sp + 12 if node 0 follows. An unknown shape, node 0, releases nothing.
void VMVerifyRelease(const VMBuffer* buffer, uint32_t node, uint8_t* sp, const uint8_t* end)
{
    if (buffer == nullptr || buffer->m_pShapes == nullptr || sp == nullptr) return;
    const VMShapeTable& t = *buffer->m_pShapes;
    if (node >= t.nodes.size()) return;
    uint8_t* p = sp;
    while (node != 0) {
        const uint8_t kind = KindOf(t, node);
        int64_t bytes = 4;
        int cells = 1;
        // An S0 or V0 without the rest of its entry is stepped over as one plain cell, so nothing
        // is freed through half an entry.
        if (kind == S0 && EntryAt(t, node, {S0, S1})) {
            bytes = 8;
            cells = 2;
        } else if (kind == V0 && EntryAt(t, node, {V0, V1, V2, V3})) {
            bytes = 16;
            cells = 4;
        } else if (kind == ENV) {
            // The size is read from the record itself, so its plain part has to lie within the
            // stack before it is looked at. The full size is tested again below.
            if (end - p < VM_WITH_PLAIN) return;
            bytes = VMWithRecordBytes(p);
        }
        if (end - p < bytes) return;
        if (cells == 2) VMFreeString(p);
        else if (cells == 4) VMFreeVar(p);
        else if (kind == ENV && bytes == VM_WITH_ARRAY) {
            void* array;
            // Copied bytewise because entries are multiples of 4 bytes, so the pointer need not be
            // aligned for a direct read.
            memcpy(&array, p + 16, sizeof array);
            MemoryManager::Free(array);
            // Clears the pointer so the record no longer refers to the freed array.
            memset(p + 16, 0, sizeof array);
        }
        p += bytes;
        node = Up(t, node, cells);
    }
}

uint32_t VMVerifyBelowValue(const VMBuffer* buffer, uint32_t node)
{
    if (buffer == nullptr || buffer->m_pShapes == nullptr || node >= buffer->m_pShapes->nodes.size()) return 0;
    const VMShapeTable& t = *buffer->m_pShapes;
    return EntryAt(t, node, {V0, V1, V2, V3}) ? Up(t, node, 4) : 0;
}

// For an int addition on top of A, before is A, NUM, NUM and after is A, NUM. Both are brought to
// the same depth and then climb together until they meet at A, giving *node = A and *skip = 8. The
// result's NUM has its own node, so it is never taken for an operand left in place. On false,
// *node and *skip are not written.
bool VMVerifyUntouched(const VMBuffer* buffer, uint32_t before, uint32_t after, uint32_t* node, int64_t* skip)
{
    if (buffer == nullptr || buffer->m_pShapes == nullptr) return false;
    const VMShapeTable& t = *buffer->m_pShapes;
    if (before == 0 || before >= t.nodes.size() || after >= t.nodes.size()) return false;
    // The deepest node both stacks share is what the instruction left alone.
    int db = Depth(t, before), da = Depth(t, after);
    uint32_t a = after, b = before;
    for (; da > db; --da) a = ParentOf(t, a);
    for (; db > da; --db) b = ParentOf(t, b);
    while (a != b) {
        a = ParentOf(t, a);
        b = ParentOf(t, b);
    }
    // The bytes of its operands above that, which must not hold a with-record (its
    // size is known only from the record itself).
    int64_t bytes = 0;
    for (uint32_t n = before; n != a; n = ParentOf(t, n)) {
        if (KindOf(t, n) == ENV) return false;
        bytes += 4;
    }
    *node = a;
    *skip = bytes;
    return true;
}
