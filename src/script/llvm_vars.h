// The record through which the game's compiled code meets the runner. The compiled
// side fills it in InitLLVM at the start of game loading: where its tables are, how
// many compiled functions exist, and which variable and built-in names it refers to.
// The loader then gives every reference its runtime id (LinkCompiledCode).
#pragma once

#include <cstdint>

class CInstance;
class QFObjectBase;
class QFRValue;
struct SQFStackTrace;

// A script function: the result is also returned.
using PFUNC_TWS_SCRIPT = QFRValue& (*)(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);
// An object's event handler.
using PFUNC_TWS_EVENT = void (*)(CInstance* self, CInstance* other);

// A variable name the compiled code uses; it reads the variable through id. The
// game's own variables (globals, instance and struct members) carry the slot id the
// game's code numbered them with, 100,000 + k, and linking names slot k so in every
// name table; a built-in variable's reference starts at -1 and is linked to its row.
// (A user variable left at -1 would be numbered apart from the names struct literals
// create at run time, and could share their slots.)
struct SQFVarRef {
    const char* pName;
    int32_t id;
};

// A built-in the compiled code calls by id (through QFTWS_CallLegacyFunction).
struct SQFFuncRef {
    const char* pName;
    int32_t id;                                   // 0 until linked
};

// What a compiled script is known as to the runtime.
struct SQFScriptRef {
    const char* pName;
    int32_t id;                                   // 100,000 + the entry's position until linked
};

// One entry of the compiled-code table, in code-id order. Names begin with
// "tws_Script_" (script functions), "tws_Object_" (event handlers) or
// "tws_GlobalScript_" (a script file's global code).
struct SQFCodeEntry {
    const char* pName;
    void (*pFunc)();                              // PFUNC_TWS_SCRIPT or PFUNC_TWS_EVENT, by name
    SQFScriptRef* pScriptRef;                     // null: none

    PFUNC_TWS_SCRIPT Script() const { return reinterpret_cast<PFUNC_TWS_SCRIPT>(pFunc); }
    PFUNC_TWS_EVENT Event() const { return reinterpret_cast<PFUNC_TWS_EVENT>(pFunc); }
};

struct SLLVMVars {
    uint8_t* pWAD;                                // embedded game data; null: read the game file
    uint32_t nWADFileLength;                      // its length when embedded
    int32_t nGlobalVariables;                     // becomes the global variable count when positive
    int32_t nInstanceVariables;                   // becomes the instance variable count when positive
    uint32_t nCompiledFunctions;                  // becomes g_nQFCode
    SQFVarRef** ppVars;                           // null-terminated
    SQFFuncRef** ppFuncs;                         // null-terminated
    SQFCodeEntry* pCodeEntries;                   // nCompiledFunctions entries
    SQFStackTrace** ppStackTraceHead;             // &SQFStackTrace::s_pStart
};

// Fills the record; defined by the compiled code (the game, or a test's own).
void InitLLVM(SLLVMVars* vars);

extern SLLVMVars* g_pLLVMVars;                    // the loader's record; null before loading
// The compiled code's setter for its own pointer to the global struct; null until the
// compiled code registers one. The loader calls it with the global struct once the
// struct exists, at every game load.
extern void (*g_pSetLLVMGlobal)(QFObjectBase* global);
extern SQFStackTrace** g_ppQFStackTrace;          // the compiled frames' chain head

// The compiled-code table's entry at index; null outside it or without compiled code.
const SQFCodeEntry* QFC_CodeEntry(int index);
