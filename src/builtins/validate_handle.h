// ValidateHandle: whether a typed handle names something that exists, as handle_parse
// and the JSON reader ask of the references they read back.
#pragma once

#include <cstdint>

// Assets when they have a name; data structures when their slot is live; instances
// for -4 (no instance) and every id handed out so far, live or not; buffers, vertex
// buffers, surfaces, vertex formats, particle systems, particle types and debug
// references below their tables' size or next number (negative indices pass every
// signed "below" test); time sources that exist. Other kinds are valid.
bool ValidateHandle(int32_t refType, int32_t index);

// The number of debug reference slots (g_capacityDbgRefs, debug/debug_view.h, a layer
// above): filled by that file as the program starts; without it there are none.
extern int32_t (*g_dbgRefCapacity)();
