// The game's structure as the debugger learns it at connection: the code entries and
// where their bytecode lies, the objects with their events, the scripts, the built-in
// and instance-variable names, the rooms' creation code and the time lines; and the
// debug-information file as it was loaded.
#pragma once

#include <cstdint>

class DbgSocket;
class DbgWriter;

// Section tags, most significant byte first as they spell.
constexpr uint32_t kDbgTagVersion = 0x5645525F;   // VER_
constexpr uint32_t kDbgTagCode = 0x434F4445;      // CODE
constexpr uint32_t kDbgTagObjects = 0x4F424A5F;   // OBJ_
constexpr uint32_t kDbgTagScripts = 0x53435254;   // SCRT
constexpr uint32_t kDbgTagNames = 0x46554E43;     // FUNC
constexpr uint32_t kDbgTagRooms = 0x43434F44;     // CCOD
constexpr uint32_t kDbgTagUICodes = 0x55494343;   // UICC
constexpr uint32_t kDbgTagTimeLines = 0x544D4C4E; // TMLN
constexpr uint32_t kDbgStructureVersion = 22;

extern int32_t g_DebugVarNamesInst_Max;           // first variable id past the names the debugger was sent

// The whole structure packet (command 2).
void Debug_BuildGameStructure(DbgWriter& reply);
void Debug_SendGameStructure(DbgSocket* connection);
// The debug-information packet (command 21): no command word.
void Debug_SendQFDebug(DbgSocket* connection);
// Whether a global's name goes to the debugger: every one does.
bool DebuggerNeedsGlobalName(int id);
