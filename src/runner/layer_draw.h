// Drawing a room's layers: the layers a pass selects, back to front, each wrapped in
// its view, effect, shader and scripts, each element by the drawer of its kind
// (layer_element_draw.h) under its own scissor clip.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

// Walks the current room's visible layers whose kind ANDed with kindMask is set, from
// the deepest to the nearest. `visible` is the room rectangle the view shows.
void DrawRoomLayers(tagQFRECT* visible, int32_t kindMask);

