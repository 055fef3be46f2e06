// The layer, background and sprite element built-ins called by name, as scripts call
// them, on a room of the test's own: their results, their count, type and not-found
// messages, and the layer model they leave behind.
#include <string>
#include <vector>

#include "layer_builtin_fixture.h"
#include "runner/game_step.h"

namespace {

// ---------------------------------------------------------------- counts and messages

TEST_F(LayerBuiltins, WrongCountsReportTheirMessagesAndLeaveThePreset)
{
    // A real layer, so that the rows which pass it can fail on their argument count alone and not
    // on a missing layer.
    const int32_t layer = NewLayer(100, "back");
    // Rows give too few arguments or too many: layer_get_all takes none and gets one,
    // layer_sprite_get_xscale gets two. The messages are matched as they are worded, so
    // layer_background_change is expected to report under the name layer_background_sprite.
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;
        double preset;                            // NaN: not a real
    } cases[] = {
        {"layer_get_id", {}, "layer_get_id() - takes a single argument", NAN},
        {"layer_get_depth", {}, "layer_get_depth() - wrong number of arguments", -1},
        {"layer_create", {}, "layer_create() - must have at least 1 argument", NAN},
        {"layer_destroy_instances", {L(layer), R(1)}, "layer_destroy_instances() - takes one argument", -1},
        {"layer_get_all", {R(1)}, "layer_get_all() - doesn't take any arguments", -1},
        {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument", -1},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID", -1},
        {"layer_depth", {L(layer)}, "layer_depth() - wrong number of parameters", -1},
        {"layer_get_element_layer", {}, "layer_get_element_layer() - takes a single parameter", -1},
        {"layer_get_element_type", {}, "layer_get_element_type() - takes a single parameter", -1},
        {"layer_element_move", {R(1)}, "layer_element_move() - takes two parameters", -1},
        {"layer_force_draw_depth", {R(1)}, "layer_force_draw_depth() - takes two parameters", NAN},
        {"layer_get_flexpanel_node", {}, "layer_get_flexpanel_node() - wrong number of arguments", NAN},
        {"layer_exists", {}, "layer_exists() - wrong number of arguments", 0},
        {"layer_x", {L(layer)}, "layer_x() - wrong number of arguments", -1},
        {"layer_get_hspeed", {}, "layer_get_hspeed() - wrong number of arguments", 0},
        {"instance_activate_layer", {}, "instance_activate_layer() - wrong number of arguments", 0},
        {"layer_background_create", {L(layer)}, "layer_background_create() - wrong number of arguments", -1},
        {"layer_background_change", {R(0)}, "layer_background_sprite() - wrong number of arguments", -1},
        {"layer_background_get_xscale", {}, "layer_background_get_xscale() - wrong number of arguments", -1},
        {"layer_sprite_create", {L(layer), R(0), R(0)}, "layer_sprite_create() - wrong number of arguments", -1},
        {"layer_sprite_get_xscale", {R(1), R(2)}, "layer_sprite_get_xscale() - wrong number of arguments", -1},
    };
    for (const auto& c : cases) {
        // The call is made twice, here for its text and below for its result. Only the end of the
        // text is compared, so whatever precedes the message does not matter.
        EXPECT_TRUE(EndsWith(Message(c.name, c.args), c.message)) << c.name;
        // Reported errors return here as after a shown error: the preset stays.
        QFRValue result;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Call(c.name, c.args); })) << c.name;
        // NaN compares unequal even to itself, so the rows without a numeric preset have to be
        // picked out with isnan; for them only the message is checked.
        if (!std::isnan(c.preset)) {
            EXPECT_EQ(result.Kind(), VALUE_REAL) << c.name;
            EXPECT_EQ(result.val, c.preset) << c.name;
        }
    }
}

TEST_F(LayerBuiltins, MissingLayersAndElementsAreReportedAsEachBuiltInSays)
{
    const int32_t layer = NewLayer(100, "back");
    // An id that the one layer made here does not bear. Being a layer reference, it passes the
    // type check and fails only in the search.
    const QFRValue none = L(12345);
    // The rows with two things to find separate the two searches: layer_add_instance gets a
    // missing layer in one row and a real layer with a missing instance in the next, and each has
    // its own message.
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;                      // a warning's text, or an error's
    } cases[] = {
        {"layer_get_depth", {none}, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {S("nothing")}, "layer_destroy() - layer not found in current room\n"},
        {"layer_destroy_instances", {none}, "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_add_instance", {none, R(100000)}, "layer_add_instance() - could not find specified layer in current room"},
        {"layer_add_instance", {L(layer), R(-5)}, "layer_add_instance() - could not find specified instance"},
        {"layer_has_instance", {none, R(100000)}, "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_has_instance", {L(layer), R(123456)}, "layer_has_instance() - could not find specified instance\n"},
        {"layer_set_visible", {none, R(0)}, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_visible", {none}, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_get_all_elements", {none}, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_get_name", {none}, "layer_get_name() - can't find specified layer\n"},
        {"layer_depth", {none, R(3)}, "layer_depth() - can't find specified layer\n"},
        {"layer_get_element_layer", {R(99999)}, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", {R(99999)}, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {R(99999), L(layer)}, "layer_element_move() - can't find specified element\n"},
        {"layer_background_create", {none, R(0)}, "layer_background_create() - could not find specified layer in current room"},
        {"layer_sprite_create", {none, R(0), R(0), R(0)}, "layer_sprite_create() - could not find specified layer in current room\n"},
        // Silent ones.
        {"layer_exists", {none}, ""},
        {"layer_x", {none, R(1)}, ""},
        {"layer_background_visible", {R(99999), R(1)}, ""},
        {"layer_sprite_get_x", {R(99999)}, ""},
    };
    for (const auto& c : cases) {
        const std::string text = Message(c.name, c.args);
        // Silence needs its own comparison, because find with an empty string succeeds at position
        // 0 of any text and would let every message pass.
        if (c.message.empty()) {
            EXPECT_EQ(text, "") << c.name;
        } else {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.name << " said: " << text;
        }
    }
    // The target layer of a move is looked for after the element.
    const int32_t element = NewSprite(layer);
    EXPECT_NE(Message("layer_element_move", {R(element), none}).find("layer_element_move() - can't find target layer\n"),
              std::string::npos);
}

// With no room to act on, only some of the built-ins still say the layer is missing;
// the others end silently.
TEST_F(LayerBuiltins, WithoutARoomOnlySomeBuiltInsReportTheMissingLayer)
{
    NewLayer(100, "back");
    CRoom* room = Run_Room;
    // The layer "back" still exists in the fixture's room, but the built-ins look through
    // Run_Room, so none of them can reach it now.
    Run_Room = nullptr;
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::string message;                      // empty: silent
    } cases[] = {
        {"layer_get_depth", {S("back")}, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {S("back")}, "layer_destroy() - layer not found in current room\n"},
        {"layer_add_instance", {S("back"), R(100000)}, "layer_add_instance() - could not find specified layer in current room"},
        {"layer_has_instance", {S("back"), R(100000)}, "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_set_visible", {S("back"), R(0)}, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_visible", {S("back")}, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_destroy_instances", {S("back")}, ""},
        {"layer_get_all_elements", {S("back")}, ""},
        {"layer_get_name", {S("back")}, ""},
        {"layer_depth", {S("back"), R(3)}, ""},
    };
    // These are EXPECT checks, which carry on after a failure, so the room is put back below
    // whatever the rows give.
    for (const auto& c : cases) {
        const std::string text = Message(c.name, c.args);
        if (c.message.empty()) EXPECT_EQ(text, "") << c.name;
        else EXPECT_NE(text.find(c.message), std::string::npos) << c.name << " said: " << text;
    }
    // Must come before the test ends, as Run_Room is global and the room belongs to the fixture.
    Run_Room = room;
}

TEST_F(LayerBuiltins, ALayerArgumentOfAnotherReferenceTypeIsReportedAndNotFound)
{
    NewLayer(100, "back");
    // The index 0 plays no part here: the reference type alone is refused. The message counts
    // arguments from 1 and names both the type it got and the one it wants.
    const std::string report = errors.During([&] { Call("layer_get_depth", {V(MakeRef(REF_SPRITE, 0))}); });
    EXPECT_TRUE(EndsWith(report, "layer_get_depth argument 1 incorrect type (sprite) expecting a layer")) << report;
}

// ---------------------------------------------------------------- layers

TEST_F(LayerBuiltins, CreatedLayersAreNamedKindedAndOrderedByDepth)
{
    const int32_t a = NewLayer(100, "Back");
    const int32_t b = NewLayer(50);
    const int32_t c = NewLayer(100, "hud_gui_layer");
    const int32_t d = NewLayer(100, "x_gui_gui_layer");
    // Made last but with the lowest depth, so it comes first in the room. The name lookup below
    // depends on that: "Back" and "back" both match, and the one nearer the head wins.
    const int32_t e = NewLayer(-10, "back");      // same name, other case
    // The kind follows from the name: "hud_gui_layer" gives 2, "x_gui_gui_layer" gives 4 and the
    // other names give 1. A layer made without a name is called "_layer_" plus its id in lowercase
    // hex without padding, which the lambda rebuilds.
    const struct {
        int32_t id;
        std::string name;
        double kind;
    } layers[] = {{a, "Back", 1}, {b, "_layer_" + [](int32_t id) { char t[16]; snprintf(t, 16, "%x", id); return std::string(t); }(b), 1},
                  {c, "hud_gui_layer", 2}, {d, "x_gui_gui_layer", 4}, {e, "back", 1}};
    for (const auto& l : layers) {
        EXPECT_EQ(TextOf(Call("layer_get_name", {L(l.id)})), l.name);
        EXPECT_EQ(Call("layer_get_type", {L(l.id)}).val, l.kind) << l.name;
    }
    // Room-layer places: e (-10), b (50), a, c, d (100, in creation order).
    EXPECT_EQ(Reals(Call("layer_get_all", {})), (std::vector<double>{double(e), double(b), double(a), double(c), double(d)}));
    // A name lookup takes the first from the head, whatever the case.
    EXPECT_EQ(RefIndex(Call("layer_get_id", {S("BACK")})), e);
    // A number is a name, never an id.
    EXPECT_EQ(RefIndex(Call("layer_get_id", {R(a)})), -1);
    // A failed lookup still answers with a layer reference, one that holds the index -1, and not
    // with a plain number.
    EXPECT_EQ(RefType(Call("layer_get_id", {S("nothing")})), REF_LAYER);
    // Layers that share a depth come in list order, here the order of their creation. When no
    // layer has the depth, the answer holds a single -1 and is not empty, so a caller must test
    // for that value and not for the length.
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(100)})), (std::vector<double>{double(a), double(c), double(d)}));
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(7)})), (std::vector<double>{-1}));
    EXPECT_EQ(Call("layer_exists", {S("hud_gui_layer")}).val, 1.0);
    EXPECT_EQ(Call("layer_get_depth", {L(b)}).val, 50.0);
}

// Without a room to join, "layer_create" still answers a fresh id each time, and no
// layer leaves the pool to be lost.
TEST_F(LayerBuiltins, ALayerMadeWithoutARoomTakesOnlyAnId)
{
    CRoom* room = Run_Room;
    Run_Room = nullptr;
    // The count of free pool entries is taken before the two calls and compared after them; an
    // equal count shows that neither call kept a layer.
    const int32_t free = CLayerManager::m_LayerPool.m_FreeList.m_Count;
    const int32_t first = RefIndex(Call("layer_create", {R(5), S("lost")}));
    const int32_t second = RefIndex(Call("layer_create", {R(5)}));
    EXPECT_GT(first, 0);
    // The id is used up although no layer came of it. The last check shows the same counter going
    // on once the room is back: the next real layer gets an id above both.
    EXPECT_GT(second, first);
    EXPECT_EQ(CLayerManager::m_LayerPool.m_FreeList.m_Count, free);
    Run_Room = room;
    EXPECT_GT(NewLayer(5), second);
}

TEST_F(LayerBuiltins, TheUnnamedLayerOfId26IsCalledLayer1a)
{
    // The next layer takes the number after this one, 26, which is 1 * 16 + 10 and so "1a" in hex.
    // An id with a letter digit tells hex from decimal, and lowercase from uppercase.
    CLayerManager::m_CurrentLayerID = 25;
    CLayerManager::m_LayerIDWatermark = 3;
    EXPECT_EQ(TextOf(Call("layer_get_name", {L(NewLayer(0))})), "_layer_1a");
}

TEST_F(LayerBuiltins, DynamicLayersAreLeftOutOfTheLists)
{
    const int32_t a = NewLayer(10, "a");
    // It shares depth 10 with the ordinary layer, so the search by depth would return both if it
    // did not pass over dynamic layers. Looked up by its id, the layer is still found.
    CLayer* dynamic = CLayerManager::AddDynamicLayer(m_room, 10);
    EXPECT_EQ(Reals(Call("layer_get_all", {})), (std::vector<double>{double(a)}));
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(10)})), (std::vector<double>{double(a)}));
    EXPECT_EQ(Call("layer_exists", {L(dynamic->m_id)}).val, 1.0);
}

TEST_F(LayerBuiltins, SettersAndGettersOfALayer)
{
    const int32_t a = NewLayer(10, "a");
    // Positions are kept as floats: -3.1 has no exact float and comes back as the double of -3.1f,
    // while 12.25, 0.5 and -2 are exact and come back unchanged. Visibility is kept as a truth
    // value, so 0.7 reads as 1. The rows run in order, and the last one shows again the layer that
    // the row before it hid.
    const struct {
        const char* set;
        const char* get;
        double value, expected;
    } cases[] = {
        {"layer_x", "layer_get_x", 12.25, 12.25},
        {"layer_y", "layer_get_y", -3.1, double(-3.1f)},
        {"layer_hspeed", "layer_get_hspeed", 0.5, 0.5},
        {"layer_vspeed", "layer_get_vspeed", -2, -2},
        {"layer_set_visible", "layer_get_visible", 0, 0},
        {"layer_set_visible", "layer_get_visible", 0.7, 1},
    };
    for (const auto& c : cases) {
        // Setting goes by reference and reading by the name "A", though the layer is called "a",
        // so each row also exercises the name lookup without regard to case. The setters
        // themselves answer -1 on success as well, so that result says nothing about failure.
        EXPECT_EQ(Call(c.set, {L(a), R(c.value)}).val, -1.0) << c.set;
        EXPECT_EQ(Call(c.get, {S("A")}).val, c.expected) << c.get;
    }
    Call("layer_shader", {L(a), R(4)});
    // The shader was given as a plain number but is read back as a shader reference.
    QFRValue shader = Call("layer_get_shader", {L(a)});
    EXPECT_EQ(RefType(shader), REF_SHADER);
    EXPECT_EQ(RefIndex(shader), 4);
    QFRValue script = Call("layer_get_script_begin", {L(a)});
    EXPECT_EQ(script.Kind(), VALUE_REAL);         // as stored: never set
    EXPECT_EQ(script.val, -1.0);
    // Reading a script slot must not create the shared script instance; the first script that is
    // set does. The check therefore has to stand between the getter above and the setter below.
    EXPECT_EQ(CLayerManager::m_pScriptInstance, nullptr);
    Call("layer_script_end", {L(a), R(3)});
    EXPECT_NE(CLayerManager::m_pScriptInstance, nullptr);
    EXPECT_EQ(Call("layer_get_script_end", {L(a)}).val, 3.0);
}

TEST_F(LayerBuiltins, DepthChangesMoveTheLayerAndItsInstances)
{
    const int32_t a = NewLayer(10, "a");
    const int32_t b = NewLayer(20, "b");
    const int32_t c = NewLayer(30, "c");
    CInstance* one = MakeInstance(10, true);
    Call("layer_add_instance", {L(a), R(one->i_id)});
    EXPECT_EQ(Call("layer_has_instance", {L(a), R(one->i_id)}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("layer_has_instance", {L(a), R(one->i_id)}).val, 1.0);
    // Emptied here so that the counts below cover only the depth changes and nothing that adding
    // the instance may have listed.
    g_InstanceChangeDepth.m_Count = 0;
    // From 10 to 30 the layer goes behind c, its equal at 30. The instance takes over the new
    // depth and is put on the list of instances whose depth changed.
    Call("layer_depth", {L(a), R(30)});
    EXPECT_EQ(Reals(Call("layer_get_all", {})), (std::vector<double>{double(b), double(c), double(a)}));
    EXPECT_EQ(one->i_depth, 30.0f);
    ASSERT_EQ(g_InstanceChangeDepth.m_Count, 1);
    EXPECT_EQ(g_InstanceChangeDepth.m_pArray[0], one);
    Call("layer_depth", {L(a), R(20)});           // before its equals when it rises
    EXPECT_EQ(Reals(Call("layer_get_all", {})), (std::vector<double>{double(a), double(b), double(c)}));
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 1);  // listed once
    // The list is global and holds a pointer to this test's instance, so it is emptied before that
    // instance goes away.
    g_InstanceChangeDepth.m_Count = 0;

    const int32_t ui = NewLayer(5, "gui_layer");
    // The name alone makes this a UI layer. The change is refused with a message, and the depth
    // read afterwards is still 5.
    EXPECT_TRUE(EndsWith(Message("layer_depth", {L(ui), R(7)}), "Can't set depth on a UI layer"));
    EXPECT_EQ(Call("layer_get_depth", {L(ui)}).val, 5.0);
}

TEST_F(LayerBuiltins, InstancesJoinLeaveAndAreFoundOnLayers)
{
    const int32_t a = NewLayer(10, "a");
    const int32_t b = NewLayer(20, "b");
    CInstance* one = MakeInstance(10, true);
    // Gives the instance an object index that differs from its id, because layer_has_instance
    // accepts either number.
    one->i_objectindex = 7;
    Call("layer_add_instance", {L(a), R(one->i_id)});
    // Joining a second layer takes the instance off the first: an instance is on one layer at a
    // time, and both its own layer id and the layers' element lists have to agree on which.
    Call("layer_add_instance", {L(b), R(one->i_id)});
    EXPECT_EQ(one->m_nLayerID, b);
    EXPECT_EQ(Call("layer_has_instance", {L(a), R(one->i_id)}).val, 0.0);
    const struct {
        int32_t layer;
        double value;
        double expected;
    } cases[] = {{b, double(one->i_id), 1}, {b, 7, 1}, {b, 6, 0}, {a, 7, 0}};
    for (const auto& c : cases) EXPECT_EQ(Call("layer_has_instance", {L(c.layer), R(c.value)}).val, c.expected) << c.value;
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(a)})), std::vector<double>{});
    ASSERT_EQ(Reals(Call("layer_get_all_elements", {L(b)})).size(), 1u);

    // Deactivation runs from the head and stops at the first deactivated instance.
    CInstance* two = MakeInstance(20, true);
    Call("layer_add_instance", {L(b), R(two->i_id)});
    // Both instances are active at this point, so the walk from the head reaches them both before
    // it could meet a deactivated one.
    Call("instance_deactivate_layer", {L(b)});
    EXPECT_NE(one->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    EXPECT_NE(two->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    Call("instance_activate_layer", {L(b)});
    EXPECT_EQ(one->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    EXPECT_EQ(two->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    // Activation and deactivation are collected in a global list; it is cleared so that no pointer
    // to these instances outlives the test.
    g_InstanceActivateDeactive.Clear();
}

// Setting a UI layer to the visibility it already has changes nothing: an instance
// deactivated on it stays deactivated. A change does show the layer's instances.
TEST_F(LayerBuiltins, SettingAUILayerToItsOwnVisibilityChangesNothing)
{
    const int32_t ui = NewLayer(0, "hud_gui_layer");
    CInstance* one = MakeInstance(0, true);
    Call("layer_add_instance", {L(ui), R(one->i_id)});
    ASSERT_EQ(one->m_nLayerID, ui);
    // Deactivated directly and not through the layer, so the layer still counts as visible while
    // its instance is off. Only in that state can a call that does nothing be told from one that
    // activates the instances again.
    one->SetDeactivated(true);
    Call("layer_set_visible", {L(ui), R(1)});
    EXPECT_NE(one->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    // Hiding first makes the next call a real change from 0 to 1, and that change activates the
    // instance.
    Call("layer_set_visible", {L(ui), R(0)});
    Call("layer_set_visible", {L(ui), R(1)});
    EXPECT_EQ(one->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    g_InstanceActivateDeactive.Clear();
}

TEST_F(LayerBuiltins, TargetRoomAndForcedDepthPersist)
{
    EXPECT_EQ(Call("layer_get_target_room", {}).val, -1.0);
    // The number is only stored and read back here. No layer is looked up in between, so room 3
    // need not exist.
    Call("layer_set_target_room", {R(3)});
    EXPECT_EQ(Call("layer_get_target_room", {}).val, 3.0);
    Call("layer_reset_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}).val, -1.0);
    // The depth is cut to the range -16000 to 16000 and loses its fraction toward zero: 20000
    // becomes 16000, -17000.7 becomes -16000 and 12.9 becomes 12. A force value of 0.2 counts as
    // off, yet the depth that came with it is stored all the same.
    const struct {
        double force, depth;
        double forced, expected;
    } cases[] = {{1, 20000, 1, 16000}, {0.2, -17000.7, 0, -16000}, {1, 12.9, 1, 12}};
    for (const auto& c : cases) {
        Call("layer_force_draw_depth", {R(c.force), R(c.depth)});
        EXPECT_EQ(Call("layer_is_draw_depth_forced", {}).val, c.forced);
        EXPECT_EQ(Call("layer_get_forced_depth", {}).val, c.expected);
    }
}

// A target room that was visited and is persistent is edited in its kept running copy;
// any other target room is edited in its data, and an index naming no room falls back
// to the current room.
TEST_F(LayerBuiltins, TargetRoomsAreTheKeptCopiesOfPersistentRooms)
{
    CRoom* data[3] = {new CRoom(), new CRoom(), new CRoom()};
    CRoom* kept = new CRoom();                    // room 1, persistent, left earlier
    kept->m_persistent = true;
    CRoom* unkept = new CRoom();                  // room 2's copy while it is not persistent
    // Both lists are global, so they are copied here and restored at the end. The two are indexed
    // alike: entry 1 of each stands for the same room, once as its data and once as its running
    // copy.
    const std::vector<CRoom*> savedRooms = g_Rooms, savedRun = Run_Room_List;
    g_Rooms = {data[0], data[1], data[2]};
    // Room 0 has no copy, room 1 a persistent one and room 2 one that is not persistent, which
    // covers each way of choosing between the copy and the data.
    Run_Room_List = {nullptr, kept, unkept};
    const struct {
        int room;
        CRoom* edited;
    } cases[] = {{1, kept}, {2, data[2]}, {0, data[0]}, {7, m_room}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        Call("layer_set_target_room", {R(c.room)});
        // Counting in the room expected to change shows where the layer went. The name lookup
        // alone would not, since it searches whatever room the target leads to.
        const int before = c.edited->m_Layers.m_Count;
        NewLayer(5, "edited");
        EXPECT_EQ(c.edited->m_Layers.m_Count, before + 1);
        EXPECT_EQ(Call("layer_exists", {S("edited")}).val, 1.0);
    }
    // Room 1 was a target too, but its kept copy took the layer, so its data must still have none.
    EXPECT_EQ(data[1]->m_Layers.m_Count, 0);
    Call("layer_reset_target_room", {});
    g_Rooms = savedRooms;
    Run_Room_List = savedRun;
    // Dropped only after the global lists have their old contents back, so that those lists do not
    // point to deleted rooms.
    for (CRoom* r : {data[0], data[1], data[2], kept, unkept}) DropRoom(r);
}

// In a room that is not running, "layer_add_instance" records any id on the layer (no
// instance need exist there yet), a text element made there gets no run-time data, and
// "layer_sequence_destroy" removes it at once.
TEST_F(LayerBuiltins, ARoomNotRunningTakesAnyInstanceIdAndLeavesNewElementsUnbuilt)
{
    CRoom* data[2] = {new CRoom(), new CRoom()};
    const std::vector<CRoom*> savedRooms = g_Rooms, savedRun = Run_Room_List;
    g_Rooms = {data[0], data[1]};
    Run_Room_List = {nullptr, nullptr};
    Call("layer_set_target_room", {R(1)});
    const int32_t layer = NewLayer(5, "far");
    // In the running room an id without an instance is reported as an error; here the same call
    // has to stay silent.
    EXPECT_EQ(Message("layer_add_instance", {L(layer), R(123456)}), "");
    CLayerInstanceElement** held = data[1]->m_InstanceElementLookup.Find(123456);
    // Find gives the address of the stored pointer, or null when the id is not recorded, so this
    // must stop the test before the value is read through it.
    ASSERT_NE(held, nullptr);
    EXPECT_EQ((*held)->m_pLayer, CLayerManager::GetLayerFromID(data[1], layer));
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(layer)})).size(), 1u);
    // Starts at -1 so that a creation which breaks off before it gives an id is caught by the
    // check after it. Errors are suppressed because the call passes -1 as one of its arguments.
    int32_t text = -1;
    ErrorCapture::Suppressed([&] { text = int32_t(Call("layer_text_create", {L(layer), R(1), R(2), R(-1), S("far")}).val); });
    ASSERT_GE(text, 0);
    CLayerElementBase* e = CLayerManager::GetElementFromID(data[1], text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_type, int32_t(eLayerElementType_Text));
    EXPECT_FALSE(e->m_bRuntimeDataInitialised);
    // The element is recorded in the target room alone; the room that is running does not know its
    // id.
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room, text), nullptr);
    // There the sequence destroyer takes an element of any kind at once.
    Call("layer_sequence_destroy", {R(text)});
    // No removal pass has run in between. In the running room a destroyed element would stay
    // listed until ProcessLayerElementDeletedList.
    EXPECT_EQ(CLayerManager::GetElementFromID(data[1], text), nullptr);
    Call("layer_reset_target_room", {});
    g_Rooms = savedRooms;
    Run_Room_List = savedRun;
    for (CRoom* r : data) DropRoom(r);
}

// ---------------------------------------------------------------- elements

TEST_F(LayerBuiltins, BackgroundElementsStartWithTheirDefaultsAndKeepWhatIsSet)
{
    const int32_t layer = NewLayer(10, "sky");
    const int32_t bg = NewBackground(layer, 3);
    // Each row reads the initial value, sets another and reads that back, so a property must not
    // be touched by an earlier row. The switches become 0 or 1, as 0.6 shows by reading as 1. The
    // initial blend is all 32 bits set and read as unsigned: 4294967295, not -1.
    const struct {
        const char* get;
        double initial;
        const char* set;
        double value, stored;
    } cases[] = {
        {"layer_background_get_visible", 1, "layer_background_visible", 0, 0},
        {"layer_background_get_htiled", 0, "layer_background_htiled", 1, 1},
        {"layer_background_get_vtiled", 0, "layer_background_vtiled", 0.6, 1},
        {"layer_background_get_stretch", 0, "layer_background_stretch", 1, 1},
        {"layer_background_get_xscale", 1, "layer_background_xscale", 2.5, 2.5},
        {"layer_background_get_yscale", 1, "layer_background_yscale", -1, -1},
        {"layer_background_get_blend", 4294967295.0, "layer_background_blend", 255, 255},
        {"layer_background_get_alpha", 1, "layer_background_alpha", 0.25, 0.25},
        {"layer_background_get_speed", 1, "layer_background_speed", 30, 30},
        {"layer_background_get_index", 0, "layer_background_index", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(bg)}).val, c.initial) << c.get;
        EXPECT_EQ(Call(c.set, {R(bg), R(c.value)}).val, -1.0) << c.set;
        EXPECT_EQ(Call(c.get, {R(bg)}).val, c.stored) << c.get;
    }
    QFRValue sprite = Call("layer_background_get_sprite", {R(bg)});
    EXPECT_EQ(RefType(sprite), REF_SPRITE);
    EXPECT_EQ(RefIndex(sprite), 3);
    // layer_background_change and layer_background_sprite both set the sprite, one called here
    // with a reference and the other with a plain number. The getter gives a reference either way.
    Call("layer_background_change", {R(bg), V(MakeRef(REF_SPRITE, 5))});
    EXPECT_EQ(RefIndex(Call("layer_background_get_sprite", {R(bg)})), 5);
    Call("layer_background_sprite", {R(bg), R(6)});
    EXPECT_EQ(RefIndex(Call("layer_background_get_sprite", {R(bg)})), 6);
    // A reference of another type is reported, and the index it leaves is -1.
    const std::string report = errors.During([&] { Call("layer_background_sprite", {R(bg), V(MakeRef(REF_SHADER, 2))}); });
    EXPECT_NE(report.find("incorrect type (shader) expecting a sprite"), std::string::npos) << report;
    // The same call again with errors suppressed, to look at the state it leaves: the sprite reads
    // -1 afterwards, so the 6 set before is lost even though the argument was refused.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { Call("layer_background_sprite", {R(bg), V(MakeRef(REF_SHADER, 2))}); }));
    EXPECT_EQ(RefIndex(Call("layer_background_get_sprite", {R(bg)})), -1);
    EXPECT_EQ(Call("layer_get_element_type", {R(bg)}).val, 1.0);
    EXPECT_EQ(Call("layer_get_element_layer", {R(bg)}).val, double(layer));
}

TEST_F(LayerBuiltins, GettersOfAMissingElementGiveTheirAbsentValues)
{
    // The absent values are not those of a new element throughout: scales answer 1 in both cases,
    // but a missing element has alpha 0 and blend 0, where a new one has 1 and 4294967295.
    const struct {
        const char* get;
        double absent;
    } cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_htiled", 0}, {"layer_background_get_xscale", 1},
        {"layer_background_get_yscale", 1},  {"layer_background_get_blend", 0},  {"layer_background_get_alpha", 0},
        {"layer_background_get_index", -1},  {"layer_background_get_speed", 0},  {"layer_sprite_get_sprite", -1},
        {"layer_sprite_get_index", -1},      {"layer_sprite_get_speed", 0},      {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_yscale", 1},      {"layer_sprite_get_angle", 0},      {"layer_sprite_get_blend", 0},
        {"layer_sprite_get_alpha", 0},       {"layer_sprite_get_x", 0},          {"layer_sprite_get_y", 0},
    };
    const int32_t layer = NewLayer(10, "l");
    // An existing element of the wrong kind must answer just like a missing one, so both kinds are
    // at hand and each getter is also given the one it does not handle.
    const int32_t other = NewSprite(layer);       // of the other kind for background getters
    const int32_t bg = NewBackground(layer);
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(99999)}).val, c.absent) << c.get;
        // The getter's own name tells which kind it reads, and the id of the other kind is passed.
        const bool background = std::string(c.get).find("background") != std::string::npos;
        EXPECT_EQ(Call(c.get, {R(background ? other : bg)}).val, c.absent) << c.get << " on another kind";
    }
}

TEST_F(LayerBuiltins, SpriteElementsStartWithTheirDefaultsAndKeepWhatIsSet)
{
    const int32_t layer = NewLayer(10, "things");
    const int32_t s = NewSprite(layer, 16.5, -4, 2);
    // The sprite number loses its fraction, 9.7 becoming 9, while the frame index keeps it and
    // reads back as 5.5. Position and sprite start from what NewSprite was given, the other
    // properties from fixed defaults.
    const struct {
        const char* get;
        double initial;
        const char* set;
        double value, stored;
    } cases[] = {
        {"layer_sprite_get_sprite", 2, "layer_sprite_change", 9.7, 9},
        {"layer_sprite_get_speed", 1, "layer_sprite_speed", 0.5, 0.5},
        {"layer_sprite_get_xscale", 1, "layer_sprite_xscale", 3, 3},
        {"layer_sprite_get_yscale", 1, "layer_sprite_yscale", 4, 4},
        {"layer_sprite_get_angle", 0, "layer_sprite_angle", 90, 90},
        {"layer_sprite_get_blend", 4294967295.0, "layer_sprite_blend", 0x00FF00, 0x00FF00},
        {"layer_sprite_get_alpha", 1, "layer_sprite_alpha", 0.5, 0.5},
        {"layer_sprite_get_x", 16.5, "layer_sprite_x", 100, 100},
        {"layer_sprite_get_y", -4, "layer_sprite_y", 7, 7},
        {"layer_sprite_get_index", 0, "layer_sprite_index", 5.5, 5.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.get, {R(s)}).val, c.initial) << c.get;
        Call(c.set, {R(s), R(c.value)});
        EXPECT_EQ(Call(c.get, {R(s)}).val, c.stored) << c.get;
    }
    // Unlike layer_background_get_sprite, which gives a sprite reference, this getter answers with
    // a plain number.
    EXPECT_EQ(Call("layer_sprite_get_sprite", {R(s)}).Kind(), VALUE_REAL);   // not a reference
    EXPECT_EQ(Call("layer_sprite_index", {R(99999), R(1)}).val, 0.0);        // its own preset
    EXPECT_EQ(Call("layer_sprite_x", {R(99999), R(1)}).val, 0.0);
}

TEST_F(LayerBuiltins, ElementLookupsByLayerNameAndId)
{
    const int32_t layer = NewLayer(10, "Sky");
    // With each new element put at the head, the list runs last, named, first. The first one made
    // is thus the end of the walk, which the lookup without a matching name relies on.
    const int32_t first = NewBackground(layer);
    const int32_t named = NewBackground(layer);
    const int32_t last = NewBackground(layer);    // the head: new elements lead the list
    (void)last;
    CLayer* l = CLayerManager::GetLayerFromID(m_room, layer);
    // No element bears the name: the last background of the list.
    EXPECT_EQ(Call("layer_background_get_id", {L(layer)}).val, double(first));
    // The element has to bear the name of its layer: the layer is "Sky", the element "SKY", and
    // case does not matter. Before this, the same lookup fell back to another background.
    CLayerManager::GetElementFromID(m_room, named)->m_pName = const_cast<char*>("SKY");
    EXPECT_EQ(Call("layer_background_get_id", {S("sky")}).val, double(named));
    const int32_t sprite = NewSprite(layer);
    CLayerManager::GetElementFromID(m_room, sprite)->m_pName = const_cast<char*>("Ship");
    EXPECT_EQ(Call("layer_sprite_get_id", {L(layer), S("ship")}).val, double(sprite));
    EXPECT_EQ(Call("layer_sprite_get_id", {L(layer), S("sky")}).val, -1.0);   // a background of that name ends the walk
    // An element exists for a built-in only if the kind fits as well as the id: the sprite's id is
    // unknown to the background check and the background's id to the sprite check.
    const struct {
        const char* name;
        int32_t id;
        double expected;
    } exists[] = {{"layer_background_exists", named, 1}, {"layer_background_exists", sprite, 0},
                  {"layer_sprite_exists", sprite, 1},    {"layer_sprite_exists", named, 0},
                  {"layer_sprite_exists", 99999, 0}};
    for (const auto& c : exists) EXPECT_EQ(Call(c.name, {L(layer), R(c.id)}).val, c.expected) << c.name << c.id;
    // The names point to string literals, which may be neither written nor freed, so they are
    // taken off again before the room and its elements are torn down.
    for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) e->m_pName = nullptr;
}

TEST_F(LayerBuiltins, DestroyedElementsWaitForTheRemovalPassInTheCurrentRoom)
{
    const int32_t layer = NewLayer(10, "l");
    const int32_t bg = NewBackground(layer);
    const int32_t s = NewSprite(layer);
    // Either destroyer takes an element of either kind.
    Call("layer_sprite_destroy", {R(bg)});
    // Queuing leaves the kind readable with 65536 added, so 1 becomes 65537. The built-ins made
    // for backgrounds treat the element as gone already, while the layer still lists it.
    EXPECT_EQ(Call("layer_get_element_type", {R(bg)}).val, 1.0 + 65536.0);
    EXPECT_EQ(Call("layer_background_get_xscale", {R(bg)}).val, 1.0);   // absent already
    EXPECT_EQ(Call("layer_background_exists", {L(layer), R(bg)}).val, 0.0);
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(layer)})), (std::vector<double>{double(s), double(bg)}));
    // The removal pass takes out only what was queued: the sprite stays until it is destroyed
    // below and a second pass has run.
    ProcessLayerElementDeletedList();
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(layer)})), (std::vector<double>{double(s)}));
    Call("layer_background_destroy", {R(s)});
    ProcessLayerElementDeletedList();
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(layer)})), std::vector<double>{});
}

TEST_F(LayerBuiltins, ElementsMoveBetweenLayers)
{
    const int32_t a = NewLayer(10, "a");
    const int32_t b = NewLayer(20, "b");
    const int32_t s = NewSprite(a);
    CInstance* one = MakeInstance(10, true);
    Call("layer_add_instance", {L(a), R(one->i_id)});
    // The instance's element has no id handed back by a call, so it is reached through the list:
    // it was added after the sprite and stands directly before it.
    const int32_t inst = CLayerManager::GetElementFromID(m_room, s)->m_pPrev->m_id;
    Call("layer_element_move", {R(s), S("b")});
    Call("layer_element_move", {R(inst), L(b)});
    EXPECT_EQ(Call("layer_get_element_layer", {R(s)}).val, double(b));
    // Moving the element has to carry the instance along, so the layer id kept in the instance
    // must follow the list.
    EXPECT_EQ(one->m_nLayerID, b);
    EXPECT_EQ(Call("layer_has_instance", {L(b), R(one->i_id)}).val, 1.0);
    // The instance leads, the sprite follows the active instances.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(b)})), (std::vector<double>{double(inst), double(s)}));
    // Only the instance's element goes, without a removal pass; the sprite on the same layer is
    // left alone.
    Call("layer_destroy_instances", {L(b)});
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(b)})), (std::vector<double>{double(s)}));
}

TEST_F(LayerBuiltins, TheBackgroundIndexWrapsIntoTheSpritesFrames)
{
    // No sprite list here: a frame count of 0 stores the index unchanged.
    const int32_t bg = NewBackground(NewLayer(1, "l"), 12345);
    Call("layer_background_index", {R(bg), R(-1)});
    EXPECT_EQ(Call("layer_background_get_index", {R(bg)}).val, -1.0);
}

}  // namespace
