// The room layer manager; see layer_manager.h for what waits for the layer subsystem.
#include "layers/layer_manager.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/instance.h"

CInstance* CLayerManager::m_pScriptInstance = nullptr;

namespace {
// Each room's layers, in the order added. Keyed by the room until rooms hold them.
std::map<const CRoom*, std::vector<std::unique_ptr<CLayer>>> s_roomLayers;
}  // namespace

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    auto it = s_roomLayers.find(room);
    if (room == nullptr || it == s_roomLayers.end()) return nullptr;
    for (const std::unique_ptr<CLayer>& layer : it->second)
        if (layer->m_id == id) return layer.get();
    return nullptr;
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || (instance->m_Instflags & INSTFLAG_ON_LAYER) == 0) return;
    if (CLayer* layer = GetLayerFromID(room, instance->m_nLayerID)) {
        std::vector<CInstance*>& list = layer->m_instances;
        list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    }
    instance->m_Instflags &= ~uint32_t(INSTFLAG_ON_LAYER);
}

void CLayerManager::AddInstanceToLayer(CRoom*, CLayer* layer, CInstance* instance, int)
{
    if (layer == nullptr || instance == nullptr) return;
    if (std::find(layer->m_instances.begin(), layer->m_instances.end(), instance) == layer->m_instances.end())
        layer->m_instances.push_back(instance);
    instance->m_nLayerID = layer->m_id;
    instance->m_Instflags |= INSTFLAG_ON_LAYER;
}

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t id, int32_t type)
{
    auto layer = std::make_unique<CLayer>();
    layer->m_id = id;
    layer->m_type = type;
    CLayer* added = layer.get();
    s_roomLayers[room].push_back(std::move(layer));
    return added;
}

void CLayerManager::ClearLayers(CRoom* room)
{
    // The instances are not touched: they may be gone before their room.
    s_roomLayers.erase(room);
}

const std::vector<std::unique_ptr<CLayer>>& CLayerManager::GetLayers(CRoom* room)
{
    static const std::vector<std::unique_ptr<CLayer>> kNone;
    auto it = s_roomLayers.find(room);
    return it != s_roomLayers.end() ? it->second : kNone;
}
