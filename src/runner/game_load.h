// What the game data loader hands to script execution: the loaded image, the debug
// file's tables, the global-script chunk, and the linking of compiled code.
//
// Not done yet: reading the game file and walking its chunks. Until the loader
// exists, tests hand these tables over in memory.
#pragma once

#include <cstdint>

struct SLLVMVars;

extern uint8_t* g_pWADBaseAddress;                // the loaded game data; chunk offsets are relative to it
extern uint32_t g_nWADSize;                       // its length in bytes
// Whether the pointer lies inside the loaded game data (which is never freed).
bool MemoryInWad(const void* pointer);

// The debug file: per code id a u32 offset of a u32 offset of the source text (0: none).
extern uint32_t* g_ppDebugScript;                 // null: no debug file
extern uint8_t* g_pDEBUGBaseAddress;
// The debug record of a code id (a u32 word count, then (bytecode offset, source
// position) pairs), or null.
uint32_t* GetDebugInfo(int id);

// Global-script chunk: a count, then the code ids. Sets g_numGlobalScripts and
// g_pGlobalScripts; false (nothing set) when the chunk is shorter than its count says.
bool GLOB_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Code chunk, in bytecode mode: a count, then the entries' file offsets.
bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// Before the chunk walk: takes the record's global and instance variable counts
// (when positive and no global object exists yet) and registers the first
// global-variable-count variable records as global variables.
void RegisterCompiledGlobals(SLLVMVars* vars);
// After the chunk walk: gives every variable, built-in and script reference of the
// compiled code its runtime id and writes the "QFC lookup took ..." line.
void LinkCompiledCode(SLLVMVars* vars);
