// The game data file: its chunk container, the two walks over it, and the tables of
// the chunks the runner itself owns (strings, variable and function references, code,
// game-end scripts, features, texture pages and textures), plus the debug file.
//
// Relies on core/game_chunk.h for the image, bounds checks and refusals, on
// game_load.h for the global-script and code lists, on the chunk owners' loaders for
// everything else.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- walk state

extern uint8_t* g_pWADEndAddress;                 // g_pWADBaseAddress + g_nWADSize
extern uint32_t* g_ppVariables;                   // VARI chunk as kept by the first walk
extern int32_t g_VariableCount;                   // its length / 4
extern uint8_t* g_pQFHeader;                      // GEN8 chunk data
extern int32_t g_numGameEndScripts;               // TWEN
extern int32_t* g_pGameEndScripts;                // code indices, in the image
extern int32_t g_numFeatureFlags;                 // FEAT
extern const char** g_ppFeatureFlags;             // owned array of names in the image

// ---------------------------------------------------------------- walks

// First walk: checks the container (every chunk inside the file, lengths multiples of
// four), records the image, and reads the strings, variables, header, extensions and
// code list. False (and nothing of the file kept) when the file is refused.
bool GetResolution(uint8_t* file, uint32_t length);
// Second walk: prepares the resource lists and hands every chunk to its owner in file
// order. False when a chunk has an unknown tag, or a loader refused its chunk; the
// tables this file owns are then emptied.
bool LoadGameData(uint8_t* file, uint32_t length);

// ---------------------------------------------------------------- chunk loaders

bool STRG_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// VARI (picks OLD_VARI_Load for format 14 and below) and FUNC (OLD_FUNC_Load):
// give every reference in the bytecode its variable slot or function id. A
// reference chain that leaves the file refuses the chunk before anything is written.
bool VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool FUNC_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// CODE in the second walk: rewrites format-14 bytecode into the current opcodes.
bool Code_Patch(uint8_t* chunk, uint32_t length, uint8_t* base);
// Set by the start-up of a game that is to run: a variable or function the runtime
// does not know is then reported through the error report and ends the program with
// status 1; otherwise the load is refused.
extern bool g_bUnknownNamesEndTheProgram;
// Reports a variable or function ("variable", "function") the runtime does not know,
// as g_bUnknownNamesEndTheProgram says.
void UnknownName(const char* what, const char* name);
bool TWEN_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool FEAT_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool TPAG_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// TXTR: a texture-table entry per record (none for a count of 0 or less), then the page
// list's texture indices become texture ids. A page naming no texture of the file gets -1
// (drawn with the fallback).
bool Texture_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// The old and new instruction sets' opcode for an old one (bits 24 to 28).
uint32_t OldOpcodeToNew(uint32_t oldOpcode);
// Bytes of the operand that follows an instruction word with bit 30 set.
uint32_t OperandSize(uint32_t word);

bool IsFeatureEnabled(const char* name);
// The text of string i of STRG; null outside the table.
const char* GameData_String(int32_t index);

// The debug file: records the image; reads DBGI, INST and SCPT when its size is the
// header's length + 8. False when a chunk of it is damaged (it is then not used).
bool LoadDebugInfo(uint8_t* data, uint32_t size);
// One chunk of the debug file each (DBGI, INST, SCPT); a chunk shorter than its counts
// say is passed over.
void DebugInfo_Load(uint8_t* chunk, uint32_t length);
void DebugInstNames_Load(uint8_t* chunk, uint32_t length);
void DebugScript_Load(uint8_t* chunk, uint32_t length);
extern int32_t g_nDebugInstNames;                 // INST
extern uint32_t* g_pDebugInstNames;

// The runner's game-file state back to nothing loaded: the debug file is freed, the
// game file's image only forgotten.
void FINALIZE_Runner_Form();
