// The interpreter's runs: VM::Exec, the release dispatch loop, the value stack and
// its growth, frame returns, the interpreter's error routine and the source-line
// lookup. Instruction handlers live in vm_operators.cpp, vm_access.cpp and
// vm_calls.cpp; the debug loop and breakpoints in vm_debug.cpp; the try records
// and the handler search with the other throws (core/js_errors.cpp).
#include "script/vm_exec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exception_state.h"
#include "core/gc.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/profiler_hooks.h"
#include "core/tw_assert.h"
#include "core/utf8.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/js_errors.h"
#include "script/script_arguments.h"
#include "script/script_exception.h"
#include "script/vm_try.h"
#include "script/vm_verify.h"

int32_t g_execCount = 0;
int32_t g_retCount = 0;
bool g_fVMTrace = false;
bool g_fDoWallpaper = false;
void* g_pServer = nullptr;
QFObjectBase* g_pSavedArraySetContainer = nullptr;

VMHandler g_instructions[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop, DoDup, DoConv,
    DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub, DoAnd, DoOr,
    DoXor, DoNeg, DoNot, DoShl, DoShr, DoSet, DoBranch, DoBranchTrue,
    DoBranchFalse, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};

const VMVerifyInfo* VMVerifyInfoAt(const VMExec& exec, int32_t offs)
{
    if (exec.pBuffer == nullptr || exec.pBuffer->m_pVerify == nullptr || offs < 0 || offs >= exec.bufferSize) return nullptr;
    const int32_t index = exec.pJumps[offs >> 2];
    return index < 0 ? nullptr : &exec.pBuffer->m_pVerify[index];
}

namespace {

const char* CodeName(const VMExec* exec)
{
    return exec != nullptr && exec->pName != nullptr ? exec->pName : "<unnamed code>";
}

uint8_t* StackTop(const VMExec& exec) { return exec.pStack + exec.stackSize; }

// Where the entries begin that the instruction at offs, stopped part-way with its
// stack top at pInstrSP, cannot have touched (those below its operands), with their
// kinds in *node; null when that is not known.
uint8_t* UntouchedEntries(const VMExec& exec, int32_t offs, uint32_t* node)
{
    const VMVerifyInfo* info = VMVerifyInfoAt(exec, offs);
    if (info == nullptr || exec.pStack == nullptr || exec.pInstrSP == nullptr) return nullptr;
    int64_t skip = 0;
    if (!VMVerifyUntouched(exec.pBuffer, info->entryNode, info->afterNode, node, &skip)) return nullptr;
    if (exec.pInstrSP < exec.pStack || exec.pBP - exec.pInstrSP < skip) return nullptr;
    return exec.pInstrSP + skip;
}

// Releases what the current frame holds from below the operands of the instruction
// that stopped part-way at offs up to end (its header by default): the operands are
// the instruction's own business.
void ReleaseStopped(VMExec& exec, int32_t offs, const uint8_t* end = nullptr)
{
    uint32_t node = 0;
    if (uint8_t* from = UntouchedEntries(exec, offs, &node))
        VMVerifyRelease(exec.pBuffer, node, from, end != nullptr ? end : exec.pBP);
}

// A run starts on a pool block; a grown stack and a long argument list take a heap
// block, even one of the pool's size.
uint8_t* AllocStackBlock(int32_t bytes, bool pooled, bool* heap)
{
    if (pooled && !MemoryManager::ms_SystemAlloc) {
        if (void* block = stackPages.Alloc(false)) {
            *heap = false;
            return static_cast<uint8_t*>(block);
        }
    }
    *heap = true;
    return static_cast<uint8_t*>(MemoryManager::Alloc(size_t(bytes), __FILE__, __LINE__, false));
}

void FreeStackBlock(uint8_t* block, bool heap)
{
    if (block == nullptr) return;
    if (heap) MemoryManager::Free(block);
    else stackPages.Free(block);
}

void FreeLocals(VMExec& exec)
{
    if (exec.localsSupplied == 0 && exec.pLocals != nullptr) {
        RemoveGCRoot(exec.pLocals);
        QFObjectBase::Free(exec.pLocals, false);
    }
    exec.pLocals = nullptr;
}

// Moves the run past the handler search's catch: the stack receives the thrown value.
uint8_t* ResumeAtCatch(VMExec& exec)
{
    // What the try block pushed since the hook goes with the throw.
    ReleaseStopped(exec, exec.prevoffs, g_pExceptionSP);
    uint8_t* sp = g_pExceptionSP - sizeof(RValue);
    RValue* slot = reinterpret_cast<RValue*>(sp);
    SetUndefined(slot);
    // The stack's copy holds its own reference: the catch code releases it when it
    // stores or drops the value, while g_exceptionVar keeps its own.
    COPY_RValue(slot, &g_exceptionVar);
    g_fDoExceptionUnwind = false;
    g_ArgumentCount = g_caughtArgCount;
    Argument = g_caughtArg;
    exec.argCount = g_caughtArgCount;
    exec.pArgs = g_caughtArg;
    g_caughtExec = nullptr;
    return sp;
}

// The loop proper; returns when the code ends or an outer run catches a throw. The
// debug form dispatches by the word in memory, so that armed breakpoints take effect.
template <bool Debug> uint8_t* RunLoop(VMExec& exec, uint8_t* sp)
{
    for (;;) {
        exec.handlerIndex = exec.pJumps[exec.offs >> 2];
        while (exec.offs < exec.bufferSize) {
            // Jumps and returns keep these; a broken one means the run's state is gone.
            if ((exec.offs & 0x3) != 0) [[unlikely]]
                TWAssertFailed("(exec.offs & 0x3) == 0", __FILE__, __LINE__);
            if (!((exec.offs >= 0) && (exec.offs < exec.bufferSize))) [[unlikely]]
                TWAssertFailed("(exec.offs >= 0) && (exec.offs < exec.bufferSize)", __FILE__, __LINE__);
            if (!((sp > exec.pStack) && (sp <= &exec.pStack[exec.stackSize]))) [[unlikely]]
                TWAssertFailed("(pSP > exec.pStack) && (pSP <= &exec.pStack[ exec.stackSize ])", __FILE__, __LINE__);
            if (sp < exec.pStack + VM_STACK_MARGIN) sp = CheckForStackResize(sp, &exec, VM_STACK_SIZE);
            exec.prevoffs = exec.offs;
            exec.pInstrSP = sp;
            uint8_t* at = exec.pCode + exec.offs;
            uint32_t word;
            memcpy(&word, at, 4);
            if constexpr (Debug) {
                exec.offs += 4;
                if (g_pServer != nullptr && VMDebugChecks(exec)) {
                    g_pCurrentExec = &exec;
                    sp = DoBreak(VM_STEP_WORD, 0, sp, at + 4, &exec, true);
                } else {
                    exec.offs += VMInstructionSize(word) - 4;
                    if (exec.offs > exec.bufferSize) {
                        VMError(&exec, "Damaged bytecode in %s: an operand runs past the end of the code", CodeName(&exec));
                        break;
                    }
                    g_pCurrentExec = &exec;
                    sp = g_instructions[VMOpcode(word)](word, sp, at + 4, &exec);
                }
                g_pCurrentExec = &exec;
            } else {
                // The release loop runs the converted handlers: an armed breakpoint
                // reads as the instruction it replaced.
                if (word == VM_BREAK_WORD) [[unlikely]] word = VM::CodeWord(at);
                exec.offs += VMInstructionSize(word);
                const VMHandler handler = exec.pHandlers[exec.handlerIndex++];
                sp = handler(word, sp, at + 4, &exec);
            }
            if (sp > exec.pBP) [[unlikely]] {
                if (!g_fDoExceptionUnwind) {
                    sp = exec.pBP;
                    VMError(&exec, "Stack underflow in %s at offset %d", CodeName(&exec), exec.prevoffs);
                }
            }
            if (g_fDoExceptionUnwind) [[unlikely]] {
                if (g_caughtExec != &exec) return sp;
                sp = ResumeAtCatch(exec);
                break;
            }
        }
        if (exec.offs < exec.bufferSize) continue;   // resumed at a catch
        if (exec.retCount < 1) return sp;
        VMReleaseFrameEntries(&exec, sp, false);
        sp = PerformReturn(sp, &exec);
        sp -= sizeof(RValue);
        SetReal(reinterpret_cast<RValue*>(sp), 0.0);
    }
}

// A native exception raised under a handler: thrown to the script when a try block
// would catch it. True when this run goes on (sp set to the catch).
bool CatchNative(VMExec& exec, uint8_t*& sp, const QFTWSException& e)
{
    if (!HasTWSExceptionHandler()) return false;
    RValue value = e.m_value;
    g_pCurrentExec = &exec;
    QFThrow(&value);
    if (!g_fDoExceptionUnwind) return false;
    if (g_caughtExec != &exec) {
        sp = nullptr;   // an outer run catches: this one finishes
        return true;
    }
    g_ContextStackTop = g_caughtContextStackTop;
    sp = ResumeAtCatch(exec);
    return true;
}

// Leaves every frame above the outermost one (a run that an unwinding passes),
// releasing what each holds.
void AbandonFrames(VMExec& exec)
{
    while (exec.retCount > 0 && exec.pBP != nullptr &&
           reinterpret_cast<VMFrameHeader*>(exec.pBP)->pBuffer != nullptr)
        PerformReturn(nullptr, &exec);
    auto* header = reinterpret_cast<VMFrameHeader*>(exec.pBP);
    VMDeleteTryRecords(header->pTry);
    header->pTry = nullptr;
}

// A throw lives no longer than the outermost run: one whose catch or finally the code
// left early (a return in a finally, a catch that never finished) must not hand its
// value, which nothing else keeps alive, to a finally of later code.
void EndThrow()
{
    g_fExceptionThrown = false;
    g_fDoExceptionUnwind = false;
    g_caughtExec = nullptr;
    FREE_RValue(&g_exceptionVar);
}

void Finish(VMExec& exec, RValue* result, uint8_t* sp, bool freeLocals)
{
    // Only a value entry can be the result: the check knows whether the last
    // instruction left one on top.
    const VMVerifyInfo* last = VMVerifyInfoAt(exec, exec.prevoffs);
    const bool value = last != nullptr && (last->flags & VM_VERIFY_RESULT_VALUE) != 0;
    const bool passed = sp == nullptr || g_fDoExceptionUnwind;   // an outer run catches
    const bool whole = !passed && exec.pBP - sp >= 0;
    if (result != nullptr && whole && value && exec.pBP - sp >= int64_t(sizeof(RValue))) {
        FREE_RValue(result);
        memcpy(static_cast<void*>(result), sp, sizeof(RValue));
        VMReleaseFrameEntries(&exec, sp, true);
    } else if (exec.failed) {
        ReleaseStopped(exec, exec.failedOffs);
    } else if (whole) {
        VMReleaseFrameEntries(&exec, sp, false);
    } else if (passed) {
        ReleaseStopped(exec, exec.prevoffs);
    }
    FreeStackBlock(exec.pStack, exec.heapStack);
    exec.pStack = nullptr;
    if (freeLocals) FreeLocals(exec);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

bool VMJumpTo(VMExec* exec, int32_t target)
{
    if (target < 0 || target > exec->bufferSize || (target & 3) != 0 || exec->pJumps[target >> 2] < 0) {
        VMError(exec, "Jump outside the code in %s at offset %d", CodeName(exec), exec->prevoffs);
        return false;
    }
    exec->offs = target;
    exec->handlerIndex = exec->pJumps[target >> 2];
    return true;
}

bool VMHasStack(VMExec* exec, const uint8_t* sp, int64_t bytes)
{
    if (bytes <= exec->pBP - sp) return true;
    VMError(exec, "Stack underflow in %s at offset %d", CodeName(exec), exec->prevoffs);
    return false;
}

uint8_t VMInstructionFlags(const VMExec* exec)
{
    const VMVerifyInfo* info = VMVerifyInfoAt(*exec, exec->prevoffs);
    return info != nullptr ? info->flags : 0;
}

void VMFreeString(uint8_t* p)
{
    RefString* s;
    memcpy(&s, p, sizeof s);
    if (s != nullptr) RefString::remove(s);
    memset(p, 0, sizeof s);
}

void VMReleaseLeftEntries(VMExec* exec, uint8_t* sp, bool keepTopValue)
{
    const VMVerifyInfo* info = VMVerifyInfoAt(*exec, exec->prevoffs);
    if (info == nullptr || sp == nullptr || sp > exec->pBP) return;
    uint32_t node = info->afterNode;
    if (keepTopValue) {
        node = VMVerifyBelowValue(exec->pBuffer, node);
        sp += sizeof(RValue);
    }
    VMVerifyRelease(exec->pBuffer, node, sp, exec->pBP);
}

void VMError(VMExec* exec, const char* format, ...)
{
    Code_Error_Occured = true;
    if (g_fSuppressErrors) {
        if (exec != nullptr) {
            if (!exec->failed && exec->prevoffs >= 0) {
                exec->failed = true;
                exec->failedOffs = exec->prevoffs;
            }
            exec->offs = exec->bufferSize;
            exec->retCount = 0;
            exec->prevoffs = -1;                  // the run ended mid-instruction: no result
        }
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Error_Show_Action(message, true, false);
    fflush(stdout);
    exit(-1);
}

uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int amount)
{
    const int64_t free = sp - exec->pStack;
    if (free >= VM_STACK_MARGIN) return sp;
    const int32_t size = exec->stackSize + amount;
    bool heap = true;
    uint8_t* block = AllocStackBlock(size, false, &heap);
    uint8_t* oldTop = StackTop(*exec);
    uint8_t* newTop = block + size;
    const int64_t used = oldTop - sp;
    memcpy(newTop - used, sp, size_t(used));
    const int64_t delta = newTop - oldTop;
    auto inOld = [&](const void* p) {
        return p != nullptr && static_cast<const uint8_t*>(p) >= exec->pStack && static_cast<const uint8_t*>(p) <= oldTop;
    };
    if (inOld(Argument)) Argument = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(Argument) + delta);
    if (inOld(exec->pInstrSP)) exec->pInstrSP += delta;
    if (inOld(exec->pArgs)) exec->pArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(exec->pArgs) + delta);
    exec->pBP += delta;
    FreeStackBlock(exec->pStack, exec->heapStack);
    exec->pStack = block;
    exec->heapStack = heap;
    exec->stackSize = size;
    return sp + delta;
}

// ---------------------------------------------------------------- returns

namespace {

// A caller whose callee was left stands part-way through its call instruction, the
// one before offs; the call's operands ended where the callee's arguments do.
void StopAtCall(VMExec& exec, uint8_t* argsEnd)
{
    int32_t call = exec.offs - 4;
    while (call >= 0 && exec.pJumps[call >> 2] < 0) call -= 4;
    exec.prevoffs = call;
    exec.pInstrSP = nullptr;
    const VMVerifyInfo* info = VMVerifyInfoAt(exec, call);
    uint32_t node = 0;
    int64_t skip = 0;
    if (info != nullptr && VMVerifyUntouched(exec.pBuffer, info->entryNode, info->afterNode, &node, &skip))
        exec.pInstrSP = argsEnd - skip;
}

}  // namespace

uint8_t* PerformReturn(uint8_t* sp, VMExec* exec)
{
    ++g_retCount;
    if (g_bProfile) ProfilerPop();
    VMFrameHeader* header = reinterpret_cast<VMFrameHeader*>(exec->pBP);
    TW_ASSERT(header->marker == VM_FRAME_MARKER);
    if (exec->retCount > 0) --exec->retCount;
    uint8_t* past = exec->pBP + sizeof(VMFrameHeader);
    if (header->pBuffer == nullptr) return past;

    // A frame left by an unwinding (no stack top of its own) releases what it holds.
    const bool left = sp == nullptr;
    if (left) ReleaseStopped(*exec, exec->prevoffs);
    uint8_t* top = StackTop(*exec);
    RValue* finishedArgs = exec->pArgs;
    const int32_t finishedCount = exec->argCount;
    if (exec->localsSupplied == 0 && exec->pLocals != nullptr) {
        RemoveGCRoot(exec->pLocals);
        QFObjectBase::Free(exec->pLocals, false);
    }
    exec->pSelf = header->pSelf;
    exec->pOther = header->pOther;
    exec->pCCode = header->pCCode;
    exec->offs = header->offs;
    exec->pBuffer = header->pBuffer;
    exec->pDebugInfo = header->pDebugInfo;
    exec->pScript = header->pScript;
    exec->pName = header->pName;
    exec->pBP = header->bpDistance < 0 ? nullptr : top - header->bpDistance;
    exec->pCode = exec->pBuffer->m_pBuffer;
    exec->bufferSize = exec->pBuffer->m_size;
    exec->pLocals = header->pLocals;
    exec->localsSupplied = header->localsSupplied;
    exec->pBuffer->convertBuffer();
    exec->pHandlers = exec->pBuffer->m_pConvertedBuffer;
    exec->pJumps = exec->pBuffer->m_pJumpBuffer;
    exec->handlerIndex = exec->pJumps[exec->offs >> 2];
    VMDeleteTryRecords(header->pTry);
    header->pTry = nullptr;
    for (int32_t i = 0; i < finishedCount; ++i) FREE_RValue(&finishedArgs[i]);
    Argument = exec->pArgs = reinterpret_cast<RValue*>(top - header->argDistance);
    g_ArgumentCount = exec->argCount = header->argCount;
    g_CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);
    uint8_t* argsEnd = reinterpret_cast<uint8_t*>(finishedArgs + finishedCount);
    if (left) StopAtCall(*exec, argsEnd);
    return argsEnd;
}

// ---------------------------------------------------------------- runs

void VM::Init()
{
    ResetBreakpoints();
    g_InstructionCount = 0;
}

void VM::Quit() {}

void VM::Exec(CCode* code, QFObjectBase* self, QFObjectBase* other, RValue* result, QFObjectBase* locals, int argc,
              RValue* args, int, QFObjectBase*)
{
    if (code == nullptr || code->i_pVM == nullptr) return;
    if (g_fVMTrace) dbg_csol->Output("script = %s\n", code->i_pName != nullptr ? code->i_pName : "");
    VMBuffer* buffer = code->i_pVM;
    VMExec exec{};
    exec.pSelf = self;
    exec.pOther = other;
    exec.pCCode = code;
    exec.pBuffer = buffer;
    exec.pCode = buffer->m_pBuffer;
    exec.bufferSize = buffer->m_size;
    exec.pName = code->i_pName;
    exec.pDebugInfo = code->i_pVMDebugInfo;
    exec.pScript = code->i_pDebugStr;
    const int32_t entry = code->i_compiled;
    const char* why = nullptr;
    if (!buffer->prepareEntry(entry, &why)) {
        VMError(nullptr, "Damaged bytecode in %s: %s", CodeName(&exec), why);
        return;
    }

    if (argc < 0) argc = 0;
    const int32_t slots = std::max<int32_t>(code->i_args, argc);
    const int64_t slotBytes = int64_t(slots) * int64_t(sizeof(RValue));
    if (slotBytes >= 15345) {
        exec.stackSize = int32_t(slotBytes + 1024);
        exec.pStack = AllocStackBlock(exec.stackSize, false, &exec.heapStack);
    } else {
        exec.stackSize = VM_STACK_SIZE;
        exec.pStack = AllocStackBlock(VM_STACK_BLOCK, true, &exec.heapStack);
    }
    uint8_t* top = StackTop(exec);
    RValue* slotArray = reinterpret_cast<RValue*>(top - 16 - slotBytes);
    if (argc > 0) memcpy(static_cast<void*>(slotArray), args, size_t(argc) * sizeof(RValue));
    for (int32_t i = argc; i < slots; ++i) SetUndefined(&slotArray[i]);

    const int32_t savedCount = g_ArgumentCount;
    RValue* const savedArgs = Argument;
    g_ArgumentCount = slots;
    Argument = slotArray;
    g_CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    exec.pArgs = slotArray;
    exec.argCount = slots;

    VMFrameHeader* header = reinterpret_cast<VMFrameHeader*>(reinterpret_cast<uint8_t*>(slotArray) - sizeof(VMFrameHeader));
    memset(static_cast<void*>(header), 0, sizeof *header);
    header->marker = VM_FRAME_MARKER;
    header->argCount = savedCount;
    header->bpDistance = -1;
    exec.pBP = reinterpret_cast<uint8_t*>(header);
    exec.offs = entry;
    exec.retCount = 0;

    VMExec* const caller = g_pCurrentExec;
    if (caller != nullptr) caller->pCallee = &exec;
    exec.pCaller = caller;
    g_pCurrentExec = &exec;
    exec.pHandlers = buffer->m_pConvertedBuffer;
    exec.pJumps = buffer->m_pJumpBuffer;

    if (locals != nullptr) {
        exec.pLocals = locals;
        exec.localsSupplied = 1;
    } else if (code->i_locals >= 1) {
        exec.pLocals = QFAllocLocalStackNew(code->i_locals);
    }

    auto unlink = [&] {
        if (caller != nullptr) caller->pCallee = nullptr;
        else EndThrow();
        g_pCurrentExec = caller;
        g_ArgumentCount = savedCount;
        Argument = savedArgs;
        FreeLocals(exec);
        // A run left by a native exception gives its stack back here.
        FreeStackBlock(exec.pStack, exec.heapStack);
        exec.pStack = nullptr;
    };
    try {
        if (g_pServer != nullptr) ExecDebug(exec, result, false);
        else ExecRelease(exec, result);
    } catch (...) {
        if (exec.pStack != nullptr) {
            AbandonFrames(exec);
            ReleaseStopped(exec, exec.prevoffs);
        }
        unlink();
        throw;
    }
    unlink();
}

namespace {

template <bool Debug> void Dispatch(VMExec& exec, RValue* result, bool freeLocals)
{
    ++g_execCount;
    uint8_t* sp = exec.pBP;
    const int32_t savedCount = g_ArgumentCount;
    g_pCurrentExec = &exec;
    for (;;) {
        try {
            sp = RunLoop<Debug>(exec, sp);
            break;
        } catch (const QFTWSException& e) {
            uint8_t* resumed = sp;
            if (!CatchNative(exec, resumed, e)) {
                if constexpr (Debug) {
                    if (VMDebuggerConnected()) {
                        static VMExec crashed;
                        crashed = exec;
                        g_pCrashExec = &crashed;
                        g_pCurrentExec = &crashed;
                    } else {
                        g_pCurrentExec = nullptr;
                    }
                }
                throw;
            }
            if (resumed == nullptr) {
                sp = nullptr;
                break;
            }
            sp = resumed;
        }
    }
    g_ArgumentCount = savedCount;
    AbandonFrames(exec);
    Finish(exec, result, sp, freeLocals);
}

}  // namespace

void VM::ExecRelease(VMExec& exec, RValue* result) { Dispatch<false>(exec, result, true); }

void VM::ExecDebug(VMExec& exec, RValue* result, bool freeSuppliedLocals)
{
    // Only supplied locals the caller asks to free go here; VM::Exec frees the ones it made.
    const bool freeHere = freeSuppliedLocals && exec.localsSupplied != 0;
    if (freeHere) exec.localsSupplied = 0;
    Dispatch<true>(exec, result, freeHere);
}

// ---------------------------------------------------------------- line lookup

struct VMDebugInfo {
    int32_t offset;                               // bytecode offset
    int32_t position;                             // character position in the source text
};

namespace {

struct SScriptCacheRow {
    int32_t charIndex;
    int32_t line;
    const char* fileName;                         // owned by the cache entry; null: none
};

struct SScriptCacheInfo {
    int32_t lines;
    int32_t length;
    std::vector<SScriptCacheRow> rows;
    std::vector<std::string> names;               // file names of "#line" directives
};

// Keyed by the text's address, never by its contents; entries live for the process.
CHashMap<const void*, SScriptCacheInfo*, 3>* g_scriptSourceLookup = nullptr;

SScriptCacheInfo* CacheFor(const char* text)
{
    if (g_scriptSourceLookup == nullptr) g_scriptSourceLookup = new CHashMap<const void*, SScriptCacheInfo*, 3>();
    if (SScriptCacheInfo** found = g_scriptSourceLookup->Find(text)) return *found;

    auto* info = new SScriptCacheInfo();
    info->length = int32_t(strlen(text));
    info->names.reserve(16);
    info->rows.push_back({0, 1, nullptr});
    int32_t line = 1;
    const char* file = nullptr;
    int32_t chars = 0;
    info->lines = 1;
    const char* p = text;
    const char* end = text + info->length;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            ++info->lines;
            ++line;
            // A directive is recognised one byte after the line feed.
            if (end - p > 7 && strncmp(p + 2, "#line ", 6) == 0) {
                const char* q = p + 8;
                const char* tokenEnd = q;
                while (tokenEnd < end && *tokenEnd != ' ' && *tokenEnd != '\t' && *tokenEnd != '\n' && *tokenEnd != '\r')
                    ++tokenEnd;
                const char* n = tokenEnd;
                while (n < end && (*n == ' ' || *n == '\t')) ++n;
                line = int32_t(strtol(n, nullptr, 10));
                info->names.emplace_back(q, size_t(tokenEnd - q));
                // The vector may move its strings when it grows: rows point at them
                // only after the walk.
                file = reinterpret_cast<const char*>(uintptr_t(info->names.size()));
            }
            info->rows.push_back({chars, line, file});
        }
        int32_t bytes = 1;
        if (c >= 0xF0) bytes = 4;
        else if (c >= 0xE0) bytes = 3;
        else if (c >= 0xC0) bytes = 2;
        p += bytes;
        ++chars;
    }
    info->rows.push_back({chars, line, file});
    for (SScriptCacheRow& row : info->rows)
        if (row.fileName != nullptr) row.fileName = info->names[size_t(uintptr_t(row.fileName)) - 1].c_str();
    g_scriptSourceLookup->Insert(text, info);
    return info;
}

}  // namespace

VMDebugInfo* VM::DebugInfo(VMBuffer* debug, int32_t offset)
{
    if (debug == nullptr || debug->m_size < 8 || debug->m_pBuffer == nullptr) return nullptr;
    auto* pairs = reinterpret_cast<VMDebugInfo*>(debug->m_pBuffer);
    const int32_t count = debug->m_size / 8;
    if (pairs[0].offset > offset) return nullptr;
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (pairs[mid].offset <= offset) lo = mid;
        else hi = mid - 1;
    }
    return &pairs[lo];
}

int32_t VM::DebugLineNumber(VMDebugInfo* pair, const char* text, char** fileName)
{
    if (fileName != nullptr) *fileName = nullptr;
    if (pair == nullptr || text == nullptr) return -1;
    SScriptCacheInfo* info = CacheFor(text);
    const auto& rows = info->rows;
    const int32_t pos = pair->position;
    // The row whose index is at most pos and whose next row's index is above it.
    int32_t lo = 0, hi = int32_t(rows.size()) - 2;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (rows[size_t(mid)].charIndex > pos) hi = mid - 1;
        else if (rows[size_t(mid) + 1].charIndex <= pos) lo = mid + 1;
        else {
            if (fileName != nullptr && rows[size_t(mid)].fileName != nullptr) *fileName = QFStrDup(rows[size_t(mid)].fileName);
            return rows[size_t(mid)].line;
        }
    }
    return -1;
}

const char* VM::DebugLine(VMDebugInfo* pair, const char* text)
{
    static char line[256];
    if (pair == nullptr || text == nullptr) return "<unknown source line>";
    // The position counts characters: find its byte.
    const char* p = text;
    for (int32_t i = 0; i < pair->position && *p != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(*p);
        p += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (p > text + strlen(text)) { p = text + strlen(text); break; }
    }
    const char* start = p;
    while (start > text && start[-1] != '\n') --start;
    const char* stop = p;
    while (*stop != '\0' && *stop != '\n') ++stop;
    const size_t n = std::min<size_t>(size_t(stop - start), sizeof line - 1);
    memcpy(line, start, n);
    line[n] = '\0';
    return line;
}
