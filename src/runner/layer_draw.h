// Drawing a room's layers: the layers a pass selects, back to front, each element by
// the drawer of its kind.
//
// Not done yet: the drawers of backgrounds, sprites, tiles, tilemaps, particle
// systems, sequences and text, and instances without a Draw event (their sprite);
// they come with sprites and fonts. Instances with a Draw event get it.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

// Walks the current room's visible layers whose kind ANDed with kindMask is set, from
// the tail of the list (the deepest) to the head, inside each layer's own view.
void DrawRoomLayers(tagQFRECT* visible, int32_t kindMask);
