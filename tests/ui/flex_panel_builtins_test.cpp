// The flex-panel built-ins through the built-in table: the struct form and its JSON
// round trip (checked with json-c), the style keys' readings, the handle discipline,
// tree edits, measure functions, positions and their error messages.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/console.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "draw/draw_chunks.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "layers/layer_builtin_args.h"
#include "ui/flex_panel_nodes.h"

namespace {

class FlexPanelBuiltins : public BuiltinTest {
protected:
    void TearDown() override
    {
        FLEXPANEL_Reset();
        BuiltinTest::TearDown();
    }
    QFRValue Node(const std::string& json) { return Call("flexpanel_create_node", {S(json)}); }
    // The JSON text of a value, as json-c writes it.
    static std::string Json(const RValue& value)
    {
        json_object* tree = EncodeValue("", &value);
        std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
        json_object_put(tree);
        return text;
    }
    static double Member(const RValue& s, const char* key)
    {
        const RValue* v = s.pObj->FindOrAllocValue(key);
        return v->Kind() == VALUE_REAL ? v->val : NAN;
    }
    std::vector<double> Boxes(const QFRValue& node)
    {
        std::vector<double> out;
        const QFRValue pos = Call("flexpanel_node_layout_get_position", {node, QFRValue(false)});
        for (const char* k : {"left", "top", "width", "height"}) out.push_back(Member(pos, k));
        const int n = int(Call("flexpanel_node_get_num_children", {node}).val);
        for (int i = 0; i < n; ++i) {
            const std::vector<double> child = Boxes(Call("flexpanel_node_get_child", {node, R(i)}));
            out.insert(out.end(), child.begin(), child.end());
        }
        return out;
    }
};

// A new rounding scale holds at the next layout of a tree already laid out, though no
// node of it changed since: the scale is read back through the positions it rounds.
TEST_F(FlexPanelBuiltins, ANewRoundingScaleHoldsAtTheNextLayout)
{
    const QFRValue root = Node(R"({"width":100,"height":100,"nodes":[
        {"name":"child","positionType":"absolute","left":0.3,"top":0.3,"width":10.4,"height":10.4}]})");
    const QFRValue child = Call("flexpanel_node_get_child", {root, S("child")});
    struct Case {
        double scale, left, width;   // edges round to the scale's grid, the width follows them
    };
    for (const Case& c : {Case{1, 0, 11}, Case{0, 0.3, 10.4}, Case{2, 0.5, 10}, Case{1, 0, 11}}) {
        SCOPED_TRACE(c.scale);
        Call("flexpanel_set_rounding_scale", {R(c.scale)});
        Call("flexpanel_calculate_layout", {root, R(100), R(100), R(1)});
        const QFRValue pos = Call("flexpanel_node_layout_get_position", {child});
        EXPECT_NEAR(Member(pos, "left"), c.left, 1e-5);
        EXPECT_NEAR(Member(pos, "width"), c.width, 1e-5);
    }
}

// A tree described as JSON, laid out, described again, written as JSON text that
// json-c reads, made again from that text: the same text and the same boxes.
TEST_F(FlexPanelBuiltins, StructFormRoundTripsThroughJson)
{
    const std::string source = R"({"name":"root","flexDirection":"row","width":300,"height":"200","padding":4,
        "gap":3,"justifyContent":"space-evenly","alignItems":"center","flexWrap":"wrap","direction":"rtl",
        "nodes":[{"name":"a","width":"25%","height":40,"marginLeft":"auto","borderWidth":2},
                 {"name":"b","flexGrow":1,"flexShrink":1,"flexBasis":30,"minWidth":20,"maxHeight":"50%","aspectRatio":2},
                 {"name":"c","positionType":"absolute","right":5,"top":"10%","width":50,"height":20,"display":"none"},
                 {"name":"d","position":7,"marginInline":3,"paddingVertical":"5%","alignSelf":"flex-end",
                  "nodes":[{"height":10,"width":10}]}]})";
    const QFRValue first = Node(source);
    Call("flexpanel_calculate_layout", {first, R(400), R(300), R(1)});
    const std::string text = Json(Call("flexpanel_node_get_struct", {first}));
    json_tokener_error error = json_tokener_success;
    json_object* parsed = json_tokener_parse_verbose(text.c_str(), &error);
    ASSERT_EQ(error, json_tokener_success) << text;
    json_object_put(parsed);

    const QFRValue second = Node(text);
    Call("flexpanel_calculate_layout", {second, R(400), R(300), R(1)});
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {second})), text);
    EXPECT_EQ(Boxes(second), Boxes(first));
    EXPECT_NE(text.find("\"position\":7"), std::string::npos) << text;
}

// How the struct form reads and writes single keys.
TEST_F(FlexPanelBuiltins, StructKeysReadAndWrite)
{
    struct Row {
        const char* given;     // JSON of the node
        const char* described; // JSON of its struct form
    } rows[] = {
        {R"({})", R"({})"},
        {R"({"flexGrow":1,"width":"50%"})", R"({"flexGrow":1.0,"width":"50%"})"},
        {R"({"width":"auto","height":"12.5px"})", R"({"height":12.5})"},
        {R"({"minWidth":"auto"})", R"({"minWidth":0.0})"},
        {R"({"marginLeft":"auto","margin":"auto"})", R"({"marginLeft":0.0,"margin":0.0})"},  // no automatic margin
        {R"({"marginInline":8})", R"({"marginLeft":8.0,"marginRight":8.0})"},
        {R"({"flexWrap":"initial","alignItems":"initial"})", R"({})"},
        {R"({"flexWrap":"no-wrap","alignItems":"sideways","justifyContent":"space-evenly"})", R"({"justifyContent":"space-evenly"})"},
        {R"({"border":2,"borderWidth":3})", R"({"border":3.0})"},
        {R"({"position":"absolute","positionType":"static"})", R"({"positionType":"static"})"},
        {R"({"display":"none","width":"12.5%"})", R"({"display":"none","width":"12.50%"})"},
        {R"({"gapRow":2,"rowGap":4,"gapColumn":1})", R"({"gapColumn":1.0,"gapRow":4.0})"},
    };
    for (const Row& r : rows) {
        const QFRValue node = Node(r.given);
        const std::string got = Json(Call("flexpanel_node_get_struct", {node}));
        json_object* a = json_tokener_parse(got.c_str());
        json_object* b = json_tokener_parse(r.described);
        EXPECT_TRUE(json_object_equal(a, b)) << r.given << " gave " << got;  // members in any order
        json_object_put(a);
        json_object_put(b);
    }
    // An automatic margin has no number, so it is never written.
    const QFRValue node = Node("{}");
    Call("flexpanel_node_style_set_margin", {node, R(YGEdgeLeft), R(0), R(YGUnitAuto)});
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {node})), "{}");
}

// A struct applied again to a node sets the same style; its "nodes" replace the node's
// children, which stay alive as roots of their own.
TEST_F(FlexPanelBuiltins, AStructAppliedAgainReplacesTheChildren)
{
    const QFRValue node = Node(R"({"width":5,"nodes":[{"name":"a"}]})");
    const QFRValue a = Call("flexpanel_node_get_child", {node, S("a")});
    ASSERT_EQ(a.Kind(), VALUE_REF);
    RValue again;
    SetUndefined(&again);
    ASSERT_TRUE(JsonParse(&again, R"({"width":5,"nodes":[{"name":"b"}]})"));
    ASSERT_TRUE(FLEXPANEL_Init_From_Struct(FLEXPANEL_Node_At(RefIndex(node)), &again));
    FREE_RValue(&again);
    const std::string got = Json(Call("flexpanel_node_get_struct", {node}));
    json_object* described = json_tokener_parse(got.c_str());
    json_object* want = json_tokener_parse(R"({"width":5.0,"nodes":[{"name":"b"}]})");
    EXPECT_TRUE(json_object_equal(described, want)) << got;   // members in any order
    json_object_put(described);
    json_object_put(want);
    EXPECT_EQ(Call("flexpanel_node_get_parent", {a}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(TextOf(Call("flexpanel_node_get_name", {a})), "a");
}

TEST_F(FlexPanelBuiltins, ErrorsNameWhatWentWrong)
{
    const QFRValue a = Node("{}"), b = Node("{}"), c = Node("{}");
    Call("flexpanel_node_insert_child", {a, b, R(0)});
    struct Row {
        std::function<void()> call;
        const char* message;
    } rows[] = {
        {[&] { Node(R"({"width":5,"colour":3})"); }, "unknown flexpanel style key colour"},
        {[&] { Node("{not json"); }, "json parsing error - "},
        {[&] { Node(R"({"nodes":4})"); }, "'nodes' property in flexpanel data must be an array"},
        {[&] { Node(R"({"data":4})"); }, "flexpanel data must be a struct"},
        {[&] { Call("flexpanel_node_insert_child", {c, b, R(0)}); }, "cannot insert child that is already added to another flexpanel node"},
        {[&] { Call("flexpanel_node_insert_child", {b, a, R(0)}); }, "cannot insert child that is already added to another flexpanel node"},
        {[&] { Call("flexpanel_node_insert_child", {a, c, R(2)}); }, "cannot insert child at index 2, only 1 children in this node"},
        {[&] { Call("flexpanel_node_remove_child", {c, b}); }, "flexpanel_node_remove_child() called with child which is not a direct child of root"},
        {[&] { Call("flexpanel_node_set_measure_function", {a, R(-7)}); }, "Unable to set measure function on flexpanel node"},
        {[&] { Call("flexpanel_set_rounding_scale", {R(-1)}); }, "rounding scale factor must be a finite non-negative number"},
        {[&] { Call("flexpanel_node_style_set_margin", {a, R(9), R(1)}); }, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {[&] { Call("flexpanel_node_style_set_margin", {a, R(-1), R(1)}); }, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {[&] { Call("flexpanel_node_style_set_padding", {a, R(-1), R(1)}); }, "flexpanel_node_style_set_padding() - invalid edge parameter value"},
        {[&] { Call("flexpanel_node_style_set_padding", {a, R(0), R(1), R(3)}); }, "flexpanel_node_style_set_padding() - invalid unit parameter value"},
        {[&] { Call("flexpanel_node_get_name", {R(999)}); }, "invalid reference to (flexpanel)"},
        {[&] { Call("flexpanel_calculate_layout", {}); }, "flexpanel_calculate_layout:: Insufficient arguments"},
    };
    for (const Row& r : rows) EXPECT_NE(errors.During(r.call).find(r.message), std::string::npos) << r.message;
    // An unknown key does not stop the rest of the struct.
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {V(MakeRef(REF_FLEXPANEL, g_flexpanelCount - 1))})), "{}");
    const int32_t index = g_flexpanelCount;
    errors.During([&] { Node(R"({"width":5,"colour":3})"); });
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {R(index)})), R"({"width":5.0})");

    Call("flexpanel_delete_node", {c});
    EXPECT_NE(errors.During([&] { Call("flexpanel_delete_node", {c}); }).find("Flexpanel node has already been deleted"),
              std::string::npos);
    // Indices are never reused.
    const QFRValue fresh = Node("{}");
    EXPECT_EQ(RefIndex(fresh), g_flexpanelCount - 1);
    EXPECT_NE(RefIndex(fresh), RefIndex(c));
    EXPECT_EQ(errors.During([&] { Call("flexpanel_set_rounding_scale", {R(0)}); }), "");
    EXPECT_EQ(Call("flexpanel_get_rounding_scale", {}).val, 0);
    Call("flexpanel_set_rounding_scale", {R(1)});
}

// The reader raises each of its errors where it meets it, before any met later in the
// tree (a panel's element errors among them); with errors suppressed the walk goes on.
TEST_F(FlexPanelBuiltins, ReaderErrorsComeInTheOrderMet)
{
    struct {
        const char* json;
        const char* first;
    } const rows[] = {
        {R"({"data":4,"layerElements":[{"type":"Box"}]})", "flexpanel data must be a struct"},
        {R"({"nodes":[{"data":4},{"layerElements":[{"type":"Box"}]}]})", "flexpanel data must be a struct"},
        {R"({"nodes":[{"nodes":4},{"layerElements":[{"type":"Box"}]}]})",
         "'nodes' property in flexpanel data must be an array"},
        {R"({"layerElements":4,"nodes":[{"layerElements":[{"type":"Box"}]}]})",
         "'layerElements' property in flexpanel data must be an array"},
    };
    for (const auto& r : rows) {
        const std::string report = errors.During([&] { Node(r.json); });
        EXPECT_NE(report.find(r.first), std::string::npos) << r.json << " gave " << report;
    }
    QFRValue kept;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { kept = Node(R"({"data":4,"nodes":7,"width":3,"layerElements":1})"); }));
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {kept})), R"({"width":3.0})");
}

TEST_F(FlexPanelBuiltins, TreeEditsAndPositions)
{
    const QFRValue root = Node(R"({"name":"root","width":100,"height":100,"nodes":[
        {"name":"child","left":10,"top":20,"positionType":"absolute","width":50,"height":50,
         "nodes":[{"name":"grandchild","positionType":"absolute","left":5,"top":5,"width":5,"height":5}]}]})");
    Call("flexpanel_calculate_layout", {root, QFRValue(), QFRValue(), R(1)});
    const QFRValue grandchild = Call("flexpanel_node_get_child", {root, S("grandchild")});
    const QFRValue inRoot = Call("flexpanel_node_layout_get_position", {grandchild, QFRValue(false)});
    EXPECT_EQ(Member(inRoot, "left"), 15);
    EXPECT_EQ(Member(inRoot, "top"), 25);
    const QFRValue own = Call("flexpanel_node_layout_get_position", {grandchild});
    EXPECT_EQ(Member(own, "left"), 5);
    EXPECT_EQ(Call("flexpanel_node_get_child", {root, S("root")}).v64, root.v64);
    EXPECT_EQ(Call("flexpanel_node_get_child", {root, R(3)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(TextOf(Call("flexpanel_node_get_name", {Call("flexpanel_node_get_parent", {grandchild})})), "child");

    // A node never laid out has no numbers yet.
    EXPECT_TRUE(std::isnan(Member(Call("flexpanel_node_layout_get_position", {Node("{}")}), "width")));

    // Removing the child leaves it a root; deleting the root alone leaves it so too.
    const QFRValue child = Call("flexpanel_node_get_parent", {grandchild});
    Call("flexpanel_node_remove_all_children", {root});
    EXPECT_EQ(Call("flexpanel_node_get_parent", {child}).Kind(), VALUE_UNDEFINED);
    Call("flexpanel_node_insert_child", {root, child, R(0)});
    Call("flexpanel_delete_node", {root});
    EXPECT_EQ(Call("flexpanel_node_get_parent", {child}).Kind(), VALUE_UNDEFINED);
    Call("flexpanel_delete_node", {child, QFRValue(true)});
    EXPECT_NE(errors.During([&] { Call("flexpanel_node_get_name", {grandchild}); }).find("invalid"), std::string::npos);

    // Style setters and getters with their units.
    const QFRValue n = Node("{}");
    Call("flexpanel_node_style_set_width", {n, R(40), R(2)});
    Call("flexpanel_node_style_set_margin", {n, R(4), R(0), R(3)});
    Call("flexpanel_node_style_set_min_width", {n, R(9), R(0)});
    Call("flexpanel_node_style_set_min_height", {n, R(9), R(0)});
    Call("flexpanel_node_style_set_align_items", {n, R(8)});
    const QFRValue w = Call("flexpanel_node_style_get_width", {n});
    EXPECT_EQ(Member(w, "value"), 40);
    EXPECT_EQ(Member(w, "unit"), 2);
    EXPECT_EQ(Member(Call("flexpanel_node_style_get_margin", {n, R(4)}), "unit"), 3);
    EXPECT_EQ(Member(Call("flexpanel_node_style_get_min_width", {n}), "unit"), 0);
    EXPECT_EQ(Call("flexpanel_node_style_get_align_items", {n}).val, 8);
    EXPECT_EQ(Call("flexpanel_node_style_get_flex_grow", {n}).val, 0);
    EXPECT_TRUE(std::isnan(Call("flexpanel_node_style_get_flex", {n}).val));
}

// Panels of UI-layer elements: read from "layerElements", described back, and the
// messages of bad element structs.
TEST_F(FlexPanelBuiltins, LayerElementsStructForm)
{
    ASSERT_GE(Sprite_AddEmpty("spr_elements"), 0);
    const std::string sprite = std::to_string(Sprite_Find("spr_elements"));
    // Element structs name assets that exist: a font too.
    const int32_t fontIndex = Font_Add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12.0f, false, false, 32, 127);
    ASSERT_TRUE(Font_Exists(fontIndex));
    const std::string font = std::to_string(fontIndex);
    const QFRValue panel = Node(R"({"clipContent":true,"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite +
                                R"(},{"type":"Text","textFontIndex":)" + font + R"(,"textText":"Hi","flexAnchor":"MiddleCentre",)"
                                R"("textWrap":true,"elementOrder":30,"elementId":3}]})");
    const std::string described = Json(Call("flexpanel_node_get_struct", {panel}));
    json_object* got = json_tokener_parse(described.c_str());
    json_object* elements = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(got, "layerElements", &elements)) << described;
    ASSERT_EQ(json_object_array_length(elements), 2u);
    json_object* first = json_object_array_get_idx(elements, 0);
    struct Row {
        const char* key;
        const char* json;
    } rows[] = {{"type", "\"Sprite\""}, {"spriteScaleX", "1.0"}, {"spriteColour", "-1.0"},
                {"flexAnchor", "\"TopLeft\""}, {"flexVisible", "true"}, {"elementOrder", "0.0"},
                {"spriteImageIndex", "0.0"}, {"flexStretchWidth", "false"}};
    for (const Row& r : rows) {
        json_object* v = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(first, r.key, &v)) << r.key;
        EXPECT_STREQ(json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN), r.json) << r.key;
    }
    // A sprite's missing colour is opaque white, and so is a text's: 0 would draw it at
    // alpha 0, unseen.
    json_object* textColour = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(elements, 1), "textColour", &textColour));
    EXPECT_EQ(json_object_get_double(textColour), -1.0);
    json_object* clip = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(got, "clipContent", &clip));
    EXPECT_TRUE(json_object_get_boolean(clip));
    json_object_put(got);
    // The description reads back into the same description.
    const QFRValue again = Node(described);
    EXPECT_EQ(Json(Call("flexpanel_node_get_struct", {again})), described);
    // A colour given as a real past 2^31 wraps as the 32-bit getter converts it.
    const QFRValue white = Node(R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite +
                                R"(,"spriteColour":4294967295.0}]})");
    json_object* whiteStruct = json_tokener_parse(Json(Call("flexpanel_node_get_struct", {white})).c_str());
    json_object* whiteElements = nullptr;
    json_object* whiteColour = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(whiteStruct, "layerElements", &whiteElements));
    ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(whiteElements, 0), "spriteColour", &whiteColour));
    EXPECT_EQ(json_object_get_double(whiteColour), -1.0);
    json_object_put(whiteStruct);
    Call("flexpanel_delete_node", {white});

    struct Bad {
        std::string json;
        const char* message;
    } bad[] = {
        {R"({"layerElements":4})", "'layerElements' property in flexpanel data must be an array"},
        {R"({"layerElements":[{"type":"Box","colour":1}]})", "Unknown layer element type 'Box' in flexpanel element data"},
        {R"({"layerElements":[{"type":"Sprite"}]})", "Required key 'spriteIndex' missing in flexpanel struct"},
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"flexAnchor":"middlecentre"}]})",
         "Invalid enum constant 'middlecentre' in flexpanel struct"},
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"colour":1}]})",
         "Unknown property 'colour' in flexpanel element data"},
        // Asset references are read by the runtime's reference getter, with its texts.
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":999}]})",
         "flexpanel_create_node argument 1 invalid reference to (sprite) - requested 999 max is "},
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":{}}]})",
         "flexpanel_create_node argument 1 incorrect type (struct) expecting a sprite"},
        // A text where a number belongs raises mid-walk: the half-read panel goes too.
        // Numbers and bools are read by the runtime's argument getters, with their texts.
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"spriteImageIndex":"first"}]})",
         "flexpanel_create_node argument 1 incorrect type (string) expecting a Number (QFGR)"},
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"elementOrder":"x"}]})",
         "flexpanel_create_node argument 1 incorrect type (string) expecting a Number (QFGI32)"},
        {R"({"layerElements":[{"type":"Text","textFontIndex":)" + font + R"(,"textText":"x","textWrapMode":[1]}]})",
         "flexpanel_create_node argument 1 incorrect type (array) expecting a Number (QFGI32)"},
        // The bool getter takes no text, not even "true".
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"flexVisible":"true"}]})",
         "flexpanel_create_node argument 1 incorrect type (string) expecting a Boolean (QFGB)"},
        {R"({"layerElements":[{"type":"Text","textFontIndex":999,"textText":"x"}]})",
         "flexpanel_create_node argument 1 invalid reference to (font) - requested 999"},
        {R"({"layerElements":[{"type":"Instance","instanceObjectIndex":999}]})",
         "flexpanel_create_node argument 1 invalid reference to (object) - requested 999"},
        {R"({"layerElements":[{"type":"Sequence","sequenceIndex":999}]})",
         "flexpanel_create_node argument 1 invalid reference to (sequence) - requested 999 max is 0"},
        // Each error is raised where it is met: a later entry's bad value comes after it.
        {R"({"layerElements":[{"type":"Sprite","spriteIndex":)" + sprite + R"(,"colour":1},{"type":"Sprite","spriteIndex":)" +
             sprite + R"(,"spriteImageIndex":"first"}]})",
         "Unknown property 'colour' in flexpanel element data"},
        // An entry that is not a struct has no "type" to read.
        {R"({"layerElements":[4]})", "Required key 'type' missing in flexpanel struct"},
    };
    for (const Bad& b : bad) {
        const std::string report = errors.During([&] { Node(b.json); });
        EXPECT_NE(report.find(b.message), std::string::npos) << b.json << " gave " << report;
    }
    // With errors suppressed reading goes on: the unknown type and the missing index build
    // nothing, the sprite after them is built.
    QFRValue kept;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] {
        kept = Node(R"({"layerElements":[{"type":"Box"},{"type":"Sprite"},{"type":"Sprite","spriteIndex":)" + sprite +
                    R"(,"spriteAngle":45}]})");
    }));
    json_object* keptStruct = json_tokener_parse(Json(Call("flexpanel_node_get_struct", {kept})).c_str());
    json_object* keptElements = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(keptStruct, "layerElements", &keptElements));
    ASSERT_EQ(json_object_array_length(keptElements), 1u);
    json_object* angle = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(keptElements, 0), "spriteAngle", &angle));
    EXPECT_EQ(json_object_get_double(angle), 45.0);
    json_object_put(keptStruct);
    Call("flexpanel_delete_node", {kept});
    // A panel made over a script's node goes with it.
    Call("flexpanel_delete_node", {again});
    Font_Init();
    FINALIZE_Sprite_Main();
}

void F_TestMeasureHeightOnly(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ASSERT_EQ(argc, 4);
    QFSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    QFObjectBase* s = result.pObj;
    s->Add("height", 17.0 + (args[1].val == 1 ? 1 : 0), 0);
}

// A measure function that edits the tree being laid out: each edit is refused with its
// report (an error inside a measure function ends the layout as any script error does).
const QFRValue* g_measuredLeaf = nullptr;
const char* g_treeEdit = nullptr;
void F_TestMeasureEditsTheTree(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const QFRValue& leaf = *g_measuredLeaf;
    const std::string edit = g_treeEdit;
    if (edit == "flexpanel_delete_node" || edit == "flexpanel_node_remove_all_children")
        Call(g_treeEdit, {leaf});
    else if (edit == "flexpanel_calculate_layout")
        Call(g_treeEdit, {leaf, QFRValue(10.0), QFRValue(10.0), QFRValue(1.0)});
    else
        Call(g_treeEdit, {Call("flexpanel_node_get_parent", {leaf}), leaf});
    SetUndefined(&result);
}

TEST_F(FlexPanelBuiltins, AMeasureFunctionCannotChangeTheTreeBeingLaidOut)
{
    const QFRValue measure = MethodOf("test_measure_edits_the_tree", F_TestMeasureEditsTheTree, 4);
    for (const char* edit : {"flexpanel_delete_node", "flexpanel_node_remove_child", "flexpanel_node_remove_all_children",
                             "flexpanel_calculate_layout"}) {
        const QFRValue root = Node(R"({"width":60,"height":90})");
        const QFRValue leaf = Node("{}");
        Call("flexpanel_node_insert_child", {root, leaf, R(0)});
        Call("flexpanel_node_set_measure_function", {leaf, measure});
        g_measuredLeaf = &leaf;
        g_treeEdit = edit;
        const std::string report = errors.During([&] { Call("flexpanel_calculate_layout", {root, R(60), R(90), R(1)}); });
        EXPECT_NE(report.find(std::string(edit) + " :: the node tree cannot be changed while a measure function runs"),
                  std::string::npos)
            << report;
        EXPECT_EQ(Call("flexpanel_node_get_num_children", {root}).val, 1) << edit;
        EXPECT_FALSE(FLEXPANEL_Measuring()) << edit;
        Call("flexpanel_delete_node", {root, QFRValue(true)});
    }
}

TEST_F(FlexPanelBuiltins, MeasureFunctions)
{
    const QFRValue root = Node(R"({"width":60,"height":90})");
    const QFRValue leaf = Node("{}");
    Call("flexpanel_node_insert_child", {root, leaf, R(0)});
    const QFRValue measure = MethodOf("test_measure_height_only", F_TestMeasureHeightOnly, 4);
    EXPECT_EQ(errors.During([&] { Call("flexpanel_node_set_measure_function", {leaf, measure}); }), "");
    const QFRValue stored = Call("flexpanel_node_get_measure_function", {leaf});
    EXPECT_TRUE(RValue_IsCallable(&stored));
    EXPECT_EQ(errors.During([&] { Call("flexpanel_calculate_layout", {root, R(60), R(90), R(1)}); }), "");
    // Stretched across the column: the width offered exactly (mode 1), kept; the height its own.
    const QFRValue pos = Call("flexpanel_node_layout_get_position", {leaf});
    EXPECT_EQ(Member(pos, "width"), 60);
    EXPECT_EQ(Member(pos, "height"), 18);

    // A child removes the measure function, said on the release console; without the
    // child the node is a plain leaf.
    const QFRValue extra = Node(R"({"height":5,"name":"kid"})");
    Call("flexpanel_node_set_name", {leaf, S("holder")});
    tagIConsole* const release = rel_csol;
    TErrStreamConsole said;
    rel_csol = &said;
    Call("flexpanel_node_insert_child", {leaf, extra, R(0)});
    rel_csol = release;
    EXPECT_STREQ(said.Text(), "flexpanel_node_insert_child :: removing measure function from node holder\n");
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {leaf}).Kind(), VALUE_UNDEFINED);
    Call("flexpanel_node_remove_child", {leaf, extra});
    Call("flexpanel_calculate_layout", {root, R(60), R(90), R(1)});
    EXPECT_EQ(Member(Call("flexpanel_node_layout_get_position", {leaf}), "height"), 0);
    QFRValue none;
    SetUndefined(&none);
    Call("flexpanel_node_set_measure_function", {leaf, measure});
    Call("flexpanel_node_set_measure_function", {leaf, none});
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {leaf}).Kind(), VALUE_UNDEFINED);
    // A node with children takes no measure function.
    Call("flexpanel_node_insert_child", {leaf, extra, R(0)});
    EXPECT_NE(errors.During([&] { Call("flexpanel_node_set_measure_function", {leaf, measure}); })
                  .find("Unable to set measure function on flexpanel node"),
              std::string::npos);
    EXPECT_EQ(Call("flexpanel_node_get_measure_function", {leaf}).Kind(), VALUE_UNDEFINED);
}

// Every node carries its record; one without stops the program with the condition
// named, whichever record field is asked for.
TEST_F(FlexPanelBuiltins, ANodeWithoutItsRecordStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    YGNodeRef bare = YGNodeNewWithConfig(g_flexpanelConfig);
    const std::function<void()> asks[] = {
        [bare] { FLEXPANEL_Get_Index(bare); },
        [bare] { FLEXPANEL_Get_UILayer_Container(bare); },
    };
    for (const auto& ask : asks) {
        EXPECT_DEATH(
            {
                // The debug console writes to the standard output; the test reads the error stream.
                SetConsoleOutputHook(nullptr);
                g_fInhibitDefaultOutput = false;
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                ask();
            },
            "Assertion failed: pContext != NULL");
    }
    YGNodeFree(bare);
}

}  // namespace
