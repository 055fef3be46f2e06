// Pixel read-back and surface writes.
#include "gfx/pixel_readback.h"

#include <epoxy/gl.h>

#include "gfx/gl_device.h"

bool Graphics::IsTextureFormatSupported(eTextureFormat format)
{
    switch (int(format)) {
    case 6: case 11: return true;
    case 9: return g_SupportHalfFloatSurfs && g_SupportSubFourChannelHalfFloatSurfs;
    case 10: return g_SupportFloatSurfs && g_SupportSubFourChannelFloatSurfs;
    case 12: case 13: return g_SupportSubFourChannelIntSurfs;
    case 14: return g_SupportHalfFloatSurfs;
    case 15: return g_SupportFloatSurfs;
    default: return false;
    }
}
