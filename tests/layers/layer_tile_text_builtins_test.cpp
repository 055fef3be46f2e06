// The legacy tile, text and instance element built-ins called by name: defaults,
// stored values, absent values, count messages and destruction.
#include <string>
#include <vector>

#include "layer_builtin_fixture.h"
#include "runner/game_step.h"

namespace {

// Exercises the legacy tile, text and instance element built-ins purely through their script
// names, so argument order, return values and messages are tested as a script would meet them.
// Each test makes its own layer, puts elements on it and passes the plain element ids from call to
// call. Setters are checked by reading the value back through the matching getter, and Message
// gathers the text a call reports. Destroying an element only queues it, so the tests tell its
// state before ProcessLayerElementDeletedList from its state after.
class TileTextBuiltins : public LayerBuiltins {
protected:
    // The seven numbers all differ, so a getter that read the wrong argument would show: position
    // (10, 20), sprite 3, region 4, 5, 6, 7. The id comes back as a number and is narrowed to
    // int32_t for the later calls.
    int32_t NewTile(int32_t layer)
    {
        return int32_t(Call("layer_tile_create", {L(layer), R(10), R(20), R(3), R(4), R(5), R(6), R(7)}).val);
    }
};

TEST_F(TileTextBuiltins, TilesStartVisibleWithTheirRegionAndKeepWhatIsSet)
{
    const int32_t layer = NewLayer(0, "tiles");
    const int32_t tile = NewTile(layer);
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {R(tile)})), (std::vector<double>{4, 5, 6, 7}));
    // Each row is a full round trip: the value before, the value handed to the setter, and the
    // value read afterwards. The two can differ: sprite 8.9 is stored as 8, blend -1 reads back as
    // the unsigned 4294967295, and visible 0.25 becomes 1.
    const struct {
        const char* get;
        double initial;
        const char* set;
        double value, stored;
    } cases[] = {
        {"layer_tile_get_sprite", 3, "layer_tile_change", 8.9, 8},
        {"layer_tile_get_xscale", 1, "layer_tile_xscale", 2, 2},
        {"layer_tile_get_yscale", 1, "layer_tile_yscale", 0.5, 0.5},
        {"layer_tile_get_blend", 4294967295.0, "layer_tile_blend", 0xFF, 0xFF},
        {"layer_tile_get_blend", 0xFF, "layer_tile_blend", -1, 4294967295.0},
        {"layer_tile_get_alpha", 1, "layer_tile_alpha", 0.25, 0.25},
        {"layer_tile_get_x", 10, "layer_tile_x", -1, -1},
        {"layer_tile_get_y", 20, "layer_tile_y", 30, 30},
        {"layer_tile_get_visible", 1, "layer_tile_visible", 0, 0},
        {"layer_tile_get_visible", 0, "layer_tile_visible", 0.25, 1},
    };
    // The rows share one tile and run in order, so a property listed twice starts from what its
    // earlier row stored: the second blend row expects 0xFF, and the second visible row expects 0.
    // Reordering them breaks the initial values.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(tile)}).val, c.initial) << c.get;
        // These tile setters give -1 even when they succeed, so the result can't be used to detect
        // a failure.
        EXPECT_EQ(Call(c.set, {R(tile), R(c.value)}).val, -1.0) << c.set;
        EXPECT_EQ(Call(c.get, {R(tile)}).val, c.stored) << c.get;
    }
    Call("layer_tile_region", {R(tile), R(1), R(2), R(3), R(4)});
    EXPECT_EQ(Reals(Call("layer_tile_get_region", {R(tile)})), (std::vector<double>{1, 2, 3, 4}));
}

// With one argument the built-in accepts an element of another kind, so the sprite's id gives 1.
// With a layer in front it also wants a tile on that very layer, so the same sprite gives 0.
TEST_F(TileTextBuiltins, TileExistenceByIdAloneOrOnALayer)
{
    const int32_t layer = NewLayer(0, "tiles");
    const int32_t tile = NewTile(layer);
    const int32_t sprite = NewSprite(layer);
    const struct {
        std::vector<QFRValue> args;
        double expected;
    } before[] = {{{R(tile)}, 1}, {{R(sprite)}, 1}, {{L(layer), R(tile)}, 1}, {{L(layer), R(sprite)}, 0},
                  {{S("nothing"), R(tile)}, 0}, {{R(99999)}, 0}};
    for (const auto& c : before) EXPECT_EQ(Call("layer_tile_exists", c.args).val, c.expected) << c.args.size();
    Call("layer_tile_destroy", {R(tile)});        // queued: still in the map until the pass
    EXPECT_EQ(Call("layer_tile_exists", {R(tile)}).val, 1.0);
    // The two forms disagree while the tile waits in the queue: the lookup on the layer already
    // misses it, and the lookup by id still finds it.
    EXPECT_EQ(Call("layer_tile_exists", {L(layer), R(tile)}).val, 0.0);
    // Running the deletion pass by hand stands for the end of a step; after it the id is gone for
    // both forms.
    ProcessLayerElementDeletedList();
    EXPECT_EQ(Call("layer_tile_exists", {R(tile)}).val, 0.0);
}

// The wording differs between built-ins and is matched exactly: some put their name in quotation
// marks inside the message, and layer_tile_exists names the counts it takes instead of calling the
// number wrong.
TEST_F(TileTextBuiltins, TileMessages)
{
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;
    } cases[] = {
        {"layer_tile_create", {R(1)}, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_region", {R(1)}, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", {}, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_x", {R(1)}, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_get_alpha", {}, "\"layer_tile_get_alpha\"() - wrong number of arguments"},
        {"layer_tile_exists", {}, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_exists", {R(1), R(2), R(3)}, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_create", {S("no"), R(0), R(0), R(0), R(0), R(0), R(0), R(0)},
         "layer_tile_create() - could not find specified layer in current room\n"},
    };
    for (const auto& c : cases) {
        const std::string text = Message(c.name, c.args);
        EXPECT_TRUE(EndsWith(text, c.message) || text.find(c.message) != std::string::npos) << c.name << ": " << text;
    }
    // A missing layer is only a warning: the call returns -1.
    EXPECT_EQ(Call("layer_tile_create", {S("no"), R(0), R(0), R(0), R(0), R(0), R(0), R(0)}).val, -1.0);
    // What a getter gives for an id that names no element depends on the property: scale gives 1,
    // sprite and region give -1, alpha and visible give 0. A script can't tell an absent scale
    // from a real one.
    const struct {
        const char* get;
        double absent;
    } absent[] = {{"layer_tile_get_alpha", 0}, {"layer_tile_get_xscale", 1}, {"layer_tile_get_sprite", -1},
                  {"layer_tile_get_visible", 0}, {"layer_tile_get_region", -1}};
    for (const auto& c : absent) EXPECT_EQ(Call(c.get, {R(99999)}).val, c.absent) << c.get;
}

TEST_F(TileTextBuiltins, TextElementsStartWithTheirDefaultsAndKeepWhatIsSet)
{
    const int32_t layer = NewLayer(0, "words");
    // No fonts here: the font index is reported and stored all the same.
    int32_t text = -1;
    // Suppressed lets the call run on past the reported font error, so the element is still made
    // and its id can be kept. Its result is expected to be true because an error did occur.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { text = int32_t(Call("layer_text_create", {L(layer), R(5), R(6), R(-1), S("hello")}).val); }));
    // The same call is made again just to catch the report's text, so the second element's id is
    // not kept. The argument counts as 4 in the report, with the layer as argument 1.
    EXPECT_NE(Message("layer_text_create", {L(layer), R(5), R(6), R(-1), S("hello")})
                  .find("layer_text_create argument 4 invalid reference to (font) - requested -1 max is 0"),
              std::string::npos);
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(text)})), "hello");
    Call("layer_text_text", {R(text), S("again")});
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(text)})), "again");
    // The setters don't agree on their result: position, scale and the two alignments give 0, the
    // others in this table -1. The column setResult pins this for each of them.
    const struct {
        const char* get;
        double initial;
        const char* set;
        double value, stored, setResult;
    } cases[] = {
        {"layer_text_get_x", 5, "layer_text_x", 7, 7, 0},
        {"layer_text_get_y", 6, "layer_text_y", 8, 8, 0},
        {"layer_text_get_xscale", 1, "layer_text_xscale", 2, 2, 0},
        {"layer_text_get_yscale", 1, "layer_text_yscale", 3, 3, 0},
        {"layer_text_get_angle", 0, "layer_text_angle", 45, 45, -1},
        {"layer_text_get_blend", 16777215, "layer_text_blend", 0x123456, 0x123456, -1},
        {"layer_text_get_alpha", 1, "layer_text_alpha", 0.5, 0.5, -1},
        {"layer_text_get_xorigin", 0, "layer_text_xorigin", 4, 4, -1},
        {"layer_text_get_yorigin", 0, "layer_text_yorigin", 9, 9, -1},
        {"layer_text_get_origin", 0, "layer_text_origin", 8, 8, -1},
        {"layer_text_get_charspacing", 0, "layer_text_charspacing", 1.5, 1.5, -1},
        {"layer_text_get_linespacing", 0, "layer_text_linespacing", 2, 2, -1},
        {"layer_text_get_paragraphspacing", 0, "layer_text_paragraphspacing", 3, 3, -1},
        {"layer_text_get_framew", -1, "layer_text_framew", 100, 100, -1},
        {"layer_text_get_frameh", -1, "layer_text_frameh", 50, 50, -1},
        {"layer_text_get_wrap", 0, "layer_text_wrap", 1, 1, -1},
        {"layer_text_get_wrapmode", 0, "layer_text_wrapmode", 1, 1, -1},
        {"layer_text_get_halign", 0, "layer_text_halign", 258, 2, 0},
        {"layer_text_get_valign", 0, "layer_text_valign", 513, 1, 0},
    };
    // Alignments keep the low byte alone: 258 is 0x102 and is stored as 2, 513 is 0x201 and is
    // stored as 1.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(text)}).val, c.initial) << c.get;
        EXPECT_EQ(Call(c.set, {R(text), R(c.value)}).val, c.setResult) << c.set;
        // The stored value is converted with REAL_RValue and not read from val, since a getter may
        // answer with another kind than a real; the vertical alignment comes back as an int32.
        QFRValue got = Call(c.get, {R(text)});
        EXPECT_EQ(REAL_RValue(&got), c.stored) << c.get;
    }
    EXPECT_EQ(Call("layer_text_get_valign", {R(text)}).Kind(), VALUE_INT32);
    QFRValue font = Call("layer_text_get_font", {R(text)});
    // The font comes back as a reference even though its index, -1, names no font; the index is
    // the one given at creation.
    EXPECT_EQ(font.Kind(), VALUE_REF);
    EXPECT_EQ(RefIndex(font), -1);
}

// A sprite element's id stands in for a missing text here: the text getters check the kind and
// give their absent value for it.
TEST_F(TileTextBuiltins, TextAbsentValuesAndWrongCounts)
{
    const int32_t layer = NewLayer(0, "words");
    const int32_t sprite = NewSprite(layer);
    const struct {
        const char* get;
        double absent;
    } cases[] = {{"layer_text_get_xscale", 1}, {"layer_text_get_blend", 16777215}, {"layer_text_get_framew", -1},
                 {"layer_text_get_alpha", 1},  {"layer_text_get_text", 0},          {"layer_text_get_font", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(sprite)}).val, c.absent) << c.get;
        QFRValue result;
        ErrorCapture::Suppressed([&] { result = Call(c.get, {}); });
        // Without arguments most of these getters give -1, which differs from their absent value:
        // the scale gives 1 for a wrong element but -1 for a wrong count. The text and font
        // getters give 0 in both cases.
        const bool zeroPreset = std::string(c.get) == "layer_text_get_text" || std::string(c.get) == "layer_text_get_font";
        EXPECT_EQ(result.val, zeroPreset ? 0.0 : -1.0) << c.get;
    }
    // The messages say layer_textitem_create although the script calls layer_text_create, so a
    // search for the called name would miss them.
    EXPECT_TRUE(EndsWith(Message("layer_text_create", {R(1)}), "layer_textitem_create() - wrong number of arguments"));
    EXPECT_TRUE(EndsWith(Message("layer_text_create", {S("no"), R(0), R(0), R(-1), S("x")}),
                         "layer_textitem_create() - could not find specified layer in current room\n"));
    // The built-ins that test no count report a missing value by name and change nothing.
    int32_t text = -1;
    ErrorCapture::Suppressed([&] { text = int32_t(Call("layer_text_create", {L(layer), R(5), R(6), R(-1), S("t")}).val); });
    // Each setter is called with the element but no value. Reading x and the x scale after each
    // call shows that neither picked up a stray number: they stay at 5 and 1.
    for (const char* name : {"layer_text_x", "layer_text_y", "layer_text_xscale", "layer_text_yscale"}) {
        EXPECT_NE(Message(name, {R(text)}).find(name), std::string::npos) << name;
        EXPECT_EQ(Call("layer_text_get_x", {R(text)}).val, 5.0) << name;
        EXPECT_EQ(Call("layer_text_get_xscale", {R(text)}).val, 1.0) << name;
    }
    // The destroyer takes any kind.
    Call("layer_text_destroy", {R(sprite)});
    // The sprite can still be asked for its type after the destroy call, and the answer is its
    // former type 4 with 65536 added.
    EXPECT_EQ(Call("layer_get_element_type", {R(sprite)}).val, 4.0 + 65536.0);
}

// Layer and element names are matched without regard to case: "WORDS" finds the layer "words", and
// "title" finds the element named "Title".
TEST_F(TileTextBuiltins, TextLookupsOnALayer)
{
    const int32_t layer = NewLayer(0, "words");
    int32_t text = -1;
    ErrorCapture::Suppressed([&] { text = int32_t(Call("layer_text_create", {S("WORDS"), R(0), R(0), R(-1), S("")}).val); });
    const int32_t sprite = NewSprite(layer);
    // Names are written straight into the elements because these text and sprite calls take none.
    // The literals don't belong to the elements, so both pointers are set back to null before the
    // test ends.
    CLayerManager::GetElementFromID(m_room, text)->m_pName = const_cast<char*>("Title");
    CLayerManager::GetElementFromID(m_room, sprite)->m_pName = const_cast<char*>("Ship");
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        double expected;
    } cases[] = {{"layer_text_get_id", {L(layer), S("title")}, double(text)}, {"layer_text_get_id", {L(layer), S("ship")}, -1},
                 {"layer_text_exists", {L(layer), R(text)}, 1},           {"layer_text_exists", {L(layer), R(sprite)}, 0},
                 {"layer_text_exists", {S("none"), R(text)}, 0}};
    for (const auto& c : cases) EXPECT_EQ(Call(c.name, c.args).val, c.expected) << c.name;
    // An undefined element is the number getter's type error.
    const std::string report = errors.During([&] { Call("layer_text_exists", {L(layer), V(Undefined())}); });
    EXPECT_NE(report.find("layer_text_exists argument 2 incorrect type (undefined)"), std::string::npos) << report;
    CLayerManager::GetElementFromID(m_room, text)->m_pName = nullptr;
    CLayerManager::GetElementFromID(m_room, sprite)->m_pName = nullptr;
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(text)})), "");
}

TEST_F(TileTextBuiltins, InstanceElementsGiveTheirInstance)
{
    const int32_t layer = NewLayer(0, "things");
    CInstance* one = MakeInstance(0, true);
    Call("layer_add_instance", {L(layer), R(one->i_id)});
    // The list is read while the instance is the layer's only content, so its element is entry 0.
    // Making the sprite first would leave that position uncertain.
    const int32_t element = int32_t(Reals(Call("layer_get_all_elements", {L(layer)}))[0]);
    const int32_t sprite = NewSprite(layer);
    const struct {
        int32_t element;
        int32_t instance;
    } cases[] = {{element, one->i_id}, {sprite, -4}, {99999, -4}};
    // A sprite element and an unknown id give the same answer, index -4, and it still arrives as
    // an instance reference, so a caller has to look at the index and not at the type.
    for (const auto& c : cases) {
        QFRValue r = Call("layer_instance_get_instance", {R(c.element)});
        EXPECT_EQ(RefType(r), REF_INSTANCE);
        EXPECT_EQ(RefIndex(r), c.instance);
    }
}

}  // namespace
