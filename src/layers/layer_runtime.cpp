// Run-time data of layer elements: built when a room starts (and for elements added
// while it runs), cleaned when it ends. Instances are linked to their elements, legacy
// tiles unpacked into slabs, sequence elements given their sequence instances.
// Particle elements that name a resource get their system when the room starts.
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/room.h"
#include "layers/layer_manager.h"
#include "script/code_error.h"
#include "sequence/sequence_elements.h"
#include "world/particle_system.h"
#include "world/world_chunks.h"

// ---------------------------------------------------------------- per kind

void CLayerManager::BuildBackgroundElementRuntimeData(CRoom*, CLayer*, CLayerBackgroundElement* e)
{
    // There is nothing to unpack for this kind, so the flag is the whole result: it makes a later
    // BuildElementRuntimeData return at once and lets CleanElementRuntimeData act on the element.
    e->m_bRuntimeDataInitialised = true;
}

// Ties a stored instance id to the live instance, in both directions: the element gets the
// pointer, the instance gets the layer's id and flags. When no instance has the id, m_pInstance
// stays as it was and the flag stays clear; the last pass of BuildRoomLayerRuntimeData then takes
// out elements whose pointer is still null.
void CLayerManager::BuildInstanceElementRuntimeData(CRoom* room, CLayer* layer, CLayerInstanceElement* ie)
{
    CInstance* instance = ie->m_instanceID >= 0 ? CInstance::Find(ie->m_instanceID) : nullptr;
    if (instance == nullptr) return;              // left without run-time data
    // The instance may already sit on a layer of this room: its element there goes.
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(ie->m_instanceID);
    // An instance has one element per room. The lookup may already hold this very element, which
    // must not be freed, and an element that is on no layer has no list to be taken from.
    if (held != nullptr && *held != ie && (*held)->m_pLayer != nullptr) {
        CLayerInstanceElement* old = *held;
        // The order matters: the old element is forgotten and unlinked while it still knows its
        // layer, and goes back to the pool last, since the pool may hand it out again.
        ForgetElement(room, old);
        old->m_pLayer->m_elements.Remove(old);
        m_InstanceElementPool.ReturnToPool(old);
        // Points the table at the element being built, so that a later lookup of this instance id
        // does not reach the one just returned to the pool.
        room->m_InstanceElementLookup.Insert(ie->m_instanceID, ie);
    }
    ie->m_pInstance = instance;
    instance->m_nLayerID = layer->m_id;
    SetInstanceLayerFlags(instance, layer);
    ie->m_bRuntimeDataInitialised = true;
}

// Unpacks the stored tile records into slabs of run-time tiles, keeping their order. With 40
// records the pool gives ceil(40 / 32) = 2 slabs; the first takes 32 tiles and the second 8. An
// element without a tile block gets a count of 0, no slabs, and still counts as built.
void CLayerManager::BuildOldTilemapElementRuntimeData(CRoom*, CLayer*, CLayerOldTilemapElement* te)
{
    const int32_t count = te->m_pTiles != nullptr ? te->m_pTiles->count : 0;
    GetTilesFromPool(te->m_tiles, count);
    te->m_numTiles = count;
    CTileSlab* slab = te->m_tiles.m_pFirst;
    for (int32_t i = 0; i < count && slab != nullptr; ++i) {
        const CLegacyTileRecord& r = *te->m_pTiles->records()[i];
        // The slab's own count is the write position, which relies on slabs coming cleared from
        // the pool.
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
        // The stored blend packs two values: the low 24 bits are the colour and the top byte the
        // alpha. 0x40FFFFFF becomes colour 0xFFFFFF with alpha 64 / 255, about 0.25.
        t.blend = r.blend & 0xFFFFFF;
        t.alpha = float(r.blend >> 24) / 255.0f;
        t.visible = 1;
        // Steps on as soon as a slab is full. With exactly 64 tiles the slab pointer turns null
        // after the last one, just as the count ends the loop.
        if (slab->m_count == TILES_PER_SLAB) slab = slab->m_pNext;
    }
    te->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildSpriteElementRuntimeData(CRoom*, CLayer*, CLayerSpriteElement* e)
{
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildTilemapElementRuntimeData(CRoom*, CLayer*, CLayerTilemapElement* e)
{
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildParticleElementRuntimeData(CRoom*, CLayer* layer, CLayerParticleElement* pe)
{
    // A system is made only when the element names an existing resource and has no live system
    // yet, so an element that kept its system through a clean-up does not get a second one. The
    // flag is set in either case.
    CParticleSystem* asset = CParticleSystem::Get(pe->m_psIndex);
    if (asset != nullptr && !ParticleSystem_Exists(pe->m_systemID))
        asset->MakeInstance(layer->m_id, false, pe, pe->m_systemID);
    pe->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildTileElementRuntimeData(CRoom*, CLayer*, CLayerTileElement* e)
{
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildSequenceElementRuntimeData(CRoom* room, CLayer* layer, CLayerSequenceElement* e)
{
    // Without an instance the element is left unbuilt, so the next build tries again.
    if (!SequenceElement_BuildRuntimeData(room, layer, e)) {
        QFWarning("Couldn't create new sequence instance for layer element\n");
        return;
    }
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::BuildTextElementRuntimeData(CRoom*, CLayer*, CLayerTextElement* e)
{
    e->m_bRuntimeDataInitialised = true;
}

void CLayerManager::CleanBackgroundElementRuntimeData(CRoom*, CLayerBackgroundElement* e)
{
    e->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanInstanceElementRuntimeData(CRoom*, CLayerInstanceElement* ie)
{
    // The pointer may be out of date by now. It is followed only if the id table still gives the
    // same instance for this id; otherwise the instance is left alone and just the link is
    // dropped.
    if (ie->m_pInstance != nullptr && CInstance::Find(ie->m_instanceID) == ie->m_pInstance)
        ClearInstanceLayer(ie->m_pInstance);
    ie->m_pInstance = nullptr;
    ie->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanOldTilemapElementRuntimeData(CRoom*, CLayerOldTilemapElement* te)
{
    // Takes the head until the list is empty. Each slab is unlinked before it returns to the pool,
    // because the pool may reuse it for another list.
    while (CTileSlab* slab = te->m_tiles.m_pFirst) {
        te->m_tiles.Remove(slab);
        m_TilePool.ReturnToPool(slab);
    }
    te->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanSpriteElementRuntimeData(CRoom*, CLayerSpriteElement* e) { e->m_bRuntimeDataInitialised = false; }

void CLayerManager::CleanTilemapElementRuntimeData(CRoom*, CLayerTilemapElement* e)
{
    e->m_bRuntimeDataInitialised = false;
}

// The system itself is not destroyed.
void CLayerManager::CleanParticleElementRuntimeData(CRoom*, CLayerParticleElement* e)
{
    e->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanTileElementRuntimeData(CRoom*, CLayerTileElement* e) { e->m_bRuntimeDataInitialised = false; }

void CLayerManager::CleanSequenceElementRuntimeData(CRoom* room, CLayerSequenceElement* e)
{
    // Runs while the element still counts as built; the flag is cleared afterwards so that a later
    // build makes the data anew.
    SequenceElement_CleanRuntimeData(room, e);
    e->m_bRuntimeDataInitialised = false;
}

void CLayerManager::CleanTextElementRuntimeData(CRoom*, CLayerTextElement* e) { e->m_bRuntimeDataInitialised = false; }

// ---------------------------------------------------------------- elements and rooms

void CLayerManager::BuildElementRuntimeData(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    // An element that is already built is passed over, so calling this twice does not unpack tiles
    // or create a sequence instance a second time.
    if (room == nullptr || layer == nullptr || element == nullptr || element->m_bRuntimeDataInitialised) return;
    // By its kind, as the clean-up reads it: an element queued for removal carries the
    // removal bit in its type word too.
    switch (element->Kind()) {
    case eLayerElementType_Background:
        BuildBackgroundElementRuntimeData(room, layer, static_cast<CLayerBackgroundElement*>(element));
        break;
    case eLayerElementType_Instance:
        BuildInstanceElementRuntimeData(room, layer, static_cast<CLayerInstanceElement*>(element));
        break;
    case eLayerElementType_OldTilemap:
        BuildOldTilemapElementRuntimeData(room, layer, static_cast<CLayerOldTilemapElement*>(element));
        break;
    case eLayerElementType_Sprite:
        BuildSpriteElementRuntimeData(room, layer, static_cast<CLayerSpriteElement*>(element));
        break;
    case eLayerElementType_Tilemap:
        BuildTilemapElementRuntimeData(room, layer, static_cast<CLayerTilemapElement*>(element));
        break;
    case eLayerElementType_ParticleSystem:
        BuildParticleElementRuntimeData(room, layer, static_cast<CLayerParticleElement*>(element));
        break;
    case eLayerElementType_Tile:
        BuildTileElementRuntimeData(room, layer, static_cast<CLayerTileElement*>(element));
        break;
    case eLayerElementType_Sequence:
        BuildSequenceElementRuntimeData(room, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    case eLayerElementType_Text:
        BuildTextElementRuntimeData(room, layer, static_cast<CLayerTextElement*>(element));
        break;
    // A kind without a builder is just marked, so it is not tried again at the next build.
    default: element->m_bRuntimeDataInitialised = true; break;
    }
}

void CLayerManager::CleanElementRuntimeData(CRoom* room, CLayerElementBase* element)
{
    // Only built elements are cleaned. An instance element whose instance was not found never got
    // the flag, so it has no link to undo.
    if (element == nullptr || !element->m_bRuntimeDataInitialised) return;
    // The mask strips the extra bits of the type word, so an element queued for removal is still
    // cleaned as its own kind.
    switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case eLayerElementType_Background:
        CleanBackgroundElementRuntimeData(room, static_cast<CLayerBackgroundElement*>(element));
        break;
    case eLayerElementType_Instance:
        CleanInstanceElementRuntimeData(room, static_cast<CLayerInstanceElement*>(element));
        break;
    case eLayerElementType_OldTilemap:
        CleanOldTilemapElementRuntimeData(room, static_cast<CLayerOldTilemapElement*>(element));
        break;
    case eLayerElementType_Sprite:
        CleanSpriteElementRuntimeData(room, static_cast<CLayerSpriteElement*>(element));
        break;
    case eLayerElementType_Tilemap:
        CleanTilemapElementRuntimeData(room, static_cast<CLayerTilemapElement*>(element));
        break;
    case eLayerElementType_ParticleSystem:
        CleanParticleElementRuntimeData(room, static_cast<CLayerParticleElement*>(element));
        break;
    case eLayerElementType_Tile:
        CleanTileElementRuntimeData(room, static_cast<CLayerTileElement*>(element));
        break;
    case eLayerElementType_Sequence:
        CleanSequenceElementRuntimeData(room, static_cast<CLayerSequenceElement*>(element));
        break;
    case eLayerElementType_Text:
        CleanTextElementRuntimeData(room, static_cast<CLayerTextElement*>(element));
        break;
    default: element->m_bRuntimeDataInitialised = false; break;
    }
}

// Works in three passes whose order matters. First each unbuilt element is built, which links
// instance elements to their instances by id. Then the room's own instances are handed to
// AddInstance. Last, instance elements still without an instance are removed and the deactivated
// instances of the remaining layers sorted.
void CLayerManager::BuildRoomLayerRuntimeData(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr;) {
            CLayerElementBase* next = e->m_pNext;   // building may drop another instance element
            if (!e->m_bRuntimeDataInitialised) BuildElementRuntimeData(room, l, e);
            e = next;
        }
    // Every instance of the id table, in the table's order. A kept persistent room's
    // deactivated instances stay in the table while another room runs: they belong on
    // their own room's layers, so only this room's instances are placed.
    std::unordered_set<const CInstance*> own;
    // The set serves only as a membership test for the walk below, which has to follow the id
    // table's order and not that of these two lists. Deactivated instances are included, as they
    // need a layer too.
    for (const CInstanceList* list : {&room->m_Active, &room->m_Deactive})
        for (const CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) own.insert(i);
    CInstance::ms_ID2Instance.ForEach([&](int32_t, CInstance* i) {
        if (own.count(i) != 0) AddInstance(room, i);
    });
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr;) {
        // Read ahead because RemoveLayer below may take this layer out of the list.
        CLayer* next = l->m_pNext;
        // Collected first and removed afterwards, since RemoveElement changes the list this loop
        // is walking.
        std::vector<CLayerElementBase*> orphans;
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_type == eLayerElementType_Instance && static_cast<CLayerInstanceElement*>(e)->m_pInstance == nullptr)
                orphans.push_back(e);
        for (CLayerElementBase* e : orphans) RemoveElement(room, l, e, false, true);
        // Only a layer the removals emptied goes; an empty dynamic layer kept from before stays.
        if (!orphans.empty() && l->m_dynamic && l->m_elements.m_Count == 0) {
            RemoveLayer(room, l->m_id);
        } else {
            SortDeactivatedInstances(l);
        }
        l = next;
    }
}

// Undoes the build at a room's end. The elements stay on their layers; only their run-time side
// goes, so the lists can be walked without reading ahead.
void CLayerManager::CleanRoomLayerRuntimeData(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
        // Other kinds of layer, such as UI layers, keep their run-time data here.
        if (l->m_type != LAYER_TYPE_ROOM) continue;
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            CleanElementRuntimeData(room, e);
    }
    // Deleted by hand only when garbage collection is off. The pointer is dropped either way, so
    // that no layer script of a later room sees the old self.
    if (m_pScriptInstance != nullptr && !g_fGarbageCollection) delete m_pScriptInstance;
    m_pScriptInstance = nullptr;
}
