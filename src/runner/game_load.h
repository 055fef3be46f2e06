// What the game data loader hands to script execution: the debug file's tables, the
// global-script and code chunks, and the linking of compiled code. The loaded image
// and its checked reads are core/game_chunk.h; the walks are game_file.h.
#pragma once

#include <cstdint>

struct SLLVMVars;

// The debug file: per code id a u32 offset of a u32 offset of the source text (0: none).
extern uint32_t* g_ppDebugScript;                 // null: no debug file
extern int32_t g_nDebugScript;                    // entries of g_ppDebugScript
extern uint8_t* g_pDEBUGBaseAddress;
extern uint32_t g_nDEBUGSize;                     // the debug file's length in bytes
// Per code id the debug file offset of its debug record (0: none).
extern uint32_t* g_ppDebugInfo;                   // null: no debug records
extern int32_t g_nDebugInfo;                      // entries of g_ppDebugInfo
// The source text of a code id from the debug file; null when it has none or the
// table points outside the file.
const char* GetDebugScript(int id);
// The debug record of a code id (a u32 word count, then (bytecode offset, source
// position) pairs), or null; also null when the record does not fit in the file.
// Records lie at any byte offset: their words are read with ReadU32.
const uint8_t* GetDebugInfo(int id);

// Global-script chunk: a count, then the code ids. Sets g_numGlobalScripts and
// g_pGlobalScripts; false (nothing set) when the chunk is shorter than its count says.
bool GLOB_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Code chunk, in bytecode mode: a count, then the entries' file offsets. Sets g_nQFCode
// and g_ppQFCode unless the code is compiled; false (nothing set) when the chunk is
// shorter than its count says. The entries are checked as code entries are made.
bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Code chunks of format version 14 and below hold the old instruction set: each
// entry's instructions get the current opcodes (comparisons their kind in bits 8-15),
// in place. Entries whose code lies outside [base, base + size) are passed over.
void Code_Patch(uint8_t* base, uint32_t size);

// The step of the game load that takes the compiled code's record after InitLLVM
// filled it: keeps it in g_pLLVMVars and takes g_nQFCode and g_ppQFStackTrace from it.
void TakeCompiledCode(SLLVMVars* vars);

// Before the chunk walk: takes the record's global and instance variable counts
// (when positive and no global object exists yet) and registers the first
// global-variable-count variable records as global variables.
void RegisterCompiledGlobals(SLLVMVars* vars);
// Numbers the collector's generations, makes new objects old (generation 4) while the
// game loads, and makes the global struct with the global-object container that keeps
// instances and other runtime objects alive, unless they exist.
void MakeGlobalStruct();
// After the chunk walk: gives every variable, built-in and script reference of the
// compiled code its runtime id and writes the "QFC lookup took ..." line.
void LinkCompiledCode(SLLVMVars* vars);
