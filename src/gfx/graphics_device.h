// What the graphics device offers, as scripts read it.
//
// Not done yet: the device itself; the values stay at "nothing offered" until the
// rendering back end sets them when it opens the device.
#pragma once

#include <cstdint>

namespace Graphics {

extern int32_t m_MultisampleAvail;                // the multisample levels the device offers; 0 none

}  // namespace Graphics
