// Saved games as the game step calls them: a load asked for in one step is read at
// the end of the frame and applied at the start of the next step.
//
// Not done yet: the saved-game stream; a save writes nothing and a load request is
// reported and dropped.
#pragma once

#include <cstdint>

extern char* Load_GameName;                       // the saved game a -300 room change loads (QFStrDup); null none

void Command_LoadGame(const char* name);          // reads the named saved game and queues it
void Command_LoadGame(int32_t buffer);            // the same from a buffer
void Command_SaveGame(const char* name);          // writes the saved game into that file of the save area
void Command_SaveGame(int32_t buffer);            // into the buffer; an unknown buffer: nothing
void Check_LoadGameState();                       // applies a queued saved game
