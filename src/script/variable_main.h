// Global variables of scripts: members of the global struct g_pGlobal, read and
// written by slot id; the table of slots declared global; the scope-chain writes;
// and the debug printing of a value.
#pragma once

#include <cstdint>

#include "core/object_model.h"

struct RValue;
class QFObjectBase;
struct tagIConsole;

// The global struct g_pGlobal and the scope chain's head g_pScopeHead are the object
// model's (core/object_model.h).

// Declarations: byte k is 1 when user slot 100,000 + k was declared global.
extern uint8_t* g_pGlobalDeclarations;            // memory manager block, globdecl bytes
extern int32_t globdecl;

void Variable_Global_Init();                      // 10,000 undeclared slots
void Variable_Global_Declare(int slot);           // grows the table as needed; slots below 100,000 ignored
bool Variable_Global_Declared(int slot);

// Reads a global. An unassigned global named like a built-in function reads as a
// method of that built-in. False when the global struct holds no variables, and
// false with unset for a slot that names no variable (negative or INT32_MAX),
// which the writes and deletes below ignore.
bool Variable_Global_GetVar(int slot, int index, RValue* value, bool prepare, bool grow);
void Variable_Global_SetVar(int slot, int index, RValue* value);
// Writes the first object along the scope chain that holds the slot (else the head).
void Variable_Scope_SetVar(int slot, int index, RValue* value);
// Unsets the first holder's variable when its flags allow deletion; false when not.
bool Variable_Scope_DeleteVar(int slot, int index);

// Replaces the declarations table with table (a memory manager block of count bytes,
// which it takes over; null for none), as a saved game restores it. The saved-globals
// record itself is the save files' (data/saved_globals.h).
void Variable_Global_ReplaceDeclarations(uint8_t* table, int32_t count);

// Prints a value for debug output.
void OutputValue(tagIConsole* console, RValue* value);

// Frees the names of the built-in variable rows, clears every row, empties the
// built-in name index and frees the declaration table.
void FINALIZE_Variable_Main();
