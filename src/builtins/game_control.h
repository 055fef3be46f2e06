// The room and game control built-ins: room changes, the end, restart, saving,
// loading and replacing of the game, sleeping and the scheduler queries. Room
// changes, restarts and the end are requests the game step carries out.
//
// Relies on the room table and commands (runner/room_main.h, run_command.h), the
// saved games (runner/saved_game.h) and the process restart (core/file_paths.h).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class QFRValue;

#define TW_GAME_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_GAME_BUILTIN(F_RoomGoto);
TW_GAME_BUILTIN(F_RoomGotoPrevious);
TW_GAME_BUILTIN(F_RoomGotoNext);
TW_GAME_BUILTIN(F_RoomRestart);
TW_GAME_BUILTIN(F_RoomPrevious);
TW_GAME_BUILTIN(F_RoomNext);
TW_GAME_BUILTIN(F_GameEnd);
// Set by test tooling that must keep the game running: game_end calls it instead of
// ending the game.
extern void (*g_pGameEndOverride)();
TW_GAME_BUILTIN(F_GameRestart);
TW_GAME_BUILTIN(F_GameSave);
TW_GAME_BUILTIN(F_GameLoad);
TW_GAME_BUILTIN(F_GameSaveBuffer);
TW_GAME_BUILTIN(F_GameLoadBuffer);
TW_GAME_BUILTIN(F_GameChange);
TW_GAME_BUILTIN(F_Sleep);
TW_GAME_BUILTIN(F_SchedulerResolutionSet);
TW_GAME_BUILTIN(F_SchedulerResolutionGet);

// Direct entries for compiled code.
void QFTWS_room_goto_previous();
void QFTWS_room_goto_next();
void QFTWS_room_restart();
void QFTWS_game_restart();
// The optional return code is args[0] when argc is at least 1.
void QFTWS_game_end(int argc, QFRValue** args);

// The path game_change restarts on: "<game-files prefix><folder>/game.ios" with ".."
// folded away.
void GameChangePath(const char* folder, char* out, int size);

void InitGameControlFunctions();
