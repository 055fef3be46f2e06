// The interpreter's computing handlers: binary operators, negation and not, the
// comparison DoSet and the conversions DoConv and DoConvIntToVariable. Operands are
// typed by the word's data-type fields and, for variable entries, by the kind of
// the value they hold.
#include <cinttypes>
#include <cstdarg>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/vm_exec.h"

namespace {

// Working types of operands.
enum WType : int { W_REAL, W_INT, W_LONG, W_BOOL, W_STRING, W_FLOAT, W_POINTER, W_UNDEFINED, W_BAD };

// One stack entry after decoding. The working type w says which payload counts: r for reals and
// floats, s for strings, and l for ints, longs, bools and, in comparisons, addresses and undefined
// values. Nothing is copied out of a string, so the entry must outlive the operand.
struct Operand {
    int w = W_BAD;
    double r = 0;
    int64_t l = 0;                                // int, long and bool values (int sign-extended)
    RefString* s = nullptr;                       // string operands (not owned here)
    const RValue* var = nullptr;                  // the variable entry, when it is one
    // Start of the entry itself, kept so that ReleaseOperand and the string conversion can rewrite
    // the slot in place.
    uint8_t* at = nullptr;
    int width = 0;
};

// Bytes that a stack entry takes, indexed by data-type code. Zero marks a code that has no entry,
// which DoConv refuses by that width. Width masks its argument to four bits, so the index stays
// inside the sixteen slots.
constexpr int kWidths[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline int Width(uint32_t type) { return kWidths[type & 0xF]; }

// Entries are packed at widths of 4, 8 and 16 bytes, so an 8-byte value may start on a 4-byte
// boundary. Copying with memcpy is valid at such an address, where a plain pointer read would not
// be.
template <typename T> T Load(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Store(uint8_t* p, T v) { memcpy(p, &v, sizeof v); }

int64_t Trunc64(double d) { return RealToInt64(d); }
int32_t Trunc32(double d) { return RealToInt32(d); }

// A null string and a string without text both read as "", so callers can hand the result to
// memcmp, append or a parser without testing it.
const char* Text(const RefString* s) { return s != nullptr && s->m_thing != nullptr ? s->m_thing : ""; }
// Only the low 31 bits of m_size count as the length; the top bit is masked off before the value
// is used.
uint32_t TextLength(const RefString* s) { return s != nullptr ? (s->m_size & 0x7FFFFFFFu) : 0; }

// The whole kind word: a word with bits above the kind code is malformed, whatever
// its low bits say.
const char* KindProblem(uint32_t kind)
{
    // The full word is compared, with no mask, so a known kind code with extra high bits falls to
    // the default text.
    switch (kind) {
    case VALUE_ARRAY: return "illegal array use";
    case VALUE_PTR: return "illegal pointer use";
    case VALUE_UNDEFINED: return "undefined value";
    default: return "Malformed variable";
    }
}

// DoMul's own words: "Variable is malformed" for a kind no operator takes, and
// for an array below the top.
const char* MulKindProblem(uint32_t kind, int which)
{
    switch (kind) {
    case VALUE_ARRAY: return which == 1 ? "illegal array use" : "Variable is malformed";
    case VALUE_PTR:
    case VALUE_UNDEFINED: return KindProblem(kind);
    default: return "Variable is malformed";
    }
}

// The message prefix of an operand: the handler's name and the operand's number
// (DoMul names neither; DoShl's top operand has no number).
struct Prefix {
    const char* name;                             // null: no prefix
    int which;                                    // 1 top, 2 below; 0: "name :: "
};

// Reads an operand of an arithmetic operator; false after VMError for a bad kind.
bool ReadOperand(uint8_t* p, uint32_t type, Operand& o, Prefix prefix, VMExec* exec)
{
    o.at = p;
    o.width = Width(type);
    switch (type) {
    case eVMT_Double: o.w = W_REAL; o.r = Load<double>(p); return true;
    case eVMT_Float: o.w = W_FLOAT; o.r = Load<float>(p); return true;
    case eVMT_Int: o.w = W_INT; o.l = Load<int32_t>(p); return true;
    case eVMT_Long: o.w = W_LONG; o.l = Load<int64_t>(p); return true;
    // The stored int32 is taken as it is, not reduced to 0 or 1, so users of a W_BOOL operand test
    // it against zero.
    case eVMT_Bool: o.w = W_BOOL; o.l = Load<int32_t>(p); return true;
    case eVMT_String: o.w = W_STRING; o.s = Load<RefString*>(p); return true;
    case eVMT_Variable: {
        const RValue* v = reinterpret_cast<const RValue*>(p);
        // This points into the stack and is no copy. A non-null var also tells the later steps
        // that the slot holds a whole RValue and not a bare value.
        o.var = v;
        switch (v->kind) {
        case VALUE_REAL:
        // A bool inside a variable entry is stored as a double and works as a real from here on.
        // W_BOOL therefore comes only from entries typed as bool by the instruction word: a
        // variable true plus 1 gives 2.0 and is not refused.
        case VALUE_BOOL: o.w = W_REAL; o.r = v->val; return true;
        case VALUE_INT32: o.w = W_INT; o.l = v->v32; return true;
        case VALUE_INT64: o.w = W_LONG; o.l = v->v64; return true;
        // The reference stays with the stack entry and no count is taken here. Whoever ends the
        // operation must call ReleaseOperand or convert the entry.
        case VALUE_STRING: o.w = W_STRING; o.s = v->pRefString; return true;
        default:
            // DoMul passes a null name and gets its own unprefixed texts. A number of 0 gives the
            // "name :: " form, and 1 or 2 gives the numbered form.
            if (prefix.name == nullptr) VMError(exec, "%s", MulKindProblem(v->kind, prefix.which));
            else if (prefix.which == 0) VMError(exec, "%s :: %s", prefix.name, KindProblem(v->kind));
            else VMError(exec, "%s :%d: %s", prefix.name, prefix.which, KindProblem(v->kind));
            return false;
        }
    }
    // An unknown type code is no failure at this point: the caller sees W_BAD and raises its own
    // execution error after releasing both operands.
    default: o.w = W_BAD; o.width = 0; return true;
    }
}

// Releases what the operand's entry holds, once.
void ReleaseOperand(Operand& o)
{
    // A variable entry is freed as a whole through FREE_RValue, whatever its kind. A plain string
    // entry is a bare pointer, so its reference is dropped by hand.
    if (o.var != nullptr) FREE_RValue(reinterpret_cast<RValue*>(o.at));
    else if (o.w == W_STRING && o.s != nullptr) {
        RefString::remove(o.s);
        // The slot is cleared so that no dangling pointer stays on the stack if an error leaves
        // the run right after.
        Store<RefString*>(o.at, nullptr);
    }
    // Clearing both pointers makes a second call do nothing. BinaryGeneral depends on that: it
    // frees a string on top before parsing its copy, then releases both operands again on the
    // common exit.
    o.var = nullptr;
    o.s = nullptr;
}

// A string operand after ConvertStackEntryStringToDouble: the real its entry now holds.
void TakeConverted(Operand& o)
{
    // w changes to a real and s is dropped because the string is already gone, while var stays set
    // since it still tells which layout the slot has.
    o.w = W_REAL;
    o.s = nullptr;
    o.r = o.var != nullptr ? o.var->val : Load<double>(o.at);
}

// The values index kNames, so the two lists must keep the same order. The opcode order is a
// different one and is mapped in VMPlainBinaryResult.
enum Op { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };

const char* const kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod", "DoAnd", "DoOr", "DoXor", "DoShl", "DoShr"};

// Result working type of a numeric pair, or W_BAD when the operator refuses it.
int ResultType(Op op, int left, int right)
{
    const bool lb = left == W_BOOL, rb = right == W_BOOL;
    if (lb || rb) {
        // Two bools combine only through and, or and xor. Adding or shifting them yields W_BAD,
        // which the caller turns into an execution error.
        if (lb && rb) return (op == OP_AND || op == OP_OR || op == OP_XOR) ? W_BOOL : W_BAD;
        const int other = lb ? right : left;
        // A bool beside a real is accepted for and and or, with a real result; xor is refused, as
        // is a bool beside an int or a long.
        return (other == W_REAL && (op == OP_AND || op == OP_OR)) ? W_REAL : W_BAD;
    }
    // With bools handled above, and strings and floats settled by the callers, only reals, ints
    // and longs get this far.
    if (left == W_INT && right == W_INT) return W_INT;
    if (left != W_REAL && right != W_REAL) return W_LONG;   // int and long pairs
    if (left == W_REAL && right == W_REAL) return W_REAL;
    if (left == W_REAL && right == W_INT) return W_REAL;
    if (left == W_INT && right == W_REAL) return W_REAL;
    // The order of the operands matters for DoRem: a real on the left and a long on the right
    // gives a long, while a long on the left and a real on the right gives a real.
    if (left == W_REAL && right == W_LONG) return (op == OP_REM || op == OP_AND || op == OP_OR || op == OP_XOR) ? W_LONG : W_REAL;
    // long by real
    return (op == OP_AND || op == OP_OR || op == OP_XOR) ? W_LONG : W_REAL;
}

// w selects the live field: r for a real, s for a string, and l for an int, a long or a bool.
struct Result {
    int w;
    double r = 0;
    int64_t l = 0;
    RefString* s = nullptr;                       // a new string holding one reference
};

double AsReal(const Operand& o) { return o.w == W_REAL || o.w == W_FLOAT ? o.r : double(o.l); }
int64_t AsInt64(const Operand& o) { return o.w == W_REAL || o.w == W_FLOAT ? Trunc64(o.r) : o.l; }
// A long is cut to its low 32 bits here; int and bool values lose nothing, since they were widened
// from 32 bits.
int32_t AsInt32(const Operand& o) { return o.w == W_REAL || o.w == W_FLOAT ? Trunc32(o.r) : int32_t(o.l); }

// Numeric work of the binary operators; false after VMError (a zero divisor).
bool Compute(Op op, uint32_t word, const Operand& a, const Operand& b, int rt, Result& out, VMExec* exec)
{
    out.w = rt;
    // Computed from the operands and not from rt, because a pair with a real in it can still have
    // an integer result type, as real and long do under and.
    const bool anyReal = a.w == W_REAL || b.w == W_REAL;
    switch (op) {
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
        if (rt == W_REAL) {
            const double x = AsReal(a), y = AsReal(b);
            out.r = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
        } else {
            // Unsigned arithmetic wraps around, where signed overflow would be undefined.
            const uint64_t x = uint64_t(a.l), y = uint64_t(b.l);
            uint64_t v = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
            // An int result is cut back to 32 bits and sign-extended, as every int operand is. For
            // 2147483647 + 1 the sum is 0x80000000, which becomes -2147483648.
            out.l = rt == W_INT ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
        }
        return true;
    case OP_DIV:
        if (rt == W_REAL) {
            // A real quotient has no zero test: 1.0 by 0 gives infinity and 0.0 by 0 gives NaN.
            // Only integer pairs reach the report below.
            out.r = AsReal(a) / AsReal(b);
            return true;
        }
        if (b.l == 0) {
            VMError(exec, "DoDiv :: Divide by zero");
            return false;
        }
        if (rt == W_INT) {
            const int32_t x = int32_t(a.l), y = int32_t(b.l);
            // INT32_MIN by -1 does not fit in an int and would trap on common processors, so the
            // wrapped value is given outright. The long branch does the same with INT64_MIN.
            out.l = (x == INT32_MIN && y == -1) ? INT32_MIN : x / y;
        } else {
            out.l = (a.l == INT64_MIN && b.l == -1) ? INT64_MIN : a.l / b.l;
        }
        return true;
    case OP_REM: {
        // A real divisor is judged by its integer form, since that is what divides. A small
        // fraction that converts to 0 is reported just like a true zero.
        const bool zero = b.w == W_REAL ? Trunc32(std::fabs(b.r)) == 0 : b.l == 0;
        if (zero) {
            VMError(exec, "DoRem :: Divide by zero");
            return false;
        }
        // q is the whole quotient, not what is left over: 7 and 2 give 3 here, while DoMod gives
        // 1.
        int64_t q;
        // An int by a real divides in 32 bits, although its result is pushed as a real. The other
        // pairs with a real in them divide in 64 bits.
        if (a.w == W_INT && b.w == W_REAL) {
            const int32_t x = int32_t(a.l), y = Trunc32(b.r);
            q = (x == INT32_MIN && y == -1) ? INT32_MIN : x / y;
        } else if (rt == W_INT) {
            const int32_t x = int32_t(a.l), y = int32_t(b.l);
            q = (x == INT32_MIN && y == -1) ? INT32_MIN : x / y;
        } else {
            const int64_t x = AsInt64(a), y = AsInt64(b);
            q = (x == INT64_MIN && y == -1) ? INT64_MIN : x / y;
        }
        // The quotient is always computed as an integer; a real result type only changes how it is
        // stored.
        if (rt == W_REAL) out.r = double(q);
        else out.l = q;
        return true;
    }
    case OP_MOD:
        if (anyReal) {
            const double x = AsReal(a), y = AsReal(b);
            // A real divisor closer to zero than 1e-10 counts as zero, while an int or long
            // divisor must be exactly zero.
            const bool zero = b.w == W_REAL ? std::fabs(y) < 1e-10 : b.l == 0;
            if (zero) {
                VMError(exec, "DoMod :: Divide by zero");
                return false;
            }
            // Truncating the quotient makes the result take the sign of the left operand: -7 by
            // 3.0 gives -7 - (-2 * 3) = -1, as the integer % does.
            out.r = x - std::trunc(x / y) * y;
            return true;
        }
        if (b.l == 0) {
            VMError(exec, "DoMod :: Divide by zero");
            return false;
        }
        if (rt == W_INT) {
            const int32_t x = int32_t(a.l), y = int32_t(b.l);
            // The remainder by -1 is 0 for every value. Answering directly avoids INT32_MIN % -1,
            // which overflows in the division behind it.
            out.l = (y == -1) ? 0 : x % y;
        } else {
            out.l = (b.l == -1) ? 0 : a.l % b.l;
        }
        return true;
    case OP_AND:
    case OP_OR:
    case OP_XOR: {
        if (rt == W_BOOL) {
            // Bools are first reduced to true or false, so stored values such as 1 and 2 count as
            // equal for xor and the result is 0 or 1.
            const bool x = a.l != 0, y = b.l != 0;
            out.l = op == OP_AND ? (x && y) : op == OP_OR ? (x || y) : (x != y);
            return true;
        }
        // Reals take part through their 64-bit integer form: 6.0 and 3.0 under and give 6 & 3 = 2,
        // pushed as 2.0.
        const int64_t x = AsInt64(a), y = AsInt64(b);
        int64_t v = op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
        if (rt == W_INT) v = int64_t(int32_t(uint32_t(uint64_t(v))));
        if (rt == W_REAL) out.r = double(v);
        else out.l = v;
        return true;
    }
    case OP_SHL:
    case OP_SHR: {
        // The shift runs in 64 bits when the left operand is a real or a long, or when the count
        // is a long. An int shifted by an int or by a real stays in 32 bits.
        const bool wide = a.w == W_REAL || a.w == W_LONG || b.w == W_LONG || (anyReal && a.w != W_INT);
        // Bit 0x8000 of the instruction word asks for the sign bit to be cleared; it has an effect
        // on right shifts only.
        const bool clearTop = op == OP_SHR && (word & 0x8000u) != 0;
        if (wide) {
            const int64_t x = AsInt64(a);
            // Masking keeps the count in the range where a shift is defined. A count of 64
            // therefore shifts by 0, and -1 shifts by 63; the narrow branch uses 31 in the same
            // way.
            const unsigned n = unsigned(AsInt64(b)) & 63u;
            int64_t v = op == OP_SHL ? int64_t(uint64_t(x) << n) : (x >> n);
            if (clearTop) v &= INT64_MAX;
            // For a real result a right shift is read back as unsigned and a left shift as signed,
            // so a negative value shifted right becomes a large positive real.
            if (rt == W_REAL) out.r = op == OP_SHL ? double(v) : double(uint64_t(v));
            else out.l = v;
        } else {
            const int32_t x = AsInt32(a);
            const unsigned n = unsigned(AsInt32(b)) & 31u;
            int32_t v = op == OP_SHL ? int32_t(uint32_t(x) << n) : (x >> n);
            // The shift has already copied the sign downward, and only the top bit is cleared
            // afterwards: -8 by 2 gives -2, then 0x7FFFFFFE.
            if (clearTop) v &= INT32_MAX;
            if (rt == W_REAL) out.r = op == OP_SHL ? double(v) : double(uint32_t(v));
            else out.l = v;
        }
        return true;
    }
    }
    return false;
}

// Copies by length, so zero bytes inside the text survive, and adds a terminator for the callers
// that read the text as a C string. The string starts with one reference, which belongs to the
// caller.
RefString* NewString(const char* text, size_t length)
{
    char* block = static_cast<char*>(QFAlloc(length + 1));
    memcpy(block, text, length);
    block[length] = '\0';
    return new RefString(block, uint32_t(length), 1);
}

// Writes the result where the left operand began; returns the new stack top.
uint8_t* PushResult(uint8_t* end, const Result& r, bool asVariable)
{
    // end is the address just past the left operand. The stack grows toward lower addresses, so a
    // result placed to finish at end leaves both operands popped.
    if (asVariable) {
        uint8_t* p = end - sizeof(RValue);
        RValue* v = reinterpret_cast<RValue*>(p);
        v->flags = 0;
        switch (r.w) {
        case W_REAL: v->val = r.r; v->kind = VALUE_REAL; break;
        // The whole 8-byte payload is cleared first, so the upper half keeps no bytes of the value
        // that was there before.
        case W_INT: v->v64 = 0; v->v32 = int32_t(r.l); v->kind = VALUE_INT32; break;
        case W_LONG: v->v64 = r.l; v->kind = VALUE_INT64; break;
        case W_BOOL: v->val = r.l ? 1.0 : 0.0; v->kind = VALUE_BOOL; break;
        case W_STRING: v->pRefString = r.s; v->kind = VALUE_STRING; break;
        }
        return p;
    }
    // The width of the result decides the new top. Two ints at sp occupy 8 bytes, so end is sp + 8
    // and the int sum goes to sp + 4.
    switch (r.w) {
    case W_REAL: Store<double>(end - 8, r.r); return end - 8;
    case W_LONG: Store<int64_t>(end - 8, r.l); return end - 8;
    case W_STRING: Store<RefString*>(end - 8, r.s); return end - 8;
    // Ints and bools share the 4-byte form.
    default: Store<int32_t>(end - 4, int32_t(r.l)); return end - 4;
    }
}

// Reals held by values, the common case: the arithmetic of the table without the
// general operand reading. Null when the operands are anything else.
inline uint8_t* RealFastPath(Op op, uint32_t t1, uint32_t t2, uint8_t* sp, const uint8_t* pBP)
{
    // The left operand must be a variable entry, because the result is written over it in place
    // and has to be a variable too.
    if (t2 != eVMT_Variable || (op != OP_ADD && op != OP_SUB && op != OP_MUL && op != OP_DIV)) return nullptr;
    double right;
    int w1;
    if (t1 == eVMT_Variable) {
        const RValue* r = reinterpret_cast<const RValue*>(sp);
        if (r->kind != VALUE_REAL) return nullptr;
        right = r->val;
        w1 = 16;
    } else if (t1 == eVMT_Double) {
        right = Load<double>(sp);
        w1 = 8;
    } else {
        return nullptr;
    }
    // With too few bytes below pBP the general path takes over, and its VMHasStack call deals with
    // the shortage.
    if (pBP - sp < w1 + 16) return nullptr;
    RValue* left = reinterpret_cast<RValue*>(sp + w1);
    if (left->kind != VALUE_REAL) return nullptr;
    switch (op) {
    // Working in place is enough: both kinds were checked to be reals, which hold no reference, so
    // nothing has to be released.
    case OP_ADD: left->val += right; break;
    case OP_SUB: left->val -= right; break;
    case OP_MUL: left->val *= right; break;
    default: left->val /= right; break;
    }
    // PushResult writes zero flags as well, so an entry looks the same whichever path produced it.
    left->flags = 0;
    // Only the right operand is popped; the left slot is now the result.
    return sp + w1;
}

// The string operands of a binary operator as reals, the top one first; false after
// the reports of one that is no number. Those reports may leave the run, so the
// other operand goes first then: nothing releases it later.
__attribute__((noinline)) bool StringsToReals(const char* name, uint32_t t1, uint32_t t2, Operand& right, Operand& left,
                                              VMExec* exec)
{
    if (right.w == W_STRING) {
        bool ok;
        try {
            // The conversion replaces the string in its entry before it reports anything, so on a
            // failure only the left operand still holds a reference.
            ok = ConvertStackEntryStringToDouble(right.at, t1, name, true, exec);
        } catch (...) {
            ReleaseOperand(left);
            throw;
        }
        // Taken over before ok is tested, as the slot holds a real in both cases: the parsed
        // number, or 0.0 after a failure.
        TakeConverted(right);
        if (!ok) {
            ReleaseOperand(left);
            return false;
        }
    }
    if (left.w == W_STRING) {
        // No guard is needed around this call. The right operand is a number by now, from the
        // start or by the conversion above, and holds nothing that could leak.
        const bool ok = ConvertStackEntryStringToDouble(left.at, t2, name, false, exec);
        TakeConverted(left);
        if (!ok) return false;
    }
    return true;
}

// Every operand pair but the fast path's; out of line, so that the frame it needs is
// not set up for a pair of reals.
__attribute__((noinline)) uint8_t* BinaryGeneral(Op op, uint32_t word, uint8_t* sp, VMExec* exec)
{
    const char* name = kNames[op];
    const uint32_t t1 = VMType1(word), t2 = VMType2(word);
    const int w1 = Width(t1), w2 = Width(t2);
    // The bytes of both operands are checked before either is read; when they are not there, sp
    // goes back unchanged.
    if (!VMHasStack(exec, sp, int64_t(w1) + w2)) return sp;
    Operand right, left;
    const Prefix prefix1{op == OP_MUL ? nullptr : name, op == OP_SHL ? 0 : 1};
    const Prefix prefix2{op == OP_MUL ? nullptr : name, 2};
    // The right operand is on top and the left one lies above it in memory, at sp + w1.
    if (!ReadOperand(sp, t1, right, prefix1, exec)) return sp;
    if (!ReadOperand(sp + w1, t2, left, prefix2, exec)) return sp;
    uint8_t* end = sp + w1 + w2;
    // One variable operand is enough to make the result a variable. VMPlainBinaryResult promises
    // the same type, so the two must change together.
    const bool asVariable = t1 == eVMT_Variable || t2 == eVMT_Variable;
    auto refuse = [&]() {
        // The operands go first: the error leaves the run.
        ReleaseOperand(right);
        ReleaseOperand(left);
        if (op == OP_SUB) VMError(exec, "DoSub:: Execution Error");
        else VMError(exec, "%s :: Execution Error", name);
        return sp;
    };
    // No operator here accepts a float. The pair is refused at once, except beside a string under
    // the operators that parse it first; those meet the second floatPair test further down.
    const bool floatPair = left.w == W_FLOAT || right.w == W_FLOAT;
    const bool strings = left.w == W_STRING || right.w == W_STRING;
    // Past addition and multiplication a string is read as a real before the pair is
    // looked at: beside a float, a text that is no number is reported as such first.
    if (left.w == W_BAD || right.w == W_BAD || (floatPair && (op == OP_ADD || op == OP_MUL || !strings)))
        return refuse();

    Result res{W_BAD};
    if (op == OP_ADD && (left.w == W_STRING || right.w == W_STRING)) {
        if (left.w == W_STRING && right.w == W_STRING) {
            // Lengths come from the strings and not from a search for the terminator, so texts
            // with zero bytes inside are joined whole.
            const uint32_t la = TextLength(left.s), lb = TextLength(right.s);
            std::string joined;
            joined.reserve(size_t(la) + lb);
            joined.append(Text(left.s), la).append(Text(right.s), lb);
            res.w = W_STRING;
            res.s = NewString(joined.data(), joined.size());
        } else if (right.w == W_STRING && left.w != W_BOOL) {
            // The text is copied because releasing the operand may free it. The release comes
            // before parsing, since a raised parse report would skip any later cleanup.
            const std::string text = Text(right.s);
            ReleaseOperand(right);
            if (left.w == W_REAL) {
                double d = 0;
                if (!tryParseDouble(text.c_str(), &d)) {
                    QFError("unable to convert string \"%s\" to float", text.c_str());
                    d = 0;                        // a failed parse adds nothing, not the part that read
                }
                res.w = W_REAL;
                // The parsed number passes through a 32-bit integer before it is added, so only
                // the whole part of the text can count: 1.5 + "2" gives 3.5.
                res.r = left.r + double(Trunc32(d));
            } else {
                int64_t n = 0;
                if (!tryParseInt64(text.c_str(), &n)) {
                    QFError("unable to convert string \"%s\" to int64", text.c_str());
                    n = 0;
                }
                // The sum keeps the type of the number on the left, and an int sum wraps at 32
                // bits as in Compute.
                res.w = left.w;
                res.l = left.w == W_INT ? int64_t(int32_t(uint32_t(uint64_t(left.l) + uint64_t(n))))
                                        : int64_t(uint64_t(left.l) + uint64_t(n));
            }
        } else {
            // Reached by a string on the left with a number on top, and by a bool beside a string.
            return refuse();
        }
        ReleaseOperand(right);
        ReleaseOperand(left);
        return PushResult(end, res, asVariable);
    }
    if (op == OP_MUL && (left.w == W_STRING || right.w == W_STRING)) {
        // Repetition needs the text on top and the count below it, as a real or an int. A long or
        // a bool as the count, or a text on the left, is refused.
        if (right.w != W_STRING || !(left.w == W_REAL || left.w == W_INT)) return refuse();
        const int64_t count = left.w == W_REAL ? Trunc64(left.r) : left.l;
        const uint32_t len = TextLength(right.s);
        // An empty text or a count below one repeats to nothing, however large the count;
        // a longer result than g_MaxRepeatedText is refused: it would not fit a text's length.
        const uint64_t total = count < 1 || len == 0 ? 0 : uint64_t(len) * uint64_t(count);
        // The count is also tested by itself because the 64-bit product can wrap around to a small
        // total.
        if (len != 0 && count > 0 && (uint64_t(count) > g_MaxRepeatedText || total > g_MaxRepeatedText)) return refuse();
        std::string repeated;
        repeated.reserve(size_t(total));
        // Each pass adds one whole copy: "ab" by 3 gives a total of 6, and done runs through 0, 2
        // and 4.
        for (uint64_t done = 0; done < total; done += len) repeated.append(Text(right.s), len);
        res.w = W_STRING;
        res.s = NewString(repeated.data(), repeated.size());
        // Only the text needs releasing, as the left operand is a plain number.
        ReleaseOperand(right);
        return PushResult(end, res, asVariable);
    }
    // Afterwards both strings have become reals in their own slots, so the numeric table below
    // sees no string.
    if (strings && !StringsToReals(name, t1, t2, right, left, exec)) return sp;
    if (floatPair) return refuse();
    const int rt = ResultType(op, left.w, right.w);
    if (rt == W_BAD) return refuse();
    // By this point both operands are plain numbers, so leaving on a zero divisor leaks no
    // reference.
    if (!Compute(op, word, left, right, rt, res, exec)) return sp;
    return PushResult(end, res, asVariable);
}

inline uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMExec* exec)
{
    // A null return means the fast path touched nothing, so the general path starts again from the
    // same operands.
    if (uint8_t* fast = RealFastPath(op, VMType1(word), VMType2(word), sp, exec->pBP)) return fast;
    return BinaryGeneral(op, word, sp, exec);
}

}  // namespace

// Tells, without running anything, which data type a binary opcode pushes for two operand types,
// or -1 when the pair is refused or not covered. It shares ResultType with BinaryGeneral but
// repeats the string rules, so a change to those rules must be made in both places.
int VMPlainBinaryResult(uint32_t opcode, uint32_t left, uint32_t right)
{
    // The kind inside a variable is known only at run time, so the answer is just that a variable
    // comes out; the operation itself may still fail.
    if (left == eVMT_Variable || right == eVMT_Variable) return left <= eVMT_String && right <= eVMT_String ? int(eVMT_Variable) : -1;
    // Float is missing on purpose of the rule in BinaryGeneral: it maps to W_BAD and so to -1.
    auto working = [](uint32_t t) {
        switch (t) {
        case eVMT_Double: return int(W_REAL);
        case eVMT_Int: return int(W_INT);
        case eVMT_Long: return int(W_LONG);
        case eVMT_Bool: return int(W_BOOL);
        case eVMT_String: return int(W_STRING);
        default: return int(W_BAD);
        }
    };
    int l = working(left), r = working(right);
    if (l == W_BAD || r == W_BAD) return -1;
    // Listed in opcode order, since the index is the distance from eVMI_Mul. The nine entries must
    // match the opcodes from eVMI_Mul to eVMI_Xor one for one.
    static const Op ops[] = {OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR};
    Op op;
    if (opcode >= eVMI_Mul && opcode <= eVMI_Xor) op = ops[opcode - eVMI_Mul];
    else if (opcode == eVMI_Shl) op = OP_SHL;
    else if (opcode == eVMI_Shr) op = OP_SHR;
    else return -1;
    if (l == W_STRING || r == W_STRING) {
        if (op == OP_ADD) {
            if (l == W_STRING && r == W_STRING) return eVMT_String;
            // As in BinaryGeneral, a string may be added on top of a number but not under one, and
            // never to a bool.
            if (r != W_STRING || l == W_BOOL) return -1;
            return l == W_REAL ? int(eVMT_Double) : l == W_INT ? int(eVMT_Int) : int(eVMT_Long);
        }
        if (op == OP_MUL) return r == W_STRING && (l == W_REAL || l == W_INT) ? int(eVMT_String) : -1;
        // For the remaining operators a string counts as the real it is parsed into, as
        // StringsToReals does at run time.
        if (l == W_STRING) l = W_REAL;
        if (r == W_STRING) r = W_REAL;
    }
    switch (ResultType(op, l, r)) {
    case W_REAL: return eVMT_Double;
    case W_INT: return eVMT_Int;
    case W_LONG: return eVMT_Long;
    case W_BOOL: return eVMT_Bool;
    default: return -1;
    }
}

// Replaces a string entry by the real it spells, in a slot of the same width, and drops the
// string's reference. Text that is no number leaves 0.0 in the slot, then is reported, and the
// result is false.
bool ConvertStackEntryStringToDouble(uint8_t* entry, uint32_t type, const char* handler, bool top, VMExec* exec)
{
    const bool variable = type == eVMT_Variable;
    RValue* v = reinterpret_cast<RValue*>(entry);
    RefString* s = variable ? v->pRefString : Load<RefString*>(entry);
    const char* text = Text(s);
    double d = 0;
    const bool ok = tryParseDouble(text, &d);
    // The text outlives the reference only for the report.
    const std::string kept = ok ? std::string() : std::string(text);
    // The slot is rewritten before any report, because a report may leave the run: the entry must
    // not still point to a released string then.
    if (variable) {
        FREE_RValue(v);
        SetReal(v, ok ? d : 0.0);
    } else {
        if (s != nullptr) RefString::remove(s);
        Store<double>(entry, ok ? d : 0.0);
    }
    if (ok) return true;
    QFError("unable to convert string \"%s\" to float", kept.c_str());
    // Only DoDiv and DoRem number the operand in this message, and only for a variable entry on
    // top.
    const bool numbered = top && variable && (strcmp(handler, "DoDiv") == 0 || strcmp(handler, "DoRem") == 0);
    VMError(exec, "%s %s: Execution Engine - Cannot operate on string type", handler, numbered ? ":1" : ":");
    return false;
}

// The handlers from here to DoShr differ only in the Op they pass. Each returns the new stack top,
// or the sp it was given if an error is reported and control comes back.
uint8_t* DoAdd(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_ADD, w, sp, e); }
uint8_t* DoSub(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_SUB, w, sp, e); }
uint8_t* DoMul(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_MUL, w, sp, e); }
uint8_t* DoDiv(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_DIV, w, sp, e); }
uint8_t* DoRem(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_REM, w, sp, e); }
uint8_t* DoMod(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_MOD, w, sp, e); }
uint8_t* DoAnd(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_AND, w, sp, e); }
uint8_t* DoOr(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_OR, w, sp, e); }
uint8_t* DoXor(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_XOR, w, sp, e); }
uint8_t* DoShl(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_SHL, w, sp, e); }
uint8_t* DoShr(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Binary(OP_SHR, w, sp, e); }

// ---------------------------------------------------------------- unary

namespace {

// Works on the top entry in place, so the stack top moves only for a plain string.
uint8_t* Unary(bool neg, uint32_t word, uint8_t* sp, VMExec* exec)
{
    const char* name = neg ? "DoNeg" : "DoNot";
    const uint32_t t = VMType1(word);
    if (!VMHasStack(exec, sp, Width(t))) return sp;
    // Not on a real is the bitwise complement of its 64-bit integer form: 5.0 gives ~5, which is
    // -6.0.
    auto notReal = [](double d) { return double(~Trunc64(d)); };
    switch (t) {
    case eVMT_Double: { double d = Load<double>(sp); Store<double>(sp, neg ? -d : notReal(d)); return sp; }
    case eVMT_Float: { float f = Load<float>(sp); Store<float>(sp, neg ? -f : float(~Trunc32(f))); return sp; }
    // Negating as unsigned wraps instead of overflowing, so INT32_MIN stays INT32_MIN. The long
    // and bool cases do the same.
    case eVMT_Int: { uint32_t v = Load<uint32_t>(sp); Store<uint32_t>(sp, neg ? 0u - v : ~v); return sp; }
    case eVMT_Long: { uint64_t v = Load<uint64_t>(sp); Store<uint64_t>(sp, neg ? 0u - v : ~v); return sp; }
    // For a typed bool, not is logical and yields 0 or 1, unlike the bitwise complement of the
    // other types. Negation gives -1 for a stored 1.
    case eVMT_Bool: { int32_t v = Load<int32_t>(sp); Store<int32_t>(sp, neg ? int32_t(0u - uint32_t(v)) : (v == 0 ? 1 : 0)); return sp; }
    case eVMT_String: {
        if (!ConvertStackEntryStringToDouble(sp, t, name, true, exec)) return sp;
        // The number is read out first, because the 16-byte entry written next covers the slot it
        // lies in.
        const double d = Load<double>(sp);
        // A plain string turns into a variable entry. It grows from 8 to 16 bytes, so the stack
        // top moves down by 8.
        uint8_t* p = sp - 8;
        SetReal(reinterpret_cast<RValue*>(p), neg ? -d : notReal(d));
        return p;
    }
    case eVMT_Variable: {
        RValue* v = reinterpret_cast<RValue*>(sp);
        switch (v->kind) {
        case VALUE_REAL:
        // A bool held in a variable takes the path of a real and keeps its kind.
        case VALUE_BOOL: v->val = neg ? -v->val : notReal(v->val); return sp;
        case VALUE_INT32: v->v32 = int32_t(neg ? 0u - uint32_t(v->v32) : ~uint32_t(v->v32)); return sp;
        case VALUE_INT64: v->v64 = int64_t(neg ? 0u - uint64_t(v->v64) : ~uint64_t(v->v64)); return sp;
        case VALUE_STRING:
            if (!ConvertStackEntryStringToDouble(sp, t, name, true, exec)) return sp;
            v->val = neg ? -v->val : notReal(v->val);
            return sp;
        default:
            // DoNeg tells references and the kinds known to KindProblem apart, while DoNot names
            // only arrays and calls everything else malformed.
            if (neg) VMError(exec, "DoNeg :1: %s", v->kind == VALUE_REF ? "illegal reference use" : KindProblem(v->kind));
            else VMError(exec, "DoNot :: %s", v->kind == VALUE_ARRAY ? "illegal array use" : "Malformed variable");
            return sp;
        }
    }
    default: return sp;
    }
}

}  // namespace

uint8_t* DoNeg(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Unary(true, w, sp, e); }
uint8_t* DoNot(uint32_t w, uint8_t* sp, uint8_t*, VMExec* e) { return Unary(false, w, sp, e); }

// ---------------------------------------------------------------- comparison

namespace {

// d is left minus right. The tests 1 to 6 are less, less or equal, equal, not equal, greater or
// equal, and greater. Within eps two values are equal, and neither less nor greater: with eps
// 0.01, d = 0.005 passes tests 2, 3 and 5.
bool TestDiff(int test, double d, double eps)
{
    switch (test) {
    case 1: return d < -eps;
    case 2: return d <= eps;
    case 3: return std::fabs(d) <= eps;
    // Written as two comparisons so that a NaN difference fails this test as well as the others.
    case 4: return d > eps || d < -eps;
    case 5: return d >= -eps;
    case 6: return d > eps;
    default: return false;
    }
}

// The outcome of a pair that cannot be compared: only not-equal holds.
bool Unordered(int test) { return test == 4; }

// Reads a comparison operand; false after VMError.
bool ReadSetOperand(uint8_t* p, uint32_t type, Operand& o, int which, VMExec* exec)
{
    o.at = p;
    o.width = Width(type);
    // The prefix is a dummy: ReadOperand uses it only for variable entries, which do not take this
    // branch.
    if (type != eVMT_Variable) return ReadOperand(p, type, o, Prefix{nullptr, 0}, exec);
    const RValue* v = reinterpret_cast<const RValue*>(p);
    o.var = v;
    switch (v->kind) {
    case VALUE_REAL:
    case VALUE_BOOL: o.w = W_REAL; o.r = v->val; return true;
    case VALUE_INT32: o.w = W_INT; o.l = v->v32; return true;
    // A reference compares as an int by its 32-bit value; the arithmetic operators refuse this
    // kind.
    case VALUE_REF: o.w = W_INT; o.l = v->v32; return true;
    case VALUE_INT64: o.w = W_LONG; o.l = v->v64; return true;
    case VALUE_STRING: o.w = W_STRING; o.s = v->pRefString; return true;
    case VALUE_ARRAY:
    case VALUE_PTR:
    // Arrays, pointers and objects are compared by address, never by what they contain.
    case VALUE_OBJECT: o.w = W_POINTER; o.l = int64_t(reinterpret_cast<intptr_t>(v->ptr)); return true;
    // The stored 32-bit value is kept so that DoSet can compare two undefined values with each
    // other.
    case VALUE_UNDEFINED: o.w = W_UNDEFINED; o.l = v->v32; return true;
    default:
        VMError(exec, "DoSet :%d: Malformed variable", which);
        return false;
    }
}

bool IsNumber(int w) { return w == W_REAL || w == W_INT || w == W_LONG || w == W_BOOL; }
bool IsInteger(int w) { return w == W_INT || w == W_LONG || w == W_BOOL; }

bool CompareNumbers(int test, const Operand& a, const Operand& b, double eps)
{
    // The difference is taken in 64-bit integers before it becomes a double. 9007199254740993 and
    // 9007199254740992 differ by 1 here, while as doubles they would be the same number.
    if (IsInteger(a.w) && IsInteger(b.w)) return TestDiff(test, double(int64_t(uint64_t(a.l) - uint64_t(b.l))), eps);
    const bool ra = a.w == W_REAL || a.w == W_FLOAT, rb = b.w == W_REAL || b.w == W_FLOAT;
    double d = AsReal(a) - AsReal(b);
    // A real against an int or long is compared directly: NaN fails every test.
    if ((ra && (b.w == W_INT || b.w == W_LONG)) || (rb && (a.w == W_INT || a.w == W_LONG))) return TestDiff(test, d, eps);
    // What remains is a real against a real or a bool. Subtracting two infinities of the same sign
    // gives NaN, yet they count as equal; a NaN operand leaves only not-equal true.
    if (std::isnan(d)) {
        if (std::isinf(AsReal(a)) && std::isinf(AsReal(b))) d = 0;
        else return Unordered(test);
    }
    return TestDiff(test, d, eps);
}

// A number against a string: the string parsed by the number's type.
bool CompareWithString(int test, Operand num, const RefString* s, bool numberLeft, double eps)
{
    const char* text = Text(s);
    Operand parsed;
    bool ok;
    const char* kind;
    if (num.w == W_REAL || num.w == W_FLOAT) {
        parsed.w = W_REAL;
        ok = tryParseDouble(text, &parsed.r);
        kind = "float";
    } else if (num.w == W_BOOL) {
        parsed.w = W_BOOL;
        bool failed = false;
        parsed.l = ConvertStringToBool(text, false, &failed) ? 1 : 0;
        ok = !failed;
        kind = "bool";
    } else {
        // An int is compared with the text read as a 64-bit integer, so a number beyond the int
        // range is not cut first.
        parsed.w = W_LONG;
        ok = tryParseInt64(text, &parsed.l);
        kind = "int64";
    }
    if (!ok) {
        // For equality a text that does not parse is simply different, without a report. The
        // ordering tests report it and go on with the value 0.
        if (test == 3 || test == 4) return test == 4;
        QFError("unable to convert string \"%s\" to %s", text, kind);
        parsed.r = 0;
        parsed.l = 0;
    }
    if (num.w == W_FLOAT) num.w = W_REAL;
    // The order of the operands is restored here, since the ordering tests depend on the sign of
    // left minus right.
    return numberLeft ? CompareNumbers(test, num, parsed, eps) : CompareNumbers(test, parsed, num, eps);
}

bool CompareStrings(int test, const RefString* a, const RefString* b)
{
    if (test == 3 || test == 4) {
        bool equal;
        // The same string object is equal to itself and needs no look at its bytes. Otherwise
        // lengths are compared first, so memcmp runs only on texts of equal length.
        if (a == b) equal = true;
        else if (TextLength(a) != TextLength(b)) equal = false;
        else equal = memcmp(Text(a), Text(b), TextLength(a)) == 0;
        return test == 3 ? equal : !equal;
    }
    const uint32_t la = TextLength(a), lb = TextLength(b);
    // Texts are ordered by their bytes, and when one is the start of the other the shorter comes
    // first: "ab" is less than "abc".
    int c = memcmp(Text(a), Text(b), la < lb ? la : lb);
    if (c == 0) c = la < lb ? -1 : la > lb ? 1 : 0;
    return TestDiff(test, double(c), 0.0);
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    const uint32_t t1 = VMType1(word), t2 = VMType2(word);
    const int w1 = Width(t1), w2 = Width(t2);
    // A value holding a real against a real: the common loop test.
    if (t2 == eVMT_Variable && (t1 == eVMT_Double || t1 == eVMT_Variable) && exec->pBP - sp >= w1 + w2) {
        const RValue* left = reinterpret_cast<const RValue*>(sp + w1);
        const RValue* r = reinterpret_cast<const RValue*>(sp);
        // Both values are reals here and hold no reference, so the result can be stored without a
        // release.
        if (left->kind == VALUE_REAL && (t1 == eVMT_Double || r->kind == VALUE_REAL)) {
            const double right = t1 == eVMT_Double ? Load<double>(sp) : r->val;
            const double d = left->val - right;
            // A NaN goes on to the general path, where CompareNumbers tells two infinities from a
            // true NaN.
            if (!std::isnan(d)) {
                // The int32 result ends where the left operand ended. For two variable entries
                // that is sp + 28, which pops 32 bytes and pushes 4.
                uint8_t* p = sp + w1 + w2 - 4;
                Store<int32_t>(p, TestDiff(int((word >> 8) & 0xF), d, g_TWSMathEpsilon) ? 1 : 0);
                return p;
            }
        }
    }
    if (!VMHasStack(exec, sp, int64_t(w1) + w2)) return sp;
    // The kind of comparison sits in bits 8 to 11 of the instruction word, numbered as TestDiff
    // expects.
    const int test = int((word >> 8) & 0xF);
    Operand right, left;
    if (!ReadSetOperand(sp, t1, right, 1, exec)) return sp;
    if (!ReadSetOperand(sp + w1, t2, left, 2, exec)) return sp;
    const bool leftArray = left.var != nullptr && left.var->kind == VALUE_ARRAY;
    const bool rightArray = right.var != nullptr && right.var->kind == VALUE_ARRAY;
    // Ordering an array against something that is no array raises an error, unless an undefined
    // value is on top. Equality tests are allowed for every partner.
    if ((leftArray || rightArray) && !(test == 3 || test == 4) && !(leftArray && rightArray) && right.w != W_UNDEFINED) {
        VMError(exec, "illegal array use");
        return sp;
    }
    const double eps = g_TWSMathEpsilon;
    bool outcome;
    try {
    if (IsNumber(left.w) && IsNumber(right.w)) outcome = CompareNumbers(test, left, right, eps);
    else if ((IsNumber(left.w) || left.w == W_FLOAT) && right.w == W_STRING) outcome = CompareWithString(test, left, right.s, true, eps);
    else if (left.w == W_STRING && (IsNumber(right.w) || right.w == W_FLOAT)) outcome = CompareWithString(test, right, left.s, false, eps);
    else if (left.w == W_STRING && right.w == W_STRING) outcome = CompareStrings(test, left.s, right.s);
    else if (left.w == W_POINTER && right.w == W_POINTER) outcome = TestDiff(test, double(int64_t(uint64_t(left.l) - uint64_t(right.l))), 0.0);
    else if (left.w == W_UNDEFINED && right.w == W_UNDEFINED) outcome = TestDiff(test, double(int32_t(left.l) - int64_t(int32_t(right.l))), 0.0);
    else outcome = Unordered(test);
    } catch (...) {
        // A raised parse report leaves the run: the operands go with it.
        ReleaseOperand(right);
        ReleaseOperand(left);
        throw;
    }
    // The releases must come before the store, since the result is written into the slot of the
    // left operand.
    ReleaseOperand(right);
    ReleaseOperand(left);
    uint8_t* p = sp + w1 + w2 - 4;
    Store<int32_t>(p, outcome ? 1 : 0);
    return p;
}

// ---------------------------------------------------------------- conversion

namespace {

RefString* Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Formatted(const char* format, ...)
{
    // vsnprintf returns the length the full text would need, not the length that fitted, so a
    // format passed here must stay below 64 characters. The numbers and words that DoConv prints
    // are far shorter.
    char text[64];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return NewString(text, size_t(n > 0 ? n : 0));
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    const uint32_t from = VMType1(word), to = VMType2(word);
    const int wFrom = Width(from);
    // Checked before the stack is read: a source type without a width has no entry, and the
    // targets end at eVMT_String.
    if (wFrom == 0 || to > eVMT_String) {
        VMError(exec, "DoConv :: Execution Error");
        return sp;
    }
    if (!VMHasStack(exec, sp, wFrom)) return sp;
    // Source as one of: real, int (int32 and reference), long, bool, string, pointer.
    enum { S_REAL, S_FLOAT, S_INT, S_LONG, S_BOOL, S_STRING, S_POINTER } src;
    double r = 0;
    int64_t l = 0;
    RefString* s = nullptr;
    switch (from) {
    case eVMT_Double: src = S_REAL; r = Load<double>(sp); break;
    case eVMT_Float: src = S_FLOAT; r = Load<float>(sp); break;
    case eVMT_Int: src = S_INT; l = Load<int32_t>(sp); break;
    case eVMT_Long: src = S_LONG; l = Load<int64_t>(sp); break;
    case eVMT_Bool: src = S_BOOL; l = Load<int32_t>(sp); break;
    case eVMT_String: src = S_STRING; s = Load<RefString*>(sp); break;
    default: {
        RValue* v = reinterpret_cast<RValue*>(sp);
        switch (v->kind) {
        case VALUE_REAL:
        case VALUE_BOOL: src = S_REAL; r = v->val; break;
        case VALUE_INT32:
        case VALUE_REF: src = S_INT; l = v->v32; break;
        case VALUE_INT64: src = S_LONG; l = v->v64; break;
        case VALUE_STRING: src = S_STRING; s = v->pRefString; break;
        case VALUE_PTR:
        case VALUE_OBJECT: src = S_POINTER; l = int64_t(reinterpret_cast<intptr_t>(v->ptr)); break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // An undefined or null value converts only to bool, by its 32-bit payload; every other
            // target is an error.
            if (to == eVMT_Bool) {
                const int32_t b = v->v32 != 0 ? 1 : 0;
                // The 16-byte entry shrinks to a 4-byte bool at its upper end.
                uint8_t* p = sp + 16 - 4;
                Store<int32_t>(p, b);
                return p;
            }
            VMError(exec, "DoConv :1: illegal undefined/null use");
            return sp;
        case VALUE_ARRAY: VMError(exec, "DoConv :1: illegal array use"); return sp;
        case VALUE_UNSET: VMError(exec, "DoConv :1: Could not find variable"); return sp;
        default: VMError(exec, "DoConv :1: Malformed variable"); return sp;
        }
    }
    }
    // A pointer is refused for a long target but accepted for a variable, where its address
    // becomes an int64 value.
    if (src == S_POINTER && to == eVMT_Long) {
        VMError(exec, "DoConv :: Execution Error");
        return sp;
    }
    if (src == S_FLOAT && from == eVMT_Float) {}   // (kept distinct: real targets go through an int)

    // Release a string source unless it carries over.
    const bool carries = src == S_STRING && (to == eVMT_Variable || to == eVMT_String);
    double outR = 0;
    int64_t outL = 0;
    RefString* outS = nullptr;
    uint32_t outKind = VALUE_REAL;
    bool failed = false;
    // This points into the string, so it may be used only before the release that follows the
    // conversion.
    const char* text = s != nullptr && s->m_thing != nullptr ? s->m_thing : "";
    switch (to) {
    case eVMT_Double:
    case eVMT_Float:
        switch (src) {
        case S_REAL: outR = r; break;
        // A float going to a double passes through a 32-bit integer and loses its fraction. Going
        // to a variable it keeps it.
        case S_FLOAT: outR = to == eVMT_Double ? double(Trunc32(r)) : r; break;
        case S_INT:
        case S_LONG: outR = double(l); break;
        case S_BOOL: outR = l != 0 ? 1.0 : 0.0; break;
        case S_STRING: outR = ConvertStringToDouble(text, true, &failed); break;
        case S_POINTER: outR = double(uint64_t(l)); break;
        }
        break;
    case eVMT_Int:
    case eVMT_Long:
        switch (src) {
        case S_REAL:
        case S_FLOAT: outL = to == eVMT_Int ? Trunc32(r) : Trunc64(r); break;
        case S_INT: outL = l; break;
        case S_LONG: outL = to == eVMT_Int ? int64_t(int32_t(uint32_t(uint64_t(l)))) : l; break;
        case S_BOOL: outL = l != 0 ? 1 : 0; break;
        case S_STRING: {
            const int64_t n = ConvertStringToInt64(text, true, &failed);
            outL = to == eVMT_Int ? int64_t(int32_t(uint32_t(uint64_t(n)))) : n;
            break;
        }
        // Only the int target gets here, since a long was refused above; it keeps the low 32 bits
        // of the address.
        case S_POINTER: outL = int64_t(int32_t(uint32_t(uint64_t(l)))); break;
        }
        break;
    case eVMT_Bool:
        switch (src) {
        case S_REAL:
        // A real is true only above one half, so 0.5 and all negative values are false.
        case S_FLOAT: outL = r > 0.5 ? 1 : 0; break;
        case S_INT:
        // Integers must be positive to be true, so -1 gives false, whereas bools and pointers need
        // only be nonzero.
        case S_LONG: outL = l > 0 ? 1 : 0; break;
        case S_BOOL:
        case S_POINTER: outL = l != 0 ? 1 : 0; break;
        case S_STRING: outL = ConvertStringToBool(text, true, &failed) ? 1 : 0; break;
        }
        break;
    case eVMT_Variable:
        switch (src) {
        case S_REAL:
        case S_FLOAT: outKind = VALUE_REAL; outR = r; break;
        // An int becomes a real inside a variable, the same form DoConvIntToVariable produces,
        // while a long stays a 64-bit integer.
        case S_INT: outKind = VALUE_REAL; outR = double(l); break;
        case S_LONG: outKind = VALUE_INT64; outL = l; break;
        case S_BOOL: outKind = VALUE_BOOL; outR = l != 0 ? 1.0 : 0.0; break;
        case S_STRING: outKind = VALUE_STRING; outS = s; break;
        case S_POINTER: outKind = VALUE_INT64; outL = l; break;
        }
        break;
    case eVMT_String:
        switch (src) {
        case S_REAL:
        case S_FLOAT: outS = Formatted("%g", r); break;
        case S_INT: outS = Formatted("%d", int32_t(l)); break;
        case S_LONG:
        case S_POINTER: outS = Formatted("%lld", static_cast<long long>(l)); break;
        case S_BOOL: outS = Formatted("%s", l != 0 ? "true" : "false"); break;
        case S_STRING: outS = s; break;
        }
        break;
    }
    // Done after the switch, as the parsing there still reads the text.
    if (src == S_STRING && !carries && s != nullptr) RefString::remove(s);

    // The new entry ends where the old one ended, so a wider target moves the stack top down: an
    // int turned into a double starts at sp - 4.
    uint8_t* end = sp + wFrom;
    switch (to) {
    case eVMT_Double: Store<double>(end - 8, outR); return end - 8;
    case eVMT_Float: {
        // Rounded to nearest as IEEE rounds: past the largest single by less than half its
        // step a value rounds down to it, from half its step on (a tie goes to the even
        // infinity) to the infinity of its sign. Spelled out, as a cast of a double out
        // of the single range is undefined.
        constexpr double kOverflow = double(FLT_MAX) + 0x1p103;
        const double size = std::fabs(outR);
        const float sign = outR > 0 ? 1.0f : -1.0f;
        // Infinity is passed on first, before the range tests. NaN fails both size comparisons and
        // reaches the plain cast, which keeps it a NaN.
        float f = std::isinf(outR)            ? float(outR)
                  : size >= kOverflow         ? sign * HUGE_VALF
                  : size > double(FLT_MAX)    ? sign * FLT_MAX
                                              : float(outR);
        // A 64-bit integer rounds once, straight to single: through a double it
        // would round twice.
        if (src == S_LONG) f = float(l);
        else if (src == S_POINTER) f = float(uint64_t(l));
        Store<float>(end - 4, f);
        return end - 4;
    }
    case eVMT_Int:
    case eVMT_Bool: Store<int32_t>(end - 4, int32_t(outL)); return end - 4;
    case eVMT_Long: Store<int64_t>(end - 8, outL); return end - 8;
    case eVMT_String: Store<RefString*>(end - 8, outS); return end - 8;
    default: {
        uint8_t* p = end - 16;
        RValue v;
        v.flags = 0;
        v.kind = outKind;
        // outKind picks the one payload field to fill; for a string the reference moves into the
        // new entry.
        if (outKind == VALUE_STRING) v.pRefString = outS;
        else if (outKind == VALUE_INT64) v.v64 = outL;
        else v.val = outR;
        memcpy(p, &v, sizeof v);
        return p;
    }
    }
}

uint8_t* DoConvIntToVariable(uint32_t, uint8_t* sp, uint8_t*, VMExec* exec)
{
    if (!VMHasStack(exec, sp, 4)) return sp;
    // Read before the write below, because the new entry covers these four bytes with its last
    // four.
    const int32_t v = Load<int32_t>(sp);
    // The entry grows from 4 to 16 bytes with its end in place, so the stack top moves down by 12.
    uint8_t* p = sp + 4 - 16;
    SetReal(reinterpret_cast<RValue*>(p), double(v));
    return p;
}
