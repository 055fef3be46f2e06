// The layer manager's pools and its operations over a room's layer list and each
// layer's element list: ordering, depth changes and merges, removal, lookups,
// instances on layers and UI layers across room changes; particle systems' elements,
// which the particle system reaches through its hooks, and its systems across rooms.
#include "layers/layer_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/loop_hooks.h"
#include "core/room.h"
#include "core/run_state.h"
#include "draw/transforms.h"
#include "layers/sequence_particles.h"
#include "script/code_error.h"
#include "world/particle_system.h"

// ---------------------------------------------------------------- state

ObjectPool<CLayer> CLayerManager::m_LayerPool;
// One pool for each element type. FreeElement finds the pool by m_type, so an element's type must
// be intact when it is given back.
ObjectPool<CLayerBackgroundElement> CLayerManager::m_BackgroundElementPool;
ObjectPool<CLayerInstanceElement> CLayerManager::m_InstanceElementPool;
ObjectPool<CLayerOldTilemapElement> CLayerManager::m_OldTilemapElementPool;
ObjectPool<CLayerSpriteElement> CLayerManager::m_SpriteElementPool;
ObjectPool<CLayerTilemapElement> CLayerManager::m_TilemapElementPool;
ObjectPool<CLayerParticleElement> CLayerManager::m_ParticleElementPool;
ObjectPool<CLayerTileElement> CLayerManager::m_TileElementPool;
ObjectPool<CLayerSequenceElement> CLayerManager::m_SequenceElementPool;
ObjectPool<CLayerTextElement> CLayerManager::m_TextElementPool;
ObjectPool<CTileSlab> CLayerManager::m_TilePool;
// The next element id, shared by all kinds of elements in all rooms. It is used and then raised,
// so the first id is 0, and code that tests for "no element" has to compare with less than 0.
int32_t CLayerManager::m_CurrentElementID = 0;
// The last layer id given out, unlike the element counter, which holds the next one.
int32_t CLayerManager::m_CurrentLayerID = 0;
int32_t CLayerManager::m_LayerIDWatermark = 0;
// -1 stands for the running room; GetTargetRoomObj turns any other value into a room.
int32_t CLayerManager::m_nTargetRoom = -1;
uint32_t CLayerManager::m_TiledataMask = 0x7FFFFFFF;
bool CLayerManager::m_ForceDepth = false;
float CLayerManager::m_ForcedDepth = 0.0f;
CInstance* CLayerManager::m_pScriptInstance = nullptr;
bool CLayerManager::m_bInitialised = false;

// Plain pointers to elements marked for removal. An element must leave this list before it goes
// back to its pool, or the list would name a recycled element.
std::vector<CLayerElementBase*> g_LayerElementDeletedList;
// Holds the UI layers between the end of one room and the start of the next, when they are in no
// room's list or lookup. Removing a layer from it must leave the layer alive, since
// RestoreUILayers goes on to use it.
LayerLinkedList<CLayer> g_TransitioningUILayers{eDelete_UnlinkOnly};

namespace {

template <typename T>
void Fill(ObjectPool<T>& pool, int32_t count)
{
    pool.Refill(count);
    // The first fill also becomes the pool's batch size.
    pool.m_BatchSize = count;
}

void DropScriptInstance()
{
    CInstance*& instance = CLayerManager::m_pScriptInstance;
    // With garbage collection on, the collector owns the instance and frees it once nothing names
    // it, so only the pointer is dropped here; with it off, nobody else would delete it.
    if (instance != nullptr && !g_fGarbageCollection) delete instance;
    instance = nullptr;
}

bool IsInstanceElement(const CLayerElementBase* e) { return e->m_type == eLayerElementType_Instance; }

CInstance* InstanceOf(const CLayerElementBase* e)
{
    // Null has two meanings: the element is of another kind, or it is an instance element that has
    // no instance attached yet.
    return IsInstanceElement(e) ? static_cast<const CLayerInstanceElement*>(e)->m_pInstance : nullptr;
}

// This flag decides where an element stands in its list when it is added or its layer merged. It
// is a different bit from INSTFLAG_DEACTIVATED, which UpdateInstanceActivation and
// SortDeactivatedInstances read.
bool InDeactivatedList(const CInstance* instance)
{
    return instance != nullptr && (instance->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0;
}

// An instance element of an instance in the deactivated list.
bool IsDeactivatedInstanceElement(const CLayerElementBase* e) { return InDeactivatedList(InstanceOf(e)); }

void RemoveFromDeletedList(CLayerElementBase* element)
{
    auto& list = g_LayerElementDeletedList;
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

}  // namespace

// ---------------------------------------------------------------- instance flags

void CLayerManager::SetInstanceLayerFlags(CInstance* instance, const CLayer* layer)
{
    // Cleared first, so that an instance moving from a UI layer to a room layer loses its UI bits.
    // A flex UI layer then sets all three bits, another UI layer two and a room layer one.
    instance->m_Instflags &= ~kInstanceLayerFlags;
    instance->m_Instflags |= INSTFLAG_ON_LAYER;
    if (layer->m_type != LAYER_TYPE_ROOM) instance->m_Instflags |= INSTFLAG_UI_SPACE_1;
    if (layer->m_type == LAYER_TYPE_UI_FLEX) instance->m_Instflags |= INSTFLAG_UI_SPACE_2;
}

void CLayerManager::ClearInstanceLayer(CInstance* instance)
{
    // Id and flags are dropped together: AddInstance refuses an instance that still has
    // INSTFLAG_ON_LAYER, and it would try the old layer first if the id stayed.
    instance->m_nLayerID = -1;
    instance->m_Instflags &= ~kInstanceLayerFlags;
}

// ---------------------------------------------------------------- pools

void CLayerManager::Init()
{
    // The pools are filled once; a second call without Close in between resets just the tile data
    // mask.
    if (!m_bInitialised) {
        Fill(m_LayerPool, 32);
        Fill(m_BackgroundElementPool, 32);
        Fill(m_InstanceElementPool, 256);
        Fill(m_OldTilemapElementPool, 32);
        Fill(m_SpriteElementPool, 64);
        Fill(m_TilemapElementPool, 32);
        Fill(m_ParticleElementPool, 32);
        Fill(m_TileElementPool, 1024);
        Fill(m_SequenceElementPool, 32);
        Fill(m_TextElementPool, 32);
        Fill(m_TilePool, 32);
        DropScriptInstance();
        m_bInitialised = true;
    }
    m_TiledataMask = 0x7FFFFFFF;
}

void CLayerManager::Close()
{
    // Makes a second Close harmless, and m_bInitialised going back to false lets a later Init fill
    // the pools again.
    if (!m_bInitialised) return;
    m_LayerPool.CleanPool();
    m_BackgroundElementPool.CleanPool();
    m_InstanceElementPool.CleanPool();
    m_OldTilemapElementPool.CleanPool();
    m_SpriteElementPool.CleanPool();
    m_TilemapElementPool.CleanPool();
    m_ParticleElementPool.CleanPool();
    m_TileElementPool.CleanPool();
    m_SequenceElementPool.CleanPool();
    m_TextElementPool.CleanPool();
    m_TilePool.CleanPool();
    DropScriptInstance();
    m_bInitialised = false;
}

CLayerBackgroundElement* CLayerManager::GetNewBackgroundElement() { return m_BackgroundElementPool.GetFromPool(); }
CLayerInstanceElement* CLayerManager::GetNewInstanceElement() { return m_InstanceElementPool.GetFromPool(); }
CLayerOldTilemapElement* CLayerManager::GetNewOldTilemapElement() { return m_OldTilemapElementPool.GetFromPool(); }
CLayerSpriteElement* CLayerManager::GetNewSpriteElement() { return m_SpriteElementPool.GetFromPool(); }
CLayerTilemapElement* CLayerManager::GetNewTilemapElement() { return m_TilemapElementPool.GetFromPool(); }
CLayerParticleElement* CLayerManager::GetNewParticleElement() { return m_ParticleElementPool.GetFromPool(); }
CLayerTileElement* CLayerManager::GetNewTileElement() { return m_TileElementPool.GetFromPool(); }
CLayerSequenceElement* CLayerManager::GetNewSequenceElement() { return m_SequenceElementPool.GetFromPool(); }
CLayerTextElement* CLayerManager::GetNewTextElement() { return m_TextElementPool.GetFromPool(); }

void CLayerManager::GetTilesFromPool(LayerLinkedList<CTileSlab>& list, int32_t count)
{
    // Rounds up to whole slabs: one tile more than TILES_PER_SLAB takes two slabs, and a count of
    // zero or less takes none.
    for (int32_t left = count; left > 0; left -= TILES_PER_SLAB) {
        CTileSlab* slab = m_TilePool.GetFromPool();
        *slab = CTileSlab{};
        // Linked after the reset above it. A slab from the pool may hold old tiles and links, and
        // resetting it once linked would cut the list.
        list.Add(slab);
    }
}

void CLayerManager::SetForcedDepth(float depth) { m_ForcedDepth = ClampDepth(depth); }

void CLayerManager::MarkElementForRemoval(CLayerElementBase* element)
{
    if (element == nullptr) return;
    // The extra bit makes comparisons of m_type with a plain kind fail, so searches by kind pass
    // the element over at once, while it stays linked and can still be found by id. RemoveElement
    // takes the bit off again when told the element comes from the deleted list.
    element->m_type |= LAYER_ELEMENT_REMOVAL_BIT;
    // Marking the same element twice must not list it twice.
    if (std::find(g_LayerElementDeletedList.begin(), g_LayerElementDeletedList.end(), element) ==
        g_LayerElementDeletedList.end())
        g_LayerElementDeletedList.push_back(element);
}

// Finds a ring in the forward links by walking at one and at two steps: in a ring the fast walker
// comes round to the slow one, in a sound list it reaches the end. The backward links are not
// looked at.
bool ElementsHaveLoop(LayerLinkedList<CLayerElementBase>* list)
{
    if (list == nullptr) return false;
    const CLayerElementBase* slow = list->m_pFirst;
    const CLayerElementBase* fast = list->m_pFirst;
    while (fast != nullptr && fast->m_pNext != nullptr) {
        slow = slow->m_pNext;
        fast = fast->m_pNext->m_pNext;
        // Compared after both have moved, as they start on the same element. An element linked to
        // itself is caught in the first round.
        if (slow == fast) return true;
    }
    return false;
}

bool IsLayerListInOrder(CRoom* room)
{
    if (room == nullptr) return true;
    // Equal depths count as in order, and so does a list of none or one.
    for (const CLayer* l = room->m_Layers.m_pFirst; l != nullptr && l->m_pNext != nullptr; l = l->m_pNext)
        if (l->m_pNext->m_depth < l->m_depth) return false;
    return true;
}

// ---------------------------------------------------------------- layers

int32_t CLayerManager::NewLayerID()
{
    // Starts above both the last id and the watermark, so ids up to the watermark are not given
    // out again: with 5 as the last id and a watermark of 100 the next two are 101 and 102.
    m_CurrentLayerID = std::max(m_CurrentLayerID, m_LayerIDWatermark) + 1;
    return m_CurrentLayerID;
}

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name, int32_t kind)
{
    if (room == nullptr) return nullptr;
    CLayer* layer = m_LayerPool.GetFromPool();
    // Id, depth and type must be set before the insertion below, which sorts by type and depth and
    // files the layer under its id.
    layer->m_id = NewLayerID();
    layer->m_depth = depth;
    layer->m_dynamic = false;
    layer->m_type = kind;
    // The layer gets its own copy, so the caller's string may go away after the call.
    layer->m_pName = name != nullptr ? QFStrDup(name) : nullptr;
    InsertLayerIntoActiveList(room, layer);
    return layer;
}

CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int32_t depth)
{
    CLayer* layer = AddLayer(room, depth, nullptr, LAYER_TYPE_ROOM);
    // Marks a layer that exists for its contents' sake: the instance removals and, when asked,
    // RemoveElement drop it once it is empty, and depth changes may merge it with another.
    if (layer != nullptr) layer->m_dynamic = true;
    return layer;
}

// Keeps the room's list as two runs, the UI layers first and the room layers behind them, each
// sorted by rising depth. A layer goes after those of its own run that have the same depth.
void CLayerManager::InsertLayerIntoActiveList(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr) return;
    CLayer* before = room->m_Layers.m_pFirst;
    if (layer->m_type == LAYER_TYPE_ROOM) {
        // A room layer passes over the whole UI run, whatever the depths there. With room layers
        // at 0, 10 and 10, a new one at 10 ends up behind both.
        while (before != nullptr && (before->m_type != LAYER_TYPE_ROOM || before->m_depth <= layer->m_depth))
            before = before->m_pNext;
    } else {
        // A UI layer stops at the first room layer at the latest, even if that one has a smaller
        // depth, so the UI run stays in one piece.
        while (before != nullptr && before->m_type != LAYER_TYPE_ROOM && before->m_depth <= layer->m_depth)
            before = before->m_pNext;
    }
    room->m_Layers.InsertBefore(before, layer);
    // List and lookup must agree; UnlinkLayer undoes both.
    room->m_LayerLookup.Insert(layer->m_id, layer);
}

void CLayerManager::RenameLayer(CLayer* layer, const char* name)
{
    if (layer == nullptr) return;
    // A name that belongs to the loaded layer data is not this layer's to free; one made by
    // QFStrDup is.
    if (layer->m_pName != nullptr && !LayerDataHolds(layer->m_pName)) QFStrFree(layer->m_pName);
    layer->m_pName = name != nullptr ? QFStrDup(name) : nullptr;
}

// Must run before FreeLayer: the lookup entry is found through the layer's id, and a pooled layer
// must not be reachable from the room.
void CLayerManager::UnlinkLayer(CRoom* room, CLayer* layer)
{
    room->m_Layers.Remove(layer);
    room->m_LayerLookup.DeleteCheckKey(layer->m_id);
}

void CLayerManager::FreeLayer(CLayer* layer) { m_LayerPool.ReturnToPool(layer); }

void CLayerManager::RemoveLayer(CRoom* room, int32_t id, bool)
{
    CLayer* layer = GetLayerFromID(room, id);
    // Destroying the instances on the layer can lead back here for the same layer. The flag makes
    // such a nested call return, and the outer one finishes the work.
    if (layer == nullptr || layer->m_deleting) return;
    layer->m_deleting = true;
    // Takes the head anew each round instead of following m_pNext, because removing an element
    // frees it and may change the rest of the list.
    while (CLayerElementBase* element = layer->m_elements.m_pFirst) {
        const int32_t before = layer->m_elements.m_Count;
        RemoveElement(room, layer, element, true, true);
        // An element of unknown type stays linked: unlink it so the layer can go.
        if (layer->m_elements.m_Count == before) layer->m_elements.Remove(element);
    }
    UnlinkLayer(room, layer);
    FreeLayer(layer);
}

void CLayerManager::ChangeLayerDepth(CRoom* room, int32_t id, int32_t depth, bool merge)
{
    ChangeLayerDepth(room, GetLayerFromID(room, id), depth, merge);
}

// Moves a layer within its own run after a change of depth, or merges it into a dynamic layer
// already at that depth. After a merge the moving layer is gone, so a caller must not use its
// pointer again.
void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (room == nullptr || layer == nullptr || layer->m_depth == depth) return;
    const bool decreased = depth < layer->m_depth;
    layer->m_depth = depth;
    // The layer that disappears must be dynamic, and so must the one that takes its elements;
    // layers that are not dynamic keep their identity at equal depth.
    const bool canMerge = merge && layer->m_dynamic;
    LayerLinkedList<CLayer>& list = room->m_Layers;
    if (decreased) {
        CLayer* at = layer->m_pPrev;
        // Walks past equal depths too, so a lowered layer lands in front of its equals: among 0,
        // 10 and 20, taking 20 down to 10 puts it between the 0 and the old 10. The type test
        // keeps it inside its run.
        while (at != nullptr && at->m_type == layer->m_type && at->m_depth >= depth) {
            if (canMerge && at->m_dynamic && at->m_depth == depth) {
                MergeLayers(room, layer, at);
                return;
            }
            at = at->m_pPrev;
        }
        // The neighbour is already the right one; the new depth is all that changes.
        if (layer->m_pPrev == at) return;
        list.Remove(layer);
        list.InsertAfter(at, layer);
    } else {
        CLayer* at = layer->m_pNext;
        // The mirror case, which lands behind its equals: among 10, 20 and 30, taking 10 up to 20
        // puts it between the old 20 and the 30.
        while (at != nullptr && at->m_type == layer->m_type && at->m_depth <= depth) {
            if (canMerge && at->m_dynamic && at->m_depth == depth) {
                MergeLayers(room, layer, at);
                return;
            }
            at = at->m_pNext;
        }
        if (layer->m_pNext == at) return;
        list.Remove(layer);
        list.InsertBefore(at, layer);
    }
}

// The moving layer's active instances lead T's list, its deactivated ones join T's
// deactivated run, and its other elements go after T's active instances.
void CLayerManager::MergeLayers(CRoom* room, CLayer* from, CLayer* into)
{
    // Worked example with a for active, d for deactivated instances: [a1, a2, background, d1]
    // merged into [a3, tile, d2] gives [a1, a2, a3, background, tile, d1, d2]. The target keeps
    // the shape that AddElementToLayer counts on, with active instances in front and deactivated
    // ones at the back.
    std::vector<CLayerElementBase*> active, middle, deactivated;
    CLayerElementBase* e = from->m_elements.m_pFirst;
    for (; e != nullptr && IsInstanceElement(e) && !IsDeactivatedInstanceElement(e); e = e->m_pNext)
        active.push_back(e);
    CLayerElementBase* firstDeactivated = e;
    // From the first deactivated instance on, all that follows counts as the deactivated group,
    // whatever its kind.
    while (firstDeactivated != nullptr && !IsDeactivatedInstanceElement(firstDeactivated))
        firstDeactivated = firstDeactivated->m_pNext;
    for (; e != firstDeactivated; e = e->m_pNext) middle.push_back(e);
    for (; e != nullptr; e = e->m_pNext) deactivated.push_back(e);
    // Emptied by hand, not element by element: the elements live on in the target, and the old
    // layer must hold none of them when it is freed.
    from->m_elements.m_pFirst = from->m_elements.m_pLast = nullptr;
    from->m_elements.m_Count = 0;

    for (auto* group : {&active, &middle, &deactivated})
        for (CLayerElementBase* m : *group) {
            // The old neighbours' links are cut for all three groups before the first insertion,
            // so nothing carries a link into the old list.
            m->m_pNext = m->m_pPrev = nullptr;
            m->m_pLayer = into;
            // The instance's layer flags need no update, as ChangeLayerDepth merges layers of the
            // same type only.
            if (CInstance* instance = InstanceOf(m)) instance->m_nLayerID = into->m_id;
        }

    LayerLinkedList<CLayerElementBase>& t = into->m_elements;
    // T's last active instance element before its first deactivated one.
    CLayerElementBase* lastActive = nullptr;
    for (CLayerElementBase* x = t.m_pFirst; x != nullptr && IsInstanceElement(x) && !IsDeactivatedInstanceElement(x);
         x = x->m_pNext)
        lastActive = x;
    // Found before anything is inserted, so that the target's own elements set the marks and not
    // the newcomers.
    CLayerElementBase* tFirstDeactivated = t.m_pFirst;
    while (tFirstDeactivated != nullptr && !IsDeactivatedInstanceElement(tFirstDeactivated))
        tFirstDeactivated = tFirstDeactivated->m_pNext;

    // Null means the head. Moving the mark along with each insertion keeps the group in its old
    // order.
    CLayerElementBase* after = nullptr;
    for (CLayerElementBase* m : active) {
        t.InsertAfter(after, m);
        after = m;
    }
    // With active instances in the target, the middle group goes after the last of them. Without
    // any it follows the newcomers just inserted, and if there are none of those either it starts
    // at the head.
    after = lastActive != nullptr ? lastActive : after;
    for (CLayerElementBase* m : middle) {
        t.InsertAfter(after, m);
        after = m;
    }
    // Each goes directly before the same element, which keeps their order too.
    for (CLayerElementBase* m : deactivated) t.InsertBefore(tFirstDeactivated, m);

    // The element and instance lookups stay valid: the elements kept their ids and addresses and
    // are still in this room. Just the empty layer is taken out.
    UnlinkLayer(room, from);
    FreeLayer(from);
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    return Room_LayerFromID(room, id);
}

// Names are compared without regard to case and need not be unique; the first in list order wins.
CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (l->m_pName != nullptr && strcasecmp(l->m_pName, name) == 0) return l;
    return nullptr;
}

int32_t CLayerManager::GetLayerDepth(CRoom* room, int32_t id)
{
    const CLayer* layer = GetLayerFromID(room, id);
    return layer != nullptr ? layer->m_depth : -1;
}

// With dynamicOnly, layers of this depth that are not flagged dynamic are passed over, so the
// caller may get null and make a dynamic layer beside one of them.
CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (room == nullptr) return nullptr;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr && l->m_depth <= depth; l = l->m_pNext)
        if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
    return nullptr;
}

int32_t CLayerManager::GetNumLayersInRoom(CRoom* room) { return room != nullptr ? room->m_Layers.m_Count : 0; }

// Counts from 0 in list order, UI layers included; a negative or too large n gives null.
CLayer* CLayerManager::GetNthLayerInRoom(CRoom* room, int32_t n)
{
    if (room == nullptr || n < 0) return nullptr;
    CLayer* l = room->m_Layers.m_pFirst;
    for (; l != nullptr && n > 0; --n) l = l->m_pNext;
    return l;
}

CRoom* CLayerManager::GetTargetRoomObj()
{
    if (m_nTargetRoom == -1) return Run_Room;
    // A persistent room once visited lives on as its running copy; edits to the data
    // room would never show.
    if (m_nTargetRoom >= 0 && size_t(m_nTargetRoom) < Run_Room_List.size()) {
        CRoom* kept = Run_Room_List[size_t(m_nTargetRoom)];
        if (kept != nullptr && kept->m_persistent) return kept;
    }
    // A target with no room data falls back to the running room.
    CRoom* room = Room_Data(m_nTargetRoom);
    return room != nullptr ? room : Run_Room;
}

// ---------------------------------------------------------------- elements

int32_t CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool buildRuntime)
{
    // -1 is the failure answer, and nothing has happened to the element then: it has no id, is on
    // no layer and still belongs to the caller.
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->m_id = m_CurrentElementID++;
    // The id has to be set by now, since this step files the element under it.
    AddElementToLayer(room, layer, element, false);
    if (buildRuntime) BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

// Chooses the place by three rules: by order for ordered elements and for plain additions to UI
// layers, at the tail when asked to append, and otherwise by kind, so that a room layer has its
// active instances first.
void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool append)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    LayerLinkedList<CLayerElementBase>& list = layer->m_elements;
    const bool roomLayer = layer->m_type == LAYER_TYPE_ROOM;
    CLayerElementBase* after = nullptr;           // null: the head
    // Orders fall from head to tail, and equals stay in order of arrival: with 5, 3, 3, 1 in the
    // list, a new 3 goes after the second 3.
    if (element->m_order != 0 || (!roomLayer && !append)) {
        // Ordered elements (UI layers only) go after the leading run of orders >= theirs.
        for (CLayerElementBase* e = list.m_pFirst; e != nullptr && e->m_order >= element->m_order; e = e->m_pNext)
            after = e;
    } else if (append) {
        after = list.m_pLast;
    } else if (!IsInstanceElement(element)) {
        // Background, sprite and similar elements go after the leading active instances. An
        // instance element reaches neither branch and takes the head, which keeps that leading run
        // unbroken.
        for (CLayerElementBase* e = list.m_pFirst; e != nullptr && IsInstanceElement(e) && !IsDeactivatedInstanceElement(e);
             e = e->m_pNext)
            after = e;
    }
    list.InsertAfter(after, element);
    element->m_pLayer = layer;
    room->m_LayerElementLookup.Insert(element->m_id, element);
    // Instance elements are filed a second time by instance id, which is how the instance
    // functions below find them without a walk over the layer.
    if (IsInstanceElement(element))
        room->m_InstanceElementLookup.Insert(static_cast<CLayerInstanceElement*>(element)->m_instanceID,
                                             static_cast<CLayerInstanceElement*>(element));
}

int32_t CLayerManager::AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool buildRuntime,
                                            bool dynamic)
{
    if (room == nullptr || element == nullptr) return -1;
    CLayer* layer = GetLayerWithDepth(room, depth, dynamic);
    if (layer == nullptr) {
        // A missing layer is made only when a dynamic one was asked for; otherwise the answer is
        // -1 and the caller keeps the element.
        if (!dynamic) return -1;
        layer = AddDynamicLayer(room, depth);
    }
    return AddNewElement(room, layer, element, buildRuntime);
}

void CLayerManager::MoveElement(CRoom* room, CLayerElementBase* element, CLayer* target)
{
    // An element already on the target is left where it is, so a call cannot be used to bring it
    // to the front.
    if (room == nullptr || element == nullptr || target == nullptr || element->m_pLayer == target) return;
    // The layer it leaves stays in the room, even when this was its last element.
    if (element->m_pLayer != nullptr) element->m_pLayer->m_elements.Remove(element);
    CInstance* instance = InstanceOf(element);
    // An instance element without an instance still moves; there is just nothing to update on the
    // instance side.
    if (instance != nullptr) {
        instance->m_nLayerID = target->m_id;
        SetInstanceLayerFlags(instance, target);
    }
    AddElementToLayer(room, target, element, false);
    // Comes last, because it looks for the element on the layer that m_nLayerID names and gives up
    // if the two disagree. It sends a deactivated instance on a room layer from the head to the
    // tail.
    if (instance != nullptr) UpdateInstanceActivation(room, instance);
}

CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** layerOut)
{
    if (layerOut != nullptr) *layerOut = nullptr;
    if (room == nullptr) return nullptr;
    // The last element found is remembered, so repeated calls on the same element skip the lookup.
    // This holds up only because ForgetElement clears the memory when that element leaves the
    // room.
    CLayerElementBase* element = room->m_pLastElementLookedUp;
    if (element == nullptr || element->m_id != id) {
        CLayerElementBase** found = room->m_LayerElementLookup.Find(id);
        if (found == nullptr) return nullptr;
        element = *found;
        room->m_pLastElementLookedUp = element;
    }
    // Taken from the element itself, so the layer is right even if the element moved since it was
    // remembered.
    if (layerOut != nullptr) *layerOut = element->m_pLayer;
    return element;
}

CLayerElementBase* CLayerManager::GetElementFromID(CLayer* layer, int32_t id)
{
    if (layer == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) return e;
    return nullptr;
}

CLayerElementBase* CLayerManager::GetElementFromName(CRoom* room, const char* name, CLayer** layerOut)
{
    if (layerOut != nullptr) *layerOut = nullptr;
    if (room == nullptr || name == nullptr) return nullptr;
    // Layers are tried in list order, which puts an element on a UI layer ahead of one with the
    // same name on a room layer.
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (CLayerElementBase* e = GetElementFromName(l, name)) {
            if (layerOut != nullptr) *layerOut = l;
            return e;
        }
    return nullptr;
}

CLayerElementBase* CLayerManager::GetElementFromName(CLayer* layer, const char* name)
{
    if (layer == nullptr || name == nullptr) return nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_pName != nullptr && strcasecmp(e->m_pName, name) == 0) return e;
    return nullptr;
}

CLayerElementBase* CLayerManager::GetFirstElementOfType(CLayer* layer, int32_t type)
{
    if (layer == nullptr) return nullptr;
    // Walks from the tail, so with several of the type the one linked last is returned.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e != nullptr; e = e->m_pPrev)
        if (e->m_type == type) return e;
    return nullptr;
}

// Both steps belong together: a remembered pointer left behind would hand out an element that is
// already back in its pool or on its way to another room.
void CLayerManager::ForgetElement(CRoom* room, CLayerElementBase* element)
{
    room->m_LayerElementLookup.DeleteCheckKey(element->m_id);
    if (room->m_pLastElementLookedUp == element) room->m_pLastElementLookedUp = nullptr;
}

void CLayerManager::FreeElement(CLayerElementBase* element)
{
    // The removal bit has to be off by now. A type that matches no case falls through to the
    // default and is not returned to any pool.
    switch (element->m_type) {
    case eLayerElementType_Background:
        m_BackgroundElementPool.ReturnToPool(static_cast<CLayerBackgroundElement*>(element));
        break;
    case eLayerElementType_Instance:
        m_InstanceElementPool.ReturnToPool(static_cast<CLayerInstanceElement*>(element));
        break;
    case eLayerElementType_OldTilemap:
        m_OldTilemapElementPool.ReturnToPool(static_cast<CLayerOldTilemapElement*>(element));
        break;
    case eLayerElementType_Sprite: m_SpriteElementPool.ReturnToPool(static_cast<CLayerSpriteElement*>(element)); break;
    case eLayerElementType_Tilemap:
        m_TilemapElementPool.ReturnToPool(static_cast<CLayerTilemapElement*>(element));
        break;
    case eLayerElementType_ParticleSystem:
        m_ParticleElementPool.ReturnToPool(static_cast<CLayerParticleElement*>(element));
        break;
    case eLayerElementType_Tile: m_TileElementPool.ReturnToPool(static_cast<CLayerTileElement*>(element)); break;
    case eLayerElementType_Sequence:
        m_SequenceElementPool.ReturnToPool(static_cast<CLayerSequenceElement*>(element));
        break;
    case eLayerElementType_Text: m_TextElementPool.ReturnToPool(static_cast<CLayerTextElement*>(element)); break;
    default: break;
    }
}

void CLayerManager::RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance,
                                  bool fromDeletedSet)
{
    // An element that is on no layer is left entirely alone, so one that was never linked must be
    // returned to its pool by its maker.
    if (layer == nullptr || element == nullptr) return;
    if (fromDeletedSet) {
        RemoveFromDeletedList(element);
        // The plain type is needed by the comparisons below and by FreeElement, which would
        // otherwise not recognise the element.
        element->m_type &= ~LAYER_ELEMENT_REMOVAL_BIT;
    }
    // Done early, so that code run by the clean-up or by an instance's destruction can no longer
    // find the element by id.
    if (room != nullptr) ForgetElement(room, element);
    // Cleaning the run-time data lets go of an instance element's instance: keep it
    // (while it still lives) for the destruction below.
    CInstance* instance = nullptr;
    if (element->m_type == eLayerElementType_Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        // The stored pointer is compared with what the id finds now and is not followed before
        // that, because the instance may have been destroyed already.
        if (ie->m_pInstance != nullptr && CInstance::Find(ie->m_instanceID) == ie->m_pInstance) instance = ie->m_pInstance;
    }
    CleanElementRuntimeData(room, element);
    // An unknown type ends here with the element still linked. RemoveLayer and CleanRoomLayers
    // watch the element count for this case, as they would loop for ever otherwise.
    if (element->m_type < eLayerElementType_Background || element->m_type > eLayerElementType_Text) {
        QFError("Trying to remove layer element of unknown type: %d\n", element->m_type);
        return;
    }
    if (element->m_type == eLayerElementType_Instance) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        if (room != nullptr) {
            CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(ie->m_instanceID);
            // Another element may hold the entry for this instance id by now; its entry must stay.
            if (held != nullptr && *held == ie) room->m_InstanceElementLookup.DeleteCheckKey(ie->m_instanceID);
        }
        if (instance != nullptr) {
            // The GUI-pass flag goes too: left alone, an instance on no layer would
            // stay in the GUI collision domain, take the mouse in GUI space and be
            // passed over by the room's clean-up as if its UI layer carried it on.
            ClearInstanceLayer(instance);
            // The layer flags are already cleared at this point, so a RemoveInstance for this
            // instance during its destruction returns without touching the element being removed.
            if (destroyInstance && ie->m_instanceID != -14) InstanceDestroy(instance);
        }
    }
    // Unlinked before it is freed: the list needs the element's own links, and the pool may hand
    // the element out again.
    layer->m_elements.Remove(element);
    FreeElement(element);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamicLayer, bool destroyInstance,
                                  bool fromDeletedSet)
{
    RemoveElement(room, GetElementFromID(room, id), removeEmptyDynamicLayer, destroyInstance, fromDeletedSet);
}

void CLayerManager::RemoveElement(CRoom* room, CLayerElementBase* element, bool removeEmptyDynamicLayer,
                                  bool destroyInstance, bool fromDeletedSet)
{
    if (element == nullptr) return;
    // Fetched before the removal, as the element is back in its pool afterwards.
    CLayer* layer = element->m_pLayer;
    RemoveElement(room, layer, element, destroyInstance, fromDeletedSet);
    // A dynamic layer goes with its last element when the caller asks for it. RemoveLayer then
    // finds an empty list and just unlinks and frees the layer.
    if (removeEmptyDynamicLayer && layer != nullptr && layer->m_dynamic && layer->m_elements.m_Count == 0)
        RemoveLayer(room, layer->m_id);
}

// ---------------------------------------------------------------- instances

int32_t CLayerManager::LayerDepthOf(float depth)
{
    // A script or a saved game can give any float; out of range it has no int value.
    if (std::isnan(depth)) return 0;
    // 2147483648 is 2 to the 31st, the nearest float to INT32_MAX, so depths from there on are
    // held at the limits. Values in between lose their fraction towards zero: 12.7 gives 12 and
    // -3.7 gives -3.
    if (depth >= 2147483648.0f) return INT32_MAX;
    if (depth <= -2147483648.0f) return INT32_MIN;
    return int32_t(depth);
}

void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->m_Instflags & INSTFLAG_ON_LAYER) != 0) return;
    // A layer id already set on the instance is tried first; when the room has no such layer, the
    // depth decides instead.
    if (instance->m_nLayerID != -1) {
        if (CLayer* layer = GetLayerFromID(room, instance->m_nLayerID)) {
            AddInstanceToLayer(room, layer, instance, 0);
            return;
        }
    }
    // Only room layers are looked at: stopping at a UI layer of greater depth would
    // make a second dynamic layer beside one of the instance's depth.
    const int32_t depth = LayerDepthOf(instance->i_depth);
    CLayer* found = nullptr;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
        if (l->m_type != LAYER_TYPE_ROOM) continue;
        // Room layers are sorted by rising depth, so nothing behind this one can match.
        if (l->m_depth > depth) break;
        // A layer of the same depth that is not dynamic does not count: an instance placed by
        // depth alone gets a dynamic layer.
        if (l->m_dynamic && l->m_depth == depth) {
            found = l;
            break;
        }
    }
    if (found == nullptr) found = AddDynamicLayer(room, depth);
    AddInstanceToLayer(room, found, instance, 0);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || (instance->m_Instflags & INSTFLAG_ON_LAYER) != 0)
        return;
    CLayerInstanceElement* element = nullptr;
    bool reused = false;
    // An entry without an instance is a place kept for this instance id. The element is then
    // filled in where it stands, with its id and its position in the list.
    if (CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instance->i_id)) {
        // Two elements for one instance would leave the lookup able to name just one of them, so a
        // second addition is refused with a warning.
        if ((*held)->m_pInstance != nullptr) {
            QFWarning("Attempting to add instance %d multiple times to a layer\n", instance->i_id);
            return;
        }
        element = *held;
        reused = true;
    } else {
        element = m_InstanceElementPool.GetFromPool();
        // Takes its id here because this path does not go through AddNewElement.
        element->m_id = m_CurrentElementID++;
        element->m_instanceID = instance->i_id;
        element->m_order = order;
    }
    element->m_pInstance = instance;
    instance->m_nLayerID = layer->m_id;
    SetInstanceLayerFlags(instance, layer);
    // The instance adopts the layer's depth: one placed at 12.7 lands on a dynamic layer of depth
    // 12 and reads 12 from then on.
    instance->i_depth = float(layer->m_depth);
    element->m_bRuntimeDataInitialised = true;
    // Flags and layer id must be set before this. A new element goes to the tail if its instance
    // is in the deactivated list; a reused one is already linked, so it is moved only if the
    // instance is deactivated.
    if (!reused) AddElementToLayer(room, layer, element, InDeactivatedList(instance));
    else if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) UpdateInstanceActivation(room, instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || (instance->m_Instflags & INSTFLAG_ON_LAYER) == 0) return;
    // If the layer is not in this room there is no element to take out, and clearing the
    // instance's own marks is enough to let it be added again.
    if (CLayer* layer = GetLayerFromID(room, instance->m_nLayerID)) RemoveInstanceFromLayer(room, layer, instance);
    else ClearInstanceLayer(instance);
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr) return;
    if ((instance->m_Instflags & INSTFLAG_ON_LAYER) == 0) return;
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instance->i_id);
    if (held == nullptr || (*held)->m_pLayer == nullptr) return;
    CLayerInstanceElement* element = *held;
    // The instance's element is on another layer than the caller believes. Taking it out of this
    // list would damage both, so nothing is changed.
    if (element->m_pLayer != layer) {
        QFWarning("Layer system integrity compromised, instance %d not on layer %d\n", instance->i_id, layer->m_id);
        return;
    }
    ForgetElement(room, element);
    // Both lookups are cleared while the element is still valid, before the pool gets it back.
    room->m_InstanceElementLookup.DeleteCheckKey(instance->i_id);
    layer->m_elements.Remove(element);
    m_InstanceElementPool.ReturnToPool(element);
    ClearInstanceLayer(instance);
    // The layer may be freed here, so callers must not use their pointer to a dynamic layer after
    // this.
    if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id);
}

// For an element whose instance is known by id alone: the same removal as above, but no instance
// is read or changed.
void CLayerManager::RemoveStorageInstanceFromLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    if (room == nullptr || layer == nullptr || instanceId == -1) return;
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instanceId);
    if (held == nullptr || (*held)->m_pLayer != layer) return;
    CLayerInstanceElement* element = *held;
    ForgetElement(room, element);
    room->m_InstanceElementLookup.DeleteCheckKey(instanceId);
    layer->m_elements.Remove(element);
    m_InstanceElementPool.ReturnToPool(element);
    if (layer->m_dynamic && layer->m_elements.m_Count == 0) RemoveLayer(room, layer->m_id);
}

// Brings an instance's layer into line with its new i_depth, either by moving the layer or by
// moving the instance to another one.
void CLayerManager::ChangeInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->m_Instflags & INSTFLAG_ON_LAYER) == 0) return;
    CLayer* layer = GetLayerFromID(room, instance->m_nLayerID);
    if (layer == nullptr) return;
    const float depth = instance->i_depth;
    const int32_t newDepth = LayerDepthOf(depth);
    // Compared as integers: a change from 12.2 to 12.7 stays on the layer of depth 12.
    if (layer->m_depth == newDepth) return;
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instance->i_id);
    const bool alone = held != nullptr && layer->m_elements.m_Count == 1 && layer->m_elements.m_pFirst == *held;
    // An instance alone on a dynamic layer takes the layer along for small steps, which spares
    // freeing one layer and making another. From 100 to 105 the layer itself moves, or merges with
    // a dynamic layer at 105; from 100 to 130 the instance is moved instead.
    if (std::fabs(depth - float(layer->m_depth)) < 20.0f && layer->m_dynamic && alone) {
        ChangeLayerDepth(room, layer, newDepth, true);
        return;
    }
    // This resets m_nLayerID to -1, which makes AddInstance below search by depth instead of going
    // back to the same layer.
    RemoveInstanceFromLayer(room, layer, instance);
    // AddInstance reads the depth from the instance, so the wanted value has to be there before
    // the call.
    instance->i_depth = depth;
    AddInstance(room, instance);
}

void CLayerManager::UpdateInstanceActivation(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr) return;
    CLayer* layer = GetLayerFromID(room, instance->m_nLayerID);
    // UI layers are left alone, since their elements stand in layout order and not by activation.
    if (layer == nullptr || layer->m_type != LAYER_TYPE_ROOM) return;
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instance->i_id);
    if (held == nullptr || (*held)->m_pLayer != layer) return;
    CLayerInstanceElement* element = *held;
    layer->m_elements.Remove(element);
    // Deactivated instances go to the tail and active ones to the head. Activating a, then b
    // leaves b in front of a.
    if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) layer->m_elements.Add(element);
    else layer->m_elements.AddHead(element);
}

void CLayerManager::SortDeactivatedInstances(CLayer* layer)
{
    if (layer == nullptr || layer->m_type != LAYER_TYPE_ROOM) return;
    LayerLinkedList<CLayerElementBase>& list = layer->m_elements;
    // Walk from the tail; elements moved to the tail are not visited again.
    for (CLayerElementBase* e = list.m_pLast; e != nullptr;) {
        CLayerElementBase* prev = e->m_pPrev;
        CInstance* instance = InstanceOf(e);
        // One already at the tail stays. In [a, b, c] with a and c deactivated, c stays, b is
        // passed over and a moves behind c, giving [b, c, a].
        if (instance != nullptr && (instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0 && e != list.m_pLast) {
            list.Remove(e);
            list.Add(e);
        }
        // Saved before the move, because once e is at the tail its own m_pPrev leads to a
        // different element.
        e = prev;
    }
}

void CLayerManager::RemoveDisconnectedInstances(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr) return;
    // Ids are gathered first, since removing elements during the walk would pull the list from
    // under it.
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (IsInstanceElement(e) && static_cast<CLayerInstanceElement*>(e)->m_pInstance == nullptr) ids.push_back(e->m_id);
    // The last removal may free a dynamic layer, so the layer pointer must not be used after this
    // loop. No instance is destroyed, as these elements have none.
    for (int32_t id : ids) RemoveElement(room, id, true, false, true);
}

int32_t CLayerManager::GetLayerIDForInstance(CRoom* room, int32_t instanceId)
{
    if (room == nullptr) return -1;
    CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(instanceId);
    if (held == nullptr || (*held)->m_pLayer == nullptr) return -1;
    return (*held)->m_pLayer->m_id;
}

// ---------------------------------------------------------------- UI layers, room end

void CLayerManager::TransitionUILayers(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr;) {
        // Read ahead, because moving the layer to the other list overwrites its links.
        CLayer* next = l->m_pNext;
        if (l->m_type != LAYER_TYPE_ROOM) {
            // The maps must not keep naming elements that travel on.
            for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
                ForgetElement(room, e);
                if (IsInstanceElement(e))
                    room->m_InstanceElementLookup.DeleteCheckKey(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
            }
            // Out of the room before it joins the waiting list: a layer has one pair of links and
            // can be in one list at a time.
            UnlinkLayer(room, l);
            g_TransitioningUILayers.Add(l);
        }
        l = next;
    }
}

void CLayerManager::RestoreUILayers(CRoom* room)
{
    if (room == nullptr) return;
    // Runs until the waiting list is empty, so layers are handed to exactly one room.
    while (CLayer* l = g_TransitioningUILayers.m_pLast) {
        g_TransitioningUILayers.Remove(l);
        // Sorts the layer into the new room's UI run and files its id there; the loop below does
        // the same for its elements, undoing what TransitionUILayers took away.
        InsertLayerIntoActiveList(room, l);
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            room->m_LayerElementLookup.Insert(e->m_id, e);
            // The new room must also be told of the sequence elements, as it keeps its own record
            // of them.
            if (e->m_type == eLayerElementType_Sequence) room->AddSeqInstance(e->m_id);
            if (IsInstanceElement(e))
                room->m_InstanceElementLookup.Insert(static_cast<CLayerInstanceElement*>(e)->m_instanceID,
                                                     static_cast<CLayerInstanceElement*>(e));
        }
    }
}

// Empties the room at its end: room layers are freed with their elements, UI layers go to the
// waiting list for RestoreUILayers.
void CLayerManager::CleanRoomLayers(CRoom* room)
{
    if (room == nullptr) return;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr;) {
        CLayer* next = l->m_pNext;
        if (l->m_type == LAYER_TYPE_ROOM) {
            while (CLayerElementBase* e = l->m_elements.m_pFirst) {
                const int32_t before = l->m_elements.m_Count;
                // The instances are not destroyed here; they just lose their layer.
                RemoveElement(room, l, e, false, true);
                // Nothing was removed, so the element's type is unknown. Unlinking it keeps this
                // loop from meeting it for ever.
                if (l->m_elements.m_Count == before) l->m_elements.Remove(e);
            }
            UnlinkLayer(room, l);
            FreeLayer(l);
        } else {
            UnlinkLayer(room, l);
            g_TransitioningUILayers.Add(l);
        }
        l = next;
    }
    // Clearing the lookups whole also drops the entries of the UI elements that travel on, which
    // is why they need no separate handling above.
    room->m_LayerLookup.Clear();
    room->m_LayerElementLookup.Clear();
    room->m_InstanceElementLookup.Clear();
    room->m_pLastElementLookedUp = nullptr;
}

static_assert(CLayerManager::kInstanceLayerFlags == (INSTFLAG_ON_LAYER | INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2),
              "the instance's layer flags");

// ---------------------------------------------------------------- particle systems' elements

namespace {

// Elements are looked up in the current room; the built-ins' layers in the target room.
std::vector<std::string> persistentsystemlayernames;      // per position at the last room end; "" none
// True for a position whose system sat on a named layer that was not dynamic. Filled by
// ParticleSystem_RemoveAllFromLayers and used up by ParticleSystem_AddAllToLayers; positions
// beyond its size count as false.
std::vector<bool> persistentsystemhasname;

// Checks the type as well as the id, so a system whose id names an element of another kind gets
// null and not a wrong cast. The layer may be set even then.
CLayerParticleElement* ElementOf(const RParticleSystem& s, CLayer** layer = nullptr)
{
    if (layer != nullptr) *layer = nullptr;
    if (s.element < 0 || Run_Room == nullptr) return nullptr;
    CLayerElementBase* e = CLayerManager::GetElementFromID(Run_Room, s.element, layer);
    return e != nullptr && e->m_type == eLayerElementType_ParticleSystem ? static_cast<CLayerParticleElement*>(e)
                                                                         : nullptr;
}

void RemoveElementOf(RParticleSystem& s)
{
    if (s.element >= 0 && Run_Room != nullptr && ElementOf(s) != nullptr)
        CLayerManager::RemoveElement(Run_Room, s.element, false, false, false);
    // Reset even when no element was found, so that the system counts as unplaced and can be given
    // a new element.
    s.element = -1;
}

// e placed at a depth of the current room, on a dynamic layer; null, e back in the
// pool, when it cannot be.
CLayerParticleElement* AtDepthOfCurrentRoom(CLayerParticleElement* e, int32_t depth)
{
    // Without a running room the addition answers -1, and the element goes back to the pool here
    // because no layer has taken it over.
    if (CLayerManager::AddNewElementAtDepth(Run_Room, depth, e, true, true) >= 0) return e;
    CLayerManager::m_ParticleElementPool.ReturnToPool(e);
    return nullptr;
}

// A new element for the system at a depth of the current room, on a dynamic layer.
void PlaceAtDepth(RParticleSystem& s, int32_t depth)
{
    s.element = -1;
    if (Run_Room == nullptr) return;
    CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
    if (e == nullptr) return;
    // Set before the element is added, as adding it also builds its run-time data.
    e->m_systemID = s.id;
    if ((e = AtDepthOfCurrentRoom(e, depth)) != nullptr) s.element = e->m_id;
}

// Makes the element for a new particle system; BindElement ties the two together afterwards. Layer
// -1 means no layer was named, and depth 0 of the current room is used.
CLayerParticleElement* NewElement(int32_t layer, bool* refused)
{
    CLayerParticleElement* e = nullptr;
    if (layer == -1) {
        e = CLayerManager::GetNewParticleElement();
        if (e == nullptr) {
            *refused = true;
            return nullptr;
        }
        return AtDepthOfCurrentRoom(e, 0);
    }
    CRoom* room = CLayerManager::GetTargetRoomObj();
    CLayer* target = room != nullptr ? CLayerManager::GetLayerFromID(room, layer) : nullptr;
    if (target != nullptr) e = CLayerManager::GetNewParticleElement();
    if (e == nullptr) {
        *refused = true;
        return nullptr;
    }
    // Elements of particle systems live in the running room. If the script targets another room,
    // the layer is looked up there all the same, but the element is placed at depth 0 of the
    // running room.
    if (room != Run_Room) {
        e = AtDepthOfCurrentRoom(e, 0);
    } else if (CLayerManager::AddNewElement(room, target, e, true) == -1) {
        CLayerManager::RemoveElement(room, e, false, false, false);
        *refused = true;
        return nullptr;
    }
    return e;
}

void BindElement(RParticleSystem& s, CLayerParticleElement* element, int32_t layer)
{
    element->m_systemID = s.id;
    s.element = element->m_id;
    // A system created on a layer takes over that layer's depth; one created without a layer keeps
    // its own.
    if (layer != -1 && element->m_pLayer != nullptr) s.depth = float(element->m_pLayer->m_depth);
}

// Expects the system to be unplaced, with element at -1: an old id left in place would stop the
// fallback at the end from working.
void MoveToLayer(RParticleSystem& s, int32_t layer)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    CLayer* target = CLayerManager::GetLayerFromID(room, layer);
    if (target != nullptr && room == Run_Room) {
        CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
        e->m_systemID = s.id;
        if (CLayerManager::AddNewElement(room, target, e, true) == -1) {
            CLayerManager::RemoveElement(room, e, false, false, false);
        } else {
            s.element = e->m_id;
            s.depth = float(target->m_depth);
        }
    }
    // No layer of that id, or a target that is not the running room: the system is placed by its
    // own depth instead, so it does not drop out of the room.
    if (s.element < 0) PlaceAtDepth(s, int32_t(s.depth));
}

bool FindElement(const RParticleSystem& s, ParticleElementView* view)
{
    CLayer* layer = nullptr;
    const CLayerParticleElement* e = ElementOf(s, &layer);
    // The view is left untouched on failure.
    if (e == nullptr) return false;
    *view = {e->m_imageScaleX, e->m_imageScaleY, e->m_imageAngle, e->m_x, e->m_y, layer != nullptr,
             layer != nullptr ? layer->m_id : -1, layer != nullptr ? layer->m_depth : 0};
    return true;
}

bool HasTargetRoom() { return CLayerManager::GetTargetRoomObj() != nullptr; }

CLayer* LayerNamed(const char* name)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    return room != nullptr ? CLayerManager::GetLayerFromName(room, name) : nullptr;
}

CLayer* LayerWithId(int32_t id)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    return room != nullptr ? CLayerManager::GetLayerFromID(room, id) : nullptr;
}

// Finds or makes a dynamic layer at the depth, so the answer is null only without a target room.
// Layers that are not dynamic are not shared.
CLayer* LayerAtDepth(int32_t depth)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return nullptr;
    CLayer* layer = CLayerManager::GetLayerWithDepth(room, depth, true);
    return layer != nullptr ? layer : CLayerManager::AddDynamicLayer(room, depth);
}

int32_t LayerId(const CLayer* layer) { return layer->m_id; }

int32_t EffectSystem(CLayer* layer)
{
    // Made at the first request and remembered on the layer. The test by id also replaces a system
    // that a script has destroyed since.
    if (!ParticleSystem_Exists(layer->m_effectPS)) layer->m_effectPS = ParticleSystem_Create(layer->m_id, false, -1);
    return layer->m_effectPS;
}

}  // namespace

// Runs at room end. Systems local to the room are destroyed; the others lose their elements, and
// the name of their layer is noted so that ParticleSystem_AddAllToLayers can put them on a layer
// of that name in the next room.
void ParticleSystem_RemoveAllFromLayers()
{
    const int32_t count = RParticleSystemManager::Count();
    persistentsystemlayernames.assign(size_t(count), std::string());
    persistentsystemhasname.assign(size_t(count), false);
    for (int32_t p = 0; p < RParticleSystemManager::Count(); ++p) {
        RParticleSystem* s = RParticleSystemManager::At(p);
        if (s == nullptr) continue;
        CLayer* layer = nullptr;
        CLayerParticleElement* e = ElementOf(*s, &layer);
        if (s->roomLocal) {
            // On a layer that is not dynamic, the element is cut loose from its system and left to
            // go with the layer. With both links at -1 neither side can reach the other during the
            // destruction.
            if (e != nullptr && layer != nullptr && !layer->m_dynamic) {
                e->m_systemID = -1;
                s->element = -1;
            }
            // Read before the destruction, since s must not be used after it.
            const bool sorted = s->id >= PARTICLE_ID_ROOM_MIN;
            ParticleSystem_Destroy(s->id);
            if (sorted) --p;                      // later positions moved down
            continue;
        }
        if (layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr && size_t(p) < persistentsystemlayernames.size()) {
            // Copied, because the layer and its name may be gone before the next room starts. The
            // position is final by now: later destructions move just the systems behind this one.
            persistentsystemlayernames[size_t(p)] = layer->m_pName;
            persistentsystemhasname[size_t(p)] = true;
        }
        // Comes after the name is noted, as the removal ends the link between system and layer.
        RemoveElementOf(*s);
    }
}

void ParticleSystem_AddAllToLayers()
{
    for (int32_t p = 0; p < RParticleSystemManager::Count(); ++p) {
        RParticleSystem* s = RParticleSystemManager::At(p);
        // Systems that already have an element, such as one created since the last room end, are
        // not placed twice.
        if (s == nullptr || s->element >= 0 || Run_Room == nullptr) continue;
        if (size_t(p) < persistentsystemhasname.size() && persistentsystemhasname[size_t(p)]) {
            const char* name = persistentsystemlayernames[size_t(p)].c_str();
            CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, name);
            // The new room has no layer of that name, so one is made at the system's depth.
            // Further systems with the same name then find it and share it.
            if (layer == nullptr) layer = CLayerManager::AddLayer(Run_Room, int32_t(s->depth), name);
            if (layer != nullptr) {
                CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
                e->m_systemID = s->id;
                if (CLayerManager::AddNewElement(Run_Room, layer, e, true) < 0) CLayerManager::m_ParticleElementPool.ReturnToPool(e);
                else s->element = e->m_id;
            }
        }
        // Reached by systems without a noted name and by those whose addition above failed: they
        // get a dynamic layer at their own depth.
        if (s->element < 0) PlaceAtDepth(*s, int32_t(s->depth));
    }
    // The notes hold for one change of room; kept longer, they would be matched with whatever
    // systems stand at those positions later.
    persistentsystemlayernames.clear();
    persistentsystemhasname.clear();
}

// ---------------------------------------------------------------- the tables of lower libraries

namespace {

// Read at each call, so the collector sees the current instance even though DropScriptInstance and
// later code may change the pointer.
QFObjectBase* LayerScriptInstance() { return CLayerManager::m_pScriptInstance; }

// Filled as the program starts, so that every program linking this file has the
// core's collector keeping the layer scripts' self.
const bool g_loopHooksFilled = (g_RoomRootHooks.layerScriptInstance = LayerScriptInstance, true);

// Particle systems reach their elements, and sequences reach particle systems, through
// tables filled here too.
const bool g_particleHooksFilled =
    (g_ParticleLayerHooks = {.newElement = NewElement,
                             .bindElement = BindElement,
                             .placeAtDepth = PlaceAtDepth,
                             .moveToLayer = MoveToLayer,
                             .removeElement = RemoveElementOf,
                             .findElement = FindElement,
                             .targetRoom = HasTargetRoom,
                             .layerNamed = LayerNamed,
                             .layerWithId = LayerWithId,
                             .layerAtDepth = LayerAtDepth,
                             .layerId = LayerId,
                             .effectSystem = EffectSystem},
     g_SequenceParticles = SequenceParticles_Defaults(), true);

}  // namespace
