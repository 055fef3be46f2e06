// What the runtime keeps from the game data file's header chunk.
// TODO: the header loader comes with the game data loader; until then nothing is
// read and every value keeps its start value.
#pragma once

extern char* g_pGameProjectName;                  // copy of the project name (memory manager); null until loaded

// From the options chunk: bounding boxes and collision tests follow the older,
// whole-pixel rules while set.
extern bool g_Collision_Compatibility_Mode;
