// What the graphics device offers, as scripts read it.
//
// Not done yet: multisampling. The GL device makes no multisampled target
// (SetMultiSample does nothing, display_reset ignores its level), so nothing sets
// these values and they stay at "nothing offered".
#pragma once

#include <cstdint>

namespace Graphics {

extern int32_t m_MultisampleAvail;                // the multisample levels the device offers; 0 none

}  // namespace Graphics
