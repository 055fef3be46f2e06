// Breakpoints, break conditions and watches. The debugger sends its expressions as
// interpreter bytecode with tables of the places where the runtime's ids of variables
// and functions and the expression's string constants belong; they are patched into a
// copy and run on the debug loop with errors suppressed.
//
// Addresses and offsets come from the network: a breakpoint is kept only on an
// instruction word of a code entry the runtime knows, and a patch only inside the
// expression's own code. An expression runs for a bounded time, and its arrays grow
// by a bounded amount: one that loops for ever would hold the game and its debugger
// with it, and one growth to a picked index would take a gigabyte.
#include "debug/debugger_breakpoints.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "debug/debugger_link.h"
#include "debug/debugger_packets.h"
#include "debug/debugger_state.h"
#include "runner/game_file.h"
#include "runner/object_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/script_main.h"
#include "script/vm_exec.h"

namespace {

// How long the expressions of one request (a watches command, or one breakpoint
// condition) may run together, in microseconds of Timing_Time.
constexpr int64_t kExpressionTimeLimit = 1000000;

// What the arrays of one request's expressions may grow by together, in bytes: one
// growth to an index the debugger's bytes pick would otherwise take a gigabyte.
constexpr size_t kExpressionMemoryLimit = size_t(64) << 20;

// Thrown from the interpreter's service hook when the expressions' time is up, and
// from the array growth hook when their memory is.
struct ExpressionOverBudget {};

int64_t s_expressionDeadline = 0;
size_t s_expressionMemoryLeft = 0;

// The interpreter's service hook while an expression runs: asked every 20001
// instructions (the last service time is kept far back so that it is asked each time).
void ExpressionTick()
{
    g_DbgLastTickTime = INT64_MIN / 2;
    if (Timing_Time() > s_expressionDeadline) throw ExpressionOverBudget{};
}

// The array growth hook while an expression runs: the growth is refused before it
// allocates, and the expression fails as a timed-out one does.
void ExpressionArrayGrowth(size_t bytes)
{
    if (bytes > s_expressionMemoryLeft) throw ExpressionOverBudget{};
    s_expressionMemoryLeft -= bytes;
}

// The time and memory of one request's expressions, from its start to its end: the
// hooks are the expressions' own meanwhile, and the debugger's again afterwards.
class ExpressionBudget {
public:
    ExpressionBudget()
        : m_tick(g_VMDebugHooks.tick), m_growth(g_pfnArrayGrowth), m_lastTick(g_DbgLastTickTime),
          m_deadline(s_expressionDeadline), m_memoryLeft(s_expressionMemoryLeft)
    {
        g_VMDebugHooks.tick = ExpressionTick;
        g_pfnArrayGrowth = ExpressionArrayGrowth;
        g_DbgLastTickTime = INT64_MIN / 2;
        s_expressionDeadline = Timing_Time() + kExpressionTimeLimit;
        s_expressionMemoryLeft = kExpressionMemoryLimit;
    }
    ~ExpressionBudget()
    {
        g_VMDebugHooks.tick = m_tick;
        g_pfnArrayGrowth = m_growth;
        g_DbgLastTickTime = m_lastTick;
        s_expressionDeadline = m_deadline;
        s_expressionMemoryLeft = m_memoryLeft;
    }
    ExpressionBudget(const ExpressionBudget&) = delete;
    ExpressionBudget& operator=(const ExpressionBudget&) = delete;

private:
    void (*m_tick)();
    void (*m_growth)(size_t);
    int64_t m_lastTick, m_deadline;
    size_t m_memoryLeft;
};

// One expression read from a request and patched, ready to run.
struct DebugExpression {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    bool allNamesFound = true;
};

bool PatchWord(std::vector<uint8_t>& code, uint32_t at, uint32_t value, uint32_t keepMask)
{
    if (at % 4 != 0 || uint64_t(at) + 4 > code.size()) return false;
    uint32_t word;
    memcpy(&word, code.data() + at, 4);
    word = (word & keepMask) | (value & ~keepMask);
    memcpy(code.data() + at, &word, 4);
    return true;
}

// Reads the expression's fields and patches its code. watch: a function id goes at
// the reference itself, and an unknown variable leaves the expression unevaluable.
bool ReadExpression(DbgReader& in, bool watch, DebugExpression* out)
{
    const uint32_t length = in.U32();
    const uint8_t* bytes = in.Bytes(length);
    if (bytes == nullptr) return false;
    out->code.assign(bytes, bytes + length);
    const uint32_t variables = in.U32();
    for (uint32_t v = 0; v < variables && !in.Failed(); ++v) {
        const std::string name = in.String();
        const uint32_t references = in.U32();
        for (uint32_t r = 0; r < references && !in.Failed(); ++r) {
            const uint32_t kind = in.U32();
            const uint32_t offset = in.U32();
            int id = New_Code_Variable_Find(name.c_str(), EVariableType(kind));
            if (id < 0) {
                if (watch) {
                    out->allNamesFound = false;
                    continue;
                }
                id = -1;
            }
            if (!PatchWord(out->code, offset + 4, uint32_t(id), 0xF8000000u)) out->allNamesFound = false;
        }
    }
    const uint32_t functions = in.U32();
    for (uint32_t f = 0; f < functions && !in.Failed(); ++f) {
        const std::string name = in.String();
        int id = -1;
        if (!Code_Function_Find(name.c_str(), &id)) id = -1;
        const uint32_t references = in.U32();
        for (uint32_t r = 0; r < references && !in.Failed(); ++r) {
            const uint32_t offset = in.U32();
            if (!PatchWord(out->code, watch ? offset : offset + 4, uint32_t(id), 0)) out->allNamesFound = false;
        }
    }
    const uint32_t strings = in.U32();
    for (uint32_t s = 0; s < strings && !in.Failed(); ++s) out->strings.push_back(in.String());
    const uint32_t pushes = in.U32();
    for (uint32_t p = 0; p < pushes && !in.Failed(); ++p) {
        const uint32_t offset = in.U32();
        if (offset < 4 || !PatchWord(out->code, offset - 4, 0xC0070000u, 0)) out->allNamesFound = false;
    }
    return !in.Failed();
}

// The game's local-variable count: the third word of the variable chunk's head, which
// the loader keeps (older chunks have no head, and a game without one has no locals).
int GameLocalVariableCount()
{
    if (g_ppVariables == nullptr || g_VariableCount < 3 || g_subFunctionsOption == 0) return 0;
    const int32_t count = int32_t(g_ppVariables[2]);
    return count > 0 ? count : 0;
}

QFObjectBase* DummyInstance()
{
    if (m_pDummyInstance == nullptr) m_pDummyInstance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    return m_pDummyInstance;
}

// Runs the patched expression in the context that was current; false when it could not
// run or raised an error.
bool ExecuteDebugScript(DebugExpression& expression, VMExec* context, RValue* result)
{
    SetUndefined(result);
    result->kind = VALUE_UNSET;
    const bool suppressed = g_fSuppressErrors.exchange(true);
    const bool display = option_displayerrors;
    const bool ignoreBadRefs = g_fJSIgnoreBadRefs;
    option_displayerrors = false;
    g_fJSIgnoreBadRefs = true;
    Code_Error_Occured = false;

    std::vector<char*> texts;
    for (const std::string& s : expression.strings) texts.push_back(const_cast<char*>(s.c_str()));
    char** savedStrings = g_ppDebugPatchStrings;
    const int32_t savedCount = g_nDebugPatchStrings;
    g_ppDebugPatchStrings = texts.data();
    g_nDebugPatchStrings = int32_t(texts.size());

    CCode code(900000, false);
    auto* buffer = new VMBuffer();
    // The buffer frees its block with the memory manager.
    buffer->m_size = int32_t(expression.code.size());
    buffer->m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(expression.code.size() + 4, __FILE__, __LINE__, true));
    if (!expression.code.empty()) memcpy(buffer->m_pBuffer, expression.code.data(), expression.code.size());
    code.i_pVM = buffer;
    code.i_pName = "watch";
    // Without a context's locals, VM::Exec makes a locals object of this size and frees it.
    code.i_locals = GameLocalVariableCount();

    QFObjectBase* self = context != nullptr ? context->pSelf : DummyInstance();
    QFObjectBase* other = context != nullptr ? context->pOther : DummyInstance();
    QFObjectBase* locals = context != nullptr ? context->pLocals : nullptr;
    const int argc = context != nullptr ? context->argCount : 0;
    RValue* args = context != nullptr ? context->pArgs : nullptr;

    const int32_t stepType = g_DebugStepType;
    g_DebugStepType = -1;
    VMExec* current = g_pCurrentExec;
    bool ran = true;
    try {
        VM::Exec(&code, self, other, result, locals, argc, args);
    } catch (...) {
        ran = false;
    }
    g_pCurrentExec = current;
    g_DebugStepType = stepType;

    g_ppDebugPatchStrings = savedStrings;
    g_nDebugPatchStrings = savedCount;
    const bool failed = !ran || Code_Error_Occured;
    Code_Error_Occured = false;
    g_fJSIgnoreBadRefs = ignoreBadRefs;
    option_displayerrors = display;
    g_fSuppressErrors = suppressed;
    return !failed;
}

void UnableToEvaluate(RValue* result)
{
    FREE_RValue(result);
    QFCreateString(result, "Unable to evaluate");
}

// Every code entry the runtime can run: the chain, the scripts and the creation codes.
template <typename F> void ForEachCode(F&& f)
{
    for (CCode* c = g_pFirstCode; c != nullptr; c = c->m_pNext) f(c);
    for (int32_t i = 0; i < Script_Main_number && Script_Main_items != nullptr; ++i)
        if (Script_Main_items[i] != nullptr && Script_Main_items[i]->s_code != nullptr) f(Script_Main_items[i]->s_code);
    for (int32_t i = 0; i < g_nCodeCurrEntry && g_ppCodeEntries != nullptr; ++i)
        if (g_ppCodeEntries[i] != nullptr) f(g_ppCodeEntries[i]);
}

}  // namespace

bool Debug_IsCodeAddress(const uint32_t* address)
{
    const auto* at = reinterpret_cast<const uint8_t*>(address);
    bool found = false;
    ForEachCode([&](CCode* code) {
        VMBuffer* buffer = code->i_pVM;
        if (found || buffer == nullptr || buffer->m_pBuffer == nullptr || buffer->m_size <= 0) return;
        if (at < buffer->m_pBuffer || at >= buffer->m_pBuffer + buffer->m_size) return;
        const ptrdiff_t offset = at - buffer->m_pBuffer;
        if (offset % 4 != 0 || !buffer->convertBuffer()) return;
        // An operand word is no instruction: a break word there would corrupt a value.
        found = buffer->m_pJumpBuffer[offset >> 2] >= 0;
    });
    return found;
}

void Debug_SetBreakPoint(uint32_t* address, bool set, uint32_t length, const uint8_t* condition)
{
    if (!Debug_IsCodeAddress(address)) {
        dbg_csol->Output("Debugger breakpoint at %p is not on an instruction of any code; ignored\n",
                         static_cast<void*>(address));
        return;
    }
    // Only the table changes: the debugger is served with the words lifted, and the
    // tick or the break handler arms them again once it is done. Arming here would
    // put a break word back over the instruction a paused game is about to run.
    if (set) VM::SetBreakpoint(address, length, condition);
    else VM::ClearBreakpoint(address);
}

void Debug_SetBreakpoints(const uint8_t* packet, int length)
{
    DbgReader in(packet, size_t(length));
    in.Skip(16);
    const uint32_t n = in.U32();
    if (in.Failed()) return;
    bDebug_GotBreakpoints = true;
    for (uint32_t i = 0; i < n && !in.Failed(); ++i) {
        const uint64_t address = in.U64();
        const uint32_t set = in.U32();
        const uint32_t conditionLength = in.U32();
        const uint8_t* condition = in.Bytes(conditionLength);
        if (in.Failed()) {
            dbg_csol->Output("Debugger breakpoints: entry %u is cut short; the rest are ignored\n", i);
            break;
        }
        Debug_SetBreakPoint(reinterpret_cast<uint32_t*>(uintptr_t(address)), set != 0, conditionLength, condition);
    }
}

double Debug_ExecuteBreakCondition(Buffer_Standard* condition)
{
    bool ran = false;
    RValue result;
    SetUndefined(&result);
    if (condition != nullptr && condition->m_Size > 0) {
        DbgReader in(condition->m_pData, condition->m_Size);
        in.String();                              // the source text, not used
        DebugExpression expression;
        if (ReadExpression(in, false, &expression)) {
            const ExpressionBudget budget;
            ran = ExecuteDebugScript(expression, g_pCurrentExec, &result);
        }
    }
    double value = 0;
    if (ran) {
        // Read as a real with errors suppressed too: a value that is no number (a text
        // of letters, a struct, undefined) raised a runtime error in the game from the
        // breakpoint's check. It is a failing condition, and one that fails stops.
        QuietErrors quiet;
        value = REAL_RValue(&result);
        if (quiet.Failed()) ran = false;
    }
    FREE_RValue(&result);
    if (!ran) Code_Error_Occured = true;
    return value;
}

bool Debug_ExecuteBreakConditionBytes(const uint8_t* condition, int32_t length, RValue* result)
{
    if (condition == nullptr || length <= 0) return false;
    Buffer_Standard buffer(const_cast<uint8_t*>(condition), length, eBuffer_Format_Fast, 1, false);
    Code_Error_Occured = false;
    SetReal(result, Debug_ExecuteBreakCondition(&buffer));
    return !Code_Error_Occured;
}

void Debug_GetWatches(DbgReader& request, DbgWriter& reply)
{
    const uint32_t n = request.U32();
    if (request.Failed()) return;
    reply.U32(n);
    VMExec* context = g_pCurrentExec;
    const ExpressionBudget budget;
    for (uint32_t i = 0; i < n && !request.Failed(); ++i) {
        const uint32_t id = request.U32();
        request.String();                         // the source text, not used
        DebugExpression expression;
        RValue result;
        SetUndefined(&result);
        result.kind = VALUE_UNSET;
        const bool read = ReadExpression(request, true, &expression);
        if (!read) break;
        bool ok = false;
        if (expression.allNamesFound) {
            g_pCurrentExec = context;
            ok = ExecuteDebugScript(expression, context, &result);
        }
        if (!ok) UnableToEvaluate(&result);
        reply.U32(id);
        WriteRValueToBuffer(reply, &result);
        FREE_RValue(&result);
    }
    g_pCurrentExec = context;
}
