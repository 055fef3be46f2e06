// ValidateHandle: whether a typed handle names something that exists, as handle_parse
// and the JSON reader ask of the references they read back.
#pragma once

#include <cstdint>

// Assets when they have a name; data structures when their slot is live; instances
// for -4 (no instance) and every id handed out so far, live or not; buffers, vertex
// buffers, surfaces, vertex formats, particle systems and particle types below their
// tables' size or next number; time sources that exist. Debug references, which have
// no table in this runner yet, have nothing valid but negative indices, which every
// signed "below" test lets through. Other kinds are valid.
bool ValidateHandle(int32_t refType, int32_t index);
