// Instances in a running room through the built-ins: creating on layers and at
// depths (with a struct's variables), destroying, collecting and drawing the room
// again (an instance leaves its layer when it goes), the queries with their edge
// cases and messages, activation by object, region and domain, and the movement
// built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/activation.h"
#include "builtins/instances.h"
#include "builtins/movement.h"
#include "builtins/object_timeline_builtins.h"
#include "builtins/tilemap_collision.h"
#include "builtins/types.h"
#include "builtins/variables.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "debug/debug_view.h"
#include "debug/debug_view_builtins.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "layers/layer_manager.h"
#include "runner/collision_tree.h"
#include "runner/event_stages.h"
#include "runner/event_state.h"
#include "runner/global_variables.h"
#include "draw/camera_manager.h"
#include "runner/layer_draw.h"
#include "runner/loaded_objects.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/js_functions.h"
#include "script/variable_access.h"
#include "script/variable_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/sprite_support.h"

namespace {

// (instance id, event type) of every event run.
std::vector<std::pair<int32_t, int32_t>> g_events;

// Runs as the code of the ship's events. The id comes from self and the type from the global of
// the event being run, so a test can check both who ran an event and in what order. The second
// argument, other, is not recorded.
void Record(CInstance* self, CInstance*) { g_events.emplace_back(self->i_id, Current_Event_Type); }
// Other events by their number.
void RecordOther(CInstance* self, CInstance*) { g_events.emplace_back(self->i_id, Current_Event_Number); }

using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The fixture builds a small running room: five object types with recorded events, one sprite, a
// current room and the global tables the built-ins look into. Tests add instances, call built-ins
// through Call and compare the returned value, g_events, the flags or the room's lists. Much of
// this state is global, so what a test changes outside the fixture's own tear-down it has to put
// back itself.
class InstanceBuiltins : public ::testing::Test {
protected:
    // The values double as object indexes, so they must stay in the order of the entries in
    // objects below. Some expectations write the index out, such as the message for id 3, which is
    // Ghost.
    enum { Ship, Rock, Pebble, Ghost, Watcher };  // a pebble is a rock; a ghost has no sprite
    CodeStateScope code;
    // The entries are referred to by position: the last number of an event below is 0 for Record
    // and 1 for RecordOther. Changing their order would swap what the ship and the watcher record.
    CompiledTable table{{CodeEntry("tws_Object_ship_Event", Record), CodeEntry("tws_Object_watcher_Other", RecordOther)}};
    // An entry gives the name, the parent's index or -1, and the events as type, number and code
    // entry. The pebble's parent is Rock, which lets the tests ask for rocks and expect pebbles
    // too. The watcher's events 40 and 50 are used for view 0 and 41 for view 1.
    LoadedObjects objects{{{"ship",
                            -1,
                            {{EVENT_CREATE, 0, 0},
                             {EVENT_DESTROY, 0, 0},
                             {EVENT_CLEAN_UP, 0, 0},
                             {EVENT_DRAW, 0, 0},
                             {EVENT_PRE_CREATE, 0, 0}}},
                           {"rock", -1, {}},
                           {"pebble", Rock, {}},
                           {"ghost", -1, {}},
                           {"watcher", -1, {{EVENT_OTHER, 40, 1}, {EVENT_OTHER, 50, 1}, {EVENT_OTHER, 41, 1}}}}};
    CRoom* room = nullptr;
    int32_t savedMaxId = room_maxid;
    RValue result;

    void SetUp() override
    {
        // The later steps use the loaded objects, so a failed load ends the set-up at this point.
        ASSERT_TRUE(objects.Loaded());
        Create_Object_Lists();
        MakeGlobalRoot();
        CLayerManager::Init();
        CreateColPairs();
        const int sprite = AddSprite(0, 0, 15, 15);   // 16 x 16 boxes
        // The sprite is given to the objects, before any instance exists, so that instances made
        // from them later start with its box. Ghost is left out of the list on purpose of the
        // tests that need an instance without a sprite.
        for (int o : {Ship, Rock, Pebble, Watcher}) objects.Object(o)->m_SpriteIndex = sprite;
        // Ids are handed out upwards from this global, so they lie far above the object indexes 0
        // to 4. A number such as 1 then names an object and cannot also be the id of an instance
        // the test made.
        room_maxid = 100000;
        room = new CRoom();
        Run_Room = room;
        // The collision state is global and may still describe an earlier room, so it is emptied
        // after the current room is switched and before instances are added.
        CleanCollisions();
        g_events.clear();
        SetUndefined(&result);
    }
    void TearDown() override
    {
        FREE_RValue(&result);
        // The strings made by Text are released here, once for each, after the last built-in that
        // could read them has run.
        for (RValue& t : m_texts) FREE_RValue(&t);
        // Instances go first, then the room that holds them, and the objects and sprites they
        // refer to come last. Run_Room is cleared so that nothing reaches the deleted room through
        // it.
        room->ClearAllInstances(false);
        delete room;
        Run_Room = nullptr;
        CleanCollisions();
        room_maxid = savedMaxId;
        // The activation built-ins keep gathered candidates between passes, as tests below rely
        // on. They are dropped here so that the next test does not start with instances of this
        // room.
        g_InstanceActivateDeactive.Clear();
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }

    // Adds straight through the room, not through a creating built-in. Tests that need the created
    // flag on such an instance set it themselves.
    CInstance* Add(int object, float x, float y) { return room->AddInstance(x, y, object); }

    // Calls a built-in with these arguments (numbers, or values) as self and other.
    RValue& Call(BuiltIn f, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        // The result of the previous call is released here, and what is returned is a reference to
        // that one member. A reference kept from an earlier Call therefore shows the later result,
        // so a caller must finish with it, or copy out the id, before calling again. The arguments
        // are a copy as well: what a built-in writes into them is not seen by the caller.
        FREE_RValue(&result);
        SetUndefined(&result);
        f(result, self, other, int(args.size()), args.data());
        return result;
    }
    static RValue Num(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    // A string argument, released with the test.
    RValue Text(const char* text)
    {
        // The value returned and the one kept in m_texts share the same string. Only the kept one
        // is released, in TearDown, so a caller must not free its copy.
        RValue v;
        QFSetString(&v, text);
        m_texts.push_back(v);
        return v;
    }
    static int32_t Id(const RValue& v) { return RefIndex(v); }
    std::vector<RValue> m_texts;
    std::vector<int32_t> Active() const
    {
        // Walks the room's active list in its own order, which the expected vectors depend on. The
        // flag is tested as well as membership, so a deactivated instance still linked in the list
        // does not count, and a test can look without calling UpdateActive first.
        std::vector<int32_t> ids;
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if ((i->m_Instflags & INSTFLAG_DEACTIVATED) == 0) ids.push_back(i->i_id);
        return ids;
    }
};

std::vector<int32_t> DrawnIds()
{
    // Throws away the events recorded so far, so a test must check those before it asks what is
    // drawn. Only the ship has a draw event in this fixture, so instances of the other objects do
    // not appear in the answer.
    g_events.clear();
    tagQFRECT all{0, 0, 640, 480};
    DrawRoomLayers(&all, LAYER_PASS_ROOM);
    std::vector<int32_t> ids;
    for (auto [id, type] : g_events)
        if (type == EVENT_DRAW) ids.push_back(id);
    return ids;
}

// ---------------------------------------------------------------- lifetime

TEST_F(InstanceBuiltins, DestroyedInstancesLeaveTheirLayerBeforeTheyAreCollected)
{
    CLayer* layer = CLayerManager::AddLayer(room, 100, "Instances");
    // The layer is named by its name here and by its id in the next call; both must lead to the
    // same layer, which then counts two elements.
    const int32_t first = Id(Call(F_InstanceCreateLayer, {Num(10), Num(20), Text("Instances"), Num(Ship)}));
    const int32_t second = Id(Call(F_InstanceCreateLayer, {Num(40), Num(20), Num(layer->m_id), Num(Ship)}));
    ASSERT_GT(first, 100000);
    ASSERT_GT(second, first);
    EXPECT_EQ(layer->m_elements.m_Count, 2);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(room, first), layer->m_id);
    // The instance was given no depth of its own: 100 comes from the layer it was created on.
    EXPECT_EQ(CInstance::Find(first)->i_depth, 100.0f);
    std::vector<int32_t> drawn = DrawnIds();
    // The ids are sorted because the test is about which instances are drawn, not about their
    // order within a layer.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int32_t>{first, second}));

    g_events.clear();
    Call(F_InstanceDestroy, {Num(first)});
    // The destroy and clean-up events run inside the call, in that order. The instance itself is
    // merely marked, and leaves the layer and the id lookup when RemoveMarked runs on the next
    // line.
    EXPECT_EQ(g_events, (std::vector<std::pair<int32_t, int32_t>>{{first, EVENT_DESTROY}, {first, EVENT_CLEAN_UP}}));
    room->RemoveMarked(false);
    EXPECT_EQ(layer->m_elements.m_Count, 1);
    EXPECT_EQ(CInstance::Find(first), nullptr);
    // Collected: a layer element still holding it would hand the draw a freed instance.
    DoFullGC();
    DoFullGC();
    EXPECT_EQ(DrawnIds(), (std::vector<int32_t>{second}));

    // Destroying self without arguments; a second destroy in the same step runs nothing.
    CInstance* last = CInstance::Find(second);
    g_events.clear();
    // With no arguments the built-in destroys self. The next call names the same instance by id,
    // and the total must stay at two events, the destroy and the clean-up of the first call.
    Call(F_InstanceDestroy, {}, last);
    Call(F_InstanceDestroy, {Num(second)});
    EXPECT_EQ(g_events.size(), 2u);
    room->RemoveMarked(false);
    DoFullGC();
    EXPECT_TRUE(DrawnIds().empty());
    // An emptied layer stays in the room under its id, with a count of 0; losing its last instance
    // does not remove it.
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, layer->m_id), layer);
    EXPECT_EQ(layer->m_elements.m_Count, 0);
}

// A layer removed as a whole takes its instances with it (their destroy events run);
// the frame's queued removal of one element only takes the instance off the layer.
TEST_F(InstanceBuiltins, RemovingALayerDestroysItsInstancesButRemovingAnElementDoesNot)
{
    CLayer* layer = CLayerManager::AddLayer(room, 100, "Doomed");
    const int32_t first = Id(Call(F_InstanceCreateLayer, {Num(10), Num(20), Num(layer->m_id), Num(Ship)}));
    const int32_t second = Id(Call(F_InstanceCreateLayer, {Num(40), Num(20), Num(layer->m_id), Num(Ship)}));
    CLayer* other = CLayerManager::AddLayer(room, 200, "Kept");
    const int32_t third = Id(Call(F_InstanceCreateLayer, {Num(40), Num(20), Num(other->m_id), Num(Ship)}));
    g_events.clear();
    // Taking the element away leaves the instance alive: no event runs, it is not marked, and its
    // layer id becomes -1. It is still found after the other layer has gone, at the end of the
    // test.
    CLayerManager::RemoveElement(room, CLayerManager::GetElementFromID(room, other->m_elements.m_pFirst->m_id), false,
                                 false, false);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(CInstance::Find(third)->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_EQ(CInstance::Find(third)->m_nLayerID, -1);

    CLayerManager::RemoveLayer(room, layer->m_id);
    std::vector<std::pair<int32_t, int32_t>> destroys;
    // The clean-up events are recorded too, so the list is reduced to the destroy events and then
    // sorted, because the order in which a layer gives up its instances is not part of this test.
    for (auto event : g_events)
        if (event.second == EVENT_DESTROY) destroys.push_back(event);
    std::sort(destroys.begin(), destroys.end());
    EXPECT_EQ(destroys, (std::vector<std::pair<int32_t, int32_t>>{{first, EVENT_DESTROY}, {second, EVENT_DESTROY}}));
    // Removing the layer marks its instances but does not free them: Find must still return them
    // here, and returns null for the first one after RemoveMarked.
    for (int32_t id : {first, second}) EXPECT_NE(CInstance::Find(id)->m_Instflags & INSTFLAG_MARKED, 0u) << id;
    room->RemoveMarked(false);
    EXPECT_EQ(CInstance::Find(first), nullptr);
    EXPECT_NE(CInstance::Find(third), nullptr);
}

// The second argument of instance_destroy decides whether the destroy event runs. With 0 the
// clean-up event still runs, and the instance is marked and counted as usual.
TEST_F(InstanceBuiltins, DestroyWithoutItsEventRunsOnlyTheCleanUp)
{
    CInstance* ship = room->AddInstance(0, 0, Ship);
    ship->m_Instflags |= INSTFLAG_CREATED;
    g_events.clear();
    Call(F_InstanceDestroy, {Num(ship->i_id), Num(0)});
    EXPECT_EQ(g_events, (std::vector<std::pair<int32_t, int32_t>>{{ship->i_id, EVENT_CLEAN_UP}}));
    EXPECT_NE(ship->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_EQ(CInstance::ms_markedCount, 1);
    // The instance is still in the room at this point, yet the built-in already says it does not
    // exist. Script code sees the destruction at once, while the memory goes with RemoveMarked.
    EXPECT_EQ(Call(F_InstanceExists, {Num(ship->i_id)}).val, 0.0);
    room->RemoveMarked(false);
}

TEST_F(InstanceBuiltins, CreatesRunTheirEventsAndTakeTheStructsVariables)
{
    QFObjectBase* vars = NewStruct();
    vars->Add("speed_bonus", 3.5, 0);
    RValue structValue;
    // The value is put together by hand: the 64-bit part is cleared before the pointer goes into
    // it, and the kind is set last to make it an object. The same pattern is used wherever a test
    // passes a struct or an instance as an argument.
    structValue.v64 = 0;
    structValue.pObj = vars;
    structValue.flags = 0;
    structValue.kind = VALUE_OBJECT;
    // The arguments are x 5, y 6, depth -20, the object and the struct. Afterwards the depth and x
    // are read from the instance's own fields and speed_bonus from its variables.
    const int32_t id = Id(Call(F_InstanceCreateDepth, {Num(5), Num(6), Num(-20), Num(Ship), structValue}));
    CInstance* made = CInstance::Find(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_depth, -20.0f);
    EXPECT_EQ(made->i_x, 5.0f);
    EXPECT_NE(made->m_Instflags & INSTFLAG_CREATED, 0u);
    const RValue* bonus = made->FindValue("speed_bonus");
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->val, 3.5);
    // The pre-create event comes before the create event, and both belong to the new id. Creation
    // through the built-in also sets the created flag checked above.
    EXPECT_EQ(g_events, (std::vector<std::pair<int32_t, int32_t>>{{id, EVENT_PRE_CREATE}, {id, EVENT_CREATE}}));

    // The refusals and their results.
    ErrorCapture errors;
    struct Case {
        BuiltIn f;
        std::vector<RValue> args;
        int32_t id;
        const char* says;
    };
    // The failure value depends on the reason: -1 for a missing object or too few arguments, -4
    // for a layer that does not exist. A layer given by number is printed in brackets and one
    // given by name in quotes.
    const Case cases[] = {
        {F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(99)}, -1, "Creating instance for non-existing object: 99"},
        {F_InstanceCreateDepth, {Num(0), Num(0), Num(0)}, -1, "Insufficient arguments for instance_create_depth"},
        {F_InstanceCreateLayer, {Num(0), Num(0), Num(0)}, -1, "Insufficient arguments for instance_create_layer"},
        {F_InstanceCreateLayer, {Num(0), Num(0), Num(777), Num(Ship)}, -4,
         "instance_create_layer :: specified layer (777) does not exist"},
        {F_InstanceCreateLayer, {Num(0), Num(0), Text("nowhere"), Num(Ship)}, -4,
         "instance_create_layer :: specified layer \"nowhere\" does not exist"},
        {F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(Rock), Num(4)}, -1, "argument 5 needs to be a struct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        int32_t got = 0;
        // Each case is called twice, once with errors suppressed to read the returned value and
        // once to capture the message. got starts at 0, which is neither of the failure values, so
        // a call that ended without storing a result would be noticed.
        const bool reported = ErrorCapture::Suppressed([&] { got = Id(Call(c.f, c.args)); });
        EXPECT_TRUE(reported);
        // For the argument that is not a struct the message is checked but no returned value is
        // claimed.
        if (std::string(c.says) != "argument 5 needs to be a struct") {
            EXPECT_EQ(got, c.id);
        }
        EXPECT_NE(errors.During([&] { Call(c.f, c.args); }).find(c.says), std::string::npos);
    }
}

// A position with no value (NaN or infinite) gives the new instance a box with no
// value: the creation reports it as a runtime error, the script's exception; with
// errors suppressed the instance is made all the same and the queries pass it over.
TEST_F(InstanceBuiltins, CreatingAtAPositionWithNoValueReportsTheBox)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Either coordinate alone is enough to spoil the box, and infinities count as well as NaN. The
    // same piece of the message is expected for all five pairs, also when only x has no value.
    const double positions[][2] = {{nan, 0}, {0, nan}, {nan, nan}, {inf, 0}, {-inf, inf}};
    ErrorCapture errors;
    for (const auto& p : positions) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        const std::vector<RValue> args = {Num(p[0]), Num(p[1]), Num(0), Num(Ship)};
        EXPECT_NE(errors.During([&] { Call(F_InstanceCreateDepth, args); }).find("with invalid bound top"),
                  std::string::npos);
        int32_t id = 0;
        ErrorCapture::Suppressed([&] { id = Id(Call(F_InstanceCreateDepth, args)); });
        ASSERT_NE(CInstance::Find(id), nullptr);
        // The instance exists in the full sense, by id and for instance_exists. It is the distance
        // query that passes it over: asked for the nearest among this one id, it answers -4.
        EXPECT_EQ(Call(F_InstanceExists, {Num(id)}).val, 1.0);
        EXPECT_EQ(Id(Call(F_InstanceNearest, {Num(0), Num(0), Num(id)})), -4);
    }
}

// The self a method bound by a struct runs with.
QFObjectBase* g_methodSelf = nullptr;
void RecordMethodSelf(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // The self handed to a built-in is typed as an instance but may be a struct, as it is here. It
    // is stored as the common base and used for comparing addresses, with no instance field read.
    g_methodSelf = reinterpret_cast<QFObjectBase*>(self);
}

TEST_F(InstanceBuiltins, AStructsMethodIsBoundToTheInstanceItIsCopiedInto)
{
    int function = -1;
    // The function table outlives a single test, and three tests use this name. Looking it up
    // first means it is registered once, whichever of them runs first, and the second lookup
    // fetches the index of a fresh entry.
    if (!Code_Function_Find("record_method_self", &function)) {
        Function_Add("record_method_self", RecordMethodSelf, 0, false);
        Code_Function_Find("record_method_self", &function);
    }
    QFObjectBase* vars = NewStruct();
    // These are the two arguments of method(): the struct to bind to and the function's index. The
    // first is used again below as the struct handed to instance_create_depth.
    RValue pair[2];
    pair[0].v64 = 0;
    pair[0].pObj = vars;
    pair[0].flags = 0;
    pair[0].kind = VALUE_OBJECT;
    SetReal(&pair[1], function);
    RValue method;
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, pair);
    vars->Add("hello", method, 0);
    FREE_RValue(&method);
    // The method is called with a null self and a null other, so the self that gets recorded can
    // come from nothing but the method's binding. The recorder is cleared first, which makes a
    // call that never reached the function return null instead of the last answer.
    const auto callerOf = [](QFObjectBase* holder) {
        g_methodSelf = nullptr;
        RValue* hello = holder->FindValue("hello");
        EXPECT_NE(hello, nullptr);
        // The lambda returns a value, so it cannot use ASSERT. It reports the failure with EXPECT
        // and leaves before the null pointer is used; the cast gives both returns the same type.
        if (hello == nullptr) return static_cast<QFObjectBase*>(nullptr);
        RValue none;
        SetUndefined(&none);
        EXPECT_EQ(CALL_RValue(nullptr, nullptr, &none, hello, 0, nullptr), 0);
        FREE_RValue(&none);
        return g_methodSelf;
    };
    ASSERT_EQ(callerOf(vars), vars);
    const QFObjectBase* own = vars->FindValue("hello")->pObj;   // as a script's saved reference holds it

    const int32_t id = Id(Call(F_InstanceCreateDepth, {Num(0), Num(0), Num(0), Num(Rock), pair[0]}));
    CInstance* made = CInstance::Find(id);
    ASSERT_NE(made, nullptr);
    // Both the copy and the struct's own method now run with the instance as self: the
    // instance holds a new method, the struct its own one, re-bound, so every reference
    // to it runs with the instance too.
    EXPECT_EQ(callerOf(made), made);
    EXPECT_EQ(callerOf(vars), made);
    // The pointers are compared as well as the behaviour: the instance must hold a different
    // method object, while the struct must still hold the very one saved before the creation, now
    // bound to the instance.
    EXPECT_NE(made->FindValue("hello")->pObj, own);
    EXPECT_EQ(vars->FindValue("hello")->pObj, own);
    EXPECT_EQ(static_cast<const CScriptRef*>(own)->m_boundThis.pObj, made);
    DoFullGC();
    // The instance must keep its copy of the method alive through a full collection, with its
    // binding intact.
    EXPECT_EQ(callerOf(made), made);
}

// method()'s number targets name instances as a with statement's do.
TEST_F(InstanceBuiltins, MethodBindsTheInstanceANumberTargetNames)
{
    int function = -1;
    if (!Code_Function_Find("record_method_self", &function)) {
        Function_Add("record_method_self", RecordMethodSelf, 0, false);
        Code_Function_Find("record_method_self", &function);
    }
    // The order of creation decides the answers below: the ship is the first of all, and the rock
    // comes before the pebble, so asking for Rock gives the rock although a pebble is a rock too.
    CInstance* first = Add(Ship, 0, 0);
    CInstance* rock = Add(Rock, 0, 0);
    CInstance* pebble = Add(Pebble, 0, 0);
    struct Case {
        double target;
        CInstance* self;
        CInstance* bound;
    };
    // Traced by target: -1 takes self, which is the pebble; -2 takes other, which is the ship in
    // all these calls; -3 means all and takes the first instance; an object index takes its first
    // instance, and an id the instance itself.
    const Case cases[] = {{-1, pebble, pebble}, {-2, nullptr, first}, {-3, nullptr, first},
                          {double(Rock), nullptr, rock}, {double(Pebble), nullptr, pebble},
                          {double(pebble->i_id), nullptr, pebble}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RValue& made = Call(F_Method, {Num(c.target), Num(function)}, c.self, first);
        ASSERT_EQ(made.Kind(), VALUE_OBJECT);
        ASSERT_NE(made.pObj, nullptr);
        const RValue& bound = static_cast<const CScriptRef*>(made.pObj)->m_boundThis;
        ASSERT_EQ(bound.Kind(), VALUE_OBJECT);
        EXPECT_EQ(bound.pObj, c.bound);
    }
    ErrorCapture errors;
    // No ghost was added, so the index 3 names no instance. The built-in reports it and leaves its
    // result undefined, not a method without a binding.
    const std::string report = errors.During([&] { Call(F_Method, {Num(Ghost), Num(function)}); });
    EXPECT_NE(report.find("Unable to find instance for id 3"), std::string::npos) << report;
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

// An instance destroyed this step is still the one its id, or its object's index,
// names for method(), weak_ref_create() and ref_create().
TEST_F(InstanceBuiltins, MethodsAndWeakAndDebugReferencesBindAnInstanceDestroyedThisStep)
{
    int function = -1;
    if (!Code_Function_Find("record_method_self", &function)) {
        Function_Add("record_method_self", RecordMethodSelf, 0, false);
        Code_Function_Find("record_method_self", &function);
    }
    CInstance* gone = Add(Watcher, 0, 0);
    // The 0 leaves out the destroy event. The instance is marked but RemoveMarked is not called,
    // so it is still in the room for the lookups below.
    Call(F_InstanceDestroy, {Num(gone->i_id), Num(0)});
    ASSERT_NE(gone->m_Instflags & INSTFLAG_MARKED, 0u);
    ErrorCapture errors;
    for (const double target : {double(gone->i_id), double(Watcher)}) {
        SCOPED_TRACE(target);
        std::string report = errors.During([&] { Call(F_Method, {Num(target), Num(function)}); });
        EXPECT_EQ(report, "");
        ASSERT_EQ(result.Kind(), VALUE_OBJECT);
        ASSERT_NE(result.pObj, nullptr);
        const RValue& bound = static_cast<const CScriptRef*>(result.pObj)->m_boundThis;
        EXPECT_EQ(bound.Kind(), VALUE_OBJECT);
        EXPECT_EQ(bound.pObj, gone);
        // The same target is given to weak_ref_create, and the object behind the weak reference
        // must be the destroyed instance itself.
        report = errors.During([&] { Call(F_WeakRefCreate, {Num(target)}); });
        EXPECT_EQ(report, "");
        ASSERT_EQ(result.Kind(), VALUE_OBJECT);
        ASSERT_NE(result.pObj, nullptr);
        EXPECT_EQ(static_cast<const CWeakRef*>(result.pObj)->m_pTarget, gone);
        report = errors.During([&] { Call(F_DebugRef, {Num(target), Text("hp")}); });
        EXPECT_EQ(report, "");
        ASSERT_EQ(result.Kind(), VALUE_REF);
        // ref_create returns a reference value, not an object: its index leads to the debug
        // reference, which holds a weak reference, which in turn holds the instance. That is why
        // the last check follows m_pTarget twice.
        const DBGRef* ref = Debug_GetRef(RefIndex(result));
        ASSERT_NE(ref, nullptr);
        ASSERT_NE(ref->m_pTarget, nullptr);
        EXPECT_EQ(ref->m_pTarget->m_pTarget, gone);
    }
}

// instance_destroy hands every instance its target names to the destroy step, one
// already destroyed too: under the managed-object guard that is refused as well.
TEST_F(InstanceBuiltins, DestroyingAnAlreadyDestroyedManagedInstanceUnderTheGuardIsRefused)
{
    CInstance* gone = Add(Watcher, 0, 0);
    // This first destruction happens before the guard is raised and goes through. What the loop
    // tests is a second one, of an instance that is already marked.
    Call(F_InstanceDestroy, {Num(gone->i_id), Num(0)});
    ASSERT_NE(gone->m_Instflags & INSTFLAG_MARKED, 0u);
    CObjectTW* watcher = objects.Object(Watcher);
    const uint32_t flags = watcher->m_Flags;
    const bool enabled = g_enableManagedObjects;
    // Three things are put in place for the refusal: the flag on the object, the global switch and
    // a guard count above zero. All are shared state and are put back at the end; the loop uses
    // EXPECT, so that part is reached after a failed check too.
    watcher->m_Flags |= OBJECT_FLAG_MANAGED;
    g_enableManagedObjects = true;
    ++g_nManagedObjectGuard;
    ErrorCapture errors;
    for (const double target : {double(gone->i_id), double(Watcher)}) {
        const std::string report = errors.During([&] { Call(F_InstanceDestroy, {Num(target)}); });
        EXPECT_NE(report.find("Unable to destroy managed object during draw or destroy event and before the "
                              "rollback start event."),
                  std::string::npos)
            << target << ": " << report;
    }
    --g_nManagedObjectGuard;
    g_enableManagedObjects = enabled;
    watcher->m_Flags = flags;
}

// A struct's members go into the new instance as a script would set them: one named
// like a built-in variable goes through that variable's setter, before the create event.
TEST_F(InstanceBuiltins, StructMembersNamedLikeBuiltInVariablesSetThem)
{
    // The names y and image_xscale have to be known as built-in variables for their setters to be
    // found, so that table is filled before the creation and released at the end.
    INITIALIZE_Variable_BuiltIn();
    QFObjectBase* vars = NewStruct();
    vars->Add("y", 40.0, 0);
    vars->Add("image_xscale", 2.0, 0);
    vars->Add("speed_bonus", 3.5, 0);
    // The creation asks for (5, 6), but the struct has a member y of 40, so the instance ends at
    // (5, 40): x has no member and keeps its argument. speed_bonus is no built-in name and becomes
    // an ordinary variable.
    CInstance* made = Command_Create_Depth(Ship, 5, 6, 0, nullptr, vars);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_x, 5.0f);
    EXPECT_EQ(made->i_y, 40.0f);
    EXPECT_EQ(made->i_imagescalex, 2.0f);
    const RValue* bonus = made->FindValue("speed_bonus");
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->val, 3.5);
    FINALIZE_Variable_Main();
}

// With a room change pending, an instance made on a layer is placed there but left unfinished: no
// event runs, the created flag stays off and the struct's variables are not taken over. Making one
// at a depth differs, and code that shares the two paths must keep that difference.
TEST_F(InstanceBuiltins, CreatingOnALayerWhileTheRoomChangesRunsNoEvents)
{
    CLayer* layer = CLayerManager::AddLayer(room, 10, "Instances");
    QFObjectBase* vars = NewStruct();
    vars->Add("speed_bonus", 1.0, 0);
    g_events.clear();
    New_Room = 0;                                 // a change is pending
    CInstance* made = Command_Create_Layer(Ship, 0, 0, layer->m_id, nullptr, vars);
    // The pending change is withdrawn straight after the call, so the checks run in an ordinary
    // room.
    New_Room = ROOM_NONE;
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(made->m_Instflags & INSTFLAG_CREATED, 0u);
    EXPECT_EQ(made->FindValue("speed_bonus"), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(room, made->i_id), layer->m_id);
    // At a depth the events run all the same.
    New_Room = 0;
    CInstance* deep = Command_Create_Depth(Ship, 0, 0, 5, nullptr, vars);
    New_Room = ROOM_NONE;
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(deep->m_Instflags & INSTFLAG_CREATED, 0u);
    EXPECT_NE(deep->FindValue("speed_bonus"), nullptr);
}

TEST_F(InstanceBuiltins, ACopyIsANewInstanceWithSelfsState)
{
    CInstance* ship = Add(Ship, 30, 40);
    ship->SetHspeed(2.5f);
    g_events.clear();
    // The argument 1 asks for the events, which run for the copy and not for the ship: both
    // recorded pairs carry the new id. The copy takes over the position and the speed, but its id
    // is a new one, equal to room_maxid after the call.
    const int32_t id = Id(Call(F_InstanceCopy, {Num(1)}, ship));
    CInstance* copy = CInstance::Find(id);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, ship);
    EXPECT_EQ(copy->i_id, id);
    EXPECT_EQ(id, room_maxid);
    EXPECT_EQ(copy->i_x, 30.0f);
    EXPECT_EQ(copy->i_hspeed, 2.5f);
    EXPECT_EQ(g_events, (std::vector<std::pair<int32_t, int32_t>>{{id, EVENT_PRE_CREATE}, {id, EVENT_CREATE}}));
    EXPECT_EQ(Call(F_InstanceNumber, {Num(Ship)}).val, 2.0);
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Call(F_InstanceCopy, {Num(0)}); }).find("instance_copy : source is not an instance"),
              std::string::npos);
}

// The copy keeps self's layer id, so layer queries and layer-wide changes reach it.
TEST_F(InstanceBuiltins, ACopyStandsOnItsSourcesLayer)
{
    CLayer* layer = CLayerManager::AddLayer(room, 100, "Instances");
    CInstance* ship = room->AddInstance(30, 40, layer, Ship);
    ASSERT_NE(ship, nullptr);
    const int32_t id = Id(Call(F_InstanceCopy, {Num(0)}, ship));
    CInstance* copy = CInstance::Find(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_nLayerID, layer->m_id);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(room, id), layer->m_id);
    // Counts the layers the room made by itself. There must be none: the copy joins the existing
    // layer instead of having a new one made for its depth.
    int dynamic = 0;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) dynamic += l->m_dynamic ? 1 : 0;
    EXPECT_EQ(dynamic, 0);
}

TEST_F(InstanceBuiltins, ADestroyedInstancesVariablesAreStillReadThisStep)
{
    CInstance* ship = Add(Ship, 0, 0);
    ship->m_Instflags |= INSTFLAG_CREATED;
    RValue three = Num(3);
    Call(F_VariableInstanceSet, {Num(ship->i_id), Text("laps"), three});
    Call(F_InstanceDestroy, {Num(ship->i_id)});
    EXPECT_EQ(Call(F_InstanceExists, {Num(ship->i_id)}).val, 0.0);
    // The destroyed ship is asked for by its id and by its object's index. Reading the variable
    // works both ways, although instance_exists has already answered 0.
    for (double target : {double(ship->i_id), double(Ship)}) {
        SCOPED_TRACE(target);
        const RValue& got = Call(F_VariableInstanceGet, {Num(target), Text("laps")});
        // got refers to the fixture's one result, so its kind and value are checked before the
        // next Call replaces them.
        ASSERT_EQ(got.Kind(), VALUE_REAL);
        EXPECT_EQ(got.val, 3.0);
        // Existence asks only live instances.
        EXPECT_EQ(REAL_RValue(&Call(F_VariableInstanceExists, {Num(target), Text("laps")})), 0.0);
    }
    room->RemoveMarked(false);
}

TEST_F(InstanceBuiltins, ObjectSettingsAreReadAndChanged)
{
    struct Case {
        const char* what;
        BuiltIn f;
        std::vector<RValue> args;
        double expected;                          // a real, or a reference's index
    };
    // The three setters run before the table, which then reads back what they wrote. The rows that
    // follow depend on this: solid 1, visible 0 and mask 7 are not the values the object was
    // loaded with being checked again.
    Call(F_ObjectSetSolid, {Num(Rock), Num(1)});
    Call(F_ObjectSetVisible, {Num(Rock), Num(0)});
    Call(F_ObjectSetMask, {Num(Rock), Num(7)});
    const Case cases[] = {
        {"exists", F_ObjectExists, {Num(Pebble)}, 1},
        {"does not exist", F_ObjectExists, {Num(-1)}, 0},
        {"solid after set", F_ObjectGetSolid, {Num(Rock)}, 1},
        {"visible after clear", F_ObjectGetVisible, {Num(Rock)}, 0},
        {"persistent", F_ObjectGetPersistent, {Num(Rock)}, 0},
        {"mask after set", F_ObjectGetMask, {Num(Rock)}, 7},
        {"parent", F_ObjectGetParent, {Num(Pebble)}, Rock},
        {"no parent", F_ObjectGetParent, {Num(Rock)}, -1},
        {"ancestor", F_ObjectIsAncestor, {Num(Pebble), Num(Rock)}, 1},
        {"not its own ancestor", F_ObjectIsAncestor, {Num(Rock), Num(Rock)}, 0},
        {"not a descendant's descendant", F_ObjectIsAncestor, {Num(Rock), Num(Pebble)}, 0},
        {"physics", F_ObjectGetPhysics, {Num(Rock)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RValue& got = Call(c.f, c.args);
        // Some getters answer with a reference and others with a number, so the comparison takes
        // the index of a reference and the plain value of the rest.
        EXPECT_EQ(got.Kind() == VALUE_REF ? double(RefIndex(got)) : REAL_RValue(&got), c.expected);
    }
    EXPECT_EQ(std::string(RValueText(Call(F_ObjectGetName, {Num(Pebble)}))), "pebble");
    ErrorCapture errors;
    EXPECT_FALSE(errors.During([&] { Call(F_ObjectGetSolid, {Num(99)}); }).empty());   // out of range
}

TEST_F(InstanceBuiltins, AncestorWalkEndsOnACycleOfParents)
{
    // Game data may make a rock the pebble's child and the pebble the rock's.
    objects.Object(Rock)->m_ParentIndex = Pebble;
    // Rock and pebble are now each other's parent. From the pebble the walk goes to the rock and
    // back to the pebble without meeting Ship, and must end with 0. From the rock it goes to the
    // pebble and then to the rock, so here the rock counts as its own ancestor, which it does not
    // without the cycle.
    const struct {
        int object, ancestor;
        double expected;
    } cases[] = {
        {Pebble, Ship, 0},                        // never met: the walk must still end
        {Rock, Ship, 0},
        {Pebble, Rock, 1},
        {Rock, Pebble, 1},
        {Rock, Rock, 1},                          // its own grandparent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " under " << c.ancestor);
        EXPECT_EQ(REAL_RValue(&Call(F_ObjectIsAncestor, {Num(c.object), Num(c.ancestor)})), c.expected);
    }
    // The parent is put back to none before the tear-down frees the objects, so the cycle is gone
    // when other code walks the parents.
    objects.Object(Rock)->m_ParentIndex = -1;
}

// A time line made at run time holds no moment: its size and its last moment are 0.
TEST_F(InstanceBuiltins, AnEmptyTimeLineHasNoMomentsAndEndsAtMomentZero)
{
    const int32_t line = RefIndex(Call(F_TimeLineAdd, {}));
    ASSERT_GE(line, 0);
    EXPECT_EQ(REAL_RValue(&Call(F_TimeLineSize, {Num(line)})), 0);
    EXPECT_EQ(REAL_RValue(&Call(F_TimeLineMaxMoment, {Num(line)})), 0);
    Call(F_TimeLineDelete, {Num(line)});
}

// ---------------------------------------------------------------- view events

TEST_F(InstanceBuiltins, ViewEventsUseTheViewsCameraRectangle)
{
    // The view covers x from 100 to 300 and y from 50 to 200. The rectangle is taken from the
    // camera made from the view, so the camera's id has to be stored in the view before the events
    // are run.
    room->m_width = room->m_height = 1000;
    room->m_enableViews = true;
    CViewTW& view = room->m_Views[0];
    view.m_visible = true;
    view.m_viewX = 100;
    view.m_viewY = 50;
    view.m_viewW = 200;
    view.m_viewH = 150;
    CCamera* camera = g_CM->CreateCameraFromView(&view);
    view.m_cameraId = camera->GetID();
    // With boxes of 16 pixels: 150 to 165 lies inside the view, 400 is right of 300, and 201 is
    // just below 200. The box 92 to 107 crosses the left edge at 100, and the corner one, 290 to
    // 305 by 190 to 205, crosses both far edges.
    CInstance* inside = Add(Watcher, 150, 100);
    CInstance* beyond = Add(Watcher, 400, 100);   // right of the view
    CInstance* below = Add(Watcher, 150, 201);    // below it
    CInstance* straddling = Add(Watcher, 92, 100);   // across its left edge
    CInstance* corner = Add(Watcher, 290, 190);   // across its bottom-right corner
    g_events.clear();
    HandleOther();
    std::vector<int32_t> outside, boundary;
    // Number 40 means outside the view; what else is recorded here is 50, the boundary event. The
    // instance inside the view is in neither list.
    for (auto [id, number] : g_events) (number == 40 ? outside : boundary).push_back(id);
    EXPECT_EQ(outside, (std::vector<int32_t>{beyond->i_id, below->i_id}));
    EXPECT_EQ(boundary, (std::vector<int32_t>{straddling->i_id, corner->i_id}));
    (void)inside;

    // Only visible views are tested; view 1 has no event objects beyond number 41
    // and without a camera its rectangle is empty at the origin.
    room->m_Views[1].m_visible = true;
    room->m_Views[1].m_cameraId = -1;
    g_events.clear();
    HandleOther();
    int32_t view1 = 0;
    // View 0 is still visible and adds its own events, so number 41 alone is counted. All five
    // watchers stand away from the origin, the closest at x = 92, so all are outside the empty
    // rectangle.
    for (auto [id, number] : g_events) view1 += number == 41;
    EXPECT_EQ(view1, 5);
    // The camera belongs to the global manager and not to the room, so the test removes it itself.
    g_CM->DestroyCamera(view.m_cameraId);
}

// ---------------------------------------------------------------- queries

TEST_F(InstanceBuiltins, QueriesSkipDestroyedAndDeactivatedInstances)
{
    CInstance* a = Add(Rock, 0, 0);
    CInstance* b = Add(Pebble, 100, 0);
    CInstance* c = Add(Rock, 200, 0);
    CInstance* ship = Add(Ship, 50, 50);
    // The flags are set directly, without the destroy or deactivate step, so both rocks are still
    // in the lists the queries walk and must be passed over because of their flags.
    a->m_Instflags |= INSTFLAG_MARKED;            // destroyed this step
    c->m_Instflags |= INSTFLAG_DEACTIVATED;
    RValue array;
    SetUndefined(&array);
    MakeArrayValue(&array, nullptr);
    RValue structValue;
    structValue.v64 = 0;
    structValue.pObj = NewStruct();
    structValue.flags = 0;
    structValue.kind = VALUE_OBJECT;
    RValue shipValue;
    shipValue.v64 = 0;
    shipValue.pObj = ship;
    shipValue.flags = 0;
    shipValue.kind = VALUE_OBJECT;
    RValue undefined;
    SetUndefined(&undefined);
    struct Case {
        const char* what;
        BuiltIn f;
        std::vector<RValue> args;
        CInstance* self;
        double expected;                          // a real, or an instance id for references
    };
    // Some rows traced: from x = 190 the rock at 200 would be nearest, but it is deactivated, so
    // the pebble at 100 is the answer. The ship tried at 95 covers 95 to 110 and meets the
    // pebble's 100 to 115. instance_id_get looks at the list alone: index 0 gives the marked rock,
    // and index 4 is past the four instances.
    const Case cases[] = {
        {"find skips the marked first rock", F_InstanceFind, {Num(Rock), Num(0)}, nullptr, double(b->i_id)},
        {"find past the live ones", F_InstanceFind, {Num(Rock), Num(1)}, nullptr, -4},
        {"find with n -1", F_InstanceFind, {Num(Rock), Num(-1)}, nullptr, -4},
        {"number of rocks and pebbles", F_InstanceNumber, {Num(Rock), }, nullptr, 1},
        {"number of all", F_InstanceNumber, {Num(-3)}, nullptr, 2},
        {"number of self", F_InstanceNumber, {Num(-1)}, ship, 1},
        {"number of self without one", F_InstanceNumber, {Num(-1)}, nullptr, 0},
        {"exists of a live id", F_InstanceExists, {MakeRef(REF_INSTANCE, b->i_id)}, nullptr, 1},
        {"exists of a marked id", F_InstanceExists, {Num(a->i_id)}, nullptr, 0},
        {"exists of a deactivated id", F_InstanceExists, {Num(c->i_id)}, nullptr, 0},
        {"exists of an object", F_InstanceExists, {MakeRef(REF_OBJECT, Pebble)}, nullptr, 1},
        {"exists of an instance value", F_InstanceExists, {shipValue}, nullptr, 1},
        {"exists of undefined", F_InstanceExists, {undefined}, nullptr, 0},
        {"exists of an array", F_InstanceExists, {array}, nullptr, 0},
        {"exists of a struct", F_InstanceExists, {structValue}, nullptr, 0},
        {"exists of a sprite reference", F_InstanceExists, {MakeRef(REF_SPRITE, 0)}, nullptr, 0},
        {"nearest rock", F_InstanceNearest, {Num(190), Num(0), Num(Rock)}, nullptr, double(b->i_id)},
        {"nearest of self", F_InstanceNearest, {Num(0), Num(0), Num(-1)}, ship, -4},
        {"furthest of all", F_InstanceFurthest, {Num(100), Num(0), Num(-3)}, nullptr, double(ship->i_id)},
        {"position on the pebble", F_InstancePosition, {Num(105), Num(5), Num(Rock)}, nullptr, double(b->i_id)},
        {"position on the marked rock", F_InstancePosition, {Num(5), Num(5), Num(-3)}, nullptr, -4},
        {"place meeting the pebble", F_InstancePlace, {Num(95), Num(0), Num(Pebble)}, ship, double(b->i_id)},
        {"place never meets itself", F_InstancePlace, {Num(50), Num(50), Num(-1)}, ship, -4},
        {"position meeting", F_PositionMeeting, {Num(105), Num(5), Num(Pebble)}, nullptr, 1},
        {"position meeting self", F_PositionMeeting, {Num(55), Num(55), Num(-1)}, ship, 1},
        {"position empty on the ship", F_PositionEmpty, {Num(55), Num(55)}, nullptr, 0},
        {"position empty on the marked rock", F_PositionEmpty, {Num(5), Num(5)}, nullptr, 1},
        {"id get first", F_InstanceIdGet, {Num(0)}, nullptr, double(a->i_id)},
        {"id get past the list", F_InstanceIdGet, {Num(4)}, nullptr, -4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const RValue& got = Call(k.f, k.args, k.self);
        // Instances come back as references and must carry the instance type; counts, yes or no
        // answers and the -4 for nothing found may be plain numbers.
        if (got.Kind() == VALUE_REF) {
            EXPECT_EQ(RefType(got), REF_INSTANCE);
            EXPECT_EQ(RefIndex(got), int32_t(k.expected));
        } else {
            EXPECT_EQ(REAL_RValue(&got), k.expected);
        }
    }
    FREE_RValue(&array);
    // The mark was set by hand and not by a destruction, so it is taken off again before the room
    // is torn down.
    a->m_Instflags &= ~uint32_t(INSTFLAG_MARKED);
}

TEST_F(InstanceBuiltins, ListFormsAppendNearestFirstAndCountWhatTheyFound)
{
    CInstance* ship = Add(Ship, 0, 0);
    CInstance* far = Add(Rock, 12, 0);
    CInstance* near = Add(Pebble, 4, 0);
    RValue id;
    SetUndefined(&id);
    F_DsListCreate(id, nullptr, nullptr, 0, nullptr);
    const int list = RefIndex(id);
    CDS_List* ds = F_DsListGetCDS(list);
    // A value already in the list shows that the built-in appends: after two hits the list holds
    // three values, and the hits start at index 1.
    RValue keep = Num(7);
    ds->Add(&keep);
    // The ship at 0 to 15 overlaps the pebble at 4 and the rock at 12. The last argument asks for
    // order, so the pebble comes first although it was created last. The count returned covers the
    // hits and not the 7 that was there before.
    EXPECT_EQ(Call(F_InstancePlaceList, {Num(0), Num(0), Num(Rock), Num(list), Num(1)}, ship).val, 2.0);
    ASSERT_EQ(ds->Size(), 3);
    EXPECT_EQ(RefIndex(*ds->GetValue(1)), near->i_id);
    EXPECT_EQ(RefIndex(*ds->GetValue(2)), far->i_id);
    ds->Clear();
    // The point (13, 3) lies in all three boxes, the ship's included since no self is given. The
    // rock at x = 12 stands closest to it and leads the list; the order of the other two is not
    // checked.
    EXPECT_EQ(Call(F_InstancePositionList, {Num(13), Num(3), Num(-3), Num(list), Num(1)}).val, 3.0);
    ASSERT_EQ(ds->Size(), 3);
    EXPECT_EQ(RefIndex(*ds->GetValue(0)), far->i_id);
    DestroyDsList(list);

    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Call(F_InstancePosition, {Num(0), Num(0), MakeRef(REF_SPRITE, 1)}); })
                  .find("instance_position being called with handle that isn't a tilemap, instance or object " +
                        std::to_string(REF_SPRITE)),
              std::string::npos);
}

TEST_F(InstanceBuiltins, ChangesNeedTheOptionAndAnInstance)
{
    CInstance* rock = Add(Rock, 0, 0);
    const bool saved = g_Allow_Instance_Change;
    ErrorCapture errors;
    // The option is tested before self: this call has a proper instance and is refused all the
    // same. With the option on, the next call without an instance gets the other message.
    g_Allow_Instance_Change = false;
    EXPECT_NE(errors.During([&] { Call(F_InstanceChange, {Num(Ship), Num(0)}, rock); })
                  .find("Calling instance_change when it is marked as deprecated"),
              std::string::npos);
    EXPECT_NE(errors.During([&] { Call(F_PositionChange, {Num(0), Num(0), Num(Ship), Num(0)}); })
                  .find("Calling position_change when it is marked as deprecated"),
              std::string::npos);
    g_Allow_Instance_Change = true;
    EXPECT_NE(errors.During([&] { Call(F_InstanceChange, {Num(Ship), Num(0)}); })
                  .find("instance_change() can only be called from an instance"),
              std::string::npos);
    Call(F_InstanceChange, {Num(Pebble), Num(0)}, rock);
    EXPECT_EQ(rock->i_objectindex, Pebble);
    // The rock has become a pebble by now, but it stands where it stood, so destroying at (5, 5)
    // marks it.
    Call(F_PositionDestroy, {Num(5), Num(5)});
    EXPECT_NE(rock->m_Instflags & INSTFLAG_MARKED, 0u);
    g_Allow_Instance_Change = saved;
    room->RemoveMarked(false);
}

// Compiled code uses its own entry points, which take pointers to the arguments and a count. They
// must run the same events, marks and refusals as the built-ins called with values.
TEST_F(InstanceBuiltins, CompiledCodeDestroysAndChangesAsTheBuiltInsDo)
{
    using Events = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        int argc;                                 // of (target, run destroy event)
        bool byValue;                             // the target as the instance itself
        bool runEvent;
    };
    const Case cases[] = {
        {"no arguments: self, with its destroy event", 0, false, true},
        {"by id", 1, false, true},
        {"by the instance itself", 1, true, true},
        {"by id without the destroy event", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* ship = Add(Ship, 0, 0);
        ship->m_Instflags |= INSTFLAG_CREATED;
        RValue target = Num(ship->i_id);
        // For this row the number is replaced by a pointer to the instance, and the kind is
        // changed with it so that the value is read as an object.
        if (c.byValue) {
            target.pObj = ship;
            target.kind = VALUE_OBJECT;
        }
        RValue run = Num(c.runEvent ? 1 : 0);
        RValue* args[] = {&target, &run};
        g_events.clear();
        // Both pointers are passed in all cases and the count says how many may be read. With a
        // count of 0 the target is self, and with 1 the destroy event runs without being asked
        // for. The second call must add no events.
        QFTWS_instance_destroy(ship, nullptr, c.argc, args);
        QFTWS_instance_destroy(ship, nullptr, c.argc, args);   // once only
        const Events expected = c.runEvent ? Events{{ship->i_id, EVENT_DESTROY}, {ship->i_id, EVENT_CLEAN_UP}}
                                           : Events{{ship->i_id, EVENT_CLEAN_UP}};
        EXPECT_EQ(g_events, expected);
        EXPECT_NE(ship->m_Instflags & INSTFLAG_MARKED, 0u);
        room->RemoveMarked(false);
    }

    CInstance* rock = Add(Rock, 0, 0);
    const bool saved = g_Allow_Instance_Change;
    ErrorCapture errors;
    g_Allow_Instance_Change = false;
    EXPECT_NE(errors.During([&] { QFTWS_instance_change(rock, Pebble, false); })
                  .find("Calling instance_change when it is marked as deprecated"),
              std::string::npos);
    EXPECT_EQ(rock->i_objectindex, Rock);
    g_Allow_Instance_Change = true;
    EXPECT_NE(errors.During([&] { QFTWS_instance_change(nullptr, Pebble, false); })
                  .find("instance_change() can only be called from an instance"),
              std::string::npos);
    // With the option on and an instance as self the change takes effect at once in i_objectindex;
    // the refused attempt above left it at Rock.
    QFTWS_instance_change(rock, Pebble, false);
    EXPECT_EQ(rock->i_objectindex, Pebble);
    g_Allow_Instance_Change = saved;
}

// The compiled point meeting searches only the caller's collision domain, in its tree
// for a kept object and by the lists for an id.
TEST_F(InstanceBuiltins, CompiledPositionMeetingKeepsToTheCallersDomain)
{
    CInstance* rock = Add(Rock, 0, 0);            // box 0..15
    CInstance* pebble = Add(Pebble, 40, 0);       // a rock by descent
    CInstance* gui = Add(Rock, 80, 0);
    gui->m_Instflags |= INSTFLAG_UI_SPACE_2;
    // The position stays at (80, 0), but setting it after the flag makes the position update run
    // with the instance already in its new domain.
    gui->SetPosition(80, 0);
    CInstance* ship = Add(Ship, 200, 200);
    struct Case {
        const char* what;
        CInstance* self;
        int32_t target;
        float x, y;
        bool meets;
    };
    // The boxes are 0 to 15, 40 to 55 and 80 to 95. So 45 hits the pebble, 30 falls between two
    // boxes, and 85 is met by the caller in the same domain but not by the ship. The target 99 is
    // no object and gives false, not an error.
    const Case cases[] = {
        {"an object's own instance", ship, Rock, 5, 5, true},
        {"a descendant's instance", ship, Rock, 45, 5, true},
        {"nothing at the point", ship, Rock, 30, 5, false},
        {"another domain's instance", ship, Rock, 85, 5, false},
        {"from that domain", gui, Rock, 85, 5, true},
        {"all", ship, -3, 45, 5, true},
        {"all, another domain", ship, -3, 85, 5, false},
        {"an id", ship, rock->i_id, 5, 5, true},
        {"an id elsewhere", ship, rock->i_id, 45, 5, false},
        {"self as -1", rock, -1, 5, 5, true},
        {"no such object", ship, 99, 5, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QFTWS_position_meeting(c.self, nullptr, c.target, c.x, c.y), c.meets) << c.what;
    Call(F_InstanceDestroy, {Num(pebble->i_id)});
    EXPECT_FALSE(QFTWS_position_meeting(ship, nullptr, Rock, 45, 5)) << "a destroyed instance";
    // The searches use the tree of domain 0, and it must not be left marked as busy, also not
    // after a search that ended early on a hit.
    EXPECT_FALSE(GetCollisionTreeForDomain(0)->m_busy);
    room->RemoveMarked(false);
}

// A struct method's self, a with-block's struct or the global struct is no instance:
// the queries find nothing in it and the changes leave it alone.
TEST_F(InstanceBuiltins, AStructAsSelfOtherOrGlobalIsNoInstance)
{
    QFObjectBase* structSelf = NewStruct();
    // A struct is passed where an instance is expected, as a struct's method does it. It has none
    // of an instance's fields, so the built-ins must find out what it is before they read a
    // position, an id or a flag from it.
    auto* self = reinterpret_cast<CInstance*>(structSelf);
    auto* other = reinterpret_cast<CInstance*>(NewStruct());
    CInstance* rock = Add(Rock, 0, 0);
    struct Case {
        const char* what;
        BuiltIn f;
        std::vector<RValue> args;
        double expected;                          // a real, or a reference's index
    };
    // -1 names self, -2 other and -5 the global struct; in these calls all three are structs.
    for (double target : {-1.0, -2.0, -5.0}) {
        SCOPED_TRACE(target);
        const Case cases[] = {
            {"exists", F_InstanceExists, {Num(target)}, 0},
            {"number", F_InstanceNumber, {Num(target)}, 0},
            {"find", F_InstanceFind, {Num(target), Num(0)}, -4},
            {"distance", F_DistanceToObject, {Num(target)}, 1000000},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const RValue& got = Call(c.f, c.args, self, other);
            EXPECT_EQ(got.Kind() == VALUE_REF ? double(RefIndex(got)) : REAL_RValue(&got), c.expected);
        }
        // The same target asked for by a real instance: the distance is still the 1000000 that
        // stands for nothing found, since the target has no box to measure to.
        EXPECT_EQ(Call(F_DistanceToObject, {Num(target)}, rock, other).val, 1000000.0);
        // A struct has no place to test against a tilemap.
        EXPECT_EQ(Id(Call(F_InstancePlace, {Num(0), Num(0), MakeRef(REF_TILEMAP, 0)}, self, other)), -4);
        // None of these may touch the rock or count a destruction. The two checks after the loop
        // confirm it for all the targets together, and for the compiled destroy as well.
        for (BuiltIn change : {F_InstanceDestroy, F_InstanceDeactivateObject, F_InstanceActivateObject})
            Call(change, {Num(target)}, self, other);
        RValue* noEvent[] = {nullptr};
        RValue t = Num(target);
        noEvent[0] = &t;
        QFTWS_instance_destroy(self, other, 1, noEvent);
    }
    EXPECT_EQ(Active(), std::vector<int32_t>{rock->i_id});
    EXPECT_EQ(CInstance::ms_markedCount, 0);
}

// ---------------------------------------------------------------- activation

TEST_F(InstanceBuiltins, DeactivationByAllObjectAndRegion)
{
    CInstance* ship = Add(Ship, 0, 0);
    CInstance* edge = Add(Rock, 100, 50);         // box 100..115: touches x = 100
    CInstance* inside = Add(Pebble, 20, 20);
    CInstance* outside = Add(Rock, 300, 300);
    CInstance* ghost = Add(Ghost, 100, 100);      // no sprite: tested by its position
    // Activating puts the instances back, and UpdateActive brings the room's list up to date, so
    // each part below starts with all five active and in the order they were created.
    const auto reset = [&] {
        Call(F_InstanceActivateAll, {});
        room->UpdateActive();
    };
    Call(F_InstanceDeactivateAll, {Num(1)}, ship);
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id}));
    reset();
    EXPECT_EQ(Active().size(), 5u);

    // The region runs from 0 to 100 both ways, and the last two arguments ask for what is inside
    // and for self to be spared. The edge rock, whose box starts at 100, and the ghost standing at
    // (100, 100) both count as inside. The ship would too, but it is self.
    Call(F_InstanceDeactivateRegion, {Num(0), Num(0), Num(100), Num(100), Num(1), Num(1)}, ship);
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, outside->i_id}));
    reset();
    // Now what lies outside goes and self is not spared. The ship stays because it stands in the
    // region, and the rock at (300, 300) is the one to leave.
    Call(F_InstanceDeactivateRegion, {Num(0), Num(0), Num(100), Num(100), Num(0), Num(0)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, edge->i_id, inside->i_id, ghost->i_id}));
    reset();

    // Naming the object takes its descendants along, so the pebble goes with the rocks. Activating
    // the region then brings back the edge rock and the pebble, while the rock at 300 stays away.
    Call(F_InstanceDeactivateObject, {Num(Rock)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, ghost->i_id}));
    Call(F_InstanceActivateRegion, {Num(0), Num(0), Num(100), Num(100), Num(1)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, edge->i_id, inside->i_id, ghost->i_id}));
    reset();

    Call(F_InstanceDeactivateAll, {Num(0)});
    Call(F_InstanceActivateRegion, {Num(0), Num(0), Num(100), Num(100), Num(1)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, edge->i_id, inside->i_id, ghost->i_id}));
    reset();

    // By id whatever the domain; by object only within the domain asked for.
    Call(F_InstanceDeactivateAll, {Num(0)});
    // These rocks are not in domain 1, so asking for the object there activates nothing. The same
    // domain does not stop the pebble from being activated by its id. Without the argument the
    // rocks of the ordinary domain come back.
    Call(F_InstanceActivateObject, {Num(Rock), Num(1)});
    EXPECT_TRUE(Active().empty());
    Call(F_InstanceActivateObject, {Num(inside->i_id), Num(1)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{inside->i_id}));
    Call(F_InstanceActivateObject, {Num(Rock)});
    EXPECT_EQ(Active(), (std::vector<int32_t>{edge->i_id, inside->i_id, outside->i_id}));
    reset();
}

// An instance created after a pass that changed nothing (its candidates gathered and
// still clean) is a candidate of the next pass all the same.
TEST_F(InstanceBuiltins, AnInstanceCreatedAfterAPassIsDeactivatedByTheNext)
{
    CInstance* ship = Add(Ship, 0, 0);
    CInstance* rock = Add(Rock, 100, 50);
    // The region lies far from both instances, so this pass gathers its candidates but changes
    // none of them. That is the state in which the next instance is added.
    Call(F_InstanceDeactivateRegion, {Num(5000), Num(5000), Num(10), Num(10), Num(1), Num(0)}, ship);
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id, rock->i_id}));
    CInstance* later = Add(Rock, 20, 20);
    Call(F_InstanceDeactivateAll, {Num(1)}, ship);
    EXPECT_EQ(Active(), (std::vector<int32_t>{ship->i_id})) << "instance " << later->i_id << " was passed over";
    Call(F_InstanceActivateAll, {});
    room->UpdateActive();
}

std::vector<int32_t> Listed(const LinkedList<CInstance>& list)
{
    // Object lists hold nodes that point to instances, unlike the room's active list, which links
    // the instances themselves; hence the extra step through m_pObj.
    std::vector<int32_t> ids;
    for (auto* n = list.m_pFirst; n != nullptr; n = n->m_pNext) ids.push_back(n->m_pObj->i_id);
    return ids;
}

TEST_F(InstanceBuiltins, ManyInstancesLeaveTheirObjectsListsInOrder)
{
    // Rocks and pebbles (a pebble is a rock) in a row, every third one past x = 300.
    std::vector<CInstance*> all;
    // Even positions are rocks and odd ones pebbles, 30 of each. Every third one stands at 400,
    // which makes 20 far ones spread over both objects, so removals happen at the start, in the
    // middle and at the end of the lists.
    for (int k = 0; k < 60; ++k) all.push_back(Add(k % 2 == 0 ? Rock : Pebble, k % 3 == 0 ? 400.0f : 20.0f, 0));
    // Works out the expected ids from the order of creation. A rock's recursive list holds
    // everything, its plain list the rocks alone, and a pebble's two lists are the same because it
    // has no descendants here.
    const auto expect = [&](int object, bool recursive, bool withFar) {
        std::vector<int32_t> ids;
        for (CInstance* i : all)
            if ((recursive || i->i_objectindex == object) && (object == Rock || i->i_objectindex == object) &&
                (withFar || i->i_x < 300.0f))
                ids.push_back(i->i_id);
        return ids;
    };
    for (bool far : {true, false}) {
        SCOPED_TRACE(far ? "all active" : "the far ones deactivated");
        if (!far) {
            // Deactivates what is outside x from 0 to 300, which is the instances at 400.
            // UpdateActive comes before the lists are compared, so that they have been brought up
            // to date.
            Call(F_InstanceDeactivateRegion, {Num(0), Num(-10), Num(300), Num(40), Num(0), Num(0)});
            room->UpdateActive();
        }
        EXPECT_EQ(Listed(objects.Object(Rock)->m_Instances), expect(Rock, false, far));
        EXPECT_EQ(Listed(objects.Object(Rock)->m_Instances_Recursive), expect(Rock, true, far));
        EXPECT_EQ(Listed(objects.Object(Pebble)->m_Instances), expect(Pebble, false, far));
        EXPECT_EQ(Listed(objects.Object(Pebble)->m_Instances_Recursive), expect(Pebble, true, far));
    }
    // 60 instances without the 20 far ones leave 40. After activation the count must be back at
    // 60, both in the query and in the object's own list; the order is not compared again.
    EXPECT_EQ(Call(F_InstanceNumber, {Num(Rock)}).val, 40.0);
    Call(F_InstanceActivateAll, {});
    room->UpdateActive();
    EXPECT_EQ(Call(F_InstanceNumber, {Num(Rock)}).val, 60.0);
    EXPECT_EQ(objects.Object(Rock)->m_Instances_Recursive.m_Count, 60);
}

TEST_F(InstanceBuiltins, AnInstanceMadeAfterTheCandidatesWereGatheredIsDeactivatedToo)
{
    Add(Rock, 0, 0);
    Call(F_InstanceDeactivateAll, {Num(0)});
    Call(F_InstanceActivateAll, {});
    room->UpdateActive();
    GetActiveList(0, nullptr);                   // gathered, clean
    CInstance* late = Add(Rock, 50, 50);
    // late was not there when the candidates were gathered, so this pass finds it only if adding
    // an instance makes the gathered list count as out of date.
    Call(F_InstanceDeactivateAll, {Num(0)});
    EXPECT_NE(late->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    Call(F_InstanceActivateAll, {});
    room->UpdateActive();
}

// ---------------------------------------------------------------- movement

TEST_F(InstanceBuiltins, MovementAnswersAndMoves)
{
    CInstance* ship = Add(Ship, 32.0004f, 0);
    // The expected distances are worked out from i_bbox itself, so the box is computed before the
    // table reads it.
    ship->Compute_BoundingBox(true);
    struct Case {
        const char* what;
        BuiltIn f;
        std::vector<RValue> args;
        double expected;
    };
    // The ship at 32.0004 is 0.0004 from a multiple of 16 and counts as snapped; at 32.002, below,
    // it does not. The far point lies 3 right of and 4 below the box's corner, which gives a
    // distance of 5.
    const Case snapped[] = {
        {"on the grid within 0.001", F_PlaceSnapped, {Num(16), Num(0)}, 1},
        {"a snap of 0 is not tested", F_PlaceSnapped, {Num(0), Num(0)}, 1},
        {"distance to a point inside", F_DistanceToPoint, {Num(40), Num(5)}, 0},
        {"distance to a point beyond the corner", F_DistanceToPoint,
         {Num(ship->i_bbox.right + 3.0), Num(ship->i_bbox.bottom + 4.0)}, 5},
        {"distance to no rock", F_DistanceToObject, {Num(Rock)}, 1000000},
    };
    for (const Case& c : snapped) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(REAL_RValue(&Call(c.f, c.args, ship)), c.expected, 1e-4);
    }
    ship->SetPosition(32.002f, 0);
    EXPECT_EQ(Call(F_PlaceSnapped, {Num(16), Num(0)}, ship).val, 0.0);

    CInstance* rock = Add(Rock, 100, 0);
    rock->Compute_BoundingBox(true);
    ship->Compute_BoundingBox(true);
    EXPECT_NEAR(Call(F_DistanceToObject, {Num(Rock)}, ship).val, rock->i_bbox.left - ship->i_bbox.right, 1e-3);
    // Moved to 90 the ship would cover 90 to 105 and meet the rock at 100, so the place is not
    // empty. Asked about ships alone it is. place_free looks at solid instances, so it changes its
    // answer only when the rock becomes solid.
    EXPECT_EQ(Call(F_PlaceEmpty, {Num(90), Num(0)}, ship).val, 0.0);
    EXPECT_EQ(Call(F_PlaceEmpty, {Num(90), Num(0), Num(Ship)}, ship).val, 1.0);
    EXPECT_EQ(Call(F_PlaceFree, {Num(90), Num(0)}, ship).val, 1.0);
    rock->m_Instflags |= INSTFLAG_SOLID;
    EXPECT_EQ(Call(F_PlaceFree, {Num(90), Num(0)}, ship).val, 0.0);

    // place_meeting rewrites -2 in its argument to the other instance's id.
    RValue direct[3] = {Num(90), Num(0), Num(-2)};
    // Called directly and not through Call, which passes a copy of the arguments and would hide
    // the rewritten value.
    F_PlaceMeeting(result, ship, rock, 3, direct);
    EXPECT_EQ(result.val, 1.0);
    EXPECT_EQ(direct[2].val, double(rock->i_id));

    // Wrapping at the room's edges, and motion.
    room->m_width = 640;
    ship->SetPosition(-1, 10);
    // The 1 asks for horizontal wrapping and the margin is 0, so -1 becomes -1 + 640 = 639.
    Call(F_MoveWrap, {Num(1), Num(0), Num(0)}, ship);
    EXPECT_EQ(ship->i_x, 639.0f);
    Call(F_MotionSet, {Num(90), Num(4)}, ship);
    // y grows downwards, so a direction of 90 degrees at speed 4 is a vertical speed of -4. Adding
    // 3 in direction 0 makes the sides 3 and 4, and the speed 5.
    EXPECT_NEAR(ship->i_vspeed, -4.0f, 1e-5);
    Call(F_MotionAdd, {Num(0), Num(3)}, ship);
    EXPECT_NEAR(ship->i_speed, 5.0f, 1e-5);
    Call(F_MoveSnap, {Num(16), Num(16)}, ship);
    // 639 / 16 is 39.94, which rounds to 40, and 40 * 16 is 640.
    EXPECT_EQ(ship->i_x, 640.0f);
    ship->SetPosition(24, 8);
    Call(F_MoveSnap, {Num(16), Num(16)}, ship);
    EXPECT_EQ(ship->i_x, 32.0f);                  // 1.5 rounds to 2
    EXPECT_EQ(ship->i_y, 0.0f);                   // 0.5 rounds to 0
    Call(F_MoveTowardsPoint, {Num(32), Num(10), Num(2)}, ship);
    // The ship stands at (32, 0), so (32, 10) is straight below it and the whole speed of 2 is
    // vertical.
    EXPECT_NEAR(ship->i_vspeed, 2.0f, 1e-5);
    EXPECT_NEAR(ship->i_hspeed, 0.0f, 1e-5);

    ErrorCapture errors;
    for (auto [f, says] : {std::pair<BuiltIn, const char*>{F_MotionSet, "motion_set() can only be called from an instance"},
                           {F_MotionAdd, "motion_add() can only be called from an instance"},
                           {F_PlaceSnapped, "place_snapped() can only be called from an instance"},
                           {F_MoveRandom, "move_random() can only be called from an instance"},
                           {F_DistanceToPoint, "distance_to_point() can only be called from an instance"},
                           {F_MoveAndCollide, "Error:: move_and_collide::current self is not an instance"},
                           {F_PathEnd, "path_end :: function cannot be called from outside the scope of an instance"}}) {
        SCOPED_TRACE(says);
        // Neither no self nor a struct's (a method's) is an instance with a position.
        EXPECT_NE(errors.During([&] { Call(f, {Num(0), Num(0), Num(0), Num(0)}); }).find(says), std::string::npos);
        CInstance* structSelf = reinterpret_cast<CInstance*>(NewStruct());
        EXPECT_NE(errors.During([&] { Call(f, {Num(0), Num(0), Num(0), Num(0)}, structSelf); }).find(says),
                  std::string::npos);
    }
}

// With every place taken by a solid instance, a random move gives up after its tries
// and leaves self where it was.
TEST_F(InstanceBuiltins, ARandomMoveWithNowhereFreeStaysPut)
{
    room->m_width = 64;
    room->m_height = 64;
    CInstance* wall = Add(Rock, -200, -200);
    wall->m_Instflags |= INSTFLAG_SOLID;          // solid first: its growth then reaches the tree
    // The box grows to 16 * 40 = 640 pixels and reaches from -200 to 440 both ways, which covers
    // the room of 64 by 64 wherever the ship is tried. Back at a scale of 1 the wall ends at about
    // -184 and leaves the whole room free.
    wall->SetImageScaleX(40.0f);
    wall->SetImageScaleY(40.0f);
    CInstance* ship = Add(Ship, 5, 7);
    Call(F_MoveRandom, {Num(0), Num(0)}, ship);
    EXPECT_EQ(ship->i_x, 5.0f);
    EXPECT_EQ(ship->i_y, 7.0f);
    wall->SetImageScaleX(1.0f);
    wall->SetImageScaleY(1.0f);
    Call(F_MoveRandom, {Num(0), Num(0)}, ship);
    EXPECT_TRUE(ship->i_x != 5.0f || ship->i_y != 7.0f) << "a free room takes the first try";
}

TEST_F(InstanceBuiltins, CommandsSnapWrapSetTheSpriteAndMoveTowards)
{
    room->m_width = 640;
    room->m_height = 480;
    CInstance* ghost = Add(Ghost, 0, 0);
    // Snapping rounds halves to even (Python's round).
    const struct {
        // Traced: 24 / 16 = 1.5 goes to 2 and gives 32, while 8 / 16 = 0.5 goes to 0. In the same
        // way -1.5 goes to -2 and gives -32, and 7 / 5 = 1.4 gives 5. A snap of 0 or below leaves
        // that coordinate as it is.
        float x, y, w, h, wantX, wantY;
    } snaps[] = {{24, 8, 16, 16, 32, 0}, {-24, 40, 16, 0, -32, 40}, {7, -8, 5, 16, 5, 0},
                 {2.5f, 3.5f, 1, 1, 2, 4}, {13, 13, -4, 0, 13, 13}};
    for (const auto& c : snaps) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " to " << c.w << "x" << c.h);
        ghost->SetPosition(c.x, c.y);
        Command_Snap(ghost, c.w, c.h);
        EXPECT_EQ(ghost->i_x, c.wantX);
        EXPECT_EQ(ghost->i_y, c.wantY);
    }

    // Wrapping goes by the direction of motion; a sprite's scaled size is the margin.
    const int wide = AddSprite(0, 0, 19, 9);
    // The size used as the margin is set by hand to 20 by 10, so the expected positions below can
    // be worked out from it.
    Sprite_Data(wide)->i_width = 20;
    Sprite_Data(wide)->i_height = 10;
    const struct {
        const char* what;
        int sprite;
        float scale, x, y, hspeed, vspeed;
        bool horizontal, vertical;
        float wantX, wantY;
    } wraps[] = {
        {"past the left edge moving left", -1, 1, -1, 5, -2, 0, true, true, 639, 5},
        {"past the left edge standing still", -1, 1, -1, 5, 0, 0, true, true, -1, 5},
        {"on the right edge moving right", -1, 1, 640, 5, 2, 0, true, true, 0, 5},
        {"just inside the right edge", -1, 1, 639.5f, 5, 2, 0, true, true, 639.5f, 5},
        {"past the left edge, not wrapped horizontally", -1, 1, -1, 5, -2, 0, false, true, -1, 5},
        {"the sprite's width as margin", wide, 1, -1, 5, -2, 0, true, false, 659, 5},
        {"the scaled width", wide, 2, 650, 5, 2, 0, true, false, -30, 5},
        {"vertically with the sprite's height", wide, 1, -1, -3, -2, -2, false, true, -1, 487},
        {"off the bottom", -1, 1, 5, 480, 0, 1, false, true, 5, 0},
    };
    for (const auto& c : wraps) {
        SCOPED_TRACE(c.what);
        // One instance serves all cases, so sprite, scale, position and both speeds are set anew
        // each time and nothing carries over from the case before.
        ghost->i_spriteindex = c.sprite;
        ghost->SetImageScaleX(c.scale);
        ghost->SetImageScaleY(c.scale);
        ghost->SetPosition(c.x, c.y);
        ghost->SetHspeed(c.hspeed);
        ghost->SetVspeed(c.vspeed);
        Command_Wrap(ghost, c.horizontal, c.vertical);
        EXPECT_EQ(ghost->i_x, c.wantX);
        EXPECT_EQ(ghost->i_y, c.wantY);
    }
    ghost->i_spriteindex = -1;

    CInstance* ship = Add(Ship, 10, 20);
    Command_SetSprite(ship, wide);
    EXPECT_EQ(ship->i_spriteindex, wide);
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Command_SetSprite(ship, 99); }).find("Setting instance to non-existing sprite: 99"),
              std::string::npos);
    // The refused sprite leaves the old one in place.
    EXPECT_EQ(ship->i_spriteindex, wide);
    // A struct has no sprite or motion to set.
    auto* structSelf = reinterpret_cast<CInstance*>(NewStruct());
    // Nothing is compared after these two calls: what matters is that they return without treating
    // the struct as an instance. Snapping and wrapping without a self are reported as errors
    // instead.
    Command_SetSprite(structSelf, wide);
    Command_MoveTowards(structSelf, 1, 1, 1);
    for (auto [what, command] : {std::pair<const char*, void (*)()>{"snap", [] { Command_Snap(nullptr, 16, 16); }},
                                 {"wrap", [] { Command_Wrap(nullptr, true, true); }}}) {
        SCOPED_TRACE(what);
        EXPECT_NE(errors.During(command).find("current self is not an instance"), std::string::npos);
    }

    // Towards (13, 24) from (10, 20) at 10: the 3-4-5 triangle scaled by two.
    Command_MoveTowards(ship, 13, 24, 10);
    // The way is (3, 4) with a length of 5, so a speed of 10 doubles it to (6, 8). As y grows
    // downwards the direction is -53.13 degrees, which is stored as 306.87.
    EXPECT_NEAR(ship->i_hspeed, 6.0f, 1e-5);
    EXPECT_NEAR(ship->i_vspeed, 8.0f, 1e-5);
    EXPECT_NEAR(ship->i_speed, 10.0f, 1e-5);
    EXPECT_NEAR(ship->i_direction, 306.86989764584405, 1e-3);   // Python's atan2 in degrees
}

TEST_F(InstanceBuiltins, MoveAndCollideSlidesAlongWhatItMeets)
{
    CInstance* ship = Add(Ship, 0, 0);
    // No move, nothing met.
    const RValue& none = Call(F_MoveAndCollide, {Num(0), Num(0), Num(Rock)}, ship);
    // With nothing met the result is an empty array and not undefined, so a caller can read its
    // length without a test.
    ASSERT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_EQ(none.pArray->length, 0);
    // The target -4 names no instance, and the ship does not move at all, although a move of 10
    // was asked for.
    EXPECT_EQ(Call(F_MoveAndCollide, {Num(10), Num(0), Num(-4)}, ship).pArray->length, 0);
    EXPECT_EQ(ship->i_x, 0.0f);
    // A clear path: the whole way in steps.
    Call(F_MoveAndCollide, {Num(10), Num(0), Num(Rock)}, ship);
    // The move is made in several steps and their sum may be slightly off 10, hence the tolerance.
    EXPECT_NEAR(ship->i_x, 10.0f, 1e-5);
    // A wall ahead that reaches one pixel into the ship's top rows: the ship turns
    // by 45 degrees off it and the wall is met once.
    CInstance* wall = Add(Rock, 30, -40);
    wall->SetImageScaleY(3.0f);
    // Its bottom one pixel below the ship's top: the first turn down clears it.
    wall->Compute_BoundingBox(true);
    ship->Compute_BoundingBox(true);
    // The wall is shifted by the measured gap between the boxes, so that its bottom ends one pixel
    // below the ship's top. Both boxes have to be computed before this line, after the wall was
    // stretched, or the shift would use old values.
    wall->SetPosition(30, -40 + (ship->i_bbox.top + 1.0f - wall->i_bbox.bottom));
    const RValue& met = Call(F_MoveAndCollide, {Num(10), Num(0), Num(Rock)}, ship);
    ASSERT_EQ(met.pArray->length, 1);
    // The wall is listed once, although the move is made in steps that could meet it again.
    // Afterwards the ship has gained ground in x, has moved in y to get past, and no longer
    // overlaps the wall.
    EXPECT_EQ(RefIndex(met.pArray->m_Array[0]), wall->i_id);
    EXPECT_NE(ship->i_y, 0.0f);
    EXPECT_GT(ship->i_x, 10.0f);
    EXPECT_FALSE(ship->Collision_Instance(wall, true));
    // Already overlapping: the array holds what it overlaps and nothing moves.
    ship->SetPosition(25, 0);
    const float y = ship->i_y;
    // The ship was placed at x = 25, where its box reaches past the wall's left edge at 30. The
    // move is zero, so the built-in reports the overlap but does not push the ship out of it.
    const RValue& overlapping = Call(F_MoveAndCollide, {Num(0), Num(0), Num(Rock)}, ship);
    ASSERT_EQ(overlapping.pArray->length, 1);
    EXPECT_EQ(ship->i_y, y);
}

}  // namespace
