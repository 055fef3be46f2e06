// Breakpoints and debug expressions: the breakpoints command, the patching of the
// expressions the debugger compiles (variable and function ids, string constants), and
// their evaluation as a breakpoint's condition or a watch.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DbgReader;
class DbgWriter;

// The breakpoints command over the whole packet (its 16-byte header included).
void Debug_SetBreakpoints(const uint8_t* packet, int length);
// Sets or clears one breakpoint; the condition bytes are copied.
void Debug_SetBreakPoint(uint32_t* address, bool set, uint32_t length, const uint8_t* condition);
// The watches command.
void Debug_GetWatches(DbgReader& request, DbgWriter& reply);
// Reads, patches and runs one breakpoint condition; false when it could not be read or
// its run raised an error (result then holds what it had).
bool Debug_ExecuteBreakCondition(const uint8_t* condition, int32_t length, RValue* result);
// Whether a code address lies inside a code entry's bytecode, on an instruction word.
bool Debug_IsCodeAddress(const uint32_t* address);
