// The virtual keys' overlay (see virtual_keys_overlay.h).
#include "platform/virtual_keys_overlay.h"

#include <cstring>

#include "debug/graphics_perf.h"
#include "draw/window_views.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/os/display_size.h"
#include "runner/room_draw.h"

// Turns the visible virtual key slots into white boxes over the game, two triangles each, and
// submits them as one triangle list with a null texture. VirtualKeys_Draw gathers the offsets and
// sizes, and VirtualKeys_OverlayVertices does the arithmetic on them and the shared slot table. A
// hook filled at static initialization hands the drawing to the input step.
std::vector<TexturedVertex> VirtualKeys_OverlayVertices(float ox, float oy, int32_t guiWidth, int32_t guiHeight,
                                                          int32_t deviceWidth, int32_t deviceHeight)
{
    std::vector<TexturedVertex> out;
    const float gw = float(guiWidth < 0 ? deviceWidth : guiWidth);
    const float gh = float(guiHeight < 0 ? deviceHeight : guiHeight);
    const float sw = float(deviceWidth) - 2.0f * ox, sh = float(deviceHeight) - 2.0f * oy;
    for (int32_t k = 0; g_pVirtualKeys != nullptr && k < g_NumSoftwareKeys; ++k) {
        const SVirtualKeyDef& s = g_pVirtualKeys[k];
        if (!(s.flags & VIRTUAL_KEY_VISIBLE)) continue;
        // Scales from GUI units to the drawn width, then moves past the border. With gw 960, a
        // device width of 1920 and ox 240, sw is 1440 and a left of 480 lands at 480 / 960 * 1440
        // + 240 = 960, the middle in both.
        const float x0 = float(s.left) / gw * sw + ox, x1 = float(s.right) / gw * sw + ox;
        const float y0 = float(s.top) / gh * sh + oy, y1 = float(s.bottom) / gh * sh + oy;
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& c : corners) out.push_back({c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f});
    }
    return out;
}

void VirtualKeys_Draw()
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Get_FullScreenOffset(&left, &top, &right, &bottom);
    std::vector<TexturedVertex> vertices =
        VirtualKeys_OverlayVertices(float(left), float(top), g_GUI_Width, g_GUI_Height, g_DeviceWidth, g_DeviceHeight);
    if (vertices.empty()) return;
    GraphicsPerf::BeginDebugDraw();
    static_assert(sizeof(TexturedVertex) == 24, "the batch's 24-byte layout");
    // A null return skips the copy for this call, and EndDebugDraw still runs to match the begin.
    if (void* v = Graphics::AllocVerts(ePT_TriangleList, nullptr, 24, int(vertices.size())))
        std::memcpy(v, vertices.data(), vertices.size() * sizeof(TexturedVertex));
    GraphicsPerf::EndDebugDraw();
}

namespace {

// Filled as the program starts, so that every program linking this file has the input
// step draw the virtual keys.
const bool g_drawVirtualKeysHookFilled = (g_InputHooks.drawVirtualKeys = VirtualKeys_Draw, true);

}  // namespace
