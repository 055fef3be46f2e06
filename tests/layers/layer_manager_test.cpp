// The pools, the room maps and the layer manager's cases that the random test does
// not single out: UI layers ahead of room layers, depth changes next to equals, the
// moves and merges of instance layers, duplicate instances and UI layers kept across
// a room change.
#include <cstdint>
#include <limits>
#include <string>

#include "core/hash_map.h"
#include "layer_fixture.h"
#include "script/code_error.h"
#include "support/output_capture.h"

namespace {

using LayerManagerTest = LayerRoom;

TEST_F(LayerManagerTest, PoolsGrowByDoublingBatches)
{
    // The pools keep what they made; measure from here.
    ObjectPool<CLayer> pool;
    pool.Refill(32);
    pool.m_BatchSize = 32;
    std::vector<CLayer*> taken;
    const struct {
        int takes;
        int64_t allocated;
        int32_t batch;
    } steps[] = {{32, 32, 32}, {1, 64, 64}, {31, 64, 64}, {1, 128, 128}};
    for (const auto& s : steps) {
        for (int i = 0; i < s.takes; ++i) taken.push_back(pool.GetFromPool());
        EXPECT_EQ(pool.m_Allocated, s.allocated) << taken.size();
        EXPECT_EQ(pool.m_BatchSize, s.batch) << taken.size();
    }
    for (CLayer* l : taken) pool.ReturnToPool(l);
}

TEST_F(LayerManagerTest, ReturnedObjectsComeBackWithTheirPoolValues)
{
    CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
    s->m_imageBlend = 0x123456;
    s->m_imageSpeed = 7.0f;
    s->m_id = 99;
    s->m_pClipRect = new float[4]{0, 0, 1, 1};
    CLayerManager::m_SpriteElementPool.ReturnToPool(s);
    CLayerSpriteElement* again = CLayerManager::GetNewSpriteElement();
    EXPECT_EQ(again, s);   // the head of the free list
    EXPECT_EQ(again->m_imageBlend, 0xFFFFFFFFu);
    EXPECT_EQ(again->m_imageSpeed, 1.0f);
    EXPECT_EQ(again->m_id, -1);
    EXPECT_EQ(again->m_pClipRect, nullptr);
    EXPECT_EQ(again->m_type, int32_t(eLayerElementType_Sprite));
    CLayerManager::m_SpriteElementPool.ReturnToPool(again);

    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    EXPECT_FALSE(tile->m_visible);
    CLayerManager::m_TileElementPool.ReturnToPool(tile);

    LayerLinkedList<CTileSlab> slabs{eDelete_UnlinkOnly};
    for (const auto& [count, expected] : {std::pair{33, 2}, {32, 1}, {1, 1}, {0, 0}, {-5, 0}}) {
        CLayerManager::GetTilesFromPool(slabs, count);
        EXPECT_EQ(slabs.m_Count, expected) << count;
        while (CTileSlab* slab = slabs.m_pFirst) {
            slabs.Remove(slab);
            CLayerManager::m_TilePool.ReturnToPool(slab);
        }
    }
}

TEST_F(LayerManagerTest, RoomMapsHashIntKeys)
{
    EXPECT_EQ(CHashMapCalculateHash(int32_t(0)), 1u);
    EXPECT_EQ(CHashMapCalculateHash(int32_t(1)), 0x9E3779B2u);
    CHashMap<int32_t, CLayer*, 3> map;
    map.Insert(1, nullptr);
    const int pos = map.FindPositionCheckKey(1);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(map.m_elements[pos].hash, 0x1E3779B2u);
}

TEST_F(LayerManagerTest, LayerListOrder)
{
    struct Add {
        int32_t depth;
        int32_t kind;
    };
    const struct {
        const char* name;
        std::vector<Add> adds;
        std::vector<int32_t> order;               // indices into adds, head first
    } cases[] = {
        {"equal depths: the later one goes after", {{100, 1}, {0, 1}, {100, 1}}, {1, 0, 2}},
        {"a UI layer leads the room layers", {{0, 1}, {50, 1}, {1000, 2}}, {2, 0, 1}},
        {"UI layers by depth, then room layers", {{5, 1}, {300, 4}, {-10, 1}, {200, 2}, {300, 2}}, {3, 1, 4, 2, 0}},
    };
    for (const auto& c : cases) {
        CRoom* room = new CRoom();
        std::vector<CLayer*> made;
        for (const Add& a : c.adds) made.push_back(CLayerManager::AddLayer(room, a.depth, nullptr, a.kind));
        CLayer* l = room->m_Layers.m_pFirst;
        for (int32_t index : c.order) {
            ASSERT_EQ(l, made[size_t(index)]) << c.name;
            l = l->m_pNext;
        }
        EXPECT_EQ(CLayerManager::GetNumLayersInRoom(room), int32_t(c.adds.size())) << c.name;
        DropRoom(room);
    }
}

TEST_F(LayerManagerTest, DepthChangesGoBeforeOrAfterEquals)
{
    CLayer* zero = CLayerManager::AddLayer(m_room, 0, "zero");
    CLayer* fifty = CLayerManager::AddLayer(m_room, 50, "fifty");
    CLayer* mover = CLayerManager::AddLayer(m_room, 25, "mover");
    CLayerManager::ChangeLayerDepth(m_room, mover, 0, false);
    EXPECT_EQ(m_room->m_Layers.m_pFirst, mover);
    EXPECT_EQ(mover->m_pNext, zero);
    CLayerManager::ChangeLayerDepth(m_room, mover->m_id, 50, false);
    EXPECT_EQ(m_room->m_Layers.m_pLast, mover);
    EXPECT_EQ(mover->m_pPrev, fifty);
    EXPECT_TRUE(IsLayerListInOrder(m_room));

    EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, "FIFTY"), fifty);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, -1), nullptr);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 1), fifty);
    EXPECT_EQ(CLayerManager::GetNthLayerInRoom(m_room, 3), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerDepth(m_room, 123456), -1);
}

// An instance depth becomes a layer depth by truncation; NaN and depths past the
// integer range, which have no integer value, give 0 and the range's ends.
TEST(LayerDepth, InstanceDepthsTruncateIntoTheIntegerRange)
{
    const struct {
        float depth;
        int32_t layer;
    } cases[] = {{12.9f, 12},
                 {-12.9f, -12},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {3e9f, std::numeric_limits<int32_t>::max()},
                 {-3e9f, std::numeric_limits<int32_t>::min()},
                 {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()}};
    for (const auto& c : cases) EXPECT_EQ(CLayerManager::LayerDepthOf(c.depth), c.layer) << c.depth;
}

TEST_F(LayerManagerTest, InstanceDepthChangesMoveOrMergeTheirLayers)
{
    CInstance* a = MakeInstance(10);
    CLayerManager::AddInstance(m_room, a);
    CLayer* own = CLayerManager::GetLayerFromID(m_room, a->m_nLayerID);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->m_dynamic);

    // A small change while alone moves the layer itself.
    a->i_depth = 15;
    CLayerManager::ChangeInstanceDepth(m_room, a);
    EXPECT_EQ(a->m_nLayerID, own->m_id);
    EXPECT_EQ(own->m_depth, 15);

    // A large one re-places the instance and drops the emptied layer.
    const int32_t oldId = own->m_id;
    a->i_depth = 40;
    CLayerManager::ChangeInstanceDepth(m_room, a);
    EXPECT_NE(a->m_nLayerID, oldId);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, oldId), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerDepth(m_room, a->m_nLayerID), 40);

    // Two single-instance dynamic layers at 0 and 10: moving the first to 10 merges.
    CInstance* b = MakeInstance(0);
    CInstance* c = MakeInstance(10);
    CLayerManager::AddInstance(m_room, b);
    CLayerManager::AddInstance(m_room, c);
    CLayer* target = CLayerManager::GetLayerFromID(m_room, c->m_nLayerID);
    const int32_t before = CLayerManager::GetNumLayersInRoom(m_room);
    b->i_depth = 10;
    CLayerManager::ChangeInstanceDepth(m_room, b);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), before - 1);
    EXPECT_EQ(b->m_nLayerID, target->m_id);
    ASSERT_EQ(target->m_elements.m_Count, 2);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(target->m_elements.m_pFirst)->m_pInstance, b);
}

// Room start drops the instance elements whose instance does not exist, and a dynamic
// layer that this leaves empty; a dynamic layer that was empty before stays.
TEST_F(LayerManagerTest, RoomStartDropsOnlyTheLayersItsRemovalsEmpty)
{
    CLayer* empty = CLayerManager::AddDynamicLayer(m_room, 10);
    CLayer* orphaned = CLayerManager::AddDynamicLayer(m_room, 20);
    CLayer* data = CLayerManager::AddLayer(m_room, 30, "data");
    for (CLayer* l : {orphaned, data}) {
        CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
        e->m_instanceID = 987654;                 // no such instance
        CLayerManager::AddNewElement(m_room, l, e, false);
    }
    const int32_t emptyId = empty->m_id, orphanedId = orphaned->m_id, dataId = data->m_id;
    CLayerManager::BuildRoomLayerRuntimeData(m_room);
    EXPECT_NE(CLayerManager::GetLayerFromID(m_room, emptyId), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, orphanedId), nullptr);
    ASSERT_NE(CLayerManager::GetLayerFromID(m_room, dataId), nullptr);
    EXPECT_EQ(data->m_elements.m_Count, 0);
}

TEST_F(LayerManagerTest, AnyFloatDepthFindsALayerDepth)
{
    // Depths come from scripts and saved games as any float; a dynamic layer's depth is an int32.
    const struct {
        float depth;
        int32_t layer;
    } cases[] = {
        {12.7f, 12}, {-3.5f, -3}, {1e38f, INT32_MAX}, {-1.70141e38f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        CInstance* inst = MakeInstance(c.depth);
        CLayerManager::AddInstance(m_room, inst);
        const CLayer* layer = CLayerManager::GetLayerFromID(m_room, inst->m_nLayerID);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->m_depth, c.layer);
    }
}

TEST_F(LayerManagerTest, InstancePlacementPassesOverUILayers)
{
    // A UI layer of greater depth at the head must not hide the dynamic layer of the
    // instance's depth behind it.
    CLayer* ui = CLayerManager::AddLayer(m_room, 500, nullptr, LAYER_TYPE_UI);
    CLayer* dyn = CLayerManager::AddDynamicLayer(m_room, 0);
    CInstance* inst = MakeInstance(0);
    CLayerManager::AddInstance(m_room, inst);
    EXPECT_EQ(inst->m_nLayerID, dyn->m_id);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 2);
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(m_room, 500, false), ui);
}

TEST_F(LayerManagerTest, AnInstanceIsPlacedOnce)
{
    OutputCapture out;
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
    CInstance* inst = MakeInstance(0);
    CLayerManager::AddInstanceToLayer(m_room, layer, inst, 0);
    CLayerManager::AddInstanceToLayer(m_room, layer, inst, 0);   // already on a layer: nothing
    EXPECT_EQ(layer->m_elements.m_Count, 1);

    // Same id, element already holding an instance.
    inst->m_Instflags &= ~uint32_t(INSTFLAG_ON_LAYER);
    CLayerManager::AddInstanceToLayer(m_room, layer, inst, 0);
    EXPECT_NE(out.Text().find("Warning! - <unknown>(0) : Attempting to add instance " + std::to_string(inst->i_id) +
                              " multiple times to a layer\n"),
              std::string::npos)
        << out.Text();
    EXPECT_EQ(layer->m_elements.m_Count, 1);
}

// Taking an instance off a layer it is not on is a warning (an error when warnings
// are made errors), and leaves it where it is.
TEST_F(LayerManagerTest, RemovingAnInstanceFromAnotherLayerWarnsAndKeepsIt)
{
    CLayer* home = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayer* other = CLayerManager::AddLayer(m_room, 10, nullptr);
    CInstance* inst = MakeInstance(0);
    CLayerManager::AddInstanceToLayer(m_room, home, inst, 0);
    const std::string text = "Layer system integrity compromised, instance " + std::to_string(inst->i_id) +
                             " not on layer " + std::to_string(other->m_id) + "\n";
    {
        OutputCapture out;
        CLayerManager::RemoveInstanceFromLayer(m_room, other, inst);
        EXPECT_NE(out.Text().find("Warning! - <unknown>(0) : " + text), std::string::npos) << out.Text();
    }
    {
        ErrorCapture errors;
        const bool forced = g_ForceErrorOnWarning;
        g_ForceErrorOnWarning = true;
        const std::string report = errors.During([&] { CLayerManager::RemoveInstanceFromLayer(m_room, other, inst); });
        g_ForceErrorOnWarning = forced;
        EXPECT_NE(report.find(text), std::string::npos) << report;
    }
    EXPECT_EQ(inst->m_nLayerID, home->m_id);
    EXPECT_EQ(home->m_elements.m_Count, 1);
    CLayerManager::RemoveInstanceFromLayer(m_room, home, inst);
    EXPECT_EQ(home->m_elements.m_Count, 0);
}

TEST_F(LayerManagerTest, UILayersTravelAcrossARoomChange)
{
    CLayer* room1 = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayer* ui = CLayerManager::AddLayer(m_room, 10, nullptr, LAYER_TYPE_UI);
    CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
    const int32_t id = CLayerManager::AddNewElement(m_room, ui, s, false);
    CLayerManager::TransitionUILayers(m_room);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 1);
    EXPECT_EQ(m_room->m_Layers.m_pFirst, room1);
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, id), nullptr);   // the maps forget it

    CRoom* next = new CRoom();
    CLayerManager::RestoreUILayers(next);
    EXPECT_EQ(next->m_Layers.m_pFirst, ui);
    EXPECT_EQ(CLayerManager::GetElementFromID(next, id), s);
    EXPECT_EQ(CLayerManager::GetLayerFromID(next, ui->m_id), ui);
    DropRoom(next);
}

// A value that cannot be a script is reported by its setter's name and kept all the same.
TEST_F(LayerManagerTest, ScriptValuesThatAreNoScriptAreReportedAndKept)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "scripts");
    const struct {
        void (CLayer::*set)(RValue*);
        const RValue CLayer::*slot;
        const char* name;
    } setters[] = {{&CLayer::SetBeginScript, &CLayer::m_beginScript, "layer_script_begin"},
                   {&CLayer::SetEndScript, &CLayer::m_endScript, "layer_script_end"}};
    for (const auto& s : setters) {
        SCOPED_TRACE(s.name);
        RValue text;
        SetUndefined(&text);
        QFSetString(&text, "not a script");
        ErrorCapture errors;
        const std::string report = errors.During([&] { (layer->*s.set)(&text); });
        EXPECT_NE(report.find(std::string(s.name) + " :: invalid script reference"), std::string::npos) << report;
        // Where the report lets the call go on, the value is stored after it.
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { (layer->*s.set)(&text); }));
        EXPECT_EQ((layer->*s.slot).Kind(), VALUE_STRING);
        FREE_RValue(&text);
        RValue number;
        SetReal(&number, 3);
        (layer->*s.set)(&number);
        EXPECT_EQ((layer->*s.slot).Kind(), VALUE_REAL);
    }
}

TEST_F(LayerManagerTest, QueuedRemovalAndUnknownTypes)
{
    OutputCapture out;
    CLayer* layer = CLayerManager::AddDynamicLayer(m_room, 3);
    CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
    const int32_t id = CLayerManager::AddNewElement(m_room, layer, s, false);
    CLayerManager::MarkElementForRemoval(s);
    EXPECT_EQ(s->m_type, eLayerElementType_Sprite | LAYER_ELEMENT_REMOVAL_BIT);
    ASSERT_EQ(g_LayerElementDeletedList.size(), 1u);
    CLayerManager::RemoveElement(m_room, id, true, false, true);
    EXPECT_TRUE(g_LayerElementDeletedList.empty());
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 0);   // emptied dynamic layer went
}

// An element of unknown type leaves the room's element map and cache before its
// report, and stays linked on its layer.
TEST_F(LayerManagerTest, AnUnknownElementIsForgottenBeforeItsReport)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
    const int32_t id = CLayerManager::AddNewElement(m_room, layer, s, false);
    ASSERT_EQ(CLayerManager::GetElementFromID(m_room, id), s);   // now the room's cache too
    s->m_type = 42;
    ErrorCapture errors;
    const std::string report = errors.During([&] { CLayerManager::RemoveElement(m_room, layer, s, false, false); });
    EXPECT_NE(report.find("Trying to remove layer element of unknown type: 42"), std::string::npos) << report;
    EXPECT_EQ(m_room->m_pLastElementLookedUp, nullptr);
    EXPECT_EQ(m_room->m_LayerElementLookup.Find(id), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, id), nullptr);
    EXPECT_EQ(layer->m_elements.m_Count, 1) << "nothing is removed";
    EXPECT_EQ(layer->m_elements.m_pFirst, s);
    s->m_type = eLayerElementType_Sprite;
    CLayerManager::RemoveElement(m_room, layer, s, false, false);
    EXPECT_EQ(layer->m_elements.m_Count, 0);
}

// Removing a layer whose elements include one of unknown type reports it and, when the
// report returns, still takes the layer away, the element unlinked with it.
TEST_F(LayerManagerTest, ALayerWithAnUnknownElementIsRemovedAfterTheReport)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "odd");
    const int32_t id = layer->m_id;
    CLayerSpriteElement* odd = CLayerManager::GetNewSpriteElement();
    CLayerManager::AddNewElement(m_room, layer, odd, false);
    CLayerManager::AddNewElement(m_room, layer, CLayerManager::GetNewSpriteElement(), false);
    odd->m_type = 42;
    // The report returns, as a shown one does, and the removal goes on.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { CLayerManager::RemoveLayer(m_room, id); }));
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, id), nullptr);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(m_room), 0);
    // Unlinked, not freed (its kind is unknown): it goes through a layer of its own kind.
    odd->m_type = eLayerElementType_Sprite;
    CLayer* again = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayerManager::AddNewElement(m_room, again, odd, false);
    CLayerManager::RemoveLayer(m_room, again->m_id);
}

// Taken off a layer of any kind by its element, an instance is on no layer: its layer
// id is -1 and none of its layer flags stays, the GUI-pass one included.
TEST_F(LayerManagerTest, AnInstanceTakenOffByItsElementKeepsNoLayerFlag)
{
    const struct {
        int32_t kind;
        uint32_t placed;                          // its flags while on the layer
    } cases[] = {
        {LAYER_TYPE_ROOM, INSTFLAG_ON_LAYER},
        {LAYER_TYPE_UI, INSTFLAG_ON_LAYER | INSTFLAG_UI_SPACE_1},
        {LAYER_TYPE_UI_FLEX, INSTFLAG_ON_LAYER | INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr, c.kind);
        CInstance* inst = MakeInstance(0, true);
        CLayerManager::AddInstanceToLayer(m_room, layer, inst, 0);
        EXPECT_EQ(inst->m_Instflags & CLayerManager::kInstanceLayerFlags, c.placed);
        ASSERT_EQ(layer->m_elements.m_Count, 1);
        CLayerManager::RemoveElement(m_room, layer->m_elements.m_pFirst->m_id, false, false, false);
        EXPECT_EQ(layer->m_elements.m_Count, 0);
        EXPECT_EQ(inst->m_nLayerID, -1);
        EXPECT_EQ(inst->m_Instflags & CLayerManager::kInstanceLayerFlags, 0u);
        EXPECT_FALSE(OnUILayer(inst));
        EXPECT_EQ(inst->m_Instflags & INSTFLAG_MARKED, 0u) << "not destroyed";
        CLayerManager::RemoveLayer(m_room, layer->m_id, false);
    }
}

}  // namespace
