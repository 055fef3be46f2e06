// The interpreter's control transfer: calls of built-ins, scripts, extension
// functions and method values, the frame push of bytecode scripts, returns, exits,
// branches, duplication and swaps, and the with-block environment instructions.
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/exception_state.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/call_entry_points.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/script_arguments.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/stack_trace.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "script/vm_verify.h"
#include "script/with_iterator.h"

namespace {

// Copies the bytes out instead of casting the pointer: stack entries come in widths of 4, 8 and 16
// bytes, so an 8-byte value can sit on an address that is no multiple of 8.
template <typename T> T LoadAs(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void StoreAs(uint8_t* p, T v) { memcpy(p, &v, sizeof v); }

RValue* AsValue(uint8_t* p) { return reinterpret_cast<RValue*>(p); }
CInstance* AsInstance(QFObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

const char* CallCodeName(const VMExec* exec) { return exec->pName != nullptr ? exec->pName : "<unnamed code>"; }

// Releases argc argument entries at sp.
void ReleaseArguments(uint8_t* sp, int argc)
{
    // Argument 0 is the entry nearest the stack top, the lowest address; argument i lies 16 * i
    // bytes above it.
    for (int i = 0; i < argc; ++i) FREE_RValue(AsValue(sp + 16 * i));
}

// Releases argc argument entries at sp and replaces them with the result.
uint8_t* PushResult(uint8_t* sp, int argc, int extra, RValue& result)
{
    // The arguments go first because the result slot overlaps the last of them: with argc 2 and
    // extra 0 the result lands at sp + 16, with argc 0 it opens a new slot at sp - 16. The
    // result's bits are moved, not copied with a reference, so the caller must not free it
    // afterwards. The extra entries are dropped without being released.
    ReleaseArguments(sp, argc);
    sp += 16 * (argc + extra);
    sp -= 16;
    memcpy(sp, &result, 16);
    return sp;
}

// PushResult of a built-in's or native method's result, which the trace writes.
uint8_t* ReplaceArguments(uint8_t* sp, int argc, int extra, RValue& result)
{
    sp = PushResult(sp, argc, extra, result);
    if (g_fVMDebug) {
        dbg_csol->Output("result == ");
        OutputValue(dbg_csol, AsValue(sp));
        dbg_csol->Output("\n");
    }
    return sp;
}

// Runs row id of the_functions over argc entries at sp and replaces them with one result. The
// routine may throw, may raise the unwind flag or may return; each way out pops the context and
// the profiler entry it pushed and releases the arguments once.
uint8_t* CallBuiltin(int id, int argc, uint8_t* sp, VMExec* exec, bool pushContext)
{
    if (id < 0 || id >= the_numb || the_functions[id].f_routine == nullptr) {
        // The refused call's arguments are its own to release, as a call that ran.
        if (exec->pBP - sp >= int64_t(argc) * 16) ReleaseArguments(sp, argc);
        VMError(exec, "Damaged bytecode in %s: no built-in function %d", CallCodeName(exec), id);
        return sp;
    }
    if (!VMHasStack(exec, sp, int64_t(argc) * 16)) return sp;
    RValue result;
    // Starting from undefined gives a routine that sets nothing a defined result, and lets the
    // catch block free the result however far the routine got.
    SetUndefined(&result);
    if (g_bProfile) ProfilerPush(PROFILE_BUILTIN, id);
    {
        RunningFunction running(&the_functions[id]);
        SQFStackTrace frame(the_functions[id].f_name, -1);
        // DoCallLibrary asks for a context, DoCall does not. The answer is kept in a local so that
        // the pop matches the push even if the collection flag changes during the call.
        const bool context = pushContext && g_fGarbageCollection;
        if (context) PushContextStack(nullptr);
        try {
            CallRow(the_functions[id], result, AsInstance(exec->pSelf), AsInstance(exec->pOther), argc, AsValue(sp));
        } catch (...) {
            if (context) PopContextStack();
            FREE_RValue(&result);
            ReleaseArguments(sp, argc);
            // The routine may have started a run of its own, so the global is pointed back at this
            // one before the exception travels on.
            g_pCurrentExec = exec;
            if (g_bProfile) ProfilerPop();
            throw;
        }
        if (context) PopContextStack();
    }
    g_pCurrentExec = exec;
    if (g_bProfile) ProfilerPop();
    // A throw leaves the call here: the arguments are still ours to release.
    if (g_fDoExceptionUnwind) {
        FREE_RValue(&result);
        ReleaseArguments(sp, argc);
        return sp;
    }
    return ReplaceArguments(sp, argc, 0, result);
}

// Moves argc entries at sp down so that n slots follow, the new ones undefined.
uint8_t* PadArguments(uint8_t* sp, int argc, int n)
{
    // With argc 1 and n 3, entry 0 moves down 32 bytes and slots 1 and 2 become undefined. The old
    // and new ranges can overlap (argc 3, n 4), hence memmove. Values change place without a
    // reference change, and the old bits are overwritten, not freed. The caller must have made
    // room below sp and must pass n no smaller than argc.
    const int64_t extra = int64_t(n - argc) * 16;
    memmove(sp - extra, sp, size_t(argc) * 16);
    sp -= extra;
    for (int i = argc; i < n; ++i) SetUndefined(AsValue(sp + 16 * i));
    return sp;
}

uint8_t* PushUndefined(uint8_t* sp)
{
    sp -= 16;
    SetUndefined(AsValue(sp));
    return sp;
}

}  // namespace

uint8_t* DoCallLibrary(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    // The low 16 bits of the word hold the argument count. Conversion picks this handler for any
    // operand id below 100000, negative ones included, so the range check is left to CallBuiltin.
    return CallBuiltin(LoadAs<int32_t>(operand), int(word & 0xFFFF), sp, exec, true);
}

uint8_t* DoCallTWS(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    // HandlerFor sends ids 100000 to 500000 here, except 499999, so the script index is id -
    // 100000: 100007 calls script 7.
    const int32_t id = LoadAs<int32_t>(operand);
    return DoCallScript(Script_Data(id - 100000), int(word & 0xFFFF), sp, exec, nullptr);
}

// Enters a script without running it: the caller's state is saved in a frame header under the
// arguments and exec is pointed at the script's first instruction, where the interpreter carries
// on. PerformReturn takes the frame down again. A call that cannot be entered leaves what a
// finished one would, the arguments gone and one undefined value in their place.
uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, QFObjectBase* locals)
{
    if (!VMHasStack(exec, sp, int64_t(argc) * 16)) return sp;
    auto dropArguments = [&]() {
        for (int i = 0; i < argc; ++i) FREE_RValue(AsValue(sp + 16 * i));
        return PushUndefined(sp + 16 * argc);
    };
    if (script == nullptr) {
        VMError(exec, "call to non-existent script\n");
        return dropArguments();
    }
    CCode* code = script->s_code;
    // A script with no bytecode quietly yields undefined, whereas a null script is reported first.
    if (code == nullptr || code->i_pVM == nullptr) return dropArguments();
    const char* why = nullptr;
    // This must come before the buffer's handlers and index map are read below, since it is what
    // builds them. It also makes sure the entry offset has an instruction index.
    if (!code->i_pVM->prepareEntry(code->i_compiled, &why)) {
        VMError(exec, "Damaged bytecode in %s: %s", code->i_pName != nullptr ? code->i_pName : "<unnamed code>", why);
        return dropArguments();
    }
    if (g_fVMTrace) dbg_csol->Output("script call = %s\n", script->s_name != nullptr ? script->s_name : "");
    if ((code->i_flags & CODE_FLAG_CONSTRUCTOR) != 0 && g_QFCConstructorCalledFromNew <= 0)
        QFError("calling a constructor directly - constructors should only be called using new");

    // Missing arguments are filled up and surplus ones kept: 3 declared and 1 passed gives 3, 1
    // declared and 4 passed gives 4.
    const int n = code->i_args > argc ? code->i_args : argc;
    // Bytes the push takes below sp: the padding, the header and a margin. The test asks for a
    // second margin on top, so the script starts with some room of its own.
    const int64_t need = int64_t(n - argc) * 16 + int64_t(sizeof(VMFrameHeader)) + VM_STACK_MARGIN;
    if (sp - exec->pStack < need + VM_STACK_MARGIN) {
        const int64_t amount = need > VM_STACK_SIZE ? need + VM_STACK_SIZE : VM_STACK_SIZE;
        // The stack block may move here, so sp is taken from the return value, and the addresses
        // used below are worked out after this point.
        sp = CheckForStackResize(sp, exec, int(amount));
    }
    const int32_t entry = code->i_compiled;
    if (n > argc) sp = PadArguments(sp, argc, n);
    if (g_fVMDebug && code->i_str != nullptr) dbg_csol->Output("%s", code->i_str);

    // Upper end of the stack block. The base and argument pointers are saved as distances from it,
    // because a raw address would go stale if a later call moved the stack.
    uint8_t* top = exec->pStack + exec->stackSize;
    auto* header = reinterpret_cast<VMFrameHeader*>(sp - sizeof(VMFrameHeader));
    // The stack grows down, so a new header must lie at or under the current frame's base.
    // Anything else means the stack is already corrupt, and the process stops before more is
    // overwritten.
    if (reinterpret_cast<uint8_t*>(header) > exec->pBP) {
        dbg_csol->Output("pSP <= pVMExec->pBP\n");
        abort();
    }
    header->marker = VM_FRAME_MARKER;
    header->offs = exec->offs;
    header->argCount = g_ArgumentCount;
    header->bpDistance = exec->pBP != nullptr ? int32_t(top - exec->pBP) : -1;
    header->localsSupplied = exec->localsSupplied;
    header->argDistance = int32_t(top - reinterpret_cast<uint8_t*>(Argument));
    // The caller's self and other are saved as they stand now; CallValue relies on this and
    // installs the method's own pair after the push.
    header->pSelf = exec->pSelf;
    header->pOther = exec->pOther;
    header->pCCode = exec->pCCode;
    header->pBuffer = exec->pBuffer;
    header->pDebugInfo = exec->pDebugInfo;
    header->pScript = exec->pScript;
    header->pName = exec->pName;
    header->pTry = nullptr;
    header->pLocals = exec->pLocals;

    VMBuffer* buffer = code->i_pVM;
    exec->offs = entry;
    exec->pCCode = code;
    exec->pBuffer = buffer;
    exec->pCode = buffer->m_pBuffer;
    exec->bufferSize = buffer->m_size;
    exec->pDebugInfo = code->i_pVMDebugInfo;
    exec->pScript = code->i_pDebugStr;
    exec->pName = code->i_pName;
    exec->pBP = reinterpret_cast<uint8_t*>(header);
    exec->pArgs = AsValue(sp);
    exec->argCount = n;
    exec->pHandlers = buffer->m_pConvertedBuffer;
    exec->pJumps = buffer->m_pJumpBuffer;
    // Turns a byte offset into an instruction index. If the code opens with a word and an 8-byte
    // operand, then a plain word, offset 12 is map slot 3 and index 1, and offset 16 is slot 4 and
    // index 2.
    exec->handlerIndex = exec->pJumps[entry >> 2];
    Argument = AsValue(sp);
    g_ArgumentCount = n;
    // Taken from the caller's self, which the push itself leaves unchanged.
    g_CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);

    if ((code->i_flags & CODE_FLAG_NO_LOCALS) != 0) {
        // localsSupplied is 1 where the locals came from the caller or the code is flagged to have
        // none, and 0 where this push allocated them or there are none to hold.
        exec->pLocals = nullptr;
        exec->localsSupplied = 1;
    } else if (locals != nullptr) {
        exec->pLocals = locals;
        exec->localsSupplied = 1;
    } else if (code->i_locals >= 1) {
        exec->pLocals = QFAllocLocalStackNew(code->i_locals);
        exec->localsSupplied = 0;
    } else {
        exec->pLocals = nullptr;
        exec->localsSupplied = 0;
    }
    // Counts the script frames within this run. DoRet and DoExit take 0 to mean the run's
    // outermost code, which has no frame to unwind.
    ++exec->retCount;
    if (g_bProfile) ProfilerPush(PROFILE_CODE, code->i_CodeIndex);
    // The header's address is both the new base and the new stack top, so the script begins with
    // an empty stack, as prepareEntry checked it.
    return reinterpret_cast<uint8_t*>(header);
}

// ---------------------------------------------------------------- DoCall

namespace {

bool IsCallNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL; }

constexpr int32_t kScriptRefType = 0x1000005;

// R(receiver) of a method call; *other: the receiver is of none of the listed kinds.
QFObjectBase* ReceiverObject(VMExec* exec, const RValue& receiver, bool* otherKind, bool native)
{
    *otherKind = false;
    // A numeric receiver stands for the current self. A boolean is not in this list and counts as
    // another kind.
    const uint32_t k = receiver.Kind();
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) return exec->pSelf;
    if (k == VALUE_PTR || k == VALUE_OBJECT) return static_cast<QFObjectBase*>(receiver.ptr);
    if (k == VALUE_REF) {
        CInstance* inst = QFTWS_GetObject(AsInstance(exec->pSelf), AsInstance(exec->pOther), receiver.v32);
        if (inst != nullptr) return reinterpret_cast<QFObjectBase*>(inst);
        // A reference that finds no instance is an error for a native method, while a bytecode
        // method falls back on the caller's self.
        if (native) {
            QFError("Unable to get object for index %d\n", receiver.v32);
            return nullptr;
        }
        return exec->pSelf;
    }
    *otherKind = true;
    // With the flag set, a native method gets the caller's self and a bytecode method gets null;
    // the callers read the flag to choose other.
    return native ? exec->pSelf : nullptr;
}

// Calls a method value. The stack holds the function at sp, the receiver at sp + 16 and the
// arguments from sp + 32. Numbers and script references are first made into a method; bytecode is
// then entered through DoCallScript, and other methods are called at once through
// Call_ScriptRef_Direct.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const int argc = int(word & 0xFFFF);
    if (!VMHasStack(exec, sp, 32 + int64_t(argc) * 16)) return sp;
    // Both entries are lifted out bit for bit, so from here the locals stand for them and the
    // stack slots must not be released as well.
    RValue function = *AsValue(sp);
    RValue receiver = *AsValue(sp + 16);
    uint8_t* args = sp + 32;
    bool wasMethod = function.Kind() == VALUE_OBJECT;
    auto finish = [&](uint8_t* at) {
        FREE_RValue(&receiver);
        return at;
    };

    // In a reference the upper 32 bits hold the type and the lower 32 the index.
    if (IsCallNumberKind(function.Kind()) || (function.Kind() == VALUE_REF && int32_t(uint64_t(function.v64) >> 32) == kScriptRefType)) {
        const int64_t n = function.Kind() == VALUE_REF ? function.v32 : INT64_RValue(&function);
        if (!Function_IsValidId(n)) {
            // Where the report returns, the number is still no method: the target check below reports it too.
            QFError("attempting to call invalid function with script index %d", int(n));
        } else {
            RValue methodArgs[2];
            SetUndefined(&methodArgs[0]);
            SetReal(&methodArgs[1], double(n));
            RValue made;
            SetUndefined(&made);
            F_Method(made, AsInstance(exec->pSelf), AsInstance(exec->pOther), 2, methodArgs);
            function = made;
            wasMethod = false;
        }
    }
    if (function.Kind() != VALUE_OBJECT || function.pObj == nullptr || function.pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        // Read before the release below, which may change the kind. The stack is put in order
        // first and the error raised last, so it is balanced if the throw returns.
        const bool unset = function.Kind() == VALUE_UNSET;
        FREE_RValue(&function);
        for (int i = 0; i < argc; ++i) FREE_RValue(AsValue(args + 16 * i));
        uint8_t* at = finish(PushUndefined(args + 16 * argc));
        if (unset) JSThrowReferenceError("Invalid callv target");
        else if (!g_fJSIgnoreBadRefs) JSThrowTypeError("Invalid callv target #2");
        return at;
    }
    auto* method = static_cast<CScriptRef*>(function.pObj);
    // The strict rule covers a method that was an object on the stack, not one just made from a
    // number.
    const bool strict = g_strictMethodOther == 1 && wasMethod;
    const bool bound = method->m_boundThis.Kind() == VALUE_OBJECT && method->m_boundThis.pObj != nullptr;
    CScript* script = method->m_callScript;
    if (script != nullptr && script->s_code != nullptr && script->s_code->i_pVM != nullptr) {
        CCode* code = script->s_code;
        QFObjectBase* locals = nullptr;
        if ((code->i_flags & CODE_FLAG_NO_LOCALS) == 0 && code->i_locals >= 1) {
            // Allocated here and not in DoCallScript because the method may carry a tag object,
            // which has to be linked behind the locals before the script starts.
            locals = QFAllocLocalStackNew(code->i_locals);
            if (locals != nullptr && method->m_tag.Kind() == VALUE_OBJECT && method->m_tag.pObj != nullptr) {
                locals->m_pPrevObject = method->m_tag.pObj;
                DeterminePotentialRoot(locals, method->m_tag.pObj);
            }
        }
        int n = argc;
        RValue length;
        JS_GetProperty(method, &length, "length");
        if (IsCallNumberKind(length.Kind())) {
            // A "length" of 5 with 2 arguments passed pads to 5; one of 9000 exceeds 8191 and is
            // ignored.
            const int64_t declared = INT64_RValue(&length);
            // Only a count a code entry could declare (13 bits) pads the call: a larger
            // "length", which a script can set, would grow the stack by that many values.
            if (declared > n && declared <= 0x1FFF) n = int(declared);
        }
        bool otherKind = false;
        QFObjectBase* newSelf;
        QFObjectBase* newOther;
        // The receiver is resolved while exec still holds the caller's self and other. A bound
        // method takes its self from the binding, and the receiver then matters only as a strict
        // call's other.
        if (bound) {
            newSelf = method->m_boundThis.pObj;
            QFObjectBase* r = ReceiverObject(exec, receiver, &otherKind, false);
            newOther = strict ? (otherKind ? exec->pOther : r) : exec->pOther;
        } else {
            newSelf = ReceiverObject(exec, receiver, &otherKind, false);
            newOther = strict ? exec->pSelf : exec->pOther;
        }
        FREE_RValue(&receiver);
        uint8_t* at = args;
        if (n > argc) {
            if (at - exec->pStack < int64_t(n - argc) * 16 + 2 * VM_STACK_MARGIN) {
                // Kept as a distance from the upper end so that the position can be found again
                // after the block moves.
                const int64_t off = exec->pStack + exec->stackSize - at;
                CheckForStackResize(exec->pStack, exec, int(int64_t(n - argc) * 16 + VM_STACK_SIZE));
                at = exec->pStack + exec->stackSize - off;
            }
            at = PadArguments(at, argc, n);
        }
        // The padded count n is passed as argc, so DoCallScript adds more only if the code
        // declares more still.
        at = DoCallScript(script, n, at, exec, locals);
        if (locals != nullptr) {
            // Clearing the mark makes the frame treat these locals like ones it allocated itself,
            // unless the code is flagged to keep them.
            if (exec->pLocals == locals && (code->i_flags & CODE_FLAG_KEEP_LOCALS) == 0) exec->localsSupplied = 0;
        }
        // The owner stamp stays the caller's self, as the frame push left it.
        exec->pSelf = newSelf;
        exec->pOther = newOther;
        return at;
    }

    // A native method: a built-in, a compiled function or an extension function.
    if (script == nullptr && method->m_callCpp == nullptr && method->m_callCompiled == nullptr && method->m_tagIndex < 0) {
        FREE_RValue(&function);
        for (int i = 0; i < argc; ++i) FREE_RValue(AsValue(args + 16 * i));
        uint8_t* at = finish(PushUndefined(args + 16 * argc));
        JSThrowTypeError("Invalid callv target #1");
        return at;
    }
    bool otherKind = false;
    QFObjectBase* newSelf;
    // A native method sees the caller as other. If the receiver is of another kind, self is the
    // caller already and other stays the caller's other.
    QFObjectBase* newOther = exec->pSelf;
    if (bound) {
        newSelf = method->m_boundThis.pObj;
    } else {
        newSelf = ReceiverObject(exec, receiver, &otherKind, true);
        if (otherKind) newOther = exec->pOther;
    }
    RValue result;
    SetUndefined(&result);
    const bool context = g_fGarbageCollection != 0;
    if (context) PushContextStack(nullptr);
    try {
        Call_ScriptRef_Direct(AsInstance(newSelf), AsInstance(newOther), &result, method, argc, AsValue(args));
    } catch (...) {
        if (context) PopContextStack();
        FREE_RValue(&result);
        FREE_RValue(&receiver);
        ReleaseArguments(args, argc);
        g_pCurrentExec = exec;
        throw;
    }
    if (context) PopContextStack();
    g_pCurrentExec = exec;
    FREE_RValue(&receiver);
    if (g_fDoExceptionUnwind) {
        FREE_RValue(&result);
        ReleaseArguments(args, argc);
        return sp;
    }
    // Counting from args drops the function and receiver entries too: with argc 2, 64 bytes of
    // stack shrink to the 16 of the result.
    return ReplaceArguments(args, argc, 0, result);
}

}  // namespace

// Sorts calls by operand type and id: 100000 to 500000 are scripts, with 499999 taking the script
// id from the stack; higher ids are extension functions and lower ones built-ins. Conversion sends
// most constant ids straight to DoCallLibrary or DoCallTWS, but the same ranges are honoured here.
uint8_t* DoCall(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec)
{
    const uint32_t t = VMType1(word);
    if (t == eVMT_Variable) return CallValue(word, sp, exec);
    if (t != eVMT_Int || (word & VM_OPERAND_FLAG) == 0) {
        VMError(exec, "DoCall :: Execution Engine type error");
        return sp;
    }
    int argc = int(word & 0xFFFF);
    const int32_t id = LoadAs<int32_t>(operand);
    if (id >= 100000 && id <= 500000) {
        if (id != 499999) return DoCallScript(Script_Data(id - 100000), argc, sp, exec, nullptr);
        if (argc < 1 || !VMHasStack(exec, sp, 16)) {
            VMError(exec, "call to non-existent script\n");
            return sp;
        }
        // The id is the first of the argc entries: argc 3 with 100012 on top calls script 12 with
        // the 2 that remain.
        const int32_t scriptId = INT32_RValue(AsValue(sp));
        sp += 16;
        --argc;
        // Widened to 64 bits because a very low id minus 100000 would overflow 32.
        const int64_t index = int64_t(scriptId) - 100000;   // an id below the scripts' range names none
        return DoCallScript(index >= 0 && index <= INT32_MAX ? Script_Data(int(index)) : nullptr, argc, sp, exec, nullptr);
    }
    if (id > 500000) {
        if (!VMHasStack(exec, sp, int64_t(argc) * 16)) return sp;
        // One spare element keeps data() usable when argc is 0 and leaves a null after the last
        // argument.
        std::vector<QFRValue*> pointers(size_t(argc) + 1);
        for (int i = 0; i < argc; ++i) pointers[size_t(i)] = static_cast<QFRValue*>(AsValue(sp + 16 * i));
        QFRValue result;
        QFTWS_CallExtensionFunction(AsInstance(exec->pSelf), AsInstance(exec->pOther), result, argc, id, pointers.data());
        g_pCurrentExec = exec;
        // The stack takes over the value's bits, so result is blanked to keep it from releasing
        // them when it goes out of scope.
        RValue raw = result;
        SetUndefined(&result);
        return PushResult(sp, argc, 0, raw);
    }
    return CallBuiltin(id, argc, sp, exec, false);
}

// ---------------------------------------------------------------- returns and branches

namespace {

void EndCode(VMExec* exec)
{
    // Moves the run past its last instruction. The map's final slot holds the instruction count,
    // which is the index of the null that ends the handler array.
    exec->offs = exec->bufferSize;
    exec->handlerIndex = exec->pJumps != nullptr ? exec->pJumps[exec->bufferSize >> 2] : 0;
}

}  // namespace

// Returns a value. In the run's outermost code the value stays on the stack as the result;
// otherwise the frame is unwound and the value placed where the caller expects its call's result.
uint8_t* DoRet(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    ++g_retCount;
    if (exec->retCount == 0) {
        EndCode(exec);
        // An undefined return hands undefined over here too: the entry below need not be
        // a value, and the run's end would take it for the result.
        if (VMType1(word) == eVMT_Undefined) sp = PushUndefined(sp);
        return sp;
    }
    int width;
    switch (VMType1(word)) {
    case eVMT_Double:
    case eVMT_Long:
    case eVMT_String: width = 8; break;
    case eVMT_Float:
    case eVMT_Int:
    case eVMT_Bool: width = 4; break;
    case eVMT_Variable: width = 16; break;
    case eVMT_Undefined: sp = PushUndefined(sp); width = 16; break;
    default: width = 0; break;
    }
    if (!VMHasStack(exec, sp, width)) return sp;
    // The value is saved before the frame is taken down, because its slot belongs to that frame.
    // Its bits move on with their ownership, and the true below, where DoExit passes false, is for
    // this entry.
    uint8_t entry[16] = {};
    memcpy(entry, sp, size_t(width));
    VMReleaseFrameEntries(exec, sp, true);
    --g_retCount;   // PerformReturn counts this return
    uint8_t* past = PerformReturn(sp, exec);
    uint8_t* at = past - 16;
    memcpy(at, entry, size_t(width));
    return at;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, uint8_t*, VMExec* exec)
{
    if (exec->retCount == 0) {
        EndCode(exec);
        return sp;
    }
    VMReleaseFrameEntries(exec, sp, false);
    // A script left by exit still owes its caller a result, so undefined is pushed to keep the
    // stack balanced.
    return PushUndefined(PerformReturn(sp, exec));
}

namespace {

int32_t BranchTarget(uint32_t word, const VMExec* exec)
{
    // The low 23 bits are a signed count of words; shifting up and back extends the sign, so
    // 0x7FFFFF becomes -1. exec->offs is already past the branch word, hence the 4 taken off: a
    // branch at 100 with count 3 goes to 112, with -1 to 96.
    const int32_t words = int32_t(word << 9) >> 9;
    return exec->offs - 4 + 4 * words;
}

}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    VMJumpTo(exec, BranchTarget(word, exec));
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    if (!VMHasStack(exec, sp, 4)) return sp;
    if (LoadAs<int32_t>(sp) != 0) VMJumpTo(exec, BranchTarget(word, exec));
    // The 4-byte condition is popped whether or not the branch is taken.
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    if (!VMHasStack(exec, sp, 4)) return sp;
    if (LoadAs<int32_t>(sp) == 0) VMJumpTo(exec, BranchTarget(word, exec));
    return sp + 4;
}

// ---------------------------------------------------------------- DoDup

uint8_t* DoDup(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    // The whole byte is compared, so a word with a second type set matches no case and leaves the
    // stack as it is.
    const uint32_t type = (word >> 16) & 0xFF;
    if ((word & 0x8000u) == 0) {
        // The count is stored less one: 0 duplicates one entry, and 1 with variables duplicates
        // two, 32 bytes.
        const int n = int(word & 0x7FFF) + 1;
        int width;
        switch (type) {
        case eVMT_Double:
        case eVMT_Long:
        case eVMT_String: width = 8; break;
        case eVMT_Variable: width = 16; break;
        case eVMT_Float:
        case eVMT_Int:
        case eVMT_Bool: width = 4; break;
        default: return sp;
        }
        const int64_t bytes = int64_t(n) * width;
        if (!VMHasStack(exec, sp, bytes)) return sp;
        if (sp - exec->pStack < bytes + VM_STACK_MARGIN) sp = CheckForStackResize(sp, exec, int(bytes + VM_STACK_SIZE));
        // Read after the resize, which may have moved the stack.
        uint8_t* src = sp;
        sp -= bytes;
        memcpy(sp, src, size_t(bytes));
        if (type == eVMT_Variable) {
            for (int i = 0; i < n; ++i) {
                RValue* v = AsValue(sp + 16 * i);
                // The block copy made a second set of bits with no reference behind it. The slot
                // is set to undefined first so that COPY_RValue does not release the original's
                // value as old contents.
                const RValue copy = *v;
                SetUndefined(v);
                COPY_RValue(v, &copy);
            }
        } else if (type == eVMT_String) {
            for (int i = 0; i < n; ++i) {
                RefString* s = LoadAs<RefString*>(sp + 8 * i);
                // Each duplicate gets a RefString of its own, so the two entries can be released
                // separately; a null entry stays null.
                StoreAs<RefString*>(sp + 8 * i, s != nullptr ? new RefString(s->m_thing != nullptr ? s->m_thing : "") : nullptr);
            }
        }
        return sp;
    }
    // Swap mode moves the top group of entries under the next group. For variables with a 1 and b
    // 2, the top 16 bytes go beneath the following 32. The undefined type swaps the roles of a and
    // b. Entries only change place, so no references are touched.
    const int a = int(word & 0x7FF), b = int((word >> 11) & 0xF);
    int width;
    int moved, under;
    switch (type) {
    case eVMT_Int: width = 4; moved = a; under = b; break;
    case eVMT_Variable: width = 16; moved = a; under = b; break;
    case eVMT_Undefined: width = 16; moved = b; under = a; break;
    case eVMT_Double:
    case eVMT_Float:
    case eVMT_Long:
    case eVMT_Bool:
    case eVMT_String: QFError("Argument type %d currently unhandled by DoDup swap mode", int(type)); return sp;
    default: return sp;
    }
    const int64_t top = int64_t(moved) * width, below = int64_t(under) * width;
    if (!VMHasStack(exec, sp, top + below)) return sp;
    if (top == 0 || below == 0) return sp;   // nothing moves
    std::vector<uint8_t> saved(sp, sp + top);
    memmove(sp, sp + top, size_t(below));
    memcpy(sp + below, saved.data(), size_t(top));
    return sp;
}

// ---------------------------------------------------------------- environments

namespace {

uint8_t* PushPlain(uint8_t* sp, QFObjectBase* self, QFObjectBase* other)
{
    // A plain record is a zero head, then other, then self. Each with-record ends in that same
    // pair, which lets DoPopEnv restore it from the record's end whatever comes before.
    sp -= VM_WITH_PLAIN;
    StoreAs<int64_t>(sp, 0);
    StoreAs<QFObjectBase*>(sp + 8, other);
    StoreAs<QFObjectBase*>(sp + 16, self);
    return sp;
}

int32_t EnvTarget(uint32_t word, const VMExec* exec) { return exec->offs - 4 + 4 * (int32_t(word << 9) >> 9); }

}  // namespace

// Opens a with-block: pops the target, pushes a record of the current self and other, and switches
// both for the body. With nothing to visit it still pushes a plain record and jumps, so that
// DoPopEnv has one to undo.
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    QFObjectBase* const self = exec->pSelf;
    QFObjectBase* const other = exec->pOther;
    auto skip = [&](uint8_t* at) {
        VMJumpTo(exec, EnvTarget(word, exec));
        return at;
    };
    // Bit 23 lies just above the displacement bits. This form releases the object on the stack and
    // simply exchanges self and other.
    if (word & 0x00800000u) {
        if (!VMHasStack(exec, sp, 16)) return sp;
        RValue* v = AsValue(sp);
        if (v->Kind() != VALUE_OBJECT) {
            VMError(exec, "FOo");
            return sp;
        }
        FREE_RValue(v);
        sp = PushPlain(sp + 16, self, other);
        exec->pSelf = other;
        exec->pOther = self;
        return sp;
    }
    if (!VMHasStack(exec, sp, 4)) return sp;
    int32_t target = LoadAs<int32_t>(sp);
    sp += 4;
    // A target of -9 says a 16-byte value follows on the stack. The bytecode check noted whether
    // this instruction expects one; a mismatch would leave the stack 16 bytes off from the layout
    // that was checked.
    if ((target == -9) != ((VMInstructionFlags(exec) & VM_VERIFY_ENV_VALUE) != 0)) {
        VMError(exec, "Damaged bytecode in %s at offset %d: a with-target the code does not prepare for",
                exec->pName ? exec->pName : "", exec->prevoffs);
        return sp;
    }
    if (target == -9) {
        if (!VMHasStack(exec, sp, 16)) return sp;
        RValue value = *AsValue(sp);
        sp += 16;
        const uint32_t k = value.Kind();
        if (k == VALUE_UNDEFINED) return skip(PushPlain(sp, self, other));
        if (k == VALUE_OBJECT && value.pObj != nullptr) {
            sp = PushPlain(sp, self, other);
            exec->pSelf = value.pObj;
            exec->pOther = self;
            return sp;
        }
        if (k == VALUE_REAL || k == VALUE_STRING || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF) {
            // Numbers, strings and references are turned into an integer and go through the same
            // cases as a plain target: a real -2 selects other.
            target = INT32_RValue(&value);
            FREE_RValue(&value);
        } else {
            FREE_RValue(&value);
            QFError("invalid with reference");
            return skip(PushPlain(sp, self, other));
        }
    }
    if (target == -5) {
        VMError(exec, "Cannot use global in with statement");
        return sp;
    }
    if (target == -7) {
        VMError(exec, "Cannot use local in with statement");
        return sp;
    }
    // Self stays and also becomes other for the length of the body.
    if (target == -1 || target == -6) {
        sp = PushPlain(sp, self, other);
        exec->pOther = self;
        return sp;
    }
    if (target == -2) {
        sp = PushPlain(sp, self, other);
        exec->pSelf = other;
        exec->pOther = self;
        return sp;
    }
    if (target < 0 && target != -3) return skip(PushPlain(sp, self, other));

    // Object indexes, instance ids and all: the compiled iterator collects them.
    SWithIterator it{};
    // Copies are passed to the iterator so that exec keeps its own self and other until the number
    // of targets is known.
    QFObjectBase* s = self;
    QFObjectBase* o = other;
    QFRValue number;
    SetReal(&number, double(target));
    const int count = QFTWS_NewWithIterator(&it, &s, &o, number);
    if (count <= 0) {
        if (it.pIterArray != nullptr) MemoryManager::Free(it.pIterArray);
        return skip(PushPlain(sp, self, other));
    }
    // Room is made for the largest record before any of the three layouts is written.
    if (sp - exec->pStack < VM_WITH_ARRAY + VM_STACK_MARGIN) sp = CheckForStackResize(sp, exec, VM_STACK_SIZE);
    exec->pOther = self;
    if (count == 1) {
        MemoryManager::Free(it.pIterArray);
        exec->pSelf = s;
        return PushPlain(sp, self, other);
    }
    // Two targets need no array on the stack: the body runs for pIterArray[1] first, while s waits
    // as a non-zero head above a plain record.
    if (count == 2) {
        QFObjectBase* first = it.pIterArray[1];
        MemoryManager::Free(it.pIterArray);
        sp = PushPlain(sp, self, other);
        sp -= 8;
        StoreAs<QFObjectBase*>(sp, s);
        exec->pSelf = first;
        return sp;
    }
    sp -= VM_WITH_ARRAY;
    StoreAs<int64_t>(sp, -1);
    // The cursor starts one past the last entry, because DoPopEnv steps it down before reading.
    // The record now owns the array, and DoPopEnv frees it.
    StoreAs<QFObjectBase**>(sp + 8, it.pIterArray + count);
    StoreAs<QFObjectBase**>(sp + 16, it.pIterArray);
    StoreAs<QFObjectBase*>(sp + 24, other);
    StoreAs<QFObjectBase*>(sp + 32, self);
    exec->pSelf = s;
    return sp;
}

// Ends one pass of a with-block. The head tells the record apart: 0 is plain, -1 an array still
// being walked, anything else the one target left. While targets remain it sets self and jumps
// back to the body; otherwise it restores the saved pair and drops the record.
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, uint8_t*, VMExec* exec)
{
    if (!VMHasStack(exec, sp, VM_WITH_PLAIN)) return sp;
    const int64_t head = LoadAs<int64_t>(sp);
    const int size = VMWithRecordBytes(sp);
    if (!VMHasStack(exec, sp, size)) return sp;
    auto restore = [&]() {
        exec->pOther = LoadAs<QFObjectBase*>(sp + size - 16);
        exec->pSelf = LoadAs<QFObjectBase*>(sp + size - 8);
        return sp + size;
    };
    // This form leaves the block early: targets not yet visited are skipped, and the array, if
    // there is one, is freed here.
    if (((word >> 16) & 0xFF) == 0xF0) {
        if (head == -1) MemoryManager::Free(LoadAs<QFObjectBase**>(sp + 16));
        return restore();
    }
    if (head == -1) {
        QFObjectBase** cursor = LoadAs<QFObjectBase**>(sp + 8);
        QFObjectBase** array = LoadAs<QFObjectBase**>(sp + 16);
        if (cursor > array) {
            --cursor;
            QFObjectBase* next = *cursor;
            // A null entry ends the walk just as reaching the start of the array does; both fall
            // through to the release below.
            if (next != nullptr) {
                StoreAs<QFObjectBase**>(sp + 8, cursor);
                exec->pSelf = next;
                VMJumpTo(exec, EnvTarget(word, exec));
                return sp;
            }
        }
        MemoryManager::Free(array);
        return restore();
    }
    if (head != 0) {
        // Dropping the 8-byte head uncovers the plain record beneath it, so the next pass finds a
        // zero head and restores.
        exec->pSelf = reinterpret_cast<QFObjectBase*>(head);
        VMJumpTo(exec, EnvTarget(word, exec));
        return sp + 8;   // now a plain record
    }
    return restore();
}
