// Saved games: the runner's saved-game stream, written at once into a buffer or a file
// of the save area, and read back at the start of the next step.
//
// The stream holds the game-wide state, the global variables, the cameras, every
// running room (settings, views, layers, instances) and the virtual keys. A load is
// checked whole before anything changes: a damaged or foreign stream is reported on
// the debug console and the running game goes on as it was.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

constexpr int32_t SAVED_GAME_VERSION = 854;       // the stream's first value

extern char* Load_GameName;                       // the saved game a -300 room change loads (QFStrDup); null none

// Writes the stream at the buffer's position; false when there is no such buffer.
bool Command_SaveGame(int32_t buffer);
void Command_SaveGame(const char* name);          // into that file of the save area
// Queues a load from the buffer (a later request in the same step replaces it);
// false, with a warning, for no such buffer or while a file's load is queued.
bool Command_LoadGame(int32_t buffer);
// Reads the file (the save area's, else the game's own) and queues its load.
void Command_LoadGame(const char* name);
// Applies the queued load; false when none is queued or it is refused.
bool Check_LoadGameState();

// Reads the game-wide state at the head of the stream into its globals; false, with
// nothing changed, when the version is not 854 or the data ends.
bool GlobalState_DeSerialise(IBuffer* buffer);
int32_t Get_SaveGameVersion();                    // 854 until a load reads a version
// Reads a whole stream from the buffer's position and changes nothing; false, with the
// reason in why, when the running game could not load it. globalsAt, when given, gets
// where the global-variable block starts when that block is what does not fit, else -1.
bool SavedGame_Check(IBuffer* buffer, char* why, size_t whySize, int32_t* globalsAt = nullptr);
