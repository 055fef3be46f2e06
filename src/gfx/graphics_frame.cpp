// Stand-in frame control: frames are counted, nothing is drawn.
#include "gfx/graphics_frame.h"

#include "core/timing.h"

int32_t g_DoReset = 0;
int64_t g_FramesStarted = 0;
int64_t g_FramesPresented = 0;
uint8_t g_fFlip = 1;
int32_t g_UsingGL2 = 1;
uint8_t g_InterpolatePixels = 0;

namespace {
int64_t s_prePresent = 0;
}

bool GR_D3D_Init(void*, int, int, uint32_t) { return true; }
void GR_D3D_End() {}

bool GR_D3D_Start_Frame()
{
    ++g_FramesStarted;
    g_fFlip = 0;
    return true;
}

bool GR_D3D_Finish_Frame(bool present)
{
    s_prePresent = Timing_Time();
    if (present) {
        ++g_FramesPresented;
        g_fFlip = 1;
    }
    return true;
}

void GR_D3D_Reset() {}
void GR_D3D_PartialReset() {}
int64_t GR_D3D_PrePresentTime() { return s_prePresent; }
void FINALIZE_Graphics_Display() {}
void FINALIZE_VertexFormats() {}

namespace Graphics {
void EndInit() {}
}  // namespace Graphics

void pushRenderBufferStack() {}
void popRenderBufferStack() {}
void bindFBO(int, int, int) {}
void SetLastTextureDirty() {}
