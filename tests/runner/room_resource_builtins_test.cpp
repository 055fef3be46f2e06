// The room resource built-ins over rooms made at run time: stored settings and views
// read and changed (views outside 0..7 are absent), cameras, duplicated rooms whose
// cameras outlive the running room, stored instances added and cleared, and
// room_get_info's struct with its optional parts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/room_resource_builtins.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/camera_manager.h"
#include "layers/layer_manager.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Gives each test two fresh rooms, indexes 0 and 1, and the objects ship (0) and rock (1). The
// built-ins are called directly, and their return value is kept in one shared result, so the
// rooms, layers, ids and that value all have to be put back between tests.
class RoomResourceBuiltins : public ::testing::Test {
protected:
    LoadedObjects objects{{{"ship", -1, {}}, {"rock", -1, {}}}};
    // The id counter is a global shared with other tests, so its value is taken before SetUp
    // changes it and given back in TearDown.
    int32_t savedMaxId = room_maxid;
    int32_t first = -1, second = -1;
    RValue result;

    // Setting the counter to 100000 makes the first stored instance 100001, which the tests
    // compare by number. The two rooms added here take indexes 0 and 1, so a room added by a test
    // gets index 2.
    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        MakeGlobalRoot();
        CLayerManager::Init();
        room_maxid = 100000;
        first = Room_Add();
        second = Room_Add();
        SetUndefined(&result);
    }
    void TearDown() override
    {
        FREE_RValue(&result);
        // Layers are reached through their room, so they are cleaned before Room_Free lets the
        // rooms go. An index without a room is skipped.
        for (int32_t i = 0; i < Room_Number(); ++i)
            if (CRoom* room = Room_Data(i)) CLayerManager::CleanRoomLayers(room);
        Room_Free();
        room_maxid = savedMaxId;
        FreeEveryObject();
    }
    // Calls a built-in with no self or other instance. The reference returned is always the
    // fixture's own result, which the next Call releases and overwrites: a reference or Member
    // pointer taken from one call must be used before the next. The arguments are a copy, so a
    // built-in gets a writable array without touching the caller's values.
    RValue& Call(BuiltIn f, std::vector<RValue> args)
    {
        FREE_RValue(&result);
        SetUndefined(&result);
        f(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static RValue Num(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    // A value that is not an array gives an empty list, so it cannot pass for an array of expected
    // items.
    static std::vector<double> Reals(const RValue& array)
    {
        std::vector<double> out;
        if (array.Kind() != VALUE_ARRAY) return out;
        for (int i = 0; i < array.pArray->length; ++i) out.push_back(REAL_RValue(&array.pArray->m_Array[i]));
        return out;
    }
    // Null means either that the value is no struct or that it has no such key. The tests for
    // left-out parts rely on the second, so they look up keys only in values known to be structs
    // or check other keys as well.
    static const RValue* Member(const RValue& s, const char* key)
    {
        return s.Kind() == VALUE_OBJECT ? s.pObj->FindValue(key) : nullptr;
    }
};

TEST_F(RoomResourceBuiltins, SettersChangeTheStoredRoomAndViewsOutsideTheEightAreAbsent)
{
    Call(F_RoomSetWidth, {Num(first), Num(1024)});
    Call(F_RoomSetHeight, {Num(first), Num(768)});
    Call(F_RoomSetPersistent, {Num(first), Num(1)});
    Call(F_RoomSetViewEnabled, {Num(first), Num(1)});
    // After the room and view come visible, x, y, width and height; the getter below returns the
    // same five in that order.
    Call(F_RoomSetViewport, {Num(first), Num(3), Num(1), Num(10), Num(20), Num(300), Num(200)});
    Call(F_RoomSetViewport, {Num(first), Num(8), Num(1), Num(1), Num(1), Num(1), Num(1)});   // ignored
    // No camera 42 is made: the id is stored as a plain number and read back as one.
    Call(F_RoomSetCamera, {Num(first), Num(3), Num(42)});
    const CRoom* room = Room_Data(first);
    EXPECT_EQ(room->m_width, 1024);
    EXPECT_EQ(room->m_height, 768);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_TRUE(room->m_enableViews);
    // The untouched second room shows that the setter reached only the room it was given.
    EXPECT_FALSE(Room_Data(second)->m_persistent);

    struct Case {
        const char* what;
        BuiltIn f;
        std::vector<RValue> args;
        std::vector<double> expected;             // an array's items, or one real
    };
    // Views 8 and -1 lie just outside the range 0 to 7: the viewport getter still returns five
    // items, all zero, and the camera getter returns -1. For rooms, F_RoomExists answers 0 for an
    // index past the table or below zero.
    const Case cases[] = {
        {"viewport", F_RoomGetViewport, {Num(first), Num(3)}, {1, 10, 20, 300, 200}},
        {"viewport 8", F_RoomGetViewport, {Num(first), Num(8)}, {0, 0, 0, 0, 0}},
        {"viewport -1", F_RoomGetViewport, {Num(first), Num(-1)}, {0, 0, 0, 0, 0}},
        {"camera", F_RoomGetCamera, {Num(first), Num(3)}, {42}},
        {"camera 8", F_RoomGetCamera, {Num(first), Num(8)}, {-1}},
        {"exists", F_RoomExists, {Num(second)}, {1}},
        {"past the table", F_RoomExists, {Num(99)}, {0}},
        {"negative", F_RoomExists, {Num(-1)}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RValue& got = Call(c.f, c.args);
        // A single real is wrapped as a one-item list, so one table serves the getters that return
        // arrays and those that return a number.
        EXPECT_EQ(got.Kind() == VALUE_ARRAY ? Reals(got) : std::vector<double>{REAL_RValue(&got)}, c.expected);
    }
    EXPECT_EQ(std::string(RValueText(Call(F_RoomGetName, {Num(second)}))), "__newroom1");
    // Asking for the name of a room that is not there yields a text, unlike the strict built-ins
    // below, which report an error.
    EXPECT_EQ(std::string(RValueText(Call(F_RoomGetName, {Num(99)}))), "<undefined>");

    // Strict room arguments report an index past the table.
    ErrorCapture errors;
    for (BuiltIn f : {F_RoomSetWidth, F_RoomGetViewport, F_RoomGetCamera, F_RoomInstanceClear})
        EXPECT_FALSE(errors.During([&] { Call(f, {Num(99), Num(0), Num(0)}); }).empty());
    // The target room exists here, so the report can only concern the source, 99.
    EXPECT_NE(errors.During([&] { Call(F_RoomAssign, {Num(first), Num(99)}); }).find("room"), std::string::npos);
}

TEST_F(RoomResourceBuiltins, AddDuplicateAndAssign)
{
    const RValue& added = Call(F_RoomAdd, {});
    EXPECT_EQ(RefType(added), REF_ROOM);
    EXPECT_EQ(RefIndex(added), 2);

    CRoom* source = Room_Data(first);
    source->m_width = 777;
    source->m_Views[0].m_visible = true;
    // The source view needs a real camera, or the duplicate would have none to copy and the checks
    // on its id would prove nothing.
    source->m_Views[0].m_cameraId = g_CM->CreateCameraFromView(&source->m_Views[0])->GetID();
    // The index is taken out of the result at once, because the next Call replaces it.
    const int32_t copy = RefIndex(Call(F_RoomDuplicate, {Num(first)}));
    ASSERT_NE(Room_Data(copy), nullptr);
    EXPECT_EQ(Room_Data(copy)->m_width, 777);
    // The copy's camera is its own and is not let go when the running room ends.
    const int32_t camera = Room_Data(copy)->m_Views[0].m_cameraId;
    ASSERT_NE(camera, -1);
    EXPECT_NE(camera, source->m_Views[0].m_cameraId);
    // No room is running in this test; calling EndRoom directly does to the cameras what the end
    // of one would.
    g_CM->EndRoom();
    EXPECT_NE(g_CM->GetCamera(camera), nullptr);

    // The target comes first and the source second, so the width 777 goes from the first room to
    // the second.
    Call(F_RoomAssign, {Num(second), Num(first)});
    EXPECT_EQ(Room_Data(second)->m_width, 777);
}

// Until the first room has been made, an instance stored into its record also joins its
// creation order; one stored into another room, or afterwards, does not.
TEST_F(RoomResourceBuiltins, AnInstanceStoredIntoTheFirstRoomBeforeItIsMadeJoinsItsCreationOrder)
{
    // The first room is the head of the order, not index 0: here it is the room with index 1. The
    // global points at this local array, so it must be restored before the test returns.
    const int32_t order[] = {second, first};
    const int32_t* const savedOrder = g_pRoomOrder;
    const int32_t savedCount = g_RoomOrderCount;
    const bool savedDone = g_DoneFirstRoomCreation;
    g_pRoomOrder = order;
    g_RoomOrderCount = 2;
    g_DoneFirstRoomCreation = false;
    const int32_t id = Room_Data(second)->AddInstanceToStorage(1, 2, 0);
    Room_Data(first)->AddInstanceToStorage(1, 2, 0);
    g_DoneFirstRoomCreation = true;
    Room_Data(second)->AddInstanceToStorage(1, 2, 0);
    // Three instances were stored, but only the one put into the head room while the flag was
    // still false is listed.
    EXPECT_EQ(Room_Data(second)->m_creationOrder, std::vector<int32_t>{id});
    EXPECT_TRUE(Room_Data(first)->m_creationOrder.empty());
    g_pRoomOrder = savedOrder;
    g_RoomOrderCount = savedCount;
    g_DoneFirstRoomCreation = savedDone;
}

TEST_F(RoomResourceBuiltins, StoredInstancesAreAddedClearedAndDescribed)
{
    const RValue& id = Call(F_RoomInstanceAdd, {Num(first), Num(12.7), Num(-3.5), Num(1)});
    EXPECT_EQ(RefType(id), REF_INSTANCE);
    EXPECT_EQ(RefIndex(id), 100001);
    Call(F_RoomInstanceAdd, {Num(first), Num(40), Num(50), Num(0)});
    ASSERT_EQ(Room_Data(first)->m_storedInstances.size(), 2u);

    const RValue& info = Call(F_RoomGetInfo, {Num(first)});
    const RValue* instances = Member(info, "instances");
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->Kind(), VALUE_ARRAY);
    ASSERT_EQ(instances->pArray->length, 2);
    const RValue& rock = instances->pArray->m_Array[0];
    struct Field {
        const char* key;
        double value;
    };
    // Positions are whole numbers, truncated toward zero.
    for (const Field& f : {Field{"x", 12}, Field{"y", -3}, Field{"xscale", 1}, Field{"yscale", 1},
                           Field{"image_speed", 1}, Field{"image_index", 0}, Field{"angle", 0},
                           Field{"creation_code", -1}, Field{"pre_creation_code", -1}, Field{"colour", -1}}) {
        SCOPED_TRACE(f.key);
        ASSERT_NE(Member(rock, f.key), nullptr);
        EXPECT_EQ(REAL_RValue(Member(rock, f.key)), f.value);
    }
    EXPECT_EQ(std::string(RValueText(*Member(rock, "object_index"))), "rock");
    EXPECT_EQ(RefIndex(*Member(rock, "id")), 100001);

    // The record's image index is a whole number, read as one: frame 3 stays 3.
    const int32_t frame = 3;
    // The record is raw bytes, so the frame is copied into its place at offset 32. Read as a
    // float, the bits of the integer 3 would be about 4.2e-45 and come out as frame 0.
    std::memcpy(Room_Data(first)->m_storedInstances[1] + 32, &frame, 4);
    const RValue* listed = Member(Call(F_RoomGetInfo, {Num(first)}), "instances");
    EXPECT_EQ(REAL_RValue(Member(listed->pArray->m_Array[1], "image_index")), 3);
    CRoom entered;
    // The list holds pointers, so the copy refers to the same record bytes, the patched frame
    // included. Creating from them checks that a live instance reads the field the same way as
    // room_get_info does.
    entered.m_storedInstances = Room_Data(first)->m_storedInstances;
    entered.CreateStoredInstances(Room_Data(first));
    const CInstance* made = CInstance::Find(RefIndex(*Member(listed->pArray->m_Array[1], "id")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_imageindex, 3.0f);

    Call(F_RoomInstanceClear, {Num(first)});
    EXPECT_TRUE(Room_Data(first)->m_storedInstances.empty());
    // A room with no stored instances still has the key, with an empty array; the key is missing
    // only when that part is not asked for.
    EXPECT_EQ(Member(Call(F_RoomGetInfo, {Num(first)}), "instances")->pArray->length, 0);
}

TEST_F(RoomResourceBuiltins, InfoHasTheRoomsSettingsViewsAndLayersAndLeavesOutWhatIsNotAskedFor)
{
    CRoom* room = Room_Data(first);
    room->m_width = 320;
    room->m_enableViews = true;
    room->m_Views[1].m_visible = true;
    room->m_Views[1].m_viewX = 16;
    room->m_Views[1].m_object = 1;
    // No instance 100007 exists: the number alone, being above 99999, decides the kind of
    // reference.
    room->m_Views[2].m_object = 100007;
    CLayer* layer = CLayerManager::AddLayer(room, 50, "Tiles");
    auto* tiles = new CLayerTilemapElement();
    tiles->m_mapWidth = 2;
    tiles->m_mapHeight = 1;
    // One entry for each cell, 2 by 1. The second has a high bit set, to show that the whole
    // 32-bit value comes back and not just its low part.
    tiles->m_pTiles = new uint32_t[2]{5, 0x10000006u};
    CLayerManager::AddNewElement(room, layer, tiles, false);
    auto* tile = new CLayerTileElement();
    tile->m_alpha = 0.5f;
    CLayerManager::AddNewElement(room, layer, tile, false);

    const RValue& info = Call(F_RoomGetInfo, {Num(first)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(REAL_RValue(Member(info, "width")), 320);
    EXPECT_EQ(Member(info, "enableViews")->Kind(), VALUE_BOOL);
    EXPECT_EQ(REAL_RValue(Member(info, "creationCode")), -1);
    const RValue* views = Member(info, "views");
    ASSERT_NE(views, nullptr);
    // All eight views are listed, although only two were changed.
    ASSERT_EQ(views->pArray->length, 8);
    const RValue& view1 = views->pArray->m_Array[1];
    EXPECT_EQ(REAL_RValue(Member(view1, "xview")), 16);
    // The followed object is a packed reference: an object, or above 99999 an instance.
    EXPECT_EQ(Member(view1, "object")->Kind(), VALUE_INT64);
    // The reference type sits in the upper 32 bits and the index in the lower; the shift binds
    // tighter than the or.
    EXPECT_EQ(Member(view1, "object")->v64, int64_t(REF_OBJECT) << 32 | 1);
    EXPECT_EQ(Member(views->pArray->m_Array[2], "object")->v64, int64_t(REF_INSTANCE) << 32 | 100007);

    const RValue* layers = Member(info, "layers");
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->pArray->length, 1);
    const RValue& l = layers->pArray->m_Array[0];
    EXPECT_EQ(std::string(RValueText(*Member(l, "name"))), "Tiles");
    EXPECT_EQ(REAL_RValue(Member(l, "depth")), 50);
    const RValue* elements = Member(l, "elements");
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->pArray->length, 2);
    // In the layer's own order: the element added last comes first.
    const RValue& map = elements->pArray->m_Array[1];
    EXPECT_EQ(REAL_RValue(Member(map, "type")), 5);
    const RValue* cells = Member(map, "tiles");
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->pArray->length, 2);
    EXPECT_EQ(cells->pArray->m_Array[1].kind, VALUE_INT64);
    EXPECT_EQ(cells->pArray->m_Array[1].v64, 0x10000006);
    // A tile's alpha is truncated to a whole number.
    EXPECT_EQ(REAL_RValue(Member(elements->pArray->m_Array[0], "type")), 7);
    EXPECT_EQ(REAL_RValue(Member(elements->pArray->m_Array[0], "image_alpha")), 0);

    struct Case {
        const char* what;
        std::vector<RValue> flags;
        std::vector<const char*> present, absent;
    };
    RValue undefined;
    SetUndefined(&undefined);
    // The flags stand for views, instances and layers, in that order. An undefined flag counts as
    // yes, so a caller can skip one and still set a later one.
    const Case cases[] = {
        {"nothing", {Num(0), Num(0), Num(0)}, {"width"}, {"views", "instances", "layers"}},
        {"undefined counts as asked", {undefined, Num(0), Num(1)}, {"views", "layers"}, {"instances"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RValue> args{Num(first)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const RValue& got = Call(F_RoomGetInfo, args);
        for (const char* key : c.present) EXPECT_NE(Member(got, key), nullptr) << key;
        for (const char* key : c.absent) EXPECT_EQ(Member(got, key), nullptr) << key;
    }
    // Without elements a layer has no "elements"; without tiles a tilemap has no "tiles".
    const RValue& bare = Call(F_RoomGetInfo, {Num(first), Num(0), Num(0), Num(1), Num(1), Num(0)});
    // The tilemap is still at index 1, behind the tile added after it.
    const RValue& bareMap = Member(Member(bare, "layers")->pArray->m_Array[0], "elements")->pArray->m_Array[1];
    EXPECT_EQ(Member(bareMap, "tiles"), nullptr);
    EXPECT_EQ(Member(Call(F_RoomGetInfo, {Num(first), Num(0), Num(0), Num(1), Num(0)}), "layers")->pArray->m_Array[0].pObj->FindValue("elements"),
              nullptr);
}

}  // namespace
