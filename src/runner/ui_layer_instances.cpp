// The runner's side of UI layers (ui/ui_layer_tree.h's UILayerRunnerHooks): the room
// instance an instance element makes, with its events, and the object, variable,
// destruction and display services the layers use.
#include <cstring>

#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/tw_assert.h"
#include "draw/surfaces.h"
#include "layers/layer_manager.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_file.h"
#include "runner/input_events.h"
#include "runner/object_main.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "script/code_entry.h"
#include "ui/ui_layer_tree.h"

namespace {

void MakeInstance(tw::uilayer::UILayerElement& e, CLayer* layer, bool runEvents)
{
    // An object that does not exist makes no instance (a damaged file or a deleted
    // object): the element stays without a room element.
    if (!Object_Exists(e.asset)) return;
    // A fixed id that an instance or a room's element already holds takes a new one,
    // so the instance lands on this layer and nobody else's.
    int32_t id = e.instanceId;
    if (id < 0 || CInstance::Find(id) != nullptr || Run_Room->m_InstanceElementLookup.Find(id) != nullptr) id = ++room_maxid;
    // A free fixed id above the highest handed out raises it: left below, a later
    // instance would be given this id again, and a reference to this one would not
    // count as an instance.
    else if (id > room_maxid) room_maxid = id;
    CInstance* instance = CInstance::Alloc(e.x, e.y, id, e.asset, true);
    instance->m_pCreationCode = Code_GetEntry(e.creationCode);
    instance->m_pPreCreationCode = Code_GetEntry(e.preCreateCode);
    instance->SetImageScaleX(e.xscale);
    instance->SetImageScaleY(e.yscale);
    instance->i_imagespeed = e.imageSpeed;
    instance->SetImageIndexExt(e.imageIndex);
    instance->i_imageblend = e.colour & 0xFFFFFF;
    instance->i_imagealpha = float(e.colour >> 24) / 255.0f;
    instance->SetImageAngle(e.angle);
    instance->UpdateUntransformed();
    Current_Object = e.asset;
    instance->CreatePhysicsBody(Run_Room);
    // A stretched instance is never rotated.
    if (e.flex.stretchWidth || e.flex.stretchHeight) instance->SetImageAngle(0.0f);
    CLayerManager::AddInstanceToLayer(Run_Room, layer, instance, e.creationOrder);
    CLayerInstanceElement** held = Run_Room->m_InstanceElementLookup.Find(id);
    if (held == nullptr || *held == nullptr) TWAssertFailed("layer_element != NULL", __FILE__, __LINE__);
    e.roomElementId = (*held)->m_id;
    e.madeInstance = id;
    (*held)->m_pUIElement = &e;
    Run_Room->AddInstance(instance);
    if (runEvents) {
        // Made by a script's insertion: its events run now, and such an element has no code.
        if (instance->m_pPreCreationCode != nullptr) TWAssertFailed("pI->GetPreCreateCode() == NULL", __FILE__, __LINE__);
        if (instance->m_pCreationCode != nullptr) TWAssertFailed("pI->GetInitCode() == NULL", __FILE__, __LINE__);
        Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_PRE_CREATE, 0, true);
        if (e.variables != nullptr) ShallowCopyVars(instance, e.variables);
        instance->m_Instflags |= INSTFLAG_CREATED;
        Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_CREATE, 0, true);
    } else {
        if (e.variables != nullptr) ShallowCopyVars(instance, e.variables);
        // Its pre-create and create events and codes run with the room's own instances.
        Run_Room->AddToCreationOrderList(id, 0);
    }
    if (!layer->m_visible) instance->Deactivate();
}

tagQFRECT GuiRect() { return Calc_GUI_Matrices_And_Rect(nullptr, nullptr); }

void ApplicationSize(int32_t* width, int32_t* height)
{
    *width = g_ApplicationWidth;
    *height = g_ApplicationHeight;
}

// Every offset of the debug file's table is checked against the file.
const char* DebugInstanceName(int32_t k)
{
    if (g_pDebugInstNames == nullptr || k < 0 || k >= g_nDebugInstNames) return nullptr;
    uint32_t at;
    std::memcpy(&at, g_pDebugInstNames + k, 4);
    const uint8_t* word = at != 0 ? DataRange(g_pDEBUGBaseAddress, g_nDEBUGSize, at, 4) : nullptr;
    return word != nullptr ? DataString(g_pDEBUGBaseAddress, g_nDEBUGSize, ReadU32(word)) : nullptr;
}

}  // namespace

void UILayerRunner_FillHooks()
{
    g_UILayerRunnerHooks = {.makeInstance = MakeInstance,
                            .objectExists = Object_Exists,
                            .copyVariables = ShallowCopyVars,
                            .destroyInstance = Command_Destroy,
                            .guiRect = GuiRect,
                            .applicationSize = ApplicationSize,
                            .debugInstanceName = DebugInstanceName};
}
