// What the runtime keeps from the game data file's header chunk.
// TODO: the header loader comes with the game data loader; until then nothing is
// read and every value keeps its start value.
#pragma once

#include <cstdint>

extern char* g_pGameProjectName;                  // copy of the project name (memory manager); null until loaded
extern const char* g_pGameDisplayName;            // the name shown to players; "Made with Tarnwick" until loaded
extern int32_t g_GameID;                          // the game's id
// The header's first word. Bit 0 set: the game was built without debugging; a
// runtime without a game file counts as such a build.
extern uint32_t g_GameHeaderFlags;
constexpr uint32_t GAME_HEADER_NO_DEBUG = 0x1;

// From the options chunk: bounding boxes and collision tests follow the older,
// whole-pixel rules while set.
extern bool g_Collision_Compatibility_Mode;
