// What the game data loader hands to script execution: the global-script and code
// chunks, and the linking of compiled code. The debug file's tables it fills are the
// code entries' (script/code_entry.h); the loaded image and its checked reads are
// core/game_chunk.h; the walks are game_file.h.
#pragma once

#include <cstdint>

struct SLLVMVars;

// Global-script chunk: a count, then the code ids. Sets g_numGlobalScripts and
// g_pGlobalScripts; false (nothing set) when the chunk is shorter than its count says.
bool GLOB_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Code chunk, in bytecode mode: a count, then the entries' file offsets. Sets g_nQFCode
// and g_ppQFCode unless the code is compiled; false (nothing set) when the chunk is
// shorter than its count says. The entries are checked as code entries are made.
bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// The step of the game load that takes the compiled code's record after InitLLVM
// filled it: keeps it in g_pLLVMVars and takes g_nQFCode and g_ppQFStackTrace from it.
void TakeCompiledCode(SLLVMVars* vars);
// The record the game loader hands to InitLLVM, zeroed; NewLinkRecord makes it (the
// last one made is freed first) and FreeLinkRecord frees it, forgetting it in
// g_pLLVMVars when it is the one kept there. A record of someone else's is left alone.
SLLVMVars* NewLinkRecord();
void FreeLinkRecord();

// Before the chunk walk: takes the record's global variable count (when positive and
// no global object exists yet) and its instance variable count (when positive), and
// registers the first global-variable-count variable records as global variables.
void RegisterCompiledGlobals(SLLVMVars* vars);
// Numbers the collector's generations, makes new objects old (generation 4) while the
// game loads, and makes the global struct with the global-object container that keeps
// instances and other runtime objects alive, unless they exist; then hands the struct
// to the compiled code's setter, g_pSetLLVMGlobal, when one is registered.
void MakeGlobalStruct();
// Gives the global struct the standard object prototype; after the walk and the
// compiled code's linking.
void GiveGlobalStructItsPrototype();
// After the chunk walk: gives every variable, built-in and script reference of the
// compiled code its runtime id and writes the "QFC lookup took ..." line. A built-in
// the runtime lacks is reported as an unknown name (UnknownName): false.
bool LinkCompiledCode(SLLVMVars* vars);
