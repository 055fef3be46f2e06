// The room table from the ROOM chunk: settings, views, stored instances with their code
// entries, creation order, the lookups and the room order's next and previous rooms, and
// damaged records refused with the room named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/instance.h"
#include "draw/camera_manager.h"
#include "draw/gui_transform.h"
#include "draw/window_views.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "layers/layer_manager.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "script/code_entry.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "world/physics_world.h"

namespace {

struct RoomDef {
    const char* name;                             // null: a name offset of 0
    int32_t version = 4;
    uint32_t views = 2;
    uint32_t instances = 2;
    uint32_t backgrounds = 0;                     // legacy lists: never read
    uint32_t tiles = 0;
    bool present = true;
    int32_t object = 0;                           // of every stored instance
    std::vector<uint32_t> sequences = {};         // the legacy sequence list's ids
};

uint32_t List(ImageWriter& w, const std::vector<uint32_t>& entries)
{
    const uint32_t at = w.U32(uint32_t(entries.size()));
    for (uint32_t e : entries) w.U32(e);
    return at;
}

// A ROOM chunk; the chunk's offset. Room records are 100 bytes.
uint32_t RoomChunk(ImageWriter& w, const std::vector<RoomDef>& rooms, std::vector<uint32_t>* records = nullptr)
{
    std::vector<uint32_t> at;
    for (const RoomDef& r : rooms) {
        if (!r.present) {
            at.push_back(0);
            continue;
        }
        std::vector<uint32_t> views, instances;
        for (uint32_t v = 0; v < r.views; ++v) {
            views.push_back(w.I32(1));
            for (int32_t value : {10, 20, 320, 240, 0, 0, 640, 480, 32, 32, -1, -1, 7}) w.I32(value + int32_t(v));
        }
        for (uint32_t i = 0; i < r.instances; ++i) {
            instances.push_back(w.I32(16 * int32_t(i)));
            w.I32(8);
            w.I32(r.object);
            w.I32(100001 + int32_t(i));
            w.I32(i == 0 ? 3 : -1);               // creation code id
            for (int k = 0; k < 6; ++k) w.U32(0);
            w.I32(-1);                            // pre-create code
        }
        const uint32_t backgrounds = List(w, std::vector<uint32_t>(r.backgrounds, 0));
        const uint32_t viewList = List(w, views);
        const uint32_t instanceList = List(w, instances);
        const uint32_t tiles = List(w, std::vector<uint32_t>(r.tiles, 0));
        const uint32_t order = List(w, {100002, 100001});
        const uint32_t layers = List(w, {});
        const uint32_t sequences = List(w, r.sequences);
        const uint32_t name = r.name != nullptr ? w.Text(r.name) : 0;
        const uint32_t caption = w.Text("Caption");
        const uint32_t record = w.U32(name);
        w.U32(caption);
        w.I32(400);
        w.I32(300);
        w.I32(60);
        w.I32(1);                                 // persistent
        w.U32(0);
        w.U32(0);
        w.I32(-1);                                // creation code
        w.I32((r.version << 16) | 0x1 | 0x4);     // views on, display not cleared
        w.U32(backgrounds);
        w.U32(viewList);
        w.U32(instanceList);
        w.U32(tiles);
        w.U32(order);
        w.I32(1);                                 // 60 physics
        for (int k = 0; k < 4; ++k) w.U32(0);
        w.U32(0x411CCCCD);                        // 80 gravity x 9.8
        w.U32(0);
        w.U32(0x3DCCCCCD);                        // 88 0.1
        w.U32(layers);                            // 92 layer list, empty
        w.U32(sequences);                         // 96 sequence list
        at.push_back(record);
        if (records != nullptr) records->push_back(record);
    }
    return List(w, at);
}

class Rooms : public ::testing::Test {
protected:
    OutputCapture capture;
    CodeStateScope code;
    ImageWriter w;
    int32_t savedVersion = g_wadVersion;
    int32_t savedObjects = g_ObjectNumber;

    void SetUp() override
    {
        g_wadVersion = 14;
        g_ObjectNumber = 3;                       // the stored instances name objects 0 to 2
    }
    void TearDown() override
    {
        Room_Free();
        g_ObjectNumber = savedObjects;
        g_wadVersion = savedVersion;
        g_pRoomOrder = nullptr;
        g_RoomOrderCount = 0;
    }
    bool Load(uint32_t chunk)
    {
        WadScope wad(w);
        GameData_ClearError();
        return Room_Load(w.At(chunk), w.Size() - chunk, w.Data());
    }
};

TEST_F(Rooms, ChunkBecomesTheRoomTable)
{
    std::vector<uint32_t> records;
    const uint32_t chunk = RoomChunk(w, {{"rm_empty_slot", 4, 2, 2, 0, 0, false}, {"rm_track"}, {"rm_old", 1, 0, 0}},
                                     &records);
    ASSERT_TRUE(Load(chunk)) << GameData_LastError();
    EXPECT_EQ(Room_Number(), 3);
    EXPECT_EQ(CountRooms(), 2);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_STREQ(Room_Name(0), "<undefined>");
    EXPECT_STREQ(Room_Name(1), "rm_track");
    EXPECT_EQ(Room_Find("rm_old"), 2);
    EXPECT_EQ(Room_Find("RM_OLD"), -1);
    // By the room itself: only the very object a slot holds; an empty slot holds none.
    CRoom other;
    const struct {
        const CRoom* room;
        int32_t index;
    } held[] = {{Room_Data(1), 1}, {Room_Data(2), 2}, {&other, -1}, {nullptr, -1}};
    for (const auto& h : held) EXPECT_EQ(Room_Find(h.room), h.index) << h.index;
    std::vector<int32_t> list;
    Room_List(list);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));

    const CRoom* room = Room_Data(1);
    EXPECT_EQ(room->m_width, 400);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_STREQ(room->m_caption, "Caption");
    EXPECT_TRUE(room->m_enableViews);
    EXPECT_FALSE(room->m_clearDisplay);
    EXPECT_TRUE(room->m_physicsEnabled);
    EXPECT_EQ(room->m_gravityX, 9);              // 9.8 truncated toward zero
    // The room's physics world: its scale, its gravity in whole units, and the room
    // speed as update speed when the header gives no game speed.
    ASSERT_NE(room->m_pPhysicsWorld, nullptr);
    EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->m_pixelToMetreScale, 0.1f);
    EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->GetWorld()->GetGravity().x, 9.0f);
    EXPECT_EQ(room->m_pPhysicsWorld->m_updateSpeed, g_GameSpeed > 0.0f ? int(g_GameSpeed) : 60);
    EXPECT_TRUE(room->m_Views[1].m_visible);
    EXPECT_FLOAT_EQ(room->m_Views[1].m_viewX, 11.0f);
    EXPECT_EQ(room->m_Views[1].m_object, 8);
    EXPECT_FALSE(room->m_Views[2].m_visible);
    // Each listed view has a camera made from its record; the others have none.
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        const CCamera* camera = g_CM->GetCamera(room->m_Views[v].m_cameraId);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetViewX(), 10.0f + float(v));
        EXPECT_EQ(camera->GetViewY(), 20.0f + float(v));
        EXPECT_EQ(camera->GetViewWidth(), 320.0f + float(v));
        EXPECT_EQ(camera->GetViewHeight(), 240.0f + float(v));
        EXPECT_EQ(camera->GetTargetInstance(), 7 + v);
    }
    EXPECT_EQ(room->m_Views[2].m_cameraId, -1);
    ASSERT_EQ(room->m_storedInstances.size(), 2u);
    EXPECT_EQ(room->m_creationOrder, (std::vector<int32_t>{100002, 100001}));
    EXPECT_EQ(room->m_layerList, ReadU32(w.At(records[0]) + 92));
    EXPECT_EQ(room->m_Layers.m_Count, 0);
    EXPECT_EQ(room->m_sequenceList, ReadU32(w.At(records[0]) + 96));
    // The code ids of the stored records became code-entry indices, one per field.
    int32_t creation, preCreate;
    std::memcpy(&creation, room->m_storedInstances[0] + 16, 4);
    std::memcpy(&preCreate, room->m_storedInstances[0] + 44, 4);
    EXPECT_NE(creation, preCreate);
    EXPECT_NE(Code_GetEntry(creation), nullptr);
    EXPECT_EQ(Code_GetEntry(preCreate), nullptr);

    // A version-1 record: no layers, sequences or creation order; an empty instance
    // list leaves its offset 0 in the record.
    const CRoom* old = Room_Data(2);
    EXPECT_EQ(old->m_layerList, 0u);
    EXPECT_EQ(old->m_sequenceList, 0u);
    EXPECT_TRUE(old->m_creationOrder.empty());
    EXPECT_TRUE(old->m_storedInstances.empty());
    uint32_t instanceList;
    std::memcpy(&instanceList, w.At(records[1] + 48), 4);
    EXPECT_EQ(instanceList, 0u);
}

TEST_F(Rooms, DamagedRecordsAreRefusedNamingTheRoom)
{
    struct Case {
        RoomDef room;
        const char* says;
    };
    const Case cases[] = {
        {{nullptr}, "room 1"},
        {{"rm_views", 4, 9}, "rm_views"},
    };
    // Each damaged room follows a good one whose stored instance made a code entry:
    // the refusal takes the entry back with the room.
    g_fQFC = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ImageWriter image;
        std::swap(w, image);
        const uint32_t chunk = RoomChunk(w, {RoomDef{"rm_good"}, c.room});
        const int32_t codes = g_TotalCodeBlocks;
        EXPECT_FALSE(Load(chunk));
        EXPECT_NE(std::string(GameData_LastError()).find(c.says), std::string::npos) << GameData_LastError();
        EXPECT_NE(std::string(GameData_LastError()).find("\"ROOM\""), std::string::npos);
        EXPECT_EQ(Room_Number(), 0);
        EXPECT_EQ(g_TotalCodeBlocks, codes);
        EXPECT_EQ(g_nCodeCurrEntry, 0);
    }
    // Stored instances naming an object past the list are no damage: the room keeps
    // them, to make instances of no object type.
    {
        ImageWriter image;
        std::swap(w, image);
        ASSERT_TRUE(Load(RoomChunk(w, {RoomDef{"rm_objects", 4, 0, 2, 0, 0, true, 3}}))) << GameData_LastError();
        ASSERT_EQ(Room_Number(), 1);
        ASSERT_EQ(Room_Data(0)->m_storedInstances.size(), 2u);
        int32_t object;
        std::memcpy(&object, Room_Data(0)->m_storedInstances[1] + 8, 4);
        EXPECT_EQ(object, 3);
        Room_Free();
    }
    // A record offset past the file.
    ImageWriter image;
    std::swap(w, image);
    const uint32_t chunk = List(w, {0x7FFFFFF0});
    EXPECT_FALSE(Load(chunk));
    EXPECT_NE(std::string(GameData_LastError()).find("room 0"), std::string::npos);
}

// Rooms that still carry legacy backgrounds or tiles say so and load without them;
// a legacy sequence list becomes a "Sequence" layer of the sequences it names.
TEST_F(Rooms, LegacyListsAreReportedAndSequencesBecomeALayer)
{
    CSequence* first = g_SequenceManager.GetNewSequence();
    CSequence* second = g_SequenceManager.GetNewSequence();
    ASSERT_NE(second, nullptr);
    const int32_t a = first->m_id, b = second->m_id;
    RoomDef legacy{"rm_legacy", 4, 0, 0, 2, 3};
    // Negative, past the registry and freed ids name nothing.
    g_SequenceManager.FreeSequence(g_SequenceManager.GetNewSequence());
    legacy.sequences = {uint32_t(a), uint32_t(-1), 99, uint32_t(b + 1), uint32_t(b)};
    capture.Clear();
    ASSERT_TRUE(Load(RoomChunk(w, {legacy, {"rm_plain", 2}}))) << GameData_LastError();
    EXPECT_NE(capture.Text().find("Background found\n"), std::string::npos) << capture.Text();
    EXPECT_NE(capture.Text().find("Room tiles found\n"), std::string::npos);
    CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->m_Layers.m_Count, 1);
    CLayer* layer = room->m_Layers.m_pFirst;
    EXPECT_STREQ(layer->m_pName, "Sequence");
    EXPECT_EQ(layer->m_depth, 0);
    EXPECT_GE(CLayerManager::m_LayerIDWatermark, layer->m_id);
    std::vector<int32_t> shown;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        ASSERT_EQ(e->m_type & 0xFFFF, eLayerElementType_Sequence);
        auto* element = static_cast<CLayerSequenceElement*>(e);
        EXPECT_EQ(element->m_instanceIndex, -1);
        EXPECT_EQ(element->m_x, 0.0f);
        shown.push_back(element->m_sequenceIndex);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int32_t>{a, b}));
    // Version 2 reads no sequence list.
    EXPECT_EQ(Room_Data(1)->m_Layers.m_Count, 0);
    Room_Free();
    g_SequenceManager.Clean();
    DoFullGC();                                   // the sequences are the collector's to free
}

TEST_F(Rooms, NextAndPreviousFollowTheOrder)
{
    const int32_t order[] = {3, 1, 4};
    g_pRoomOrder = order;
    g_RoomOrderCount = 3;
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 4);
    EXPECT_EQ(Room_Next(3), 1);
    EXPECT_EQ(Room_Next(1), 4);
    EXPECT_EQ(Room_Previous(4), 1);
    EXPECT_EQ(Room_Previous(1), 3);
    g_RoomOrderCount = 1;
    EXPECT_EQ(Room_Next(3), -1);
    EXPECT_EQ(Room_Previous(3), -1);
    g_RoomOrderCount = 0;
    EXPECT_EQ(Room_First(), -1);
}

TEST_F(Rooms, TheHeadersRoomOrderIsTakenAsItStands)
{
    const struct {
        const char* name;
        std::vector<uint32_t> words;              // the count, then the ids
        uint32_t length;                          // bytes the header has from the count on
        bool taken;
        int32_t count, first;
    } cases[] = {
        {"three rooms", {3, 2, 0, 1}, 16, true, 3, 2},
        {"no rooms: an empty order", {0}, 4, true, 0, -1},
        {"ids past the header", {3, 2, 0}, 12, false, 0, -1},
        {"no count", {}, 2, false, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> words = c.words;
        words.resize(4, 0);
        g_RoomOrderCount = 7;                     // what the last game left
        GameData_ClearError();
        EXPECT_EQ(Room_LoadOrder(reinterpret_cast<const uint8_t*>(words.data()), c.length), c.taken);
        EXPECT_EQ(g_RoomOrderCount, c.count);
        EXPECT_EQ(Room_First(), c.first);
        EXPECT_EQ(*GameData_LastError() == '\0', c.taken) << GameData_LastError();
    }
}

// A physics room's world needs a scale above 0 to divide lengths by, and a step rate:
// the header's game speed, else the room's own (60).
TEST_F(Rooms, PhysicsWorldsNeedAScaleAndAStepRate)
{
    const float savedSpeed = g_GameSpeed;
    const struct {
        const char* name;
        float scale, gameSpeed;
        bool world;
        int updateSpeed;
    } cases[] = {
        {"header speed", 0.1f, 30.0f, true, 30},
        {"no header speed", 0.1f, 0.0f, true, 60},
        {"a speed no int holds", 0.1f, 3e9f, true, 60},
        {"scale 0", 0.0f, 30.0f, false, 0},
        {"negative scale", -0.5f, 30.0f, false, 0},
        {"scale not a number", std::nanf(""), 30.0f, false, 0},
        {"infinite scale", INFINITY, 30.0f, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWriter image;
        std::vector<uint32_t> records;
        const uint32_t chunk = RoomChunk(image, {{"rm_world"}}, &records);
        std::memcpy(image.At(records[0] + 88), &c.scale, 4);
        g_GameSpeed = c.gameSpeed;
        capture.Clear();
        {
            WadScope wad(image);
            GameData_ClearError();
            ASSERT_TRUE(Room_Load(image.At(chunk), image.Size() - chunk, image.Data())) << GameData_LastError();
        }
        const CRoom* room = Room_Data(0);
        EXPECT_TRUE(room->m_physicsEnabled);
        ASSERT_EQ(room->m_pPhysicsWorld != nullptr, c.world);
        if (c.world) EXPECT_EQ(room->m_pPhysicsWorld->m_updateSpeed, c.updateSpeed);
        else EXPECT_NE(capture.Text().find("Room rm_world: physics world left out"), std::string::npos) << capture.Text();
        Room_Free();
    }
    g_GameSpeed = savedSpeed;
}

// The module's life: the ROOM chunk keeps the order the header gave before it; freeing
// the rooms forgets the order (it lies in the game data) and the running copies'
// slots; a new load starts without the last game's GUI size or display scale; the
// module's end also resets the cursor's frame.
TEST_F(Rooms, ModuleLifeForgetsWhatTheLastGameLeft)
{
    const int32_t order[] = {1, 0};
    g_pRoomOrder = order;
    g_RoomOrderCount = 2;
    ASSERT_TRUE(Load(RoomChunk(w, {{"rm_a"}, {"rm_b"}}))) << GameData_LastError();
    EXPECT_EQ(Room_First(), 1) << "the order read before the rooms stays";
    EXPECT_TRUE(isFirstRoom(Room_Data(1)));

    Run_Room = Room_Data(0);
    Run_Room_List.assign(2, nullptr);
    Room_Free();
    EXPECT_EQ(Run_Room, nullptr);
    EXPECT_TRUE(Run_Room_List.empty());
    EXPECT_EQ(g_pRoomOrder, nullptr);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Number(), 0);

    g_DisplayScaleX = g_DisplayScaleY = 2.5f;
    g_GUI_Width = 320;
    g_GUI_Height = 200;
    g_GUI_Maximise = g_InGUI_Zone = true;
    g_GUI_Xoffset = g_GUI_Yoffset = 4.0f;
    g_GUI_X_Scale = g_GUI_Y_Scale = 3.0f;
    Room_Init();
    EXPECT_EQ(g_DisplayScaleX, 1.0f);
    EXPECT_EQ(g_DisplayScaleY, 1.0f);
    EXPECT_EQ(g_GUI_Width, -1);
    EXPECT_EQ(g_GUI_Height, -1);
    EXPECT_FALSE(g_GUI_Maximise || g_InGUI_Zone);
    EXPECT_EQ(g_GUI_Xoffset, 2147483648.0f);
    EXPECT_EQ(g_GUI_Yoffset, 2147483648.0f);
    EXPECT_EQ(g_GUI_X_Scale, 1.0f);
    EXPECT_EQ(g_GUI_Y_Scale, 1.0f);

    Cursor_Subimage = 7;
    FINALIZE_Room_Main();
    EXPECT_EQ(Cursor_Subimage, 0);
}

// Cameras a script makes once the rooms are loaded take the smallest free id, a view's
// camera that was destroyed included, as before any room was loaded.
TEST_F(Rooms, ACameraMadeAfterTheRoomsLoadTakesTheSmallestFreeId)
{
    ASSERT_TRUE(Load(RoomChunk(w, {{"rm_views", 4, 3, 0}}))) << GameData_LastError();
    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    for (int view : {0, 1}) {
        SCOPED_TRACE(view);
        const int32_t freed = room->m_Views[view].m_cameraId;
        ASSERT_NE(freed, -1);
        g_CM->DestroyCamera(freed);
        int32_t smallest = 0;
        while (g_CM->GetCamera(smallest) != nullptr) ++smallest;
        ASSERT_LE(smallest, freed);
        const CCamera* made = g_CM->CreateCamera();
        EXPECT_EQ(made->GetID(), smallest);
        if (made->GetID() != freed) g_CM->DestroyCamera(made->GetID());   // else the room's end lets it go
    }
}

TEST_F(Rooms, AddedRoomsAreNamedByTheirIndex)
{
    const uint32_t chunk = RoomChunk(w, {{"a", 4, 0, 0}, {"b", 4, 0, 0}, {"c", 4, 0, 0}, {"d", 4, 0, 0}, {"e", 4, 0, 0}});
    ASSERT_TRUE(Load(chunk));
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_STREQ(Room_Name(5), "__newroom5");
    EXPECT_STREQ(Room_Name(6), "__newroom6");
    EXPECT_EQ(CountRooms(), 7);
}

}  // namespace

namespace {

TEST_F(Rooms, DuplicateAndAssignCopyRoomsWithoutLiveInstances)
{
    const uint32_t chunk = RoomChunk(w, {{"rm_a"}, {"rm_b", 4, 1, 0}});
    ASSERT_TRUE(Load(chunk));
    const int32_t instancesBefore = CInstance::ms_ID2Instance.m_Count;
    const int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 2);
    EXPECT_STREQ(Room_Name(2), "__newroom2");
    const CRoom* a = Room_Data(0);
    const CRoom* dup = Room_Data(2);
    ASSERT_EQ(dup->m_storedInstances.size(), 2u);
    EXPECT_NE(dup->m_storedInstances[0], a->m_storedInstances[0]);   // its own copies
    EXPECT_EQ(std::memcmp(dup->m_storedInstances[0], a->m_storedInstances[0], 48), 0);
    EXPECT_EQ(dup->m_width, 400);
    EXPECT_STREQ(dup->m_caption, "Caption");
    // The file's creation order goes with a copy of the first room only, before its
    // first entry: rm_a is not first without an order, so the copy has none.
    EXPECT_TRUE(dup->m_creationOrder.empty());
    int32_t firstIsA[1] = {0};
    g_pRoomOrder = firstIsA;
    g_RoomOrderCount = 1;
    g_DoneFirstRoomCreation = false;
    CRoom firstCopy;
    firstCopy.Assign(a, false, false);
    EXPECT_EQ(firstCopy.m_creationOrder, a->m_creationOrder);
    EXPECT_FALSE(a->m_creationOrder.empty());
    EXPECT_TRUE(g_DoneFirstRoomCreation);          // the copy shares the first room's record
    g_DoneFirstRoomCreation = false;
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    // The copy's views have cameras of their own, cloned from the source's.
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        ASSERT_NE(dup->m_Views[v].m_cameraId, -1);
        EXPECT_NE(dup->m_Views[v].m_cameraId, a->m_Views[v].m_cameraId);
        EXPECT_EQ(g_CM->GetCamera(dup->m_Views[v].m_cameraId)->GetViewX(),
                  g_CM->GetCamera(a->m_Views[v].m_cameraId)->GetViewX());
    }
    EXPECT_EQ(Room_Duplicate(9), -1);

    ASSERT_TRUE(Room_Assign(1, 0));
    EXPECT_EQ(Room_Data(1)->m_storedInstances.size(), 2u);
    EXPECT_STREQ(Room_Name(1), "rm_b");           // the slot keeps its name
    // Records of its own: a copy of the duplicate keeps them when the duplicate is
    // overwritten in turn.
    ASSERT_TRUE(Room_Assign(1, 2));
    ASSERT_TRUE(Room_Assign(2, 0));
    ASSERT_EQ(Room_Data(1)->m_storedInstances.size(), 2u);
    EXPECT_EQ(std::memcmp(Room_Data(1)->m_storedInstances[1], a->m_storedInstances[1], 48), 0);
    EXPECT_FALSE(Room_Assign(1, 7));
    EXPECT_FALSE(Room_Assign(7, 1));
    // Nothing joined the running game.
    EXPECT_EQ(CInstance::ms_ID2Instance.m_Count, instancesBefore);
    EXPECT_EQ(Room_Data(1)->m_Active.m_Count, 0);
}

// A room that holds live instances passes copies of them on: the active ones to the
// copy's active list, the deactivated ones to its deactivated list, each in the id table.
TEST_F(Rooms, ACopyTakesTheSourcesLiveInstances)
{
    MakeGlobalRoot();
    CRoom source;
    CInstance* active = CInstance::Alloc(10.0f, 20.0f, 200001, 0, false);
    active->i_imagealpha = 0.5f;
    source.AddInstance(active);
    CInstance* resting = CInstance::Alloc(30.0f, 40.0f, 200002, 1, false);
    resting->m_Instflags |= INSTFLAG_DEACTIVATED | INSTFLAG_IN_DEACTIVE_LIST;
    AddGlobalObject(resting);
    source.m_Deactive.Append(resting);

    CRoom copy;
    copy.Assign(&source, false, false);
    const struct {
        const char* list;
        CInstanceList& copies;
        CInstance* original;
        bool inDeactiveList;
    } cases[] = {{"active", copy.m_Active, active, false}, {"deactivated", copy.m_Deactive, resting, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(c.copies.m_Count, 1);
        CInstance* got = c.copies.m_pFirst;
        EXPECT_NE(got, c.original);
        EXPECT_EQ(got->i_id, c.original->i_id);
        EXPECT_EQ(got->i_x, c.original->i_x);
        EXPECT_EQ(got->i_y, c.original->i_y);
        EXPECT_EQ(got->i_imagealpha, c.original->i_imagealpha);
        EXPECT_EQ((got->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0, c.inDeactiveList);
    }
    // The active copy keeps the place the copied layers hold for it, and takes no other.
    CInstance* placed = copy.m_Active.m_pFirst;
    ASSERT_NE(placed, nullptr);
    CLayerInstanceElement** held = copy.m_InstanceElementLookup.Find(200001);
    ASSERT_NE(held, nullptr);
    ASSERT_NE((*held)->m_pLayer, nullptr);
    EXPECT_EQ(placed->m_nLayerID, (*held)->m_pLayer->m_id);
    EXPECT_EQ(copy.m_Layers.m_Count, source.m_Layers.m_Count) << "no layer of its own";
    int elements = 0;
    for (CLayer* l = copy.m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            elements += e->m_type == eLayerElementType_Instance &&
                        static_cast<CLayerInstanceElement*>(e)->m_instanceID == 200001;
    EXPECT_EQ(elements, 1) << "placed once";
    source.ClearAllInstances(false);              // the originals leave the id table
    EXPECT_EQ(CInstance::Find(200001), copy.m_Active.m_pFirst);
    EXPECT_EQ(CInstance::Find(200002), copy.m_Deactive.m_pFirst);
    copy.ClearAllInstances(false);
    FreeEveryObject();                            // the instances are the collector's to free
}

}  // namespace
