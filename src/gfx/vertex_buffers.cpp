// Script vertex buffers (see vertex_buffers.h).
#include "gfx/vertex_buffers.h"

void InvalidateFrozenVBs() {}
