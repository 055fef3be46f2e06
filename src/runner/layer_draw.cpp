// The room's layers drawn element by element under each element's scissor clip.
#include "runner/layer_draw.h"

#include <cstring>

#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "draw/camera.h"
#include "draw/camera_manager.h"
#include "draw/effects_manager.h"
#include "draw/transforms.h"
#include "gfx/gl_device.h"
#include "gfx/shader_assets.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "platform/input/io_state.h"
#include "runner/event_state.h"
#include "runner/layer_element_draw.h"
#include "runner/object_main.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "script/js_functions.h"
#include "script/script_main.h"
#include "sequence/sequence_layer_draw.h"

namespace {

constexpr int32_t kEventDraw = 8;

// The scissor of the element walk: set only when an element's clipping rectangle
// differs from the one before, put back when an element has none.
class ElementClip {
public:
    // saved: the scissor in force when the walk over the layers began.
    ElementClip(const CRoom* room, const CLayer* layer, const ScissorRect& saved)
        : m_room(room), m_layer(layer), m_saved(saved)
    {
    }

    void Before(const CLayerElementBase* e)
    {
        const float* rect = e->m_pClipRect;
        if (rect == nullptr) {
            if (m_inForce) Restore();
            return;
        }
        if (m_inForce && std::memcmp(rect, m_last, sizeof m_last) == 0) return;
        std::memcpy(m_last, rect, sizeof m_last);
        m_inForce = true;
        float sx = 1.0f, sy = 1.0f;
        if (m_layer->m_type != LAYER_TYPE_ROOM && m_layer->m_type != LAYER_TYPE_UI_FLEX) {
            // A camera whose view has no width or height scales by 1, as no camera
            // does: its division gave an infinite rectangle the scissor cannot take.
            const CCamera* camera = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr;
            if (camera != nullptr && camera->GetViewWidth() != 0.0f && camera->GetViewHeight() != 0.0f) {
                sx = float(old_view_port_w) / camera->GetViewWidth();
                sy = float(old_view_port_h) / camera->GetViewHeight();
            }
        }
        float x = rect[0] * sx, y = rect[1] * sy;
        if (m_room->m_enableViews) {
            x += float(old_view_port_x);
            y += float(old_view_port_y);
        }
        float w = (rect[2] - rect[0] + 1.0f) * sx, h = (rect[3] - rect[1] + 1.0f) * sy;
        if (m_layer->m_type == LAYER_TYPE_UI_FLEX) {
            const float x2 = gui_x_to_mouse_x(x + w, y + h), y2 = gui_y_to_mouse_y(x + w, y + h);
            const float x1 = gui_x_to_mouse_x(x, y), y1 = gui_y_to_mouse_y(x, y);
            x = x1;
            y = y1;
            w = x2 - x1;
            h = y2 - y1;
        }
        Graphics::Flush();
        Graphics::ScissorRect(int(x), int(y), int(w), int(h));
    }
    void End()
    {
        if (m_inForce) Restore();
    }

private:
    void Restore()
    {
        Graphics::Flush();
        Graphics::ScissorRect(m_saved.x, m_saved.y, m_saved.w, m_saved.h);
        m_inForce = false;
    }

    const CRoom* m_room;
    const CLayer* m_layer;
    ScissorRect m_saved;
    bool m_inForce = false;
    float m_last[4] = {};
};

// Draws one element; false when the walk of the layer ends here.
bool DrawElement(tagQFRECT* visible, CLayer* layer, CLayerElementBase* e)
{
    switch (e->Kind()) {
    case eLayerElementType_Background:
        DrawLayerBackgroundElement(visible, layer, static_cast<CLayerBackgroundElement*>(e));
        break;
    case eLayerElementType_Instance:
        // Room layers keep their active instances first: the first deactivated one ends them.
        if (DrawLayerInstanceElement(visible, layer, static_cast<CLayerInstanceElement*>(e)) &&
            layer->m_type == LAYER_TYPE_ROOM)
            return false;
        break;
    case eLayerElementType_OldTilemap:
        DrawLayerOldTilemapElement(visible, layer, static_cast<CLayerOldTilemapElement*>(e));
        break;
    case eLayerElementType_Sprite: DrawLayerSpriteElement(visible, layer, static_cast<CLayerSpriteElement*>(e)); break;
    case eLayerElementType_Tilemap:
        DrawLayerTilemapElement(visible, layer, static_cast<CLayerTilemapElement*>(e), 0.0f, 0.0f, 0.0f);
        break;
    case eLayerElementType_ParticleSystem:
        DrawLayerParticleElement(visible, layer, static_cast<CLayerParticleElement*>(e));
        break;
    case eLayerElementType_Tile: DrawLayerTileElement(visible, layer, static_cast<CLayerTileElement*>(e)); break;
    case eLayerElementType_Sequence:
        DrawLayerSequenceElement(visible, layer, static_cast<CLayerSequenceElement*>(e));
        break;
    case eLayerElementType_Text: DrawLayerTextElement(visible, layer, static_cast<CLayerTextElement*>(e)); break;
    default: break;
    }
    return true;
}

void DrawLayer(CRoom* room, CLayer* layer, tagQFRECT* visible, const ScissorRect& saved)
{
    GR_3D_Set_Depth(CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : float(layer->m_depth));
    layer->SetView();
    ExecuteEffectFunction(layer, "layer_begin", kEventDraw, 0);
    const int32_t shader = layer->m_shaderId;
    if (shader != -1) Shader_SelectIndex(shader);
    ExecuteLayerScript(layer->m_id, &layer->m_beginScript, kEventDraw, 0);

    ElementClip clip(room, layer, saved);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
        // Drawing may remove the element (a Draw event destroying its instance).
        CLayerElementBase* next = e->m_pNext;
        if (e->m_bRuntimeDataInitialised && e->m_bVisible) {
            clip.Before(e);
            if (!DrawElement(visible, layer, e)) break;
        }
        e = next;
    }
    clip.End();

    ExecuteLayerScript(layer->m_id, &layer->m_endScript, kEventDraw, 0);
    if (shader != -1) Shader_Reset();
    ExecuteEffectFunction(layer, "layer_end", kEventDraw, 0);
    layer->RestoreView();
}

}  // namespace

void DrawRoomLayers(tagQFRECT* visible, int32_t kindMask)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    const ScissorRect saved = g_scissorRect;
    // The list runs from the nearest layer at its head to the deepest at its tail.
    for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev) {
        if (!layer->m_visible || (layer->m_type & kindMask) == 0) continue;
        DrawLayer(room, layer, visible, saved);
    }
    Graphics::Flush();
}
