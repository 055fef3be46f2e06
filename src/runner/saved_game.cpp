// Stand-in saved games: nothing can be saved or loaded yet.
#include "runner/saved_game.h"

#include "core/console.h"
#include "core/rvalue.h"
#include "data/buffer_manager.h"
#include "data/load_save.h"

char* Load_GameName = nullptr;

void Command_LoadGame(const char* name)
{
    if (!LoadSave::SaveFileExists(name)) {
        dbg_csol->Output("WARNING: Game load failed, %s not found\n", name != nullptr ? name : "");
        return;
    }
    dbg_csol->Output("game_load: \"%s\" not loaded: saved games are not available yet\n", name);
}

void Command_LoadGame(int32_t buffer)
{
    if (GetIBuffer(buffer) == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", buffer);
        return;
    }
    dbg_csol->Output("game_load_buffer: %d not loaded: saved games are not available yet\n", buffer);
}

void Command_SaveGame(const char* name)
{
    dbg_csol->Output("game_save: \"%s\" not written: saved games are not available yet\n", name != nullptr ? name : "");
}

void Command_SaveGame(int32_t buffer)
{
    if (GetIBuffer(buffer) != nullptr) dbg_csol->Output("game_save_buffer: saved games are not available yet\n");
}

void Check_LoadGameState() {}
