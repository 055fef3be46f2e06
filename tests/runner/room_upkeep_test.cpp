// The room's upkeep of its lists: the active-list dump, the removal of an instance
// destroyed elsewhere, the clearing of rollback-managed instances, and the record a
// room made at run time gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "layers/layer_manager.h"
#include "runner/game_load.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/collision_tree.h"
#include "script/variable_access.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

class RoomUpkeep : public ::testing::Test {
protected:
    int32_t plain = -1, managed = -1;
    CRoom* room = nullptr;
    OutputCapture capture;

    void SetUp() override
    {
        MakeGlobalRoot();                         // the room's instances are kept by the global set
        Object_Init();
        plain = Object_Add();
        managed = Object_Add();
        g_ObjectHash->FindObject(managed)->m_Flags |= OBJECT_FLAG_MANAGED;
        room = new CRoom();
        Run_Room = room;
        CLayerManager::AddLayer(room, 0, "main");
    }
    void TearDown() override
    {
        room->ClearAllInstances(false);
        delete room;
        Run_Room = nullptr;
        FreeEveryObject();
        Object_Init();
    }
    CInstance* Add(int32_t object, float depth = 0.0f)
    {
        CInstance* i = room->AddInstance(0, 0, object);
        i->i_depth = depth;
        return i;
    }
    static std::vector<int32_t> Ids(const CInstanceList& list)
    {
        std::vector<int32_t> ids;
        for (const CInstance* i = list.m_pFirst; i != nullptr; i = i->m_pNext) ids.push_back(i->i_id);
        return ids;
    }
};

TEST_F(RoomUpkeep, DebugDumpsAtMostTheFirstThousandActiveInstances)
{
    CInstance* first = Add(plain, 5.5f);
    Add(managed, -2.0f);
    OutputCapture::Clear();
    room->Debug();
    char line[128];
    // The prefix is written before the address's own "0x".
    std::snprintf(line, sizeof line, "0x0x%" PRIxPTR "\t5.500000\t%s\n", reinterpret_cast<uintptr_t>(first),
                  Object_Name(plain));
    const std::string text = OutputCapture::Text();
    EXPECT_EQ(text.rfind("Dump active list\n", 0), 0u) << text;
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("\t-2.000000\t" + std::string(Object_Name(managed)) + "\n"), std::string::npos) << text;

    for (int i = 0; i < 1000; ++i) Add(plain);
    OutputCapture::Clear();
    room->Debug();
    const std::string many = OutputCapture::Text();
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 1001) << "the heading and 1,000 instances";
}

TEST_F(RoomUpkeep, RemoveDeadInstanceTakesItFromWhicheverListHoldsIt)
{
    CInstance* a = Add(plain);
    CInstance* b = Add(plain);
    CInstance* c = Add(plain);
    const int32_t cId = c->i_id;
    room->m_Active.Unlink(c);
    room->m_Deactive.Append(c);
    c->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
    g_InstanceActivateDeactive.Insert(b, b);

    room->RemoveDeadInstance(b);
    EXPECT_EQ(Ids(room->m_Active), std::vector<int32_t>{a->i_id});
    EXPECT_EQ(CInstance::Find(b->i_id), nullptr);
    EXPECT_EQ(room->m_InstanceElementLookup.Find(b->i_id), nullptr) << "no layer element keeps its pointer";
    EXPECT_EQ(g_InstanceActivateDeactive.Find(b), nullptr);
    EXPECT_FALSE(g_ObjectHash->FindObject(plain)->m_Instances.Contains(b));

    room->RemoveDeadInstance(c);
    EXPECT_EQ(room->m_Deactive.m_Count, 0);
    EXPECT_EQ(room->m_Deactive.m_pFirst, nullptr);

    // One in neither list (already gone) changes nothing.
    room->RemoveDeadInstance(b);
    room->RemoveDeadInstance(nullptr);
    EXPECT_EQ(Ids(room->m_Active), std::vector<int32_t>{a->i_id});
    EXPECT_EQ(CInstance::Find(a->i_id), a);
    DoFullGC();                                   // b and c are freed: nothing reads them again
    EXPECT_EQ(room->m_Active.m_pFirst, a);
    // Their layer and the id table let them go with the lists: walking the layer and
    // looking the ids up reads no freed instance.
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            if (e->m_type == eLayerElementType_Instance) {
                EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->m_pInstance->i_id, a->i_id);
            }
        }
    EXPECT_EQ(CInstance::Find(cId), nullptr);
}

// An instance that goes while activation changes wait leaves the running room's lists
// then; a persistent one taken out of the room stays whole.
TEST_F(RoomUpkeep, InstancesLeavingWhileActivationWaitsLeaveTheLists)
{
    CInstance* a = Add(plain);
    CInstance* b = Add(plain);
    CInstance* carried = Add(plain);
    g_InstanceActivateDeactive.Insert(a, a);
    RemoveFromActiveLists(b);
    EXPECT_EQ(Ids(room->m_Active), (std::vector<int32_t>{a->i_id, carried->i_id}));
    EXPECT_EQ(room->m_Active.m_Count, 2);
    room->RemovePersistentInstance(carried, true);
    EXPECT_EQ(Ids(room->m_Active), std::vector<int32_t>{a->i_id});
    EXPECT_TRUE(IsGlobalObject(carried)) << "the carried instance is not given to the collector";
    RemoveGlobalObject(carried);
    g_InstanceActivateDeactive.Clear();
    // Without pending changes the lists are left to their owner.
    RemoveFromActiveLists(a);
    EXPECT_EQ(Ids(room->m_Active), std::vector<int32_t>{a->i_id});
}

// A carried instance leaves the room's layers with it, one on a UI layer stays on its
// layer.
TEST_F(RoomUpkeep, ACarriedInstanceOnAUILayerKeepsItsLayer)
{
    for (const bool onUILayer : {false, true}) {
        SCOPED_TRACE(onUILayer ? "on a UI layer" : "on a room layer");
        CInstance* carried = Add(plain);
        ASSERT_NE(carried->m_Instflags & INSTFLAG_ON_LAYER, 0u);
        if (onUILayer) carried->m_Instflags |= INSTFLAG_UI_SPACE_1;
        room->RemovePersistentInstance(carried, true);
        EXPECT_EQ((carried->m_Instflags & INSTFLAG_ON_LAYER) != 0, onUILayer);
        if (onUILayer) {
            CLayerManager::RemoveInstance(room, carried);
            carried->m_Instflags &= ~INSTFLAG_UI_SPACE_1;
        }
        RemoveGlobalObject(carried);
    }
}

// Activation moves an instance's element: to its layer's tail when deactivated, back
// to the head when active again.
TEST_F(RoomUpkeep, ActivationChangesMoveTheLayerElements)
{
    CInstance* a = Add(plain);
    CInstance* b = Add(plain);
    CLayer* layer = CLayerManager::GetLayerFromID(room, a->m_nLayerID);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer, CLayerManager::GetLayerFromID(room, b->m_nLayerID));
    const auto order = [&] {
        std::vector<int32_t> ids;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
        return ids;
    };
    const std::vector<int32_t> before = order();
    const int32_t head = before.front(), tail = before.back();
    CInstance* first = CInstance::Find(head);
    first->m_Instflags |= INSTFLAG_DEACTIVATED;
    room->UpdateActive();
    EXPECT_EQ(order().back(), head);
    EXPECT_EQ(room->m_Deactive.m_pFirst, first);
    first->m_Instflags &= ~INSTFLAG_DEACTIVATED;
    CInstance::Find(tail)->m_Instflags |= INSTFLAG_DEACTIVATED;
    room->UpdateActive();
    EXPECT_EQ(order().front(), head);
    EXPECT_EQ(order().back(), tail);
    for (CInstance* i : {a, b}) i->m_Instflags &= ~INSTFLAG_DEACTIVATED;
    room->UpdateActive();
}

// Managed instances made where creating them is forbidden are reported; a game that
// goes on after the report makes them.
TEST_F(RoomUpkeep, ManagedCreationUnderTheGuardIsReported)
{
    const bool enabled = g_enableManagedObjects;
    g_enableManagedObjects = true;
    ++g_nManagedObjectGuard;
    ErrorCapture errors;
    const int32_t count = room->m_Active.m_Count;
    const std::string said = errors.During([&] { room->AddInstance(0, 0, 0, managed); });
    EXPECT_NE(said.find("Unable to create managed object during draw or destroy event and before the rollback start "
                        "event. No error"),
              std::string::npos)
        << said;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { room->AddInstance(0, 0, room->m_Layers.m_pFirst, managed); }));
    EXPECT_EQ(room->m_Active.m_Count, count + 1);
    EXPECT_EQ(errors.During([&] { room->AddInstance(0, 0, 0, plain); }), "");
    --g_nManagedObjectGuard;
    g_enableManagedObjects = enabled;
}

// The layer form of AddInstance on no layer makes nothing: no instance, no id used.
TEST_F(RoomUpkeep, AddingToNoLayerMakesNothing)
{
    const int32_t maxid = room_maxid;
    EXPECT_EQ(room->AddInstance(0, 0, static_cast<CLayer*>(nullptr), plain), nullptr);
    EXPECT_EQ(room->m_Active.m_Count, 0);
    EXPECT_EQ(room_maxid, maxid);
    EXPECT_NE(room->AddInstance(0, 0, room->m_Layers.m_pFirst, plain), nullptr);
    EXPECT_EQ(room->m_Active.m_Count, 1);
}

TEST_F(RoomUpkeep, ClearMakesANewRoomOfIt)
{
    Add(plain);
    room->m_width = 99;
    room->m_speed = 5;
    room->m_enableViews = room->m_persistent = true;
    room->SetCaption("kept?");
    room->m_Views[3].m_visible = true;
    room->m_Views[3].m_viewW = 12.0f;
    room->m_Views[3].m_surfaceId = 4;
    room->m_creationOrder = {100001};
    room->AddSeqInstance(7);
    g_fast_collision_add_all_objects = true;
    room->Clear();
    EXPECT_EQ(room->m_width, 640);
    EXPECT_EQ(room->m_height, 480);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_FALSE(room->m_enableViews || room->m_persistent || room->m_clearDisplay);
    EXPECT_EQ(room->m_caption, nullptr);
    EXPECT_FALSE(room->m_Views[3].m_visible);
    EXPECT_EQ(room->m_Views[3].m_viewW, 640.0f);
    EXPECT_EQ(room->m_Views[3].m_hborder, 32);
    EXPECT_EQ(room->m_Views[3].m_cameraId, -1);
    EXPECT_EQ(room->m_Views[3].m_surfaceId, 4) << "the surface stays";
    EXPECT_EQ(room->m_Active.m_Count, 0);
    EXPECT_EQ(room->m_Layers.m_Count, 0);
    EXPECT_TRUE(room->m_creationOrder.empty());
    EXPECT_TRUE(room->m_seqInstances.empty());
    EXPECT_FALSE(g_fast_collision_add_all_objects);
}

// The creation order takes the capacity of its first append (256 when none is given)
// and grows by 256 when full.
TEST_F(RoomUpkeep, CreationOrderStartsAtTheGivenCapacity)
{
    const struct {
        int32_t capacity;
        size_t first, afterFilling;
    } cases[] = {{10, 10, 266}, {0, 256, 512}, {-3, 256, 512}, {300, 300, 556}};
    for (const auto& c : cases) {
        CRoom fresh;
        fresh.AddToCreationOrderList(1, c.capacity);
        EXPECT_EQ(fresh.m_creationOrder.capacity(), c.first) << c.capacity;
        for (size_t n = 1; n <= c.first; ++n) fresh.AddToCreationOrderList(int32_t(n + 1), c.capacity);
        EXPECT_EQ(fresh.m_creationOrder.capacity(), c.afterFilling) << c.capacity;
        EXPECT_EQ(fresh.m_creationOrder.front(), 1);
        EXPECT_EQ(fresh.m_creationOrder.back(), int32_t(c.first + 1));
    }
}

// Copying with clearFirst starts from a new room: nothing of the room's own is left
// beside what the source brings (its instances, layers, added records, sequence
// elements), and without a source the room is a new room.
TEST_F(RoomUpkeep, AssignWithClearFirstStartsFromANewRoom)
{
    CRoom source;
    source.m_speed = 12;
    source.SetCaption("source");
    source.SetCreationCodeName("");
    source.m_clearDisplay = true;
    CLayerManager::AddLayer(&source, 5, "theirs");
    for (const CRoom* from : {static_cast<const CRoom*>(nullptr), static_cast<const CRoom*>(&source)}) {
        SCOPED_TRACE(from != nullptr ? "from a room" : "from none");
        if (room->m_Layers.m_Count == 0) CLayerManager::AddLayer(room, 0, "main");
        Add(plain);
        room->m_speed = 5;
        room->m_width = 99;
        room->SetCaption("mine");
        room->SetCreationCodeName("mine");
        room->m_clearDisplay = true;
        room->AddSeqInstance(7);
        room->m_addedRecords.emplace_back(48, 0);
        room->Assign(from, true, false);
        EXPECT_EQ(room->m_Active.m_Count, 0);
        EXPECT_TRUE(room->m_seqInstances.empty());
        EXPECT_TRUE(room->m_addedRecords.empty());
        EXPECT_EQ(room->m_width, 640);
        EXPECT_EQ(room->m_speed, from != nullptr ? 12 : 30);
        EXPECT_STREQ(room->m_caption, from != nullptr ? "source" : nullptr);
        EXPECT_STREQ(room->m_creationCodeName, from != nullptr ? "" : nullptr);
        EXPECT_EQ(room->m_clearDisplay, from != nullptr);   // a new room does not clear the display
        EXPECT_EQ(CLayerManager::GetLayerFromName(room, "main"), nullptr);
        EXPECT_EQ(CLayerManager::GetLayerFromName(room, "theirs") != nullptr, from != nullptr);
        EXPECT_EQ(room->m_Layers.m_Count, from != nullptr ? 1 : 0);
    }
    CLayerManager::CleanRoomLayers(&source);
}

TEST_F(RoomUpkeep, ClearManagedInstancesLeavesTheOthers)
{
    CInstance* keep1 = Add(plain);
    CInstance* gone1 = Add(managed);
    CInstance* keep2 = Add(plain);
    CInstance* gone2 = Add(managed);
    gone2->m_Instflags |= INSTFLAG_PERSISTENT;
    EXPECT_NE(gone1->m_Instflags & INSTFLAG_MANAGED, 0u);
    const std::vector<int32_t> goneIds = {gone1->i_id, gone2->i_id};
    CInstance* depthQueue[2] = {gone1, keep2};
    g_InstanceChangeDepth.m_pArray = depthQueue;
    g_InstanceChangeDepth.m_Count = 2;

    room->ClearManagedInstances();
    EXPECT_EQ(Ids(room->m_Active), (std::vector<int32_t>{keep1->i_id, keep2->i_id}));
    EXPECT_EQ(room->m_Active.m_Count, 2);
    for (int32_t id : goneIds) {
        EXPECT_EQ(CInstance::Find(id), nullptr);
        EXPECT_EQ(room->m_InstanceElementLookup.Find(id), nullptr);
    }
    EXPECT_EQ(gone2->m_Instflags & INSTFLAG_PERSISTENT, 0u);
    ASSERT_EQ(g_InstanceChangeDepth.m_Count, 1);
    EXPECT_EQ(g_InstanceChangeDepth.m_pArray[0], keep2);
    g_InstanceChangeDepth.m_pArray = nullptr;
    g_InstanceChangeDepth.m_Count = 0;
    EXPECT_EQ(g_ObjectHash->FindObject(managed)->m_Instances.m_Count, 0);
    EXPECT_NE(room->m_InstanceElementLookup.Find(keep1->i_id), nullptr);
}

TEST_F(RoomUpkeep, ClearingTheListsCanKeepTheInstancesOnUILayers)
{
    struct Case {
        const char* name;
        bool keep;
        bool uiStays;
    } cases[] = {{"keeping UI layer instances", true, true}, {"clearing everything", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* plainActive = Add(plain);
        CInstance* uiActive = Add(plain);
        CInstance* plainDeactive = Add(plain);
        CInstance* uiDeactive = Add(plain);
        uiActive->m_Instflags |= INSTFLAG_UI_SPACE_1;
        uiDeactive->m_Instflags |= INSTFLAG_UI_SPACE_2;
        for (CInstance* i : {plainDeactive, uiDeactive}) i->m_Instflags |= INSTFLAG_DEACTIVATED;
        room->UpdateActive();
        ASSERT_EQ(Ids(room->m_Deactive), (std::vector<int32_t>{plainDeactive->i_id, uiDeactive->i_id}));
        const int32_t plainIds[] = {plainActive->i_id, plainDeactive->i_id};

        room->ClearInstances(c.keep);
        EXPECT_EQ(Ids(room->m_Active), c.uiStays ? std::vector<int32_t>{uiActive->i_id} : std::vector<int32_t>{});
        EXPECT_EQ(room->m_Deactive.m_Count, 2);   // the other list is left alone
        room->ClearDeactiveInstances(c.keep);
        EXPECT_EQ(Ids(room->m_Deactive), c.uiStays ? std::vector<int32_t>{uiDeactive->i_id} : std::vector<int32_t>{});
        for (int32_t id : plainIds) EXPECT_EQ(CInstance::Find(id), nullptr);
        EXPECT_EQ(CInstance::Find(uiActive->i_id) != nullptr, c.uiStays);
        room->ClearAllInstances(false);
        EXPECT_EQ(room->m_Active.m_Count + room->m_Deactive.m_Count, 0);
    }
}

TEST_F(RoomUpkeep, RoomsMadeAtRunTimeHaveARecordOfTheirOwn)
{
    const int32_t before = Room_Number();
    const int32_t k = Room_Add();
    CRoom* made = Room_Data(k);
    ASSERT_NE(made->m_pRoomData, nullptr);
    int32_t speed;
    std::memcpy(&speed, made->m_pRoomData + 16, 4);
    EXPECT_EQ(speed, 30);
    EXPECT_TRUE(made->m_storedInstances.empty());
    EXPECT_TRUE(made->m_ownsRoomData);

    // A copy made to run it shares the record, as copies of rooms from the game data do.
    CRoom copy;
    copy.Assign(made, false, false);
    EXPECT_EQ(copy.m_pRoomData, made->m_pRoomData);

    // Called again, the room starts from an empty record once more.
    made->AddInstanceToStorage(1, 2, plain);
    made->CreateWADStorage();
    EXPECT_TRUE(made->m_storedInstances.empty());
    EXPECT_EQ(Room_Number(), before + 1);
    Room_Free();
}

// Stored records and texts inside the game data are never freed: its first and its
// end address belong to it, the bytes either side do not.
TEST(RoomStorage, TheGameDataHoldsBothEndsOfItsImage)
{
    uint8_t block[32] = {};
    uint8_t* const base = g_pWADBaseAddress;
    const uint32_t size = g_nWADSize;
    g_pWADBaseAddress = block + 8;
    g_nWADSize = 16;
    const struct { int offset; bool inside; } cases[] = {{-1, false}, {0, true}, {15, true}, {16, true}, {17, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryInWad(block + 8 + c.offset), c.inside) << "offset " << c.offset;
    EXPECT_FALSE(MemoryInWad(nullptr));
    g_pWADBaseAddress = base;
    g_nWADSize = size;
}

// The loader makes the game's global struct before it reads the game data's variable
// table, which then gives the first user slot to the game's first global. The object
// container, and the room instances it keeps alive, must still be reached by a
// collection of every generation: once they were not, and the collection freed them
// while the room listed them (a heap corruption in a release run with the buckets on).
TEST(RoomInstances, ACollectionOfEveryGenerationKeepsThemAfterTheVariableTableIsRead)
{
    FreeEveryObject();
    Code_Variable_Init(0, 0, 0);
    MakeGlobalStruct();                           // as LoadGameData, before the chunks
    QFObjectBase* const global = g_pGlobal;
    GCObjectContainer* const container = g_pGCObjectContainer;
    Code_Variable_Init(1, 1, 0);                  // as VARI_Load
    global->Add("score", 0.0, 0);                 // the game's first global, set by its initialiser
    g_NewObjGCgen = 0;
    Object_Init();
    const int32_t object = Object_Add();
    auto* room = new CRoom();
    Run_Room = room;
    CLayerManager::AddLayer(room, 0, "main");
    CInstance* const instance = room->AddInstance(0, 0, object);
    const int32_t containerSlot = container->m_slot, instanceSlot = instance->m_slot;

    DoGenerationalGC(4);
    GCThreadSync();
    EXPECT_EQ(g_slotObjects.m_slots[containerSlot], container) << "the container was freed";
    EXPECT_EQ(g_slotObjects.m_slots[instanceSlot], instance) << "the room's instance was freed";

    if (g_slotObjects.m_slots[instanceSlot] == instance) room->ClearAllInstances(false);
    delete room;
    Run_Room = nullptr;
    FreeEveryObject();
    Code_Variable_Free();
    Object_Init();
}

}  // namespace
