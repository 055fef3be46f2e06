// Debug execution: the checks the debug loop makes before each instruction (the
// debugger's regular service and single stepping) and the breakpoint table that
// the debugger fills and the break operation consults.
#include <cstring>

#include "core/hook_missing.h"
#include "core/loop_hooks.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "script/vm_exec.h"

// While g_pServer is set, the debug loop asks VMDebugChecks before each instruction whether to
// stop. The rest keeps a table of code addresses with the words found there. Recording and arming
// are separate: SetBreakpoint saves the word, WriteBreakpointsToMemory puts VM_BREAK_WORD over it,
// and ClearBreakpointsFromMemory restores it but keeps the record, so it can be armed again.
// CodeWord gives readers the saved word meanwhile.
int32_t g_SingleStepCurrentLine = -1;
const char* g_SingleStepCurrentScript = nullptr;
int32_t g_SingleStepRetCount = 0;
QFObjectBase* g_SingleStepSelf = nullptr;
bool g_DoSingleStep = false;
int32_t g_InstructionCount = 0;
int64_t g_DbgLastTickTime = 0;
bool g_DebuggerRestartingGame = false;
// Dispatch points this at a static copy, because the run that VM::Exec builds lives in its stack
// frame and is gone once the exception leaves it.
VMExec* g_pCrashExec = nullptr;
int32_t g_DebugStepType = -1;
bool g_bWaitForDebuggerConnect = false;
VMDebugHooks g_VMDebugHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void VMDebugHookMissing(const char* entry) { HookMissing("VMDebugHooks", entry, "the debugger link"); }

VMBreakpoint VM::m_breakpoints[VM_MAX_BREAKPOINTS] = {};

namespace {

constexpr int kUsable = VM_MAX_BREAKPOINTS - 1;   // set, clear and find use the first 255 only
// Records with an address: with none, a break operation skips the table's scans,
// which would otherwise cost every step of a loop over break words.
int s_set = 0;

// Both values mean an empty record: the static table starts with null addresses, while FreeRecord
// and ResetBreakpoints write VM_NO_ADDRESS.
bool IsSet(const VMBreakpoint& bp) { return bp.address != VM_NO_ADDRESS && bp.address != nullptr; }

void FreeRecord(VMBreakpoint& bp)
{
    if (IsSet(bp)) --s_set;
    if (bp.condition != nullptr) MemoryManager::Free(bp.condition);
    bp = {0, VM_NO_ADDRESS, 0, nullptr};
}

}  // namespace

bool VMDebugChecks(VMExec& exec)
{
    // The clock is read only on every 20001st counted call, which keeps the cost per instruction
    // low.
    if (LoopRunning() && ++g_InstructionCount >= 20001) {
        g_InstructionCount = 0;
        const int64_t now = Timing_Time();
        if (now - g_DbgLastTickTime >= 500001) {
            g_DbgLastTickTime = now;
            if (g_VMDebugHooks.tick != nullptr) g_VMDebugHooks.tick();
        }
    }
    if (g_DebugStepType >= 0 && exec.pScript != nullptr) {
        // prevoffs is the instruction about to run; RunLoop has already moved offs past its first
        // word.
        const int32_t line = VM::DebugLineNumber(VM::DebugInfo(exec.pDebugInfo, exec.prevoffs), exec.pScript, nullptr);
        int32_t depth = 0;
        // Depth spans nested runs: retCount 2 here and 0 in the only caller give 3 + 1 = 4.
        for (const VMExec* run = &exec; run != nullptr; run = run->pCaller) depth += run->retCount + 1;
        const bool same = exec.pScript == g_SingleStepCurrentScript && line == g_SingleStepCurrentLine && exec.pSelf == g_SingleStepSelf;
        if (!same) {
            bool stop = false;
            switch (g_DebugStepType) {
            case 0: stop = true; break;
            // Steps over calls: with 4 recorded, a callee at depth 5 runs on, while depth 4 or 3
            // stops.
            case 1: stop = depth <= g_SingleStepRetCount; break;
            case 2:
                // A new line alone is not enough here: the script or self must differ too, at no
                // greater depth.
                stop = depth <= g_SingleStepRetCount &&
                       (exec.pScript != g_SingleStepCurrentScript || exec.pSelf != g_SingleStepSelf);
                break;
            default: break;
            }
            if (stop) g_DoSingleStep = true;
        }
    }
    if (!g_DoSingleStep) return false;
    g_DoSingleStep = false;
    g_DebugStepType = -1;
    return true;
}

uint32_t VM::CodeWord(const uint8_t* address)
{
    uint32_t word;
    memcpy(&word, address, 4);
    // A break word without a record is part of the code itself and is returned unchanged.
    if (word == VM_BREAK_WORD) {
        if (const VMBreakpoint* bp = GetBreakpoint(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(address))))
            return bp->savedWord;
    }
    return word;
}

void VM::SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition)
{
    // Recording an armed address again would save VM_BREAK_WORD as its original word. The first
    // record and its condition stay.
    if (GetBreakpoint(address) != nullptr) return;
    for (int i = 0; i < kUsable; ++i) {
        VMBreakpoint& bp = m_breakpoints[i];
        if (IsSet(bp)) continue;
        ++s_set;
        bp.address = address;
        bp.savedWord = *address;
        bp.conditionLength = int32_t(conditionLength);
        bp.condition = nullptr;
        if (conditionLength > 0 && condition != nullptr) {
            bp.condition = static_cast<uint8_t*>(MemoryManager::Alloc(conditionLength, __FILE__, __LINE__, false));
            memcpy(bp.condition, condition, conditionLength);
        }
        return;
    }
}

void VM::ClearBreakpoint(uint32_t* address)
{
    for (int i = 0; i < kUsable; ++i)
        if (m_breakpoints[i].address == address) {
            // A word armed in the code goes back before the record is lost.
            if (*address == VM_BREAK_WORD) *address = m_breakpoints[i].savedWord;
            FreeRecord(m_breakpoints[i]);
            return;
        }
}

VMBreakpoint* VM::GetBreakpoint(uint32_t* address)
{
    if (s_set == 0) return nullptr;
    for (int i = 0; i < kUsable; ++i)
        if (m_breakpoints[i].address == address) return &m_breakpoints[i];
    return nullptr;
}

void VM::WriteBreakpointsToMemory()
{
    if (g_DebuggerRestartingGame || s_set == 0) return;
    for (VMBreakpoint& bp : m_breakpoints)
        if (IsSet(bp)) *bp.address = VM_BREAK_WORD;
}

void VM::ClearBreakpointsFromMemory()
{
    if (s_set == 0) return;
    for (VMBreakpoint& bp : m_breakpoints)
        if (IsSet(bp)) *bp.address = bp.savedWord;
}

// Saved words are dropped without being written back, so armed code needs
// ClearBreakpointsFromMemory first.
void VM::ResetBreakpoints()
{
    for (VMBreakpoint& bp : m_breakpoints) {
        if (bp.condition != nullptr && bp.address != nullptr) {
            MemoryManager::Free(bp.condition);
        }
        bp = {0, VM_NO_ADDRESS, 0, nullptr};
    }
    s_set = 0;
}
