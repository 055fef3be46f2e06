// UI layers in running rooms: instance and sequence elements as room elements (the
// instance made with its events, variables, stretch and anchor), a display of none
// hiding a panel's elements, the layers travelling from room to room (persistent and
// not) with their instances, going with the game's end and coming back at a restart,
// and a position query laying out a tree whose style changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <json-c/json.h>

#include "builtins/builtin_call.h"
#include "core/code_variable.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/json_encode.h"
#include "draw/gui_transform.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "layers/layer_builtins.h"
#include "layers/layer_manager.h"
#include "runner/game_file.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "script/code_entry.h"
#include "script/vm_buffer.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"
#include "platform/os/display_size.h"
#include "ui/ui_layers.h"
#include "world/physics_object.h"
#include "world/physics_world.h"
#include "support/suite_paths.h"

namespace {

using tw::uilayer::UILayerContainer;
using tw::uilayer::UILayerElement;
using tw::uilayer::UILayerFlexPanel;

std::vector<std::string> g_trace;

void Event(CInstance* self, CInstance*)
{
    g_trace.push_back("#" + std::to_string(self->i_id) + " " + std::to_string(Current_Event_Type) + "/" +
                      std::to_string(Current_Event_Number));
}

class UILayerRooms : public BuiltinTest {
protected:
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_badge_Event", Event)}};
    // obj_badge, the HUD's instance element: its pre-create and create events trace;
    // obj_tag's destroy event traces.
    LoadedObjects objects{{{"obj_badge", -1, {{EVENT_PRE_CREATE, 0, 0}, {EVENT_CREATE, 0, 0}}},
                           {"obj_tag", -1, {{EVENT_DESTROY, 0, 0}}}}};
    OutputCapture output;
    std::vector<uint8_t> image;
    int32_t savedMaxId = room_maxid;

    void SetUp() override
    {
        BuiltinTest::SetUp();
        ASSERT_TRUE(objects.Loaded());
        g_trace.clear();
        room_maxid = 100000;
        std::ifstream in(std::string(TW_TEST_DATA) + "/ui/uilr_fixture.bin", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(image.size(), 64u);
        g_pWADBaseAddress = image.data();
        g_nWADSize = uint32_t(image.size());
        ASSERT_EQ(Sprite_AddEmpty("spr_ship"), 0);
        Sprite_Data(0)->i_width = 32;
        Sprite_Data(0)->i_height = 16;
        CLayerManager::Init();
    }
    void TearDown() override
    {
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
        FLEXPANEL_Reset();
        g_SequenceManager.Clean();
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        CLayerManager::Close();
        FINALIZE_Sprite_Main();
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        room_maxid = savedMaxId;
        BuiltinTest::TearDown();
    }
    void Load() { UILayers_Load(image.data() + 16, ReadU32(image.data() + 12), image.data()); }
    // A 320 x 224 room made the running room, with the fixture's layers loaded.
    CRoom* RunRoom()
    {
        auto* room = new CRoom();
        room->m_width = 320;
        room->m_height = 224;
        Run_Room = room;
        Load();
        return room;
    }
    // The UI layers ended, then the room's instances, and the room itself.
    static void EndRoom(CRoom* room)
    {
        UILayers_Destroy();
        room->RemoveMarked(true);
        room->ClearAllInstances(false);
        Run_Room = nullptr;
        delete room;
    }
    static const UILayerElement& HudInstance() { return g_UILayers[0]->elements()[0]; }
    static CLayer* RoomLayer(const char* name) { return CLayerManager::GetLayerFromName(Run_Room, name); }
    static int LayersNamed(const char* name)
    {
        int n = 0;
        for (CLayer* l = Run_Room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
            n += l->m_pName != nullptr && std::string(l->m_pName) == name;
        return n;
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> t;
        t.swap(g_trace);
        return t;
    }
};

TEST_F(UILayerRooms, InstanceAndSequenceElementsBecomeRoomElements)
{
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    ASSERT_NE(sequence, nullptr);
    sequence->m_width = 40;
    sequence->m_height = 20;
    Load();
    UILayers_Create();

    // The HUD's instance element: a new id, on the HUD's room layer at its creation
    // order, in GUI space; its events wait for the room start's creation pass.
    const UILayerElement& badge = HudInstance();
    ASSERT_EQ(badge.madeInstance, 100001);
    CInstance* instance = CInstance::Find(badge.madeInstance);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->i_objectindex, 0);
    EXPECT_EQ(instance->m_nLayerID, RoomLayer("HUD")->m_id);
    EXPECT_NE(instance->m_Instflags & INSTFLAG_UI_SPACE_2, 0u);
    EXPECT_EQ(CLayerManager::GetElementFromID(room, badge.roomElementId)->m_order, 30);
    EXPECT_EQ(room->m_creationOrder, (std::vector<int32_t>{100001}));
    EXPECT_TRUE(Take().empty());
    // Anchored at the bottom right of the layer's box, plus its offsets (4, 6).
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    EXPECT_FLOAT_EQ(instance->i_x, 319 + 4);
    EXPECT_FLOAT_EQ(instance->i_y, 223 + 6);

    // A script's panel, 100 x 100 at the layer's top left, with an instance and a
    // sequence, both stretched with kept aspect: made at once, events and all.
    RValue description;
    SetUndefined(&description);
    ASSERT_TRUE(JsonParse(&description,
                          R"({"width":100,"height":100,"positionType":"absolute","left":0,"top":0,"layerElements":[)"
                          R"({"type":"Instance","instanceObjectIndex":0,"flexStretchWidth":true,"flexStretchHeight":true,)"
                          R"("flexStretchKeepAspect":true,"instanceVariables":{"hp":3}},)"
                          R"({"type":"Sequence","sequenceIndex":0,"flexStretchWidth":true,"flexStretchHeight":true,)"
                          R"("flexStretchKeepAspect":true,"flexAnchor":"MiddleCentre"}]})"));
    YGNodeRef extra = FLEXPANEL_Create_Node(nullptr);
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(extra, &description));
    FREE_RValue(&description);
    YGNodeRef root = g_UILayers[0]->get_flexpanel_node();
    YGNodeInsertChild(root, extra, YGNodeGetChildCount(root));
    UILayers_ChildInserted(root, extra);
    auto* panel = FLEXPANEL_Get_UILayer_Container(extra);
    ASSERT_NE(panel, nullptr);
    const UILayerElement& made = panel->elements()[0];
    CInstance* stretched = CInstance::Find(made.madeInstance);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"#100002 14/0", "#100002 0/0"}));
    const int hp = Code_Variable_Find_Slot_From_Name(nullptr, "hp");
    ASSERT_GE(hp, 0);
    ASSERT_NE(stretched->GetQFVarRef(hp), nullptr);
    EXPECT_EQ(stretched->GetQFVarRef(hp)->val, 3);
    // Its sprite, 32 x 16, in the 100 x 100 box: scale (100/32, 50/16), moved down by
    // 25 to centre it.
    stretched->SetSpriteIndex(0);
    UILayer_UpdateLayout(g_UILayers[0].get());
    EXPECT_FLOAT_EQ(stretched->i_imagescalex, 100.0f / 32);
    EXPECT_FLOAT_EQ(stretched->i_imagescaley, 50.0f / 16);
    EXPECT_FLOAT_EQ(stretched->i_x, 0);
    EXPECT_FLOAT_EQ(stretched->i_y, 25);
    // The sequence, 40 x 20: scale 2.5 both ways, at the box's centre.
    const UILayerElement& seq = panel->elements()[1];
    ASSERT_EQ(panel->elements().size(), 2u);
    ASSERT_EQ(int(seq.kind), 4);
    ASSERT_GE(seq.roomElementId, 0) << OutputCapture::Text();
    auto* q = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(room, seq.roomElementId));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_sequenceIndex, 0);
    EXPECT_FLOAT_EQ(q->m_imageScaleX, 2.5f);
    EXPECT_FLOAT_EQ(q->m_imageScaleY, 2.5f);
    EXPECT_FLOAT_EQ(q->m_x, 50);
    EXPECT_FLOAT_EQ(q->m_y, 50);
    // A sequence of no width or height has nothing to stretch from: its scales stay
    // numbers rather than become infinite or NaN.
    CSequence* seqSource = g_SequenceManager.GetSequenceFromID(0);
    ASSERT_NE(seqSource, nullptr);
    const float sequenceWidth = seqSource->m_width, sequenceHeight = seqSource->m_height;
    for (const auto& [w, h] : {std::pair{0.0f, 20.0f}, std::pair{40.0f, 0.0f}, std::pair{0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        seqSource->m_width = w;
        seqSource->m_height = h;
        UILayer_UpdateLayout(g_UILayers[0].get());
        EXPECT_TRUE(std::isfinite(q->m_imageScaleX) && std::isfinite(q->m_imageScaleY));
    }
    seqSource->m_width = sequenceWidth;
    seqSource->m_height = sequenceHeight;
    UILayer_UpdateLayout(g_UILayers[0].get());

    // Described: the instance it made, its room element, the variables it was given.
    RValue described;
    SetUndefined(&described);
    FLEXPANEL_GetStruct(extra, &described);
    json_object* tree = EncodeValue("", &described);
    const std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    json_object_put(tree);
    FREE_RValue(&described);
    EXPECT_NE(text.find(R"("instanceVariables":{"hp":3)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("elementId":)" + std::to_string(made.roomElementId) + ".0"), std::string::npos) << text;

    // Display none (the built-in) hides the panel's room elements, and showing them
    // does not undo it; display flex shows them again.
    Call("flexpanel_node_style_set_display", {V(FLEXPANEL_Handle(extra)), R(YGDisplayNone)});
    EXPECT_FALSE(q->m_bVisible);
    EXPECT_FALSE(CLayerManager::GetElementFromID(room, made.roomElementId)->m_bVisible);
    panel->set_visibility(true);
    EXPECT_FALSE(q->m_bVisible);
    Call("flexpanel_node_style_set_display", {V(FLEXPANEL_Handle(extra)), R(YGDisplayFlex)});
    EXPECT_TRUE(q->m_bVisible);

    // A panel inserted into the view-space layer lays it out over the first visible view.
    room->m_enableViews = true;
    room->m_Views[0].m_visible = true;
    room->m_Views[0].m_portW = 200;
    room->m_Views[0].m_portH = 100;
    RoomLayer("World")->m_visible = true;  // a hidden layer keeps its first pass
    RValue half;
    SetUndefined(&half);
    ASSERT_TRUE(JsonParse(&half, R"({"width":"50%","height":10})"));
    YGNodeRef inView = FLEXPANEL_Create_Node(nullptr);
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(inView, &half));
    FREE_RValue(&half);
    YGNodeRef world = g_UILayers[1]->get_flexpanel_node();
    YGNodeInsertChild(world, inView, 0);
    UILayers_ChildInserted(world, inView);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(inView), 100);
    room->m_enableViews = false;

    // Deleting the panel's node destroys its instance with its element.
    const int32_t madeId = made.madeInstance;
    FLEXPANEL_Delete_Node(extra, true);
    EXPECT_NE(stretched->m_Instflags & INSTFLAG_MARKED, 0u);
    room->RemoveMarked(true);
    EXPECT_EQ(CInstance::Find(madeId), nullptr);

    EndRoom(room);
}

// An instance element with the given stretch flags, in a 100 x 100 box at the first UI
// layer's top left, laid out once with its instance on sprite 0 scaled by 3 both ways:
// its node (for FLEXPANEL_Delete_Node) and the instance, null where it was not made.
void LayOutStretched(const std::string& flags, YGNodeRef& node, CInstance*& instance)
{
    RValue description;
    SetUndefined(&description);
    const std::string json = std::string(R"({"width":100,"height":100,"positionType":"absolute","left":0,"top":0,)") +
                             R"("layerElements":[{"type":"Instance","instanceObjectIndex":0,)" + flags + "}]}";
    ASSERT_TRUE(JsonParse(&description, json.c_str()));
    node = FLEXPANEL_Create_Node(nullptr);
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(node, &description));
    FREE_RValue(&description);
    YGNodeRef root = g_UILayers[0]->get_flexpanel_node();
    YGNodeInsertChild(root, node, YGNodeGetChildCount(root));
    UILayers_ChildInserted(root, node);
    auto* panel = FLEXPANEL_Get_UILayer_Container(node);
    ASSERT_NE(panel, nullptr);
    instance = CInstance::Find(panel->elements()[0].madeInstance);
    ASSERT_NE(instance, nullptr);
    instance->SetSpriteIndex(0);
    instance->SetImageScaleX(3);
    instance->SetImageScaleY(3);
    UILayer_UpdateLayout(g_UILayers[0].get());
}

// An instance element stretched one way only sets the scale of that way (and, keeping
// the aspect, the other to match): a scale it does not stretch stays the script's own.
TEST_F(UILayerRooms, AnInstanceStretchedOneWayKeepsItsOtherScale)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    // The sprite is 32 x 16, the box 100 x 100 at the layer's top left; the script
    // scaled the instance by 3 both ways before the pass.
    const struct {
        const char* flags;
        float xscale, yscale, x, y;
    } cases[] = {
        {R"("flexStretchWidth":true)", 100.0f / 32, 3, 0, 0},
        {R"("flexStretchHeight":true)", 3, 100.0f / 16, 0, 0},
        {R"("flexStretchWidth":true,"flexStretchKeepAspect":true)", 100.0f / 32, 100.0f / 32, 0, 25},
        {R"("flexStretchHeight":true,"flexStretchKeepAspect":true)", 100.0f / 16, 100.0f / 16, -50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        YGNodeRef extra = nullptr;
        CInstance* instance = nullptr;
        LayOutStretched(c.flags, extra, instance);
        ASSERT_NE(instance, nullptr);
        EXPECT_FLOAT_EQ(instance->i_imagescalex, c.xscale);
        EXPECT_FLOAT_EQ(instance->i_imagescaley, c.yscale);
        EXPECT_FLOAT_EQ(instance->i_x, c.x);
        EXPECT_FLOAT_EQ(instance->i_y, c.y);
        FLEXPANEL_Delete_Node(extra, true);
        room->RemoveMarked(true);
    }
    Take();
    EndRoom(room);
}

// A panel description whose second element raises (a text without its font) leaves
// nothing behind: the first element's copy of its instance variables, kept as a global
// object while the element lives, goes with it.
TEST_F(UILayerRooms, ARaisedElementReleasesTheEarlierElementsVariables)
{
    CRoom* room = RunRoom();
    static QFObjectBase* s_copied = nullptr;
    const auto saved = g_UILayerRunnerHooks.copyVariables;
    static decltype(g_UILayerRunnerHooks.copyVariables) s_copy = nullptr;
    s_copy = saved;
    s_copied = nullptr;
    g_UILayerRunnerHooks.copyVariables = [](QFObjectBase* to, QFObjectBase* from) {
        s_copied = to;
        s_copy(to, from);
    };
    RValue description;
    SetUndefined(&description);
    ASSERT_TRUE(JsonParse(&description, R"({"layerElements":[{"type":"Instance","instanceObjectIndex":0,)"
                                        R"("instanceVariables":{"hp":3}},{"type":"Text","textOffsetX":3}]})"));
    YGNodeRef node = FLEXPANEL_Create_Node(nullptr);
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { FLEXPANEL_Init_From_Struct(node, &description); })
                  .find("Required key 'textFontIndex' missing in flexpanel struct"),
              std::string::npos);
    g_UILayerRunnerHooks.copyVariables = saved;
    FREE_RValue(&description);
    ASSERT_NE(s_copied, nullptr) << "the first element read its variables";
    EXPECT_FALSE(IsGlobalObject(s_copied));
    FLEXPANEL_Delete_Node(node, true);
    Take();
    EndRoom(room);
}

// An instance whose sprite bounds have no width or height (a sprite of none) has nothing
// to stretch from: it keeps the script's scales.
TEST_F(UILayerRooms, AStretchedInstanceWithBoundsOfNoSizeKeepsItsScales)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    CSprite* sprite = Sprite_Data(0);
    ASSERT_NE(sprite, nullptr);
    const int width = sprite->i_width, height = sprite->i_height;
    for (const auto& [w, h] : {std::pair{0, 16}, std::pair{32, 0}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        sprite->i_width = w;
        sprite->i_height = h;
        YGNodeRef extra = nullptr;
        CInstance* instance = nullptr;
        LayOutStretched(R"("flexStretchWidth":true,"flexStretchHeight":true)", extra, instance);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->i_imagescalex, 3.0f);
        EXPECT_EQ(instance->i_imagescaley, 3.0f);
        FLEXPANEL_Delete_Node(extra, true);
        room->RemoveMarked(true);
    }
    sprite->i_width = width;
    sprite->i_height = height;
    Take();
    EndRoom(room);
}

// The layers are made once per game in its first room and then go with the player:
// into a persistent room and out again, through a room that is thrown away, with the
// same room layers, elements and instance (no second create event); the game's end
// removes them, and a restart makes them afresh.
TEST_F(UILayerRooms, LayersTravelFromRoomToRoomAndEndWithTheGame)
{
    int32_t order[3] = {0, 1, 2};
    g_pRoomOrder = order;
    g_RoomOrderCount = 3;
    New_Room = ROOM_NONE;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Room_Add(), i);
        Room_Data(i)->m_width = 320;
        Room_Data(i)->m_height = 224;
    }
    Room_Data(1)->m_persistent = true;
    Load();

    StartGame(false);
    ASSERT_EQ(Current_Room, 0);
    CLayer* hud = RoomLayer("HUD");
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud, g_UILayers[0]->get_layer());
    const int32_t badge = HudInstance().madeInstance;
    EXPECT_EQ(Take(), (std::vector<std::string>{"#" + std::to_string(badge) + " 14/0", "#" + std::to_string(badge) + " 0/0"}));
    CInstance* instance = CInstance::Find(badge);
    ASSERT_NE(instance, nullptr);
    const int32_t ship = g_UILayers[0]->children()[0]->elements()[0].roomElementId;

    for (int room : {1, 2, 1, 0}) {
        SwitchRoom(room);
        SCOPED_TRACE("room " + std::to_string(room));
        ASSERT_EQ(Current_Room, room);
        EXPECT_EQ(RoomLayer("HUD"), hud);
        EXPECT_EQ(LayersNamed("HUD"), 1);
        EXPECT_EQ(LayersNamed("World"), 1);
        EXPECT_EQ(CInstance::Find(badge), instance);
        EXPECT_EQ(instance->m_nLayerID, hud->m_id);
        EXPECT_EQ(Run_Room->m_InstanceElementLookup.Find(badge) != nullptr, true);
        ASSERT_NE(CLayerManager::GetElementFromID(Run_Room, ship), nullptr);
        // Still laid out by the passes: a new offset moves the carried instance.
        g_UILayers[0]->set_xoffset(float(room));
        UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
        EXPECT_FLOAT_EQ(instance->i_x, 319 + 4 + float(room));
        EXPECT_TRUE(Take().empty());  // no second creation
    }

    Run_EndGame();
    EXPECT_TRUE(g_UILayers.empty());
    EXPECT_EQ(CInstance::Find(badge), nullptr);
    // A restart reads the layers again and makes them in the first room.
    StartGame(true);
    ASSERT_EQ(g_UILayers.size(), 2u);
    ASSERT_NE(RoomLayer("HUD"), nullptr);
    EXPECT_EQ(LayersNamed("HUD"), 1);
    const int32_t again = HudInstance().madeInstance;
    EXPECT_NE(again, badge);
    EXPECT_EQ(Take(), (std::vector<std::string>{"#" + std::to_string(again) + " 14/0", "#" + std::to_string(again) + " 0/0"}));

    Run_EndGame();
    for (CInstance* i : persinst)
        if (i != nullptr) RemoveGlobalObject(i);
    persinst.clear();
    persinstlayernames.clear();
    persnumb = 0;
    Room_Free();
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    New_Room = ROOM_NONE;
    Current_Room = -1;
}

// The layer built-ins on elements a UI layer made: a new x moves the UI element's
// offset, and the next pass puts the element there; a text's scale is the item's.
// A game whose file has no UI layers restarts like any other: the reload finds no
// chunk and leaves the list empty, and the first room starts again.
TEST_F(UILayerRooms, ARestartOfAGameWithoutUILayersRunsOn)
{
    int32_t order[1] = {0};
    g_pRoomOrder = order;
    g_RoomOrderCount = 1;
    New_Room = ROOM_NONE;
    ASSERT_EQ(Room_Add(), 0);
    Room_Data(0)->m_width = 320;
    Room_Data(0)->m_height = 224;
    ASSERT_EQ(g_UILayerChunk.data, nullptr);

    StartGame(false);
    ASSERT_EQ(Current_Room, 0);
    Run_EndGame();
    OutputCapture::Clear();
    StartGame(true);
    EXPECT_EQ(Current_Room, 0);
    ASSERT_NE(Run_Room, nullptr);
    EXPECT_TRUE(g_UILayers.empty());
    EXPECT_EQ(g_UILayerCount, 0);
    EXPECT_EQ(RoomLayer("HUD"), nullptr);
    EXPECT_EQ(OutputCapture::Text().find("Assertion failed"), std::string::npos);

    Run_EndGame();
    Take();
    Room_Free();
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    New_Room = ROOM_NONE;
    Current_Room = -1;
}

TEST_F(UILayerRooms, LayerBuiltinsMoveUIElementsThroughTheirOffsets)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    auto& row = g_UILayers[0]->children()[0]->elements();
    auto call = [](void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), int32_t id, double value) {
        RValue args[2];
        SetReal(&args[0], id);
        SetReal(&args[1], value);
        RValue r;
        SetUndefined(&r);
        f(r, nullptr, nullptr, 2, args);
        return r.val;
    };
    auto* ship = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, row[0].roomElementId));
    ASSERT_NE(ship, nullptr);
    const float x = ship->m_x, offset = row[0].x;
    call(F_LayerSpriteX, row[0].roomElementId, x + 7);
    EXPECT_FLOAT_EQ(row[0].x, offset + 7);
    EXPECT_FLOAT_EQ(ship->m_x, x);  // until the next pass
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    EXPECT_FLOAT_EQ(ship->m_x, x + 7);
    auto* label = static_cast<CLayerTextElement*>(CLayerManager::GetElementFromID(room, row[1].roomElementId));
    ASSERT_NE(label, nullptr);
    const float ty = label->m_y;
    call(F_LayerTextY, row[1].roomElementId, ty - 3);
    call(F_LayerTextXscale, row[1].roomElementId, 2);
    EXPECT_FLOAT_EQ(row[1].xscale, 2);
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    EXPECT_FLOAT_EQ(label->m_y, ty - 3);
    EXPECT_FLOAT_EQ(label->m_xscale, 2);
    EndRoom(room);
}

// A layer "layer_create" makes from a name holding "gui_layer" takes a UI kind with no
// UI layer behind it: its offsets are its own, and showing it lays nothing out.
TEST_F(UILayerRooms, UIKindLayersNoUILayerOwnsKeepTheirOwnOffsets)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    auto call = [](void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args) {
        RValue r;
        SetUndefined(&r);
        f(r, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) FREE_RValue(&a);
        return r;
    };
    auto real = [](double v) {
        RValue r;
        SetReal(&r, v);
        return r;
    };
    for (const char* name : {"made_gui_layer", "made_gui_gui_layer"}) {
        SCOPED_TRACE(name);
        RValue text;
        SetUndefined(&text);
        QFCreateString(&text, name);
        const RValue made = call(F_LayerCreate, {real(40), text});
        const double id = double(RefIndex(made));
        CLayer* layer = CLayerManager::GetLayerFromID(room, int32_t(id));
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->m_type, LAYER_TYPE_ROOM);
        call(F_LayerX, {real(id), real(12)});
        call(F_LayerY, {real(id), real(-5)});
        EXPECT_EQ(call(F_LayerGetX, {real(id)}).val, 12);
        EXPECT_EQ(call(F_LayerGetY, {real(id)}).val, -5);
        call(F_LayerSetVisible, {real(id), real(0)});
        call(F_LayerSetVisible, {real(id), real(1)});
        EXPECT_TRUE(layer->m_visible);
    }
    EndRoom(room);
}

// A stretched text with no size to stretch from (a script scaled it to 0) keeps its own
// scales and frame: a division by its size would make them infinite or NaN.
TEST_F(UILayerRooms, AStretchedTextOfNoSizeKeepsItsScales)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    auto& label = g_UILayers[0]->children()[0]->elements()[1];
    ASSERT_EQ(label.kind, tw::uilayer::ElementKind::Text);
    label.wrap = false;                           // a wrapped text is never stretched
    const struct {
        bool width, height, keep;
        float xscale, yscale;
    } cases[] = {{true, false, false, 0, 1}, {false, true, false, 1, 0}, {true, true, true, 0, 0}, {true, false, true, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << c.height << c.keep << " " << c.xscale << " " << c.yscale);
        label.flex.stretchWidth = c.width;
        label.flex.stretchHeight = c.height;
        label.flex.keepAspect = c.keep;
        label.xscale = c.xscale;
        label.yscale = c.yscale;
        UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
        auto* text = static_cast<CLayerTextElement*>(CLayerManager::GetElementFromID(room, label.roomElementId));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_xscale, c.xscale);
        EXPECT_EQ(text->m_yscale, c.yscale);
        EXPECT_TRUE(std::isfinite(text->m_frameW) && std::isfinite(text->m_frameH));
    }
    EndRoom(room);
}

// Likewise a stretched sprite of no width or height.
TEST_F(UILayerRooms, AStretchedSpriteOfNoSizeKeepsItsScales)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    auto& ship = g_UILayers[0]->children()[0]->elements()[0];
    ASSERT_EQ(ship.kind, tw::uilayer::ElementKind::Sprite);
    CSprite* sprite = Sprite_Data(ship.asset);
    ASSERT_NE(sprite, nullptr);
    const int width = sprite->i_width, height = sprite->i_height;
    for (const auto& [w, h, keep] : {std::tuple{0, 8, false}, std::tuple{8, 0, true}, std::tuple{0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << (keep ? " kept" : ""));
        sprite->i_width = w;
        sprite->i_height = h;
        ship.flex.stretchWidth = ship.flex.stretchHeight = true;
        ship.flex.keepAspect = keep;
        ship.xscale = ship.yscale = 1;
        UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
        auto* drawn = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, ship.roomElementId));
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(std::isfinite(drawn->m_imageScaleX) && std::isfinite(drawn->m_imageScaleY));
    }
    sprite->i_width = width;
    sprite->i_height = height;
    EndRoom(room);
}

// The debugger's table of UI-layer instance creation code: one record for the HUD's
// instance element once it has creation code and an object, none without either.
TEST_F(UILayerRooms, DebuggerTableOfInstanceCreationCode)
{
    const uint32_t hud = ReadU32(image.data() + 20);
    const uint32_t instance = ReadU32(image.data() + hud + 12 + 8);
    const std::vector<uint8_t> plain = image;
    struct Row {
        const char* what;
        int32_t code, object;
        uint32_t records;
    } rows[] = {{"no creation code", -1, 0, 0}, {"code 7, object 0", 7, 0, 1}, {"code 7, no object", 7, -1, 0}};
    for (const Row& r : rows) {
        image = plain;
        std::memcpy(&image[instance + 12 + 16], &r.code, 4);
        std::memcpy(&image[instance + 12 + 8], &r.object, 4);
        g_pWADBaseAddress = image.data();
        Load();
        IBuffer buffer(64, eBuffer_Format_Grow, 1);
        UILayers_WriteInstCreationCodeDebugData(&buffer, 0);
        const uint8_t* b = buffer.m_pData;
        EXPECT_EQ(ReadU32(b), r.records) << r.what;
        if (r.records == 1) {
            EXPECT_EQ(ReadU32(b + 4), 7u);
            uint64_t address;
            std::memcpy(&address, b + 8, 8);
            EXPECT_EQ(address, 0u);  // compiled code has no bytecode
            EXPECT_EQ(ReadU32(b + 16), 7u);
            EXPECT_STREQ(reinterpret_cast<const char*>(b + 20), "<null>");
            EXPECT_EQ(ReadU32(b + 27), 0u);
            EXPECT_EQ(buffer.m_Tell, 31);
        } else {
            EXPECT_EQ(buffer.m_Tell, 4) << r.what;
        }
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
    }
    // Code with bytecode: the address is its bytecode buffer's, the value the game
    // structure gives the same code, not the address of the buffer's holder.
    {
        image = plain;
        const int32_t code = 7;
        std::memcpy(&image[instance + 12 + 16], &code, 4);
        g_pWADBaseAddress = image.data();
        Load();
        const auto made = g_UILayerCreationEntries.find(instance);
        ASSERT_NE(made, g_UILayerCreationEntries.end());
        CCode* entry = Code_GetEntry(made->second);
        ASSERT_NE(entry, nullptr);
        uint8_t words[8] = {};
        VMBuffer vm;
        vm.m_pBuffer = words;
        VMBuffer* const saved = entry->i_pVM;
        entry->i_pVM = &vm;
        IBuffer buffer(64, eBuffer_Format_Grow, 1);
        UILayers_WriteInstCreationCodeDebugData(&buffer, 0);
        entry->i_pVM = saved;
        vm.m_pBuffer = nullptr;
        ASSERT_EQ(ReadU32(buffer.m_pData), 1u);
        uint64_t address;
        std::memcpy(&address, buffer.m_pData + 8, 8);
        EXPECT_EQ(address, uint64_t(reinterpret_cast<uintptr_t>(words)));
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
    }
    // The names: entry (first + k) of the debug file's instance-name table, "<null>"
    // past its end. The table holds offsets of words that hold the names' offsets.
    image = plain;
    const int32_t code = 7;
    std::memcpy(&image[instance + 12 + 16], &code, 4);
    g_pWADBaseAddress = image.data();
    Load();
    std::vector<uint8_t> debug(40, 0);
    const uint32_t words[] = {20, 28};
    std::memcpy(&debug[8], &words[0], 4);
    std::memcpy(&debug[12], &words[1], 4);
    std::memcpy(&debug[20], "inst_a", 7);
    std::memcpy(&debug[28], "inst_b", 7);
    uint32_t table[] = {8, 12};
    uint8_t* const savedBase = g_pDEBUGBaseAddress;
    const uint32_t savedSize = g_nDEBUGSize;
    uint32_t* const savedNames = g_pDebugInstNames;
    const int32_t savedCount = g_nDebugInstNames;
    g_pDEBUGBaseAddress = debug.data();
    g_nDEBUGSize = uint32_t(debug.size());
    g_pDebugInstNames = table;
    g_nDebugInstNames = 2;
    for (const auto& [first, name] : std::vector<std::pair<int32_t, std::string>>{{0, "inst_a"}, {1, "inst_b"}, {2, "<null>"}}) {
        IBuffer buffer(64, eBuffer_Format_Grow, 1);
        UILayers_WriteInstCreationCodeDebugData(&buffer, first);
        ASSERT_EQ(ReadU32(buffer.m_pData), 1u);
        EXPECT_EQ(ReadU32(buffer.m_pData + 16), name.size() + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.m_pData + 20)), name) << first;
    }
    g_pDEBUGBaseAddress = savedBase;
    g_nDEBUGSize = savedSize;
    g_pDebugInstNames = savedNames;
    g_nDebugInstNames = savedCount;
    UILayers_Destroy();
    g_UILayerChunk = GameDataChunk();

    // A root that is no longer a layer (the image damaged after the load): the walk
    // leaves it out and the debugger still gets a table, of no records.
    image = plain;
    std::memcpy(&image[instance + 12 + 16], &code, 4);
    g_pWADBaseAddress = image.data();
    Load();
    const uint32_t panel = 1;
    std::memcpy(&image[hud], &panel, 4);
    {
        IBuffer buffer(64, eBuffer_Format_Grow, 1);
        UILayers_WriteInstCreationCodeDebugData(&buffer, 0);
        EXPECT_EQ(ReadU32(buffer.m_pData), 0u);
        EXPECT_EQ(buffer.m_Tell, 4);
    }
    UILayers_Destroy();
    g_UILayerChunk = GameDataChunk();

    // Without a chunk: a count of 0.
    IBuffer empty(16, eBuffer_Format_Grow, 1);
    UILayers_WriteInstCreationCodeDebugData(&empty, 0);
    EXPECT_EQ(ReadU32(empty.m_pData), 0u);
    EXPECT_EQ(empty.m_Tell, 4);
}

// A view-space layer's first pass fills the first visible view's port, or the room.
// Made elements start from their records: an instance element of a physics object
// gets its body in the room's world, and a sprite element that plays its sprite's
// sequence starts that sequence at its image index.
TEST_F(UILayerRooms, MadeElementsStartFromTheirRecords)
{
    CObjectTW* badge = objects.Object(0);
    badge->m_physicsObject = true;
    badge->m_physicsShape = PHYSICS_SHAPE_BOX;
    badge->m_SpriteIndex = 0;
    badge->m_physicsVertexCount = 4;
    MemoryManager::Free(badge->m_pPhysicsVertices);
    badge->m_pPhysicsVertices =
        static_cast<CPhysicsPoint*>(MemoryManager::Alloc(sizeof(CPhysicsPoint) * 4, __FILE__, __LINE__, false));
    const CPhysicsPoint box[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    std::copy(box, box + 4, badge->m_pPhysicsVertices);
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    Run_Room = room;
    Load();
    UILayers_Create();
    const CInstance* instance = CInstance::Find(HudInstance().madeInstance);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->m_pPhysicsObject != nullptr &&
                instance->m_pPhysicsObject->m_pBody->GetWorld() == room->m_pPhysicsWorld->GetWorld());

    RValue description;
    SetUndefined(&description);
    ASSERT_TRUE(JsonParse(&description, R"({"layerElements":[{"type":"Sprite","spriteIndex":0,"spriteImageIndex":2}]})"));
    YGNodeRef extra = FLEXPANEL_Create_Node(nullptr);
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(extra, &description));
    FREE_RValue(&description);
    YGNodeRef root = g_UILayers[0]->get_flexpanel_node();
    YGNodeInsertChild(root, extra, YGNodeGetChildCount(root));
    UILayers_ChildInserted(root, extra);
    auto* panel = FLEXPANEL_Get_UILayer_Container(extra);
    ASSERT_NE(panel, nullptr);
    auto* sprite = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, panel->elements()[0].roomElementId));
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->m_imageIndex, 2);
    EXPECT_FLOAT_EQ(sprite->m_sequencePos, 2);

    EndRoom(room);
}

// Elements that already have room elements on another layer are moved to the layer
// given, and nothing new is made: each then sits in that layer's list alone.
TEST_F(UILayerRooms, MadeElementsMoveToAnotherLayerOnce)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    CLayer* hud = RoomLayer("HUD");
    ASSERT_NE(hud, nullptr);
    const int32_t before = hud->m_elements.m_Count;
    ASSERT_GT(before, 0);
    const int32_t maxId = room_maxid;
    CLayer* other = CLayerManager::AddLayer(room, 50, "Other");
    g_UILayers[0]->create_elements(other, false);
    EXPECT_EQ(room_maxid, maxId);
    const auto holds = [](CLayer* layer, const CLayerElementBase* element) {
        int n = 0, steps = 0;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr && steps < 1000; e = e->m_pNext, ++steps)
            n += e == element;
        return n;
    };
    int moved = 0;
    for (const UILayerElement& e : g_UILayers[0]->elements()) {
        if (e.roomElementId < 0) continue;
        CLayerElementBase* element = CLayerManager::GetElementFromID(room, e.roomElementId);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->m_pLayer, other);
        EXPECT_EQ(holds(other, element), 1);
        EXPECT_EQ(holds(hud, element), 0);
        ++moved;
    }
    ASSERT_GT(moved, 0);
    // The panels' elements go too: the layer's whole tree shares one room layer.
    EXPECT_EQ(hud->m_elements.m_pFirst, nullptr);
    EXPECT_EQ(hud->m_elements.m_Count, 0);
    EXPECT_EQ(other->m_elements.m_Count, before);
    EndRoom(room);
    Take();
}

// A layer hidden in the chunk gets a hidden room layer, and its instance elements'
// instances start deactivated; making the layers a second time makes nothing.
TEST_F(UILayerRooms, AHiddenLayersInstancesStartDeactivatedAndASecondCreateMakesNothing)
{
    const uint32_t hud = ReadU32(image.data() + 20);
    const uint32_t hudData = ReadU32(image.data() + hud + 4);
    std::memset(&image[hudData + 8], 0, 4);      // the HUD's visible flag
    CRoom* room = RunRoom();
    UILayers_Create();
    CLayer* layer = RoomLayer("HUD");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->m_visible);
    CInstance* badge = CInstance::Find(HudInstance().madeInstance);
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    const int32_t maxId = room_maxid, elements = layer->m_elements.m_Count;
    UILayers_Create();
    EXPECT_EQ(room_maxid, maxId);
    EXPECT_EQ(layer->m_elements.m_Count, elements);
    EndRoom(room);
    Take();
}

// An instance element's id: a negative one takes the next room id; a fixed one is
// kept, unless an instance already holds it (two instances of one id would make each
// lookup find either); an element of an object that does not exist makes no instance.
TEST_F(UILayerRooms, InstanceElementIds)
{
    const struct {
        const char* what;
        int32_t fixed;
        bool held;                                // an instance holds the next room id first
        int32_t object;
        int32_t want, maxAfter;                   // want -1: no instance
    } cases[] = {
        {"negative", -1, false, 0, 100001, 100001},
        {"fixed and free", 100050, false, 0, 100050, 100050},
        {"fixed below the count", 100000, false, 0, 100000, 100000},
        {"fixed and held", 100001, true, 0, 100002, 100002},
        {"no such object", -1, false, 7, -1, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        room_maxid = 100000;
        auto* room = new CRoom();
        room->m_width = 320;
        room->m_height = 224;
        Run_Room = room;
        if (c.held) room->AddInstance(CInstance::Alloc(0, 0, ++room_maxid, 0, true));
        Load();
        UILayerElement& e = g_UILayers[0]->elements()[0];
        e.instanceId = c.fixed;
        e.asset = c.object;
        UILayers_Create();
        EXPECT_EQ(e.madeInstance, c.want);
        EXPECT_EQ(room_maxid, c.maxAfter);
        if (c.want < 0) {
            EXPECT_EQ(e.roomElementId, -1);
        } else {
            ASSERT_NE(CInstance::Find(c.want), nullptr);
            EXPECT_EQ(CInstance::Find(c.want)->m_nLayerID, RoomLayer("HUD")->m_id);
        }
        EndRoom(room);
        Take();
    }
}

// The game's end deletes the UI layers last first, and each layer's elements last
// first: instances whose room layers the running room does not hold (so that removing
// the room layers took none of them) are destroyed with their elements in that order.
TEST_F(UILayerRooms, TheGamesEndDeletesLayersAndElementsLastFirst)
{
    CRoom* room = RunRoom();
    tw::uilayer::UILayerInstance::CreationParameters tag;
    tag.objectIndex = 1;
    for (int layer : {0, 0, 1}) g_UILayers[size_t(layer)]->elements().push_back(std::make_unique<tw::uilayer::UILayerInstance>(tag));
    UILayers_Create();
    std::vector<std::string> want;
    for (const UILayerElement* e : {&g_UILayers[1]->elements().back(), &g_UILayers[0]->elements()[2],
                                    &g_UILayers[0]->elements()[1]}) {
        ASSERT_GE(e->madeInstance, 0);
        want.push_back("#" + std::to_string(e->madeInstance) + " 1/0");
    }
    Take();
    CRoom elsewhere;
    Run_Room = &elsewhere;
    UILayers_Destroy();
    EXPECT_EQ(Take(), want);
    Run_Room = room;
    room->RemoveMarked(true);
    room->ClearAllInstances(false);
    Run_Room = nullptr;
    delete room;
}

// Only a script's insertion makes an instance with its events at once, and a script's
// element carries no code: an element with code there is a broken invariant.
TEST_F(UILayerRooms, ElementsWithCodeMadeWithTheirEventsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRoom* room = RunRoom();
    CLayer* layer = CLayerManager::AddLayer(room, 50, "extra");
    g_fQFC = true;
    tw::uilayer::UILayerInstance::CreationParameters badge;
    badge.objectIndex = 0;
    badge.preCreateCode = Code_CreateEntry(0, false);
    badge.creationCode = Code_CreateEntry(0, false);
    ASSERT_NE(Code_GetEntry(badge.preCreateCode), nullptr);
    ASSERT_NE(Code_GetEntry(badge.creationCode), nullptr);
    const struct {
        bool preCreate;
        const char* text;
    } cases[] = {{true, "Assertion failed: pI->GetPreCreateCode\\(\\) == NULL"},
                 {false, "Assertion failed: pI->GetInitCode\\(\\) == NULL"}};
    for (const auto& c : cases) {
        tw::uilayer::UILayerInstance::CreationParameters withCode = badge;
        if (!c.preCreate) withCode.preCreateCode = -1;
        tw::uilayer::UILayerInstance e(withCode);
        EXPECT_DEATH(
            {
                // The debug console writes to the standard output; the test reads the error stream.
                SetConsoleOutputHook(nullptr);
                g_fInhibitDefaultOutput = false;
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                e.create_element(layer, true);
            },
            c.text);
    }
    UILayers_Destroy();
    room->ClearAllInstances(false);
    Run_Room = nullptr;
    delete room;
}

// A UI element's room element is of its own kind and an instance element holds its
// instance: placing or measuring over anything else stops the program.
TEST_F(UILayerRooms, ARoomElementOfTheWrongKindStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    CLayer* layer = CLayerManager::AddLayer(room, 50, "extra");
    auto* sprite = CLayerManager::GetNewSpriteElement();
    sprite->m_spriteIndex = 0;
    const int32_t spriteId = CLayerManager::AddNewElement(room, layer, sprite, false);
    const int32_t emptyId = CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewInstanceElement(), false);
    tw::uilayer::UILayerInstance instance({});
    tw::uilayer::UILayerSequenceGraphic sequence({});
    tw::uilayer::UILayerSpriteGraphic spriteItem({});
    tw::uilayer::UILayerTextItem text({});
    const struct {
        UILayerElement* element;
        int32_t roomElement;
        bool measure;  // the text's base size instead of placing
        const char* message;
    } cases[] = {
        {&instance, spriteId, false, "Assertion failed: element->m_type == eLayerElementType_Instance"},
        {&instance, emptyId, false, "Assertion failed: instance != NULL"},
        {&sequence, spriteId, false, "Assertion failed: element->m_type == eLayerElementType_Sequence"},
        {&spriteItem, emptyId, false, "Assertion failed: element->m_type == eLayerElementType_Sprite"},
        {&text, spriteId, false, "Assertion failed: element->m_type == eLayerElementType_Text"},
        {&text, spriteId, true, "Assertion failed: element->m_type == eLayerElementType_Text"},
    };
    const tagQFRECT box{0, 0, 99, 49};
    for (const auto& c : cases) {
        c.element->roomElementId = c.roomElement;
        EXPECT_DEATH(
            {
                // The debug console writes to the standard output; the test reads the error stream.
                SetConsoleOutputHook(nullptr);
                g_fInhibitDefaultOutput = false;
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                if (c.measure) c.element->calc_base_text_size(100);
                else c.element->position(box, box, false);
            },
            c.message);
    }
    Run_Room = nullptr;
    delete room;
}

TEST_F(UILayerRooms, InitialViewRectangle)
{
    CRoom room;
    room.m_width = 320;
    room.m_height = 224;
    Run_Room = &room;
    struct Row {
        const char* what;
        bool views;
        int visible;  // the visible view, -1 none
        float w, h;
    } rows[] = {
        {"no views", false, 1, 320, 224},
        {"views, none visible", true, -1, 320, 224},
        {"the second view visible", true, 1, 200, 100},
    };
    for (const Row& r : rows) {
        room.m_enableViews = r.views;
        for (int v = 0; v < 2; ++v) {
            room.m_Views[v].m_visible = v == r.visible;
            room.m_Views[v].m_portW = v == 0 ? 640 : 200;
            room.m_Views[v].m_portH = 100;
        }
        const tagQFRECT rect = UILayers_Calculate_Initial_View_Rect();
        EXPECT_EQ(rect.left, 0) << r.what;
        EXPECT_EQ(rect.top, 0) << r.what;
        EXPECT_EQ(rect.right, r.w) << r.what;
        EXPECT_EQ(rect.bottom, r.h) << r.what;
    }
    Run_Room = nullptr;
}

// A GUI-space layer's first pass is over the GUI rectangle; every pass adds the GUI
// offsets of the maximise mode to the layer's own, in both spaces.
TEST_F(UILayerRooms, GuiLayersFillTheGuiRectangleAndMoveByTheGuiOffsets)
{
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    const int32_t saved[] = {g_DeviceWidth, g_DeviceHeight, g_GUI_Width, g_GUI_Height};
    g_DeviceWidth = g_GUI_Width = 400;
    g_DeviceHeight = g_GUI_Height = 300;
    const tagQFRECT gui = Calc_GUI_Matrices_And_Rect(nullptr, nullptr);
    ASSERT_EQ(gui.right - gui.left, 400);
    Load();
    UILayers_Create();
    CInstance* badge = CInstance::Find(HudInstance().madeInstance);
    ASSERT_NE(badge, nullptr);
    // Anchored at the bottom right of the layer's box, plus its offsets (4, 6).
    EXPECT_FLOAT_EQ(badge->i_x, gui.left + 399 + 4);
    EXPECT_FLOAT_EQ(badge->i_y, gui.top + 299 + 6);
    g_DeviceWidth = saved[0];
    g_DeviceHeight = saved[1];
    g_GUI_Width = saved[2];
    g_GUI_Height = saved[3];

    RoomLayer("World")->m_visible = true;
    auto* sprite = static_cast<CLayerSpriteElement*>(
        CLayerManager::GetElementFromID(room, g_UILayers[1]->elements()[0].roomElementId));
    ASSERT_NE(sprite, nullptr);
    const tagQFRECT rect{0, 0, 320, 224};
    struct Row {
        float guiX, guiY, layerX;
        float dx, dy;
    } rows[] = {
        {kGUIOffsetUnset, kGUIOffsetUnset, 0, 0, 0},
        {kGUIOffsetUnset, kGUIOffsetUnset, 5, 5, 0},
        {10, kGUIOffsetUnset, 5, 15, 0},
        {10, 7, 5, 15, 7},
    };
    UILayers_Layout(rect, LAYER_TYPE_UI_FLEX);
    UILayers_Layout(rect, LAYER_TYPE_UI);
    const float badgeX = badge->i_x, badgeY = badge->i_y, spriteX = sprite->m_x, spriteY = sprite->m_y;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dx);
        g_GUI_Xoffset = r.guiX;
        g_GUI_Yoffset = r.guiY;
        for (auto& layer : g_UILayers) layer->set_xoffset(r.layerX);
        UILayers_Layout(rect, LAYER_TYPE_UI_FLEX);
        UILayers_Layout(rect, LAYER_TYPE_UI);
        EXPECT_FLOAT_EQ(badge->i_x, badgeX + r.dx);
        EXPECT_FLOAT_EQ(badge->i_y, badgeY + r.dy);
        EXPECT_FLOAT_EQ(sprite->m_x, spriteX + r.dx);
        EXPECT_FLOAT_EQ(sprite->m_y, spriteY + r.dy);
    }
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;

    EndRoom(room);
}

// Before the display has a size a GUI-space layer's first pass is over the room's
// rectangle: the GUI transform would divide by a zero scale.
TEST_F(UILayerRooms, BeforeTheDisplayHasASizeGuiLayersFillTheRoom)
{
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    const int32_t saved[] = {g_DeviceWidth, g_DeviceHeight};
    g_DeviceWidth = g_DeviceHeight = 0;
    Load();
    UILayers_Create();
    g_DeviceWidth = saved[0];
    g_DeviceHeight = saved[1];
    CInstance* badge = CInstance::Find(HudInstance().madeInstance);
    ASSERT_NE(badge, nullptr);
    // Anchored at the bottom right of the room, plus its offsets (4, 6).
    EXPECT_FLOAT_EQ(badge->i_x, 319 + 4);
    EXPECT_FLOAT_EQ(badge->i_y, 223 + 6);
    EndRoom(room);
}

// A UI layer turned visible is laid out over its space's rectangle, whatever pass came
// last: the GUI rectangle for the HUD (its badge at the bottom right, plus offsets 4, 6),
// the first visible view's (here the room) for the world.
TEST_F(UILayerRooms, ShowingALayerLaysItOutOverItsSpace)
{
    auto* room = new CRoom();
    room->m_width = 320;
    room->m_height = 224;
    Run_Room = room;
    const int32_t saved[] = {g_DeviceWidth, g_DeviceHeight, g_GUI_Width, g_GUI_Height};
    g_DeviceWidth = g_GUI_Width = 400;
    g_DeviceHeight = g_GUI_Height = 300;
    const tagQFRECT gui = Calc_GUI_Matrices_And_Rect(nullptr, nullptr);
    Load();
    UILayers_Create();
    RoomLayer("World")->m_visible = true;
    auto* sprite = static_cast<CLayerSpriteElement*>(
        CLayerManager::GetElementFromID(room, g_UILayers[1]->elements()[0].roomElementId));
    ASSERT_NE(sprite, nullptr);
    UILayers_Layout(UILayers_Calculate_Initial_View_Rect(), LAYER_TYPE_UI);
    const float worldX = sprite->m_x, worldY = sprite->m_y;
    const tagQFRECT small{0, 0, 100, 80};
    UILayers_Layout(small, LAYER_TYPE_UI_FLEX);
    UILayers_Layout(small, LAYER_TYPE_UI);
    CInstance* badge = CInstance::Find(HudInstance().madeInstance);
    ASSERT_NE(badge, nullptr);
    ASSERT_FLOAT_EQ(badge->i_x, 99 + 4);
    const auto setVisible = [](CLayer* layer, bool visible) {
        RValue args[2];
        SetReal(&args[0], layer->m_id);
        SetReal(&args[1], visible);
        RValue r;
        SetUndefined(&r);
        F_LayerSetVisible(r, nullptr, nullptr, 2, args);
    };
    for (CLayer* layer : {g_UILayers[0]->get_layer(), g_UILayers[1]->get_layer()}) {
        setVisible(layer, false);
        setVisible(layer, true);
    }
    EXPECT_FLOAT_EQ(badge->i_x, gui.left + 399 + 4);
    EXPECT_FLOAT_EQ(badge->i_y, gui.top + 299 + 6);
    EXPECT_FLOAT_EQ(sprite->m_x, worldX);
    EXPECT_FLOAT_EQ(sprite->m_y, worldY);
    g_DeviceWidth = saved[0];
    g_DeviceHeight = saved[1];
    g_GUI_Width = saved[2];
    g_GUI_Height = saved[3];

    EndRoom(room);
}

// Only a layer's root is kept from scripts: it cannot be deleted nor put under
// another node (whose recursive delete would free it under the layer). A panel read
// from the file goes when its node is deleted, with its room elements.
TEST_F(UILayerRooms, ScriptsDeletePanelsButNeverALayersRoot)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    ErrorCapture errors;
    const QFRValue root = V(FLEXPANEL_Handle(g_UILayers[0]->get_flexpanel_node()));
    const QFRValue other = V(FLEXPANEL_Handle(g_UILayers[1]->get_flexpanel_node()));
    const QFRValue holder = Call("flexpanel_create_node", {});
    EXPECT_NE(errors.During([&] { Call("flexpanel_node_insert_child", {holder, root, R(0)}); })
                  .find("The root node of a UI layer cannot be inserted into another flexpanel node"),
              std::string::npos);
    EXPECT_NE(errors.During([&] { Call("flexpanel_node_insert_child", {other, root, R(0)}); })
                  .find("The root node of a UI layer cannot be inserted into another flexpanel node"),
              std::string::npos);
    EXPECT_EQ(YGNodeGetParent(g_UILayers[0]->get_flexpanel_node()), nullptr);
    Call("flexpanel_delete_node", {holder, QFRValue(true)});
    EXPECT_NE(errors.During([&] { Call("flexpanel_delete_node", {root}); }).find("The root node of a UI layer cannot be deleted"),
              std::string::npos);

    // The "row" panel and its sprite and text.
    ASSERT_EQ(g_UILayers[0]->children().size(), 1u);
    YGNodeRef row = g_UILayers[0]->children()[0]->get_flexnode();
    const int32_t sprite = g_UILayers[0]->children()[0]->elements()[0].roomElementId;
    ASSERT_NE(CLayerManager::GetElementFromID(room, sprite), nullptr);
    const int32_t index = FLEXPANEL_Get_Index(row);
    EXPECT_EQ(errors.During([&] { Call("flexpanel_delete_node", {V(FLEXPANEL_Handle(row))}); }), "");
    EXPECT_EQ(FLEXPANEL_Node_At(index), nullptr);
    EXPECT_TRUE(g_UILayers[0]->children().empty());
    EXPECT_EQ(CLayerManager::GetElementFromID(room, sprite), nullptr);
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);

    EndRoom(room);
}

// Applying a struct with "layerElements" or "clipContent" to a node that has a panel:
// a script's node takes the new panel in place of its old one; a layer's node keeps the
// layer's panel, which owns the node (deleting it would free the node being set and
// leave the layer's tree pointing at it). The sanitizers see a panel freed twice or lost.
TEST_F(UILayerRooms, ANewPanelReplacesOnlyAScriptNodesPanel)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    ErrorCapture errors;
    QFRValue text = S(R"({"layerElements":[{"type":"Sprite","spriteIndex":0}]})");
    const QFRValue script = Call("flexpanel_create_node", {text});
    YGNodeRef node = FLEXPANEL_Node_At(RefIndex(script));
    ASSERT_NE(node, nullptr);
    const auto* first = static_cast<const UILayerContainer*>(FLEXPANEL_Get_UILayer_Container(node));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->elements().size(), 1u);
    EXPECT_FALSE(first->get_clip_content());
    QFRValue clip = S(R"({"clipContent":true})");
    EXPECT_EQ(errors.During([&] { FLEXPANEL_Handle_Struct(node, &clip); }), "");
    const auto* second = static_cast<const UILayerContainer*>(FLEXPANEL_Get_UILayer_Container(node));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->get_clip_content());
    EXPECT_TRUE(second->elements().empty());

    UILayerFlexPanel* panel = g_UILayers[0]->children()[0];
    YGNodeRef row = panel->get_flexnode();
    const size_t elements = panel->elements().size();
    EXPECT_EQ(errors.During([&] { FLEXPANEL_Handle_Struct(row, &clip); }), "");
    EXPECT_EQ(FLEXPANEL_Get_UILayer_Container(row), static_cast<CUILayerContainer*>(panel));
    EXPECT_EQ(panel->elements().size(), elements);
    ASSERT_EQ(g_UILayers[0]->children().size(), 1u);
    EXPECT_EQ(g_UILayers[0]->children()[0], panel);

    Call("flexpanel_delete_node", {script});
    EndRoom(room);
}

// A position query lays out only a node of a UI layer that was never laid out (with
// its layer, over the rectangle of its draw space); any other node answers with the
// values it has, a changed style waiting for the next layout.
TEST_F(UILayerRooms, PositionQueryLaysOutOnlyANodeNeverLaidOut)
{
    CRoom* room = RunRoom();
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    YGNodeRef row = g_UILayers[0]->children()[0]->get_flexnode();
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(row), 152);  // 50% of the content box (304)
    YGNodeStyleSetWidth(row, 60);
    auto query = [](YGNodeRef node, const char* key) {
        const QFRValue box = Call("flexpanel_node_layout_get_position", {V(FLEXPANEL_Handle(node))});
        return box.pObj->FindOrAllocValue(key)->val;
    };
    EXPECT_EQ(query(row, "width"), 152);
    // A node put into the layer without a layout: the GUI layer over the application
    // surface (no camera), so the row's 60 and the new node's 50%.
    YGNodeRef fresh = FLEXPANEL_Create_Node(nullptr);
    YGNodeStyleSetWidthPercent(fresh, 50);
    YGNodeStyleSetHeight(fresh, 10);
    YGNodeRef root = g_UILayers[0]->get_flexpanel_node();
    YGNodeInsertChild(root, fresh, 0);
    const int32_t savedWidth = g_ApplicationWidth;
    g_ApplicationWidth = 400;
    EXPECT_FLOAT_EQ(float(query(fresh, "width")), (400.0f - 16) / 2);
    g_ApplicationWidth = savedWidth;
    EXPECT_EQ(query(row, "width"), 60);
    // A hidden layer, laid out once already, is left alone by the query as by every
    // pass: a node put into it has no layout until the layer shows again.
    CLayer* shown = g_UILayers[0]->get_layer();
    ASSERT_NE(shown, nullptr);
    shown->m_visible = false;
    YGNodeRef hidden = FLEXPANEL_Create_Node(nullptr);
    YGNodeStyleSetHeight(hidden, 10);
    YGNodeInsertChild(root, hidden, 0);
    EXPECT_TRUE(std::isnan(query(hidden, "width")));
    EXPECT_EQ(query(row, "width"), 60);
    shown->m_visible = true;

    // A script's tree: never laid out gives not-a-number; a change after a calculation
    // waits for the next one.
    YGNodeRef top = FLEXPANEL_Create_Node(nullptr);
    YGNodeRef leaf = FLEXPANEL_Create_Node(nullptr);
    YGNodeInsertChild(top, leaf, 0);
    YGNodeStyleSetHeight(leaf, 10);
    EXPECT_TRUE(std::isnan(query(leaf, "width")));
    Call("flexpanel_calculate_layout", {V(FLEXPANEL_Handle(top)), R(50), R(40), R(1)});
    EXPECT_EQ(query(leaf, "height"), 10);
    YGNodeStyleSetHeight(leaf, 25);
    EXPECT_EQ(query(leaf, "height"), 10);
    Call("flexpanel_calculate_layout", {V(FLEXPANEL_Handle(top)), R(50), R(40), R(1)});
    EXPECT_EQ(query(leaf, "height"), 25);
    EXPECT_EQ(query(leaf, "width"), 50);

    EndRoom(room);
}

}  // namespace
