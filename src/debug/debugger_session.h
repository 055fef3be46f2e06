// The session's own stores, which the ping and update replies empty: the frame-rate
// samples, and the heap figures those replies carry.
#pragma once

#include <cstdint>
#include <vector>

class DbgWriter;

constexpr int kDebugFpsSamples = 128;             // samples kept between two pings

// u32 count and the f32 samples since the last call, which empties them.
void Debug_WriteFpsSamples(DbgWriter& reply);
// u32 bytes in use, u64 bytes held free in the pools.
void Debug_WriteHeapFigures(DbgWriter& reply);
// u16 count and per tag u16 kind and a string field; the tags are then emptied.
void Debug_WriteTags(DbgWriter& reply);
// A string field with the buffered console output, which is then emptied.
void Debug_WriteOutput(DbgWriter& reply);
// A string field with the pending error message (empty when none), which is cleared.
void Debug_WriteErrorMessage(DbgWriter& reply);
// The profiler's block, and the profiling and room-speed-wait switches of the ping.
void Debug_WriteProfileData(DbgWriter& reply);
void Debug_ApplyPingFlags(int32_t flags);
// Pause state as the replies give it.
bool Debug_IsPaused();
// Pauses the game and forgets the single-step position, leaving the profiler alone.
void Debug_GetGameStructure(bool);
void Debug_SetRoomSpeedWait(int on);              // the runner's room-speed wait on (non-zero) or off
void Debug_FreeTags();                            // frees the texts of all tags
// The step command: records the position it starts from, then lets the game run.
void Debug_DoSingleStep(int32_t type);
// The restart and quit commands.
void Debug_RestartTarget();
void Debug_QuitDebugger();
