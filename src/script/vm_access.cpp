// The interpreter's stack moves: pushes of constants and variables, stores, the
// discarding pop, and the break operations (array element access, checks, statics,
// constant references and the debugger's breakpoint).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/exception_state.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/js_arrays.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/script_arguments.h"
#include "script/script_main.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "script/vm_verify.h"

// Each entry is an offset into the game data at g_pWADBaseAddress, not a pointer. A push adds 4 to
// it to reach the text and looks it up within g_nWADSize.
uint32_t* g_ppQFString = nullptr;
int32_t g_QFStringCount = 0;
// Unlike g_ppQFString these are plain text pointers, used directly by debug string pushes after a
// check against g_nDebugPatchStrings.
char** g_ppDebugPatchStrings = nullptr;
int32_t g_nDebugPatchStrings = 0;

namespace {

// The stack moves in 4-byte steps, so an 8-byte double or pointer may lie at an address that is
// only 4-aligned. Reading through memcpy avoids an unaligned access that a plain cast would make.
template <typename T> T LoadAt(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void StoreAt(uint8_t* p, T v) { memcpy(p, &v, sizeof v); }

// Only a cast: the value stays in its stack entry, which keeps owning whatever it refers to until
// it is freed or moved out.
RValue* AsAccessValue(uint8_t* p) { return reinterpret_cast<RValue*>(p); }
CInstance* AsAccessInstance(QFObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// A decoded variable reference.
struct VarRef {
    // -1 when the instruction has no operand, otherwise the low 27 bits of the operand, which
    // cannot be negative.
    int32_t slot;
    int32_t index = ARRAY_INDEX_NO_INDEX;
    // A negative number selects a scope or a form of target (-1 self, -5 global, -7 locals, -9 a
    // value on the stack and so on). Zero and above is an object or instance id.
    int32_t type;
    bool prepare;
};

// These flags sit above the 27-bit slot number. For example 0xA0000005 is slot 5 with REF_NO_INDEX
// and REF_TYPE_IN_WORD: nothing is popped, and the type comes from the low half of the instruction
// word.
constexpr uint32_t REF_PREPARE = 1u << 28;
constexpr uint32_t REF_TYPE_IN_WORD = 1u << 29;
constexpr uint32_t REF_ADD_ID = 1u << 30;
constexpr uint32_t REF_NO_INDEX = 1u << 31;

// Decodes the reference and pops index and instance as it says; false after VMError.
bool PopReference(uint32_t word, uint8_t*& sp, const uint8_t* operand, VMExec* exec, bool isPush, VarRef& ref)
{
    // A word without an operand names no variable: only the type is known, taken with its sign
    // from the low 16 bits, so 0xFFFB gives -5. Nothing is popped in this form.
    if ((word & VM_OPERAND_FLAG) == 0) {
        ref.slot = -1;
        ref.type = int16_t(word & 0xFFFF);
        ref.prepare = false;
        return true;
    }
    const uint32_t r = LoadAt<uint32_t>(operand);
    ref.slot = int32_t(r & 0x07FFFFFFu);
    ref.prepare = (r & REF_PREPARE) != 0;
    // An index is popped when REF_NO_INDEX is clear. A push with both REF_PREPARE and REF_NO_INDEX
    // set pops one too, while a store with the same bits does not, so 0x90000005 takes 4 more
    // bytes in a push than in a store.
    const bool popIndex = (r & REF_NO_INDEX) == 0 || (isPush && (r & REF_PREPARE) && (r & REF_NO_INDEX));
    if (popIndex) {
        if (!VMHasStack(exec, sp, 4)) return false;
        // The index lies above the instance type, so it has to come off first. Swapping the two
        // pops would exchange their meanings.
        ref.index = LoadAt<int32_t>(sp);
        sp += 4;
    }
    if (r & REF_TYPE_IN_WORD) {
        ref.type = int16_t(word & 0xFFFF);
    } else {
        if (!VMHasStack(exec, sp, 4)) return false;
        ref.type = LoadAt<int32_t>(sp);
        sp += 4;
        // -9 and -10 take more entries: only where the check saw them come.
        const uint8_t flags = VMInstructionFlags(exec);
        // The comparison works both ways. A popped -9 or -10 that the check did not expect is
        // refused, and so is any other type where the check expected one of these, because the
        // stack depth worked out for the code would no longer hold.
        if ((ref.type == -9) != ((flags & VM_VERIFY_STACK_TYPE_M9) != 0) ||
            (ref.type == -10) != ((flags & VM_VERIFY_STACK_TYPE_M10) != 0)) {
            VMError(exec, "Damaged bytecode in %s at offset %d: an instance type the code does not prepare for",
                    exec->pName ? exec->pName : "", exec->prevoffs);
            return false;
        }
    }
    // Turns a small number into an id in the range from 100,000 up: type 5 becomes 100,005. It
    // applies to a type from the word as well as to a popped one.
    if (r & REF_ADD_ID) ref.type = int32_t(uint32_t(ref.type) + 100000u);   // a 32-bit sum: huge ids wrap
    return true;
}

const char* VarName(int slot)
{
    // The result goes straight into %s formats, so it must not be null. A negative slot skips the
    // lookup altogether.
    const char* name = slot >= 0 ? Variable_GetName(slot) : nullptr;
    return name != nullptr ? name : "<unknown variable>";
}

const char* InstName(VMExec* exec, int type, int slot)
{
    // Self and other are passed so that the lookup can name relative types. The fallback text
    // keeps the result printable.
    const char* name = Variable_GetObjectName(AsAccessInstance(exec->pSelf), AsAccessInstance(exec->pOther), type, slot);
    return name != nullptr ? name : "<unknown object>";
}

// A target that names nothing: a ReferenceError when it was unset, else a TypeError.
void Unresolved(VMExec* exec, const VarRef& ref, bool isUnset)
{
    char text[512];
    // snprintf cuts the message at the buffer's size, so long variable names shorten the report
    // but do not overrun it.
    snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", InstName(exec, ref.type, ref.slot), VarName(ref.slot),
             ref.slot, ref.index);
    if (isUnset) JSThrowReferenceError(text);
    else JSThrowTypeError(text);
}

// Reads a variable of an object (struct or instance).
bool ReadFrom(QFObjectBase* obj, const VarRef& ref, RValue* out)
{
    // A missing object counts as a failed read. Since the output is then untouched, DoPush finds
    // it still unset and reports the variable as not set.
    if (obj == nullptr) return false;
    return Variable_GetValue_Direct(obj, ref.slot, ref.index, out, ref.prepare, ref.prepare);
}

// The static struct of the running code, made on first use. A script that already has
// one (a method of it was made first) shares it with its code: a new struct would take
// its place on the script, and the statics the method hands out would sit apart from
// the ones the code's static variables live in.
QFObjectBase* RunningStaticStruct(VMExec* exec)
{
    CCode* code = exec->pCCode;
    if (code == nullptr) return nullptr;
    // The struct is cached on the code, so the script lookup runs only until the first success.
    // Break operations -6 and -7 and the -16 references all come through here and therefore see
    // the same struct.
    if (code->m_pStaticObject == nullptr) {
        CScript* script = Script_FindCompileIndex(code->i_CodeIndex);
        QFObjectBase* statics = script != nullptr ? script->s_pStaticObject : nullptr;
        if (statics == nullptr) {
            statics = Code_CreateStatic();
            // Only a new struct takes the code's name as its class; one shared from the script
            // keeps the class it has.
            if (code->i_pName != nullptr) statics->m_class = code->i_pName;
        }
        code->m_pStaticObject = statics;
        // The result is written to both the code and the script, so whichever is asked later finds
        // this struct and no second one is made.
        if (script != nullptr) script->s_pStaticObject = statics;
    }
    return code->m_pStaticObject;
}

// The struct an argument scope of depth d leads to; null when it leads nowhere.
RValue* ScopedArgument(VMExec* exec, int number, int depth)
{
    // Only the call's own arguments: a slot past its count holds another call's value.
    if (depth == 0) return number >= 0 && number < g_ArgumentCount ? &Argument[number] : nullptr;
    // Each step along m_pPrevObject leaves one enclosing scope, starting at the running code's
    // locals. A chain shorter than the depth ends in null.
    QFObjectBase* obj = exec->pLocals;
    for (int i = 0; i < depth && obj != nullptr; ++i) obj = obj->m_pPrevObject;
    if (obj == nullptr) return nullptr;
    // The arguments of an outer scope are found through two objects: variable 0 of the scope holds
    // an object, whose variable 1 holds the object with the arguments keyed by number. A break
    // anywhere along this path gives null.
    const RValue* a = obj->InternalReadQFVar(0);
    if (a == nullptr || a->Kind() != VALUE_OBJECT || a->pObj == nullptr) return nullptr;
    const RValue* b = a->pObj->InternalReadQFVar(1);
    if (b == nullptr || b->Kind() != VALUE_OBJECT || b->pObj == nullptr) return nullptr;
    // Returned as a writable place, because a -13 store copies its value through this pointer.
    return b->pObj->InternalGetQFVar(number);
}

// The argument slot of a -15 reference; null outside the arguments. *whole: the
// reference names the argument array itself.
RValue* FrameArgument(int slot, bool* whole)
{
    *whole = slot == g_nStartGlobalVariables + 1;
    // Null also stands for an argument out of range, so callers have to test *whole before they
    // treat null as missing.
    if (*whole) return nullptr;
    // Argument slots start two past g_nStartGlobalVariables. If that were 500, slot 501 would be
    // the whole array, slot 502 argument 0 and slot 504 argument 2, the last valid only with at
    // least three arguments.
    const int n = slot - (g_nStartGlobalVariables + 2);
    return n >= 0 && n < g_ArgumentCount ? &Argument[n] : nullptr;
}

// The element a pointer value refers to, or null. Only a pointer that carries the run's
// element-reference marker is followed, whatever the mode: one that a script or another
// subsystem made (ptr(), a ds or texture handle) would otherwise be read as an array or
// struct anywhere in memory. The check moves the marker on only in wallpaper mode.
RValue* MarkedElement(const RValue& v)
{
    if (v.Kind() != VALUE_PTR || v.ptr == nullptr) return nullptr;
    // The comparison has to come before the marker moves on, or the pointer would be held against
    // a pattern it was not marked with.
    const bool ok = v.flags == g_flagBitPattern;
    if (g_fDoWallpaper) g_flagBitPattern += 16;
    return ok ? static_cast<RValue*>(v.ptr) : nullptr;
}

// The struct a -9 target names. A marked pointer refers to an array element (the only
// pointers the runtime marks), never to a struct itself: the element's struct is read.
QFObjectBase* PointedStruct(const RValue& v)
{
    if (v.Kind() == VALUE_OBJECT) return v.pObj;
    if (v.Kind() == VALUE_PTR) {
        const RValue* element = MarkedElement(v);
        // In wallpaper mode a pointer that fails the check leads to the global struct instead of
        // to nothing, so reads and stores through it land there.
        if (element == nullptr) return g_fDoWallpaper ? g_pGlobal : nullptr;
        return element->Kind() == VALUE_OBJECT ? element->pObj : nullptr;
    }
    return nullptr;
}

// Whether the instruction carries an operand of at least bytes; else VMError.
bool HasOperand(uint32_t word, int bytes, VMExec* exec)
{
    // The operand's size follows from the first type in the word. Testing it before the operand is
    // loaded keeps the handlers from reading the next instruction as data.
    if ((word & VM_OPERAND_FLAG) != 0 && g_paramSize[VMType1(word)] >= bytes) return true;
    VMError(exec, "Damaged bytecode in %s at offset %d: an instruction without its operand", exec->pName ? exec->pName : "",
            exec->prevoffs);
    return false;
}

// These kinds are used as ids by -9 references. A VALUE_REF belongs here as well and is reduced to
// its number by INT32_RValue.
bool IsAccessNumberKind(uint32_t k)
{
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF;
}

}  // namespace

// ---------------------------------------------------------------- pushes

uint8_t* DoPush(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    // Pushes one entry and returns the new top. The stack grows downward: numbers take 4 or 8
    // bytes, strings an 8-byte pointer, variables a 16-byte RValue. On an error sp may already
    // have moved past popped parts of the reference.
    const uint32_t type = VMType1(word);
    // Constants must bring their bytes with them, 8 for a double or long and 4 for the rest. A
    // variable is left out of this test because it has a form without an operand, which
    // PopReference handles.
    if (type <= eVMT_DebugString && type != eVMT_Variable && !HasOperand(word, type == eVMT_Double || type == eVMT_Long ? 8 : 4, exec))
        return sp;
    switch (type) {
    case eVMT_Double:
    case eVMT_Long: sp -= 8; memcpy(sp, operand, 8); return sp;
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: sp -= 4; memcpy(sp, operand, 4); return sp;
    // This type carries its number in the word itself: the low 16 bits are sign-extended, so
    // 0xFFFF pushes the integer -1.
    case eVMT_Undefined: sp -= 4; StoreAt<int32_t>(sp, int16_t(word & 0xFFFF)); return sp;
    case eVMT_String: {
        const int32_t index = LoadAt<int32_t>(operand);
        const char* text = nullptr;
        // The table index is checked first, then DataString receives the size of the data along
        // with the offset. The sum is made in 64 bits so that adding 4 to a large offset cannot
        // wrap round to a small one.
        if (index >= 0 && index < g_QFStringCount && g_ppQFString != nullptr)
            text = DataString(g_pWADBaseAddress, g_nWADSize, uint64_t(g_ppQFString[index]) + 4);
        if (text == nullptr) {
            VMError(exec, "Damaged bytecode in %s: string %d is not in the string table", exec->pName ? exec->pName : "", index);
            return sp;
        }
        sp -= 8;
        // The entry owns this new string. It is released by VMFreeString when the entry is
        // discarded, or handed over to a value by TakeValue when it is stored.
        StoreAt<RefString*>(sp, new RefString(text));
        return sp;
    }
    case eVMT_DebugString: {
        const int32_t index = LoadAt<int32_t>(operand);
        const char* text = index >= 0 && index < g_nDebugPatchStrings ? g_ppDebugPatchStrings[index] : nullptr;
        sp -= 8;
        // An index outside the debug strings pushes a null string pointer rather than ending the
        // run, unlike an ordinary string constant.
        StoreAt<RefString*>(sp, text != nullptr ? new RefString(text) : nullptr);
        return sp;
    }
    case eVMT_Variable: break;
    default: return sp;
    }

    VarRef ref;
    if (!PopReference(word, sp, operand, exec, true, ref)) return sp;
    if (ref.type == -15 && ref.index == ARRAY_INDEX_NO_INDEX && !g_fVMDebug) {
        // An argument by number, the most common read of a called script (the trace
        // takes the whole way, which writes its lines).
        const int n = ref.slot - (g_nStartGlobalVariables + 2);
        if (n >= 0 && n < g_ArgumentCount) {
            sp -= 16;
            // The bytes below the old top are leftovers from earlier entries. Making them a proper
            // undefined value first means the copy does not meet them as an old value.
            SetUndefined(AsAccessValue(sp));
            COPY_RValue(AsAccessValue(sp), &Argument[n]);
            if (AsAccessValue(sp)->kind != VALUE_UNSET) return sp;
            // An unset argument is not an answer: the entry is given back and the general path
            // below handles the same reference, with its own checks and error report.
            sp += 16;
        }
    }
    RValue target, key;
    // Both start as undefined so that they can be freed on any path, even when the reference uses
    // neither.
    SetUndefined(&target);
    SetUndefined(&key);
    if (ref.type == -9) {
        if (!VMHasStack(exec, sp, 16)) return sp;
        // The bytes are moved, not copied by reference count: from here target, and key for -10,
        // own what the stack entries held and must be freed exactly once on every way out.
        memcpy(&target, sp, 16);
        sp += 16;
    } else if (ref.type == -10) {
        if (!VMHasStack(exec, sp, 32)) return sp;
        memcpy(&target, sp, 16);
        // The target lies on top and the key 16 bytes further up, so both leave the stack together
        // as 32 bytes.
        memcpy(&key, sp + 16, 16);
        sp += 32;
    }
    sp -= 16;
    RValue* out = AsAccessValue(sp);
    out->v64 = 0;
    out->flags = 0;
    // The result starts as unset so that a read which writes nothing can be told from one that
    // yields undefined. The report after the switch depends on this.
    out->kind = VALUE_UNSET;
    // Cleared before each read, since both flags are tested afterwards and one left over from an
    // earlier instruction would produce a false report.
    g_fInstanceNotFound = false;
    g_fIndexOutOfRange = false;
    // While collection is on, every exit from here has to pop this context again. The branches
    // that return early therefore do it themselves, before they raise their error.
    if (g_fGarbageCollection) PushContextStack(nullptr);
    if (g_fVMDebug)
        dbg_csol->Output("getting variable oind=%d, varind=%d, arrind=%d - global=(%d)(%d) - prepareArray=%d\n", ref.type,
                           ref.slot, ref.index, 0, 0, ref.prepare ? 1 : 0);

    bool ok = true;
    switch (ref.type) {
    case -1: ok = ReadFrom(exec->pSelf, ref, out); break;
    case -2: ok = ReadFrom(exec->pOther, ref, out); break;
    case -4:
        if (g_fGarbageCollection) PopContextStack();
        VMError(exec, "Unable to find any instance for object index '%d' name '%s'", ref.type, InstName(exec, ref.type, ref.slot));
        return sp;
    case -5: ok = Variable_Global_GetVar(ref.slot, ref.index, out, ref.prepare, ref.prepare); break;
    case -6:
        // A slot declared global wins. Next come built-in variables, whose slots lie from
        // g_nStartGlobalVariables up to 9,999, and anything else is read from self. StoreValue
        // tests in the same order, so reads and writes meet in the same place.
        if (Variable_Global_Declared(ref.slot)) ok = Variable_Global_GetVar(ref.slot, ref.index, out, ref.prepare, ref.prepare);
        else if (ref.slot < 10000 && ref.slot >= g_nStartGlobalVariables) ok = Variable_GetBuiltIn_Direct(exec->pSelf, ref.slot, ref.index, out);
        else ok = ReadFrom(exec->pSelf, ref, out);
        break;
    case -7: ok = ReadFrom(exec->pLocals, ref, out); break;
    case -8:
        ok = false;
        // User slots, from 100,000 up, are tried in the locals first. A failed or unset result is
        // reset and read again from self, which also serves all lower slots directly.
        if (ref.slot > 99999 && exec->pLocals != nullptr) ok = ReadFrom(exec->pLocals, ref, out);
        if (!ok || out->kind == VALUE_UNSET) {
            out->kind = VALUE_UNSET;
            ok = ReadFrom(exec->pSelf, ref, out);
        }
        break;
    case -9: {
        const uint32_t k = target.Kind();
        if (IsAccessNumberKind(k)) {
            const int id = INT32_RValue(&target);
            ok = Variable_GetValue(id, ref.slot, ref.index, out, ref.prepare, ref.prepare);
            // Raised here with the id taken from the value, because the general report further
            // down would print only -9.
            if (!ok && g_fInstanceNotFound) QFError("Unable to find instance for object index %d", id);
        } else if (k == VALUE_OBJECT || k == VALUE_PTR) {
            ok = ReadFrom(PointedStruct(target), ref, out);
        } else if (k == VALUE_STRING) {
            // The report may be raised to the script, leaving this frame: the popped
            // string is released first, or it would leak.
            const std::string text = RValueText(target);
            FREE_RValue(&target);
            QFError("Unable to use string \"%s\" as struct", text.c_str());
        } else if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
            // With this flag set, a member of undefined or of an unset variable reads as
            // undefined. Otherwise it is an error of the script.
            if (g_fJSIgnoreBadRefs) SetUndefined(out);
            else {
                FREE_RValue(&target);
                if (g_fGarbageCollection) PopContextStack();
                // The result entry is withdrawn, the target freed and the context popped before
                // the throw, as control may not come back to this function.
                sp += 16;
                Unresolved(exec, ref, k == VALUE_UNSET);
                return sp;
            }
        } else {
            // Any other kind is resolved as an object number, with self and other at hand for
            // relative ones.
            const int id = INT32_RValue(&target);
            CInstance* inst = QFTWS_GetObject(AsAccessInstance(exec->pSelf), AsAccessInstance(exec->pOther), id);
            if (inst == nullptr) QFError("Unable to get object for index %d\n", id);
            else ok = ReadFrom(reinterpret_cast<QFObjectBase*>(inst), ref, out);
        }
        FREE_RValue(&target);
        break;
    }
    case -10: {
        const uint32_t k = target.Kind();
        if (k == VALUE_ARRAY) {
            // An array takes the key as an integer position. The later kinds use it as a property
            // name instead.
            ok = GET_RValue(out, &target, exec->pSelf, INT32_RValue(&key), false, false);
        } else if (k == VALUE_OBJECT && target.pObj != nullptr) {
            QFObjectBase* obj = target.pObj;
            // An object of class Array gets the key as it stands, through JSArrayGet. For other
            // objects the key is turned into text first, so key 3 looks up the property named 3.
            if (obj->m_class != nullptr && strcmp(obj->m_class, "Array") == 0) {
                JSArrayGet(&target, &key, out);
            } else {
                RValue name;
                SetUndefined(&name);
                F_JS_ToString(&name, &key);
                // Set before the lookup so that a property the object lacks reads as undefined
                // instead of as an unset variable.
                out->kind = VALUE_UNDEFINED;
                F_JS_Object_Get(obj, out, RValueText(name));
                FREE_RValue(&name);
            }
        } else if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
            FREE_RValue(&target);
            FREE_RValue(&key);
            if (g_fGarbageCollection) PopContextStack();
            sp += 16;
            Unresolved(exec, ref, k == VALUE_UNSET);
            return sp;
        } else {
            CInstance* inst = QFTWS_GetObject(AsAccessInstance(exec->pSelf), AsAccessInstance(exec->pOther), INT32_RValue(&target));
            if (inst != nullptr) {
                RValue name;
                SetUndefined(&name);
                F_JS_ToString(&name, &key);
                out->kind = VALUE_UNDEFINED;
                F_JS_Object_Get(reinterpret_cast<QFObjectBase*>(inst), out, RValueText(name));
                FREE_RValue(&name);
            }
        }
        // An array-style read does not end in the not-set report: a target that was not found, or
        // an unset element, becomes undefined here.
        if (out->kind == VALUE_UNSET) SetUndefined(out);
        FREE_RValue(&target);
        FREE_RValue(&key);
        break;
    }
    case -13: {
        // The slot packs two bytes, the argument number low and the depth above it. Slot 0x0203
        // means argument 3, two scopes out.
        RValue* arg = ScopedArgument(exec, ref.slot & 0xFF, (ref.slot >> 8) & 0xFF);
        if (arg == nullptr) ok = false;
        else COPY_RValue(out, arg);
        break;
    }
    case -14:
        if (g_fGarbageCollection) PopContextStack();
        VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.", InstName(exec, ref.type, ref.slot), VarName(ref.slot),
                ref.slot, ref.index);
        return sp;
    case -15: {
        bool whole = false;
        RValue* arg = FrameArgument(ref.slot, &whole);
        if (whole) {
            // A read of the argument array with an index picks that argument. Without one the
            // sentinel index fails the range test or is out of bounds, and the result is
            // undefined.
            if (ref.index >= 0 && ref.index < g_ArgumentCount) COPY_RValue(out, &Argument[ref.index]);
            else SetUndefined(out);
        } else if (arg == nullptr) {
            // Reading past the arguments that were passed is allowed and yields undefined; storing
            // there fails in StoreValue.
            SetUndefined(out);
        } else if (ref.index == ARRAY_INDEX_NO_INDEX) {
            COPY_RValue(out, arg);
        } else {
            ok = GET_RValue(out, arg, exec->pSelf, ref.index, ref.prepare, ref.prepare);
        }
        break;
    }
    case -16: ok = ReadFrom(RunningStaticStruct(exec), ref, out); break;
    // Reached by ids from zero up and by the negative types without a case of their own.
    // Variable_GetValue does the search for the instance.
    default: ok = Variable_GetValue(ref.type, ref.slot, ref.index, out, ref.prepare, ref.prepare); break;
    }
    // Popped before any of the reports below, which may leave this function by an exception.
    if (g_fGarbageCollection) PopContextStack();

    // An entry still unset is reported first, whatever made the read fail.
    if (out->kind == VALUE_UNSET) {
        VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.", InstName(exec, ref.type, ref.slot), VarName(ref.slot),
                ref.slot, ref.index);
        return sp;
    }
    // The more telling causes come first; the general message at the end serves only a failure
    // that set neither flag.
    if (!ok && g_fIndexOutOfRange) {
        VMError(exec, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_nIndexOutOfRange1,
                g_nMaxIndexRange1, ref.type, VarName(ref.slot), ref.slot, ref.index);
        return sp;
    }
    if (!ok && g_fInstanceNotFound) {
        VMError(exec, "Unable to find any instance for object index '%d' name '%s'", ref.type, InstName(exec, ref.type, ref.slot));
        return sp;
    }
    if (!ok) {
        // Self's own id names a self read, when self is an instance.
        const int who = ref.type == -1 && exec->pSelf != nullptr && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE
                            ? AsAccessInstance(exec->pSelf)->i_id
                            : ref.type;
        VMError(exec, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", who, VarName(ref.slot), ref.slot, ref.index);
        return sp;
    }
    if (g_fVMDebug) {
        // The name, the slot and the kind word of what was read, then the value.
        dbg_csol->Output("%s(%d)(%08x) == ", VarName(ref.slot), ref.slot, out->kind);
        OutputValue(dbg_csol, out);
    }
    return sp;
}

// A short form for plain locals. It pops neither index nor type, uses only the slot bits of the
// operand, and pushes a copy of the whole variable even when that is an array.
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    if (!HasOperand(word, 4, exec)) return sp;
    const int32_t slot = int32_t(LoadAt<uint32_t>(operand) & 0x07FFFFFFu);
    const RValue* v = exec->pLocals != nullptr ? exec->pLocals->InternalReadQFVar(slot) : nullptr;
    // A slot the locals do not hold and one that is present but unset are reported alike, and
    // nothing is pushed.
    if (v == nullptr || v->kind == VALUE_UNSET) {
        VMError(exec, "local variable %s(%d) not set before reading it.", VarName(slot), slot);
        return sp;
    }
    sp -= 16;
    SetUndefined(AsAccessValue(sp));
    COPY_RValue(AsAccessValue(sp), v);
    return sp;
}

// Reads the slot straight from g_pGlobal and not through Variable_Global_GetVar, so an unassigned
// slot is an error here even when its name is that of a built-in function.
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    if (!HasOperand(word, 4, exec)) return sp;
    const int32_t slot = int32_t(LoadAt<uint32_t>(operand) & 0x07FFFFFFu);
    const RValue* v = g_pGlobal != nullptr ? g_pGlobal->InternalReadQFVar(slot) : nullptr;
    if (v == nullptr || v->kind == VALUE_UNSET) {
        VMError(exec, "global variable name '%s' index (%d) not set before reading it.", VarName(slot), slot);
        return sp;
    }
    sp -= 16;
    SetUndefined(AsAccessValue(sp));
    COPY_RValue(AsAccessValue(sp), v);
    return sp;
}

// Calls the getter of a built-in variable directly by its row. There is no index, and the getter
// writes its result straight into the new stack entry.
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    if (!HasOperand(word, 4, exec)) return sp;
    const int32_t slot = int32_t(LoadAt<uint32_t>(operand) & 0x07FFFFFFu);
    // The mask above leaves the slot non-negative, so only the upper end needs a test before the
    // row is used.
    if (slot >= builtin_numb) {
        VMError(exec, "DoPushBuiltin :: variable index is out of range %d max is %d", slot, builtin_numb);
        return sp;
    }
    sp -= 16;
    // Gives the entry a defined content before the getter sees it. A row without a getter
    // therefore reads as 0.
    SetReal(AsAccessValue(sp), 0.0);
    // Getters take an instance. When self is a plain struct they get null, since the cast would
    // otherwise present the struct's memory as an instance.
    QFObjectBase* self = exec->pSelf != nullptr && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE ? exec->pSelf : nullptr;
    if (builtin_variables[slot].f_getroutine != nullptr)
        builtin_variables[slot].f_getroutine(AsAccessInstance(self), ARRAY_INDEX_NO_INDEX, AsAccessValue(sp));
    return sp;
}

// The value is part of the word: the low 16 bits are sign-extended to a 4-byte integer, so 0xFFFE
// pushes -2. Constants outside -32,768 to 32,767 need the operand form in DoPush.
uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, uint8_t*, VMExec*)
{
    sp -= 4;
    StoreAt<int32_t>(sp, int16_t(word & 0xFFFF));
    return sp;
}

// ---------------------------------------------------------------- stores

namespace {

// Turns the popped value entry of data type t into a value; false for a type that
// cannot be stored.
bool TakeValue(uint8_t* p, uint32_t t, bool longAsReal, RValue* v)
{
    v->flags = 0;
    switch (t) {
    case eVMT_Double: SetReal(v, LoadAt<double>(p)); return true;
    // Integers are stored as reals, which hold every 32-bit integer exactly.
    case eVMT_Int: SetReal(v, double(LoadAt<int32_t>(p))); return true;
    case eVMT_Long:
        // The form with the value on top asks for a real, in which integers beyond 2^53 lose their
        // lowest digits. The other form keeps all 64 bits as VALUE_INT64.
        if (longAsReal) SetReal(v, double(LoadAt<int64_t>(p)));
        else { v->v64 = LoadAt<int64_t>(p); v->kind = VALUE_INT64; }
        return true;
    case eVMT_Bool: v->val = LoadAt<int32_t>(p) != 0 ? 1.0 : 0.0; v->kind = VALUE_BOOL; return true;
    // Ownership passes to v, and the entry is nulled so that the string has one owner and cannot
    // be released a second time through the stack.
    case eVMT_String: v->pRefString = LoadAt<RefString*>(p); v->kind = VALUE_STRING; StoreAt<RefString*>(p, nullptr); return true;
    // A full value moves over with its own flags, replacing the zero set above. The entry is left
    // undefined, so it no longer refers to the same object.
    case eVMT_Variable: memcpy(static_cast<void*>(v), p, 16); SetUndefined(AsAccessValue(p)); return true;
    default: return false;
    }
}

// Stores v by the reference; false when the store failed.
bool StoreValue(VMExec* exec, const VarRef& ref, RValue& target, RValue& key, RValue* v)
{
    char text[512];
    switch (ref.type) {
    // Without a self the store fails, and DoPop turns that into its report.
    case -1: return exec->pSelf != nullptr && Variable_SetValue_Direct(exec->pSelf, ref.slot, ref.index, v);
    case -2: return exec->pOther != nullptr && Variable_SetValue_Direct(exec->pOther, ref.slot, ref.index, v);
    // The global store returns no result, so it counts as done. An index out of range still comes
    // to light through g_fIndexOutOfRange, which DoPop tests.
    case -5: Variable_Global_SetVar(ref.slot, ref.index, v); return true;
    case -6:
        if (Variable_Global_Declared(ref.slot)) {
            Variable_Global_SetVar(ref.slot, ref.index, v);
            return true;
        }
        if (ref.slot < 10000 && ref.slot >= g_nStartGlobalVariables) {
            // A read-only row is refused like one on an instance: reported by its name, and the
            // store fails.
            if (ref.slot < builtin_numb && builtin_variables[ref.slot].f_setroutine == nullptr) {
                QFError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(ref.slot));
                return false;
            }
            return Variable_SetBuiltIn_Direct(exec->pSelf, ref.slot, ref.index, v);
        }
        return exec->pSelf != nullptr && Variable_SetValue_Direct(exec->pSelf, ref.slot, ref.index, v);
    case -7:
    case -16: {
        QFObjectBase* obj = ref.type == -7 ? exec->pLocals : RunningStaticStruct(exec);
        // With no static struct, or with locals that have no variables at all, the value is
        // dropped quietly and the store counts as done.
        if (obj == nullptr || (ref.type == -7 && obj->m_nvars == 0)) return true;
        // The object being written is the current context for the length of the store, and it is
        // popped before returning so that the stack stays balanced.
        PushContextStack(obj);
        const bool ok = Variable_SetValue_Direct(obj, ref.slot, ref.index, v);
        PopContextStack();
        return ok;
    }
    case -8:
        // Unlike a -8 read, a -8 store does not look at the locals: it goes to a declared global
        // or else to self.
        if (Variable_Global_Declared(ref.slot)) {
            Variable_Global_SetVar(ref.slot, ref.index, v);
            return true;
        }
        return exec->pSelf != nullptr && Variable_SetValue_Direct(exec->pSelf, ref.slot, ref.index, v);
    case -9: {
        const uint32_t k = target.Kind();
        if (IsAccessNumberKind(k)) return Variable_SetValue(INT32_RValue(&target), ref.slot, ref.index, v);
        if (k == VALUE_OBJECT || k == VALUE_PTR) {
            QFObjectBase* obj = PointedStruct(target);
            return obj != nullptr && Variable_SetValue_Direct(obj, ref.slot, ref.index, v);
        }
        // Kinds that cannot have members raise a TypeError unless bad references are to be
        // ignored. Either way true is returned, so DoPop does not add a second message.
        if (!g_fJSIgnoreBadRefs) Unresolved(exec, ref, false);
        return true;
    }
    case -10: {
        const uint32_t k = target.Kind();
        if (k == VALUE_OBJECT && target.pObj != nullptr) {
            RValue name;
            SetUndefined(&name);
            // The key must become a string before it can name a property. A conversion that fails
            // or yields another kind is reported as a TypeError and nothing is stored.
            if (F_JS_ToString(&name, &key) != 0 || name.Kind() != VALUE_STRING) {
                FREE_RValue(&name);
                JSThrowTypeError("could not convert array-style access key to a string");
                return true;
            }
            QFObjectBase* obj = target.pObj;
            RValue holder;
            JS_GetOwnProperty(obj, &holder, RValueText(name));
            // A property defined by accessors has its setter called with the value. Writing it
            // with a plain put would bypass that setter.
            if (holder.Kind() == VALUE_ACCESSOR) Call_Accessor_Set(obj, v, &holder);
            else JS_Object_Put(obj, v, RValueText(name), false);
            FREE_RValue(&name);
            return true;
        }
        if (k == VALUE_ARRAY) {
            SET_RValue(&target, v, exec->pSelf, INT32_RValue(&key));
            // SET_RValue reports a bad position only through the flag, which DoPop clears before
            // calling here.
            return !g_fIndexOutOfRange;
        }
        if (!g_fJSIgnoreBadRefs) {
            QFRValue keyText;
            F_JS_ToString(&keyText, &key);
            snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", InstName(exec, ref.type, ref.slot),
                     RValueText(keyText), ref.slot, ref.index);
            JSThrowTypeError(text);
        }
        return true;
    }
    case -13: {
        RValue* arg = ScopedArgument(exec, ref.slot & 0xFF, (ref.slot >> 8) & 0xFF);
        if (arg == nullptr) {
            VMError(exec, "Unable to find any instance for argument scope '%d / %d'", ref.slot & 0xFF, (ref.slot >> 8) & 0xFF);
            return true;                          // reported; nothing stored
        }
        COPY_RValue(arg, v);
        return true;
    }
    case -15: {
        bool whole = false;
        RValue* arg = FrameArgument(ref.slot, &whole);
        if (whole) {
            if (ref.index < 0 || ref.index >= g_ArgumentCount) return false;
            // The whole array with an index means one argument, so this joins the path of a plain
            // argument store below.
            arg = &Argument[ref.index];
        } else if (arg == nullptr) {
            return false;
        } else if (ref.index != ARRAY_INDEX_NO_INDEX) {
            // With an index on a single argument the store goes into an element of the array held
            // by that argument.
            SET_RValue(arg, v, exec->pSelf, ref.index);
            return !g_fIndexOutOfRange;
        }
        if (arg->Kind() == VALUE_STRING && arg->pRefString != nullptr) arg->pRefString->inc();
        COPY_RValue(arg, v);
        return true;
    }
    default:
        // Only ids from zero up remain. A negative type without a case is reported here and
        // returns true, to keep DoPop from reporting it again.
        if (ref.type >= 0) return Variable_SetValue(ref.type, ref.slot, ref.index, v);
        VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref.type, VarName(ref.slot));
        return true;
    }
}

// Runs the delete form of a pop and pushes its outcome as a 16-byte value. The caller keeps
// ownership of target and key and frees them afterwards.
uint8_t* DeleteForm(VMExec* exec, const VarRef& ref, RValue& target, RValue& key, uint8_t* sp)
{
    if ((ref.type == -9 || ref.type == -10) && target.Kind() == VALUE_UNSET) {
        JSThrowReferenceError("Cannot find variable to delete");
        return sp;
    }
    sp -= 16;
    RValue* out = AsAccessValue(sp);
    SetUndefined(out);
    // An object with a delete hook lets the hook decide and write the result, which starts as
    // undefined. The key is passed to it as text.
    if (ref.type == -10 && target.Kind() == VALUE_OBJECT && target.pObj != nullptr && target.pObj->m_deleteProperty != nullptr) {
        QFRValue name;
        F_JS_ToString(&name, &key);
        target.pObj->m_deleteProperty(target.pObj, out, RValueText(name), false);
    } else if (ref.type == -7 && exec->pLocals != nullptr) {
        const RValue* v = exec->pLocals->InternalReadQFVar(ref.slot);
        // Nothing is removed from the locals. The result is true when the variable is present and
        // already undefined, and false otherwise.
        out->val = v != nullptr && v->Kind() == VALUE_UNDEFINED ? 1.0 : 0.0;
        out->kind = VALUE_BOOL;
    } else {
        out->val = 0.0;
        out->kind = VALUE_BOOL;
    }
    return sp;
}

}  // namespace

// Two layouts are handled. With first type Int the value lies on top of the reference's parts;
// with first type Variable the reference's parts come first, then any -9 or -10 entries, then the
// value. The popping order below follows these layouts exactly.
uint8_t* DoPop(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    const uint32_t t1 = VMType1(word), t2 = VMType2(word);
    if (t1 == eVMT_Undefined) {
        // The swap form: exchanges the top entry with the one of the same width below.
        const int w = ParamSizeOnStack(int(t2));
        // The low byte counts 4-byte units and must match the width of the second type. For two
        // variable entries it is 4, giving n = 16 = w, and the 16-byte buffer is just large
        // enough.
        const int n = int(int8_t(word & 0xFF)) * 4;
        if (n != w || w == 0) {
            VMError(exec, "Pop :: Execution Error - Instruction malformed");
            return sp;
        }
        if (!VMHasStack(exec, sp, int64_t(w) * 2)) return sp;
        uint8_t saved[16];
        memcpy(saved, sp, size_t(w));
        memmove(sp, sp + n, size_t(w));
        memcpy(sp + n, saved, size_t(w));
        // The next byte of the word, also in units of 4, moves the top after the exchange; zero
        // leaves both entries in place.
        return sp + int(int8_t((word >> 8) & 0xFF)) * 4;
    }
    if (t1 != eVMT_Variable && t1 != eVMT_Int) {
        VMError(exec, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }

    RValue value;
    SetUndefined(&value);
    VarRef ref;
    RValue target, key;
    SetUndefined(&target);
    SetUndefined(&key);
    if (t1 == eVMT_Int) {
        // The value lies on top, then the reference's index and instance.
        const int w = ParamSizeOnStack(int(t2));
        if (w == 0 || t2 == eVMT_Float || !VMHasStack(exec, sp, w)) {
            if (w == 0 || t2 == eVMT_Float) VMError(exec, "Pop :: Execution Engine");   // a float is no storable value
            return sp;
        }
        // Taken before the reference is decoded, because the value covers the index and type below
        // it. A 64-bit integer becomes a real in this form.
        TakeValue(sp, t2, true, &value);
        sp += w;
        if (!PopReference(word, sp, operand, exec, false, ref)) return sp;
        if (word & VM_OPERAND_FLAG) {
            const uint32_t r = LoadAt<uint32_t>(operand);
            if ((r & REF_PREPARE) != 0) value.flags &= ~2u;
        }
    } else {
        // Here the reference's own parts are on top and have to be removed before the value can be
        // reached.
        if (!PopReference(word, sp, operand, exec, false, ref)) return sp;
        if (ref.type == -9 || ref.type == -10) {
            const int n = ref.type == -9 ? 16 : 32;
            if (!VMHasStack(exec, sp, n)) return sp;
            memcpy(&target, sp, 16);
            if (n == 32) memcpy(&key, sp + 16, 16);
            sp += n;
        }
        // A delete brings no value, so it branches off before anything more is popped and leaves a
        // result on the stack instead.
        if (t2 == eVMT_Delete) {
            uint8_t* r = DeleteForm(exec, ref, target, key, sp);
            FREE_RValue(&target);
            FREE_RValue(&key);
            return r;
        }
        if (t2 == eVMT_Unset) {
            // The unset form has no value entry either: the variable is overwritten with an unset
            // value, and a later read of it will be reported as not set.
            value.kind = VALUE_UNSET;
        } else {
            const int w = ParamSizeOnStack(int(t2));
            if (w == 0 || t2 == eVMT_Float) {
                VMError(exec, "Pop :: Execution Engine");
                return sp;
            }
            if (!VMHasStack(exec, sp, w)) return sp;
            TakeValue(sp, t2, false, &value);
            sp += w;
        }
    }

    // Cleared here because StoreValue and the tests below read the flag as the outcome of this one
    // store.
    g_fIndexOutOfRange = false;
    bool ok;
    try {
        ok = StoreValue(exec, ref, target, key, &value);
    } catch (...) {
        FREE_RValue(&value);
        FREE_RValue(&target);
        FREE_RValue(&key);
        throw;
    }
    // Written before the value is released; a failed store ends the run with its report.
    if (ok && !g_fIndexOutOfRange && g_fVMDebug && ref.slot >= 1) {
        dbg_csol->Output("%s == ", VarName(ref.slot));
        OutputValue(dbg_csol, &value);
    }
    FREE_RValue(&value);
    FREE_RValue(&target);
    FREE_RValue(&key);
    // A script exception is already on its way, so a further report about the failed store would
    // replace or double it.
    if (g_fDoExceptionUnwind) return sp;
    if (g_fIndexOutOfRange) {
        VMError(exec, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_nIndexOutOfRange1,
                g_nMaxIndexRange1, ref.type, VarName(ref.slot), ref.slot, ref.index);
        return sp;
    }
    if (!ok) {
        // With a guard active, the text it left explains the refusal and is shown instead of the
        // guess about a read-only variable.
        if (g_nManagedObjectGuard >= 1)
            VMError(exec, "Pop :: Execution Error - Variable set failed %s. %s", VarName(ref.slot), g_managedObjectGuardError);
        else
            VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(ref.slot));
    }
    return sp;
}

// A store for locals only, from a 16-byte value. It decodes the operand itself instead of using
// PopReference, as the target is known to be exec->pLocals.
uint8_t* DoPopLocalVariable(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    const uint32_t r = LoadAt<uint32_t>(operand);
    int32_t index = ARRAY_INDEX_NO_INDEX;
    if ((r & REF_NO_INDEX) == 0) {
        if (!VMHasStack(exec, sp, 4)) return sp;
        index = LoadAt<int32_t>(sp);
        sp += 4;
    }
    if ((r & REF_TYPE_IN_WORD) == 0) {
        if (!VMHasStack(exec, sp, 4)) return sp;
        // The instance type is popped only to keep the stack right; its value has no influence on
        // where the store goes.
        sp += 4;
    }
    (void)word;
    if (!VMHasStack(exec, sp, 16)) return sp;
    RValue* v = AsAccessValue(sp);
    QFObjectBase* locals = exec->pLocals;
    // Locals without variables take no store, but the entry is still freed and popped below.
    if (locals != nullptr && locals->m_nvars != 0) {
        PushContextStack(locals);
        RValue* slot = locals->InternalGetQFVar(int32_t(r & 0x07FFFFFFu));
        SET_RValue(slot, v, locals, index);
        PopContextStack();
    }
    // The entry still owns its value after the store, so it is released before the top moves past
    // it.
    FREE_RValue(v);
    return sp + 16;
}

// Discards the top entry. Plain numbers are simply stepped over, while strings and variables first
// release what they own; if the stack is too short, the top stays where it is.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    // Words with 0xFF in the top byte are break words. They are passed on with replaced set, so
    // that a breakpoint written over an instruction still runs the original one.
    if (word > 0xFEFFFFFFu) return DoBreak(word, 0, sp, operand, exec, true);
    switch (VMType1(word)) {
    case eVMT_Double:
    case eVMT_Long: return VMHasStack(exec, sp, 8) ? sp + 8 : sp;
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: return VMHasStack(exec, sp, 4) ? sp + 4 : sp;
    case eVMT_String:
        if (!VMHasStack(exec, sp, 8)) return sp;
        VMFreeString(sp);
        return sp + 8;
    case eVMT_Variable: {
        if (!VMHasStack(exec, sp, 16)) return sp;
        RValue* v = AsAccessValue(sp);
        // A statement that consists only of a missing variable ends here, so the error is raised
        // at the discard. An unset entry owns nothing and needs no release.
        if (v->kind == VALUE_UNSET) {
            JSThrowReferenceError("DoPopNull : Could not find variable");
            return sp + 16;
        }
        FREE_RValue(v);
        return sp + 16;
    }
    default: return sp;
    }
}

// ---------------------------------------------------------------- break operations

namespace {

// The array a variable entry holds or points to, or null.
RValue* ArrayHolderValue(RValue* v)
{
    // An array value is its own holder. Anything else must be a marked pointer, and that check
    // moves the marker on in wallpaper mode, so it should be made once per operation.
    if (v->Kind() == VALUE_ARRAY) return v;
    return MarkedElement(*v);
}

// Evaluates a condition if there is one, pauses, then carries out the instruction under the
// breakpoint itself and returns the stack that instruction leaves.
uint8_t* Breakpoint(uint8_t* sp, VMExec* exec, bool replaced)
{
    uint32_t* address = reinterpret_cast<uint32_t*>(exec->pCode + exec->prevoffs);
    // Stopping is the default: a breakpoint without a condition, or whose condition could not be
    // run, still stops.
    bool stop = true;
    if (VMBreakpoint* bp = VM::GetBreakpoint(address); bp != nullptr && bp->conditionLength > 0 && bp->condition != nullptr) {
        RValue result;
        SetUndefined(&result);
        bool ran = g_VMDebugHooks.executeCondition != nullptr &&
                   g_VMDebugHooks.executeCondition(bp->condition, bp->conditionLength, &result);
        // An error inside the condition belongs to the debugger, so it is cleared and does not
        // count against the running script.
        Code_Error_Occured = false;
        if (ran) {
            const double r = result.Kind() == VALUE_REAL || result.Kind() == VALUE_BOOL ? result.val : REAL_RValue(&result);
            // A result counts as true above 0.5, the same for booleans held as 0 and 1: 0.5 itself
            // passes on without stopping.
            stop = r > 0.5;
        }
        FREE_RValue(&result);
    }
    if (stop && g_VMDebugHooks.pauseProfiler != nullptr) g_VMDebugHooks.pauseProfiler(true);
    // Goes back to the start of the replaced instruction, since offs already points past it. A
    // break word that is part of the code itself is not rewound, and the next instruction is run.
    if (replaced) exec->offs = exec->prevoffs;
    // The original words must be back in the code before the word is read below, or the breakpoint
    // would fetch itself again.
    VM::ClearBreakpointsFromMemory();
    if (stop && g_VMDebugHooks.messageLoop != nullptr) g_VMDebugHooks.messageLoop();

    uint32_t word;
    memcpy(&word, exec->pCode + exec->offs, 4);
    uint8_t* operand = exec->pCode + exec->offs + 4;
    // Advances the offsets before the call, as handlers use prevoffs in their messages and may
    // change offs to jump.
    exec->prevoffs = exec->offs;
    exec->offs += VMInstructionSize(word);
    g_pCurrentExec = exec;
    // The replaced word may be another break word only when the code itself holds one:
    // run, it would come straight back here without end, so it is passed over.
    uint8_t* result = (word > 0xFEFFFFFFu && (word & 0xFFFF) == 0) ? sp : g_instructions[VMOpcode(word)](word, sp, operand, exec);
    // Set again because the handler may have run other code that left its own state here.
    g_pCurrentExec = exec;
    // Handlers dispatched from here do not keep the converted index current.
    if (exec->offs < exec->bufferSize && exec->pJumps[exec->offs >> 2] >= 0) exec->handlerIndex = exec->pJumps[exec->offs >> 2];
    else if (exec->offs >= exec->bufferSize) exec->handlerIndex = exec->pJumps[exec->bufferSize >> 2];
    // Written back only after the instruction has run, so its own breakpoint works the next time
    // round. During a restart of the game they stay out of memory.
    if (!g_DebuggerRestartingGame) VM::WriteBreakpointsToMemory();
    return result;
}

}  // namespace

// The low half of the word, read with its sign, selects the operation: 0 is the breakpoint and the
// negative numbers work on the stack. The replaced flag matters only for the breakpoint.
uint8_t* DoBreak(uint32_t word, uint8_t, uint8_t* sp, uint8_t* operand, VMExec* exec, bool replaced)
{
    const int16_t sub = int16_t(word & 0xFFFF);
    switch (sub) {
    case 0: return Breakpoint(sp, exec, replaced);
    case -1: {
        if (!VMHasStack(exec, sp, 4)) return sp;
        // The index is looked at but not popped, for the access that follows. 0 to 31,999 pass;
        // 32,000 is refused.
        const int32_t i = LoadAt<int32_t>(sp);
        if (i < 0) VMError(exec, "Array index must be positive");
        else if (i >= 32000) VMError(exec, "Array index must be < %d", 32000);
        return sp;
    }
    case -2: {
        // The operation replaces 20 bytes, a 4-byte index above a 16-byte holder, with the 16-byte
        // element, so the top moves up by 4.
        if (!VMHasStack(exec, sp, 20)) return sp;
        const int32_t i = LoadAt<int32_t>(sp);
        RValue* v = AsAccessValue(sp + 4);
        // A value that neither is nor points to an array is read as it stands: the
        // indexed read reports it.
        RValue* arr = ArrayHolderValue(v);
        if (arr == nullptr) arr = v;
        RValue element;
        SetUndefined(&element);
        g_fIndexOutOfRange = false;
        GET_RValue(&element, arr, exec->pSelf, i, false, false);
        if (g_fIndexOutOfRange) QFError("Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nMaxIndexRange1);
        // The holder is released only after the element was read, as freeing it may destroy the
        // array. The element's bytes then move into the freed entry, which becomes its owner.
        FREE_RValue(v);
        memcpy(static_cast<void*>(v), &element, 16);
        return sp + 4;
    }
    case -3: {
        // Three entries are used up: the 4-byte index, the 16-byte pointer at sp + 4 and the
        // 16-byte value at sp + 20.
        if (!VMHasStack(exec, sp, 36)) return sp;
        const int32_t i = LoadAt<int32_t>(sp);
        RValue* v = AsAccessValue(sp + 4);
        RValue* value = AsAccessValue(sp + 20);
        // Only an element prepared by -4 or a read (marked) is stored into: a pointer of
        // any other making would have the store write anywhere in memory. The marker is
        // compared without moving it on, in wallpaper mode too: only the reads move it.
        if (v->Kind() != VALUE_PTR || v->ptr == nullptr || v->flags != g_flagBitPattern) {
            QFError("Array setup incorrect");
        } else {
            // The container noted by -4 is made the context for this store. Without collection, or
            // when none was noted, the context is left alone and not popped either.
            const bool owner = g_fGarbageCollection && g_pArraySetContainer != nullptr;
            if (owner) PushContextStack(reinterpret_cast<QFObjectBase*>(g_pArraySetContainer));
            g_fIndexOutOfRange = false;
            SET_RValue(static_cast<RValue*>(v->ptr), value, exec->pSelf, i);
            if (owner) PopContextStack();
            // The note is good for one store. Left in place, it would tie a later store to the
            // wrong container.
            g_pArraySetContainer = nullptr;
            if (g_fIndexOutOfRange) QFError("Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nMaxIndexRange1);
        }
        FREE_RValue(value);
        return sp + 36;
    }
    case -4: {
        // Prepares a nested access such as a[i][j]: the index and the holder of the outer array
        // are replaced by a marked pointer to element i, which -2, -3 or another -4 then uses.
        if (!VMHasStack(exec, sp, 20)) return sp;
        const int32_t i = LoadAt<int32_t>(sp);
        RValue* v = AsAccessValue(sp + 4);
        RValue* holder = ArrayHolderValue(v);
        if (holder == nullptr || holder->Kind() != VALUE_ARRAY || holder->pArray == nullptr) {
            QFError("variable is not an array");
            return sp + 4;
        }
        RefDynamicArrayOfRValue* array = holder->pArray;
        // An array without an owner gets the one set by the last -5; an existing owner is kept.
        if (array->m_Owner == 0) array->m_Owner = g_CurrentArrayOwner;
        if (i < 0) {
            QFError("Variable Index [%d] out of range [%d]", i, array->length);
            return sp + 4;
        }
        if (i == INT32_MAX) {
            // One past it cannot be a length: refused like a negative index rather than
            // overflow the length.
            QFError("Variable Index [%d] out of range [%d]", i, array->length);
            return sp + 4;
        }
        // In place, a shared array too: the nested store writes into the array the
        // variable holds.
        if (i >= array->length) {
            // The length becomes the index plus one, so storing at 7 in an array of 3 makes it 8
            // long.
            array->length = i + 1;
            if (i >= array->m_capacity) {
                int capacity = i + 1;
                if ((array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF) != 0) {
                    // Growth by half saves repeated moves. With capacity 10 and index 10 the new
                    // capacity is 15; with index 20 half is not enough and it becomes exactly 21.
                    // The product is made in 64 bits so that it cannot overflow.
                    const int64_t half = int64_t(array->m_capacity) * 3 / 2;
                    if (half > i && half <= INT32_MAX) capacity = int(half);
                }
                SetArrayCapacity(array, capacity);
            }
        }
        // Taken only after the growth above, which may move the elements and would leave an
        // earlier pointer stale.
        RValue* element = &array->m_Array[i];
        GCArrayThing* container = array->m_pOwner;
        // An element that is not yet an array is turned into one, since the next access will index
        // into it.
        if (element->Kind() != VALUE_ARRAY) MakeArrayValue(element, container);
        g_pArraySetContainer = container;
        // A pointer entry owns nothing, so only an array entry gives up its reference before the
        // pointer is written over it.
        if (v->Kind() != VALUE_PTR) FREE_RValue(v);
        v->ptr = element;
        // This marker is what MarkedElement and the store in -3 compare against. Without it the
        // pointer would be refused.
        v->flags = g_flagBitPattern;
        v->kind = VALUE_PTR;
        return sp + 4;
    }
    case -5:
        if (!VMHasStack(exec, sp, 4)) return sp;
        // Remembered for arrays without an owner that -4 meets later.
        g_CurrentArrayOwner = LoadAt<int32_t>(sp);
        return sp + 4;
    case -6: {
        QFObjectBase* statics = RunningStaticStruct(exec);
        // The variable at g_staticSlotIndex serves as a mark that the statics were set up. Its
        // mere presence counts, whatever its value, and -7 creates it.
        const bool has = statics != nullptr && statics->InternalReadQFVar(g_staticSlotIndex) != nullptr;
        sp -= 4;
        StoreAt<int32_t>(sp, has ? 1 : 0);
        return sp;
    }
    case -7:
        // Run after the statics have their values, so that the test in -6 pushes 1 from then on
        // and the setup can be skipped.
        if (QFObjectBase* statics = RunningStaticStruct(exec)) SetReal(statics->InternalGetQFVar(g_staticSlotIndex), 1.0);
        return sp;
    // Together with -9 this keeps the noted container across a nested store, which would clear it.
    // There is a single place to save it, so -8 and -9 have to come in pairs without nesting.
    case -8: g_pSavedArraySetContainer = reinterpret_cast<QFObjectBase*>(g_pArraySetContainer); return sp;
    case -9:
        g_pArraySetContainer = reinterpret_cast<GCArrayThing*>(g_pSavedArraySetContainer);
        g_pSavedArraySetContainer = nullptr;
        return sp;
    case -10: {
        if (!VMHasStack(exec, sp, 16)) return sp;
        const RValue* v = AsAccessValue(sp);
        // The value stays on the stack and the answer goes on top of it. Undefined and a null
        // pointer count as none; an unset value does not.
        const bool none = v->Kind() == VALUE_UNDEFINED || (v->Kind() == VALUE_PTR && v->ptr == nullptr);
        sp -= 4;
        StoreAt<int32_t>(sp, none ? 1 : 0);
        return sp;
    }
    case -11: {
        // Without its 4-byte operand the reference would be read from the next instruction.
        if ((word & VM_OPERAND_FLAG) == 0 || g_paramSize[VMType1(word)] != 4) {
            VMError(exec, "Unhandled break instruction %08x", unsigned(uint16_t(sub)));
            return sp;
        }
        const uint32_t r = LoadAt<uint32_t>(operand);
        const int32_t index = int32_t(r & 0xFFFFFF);
        const uint32_t t = r >> 24;
        // The top byte of the operand is the kind of constant and the low 24 bits are its number.
        // 0x02000005 gives type 0x01000002 with index 5, while kinds 14 and 15 map to types of
        // their own outside that row.
        const int32_t typeId = t == 14 ? 0x04000001 : t == 15 ? 0x04000004 : int32_t(0x01000000 + t);
        sp -= 16;
        RValue v = MakeRef(typeId, index);
        memcpy(sp, &v, 16);
        return sp;
    }
    default:
        VMError(exec, "Unhandled break instruction %08x", unsigned(uint16_t(sub)));
        return sp;
    }
}
