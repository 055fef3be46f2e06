// The bytecode interpreter: the execution record of one run, the dispatch loops,
// the frame header on the value stack, the interpreter's error routine, the source
// line lookup for a bytecode position, the breakpoint table, and every instruction
// handler.
//
// Relies on code entries (CCode), the value and object model, the variable services,
// the built-in table and the error reporter. Runs on the main thread only.
//
// Damaged bytecode is refused with an error naming the code entry ("Damaged bytecode
// in <name>: ..."): code whose operands run past its end, and, through the check of
// vm_verify.h before code first runs, jumps outside the code or onto an operand,
// pops of entries a path never pushed and reads of an entry as another kind.
//
// The debugger link (debug/debugger_link.h) serves stops and evaluates break conditions
// through g_VMDebugHooks; the stepping state it sets is kept here.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/gc.h"
#include "core/rvalue.h"
#include "script/vm_buffer.h"

class CCode;
class CScript;
class QFObjectBase;
struct VMBuffer;
struct VMDebugInfo;                               // one (bytecode offset, source position) pair
struct SVMTryRecord;

constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDDu; // first word of every frame header on the value stack
constexpr int32_t VM_STACK_SIZE = 16384;          // bytes of a run's value stack at start
constexpr int32_t VM_STACK_BLOCK = 32768;         // a pool block
constexpr int32_t VM_STACK_MARGIN = 1024;         // the stack grows when fewer bytes than this remain
constexpr int32_t VM_HEAP_STACK_SLOTS = 960;      // argument slots from which a run takes a heap stack

// The frame header below every frame's argument slots. Distances are counted from
// the top of the stack, so that they survive the stack's growth into a new block.
struct VMFrameHeader {
    uint32_t marker;                              // VM_FRAME_MARKER
    int32_t offs;                                 // caller's offset to return to
    int32_t argCount;                             // caller's argument count
    int32_t bpDistance;                           // caller's header from the stack top; -1: none
    int32_t localsSupplied;                       // caller's locals-supplied flag
    int32_t argDistance;                          // caller's argument slots from the stack top
    QFObjectBase* pSelf;                          // caller's self
    QFObjectBase* pOther;                         // caller's other
    CCode* pCCode;                                // caller's code entry
    VMBuffer* pBuffer;                            // caller's bytecode; null marks the outermost frame
    VMBuffer* pDebugInfo;                         // caller's line table
    const char* pScript;                          // caller's source text
    const char* pName;                            // caller's code name
    SVMTryRecord* pTry;                           // this frame's newest try record (owned)
    QFObjectBase* pLocals;                        // caller's locals object
};

struct VMExec {
    VMExec* pCallee;                              // a run started while this one is active
    VMExec* pCaller;                              // the run that was current when this one started
    uint8_t* pStack;                              // lowest address of the value stack block
    int32_t localsSupplied;                       // 1: the current locals belong to someone else
    QFObjectBase* pLocals;                        // current frame's locals ("Locals"), or null
    QFObjectBase* pSelf;                          // current self
    QFObjectBase* pOther;                         // current other
    CCode* pCCode;                                // current frame's code entry
    RValue* pArgs;                                // current frame's argument slots (on the value stack)
    int32_t argCount;                             // number of argument slots
    uint8_t* pCode;                               // current frame's instruction words
    uint8_t* pBP;                                 // current frame's header
    VMBuffer* pBuffer;                            // current frame's bytecode
    const char* pName;                            // current frame's code name
    VMBuffer* pDebugInfo;                         // current frame's line table; null: none
    const char* pScript;                          // current frame's source text; null: none
    int32_t stackSize;                            // bytes of the value stack
    int32_t offs;                                 // byte offset of the next instruction
    int32_t handlerIndex;                         // index of the next handler
    int32_t retCount;                             // frames above the outermost one
    int32_t bufferSize;                           // bytes of the current code
    int32_t prevoffs;                             // byte offset of the instruction being executed
    VMHandler* pHandlers;                         // current buffer's handler array
    int32_t* pJumps;                              // current buffer's index map
    bool heapStack;                               // the stack is a heap block, not a pool block
    uint8_t* pSP;                                 // stack top saved while a handler search walks frames
    uint8_t* pInstrSP;                            // stack top before the instruction being executed
    bool failed;                                  // an error stopped the run at failedOffs, part-way through it
    int32_t failedOffs;
};

inline VMExec* g_pCurrentExec = nullptr;          // the innermost active run; null when none
inline bool g_fVMDebug = false;                   // trace every variable access and call result (debug_event)

extern int32_t g_execCount;                       // runs started
extern int32_t g_retCount;                        // frames returned
extern bool g_fVMTrace;                           // "-vmtrace": trace the runs
// g_fJSIgnoreBadRefs (core/gc.h): unresolvable references read as undefined.
extern bool g_fDoWallpaper;                       // element references are checked against the flag pattern
extern void* g_pServer;                           // the debug server; null: none (the debug loop is not used)
extern QFObjectBase* g_pSavedArraySetContainer;   // saved holder of nested array stores
// The game data's string table (offsets of texts, each preceded by 4 bytes, into the
// loaded data) and the debugger's string table.
extern uint32_t* g_ppQFString;
extern int32_t g_QFStringCount;
extern char** g_ppDebugPatchStrings;
extern int32_t g_nDebugPatchStrings;

// ---------------------------------------------------------------- breakpoints and stepping

constexpr int VM_MAX_BREAKPOINTS = 256;
constexpr uint32_t VM_BREAK_WORD = 0xFFFF0000u;   // written over an instruction to arm a breakpoint
constexpr uint32_t VM_STEP_WORD = 0xFF0F0000u;    // executed in place of an instruction to stop before it

struct VMBreakpoint {
    uint32_t savedWord;                           // the word the break word replaced
    uint32_t* address;                            // where it was written; VM_NO_ADDRESS: unused
    int32_t conditionLength;                      // bytes of condition code; 0: none
    uint8_t* condition;                           // condition code (owned copy), or null
};
inline uint32_t* const VM_NO_ADDRESS = reinterpret_cast<uint32_t*>(uintptr_t(0xFFFFFFFFu));

extern int32_t g_SingleStepCurrentLine;
extern const char* g_SingleStepCurrentScript;
extern int32_t g_SingleStepRetCount;
extern QFObjectBase* g_SingleStepSelf;
extern bool g_DoSingleStep;
extern int32_t g_InstructionCount;
extern int64_t g_DbgLastTickTime;
extern bool g_DebuggerRestartingGame;
extern VMExec* g_pCrashExec;
extern int32_t g_DebugStepType;                   // -1 none, 0 step into, 1 step over, 2 step out
extern bool g_bWaitForDebuggerConnect;            // Script_Prepare waits for the debugger first

// The debugger's services the interpreter and the error window call.
// debug/debugger_session.cpp fills the table as the program starts. The stop, tick and
// condition entries, which tests replace with their own, are skipped when empty; an
// empty connected or waitForDebugger entry stops the program, as a debugger asked for
// and never served would hang or hide the error.
struct VMDebugHooks {
    void (*messageLoop)();                        // runs while the program is stopped: DebuggerMessageLoop
    void (*tick)();                               // services the link while scripts run: TickDebugger
    // Evaluates a breakpoint condition; false when it raised an error.
    bool (*executeCondition)(const uint8_t* code, int32_t length, RValue* result);
    bool (*connected)();                          // DebuggerIsConnected
    // Serves the link until the debugger has connected and sent its breakpoints:
    // Debug_WaitForDebugger.
    void (*waitForDebugger)();
    void (*pauseProfiler)(bool paused);           // CProfiler::Pause, as a breakpoint stops the program
};
extern VMDebugHooks g_VMDebugHooks;

[[noreturn]] void VMDebugHookMissing(const char* entry);  // stops the program, naming the entry

inline bool VMDebuggerConnected()
{
    if (g_VMDebugHooks.connected == nullptr) VMDebugHookMissing("connected");
    return g_VMDebugHooks.connected();
}
inline void VMDebugWaitForDebugger()
{
    if (g_VMDebugHooks.waitForDebugger == nullptr) VMDebugHookMissing("waitForDebugger");
    g_VMDebugHooks.waitForDebugger();
}

namespace VM {

extern VMBreakpoint m_breakpoints[VM_MAX_BREAKPOINTS];

void Init();                                      // clears the breakpoints and the instruction counter
void Quit();

// Runs code with self and other. args: argc values lent to the run (no references
// taken). locals may be null. The result, when given, receives the entry the code
// leaves on the stack (it is left as it was when there is none).
void Exec(CCode* code, QFObjectBase* self, QFObjectBase* other, RValue* result, QFObjectBase* locals, int argc,
          RValue* args, int unused = 0, QFObjectBase* unused2 = nullptr);
void ExecRelease(VMExec& exec, RValue* result);
void ExecDebug(VMExec& exec, RValue* result, bool freeSuppliedLocals);

VMDebugInfo* DebugInfo(VMBuffer* debug, int32_t offset);
// Line number of the pair's position in the source text; -1 for no pair. A file
// name, when the source names one, comes back as a QFStrDup copy the caller frees.
int32_t DebugLineNumber(VMDebugInfo* pair, const char* text, char** fileName);
// Text of the line that holds the pair's position, in a buffer the next call overwrites.
const char* DebugLine(VMDebugInfo* pair, const char* text);

// The instruction word at address as the code has it: the saved word where a
// breakpoint is armed.
uint32_t CodeWord(const uint8_t* address);

void SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition);
void ClearBreakpoint(uint32_t* address);
VMBreakpoint* GetBreakpoint(uint32_t* address);
void WriteBreakpointsToMemory();
void ClearBreakpointsFromMemory();
void ResetBreakpoints();

}  // namespace VM

// The interpreter's error: sets Code_Error_Occured; with errors suppressed it ends
// the run quietly, otherwise it raises the message as a script exception.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Services the debugger and decides single steps before an instruction of the debug
// loop runs; true when a stop is to run in place of the instruction.
bool VMDebugChecks(VMExec& exec);
// Grows the stack by amount bytes when fewer than VM_STACK_MARGIN remain; the new top.
uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int amount);

// The arithmetic operators' string-to-number step. The entry (a string entry of type
// eVMT_String, or a variable holding a string) becomes a real in place: the parsed
// number, or 0 when the text is no number, which is reported (the parse through
// QFError, then the handler's own through VMError; top names the top operand, for
// the numbered form DoDiv and DoRem give a variable there). The string's reference
// is dropped before any report. False after the reports.
bool ConvertStackEntryStringToDouble(uint8_t* entry, uint32_t type, const char* handler, bool top, VMExec* exec);

// ---------------------------------------------------------------- handlers

uint8_t* DoPush(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPushImmediate(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPop(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoDup(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoConv(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoMul(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoDiv(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoRem(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoMod(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoAdd(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoSub(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoAnd(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoOr(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoXor(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoNeg(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoNot(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoShl(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoShr(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoSet(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoBranch(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoBranchTrue(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoBranchFalse(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoCall(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoRet(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoExit(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoPopNull(uint32_t, uint8_t*, uint8_t*, VMExec*);
uint8_t* DoBreak(uint32_t word, uint8_t ignored, uint8_t* sp, uint8_t* operand, VMExec* exec, bool replaced);

uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, QFObjectBase* locals);
uint8_t* PerformReturn(uint8_t* sp, VMExec* exec);

// ---------------------------------------------------------------- shared by the handlers

// Moves the run to byte offset target of its code; false (after VMError naming the
// code) when the target is not an instruction of it.
bool VMJumpTo(VMExec* exec, int32_t target);
// Whether the current frame holds bytes above sp (below its header); else VMError
// "stack underflow" naming the code and false.
bool VMHasStack(VMExec* exec, const uint8_t* sp, int64_t bytes);
// What the bytecode check learnt of the instruction being executed (VM_VERIFY_*).
uint8_t VMInstructionFlags(const VMExec* exec);
// A with-record on the stack: its first word is 0 for a plain record (the saved
// other and self follow), -1 for one over an iterator array (cursor, array, other,
// self), else the second instance of a pair (then other and self).
constexpr int32_t VM_WITH_PLAIN = 24;
constexpr int32_t VM_WITH_PAIR = 32;
constexpr int32_t VM_WITH_ARRAY = 40;
// Bytes of the with-record at p, from its first word.
inline int32_t VMWithRecordBytes(const uint8_t* p)
{
    int64_t head;
    memcpy(&head, p, sizeof head);
    return head == 0 ? VM_WITH_PLAIN : head == -1 ? VM_WITH_ARRAY : VM_WITH_PAIR;
}
// What the bytecode check learnt of the instruction at byte offset offs of the run's
// current code (vm_verify.h); null when the code is unchecked or offs is no
// instruction of it.
struct VMVerifyInfo;
const VMVerifyInfo* VMVerifyInfoAt(const VMExec& exec, int32_t offs);
// Releases a variable entry (string, array or object) and makes it undefined.
inline void VMFreeVar(uint8_t* p) { FREE_RValue(reinterpret_cast<RValue*>(p)); }
// Drops a string entry's reference.
void VMFreeString(uint8_t* p);
// Releases what the current frame leaves on the stack from sp once the instruction
// being executed has run; keepTopValue: all but the value on top, which is passed on.
void VMReleaseLeftEntries(VMExec* exec, uint8_t* sp, bool keepTopValue);
inline void VMReleaseFrameEntries(VMExec* exec, uint8_t* sp, bool keepTopValue)
{
    // Most frames end with nothing left but their result.
    if (sp + (keepTopValue ? 16 : 0) != exec->pBP) VMReleaseLeftEntries(exec, sp, keepTopValue);
}
