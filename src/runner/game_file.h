// The game data file: its chunk container, the two walks over it, and the tables of
// the chunks the runner itself owns (strings, variable and function references, code,
// game-end scripts, features, texture pages and textures), plus the debug file.
//
// Relies on game_load.h for bounds checks and the global-script and code lists, on the
// chunk owners' loaders for everything else.
// Not done yet: the global object, the default camera and the SDF font shader of the
// second walk's preparation come with the runner loop and drawing.
#pragma once

#include <cstdint>

// A chunk tag as the walk compares it: the four characters as a little-endian word.
constexpr uint32_t ChunkTag(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}

// ---------------------------------------------------------------- walk state

extern uint8_t* g_pWADEndAddress;                 // g_pWADBaseAddress + g_nWADSize
extern uint32_t* g_ppQFString;                    // STRG: offset of each string record (a length, then the text)
extern int32_t g_QFStringCount;
extern uint32_t* g_ppVariables;                   // VARI chunk as kept by the first walk
extern int32_t g_VariableCount;                   // its length / 4
extern uint8_t* g_pQFHeader;                      // GEN8 chunk data
extern int32_t g_numGameEndScripts;               // TWEN
extern int32_t* g_pGameEndScripts;                // code indices, in the image
extern int32_t g_numFeatureFlags;                 // FEAT
extern const char** g_ppFeatureFlags;             // owned array of names in the image
extern uint8_t* g_pTexturePageChunk;              // TPAG chunk data
extern int32_t* g_QFTextures;                     // TXTR: texture id per file texture (owned)
extern int32_t g_NumQFTextures;

// ---------------------------------------------------------------- errors

// Refuses the file: writes "Error on load" and the message, which names the chunk, on
// the debug console and marks the walk failed. The walk goes on to its end.
void GameData_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first refusal's message of the latest walk; empty when none.
const char* GameData_LastError();
void GameData_ClearError();                       // before a loader is run on its own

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
bool TWEN_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool FEAT_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool TPAG_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// TXTR: a texture-table entry per record, then the page list's texture indices become
// texture ids. A page naming no texture of the file gets -1 (drawn with the fallback).
bool Texture_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// The old and new instruction sets' opcode for an old one (bits 24 to 28).
uint32_t OldOpcodeToNew(uint32_t oldOpcode);
// Bytes of the operand that follows an instruction word with bit 30 set.
uint32_t OperandSize(uint32_t word);

// The offset in bytes of page entry i of TPAG (22-byte records of 11 s16 values).
struct QFTPageEntry {
    int16_t x, y, w, h;                           // on the texture
    int16_t xOffset, yOffset;                     // of the cropped image in the original
    int16_t cropWidth, cropHeight;
    int16_t originalWidth, originalHeight;
    int16_t tp;                                   // texture: file index, then texture id
};
static_assert(sizeof(QFTPageEntry) == 22);

bool IsFeatureEnabled(const char* name);
// The text of string i of STRG; null outside the table.
const char* GameData_String(int32_t index);

// The debug file: records the image; reads DBGI, INST and SCPT when its size is the
// header's length + 8. False when a chunk of it is damaged (it is then not used).
bool LoadDebugInfo(uint8_t* data, uint32_t size);
extern int32_t g_nDebugInstNames;                 // INST
extern uint32_t* g_pDebugInstNames;

// The runner's game-file state back to nothing loaded (the image is not freed).
void FINALIZE_Runner_Form();
