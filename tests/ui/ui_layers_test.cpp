// UI layers from a "UILR" chunk written by tests/data/ui/make_uilr_fixture.py: the
// layers, their node trees and creation orders, a layout pass placing a stretched
// sprite element where Chromium puts the same image with object-fit: contain, the
// reload at a restart, and damaged chunks refused without harm.
#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <functional>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "builtins/builtin_call.h"
#include "core/game_chunk.h"
#include "core/layer_elements.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "draw/sprite.h"
#include "layers/layer_builtins.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "script/variable_access.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"
#include "ui/ui_layers.h"
#include "support/suite_paths.h"

namespace {

// The designer's values of the HUD's instance, as its pre-create code sets them on self.
std::vector<std::pair<CInstance*, CInstance*>> g_preCreateRuns;
void HudInstancePreCreate(CInstance* self, CInstance* other)
{
    g_preCreateRuns.emplace_back(self, other);
    auto* obj = reinterpret_cast<QFObjectBase*>(self);
    RValue v;
    SetReal(&v, 3);
    Variable_SetValue_Direct(obj, Code_Variable_FindAlloc_Slot_From_Name(obj, "hp"), ARRAY_INDEX_NO_INDEX, &v);
    SetUndefined(&v);
    QFSetString(&v, "scout");
    Variable_SetValue_Direct(obj, Code_Variable_FindAlloc_Slot_From_Name(obj, "callsign"), ARRAY_INDEX_NO_INDEX, &v);
    FREE_RValue(&v);
}

using tw::uilayer::ElementKind;
using tw::uilayer::UILayerElement;

class UILayers : public ::testing::Test {
protected:
    std::vector<uint8_t> image;
    OutputCapture output;

    void SetUp() override
    {
        MakeGlobalRoot();
        std::ifstream in(std::string(TW_TEST_DATA) + "/ui/uilr_fixture.bin", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(image.size(), 64u);
        g_pWADBaseAddress = image.data();
        g_nWADSize = uint32_t(image.size());
        ASSERT_EQ(Sprite_AddEmpty("spr_ship"), 0);
        Sprite_Data(0)->i_width = 32;
        Sprite_Data(0)->i_height = 16;
        GameData_ClearError();
    }
    void TearDown() override
    {
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
        FLEXPANEL_Reset();
        FreeEveryObject();
        FINALIZE_Sprite_Main();
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
    }
    uint32_t Word(uint32_t at) const { return ReadU32(image.data() + at); }
    void Load() { UILayers_Load(image.data() + 16, Word(12), image.data()); }
    // A 320 x 224 room running with the chunk's layers made in it.
    CRoom* EnterRoomWithTheLayers()
    {
        CLayerManager::Init();
        auto* room = new CRoom();
        room->m_width = 320;
        room->m_height = 224;
        Run_Room = room;
        Load();
        UILayers_Create();
        return room;
    }
    static void LeaveRoom(CRoom* room)
    {
        UILayers_Destroy();
        Run_Room = nullptr;
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        delete room;
        CLayerManager::Close();
    }
    static std::vector<int> Orders(const tw::uilayer::UILayerContainer& c)
    {
        std::vector<int> out;
        for (auto* p : c.children())
            for (const UILayerElement& e : p->elements()) out.push_back(e.creationOrder);
        for (const UILayerElement& e : c.elements()) out.push_back(e.creationOrder);
        return out;
    }
};

TEST_F(UILayers, ChunkBecomesLayersAndNodeTrees)
{
    Load();
    ASSERT_EQ(g_UILayers.size(), 2u);  // the root offset of 0 is skipped
    EXPECT_EQ(g_UILayerCount, 2);
    const auto& hud = *g_UILayers[0];
    const auto& world = *g_UILayers[1];
    EXPECT_EQ(hud.get_name(), "HUD");
    EXPECT_EQ(hud.draw_space(), 1);
    EXPECT_EQ(world.get_name(), "World");
    EXPECT_EQ(world.draw_space(), 2);
    EXPECT_NE(OutputCapture::Text().find("Unexpected node type 2 in UILR chunk"), std::string::npos);
    EXPECT_EQ(Orders(hud), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(Orders(world), (std::vector<int>{10, 20, 30}));
    ASSERT_EQ(hud.children().size(), 1u);
    const auto& row = hud.children()[0]->elements();
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].kind, ElementKind::Sprite);
    EXPECT_STREQ(row[0].name, "ship");
    EXPECT_EQ(row[1].kind, ElementKind::Text);
    EXPECT_EQ(row[1].text, "Hello UI");
    EXPECT_TRUE(row[1].wrap);
    EXPECT_EQ(hud.elements()[0].kind, ElementKind::Instance);
    EXPECT_EQ(hud.elements()[0].asset, 0);
    EXPECT_EQ(hud.elements()[0].x, 4);
    EXPECT_EQ(hud.elements()[0].flex.anchor, 8);
    // Each element is the class of its kind; the layer is a root, its panel a child.
    auto ofItsClass = [](const UILayerElement& e) {
        switch (e.kind) {
        case ElementKind::Instance: return dynamic_cast<const tw::uilayer::UILayerInstance*>(&e) != nullptr;
        case ElementKind::Sequence: return dynamic_cast<const tw::uilayer::UILayerSequenceGraphic*>(&e) != nullptr;
        case ElementKind::Sprite: return dynamic_cast<const tw::uilayer::UILayerSpriteGraphic*>(&e) != nullptr;
        case ElementKind::Text: return dynamic_cast<const tw::uilayer::UILayerTextItem*>(&e) != nullptr;
        }
        return false;
    };
    for (const auto* list : {&hud.elements(), &row, &world.elements()})
        for (const UILayerElement& e : *list) EXPECT_TRUE(ofItsClass(e)) << int(e.kind);
    EXPECT_TRUE(static_cast<const tw::uilayer::UILayerRoot&>(hud).is_ui_layer());
    EXPECT_FALSE(static_cast<const tw::uilayer::UILayerChild&>(*hud.children()[0]).is_ui_layer());

    // The layer's node and its struct form, through the script handle.
    RValue handle = UILayers_FlexpanelNodeByName("HUD");
    ASSERT_EQ(handle.Kind(), VALUE_REF);
    EXPECT_EQ(UILayers_FlexpanelNodeByName("hud").Kind(), VALUE_UNDEFINED);  // names match case and all
    RValue described;
    SetUndefined(&described);
    FLEXPANEL_GetStruct(FLEXPANEL_Node_At(RefIndex(handle)), &described);
    json_object* tree = EncodeValue("", &described);
    const std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    json_object_put(tree);
    FREE_RValue(&described);
    json_object* want = json_tokener_parse(R"({"name":"HUD","alignItems":"center","flexDirection":"row","gapColumn":0.0,"gapRow":0.0,)"
                    R"("justifyContent":"center","direction":"ltr","paddingLeft":8.0,"paddingRight":8.0,"paddingBottom":8.0,)"
                    R"("paddingTop":8.0,"nodes":[{"name":"row","gapColumn":0.0,"gapRow":0.0,"direction":"ltr",)"
                    R"("marginLeft":4.0,"width":"50%","height":120.0}]})");
    json_object* got = json_tokener_parse(text.c_str());
    // The elements' struct forms: the layer's instance, the panel's sprite and text.
    json_object* nodes = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(got, "nodes", &nodes));
    json_object* panel = json_object_array_get_idx(nodes, 0);
    for (auto [holder, count] : {std::pair{got, 1u}, std::pair{panel, 2u}}) {
        json_object* elements = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(holder, "layerElements", &elements)) << text;
        EXPECT_EQ(json_object_array_length(elements), count);
        json_object_object_del(holder, "layerElements");
        json_object_object_del(holder, "clipContent");
    }
    EXPECT_TRUE(json_object_equal(got, want)) << text;  // members in any order
    json_object_put(got);
    json_object_put(want);
}

TEST(UILayerFlexValue, SwitchRunsTheHandlerOfTheValuesUnit)
{
    // (unit, value) -> which handler ran and what it got; a unit without one runs nothing.
    const struct {
        uint32_t unit;
        bool withAuto;
        std::string ran;
    } cases[] = {{0, true, "undefined"}, {1, true, "point 7"}, {2, true, "percent 7"}, {3, true, "auto"}, {3, false, ""}};
    for (const auto& c : cases) {
        std::string ran;
        {
            tw::uilayer::FlexValue::Switch sw(tw::uilayer::FlexValue{7, c.unit});
            sw.if_undefined([&] { ran = "undefined"; })
                .if_point([&](float v) { ran = "point " + std::to_string(int(v)); })
                .if_percent([&](float v) { ran = "percent " + std::to_string(int(v)); });
            if (c.withAuto) sw.if_auto([&] { ran = "auto"; });
            EXPECT_EQ(ran, "") << "nothing runs before the statement ends";
        }
        EXPECT_EQ(ran, c.ran) << c.unit;
    }
}

TEST_F(UILayers, CreationOrdersAnchorsAndKeptAspectThroughTheirOperations)
{
    Load();
    ASSERT_GE(g_UILayers.size(), 1u);
    auto& hud = *g_UILayers[0];
    int panels = 0;
    hud.visit_children([&](tw::uilayer::UILayerFlexPanel*) { ++panels; });
    ASSERT_EQ(panels, 1);
    tw::uilayer::UILayerFlexPanel& row = *hud.children()[0];
    EXPECT_EQ(hud.get_max_creation_order(), 30);   // its own instance; the panel's are not counted
    EXPECT_EQ(row.get_max_creation_order(), 20);
    hud.offset_creation_order(-5);                 // panels first, then its own
    EXPECT_EQ(Orders(hud), (std::vector<int>{5, 15, 25}));
    const auto* text = dynamic_cast<const tw::uilayer::UILayerTextItem*>(&row.elements()[1]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_text(), "Hello UI");

    // Anchor points of a box 101 x 10 at the origin, moved by (2, 3).
    const tagQFRECT box{0, 0, 100, 9};
    const struct {
        int anchor;
        float x, y;
    } anchors[] = {{0, 2, 3}, {4, 52.5f, 8}, {8, 102, 12}, {5, 102, 8}};
    for (const auto& a : anchors) {
        tw::uilayer::InstanceFlexProperties flex;
        flex.anchor = a.anchor;
        const tw::uilayer::ElementPoint p = UILayerElement::translate_element_position(box, 2, 3, flex);
        EXPECT_EQ(p.x, a.x) << a.anchor;
        EXPECT_EQ(p.y, a.y) << a.anchor;
    }

    // A 32 x 16 item under a 100 x 100 constraint in a panel of set width: kept aspect
    // gives the height of the constraint's width; without it the size is the item's.
    tw::uilayer::InstanceFlexProperties keep;
    keep.stretchWidth = keep.keepAspect = true;
    const YGSize kept = UILayerElement::stretch_item_size(row.get_flexnode(), 100, 100, keep, YGSize{32, 16});
    EXPECT_EQ(kept.width, 32);
    EXPECT_EQ(kept.height, 50);
    const YGSize plain =
        UILayerElement::stretch_item_size(row.get_flexnode(), 100, 100, tw::uilayer::InstanceFlexProperties{}, YGSize{32, 16});
    EXPECT_EQ(plain.width, 32);
    EXPECT_EQ(plain.height, 16);
    // An item with no width or no height has no aspect to keep: its size stays.
    for (const YGSize flat : {YGSize{0, 16}, YGSize{32, 0}, YGSize{0, 0}}) {
        const YGSize got = UILayerElement::stretch_item_size(row.get_flexnode(), 100, 100, keep, flat);
        EXPECT_EQ(got.width, flat.width) << flat.width << " x " << flat.height;
        EXPECT_EQ(got.height, flat.height) << flat.width << " x " << flat.height;
    }
}

// The sprite lands where Chromium draws the image with object-fit: contain.
TEST_F(UILayers, LayoutPlacesStretchedSpriteLikeObjectFitContain)
{
    Load();
    std::ifstream in(std::string(TW_TEST_DATA) + "/ui/uilr_expected.txt");
    std::string line, word;
    float panel[4] = {}, content[4] = {};
    while (std::getline(in, line)) {
        std::istringstream f(line);
        f >> word;
        float* into = word == "panel" ? panel : word == "content" ? content : nullptr;
        if (into != nullptr) f >> into[0] >> into[1] >> into[2] >> into[3];
    }
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, 4);
    const auto* row = g_UILayers[0]->children()[0];
    const YGNodeRef node = row->get_flexnode();
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(node), panel[0]);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetTop(node), panel[1]);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(node), panel[2]);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(node), panel[3]);
    // Drawn about its centre (16, 8) at the placement with the placement's scale.
    const UILayerElement& ship = row->elements()[0];
    EXPECT_FLOAT_EQ(ship.placed.x - 16 * ship.placed.xscale, content[0]);
    EXPECT_FLOAT_EQ(ship.placed.y - 8 * ship.placed.yscale, content[1]);
    EXPECT_FLOAT_EQ(32 * ship.placed.xscale, content[2]);
    EXPECT_FLOAT_EQ(16 * ship.placed.yscale, content[3]);
    // The layer's offsets move everything.
    g_UILayers[0]->set_xoffset(5);
    UILayer_UpdateLayout(g_UILayers[0].get());
    EXPECT_FLOAT_EQ(row->elements()[0].placed.x - 16 * ship.placed.xscale, content[0] + 5);
    // The instance element sits at the layer box's bottom right plus its offsets.
    const UILayerElement& instance = g_UILayers[0]->elements()[0];
    EXPECT_FLOAT_EQ(instance.placed.x, 5 + 319 + 4);
    EXPECT_FLOAT_EQ(instance.placed.y, 223 + 6);
}

TEST_F(UILayers, ReloadBuildsTheSameLayersAfresh)
{
    Load();
    // The ended game's nodes go with its layers: no handle a script kept reaches them.
    std::vector<int32_t> nodes;
    for (const auto& layer : g_UILayers) {
        nodes.push_back(FLEXPANEL_Get_Index(layer->get_flexpanel_node()));
        for (auto* panel : layer->children()) nodes.push_back(FLEXPANEL_Get_Index(panel->get_flexnode()));
    }
    ASSERT_GT(nodes.size(), g_UILayers.size());
    UILayers_Destroy();
    EXPECT_TRUE(g_UILayers.empty());
    for (const int32_t index : nodes) EXPECT_EQ(FLEXPANEL_Node_At(index), nullptr) << index;
    UILayers_Reload();
    ASSERT_EQ(g_UILayers.size(), 2u);
    EXPECT_EQ(Orders(*g_UILayers[0]), (std::vector<int>{10, 20, 30}));
}

// Damaged chunks: refused naming the chunk, nothing loaded from the damaged layer.
TEST_F(UILayers, DamagedChunksAreRefused)
{
    const uint32_t hud = Word(20), hudData = Word(hud + 4), panel = Word(hud + 12);
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t layers;  // what still loads
    } rows[] = {
        {"count past the chunk", [](std::vector<uint8_t>& b) { b[16] = 200; }, 0},
        {"root outside the file", [](std::vector<uint8_t>& b) { b[20] = 0xF0; b[21] = 0xFF; }, 1},
        {"root that is a panel", [&](std::vector<uint8_t>& b) { b[hud] = 1; }, 1},
        {"panel inside itself", [&](std::vector<uint8_t>& b) { std::memcpy(&b[panel + 12], &panel, 4); }, 1},
        {"layer without a name", [&](std::vector<uint8_t>& b) { std::memset(&b[hudData], 0, 4); }, 1},
        {"unknown draw space", [&](std::vector<uint8_t>& b) { b[hudData + 4] = 3; }, 1},
        {"layer without its record", [&](std::vector<uint8_t>& b) { std::memset(&b[hud + 4], 0, 4); }, 1},
        {"panel without its record", [&](std::vector<uint8_t>& b) { std::memset(&b[panel + 4], 0, 4); }, 1},
        {"child count past the file", [&](std::vector<uint8_t>& b) { b[hud + 10] = 0x7F; }, 1},
        // A node shared by two parents would be built once per parent: a small chunk
        // could make an enormous tree.
        {"panel with two parents", [&](std::vector<uint8_t>& b) { std::memcpy(&b[hud + 16], &panel, 4); }, 1},
        {"layer listed twice", [&](std::vector<uint8_t>& b) { std::memcpy(&b[24], &b[20], 4); }, 2},
    };
    const std::vector<uint8_t> good = image;
    for (const Row& r : rows) {
        image = good;
        r.damage(image);
        g_pWADBaseAddress = image.data();
        GameData_ClearError();
        Load();
        EXPECT_EQ(g_UILayers.size(), r.layers) << r.what;
        if (r.layers < 2) {
            EXPECT_NE(std::string(GameData_LastError()).find("UILR"), std::string::npos) << r.what;
        }
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
    }
}

// A chunk's instance element keeps its variables in its pre-create code: describing
// the element runs that code on the description's "instanceVariables" struct, once
// per description and with the struct as self and other. Without pre-create code
// the struct is empty.
TEST_F(UILayers, ChunkInstanceDescribesTheVariablesItsPreCreateCodeSets)
{
    CodeStateScope codeState;
    CompiledTable table({CodeEntry("tws_Object_obj_scout_PreCreate_0", HudInstancePreCreate)});
    // The HUD's third child is the instance element; its record's pre-create code index
    // lies 44 bytes into the record, after the 12-byte node header.
    const uint32_t instance = Word(Word(20) + 20);
    ASSERT_EQ(Word(instance), 3u) << "not the instance element";
    const std::vector<uint8_t> good = image;
    struct Case {
        const char* what;
        uint32_t preCreate;                       // compiled-code index, or none
        const char* variables;                    // the description's instanceVariables, as JSON
        size_t runs;
    };
    const Case cases[] = {
        {"pre-create code", 0, R"({"hp":3.0,"callsign":"scout"})", 1},
        {"no pre-create code", 0xFFFFFFFFu, "{}", 0},
    };
    for (const Case& c : cases) {
        image = good;
        std::memcpy(&image[instance + 12 + 44], &c.preCreate, 4);
        g_pWADBaseAddress = image.data();
        g_preCreateRuns.clear();
        Load();
        ASSERT_EQ(g_UILayers.size(), 2u) << c.what;
        const UILayerElement& element = g_UILayers[0]->elements()[0];
        ASSERT_EQ(element.kind, ElementKind::Instance) << c.what;
        EXPECT_EQ(element.variables, nullptr) << c.what;
        RValue described;
        SetUndefined(&described);
        element.serialise(&described);
        json_object* tree = EncodeValue("", &described);
        json_object* vars = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(tree, "instanceVariables", &vars)) << c.what;
        json_object* want = json_tokener_parse(c.variables);
        EXPECT_TRUE(json_object_equal(vars, want))
            << c.what << ": " << json_object_to_json_string_ext(vars, JSON_C_TO_STRING_PLAIN);
        json_object_put(want);
        json_object_put(tree);
        ASSERT_EQ(g_preCreateRuns.size(), c.runs) << c.what;
        for (const auto& [self, other] : g_preCreateRuns) {
            const RValue* held = described.pObj->FindValue("instanceVariables");
            ASSERT_NE(held, nullptr) << c.what;
            EXPECT_EQ(reinterpret_cast<QFObjectBase*>(self), held->pObj) << c.what;
            EXPECT_EQ(self, other) << c.what;
        }
        FREE_RValue(&described);
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
    }
}

// The layers become room layers of their kinds with their sprites as room elements,
// which the passes of their kind move and scale.
TEST_F(UILayers, RoomLayersOfKindsFourAndTwoCarryTheSprites)
{
    CRoom* room = EnterRoomWithTheLayers();
    CLayer* hud = CLayerManager::GetLayerFromName(room, "HUD");
    CLayer* world = CLayerManager::GetLayerFromName(room, "World");
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(hud->m_type, LAYER_TYPE_UI_FLEX);
    EXPECT_EQ(world->m_type, LAYER_TYPE_UI);
    EXPECT_EQ(g_UILayers[0]->get_layer(), hud);
    const UILayerElement& ship = g_UILayers[0]->children()[0]->elements()[0];
    auto* element = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, ship.roomElementId));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_order, 10);
    EXPECT_FLOAT_EQ(element->m_imageScaleX, 4.75f);
    EXPECT_FLOAT_EQ(element->m_x, 162);
    EXPECT_FLOAT_EQ(element->m_y, 112);
    // The same through the layer built-ins, and the layer's offset moving the sprite.
    auto call = [](void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args) {
        RValue r;
        SetUndefined(&r);
        f(r, nullptr, nullptr, int(args.size()), args.data());
        return r.val;
    };
    RValue id;
    SetReal(&id, ship.roomElementId);
    EXPECT_FLOAT_EQ(call(F_LayerSpriteGetX, {id}), 162);
    EXPECT_FLOAT_EQ(call(F_LayerSpriteGetY, {id}), 112);
    EXPECT_FLOAT_EQ(call(F_LayerSpriteGetXScale, {id}), 4.75);
    EXPECT_FLOAT_EQ(call(F_LayerSpriteGetYScale, {id}), 4.75);
    RValue name;
    SetUndefined(&name);
    QFSetString(&name, "HUD");
    RValue five;
    SetReal(&five, 5);
    call(F_LayerX, {name, five});
    EXPECT_FLOAT_EQ(call(F_LayerGetX, {name}), 5);
    EXPECT_FLOAT_EQ(hud->m_xoffset, 0);  // the UI layer's offset, not the room layer's
    EXPECT_FLOAT_EQ(call(F_LayerSpriteGetX, {id}), 167);
    call(F_LayerX, {name, RValue{{0.0}, 0, VALUE_REAL}});
    FREE_RValue(&name);
    // A view pass leaves the GUI layer alone; a hidden layer keeps its first placement.
    UILayers_Layout(tagQFRECT{0, 0, 100, 100}, 2);
    EXPECT_FLOAT_EQ(element->m_x, 162);
    hud->m_visible = false;
    UILayers_Layout(tagQFRECT{0, 0, 100, 100}, 4);
    EXPECT_FLOAT_EQ(element->m_x, 162);
    hud->m_visible = true;
    UILayers_Layout(tagQFRECT{0, 0, 100, 100}, 4);
    EXPECT_NE(element->m_x, 162);
    // A panel a script makes with a sprite element joins the layer's room layer.
    RValue description;
    SetUndefined(&description);
    ASSERT_TRUE(JsonParse(&description, R"({"width":40,"height":20,"positionType":"absolute","left":10,"top":10,)"
                                        R"("layerElements":[{"type":"Sprite","spriteIndex":0,"flexStretchWidth":true}]})"));
    YGNodeRef extra = FLEXPANEL_Create_Node(nullptr);
    FLEXPANEL_Init_From_Struct(extra, &description);
    FREE_RValue(&description);
    YGNodeRef root = g_UILayers[0]->get_flexpanel_node();
    YGNodeInsertChild(root, extra, YGNodeGetChildCount(root));
    UILayers_ChildInserted(root, extra);
    const auto* made = FLEXPANEL_Get_UILayer_Container(extra);
    ASSERT_NE(made, nullptr);
    auto* added = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, made->elements()[0].roomElementId));
    ASSERT_NE(added, nullptr);
    // One below the layer's own instance element (order 30).
    EXPECT_EQ(made->elements()[0].creationOrder, 29);
    EXPECT_EQ(added->m_order, 29);
    EXPECT_FLOAT_EQ(added->m_x, 10);
    EXPECT_FLOAT_EQ(added->m_imageScaleX, 40.0f / 32);
    // Deleting the node takes its room element along.
    const int32_t addedId = made->elements()[0].roomElementId;
    FLEXPANEL_Delete_Node(extra, true);
    EXPECT_EQ(CLayerManager::GetElementFromID(room, addedId), nullptr);
    // Three world sprites, each with its own x offset, all in the layer's top left.
    int count = 0;
    for (CLayerElementBase* e = world->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) ++count;
    EXPECT_EQ(count, 3);
    LeaveRoom(room);
}

// A layout pass sets a sprite element's scale only when the element stretches: a
// script's scale of an unstretched sprite survives every later pass, a stretched
// one is fitted to its box again, by the sprite the script gave it.
TEST_F(UILayers, LayoutRescalesOnlyStretchedSprites)
{
    ASSERT_EQ(Sprite_AddEmpty("spr_wide"), 1);
    Sprite_Data(1)->i_width = 64;
    Sprite_Data(1)->i_height = 16;
    CRoom* room = EnterRoomWithTheLayers();
    CLayerManager::GetLayerFromName(room, "World")->m_visible = true;  // hidden in the chunk
    const UILayerElement* ship = &g_UILayers[0]->children()[0]->elements()[0];  // stretched, aspect kept, in 152 x 120
    const UILayerElement* world = &g_UILayers[1]->elements()[0];
    const struct {
        const UILayerElement* element;
        int mode;
        void (*setter)(RValue&, CInstance*, CInstance*, int, RValue*);
        double value;
        float after;  // the x scale after the setter and one more pass
    } cases[] = {
        {ship, 4, F_LayerSpriteXScale, 3, 4.75f},        // fitted again
        {world, 2, F_LayerSpriteXScale, 3, 3.0f},        // kept
        {ship, 4, F_LayerSpriteChange, 1, 152.0f / 64},  // fitted by the new sprite's size
    };
    for (const auto& c : cases) {
        RValue args[2];
        SetReal(&args[0], c.element->roomElementId);
        SetReal(&args[1], c.value);
        RValue r;
        SetUndefined(&r);
        c.setter(r, nullptr, nullptr, 2, args);
        UILayers_Layout(c.mode == 4 ? tagQFRECT{0, 0, 320, 224} : UILayers_Calculate_Initial_View_Rect(), c.mode);
        auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(room, c.element->roomElementId));
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->m_imageScaleX, c.after) << c.element->roomElementId << " " << c.value;
    }
    LeaveRoom(room);
}

// A measure function in a layer's tree that moves a layer (which lays it out again) runs
// inside that layer's layout: the second layout would run over the one walking the nodes.
// The move is kept and laid out at the layer's next pass.
int g_measureRuns = 0;
void F_TestMeasureMovesTheLayer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++g_measureRuns;
    QFRValue args[2] = {S("HUD"), R(g_measureRuns)};
    F_LayerX(result, nullptr, nullptr, 2, args);
}

TEST_F(UILayers, AMeasureFunctionThatMovesItsLayerDoesNotLayItOutInsideTheLayout)
{
    CRoom* room = EnterRoomWithTheLayers();
    tw::uilayer::UILayer& hud = *g_UILayers[0];
    YGNodeRef row = YGNodeGetChild(hud.get_flexpanel_node(), 0);
    YGNodeStyleSetHeightAuto(row);  // measured, then
    const QFRValue measure = MethodOf("test_measure_moves_the_layer", F_TestMeasureMovesTheLayer, 4);
    FLEXPANEL_SetMeasureFunc(row, &measure);
    g_measureRuns = 0;
    UILayers_Layout(tagQFRECT{0, 0, 320, 224}, LAYER_TYPE_UI_FLEX);
    EXPECT_GT(g_measureRuns, 0);
    EXPECT_FALSE(FLEXPANEL_Measuring());
    EXPECT_EQ(hud.get_xoffset(), float(g_measureRuns));
    FLEXPANEL_SetMeasureFunc(row, nullptr);
    LeaveRoom(room);
}

}  // namespace

namespace {

// A sprite element's natural size is its 32 x 16 sprite's box turned by -angle in single
// precision (a single-precision pi, cos and sin rounded to floats), with angles within
// 1e-5 of 0 left unturned. Expected sizes from Python's math, each operation rounded
// to a float with struct.
TEST_F(UILayers, TurnedSpritesMeasureTheirSinglePrecisionBounds)
{
    const struct {
        float angle, xscale, yscale;
        float w, h;
    } cases[] = {
        {45, 1, 1, 33.52690887451172f, 33.52690887451172f},
        {180, 1, 1, 32.0f, 16.000003814697266f},
        {270, 1, 1, 16.000003814697266f, 32.0f},
        {30, 2, -1, 63.059600830078125f, 45.490379333496094f},
        {0.000001f, 1, 1, 32.0f, 16.0f},
    };
    for (const auto& c : cases) {
        tw::uilayer::UILayerSpriteGraphic::CreationParameters p;
        p.spriteIndex = 0;
        p.angle = c.angle;
        p.xscale = c.xscale;
        p.yscale = c.yscale;
        const tw::uilayer::UILayerSpriteGraphic e(p);
        const YGSize got = e.measure_item(nullptr, 1000, 1000);  // no stretch: the node is not read
        EXPECT_EQ(got.width, c.w) << c.angle;
        EXPECT_EQ(got.height, c.h) << c.angle;
    }
}

}  // namespace
