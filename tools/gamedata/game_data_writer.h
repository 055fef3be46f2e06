// Writes a whole game data file: an 8-byte container head ("FORM" and the length of the
// rest), then the chunks in the order below, each on a 4-byte boundary. GEN8 comes first
// because its format version governs how the loader reads VARI, OBJT, FONT and ROOM;
// SOND precedes AUDO and TPAG and TGIN precede TXTR, as the loaders require; STRG comes
// last so that it can hold every text the other chunks name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data.h"

namespace gamedata {

// Throws Error naming the asset at fault; writes nothing then.
std::vector<uint8_t> WriteGameData(const Game& game);

// Writes to path + ".tmp" and renames it over path on success, so a failed build
// leaves no file and an earlier file intact.
void WriteGameFile(const Game& game, const std::string& path);

// The data file of audio group n (1 and up): its name beside the game file, and its
// bytes (an 8-byte head, then an "AUDO" chunk with one block per sound of the group).
std::string AudioGroupFileName(int group);
std::vector<uint8_t> WriteAudioGroupFile(const Game& game, int group);

// The compiled functions by code id: the game's `code` list first, then every other
// function in the order the chunks refer to it (scripts, global and game-end scripts,
// object events, room and instance creation code, time-line moments). The compiled
// program's code table must list the same names in the same order.
std::vector<std::string> CodeTable(const Game& game);
// A script's compiled function: its `code`, else tws_Script_ and its name.
std::string ScriptCode(const Script& script);

}  // namespace gamedata
