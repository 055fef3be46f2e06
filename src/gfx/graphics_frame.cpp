// The renderer's frame control: frame start and finish over the device's scene bracket.
#include "gfx/graphics_frame.h"

#include "core/timing.h"

int32_t g_DoReset = 0;
int64_t g_FramesStarted = 0;
int64_t g_FramesPresented = 0;
int32_t g_UsingGL2 = 1;
uint8_t g_InterpolatePixels = 0;

namespace {
int64_t s_prePresent = 0;
}

bool GR_D3D_Init(void*, int, int, uint32_t) { return true; }
void GR_D3D_End() {}

// The scene bracket does nothing until the device is open; the flip only marks the
// frame for the platform to present, so it is kept even then.
bool GR_D3D_Start_Frame()
{
    ++g_FramesStarted;
    Graphics::SceneBegin();
    return g_GraphicsInitialised;
}

bool GR_D3D_Finish_Frame(bool present)
{
    Graphics::SceneEnd();
    s_prePresent = Timing_Time();
    if (present) {
        Graphics::Flip();
        ++g_FramesPresented;
    }
    return g_GraphicsInitialised;
}

void GR_D3D_Reset() {}
void GR_D3D_PartialReset() {}
int64_t GR_D3D_PrePresentTime() { return s_prePresent; }
void FINALIZE_Graphics_Display() {}
void FINALIZE_VertexFormats() {}

namespace Graphics {
void EndInit() {}
}  // namespace Graphics

