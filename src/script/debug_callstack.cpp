// debug_get_callstack over the compiled code's stack-trace chain.
#include "script/debug_callstack.h"

#include <algorithm>
#include <string>

#include "core/core_hooks.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/stack_trace.h"

void F_VMGetCallStack(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t maxDepth = 100;
    if (argc >= 1) maxDepth = std::max(0, QFGetInt32(args, 0));
    int32_t frames = 0;
    for (const SQFStackTrace* f = SQFStackTrace::s_pStart; f != nullptr; f = f->pNext) ++frames;
    const int32_t shown = std::min(frames, maxDepth);

    MakeArrayValue(&result, nullptr);
    RefDynamicArrayOfRValue* array = result.pArray;
    ResizeArray(array, shown + 1);
    const SQFStackTrace* f = SQFStackTrace::s_pStart;
    for (int32_t k = 0; k < shown; ++k, f = f->pNext) {
        std::string text = f->pName != nullptr ? f->pName : "";
        if (f->line >= 0) text.append(":").append(std::to_string(f->line + 1));
        QFCreateString(&array->m_Array[k], text.c_str());
    }
    array->m_Array[shown].kind = VALUE_REAL;
    array->m_Array[shown].val = 0.0;
}

// ---------------------------------------------------------------- the recorded stack

namespace {
std::string s_recordedStack;                      // the last error report's stack, one frame a line
}  // namespace

void Debug_RecordCallStack(const std::vector<std::string>& frames)
{
    std::string text;
    for (const std::string& frame : frames) text.append(frame).append("\n");
    s_recordedStack = std::move(text);
}

const char* vmGetCallStack() { return s_recordedStack.c_str(); }

namespace {

// Filled as the program starts, so that every program linking this file has the
// core's error values with their call stack.
const bool g_coreHooksFilled = (g_CoreHooks.callStack = vmGetCallStack, true);

}  // namespace
