// A tilemap element drawn through its layer, and a user-interface layer of kind 2
// drawn in view space: its own viewport over the view's port and a camera at (0, 0).
#include <algorithm>

#include "core/game_chunk.h"
#include "core/layer_elements.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/timing.h"
#include "draw/camera.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/transforms.h"
#include "draw/window_views.h"
#include "gfx/graphics_frame.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"

// Draws tilemap elements at their layer's position, and moves a user-interface layer into view
// space and back. Drawing first asks for the element's cells: packed game data is expanded into a
// new block, which the element then holds in place of the packed pointer. SetView stores the
// viewport and camera state in the layer and RestoreView reads it back, so the two belong as a
// pair around the layer's drawing, with the room-view setting unchanged between them.
uint32_t* TilemapElementCells(CLayerTilemapElement* element)
{
    if (element == nullptr) return nullptr;
    if (element->m_pTiles == nullptr || !LayerDataHolds(element->m_pTiles)) return element->m_pTiles;
    if (element->m_mapWidth <= 0 || element->m_mapHeight <= 0) return nullptr;
    const uint64_t count = uint64_t(element->m_mapWidth) * uint64_t(element->m_mapHeight);
    if (MemoryInWad(element->m_pTiles)) {
        // A run packet of 5 bytes gives at most 128 values: larger sizes cannot be covered,
        // and their block would be allocated for values the file does not hold.
        const auto* source = reinterpret_cast<const uint8_t*>(element->m_pTiles);
        // With 10 bytes left the limit is (10 / 5 + 1) * 128 = 384 cells; the extra packet covers
        // a partial one at the end. A larger map yields null and the element keeps its packed
        // pointer.
        const uint64_t left = uint64_t(g_pWADBaseAddress + g_nWADSize - source);
        if (count > (left / 5 + 1) * 128) return nullptr;
    }
    auto* cells = new uint32_t[size_t(count)];
    DecodeTileMap(element->m_pTiles, cells, int64_t(count));
    element->m_pTiles = cells;
    return cells;
}

void DrawLayerTilemapElement(tagQFRECT* visible, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth)
{
    if (element == nullptr) return;
    // A layer overrides the position and depth passed in: a layer offset of 100 and an element at
    // 20 draw at 120.
    if (layer != nullptr) {
        x = layer->m_xoffset + element->m_x;
        y = layer->m_yoffset + element->m_y;
        depth = GR_Depth;
    }
    DrawTilemapCells(visible, Tileset_Data(element->m_backgroundIndex), TilemapElementCells(element),
                     element->m_mapWidth, element->m_mapHeight, CLayerManager::m_TiledataMask & element->m_tiledataMask,
                     element->m_animationFrame, x, y, depth);
}

namespace {

CCamera* ActiveCamera() { return g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr; }

bool RoomViewsEnabled() { return Run_Room != nullptr && Run_Room->m_enableViews; }

}  // namespace

void CLayer::SetView()
{
    if (m_type != LAYER_TYPE_UI) return;
    // Saved before the port is changed below, since RestoreView has no other source for these
    // values.
    m_viewportX = g_ViewPortX;
    m_viewportY = g_ViewPortY;
    m_viewportW = g_ViewPortW;
    m_viewportH = g_ViewPortH;
    CCamera* camera = ActiveCamera();
    if (camera != nullptr) {
        camera->Begin();
        camera->ApplyMatrices();
        m_viewX = camera->GetViewX();
        m_viewY = camera->GetViewY();
        m_viewW = camera->GetViewWidth();
        m_viewH = camera->GetViewHeight();
    }
    // Without room views the port and camera position stay untouched; RestoreView skips the
    // viewport under the same test.
    if (!RoomViewsEnabled()) return;
    const CViewTW& view = Run_Room->m_Views[std::clamp(Current_View, 0, MAX_VIEWS - 1)];
    // Ports are in unscaled units: a port width of 320 at display scale 1.5 becomes 480.
    GR_D3D_Set_View_Port(int(float(view.m_portX) * g_DisplayScaleX), int(float(view.m_portY) * g_DisplayScaleY),
                         int(float(view.m_portW) * g_DisplayScaleX), int(float(view.m_portH) * g_DisplayScaleY));
    const float w = camera != nullptr ? m_viewW : float(view.m_portW);
    const float h = camera != nullptr ? m_viewH : float(view.m_portH);
    UpdateCamera(0.0f, 0.0f, w, h, 0.0f, camera);
}

void CLayer::RestoreView()
{
    if (m_type != LAYER_TYPE_UI) return;
    if (RoomViewsEnabled()) GR_D3D_Set_View_Port(m_viewportX, m_viewportY, m_viewportW, m_viewportH);
    if (CCamera* camera = ActiveCamera()) {
        camera->End();
        UpdateCamera(m_viewX, m_viewY, float(int(m_viewW)), float(int(m_viewH)), 0.0f, camera);
    }
}
