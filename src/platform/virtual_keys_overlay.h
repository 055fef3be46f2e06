// The virtual keys' overlay: the visible slots (input/virtual_keys.h) drawn over the
// game as plain white boxes, in the GUI's size as the room drawing keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/vertex_batch.h"

// The overlay: six vertices (two triangles) per visible slot, in device pixels.
// (ox, oy): where the drawn surface starts in the window; GUI and device sizes as given.
std::vector<TexturedVertex> VirtualKeys_OverlayVertices(float ox, float oy, int32_t guiWidth, int32_t guiHeight,
                                                          int32_t deviceWidth, int32_t deviceHeight);

// The overlay over the game (IO_Render, through InputHooks).
void VirtualKeys_Draw();
