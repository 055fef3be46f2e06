// ValidateHandle: whether a typed handle names a live thing, as the JSON reader asks
// of the "@ref" texts it decodes.
//
// Not done yet: the handle tables of surfaces, vertex buffers and formats, particles
// and debug references; handles of those kinds count as valid until
// their tables answer here.
#pragma once

#include <cstdint>

// Assets when they have a name, data structures when their slot is live, instances
// when one has that id (and the id -4, no instance), buffers below the table size.
bool ValidateHandle(int32_t refType, int32_t index);
