// What the graphics device offers; see graphics_device.h.
#include "gfx/graphics_device.h"

namespace Graphics {

int32_t m_MultisampleAvail = 0;

}  // namespace Graphics
