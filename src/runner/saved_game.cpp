// Stand-in saved games: nothing can be loaded yet.
#include "runner/saved_game.h"

#include "core/console.h"
#include "core/rvalue.h"

char* Load_GameName = nullptr;

void Command_LoadGame(const char* name)
{
    dbg_csol->Output("game_load: \"%s\" not loaded: saved games are not available yet\n", name != nullptr ? name : "");
}

void Check_LoadGameState() {}
