// Reads a manifest (JSON, described in tools/gamedata/README.md) into a Game, loading the
// PNG, sound and shader files it names; paths are relative to the manifest's folder.
// Unknown keys, wrong types and unreadable files are errors naming the manifest entry
// (for example `rooms[1] "rm_title" instances[3]`); names that refer to other assets are
// checked when the game is written.
#pragma once

#include <string>

#include "gamedata/game_data.h"

namespace gamedata {

Game LoadManifest(const std::string& path);

// The same for manifest text in memory; baseDirectory resolves relative paths.
Game ParseManifest(const std::string& text, const std::string& baseDirectory, const std::string& name = "manifest");

}  // namespace gamedata
