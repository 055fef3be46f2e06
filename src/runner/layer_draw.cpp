// The room's layers drawn element by element; see layer_draw.h for what waits.
#include "runner/layer_draw.h"

#include "core/instance.h"
#include "draw/transforms.h"
#include "layers/layer_manager.h"
#include "runner/event_state.h"
#include "runner/object_main.h"
#include "runner/room_main.h"

namespace {

constexpr int32_t kEventDraw = 8;
// Visible, and not marked, deactivated or destroyed in a rollback game.
constexpr uint32_t kDrawableMask = INSTFLAG_VISIBLE | INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ROLLBACK_DESTROYED;

void DrawInstanceElement(CLayerInstanceElement* e)
{
    CInstance* instance = e->m_pInstance;
    if (instance == nullptr || (instance->m_Instflags & kDrawableMask) != INSTFLAG_VISIBLE) return;
    CObjectTW* object = instance->m_pObject;
    if (object != nullptr && object->HasEventRecursive(kEventDraw, 0)) Perform_Event(instance, instance, kEventDraw, 0);
}

}  // namespace

void DrawRoomLayers(tagQFRECT*, int32_t kindMask)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    for (CLayer* layer = room->m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev) {
        if (!layer->m_visible || (layer->m_type & kindMask) == 0) continue;
        layer->SetView();
        GR_3D_Set_Depth(CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : float(layer->m_depth));
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
            // A Draw event may remove the element it was called for.
            CLayerElementBase* next = e->m_pNext;
            if (e->m_bVisible && e->m_bRuntimeDataInitialised && e->m_type == eLayerElementType_Instance)
                DrawInstanceElement(static_cast<CLayerInstanceElement*>(e));
            e = next;
        }
        layer->RestoreView();
    }
}
