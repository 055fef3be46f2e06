// Run-time data of layer elements: built when a room starts (and for elements added
// while it runs), cleaned when it ends. Instances are linked to their elements, legacy
// tiles unpacked into slabs, sequence elements given their sequence instances.
// Particle elements that name a resource get their system when the room starts.
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/room.h"
#include "layers/layer_manager.h"
#include "sequence/sequence_elements.h"
#include "world/particle_system.h"
#include "world/world_chunks.h"

void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->m_bRuntimeDataInitialised) return;
    switch (element->m_type) {
    case eLayerElementType_Instance: {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = ie->m_instanceID >= 0 ? CInstance::Find(ie->m_instanceID) : nullptr;
        if (instance == nullptr) return;
        // The instance may already sit on a layer of this room: its element there goes.
        CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(ie->m_instanceID);
        if (held != nullptr && *held != ie && (*held)->m_pLayer != nullptr) {
            CLayerInstanceElement* old = *held;
            ForgetElement(room, old);
            old->m_pLayer->m_elements.Remove(old);
            m_InstanceElementPool.ReturnToPool(old);
            room->m_InstanceElementLookup.Insert(ie->m_instanceID, ie);
        }
        ie->m_pInstance = instance;
        instance->m_nLayerID = layer->m_id;
        SetInstanceLayerFlags(instance, layer);
        break;
    }
    case eLayerElementType_OldTilemap: {
        auto* te = static_cast<CLayerOldTilemapElement*>(element);
        const int32_t count = te->m_pTiles != nullptr ? te->m_pTiles->count : 0;
        GetTilesFromPool(te->m_tiles, count);
        te->m_numTiles = count;
        CTileSlab* slab = te->m_tiles.m_pFirst;
        for (int32_t i = 0; i < count && slab != nullptr; ++i) {
            const CLegacyTileRecord& r = *te->m_pTiles->records()[i];
            CTile& t = slab->m_tiles[slab->m_count++];
            t.x = float(r.x);
            t.y = float(r.y);
            t.index = r.index;
            t.xo = r.xo;
            t.yo = r.yo;
            t.w = r.w;
            t.h = r.h;
            t.depth = r.depth;
            t.id = r.id;
            t.xscale = r.xscale;
            t.yscale = r.yscale;
            t.blend = r.blend & 0xFFFFFF;
            t.alpha = float(r.blend >> 24) / 255.0f;
            t.visible = 1;
            if (slab->m_count == TILES_PER_SLAB) slab = slab->m_pNext;
        }
        break;
    }
    case eLayerElementType_Sequence:
        // Without an instance the element is left unbuilt, so the next build tries again.
        if (!SequenceElement_BuildRuntimeData(room, layer, static_cast<CLayerSequenceElement*>(element))) {
            dbg_csol->Output("Couldn't create new sequence instance for layer element\n");
            return;
        }
        break;
    case eLayerElementType_ParticleSystem: {
        auto* pe = static_cast<CLayerParticleElement*>(element);
        CParticleSystem* asset = CParticleSystem::Get(pe->m_psIndex);
        if (asset != nullptr && !ParticleSystem_Exists(pe->m_systemID))
            asset->MakeInstance(layer->m_id, false, pe, pe->m_systemID);
        break;
    }
    default: break;
    }
    element->m_bRuntimeDataInitialised = true;
}

void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element)
{
    if (element == nullptr || !element->m_bRuntimeDataInitialised) return;
    switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case eLayerElementType_Instance: {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        if (ie->m_pInstance != nullptr && CInstance::Find(ie->m_instanceID) == ie->m_pInstance)
            ClearInstanceLayer(ie->m_pInstance);
        ie->m_pInstance = nullptr;
        break;
    }
    case eLayerElementType_OldTilemap: {
        auto* te = static_cast<CLayerOldTilemapElement*>(element);
        while (CTileSlab* slab = te->m_tiles.m_pFirst) {
            te->m_tiles.Remove(slab);
            m_TilePool.ReturnToPool(slab);
        }
        break;
    }
    case eLayerElementType_Sequence:
        SequenceElement_CleanRuntimeData(room, static_cast<CLayerSequenceElement*>(element));
        break;
    default: break;
    }
    element->m_bRuntimeDataInitialised = false;
}

void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr;) {
            CLayerElementBase* next = e->m_pNext;   // building may drop another instance element
            if (!e->m_bRuntimeDataInitialised) BuildElementRuntimeData(room, l, e);
            e = next;
        }
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) AddInstance(room, i);
    for (CInstance* i = room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext) AddInstance(room, i);
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr;) {
        CLayer* next = l->m_pNext;
        std::vector<CLayerElementBase*> orphans;
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_type == eLayerElementType_Instance && static_cast<CLayerInstanceElement*>(e)->m_pInstance == nullptr)
                orphans.push_back(e);
        for (CLayerElementBase* e : orphans) RemoveElement(room, l, e, false, true);
        if (l->m_dynamic && l->m_elements.m_Count == 0) {
            RemoveLayer(room, l->m_id);
        } else {
            SortDeactivatedInstances(l);
        }
        l = next;
    }
}

void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
        if (l->m_type != LAYER_TYPE_ROOM) continue;
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            CleanElementRuntimeData(room, e);
    }
    if (m_pScriptInstance != nullptr && !g_fGarbageCollection) delete m_pScriptInstance;
    m_pScriptInstance = nullptr;
}
