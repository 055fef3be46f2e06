// Saved games as the game step calls them: a load asked for in one step is read at
// the end of the frame and applied at the start of the next step.
//
// Not done yet: the saved-game stream; a load request is reported and dropped.
#pragma once

extern char* Load_GameName;                       // the saved game a -300 room change loads (QFStrDup); null none

void Command_LoadGame(const char* name);          // reads the named saved game and queues it
void Check_LoadGameState();                       // applies a queued saved game
