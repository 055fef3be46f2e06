// Stand-in vertex batch: nothing is queued yet, so a flush has nothing to draw.
#include "gfx/gl_device.h"

namespace Graphics {
void Flush() {}
}  // namespace Graphics
