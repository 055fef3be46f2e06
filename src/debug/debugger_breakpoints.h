// Breakpoints and debug expressions: the breakpoints command, the patching of the
// expressions the debugger compiles (variable and function ids, string constants), and
// their evaluation as a breakpoint's condition or a watch.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class Buffer_Standard;
class DbgReader;
class DbgWriter;

// The breakpoints command over the whole packet (its 16-byte header included).
void Debug_SetBreakpoints(const uint8_t* packet, int length);
// Sets or clears one breakpoint; the condition bytes are copied.
void Debug_SetBreakPoint(uint32_t* address, bool set, uint32_t length, const uint8_t* condition);
// The watches command.
void Debug_GetWatches(DbgReader& request, DbgWriter& reply);
// Reads, patches and runs the breakpoint condition the buffer holds, in the current
// script context; its value as a real. A condition that cannot be read, or whose run
// raises an error, sets Code_Error_Occured.
double Debug_ExecuteBreakCondition(Buffer_Standard* condition);
// The interpreter's hook (it sits below the buffers): the condition's bytes in a
// borrowed buffer of the fast format, alignment 1; its value as a real in result, and
// false when the run raised an error.
bool Debug_ExecuteBreakConditionBytes(const uint8_t* condition, int32_t length, RValue* result);
// Whether a code address lies inside a code entry's bytecode, on an instruction word.
bool Debug_IsCodeAddress(const uint32_t* address);
