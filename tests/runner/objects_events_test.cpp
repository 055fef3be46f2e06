// Object types from the OBJT chunk, event inheritance and collision-event expansion,
// the per-event lists, event dispatch with its room-change rules and nesting limit, the
// event names, and time lines; with an event trace of a small compiled game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/events.h"
#include "builtins/object_timeline_builtins.h"
#include "builtins/resources.h"
#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/with_obj_iterator.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "runner/loaded_objects.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "support/room_support.h"

namespace {

// ---------------------------------------------------------------- loading

TEST(ObjectTypes, CollisionEventsExpandToDescendantsNearestFirst)
{
    enum { P, Q, A, B, E, F };
    LoadedObjects objects({{"P", -1, {{EVENT_COLLISION, A, -1}}},
                           {"Q", P, {{EVENT_COLLISION, E, -1}}},
                           {"A", -1, {}},
                           {"B", A, {}},
                           {"E", A, {}},
                           {"F", E, {}}});
    ASSERT_TRUE(objects.Loaded());
    struct Case {
        int32_t object, target, owner;
    };
    const Case cases[] = {
        {Q, A, P}, {Q, B, P}, {Q, E, Q}, {Q, F, Q},
        {P, A, P}, {P, B, P}, {P, E, P}, {P, F, P},
        {A, A, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.object) + " with " + std::to_string(c.target));
        EXPECT_EQ(objects.Owner(c.object, EVENT_COLLISION, c.target), c.owner);
    }
}

TEST(ObjectTypes, InheritanceTakesTheNearestDefinition)
{
    enum { G, Pa, C };
    LoadedObjects objects({{"grand", -1, {{EVENT_CREATE, 0, -1}, {EVENT_STEP, 0, -1}}},
                           {"parent", G, {{EVENT_STEP, 0, -1}}},
                           {"child", Pa, {}}});
    ASSERT_TRUE(objects.Loaded());
    EXPECT_EQ(objects.Owner(C, EVENT_STEP, 0), Pa);
    EXPECT_EQ(objects.Owner(C, EVENT_CREATE, 0), G);
    EXPECT_EQ(objects.Object(C)->GetEventDirect(EVENT_STEP, 0), nullptr);
    EXPECT_NE(objects.Object(Pa)->GetEventDirect(EVENT_STEP, 0), nullptr);
    EXPECT_TRUE(objects.Object(C)->IsDecendentOf(G));
    EXPECT_FALSE(objects.Object(C)->IsDecendentOf(C));
    EXPECT_EQ(objects.Object(C)->m_pParent, objects.Object(Pa));
    EXPECT_EQ(Object_Find("parent"), Pa);
    EXPECT_EQ(Object_Find("nobody"), -1);
    // The internal object comes after the loaded ones.
    EXPECT_EQ(g_DummyObjectIndex, 3);
    EXPECT_TRUE(Object_Exists(g_DummyObjectIndex));
}

// Asking for an event of a type past 14 is a broken invariant; the report names it.
// A deleted object's events outlive it: its children's maps hold the very records.
TEST(ObjectTypes, DeletingAParentLeavesItsChildrensInheritedEventsLive)
{
    enum { G, Pa, C };
    LoadedObjects objects({{"grand", -1, {{EVENT_CREATE, 0, -1}}},
                           {"parent", G, {{EVENT_STEP, 0, -1}, {EVENT_COLLISION, G, -1}}},
                           {"child", Pa, {}}});
    ASSERT_TRUE(objects.Loaded());
    Object_Delete(Pa);
    Object_Delete(G);
    EXPECT_FALSE(Object_Exists(Pa));
    struct Case {
        int32_t type, number, owner;
    };
    for (const Case& c : std::vector<Case>{{EVENT_STEP, 0, Pa}, {EVENT_CREATE, 0, G}, {EVENT_COLLISION, G, Pa}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(objects.Owner(C, c.type, c.number), c.owner);
    }
}

TEST(ObjectTypesDeathTest, AnEventTypeOutsideTheTableStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoadedObjects objects({{"only", -1, {}}});
    ASSERT_TRUE(objects.Loaded());
    EXPECT_DEATH(
        {
            // The debug console writes to the standard output; the test reads the error stream.
            g_fInhibitDefaultOutput = false;
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            objects.Object(0)->HasEventRecursive(15, 0);
        },
        "Assertion failed: \\(\\(etype < 0\\) \\|\\| \\(etype > MAX_EVENT_TYPE\\)\\) == false");
}

TEST(ObjectTypes, AParentIndexThatNamesNoObjectLinksNothingAndStays)
{
    // Index 7 has no object and 100000 lies outside the parents' range: neither links a
    // parent, and each object keeps the index its record gives (object_get_parent).
    LoadedObjects objects({{"orphan", 7, {}}, {"far", 100000, {}}});
    ASSERT_TRUE(objects.Loaded());
    EXPECT_EQ(objects.Object(0)->m_pParent, nullptr);
    EXPECT_EQ(objects.Object(0)->m_ParentIndex, 7);
    EXPECT_EQ(objects.Object(1)->m_pParent, nullptr);
    EXPECT_EQ(objects.Object(1)->m_ParentIndex, 100000);
}

TEST(ObjectTypes, PhysicsBlockFollowsTheFormatVersion)
{
    for (int version : {8, 14}) {
        SCOPED_TRACE(version);
        LoadedObjects objects({{"o", -1, {{EVENT_CREATE, 0, -1}}}}, version);
        ASSERT_TRUE(objects.Loaded());
        const CObjectTW* o = objects.Object(0);
        EXPECT_FLOAT_EQ(o->m_physicsFriction, version >= 9 ? 0.5f : 0.2f);
        ASSERT_EQ(o->m_physicsVertexCount, 1);
        EXPECT_FLOAT_EQ(o->m_pPhysicsVertices[0].x, 2.0f);
        EXPECT_FLOAT_EQ(o->m_pPhysicsVertices[0].y, 3.0f);
        EXPECT_NE(objects.Object(0)->GetEventDirect(EVENT_CREATE, 0), nullptr);
    }
}

TEST(ObjectTypes, CyclicParentsAndDamagedRecordsAreRefused)
{
    {
        LoadedObjects objects({{"x", 1, {}}, {"y", 0, {}}});
        EXPECT_FALSE(objects.Loaded());
        EXPECT_NE(std::string(GameData_LastError()).find("\"OBJT\""), std::string::npos);
        EXPECT_NE(std::string(GameData_LastError()).find("cyclic"), std::string::npos);
        EXPECT_FALSE(Object_Exists(0));
    }
    {
        LoadedObjects objects({{"self", 0, {}}});
        EXPECT_FALSE(objects.Loaded());
    }
    // A record offset past the file.
    OutputCapture capture;
    CodeStateScope code;
    ImageWriter w;
    const uint32_t chunk = w.I32(1);
    w.U32(0x7FFFFF00);
    WadScope wad(w);
    GameData_ClearError();
    EXPECT_FALSE(Object_Load(w.At(chunk), w.Size() - chunk, w.Data()));
    EXPECT_NE(std::string(GameData_LastError()).find("object 0"), std::string::npos);
    Object_Init();
}

// An action's code index of -1 is no code; any other negative one names no code entry,
// and the record is refused as damaged.
TEST(ObjectTypes, AnActionsNegativeCodeIndexIsNoCodeOrDamage)
{
    CodeStateScope code;
    g_fCompiledToVM = true;
    for (const auto& [index, loads] : {std::pair{-1, true}, std::pair{-2, false}, std::pair{INT32_MIN, false}}) {
        SCOPED_TRACE(index);
        ImageWriter w;
        const uint32_t list = w.U32(1);           // one action
        w.U32(list + 8);                          // right after the list
        for (int i = 0; i < 8; ++i) w.U32(0);
        w.I32(index);                             // the code index, 32 bytes in
        CEvent event;
        EXPECT_EQ(event.LoadFromChunk(w.Data() + list, w.Data(), uint32_t(w.Size())), loads);
        EXPECT_EQ(event.m_pCode, nullptr);
    }
}

TEST(ObjectTypes, EventListsAndCollisionPairs)
{
    CodeStateScope code;                          // puts the compiled-code record back after the table goes
    CompiledTable table({CodeEntry("tws_Object_a_Step_0", +[](CInstance*, CInstance*) {})});
    enum { A, B, Hole, C };
    LoadedObjects objects({{"a", -1, {{EVENT_STEP, 0, 0}, {EVENT_ALARM, 3, -1}, {EVENT_COLLISION, C, -1}}},
                           {"b", A, {{EVENT_DRAW, 0, -1}}},
                           {"hole", -1, {}, false},
                           {"c", -1, {}}});
    ASSERT_TRUE(objects.Loaded());
    EXPECT_FALSE(Object_Exists(Hole));
    const int64_t saved = g_FunctionClassification;
    g_FunctionClassification = int64_t(1) << 57;  // pairs are built
    Create_Object_Lists();
    g_FunctionClassification = saved;
    // Step with code: a and (inherited) b, ascending.
    ASSERT_EQ(obj_numb_event[EVENT_STEP][0], 2);
    EXPECT_EQ(obj_has_event[EVENT_STEP][0].objects[0], A);
    EXPECT_EQ(obj_has_event[EVENT_STEP][0].objects[1], B);
    // Alarms are listed without code; draw without code is not.
    EXPECT_EQ(obj_numb_event[EVENT_ALARM][3], 2);
    EXPECT_EQ(obj_numb_event[EVENT_DRAW][0], 0);
    ASSERT_NE(g_col_pairs, nullptr);
    EXPECT_NE(g_col_pairs->Find((uint64_t(C) << 32) | A), nullptr);
    EXPECT_NE(g_col_pairs->Find((uint64_t(C) << 32) | B), nullptr);
    EXPECT_NE(objects.Object(C)->m_Flags & OBJECT_FLAG_IN_COLLISION, 0u);
}

// ---------------------------------------------------------------- dispatch

std::vector<std::string> g_trace;
int g_depth = 0;

void Trace(const char* what)
{
    g_trace.push_back(std::string(what) + " obj=" + std::to_string(Current_Object) + " ev=" +
                      std::to_string(Current_Event_Type) + "/" + std::to_string(Current_Event_Number));
}

void BaseCreate(CInstance*, CInstance*) { Trace("base.create"); }
void BaseUser0(CInstance*, CInstance*) { Trace("base.user0"); }
void ChildStep(CInstance* self, CInstance*)
{
    Trace("child.step");
    Perform_Event(self, self, EVENT_OTHER, 10);   // event_user(0)
    Trace("child.step.after");
}
void ChildDestroy(CInstance*, CInstance*) { Trace("child.destroy"); }
void Moment0(CInstance*, CInstance*) { Trace("moment0"); }
void Moment2(CInstance*, CInstance*) { Trace("moment2"); }
void BaseDraw(CInstance*, CInstance*) { Trace("base.draw"); }
void ChildDraw(CInstance* self, CInstance* other)
{
    Trace("child.draw");
    RValue result{};
    F_EventInherited(result, self, other, 0, nullptr);
    Trace("child.draw.after");
}
void Recurse(CInstance* self, CInstance*)
{
    ++g_depth;
    Perform_Event(self, self, EVENT_STEP, 1);
}

class Dispatch : public ::testing::Test {
protected:
    enum { Base, Child, Loner };
    CodeStateScope code;                          // puts the compiled-code record back after the table goes
    CompiledTable table{{CodeEntry("tws_Object_base_Create_0", BaseCreate),
                         CodeEntry("tws_Object_base_Other_10", BaseUser0),
                         CodeEntry("tws_Object_child_Step_0", ChildStep),
                         CodeEntry("tws_Object_child_Destroy_0", ChildDestroy),
                         CodeEntry("tws_Object_loner_Step_1", Recurse),
                         CodeEntry("tws_Timeline_0", Moment0),
                         CodeEntry("tws_Timeline_2", Moment2),
                         CodeEntry("tws_Object_base_Draw_0", BaseDraw),
                         CodeEntry("tws_Object_child_Draw_0", ChildDraw)}};
    LoadedObjects objects{{{"base", -1, {{EVENT_CREATE, 0, 0}, {EVENT_OTHER, 10, 1}, {EVENT_DRAW, 0, 7}}},
                           {"child", Base, {{EVENT_STEP, 0, 2}, {EVENT_DESTROY, 0, 3}, {EVENT_ALARM, 0, 3},
                                            {EVENT_DRAW, 0, 8}}},
                           {"loner", -1, {{EVENT_STEP, 1, 4}}}}};
    TestRoom room;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        g_trace.clear();
        g_depth = 0;
        New_Room = ROOM_NONE;
    }
    void TearDown() override { New_Room = ROOM_NONE; }
};

TEST_F(Dispatch, TraceOfInheritedAndUserEventsAndATimeLine)
{
    CInstance* child = room.Place(Child, 100001);
    Current_Object = -1;
    Current_Event_Type = 55;
    Current_Event_Number = 66;
    EXPECT_TRUE(Perform_Event(child, child, EVENT_CREATE, 0));
    EXPECT_TRUE(Perform_Event(child, child, EVENT_STEP, 0));
    EXPECT_TRUE(Perform_Event(child, child, EVENT_STEP, 2));   // no such event: nothing runs

    // A time line with moments at 0 and 2 run through the time-line dispatch.
    ImageWriter w;
    const uint32_t m0 = ActionList(w, 5);
    const uint32_t m2 = ActionList(w, 6);
    const uint32_t name = w.Text("tl");
    const uint32_t record = w.U32(name);
    w.I32(2);
    w.I32(0);
    w.U32(m0);
    w.I32(2);
    w.U32(m2);
    const uint32_t chunk = w.I32(1);
    w.U32(record);
    {
        WadScope wad(w);
        ASSERT_TRUE(TimeLine_Load(w.At(chunk), w.Size() - chunk, w.Data()));
    }
    Perform_Event_TimeLine(child, child, 0, 1);
    Perform_Event_TimeLine(child, child, 0, 0);

    const std::vector<std::string> expected = {
        "base.create obj=0 ev=0/0",               // inherited: the defining object is the parent
        "child.step obj=1 ev=3/0",
        "base.user0 obj=0 ev=7/10",
        "child.step.after obj=1 ev=3/0",          // the caller's context is back
        "moment2 obj=0 ev=100000/2",
        "moment0 obj=0 ev=100000/0",
    };
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(Current_Object, -1);
    EXPECT_EQ(Current_Event_Type, 55);
    EXPECT_EQ(Current_Event_Number, 66);
    EXPECT_EQ(g_EventNestingDepth, 0);
    TimeLine_Quit();
}

TEST_F(Dispatch, ThirtyThirdNestedEventIsRefused)
{
    CInstance* loner = room.Place(Loner, 100002);
    // The report returns (as a shown error does), so the 32 running bodies complete.
    const bool reported = ErrorCapture::Suppressed([&] { Perform_Event(loner, loner, EVENT_STEP, 1); });
    EXPECT_TRUE(reported);
    EXPECT_EQ(g_depth, MAX_EVENT_NESTING);
    EXPECT_EQ(g_EventNestingDepth, 0);
}

// The refusal is reported in its own words; when the report is raised to a script
// that catches it, the refused dispatch leaves the nesting count as it found it.
TEST_F(Dispatch, TheRefusedNestedEventIsReportedAndLeavesTheCountAsItWas)
{
    CInstance* loner = room.Place(Loner, 100003);
    ErrorCapture errors;
    RaisedErrors raised;
    g_EventNestingDepth = MAX_EVENT_NESTING;
    const std::string report = errors.During([&] { Perform_Event_Object_ASync(loner, loner, Loner, EVENT_STEP, 1); });
    EXPECT_NE(report.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos)
        << report;
    EXPECT_EQ(g_depth, 0);
    EXPECT_EQ(g_EventNestingDepth, MAX_EVENT_NESTING);
    g_EventNestingDepth = 0;
}

TEST_F(Dispatch, PendingRoomChangeRules)
{
    struct Case {
        uint32_t flags;
        bool persistentRoom;
        int32_t type;
        bool runs;
    };
    const Case cases[] = {
        {0, false, EVENT_STEP, false},
        {0, false, EVENT_DESTROY, false},
        {INSTFLAG_PERSISTENT, false, EVENT_DESTROY, true},
        {INSTFLAG_PERSISTENT, false, EVENT_STEP, false},
        {0, true, EVENT_ALARM, true},
        {INSTFLAG_UI_SPACE_2, false, EVENT_STEP, true},
    };
    int id = 100100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.type));
        CInstance* child = room.Place(Child, id++, 0.0f, c.flags);
        Run_Room->m_persistent = c.persistentRoom;
        New_Room = 3;
        g_trace.clear();
        EXPECT_EQ(Perform_Event(child, child, c.type, 0), c.runs);
        EXPECT_EQ(!g_trace.empty(), c.runs);
        New_Room = ROOM_NONE;
    }
    Run_Room->m_persistent = false;

    // Everything waits while a change is pending for Perform_Event_All.
    New_Room = 3;
    g_trace.clear();
    Perform_Event_All(EVENT_OTHER, 10);
    EXPECT_TRUE(g_trace.empty());
    New_Room = ROOM_NONE;
    Perform_Event_All(EVENT_OTHER, 10);
    EXPECT_EQ(g_trace.size(), 6u);             // every instance is a child: the parent's user event
}

// The walk takes each instance's successor after its event: an instance that the last
// one makes in its event (appended to the list) gets the event too.
TEST_F(Dispatch, PerformEventAllReachesAnInstanceMadeDuringTheWalk)
{
    static TestRoom* s_room;
    static CInstance* s_made;
    s_room = &room;
    s_made = nullptr;
    room.Place(Child, 100400);
    SetPerformEventObserver([](CInstance*, int32_t, int32_t) {
        if (s_made == nullptr) s_made = s_room->Place(Child, 100401);
    });
    Perform_Event_All(EVENT_OTHER, 10);
    SetPerformEventObserver(nullptr);
    ASSERT_NE(s_made, nullptr);
    EXPECT_EQ(g_trace.size(), 2u) << "both the first instance and the one it made";
}

TEST_F(Dispatch, CleanUpNeedsTheCreateEventAndNonInstancesGetNothing)
{
    CInstance* child = room.Place(Child, 100200);
    child->m_Instflags &= ~INSTFLAG_CREATED;
    EXPECT_FALSE(Perform_Event(child, child, EVENT_CLEAN_UP, 0));
    child->m_Instflags |= INSTFLAG_CREATED;
    EXPECT_TRUE(Perform_Event(child, child, EVENT_CLEAN_UP, 0));

    ErrorCapture errors;
    child->m_kind = OBJECT_KIND_STRUCT;
    bool dispatched = false;
    const std::string report = errors.During([&] { dispatched = Perform_Event(child, child, EVENT_STEP, 0); });
    child->m_kind = OBJECT_KIND_INSTANCE;
    EXPECT_FALSE(dispatched);
    EXPECT_NE(report.find("Attempt to dispatch event on non-instance object"), std::string::npos);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(Dispatch, EventBuiltInsRunHandlersOnSelf)
{
    CInstance* child = room.Place(Child, 100300);
    CInstance* loner = room.Place(Loner, 100301);
    auto call = [](TRoutine routine, CInstance* self, std::vector<double> numbers) {
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) SetReal(&args[i], numbers[i]);
        RValue result{};
        routine(result, self, self, int(args.size()), args.data());
        return result;
    };
    const RValue drawn = call(F_EventPerform, child, {EVENT_DRAW, 0});
    EXPECT_EQ(drawn.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(drawn.val, 1.0);
    call(F_EventUser, child, {0});
    // Another object's handler runs on self: the loner gets the base's create event.
    const RValue created = call(F_EventObject, loner, {Base, EVENT_CREATE, 0});
    EXPECT_EQ(created.val, 1.0);
    const std::vector<std::string> expected = {
        "child.draw obj=1 ev=8/0",
        "base.draw obj=0 ev=8/0",                 // event_inherited: the parent's handler
        "child.draw.after obj=1 ev=8/0",
        "base.user0 obj=0 ev=7/10",               // event_user(0) is other event 10
        "base.create obj=0 ev=0/0",
    };
    EXPECT_EQ(g_trace, expected);

    // No handler running: nothing to inherit from, a report, and nothing runs.
    Current_Object = -1;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { call(F_EventInherited, child, {}); }));
    EXPECT_EQ(g_trace.size(), expected.size());
}

// ---------------------------------------------------------------- names

TEST(EventNames, Tables)
{
    LoadedObjects objects({{"obj_car", -1, {}}});
    struct Case {
        int32_t type, number;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 4, "Alarm Event for alarm 4"},
        {3, 1, " Step Event1"},
        {4, 0, " Step Eventobj_car"},
        {5, 100, "Keyboard Event for Keypad-4 Key"},
        {5, 108, "Keyboard Event for <unknown> Key"},
        {9, 112, "Key Press Event for F1 Key"},
        {10, 65, "Key Release Event for A-key Key"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 20, "Mouse Event for <unknown>"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {7, 12, "Other Event: User Defined 2"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 26, "Other Event: <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {8, 64, "Draw Event"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Get_Event_Name(c.type, c.number), c.text) << c.type << "/" << c.number;
    EXPECT_STREQ(StepToStr(1), "Begin");
    EXPECT_STREQ(StepToStr(2), "End");
    EXPECT_STREQ(StepToStr(0), "");
    EXPECT_STREQ(KeyToStr(0), "<no key>");
    EXPECT_STREQ(KeyToStr(32), "<Space>");
    EXPECT_STREQ(OtherToStr(58), "Animation Update");
    EXPECT_STREQ(WebToStr(80), "Audio Playback Ended");
}

TEST(EventNames, ErrorLineOfEveryEventKind)
{
    // A collision names the other object right after " Step Event": that is the event's
    // name for a collision, not one run into the object's name.
    LoadedObjects objects({{"obj_ball", -1, {}}, {"obj_brick", -1, {}}});
    const int32_t saved[] = {Current_Event_Type, Current_Event_Number, Current_Action_Index, Current_Object};
    struct Case {
        int32_t type, number;
        const char* event;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 0, " Step Event0"},
        {3, 2, " Step Event2"},
        {4, 1, " Step Eventobj_brick"},
        {5, 37, "Keyboard Event for <Left> Key"},
        {6, 4, "Mouse Event for Left Pressed"},
        {7, 4, "Other Event: Room Start"},
        {7, 62, "Async Event: HTTP"},
        {8, 0, "Draw Event"},
        {9, 32, "Key Press Event for <Space> Key"},
        {10, 90, "Key Release Event for Z-key Key"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const Case& c : cases) {
        Current_Event_Type = c.type;
        Current_Event_Number = c.number;
        Current_Action_Index = 0;
        Current_Object = 0;
        ErrorReport report;
        Error_Build_Report("boom", &report);
        EXPECT_EQ(report.head, std::string("ERROR in action number 1\nof ") + c.event + " for object obj_ball:\nboom")
            << c.type << "/" << c.number;
    }
    Current_Event_Type = saved[0];
    Current_Event_Number = saved[1];
    Current_Action_Index = saved[2];
    Current_Object = saved[3];
}

// ---------------------------------------------------------------- time lines

TEST(TimeLines, FindingAndEditingMoments)
{
    CTimeLine line;
    for (int step : {10, 0, 5}) line.AddMoment(step);
    ASSERT_EQ(line.GetCount(), 3);
    EXPECT_EQ(line.GetStep(0), 0);
    EXPECT_EQ(line.GetStep(2), 10);
    struct Case {
        double x;
        int32_t larger, smaller;
    };
    const Case cases[] = {{5, 1, 1}, {5.5, 2, 1}, {11, 3, 2}, {4.9, 1, 0}, {-1, 0, -1}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(line.FindLarger(c.x), c.larger) << c.x;
        EXPECT_EQ(line.FindSmaller(c.x), c.smaller) << c.x;
    }
    EXPECT_EQ(line.Find(7), -1);
    EXPECT_EQ(line.GetStep(3), 0);
    EXPECT_EQ(line.GetEvent(-1), nullptr);

    line.AddMomentScript(7, 12);
    ASSERT_EQ(line.GetCount(), 4);
    EXPECT_EQ(line.Find(7), 2);
    int32_t script = -1;
    EXPECT_EQ(line.GetEvent(2, &script), nullptr);
    EXPECT_EQ(script, 12);
    line.MakeMomentScript(5, 3);                  // replaces the event at 5
    EXPECT_EQ(line.GetEvent(1, &script), nullptr);
    EXPECT_EQ(script, 3);
    line.DeleteMoment(5);
    ASSERT_EQ(line.GetCount(), 3);
    EXPECT_EQ(line.GetStep(1), 7);
    line.DeleteMoment(99);
    EXPECT_EQ(line.GetCount(), 3);
    CTimeLine empty;
    EXPECT_EQ(empty.FindLarger(3), 0);
    EXPECT_EQ(empty.FindSmaller(3), -1);
}

TEST(TimeLines, ChunkSlotsNamesAndAdding)
{
    OutputCapture capture;
    CodeStateScope code;
    ImageWriter w;
    const uint32_t list = ActionList(w, -1);
    const uint32_t name = w.Text("tl_race");
    const uint32_t record = w.U32(name);
    w.I32(1);
    w.I32(4);
    w.U32(list);
    const uint32_t chunk = w.I32(3);
    w.U32(0);                                     // slot 0 stays free
    w.U32(record);
    w.U32(record);
    // A moment list that runs past the file.
    const uint32_t longRecord = w.U32(name);
    w.I32(0x0FFFFFFF);
    const uint32_t bad = w.I32(1);
    w.U32(longRecord);
    WadScope wad(w);
    ASSERT_TRUE(TimeLine_Load(w.At(chunk), bad - chunk, w.Data()));
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_TRUE(TimeLine_Exists(2));
    EXPECT_STREQ(TimeLine_Name(0), "<undefined>");
    EXPECT_STREQ(TimeLine_Name(1), "tl_race");
    EXPECT_EQ(TimeLine_Find("tl_race"), 1);
    EXPECT_EQ(CountTimelines(), 2);
    EXPECT_EQ(TimeLine_Data(1)->GetStep(0), 4);
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_Name(3), "__newtimeline3");
    EXPECT_TRUE(TimeLine_Delete(3));
    EXPECT_FALSE(TimeLine_Delete(3));
    EXPECT_TRUE(TimeLine_Prepare());

    GameData_ClearError();
    EXPECT_FALSE(TimeLine_Load(w.At(bad), w.Size() - bad, w.Data()));
    EXPECT_NE(std::string(GameData_LastError()).find("\"TMLN\""), std::string::npos);
    EXPECT_EQ(TimeLine_Number(), 0);
}

}  // namespace

namespace {

TEST_F(Dispatch, WithIterationOverAnObjectVisitsDescendantsAndPendingChanges)
{
    CInstance* own = room.Place(Base, 100301);
    CInstance* child = room.Place(Child, 100302);
    CInstance* changed = room.Place(Loner, 100303);
    CInstance* waking = room.Place(Loner, 100304);
    room.Place(Loner, 100305);
    changed->i_objectindex = Child;               // changed this step, not yet relinked
    room.PendChange({changed});
    waking->i_objectindex = Base;
    waking->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
    room.PendActivation(waking);
    std::vector<CInstance*> seen;
    for (WithObjIterator it(Base, nullptr, nullptr); *it != nullptr; it.Next()) seen.push_back(*it);
    EXPECT_EQ(seen, (std::vector<CInstance*>{own, child, changed, waking}));
    waking->m_Instflags &= ~INSTFLAG_IN_DEACTIVE_LIST;

    seen.clear();
    for (WithObjIterator it(Loner, nullptr, nullptr); *it != nullptr; it.Next()) seen.push_back(*it);
    EXPECT_EQ(seen.size(), 3u);                   // the lists still hold the changed ones
    EXPECT_EQ(*WithObjIterator(77, nullptr, nullptr), nullptr);
}

// The single targets each visit one instance once; every other negative value names no
// object and visits nothing (the interpreter's own with maps -6 to self before here).
TEST_F(Dispatch, SingleTargetsVisitOneInstanceAndOtherNegativesNone)
{
    CInstance* self = room.Place(Base, 100301);
    CInstance* other = room.Place(Loner, 100302);
    struct Case {
        int target;
        CInstance* want;
    } cases[] = {
        {-1, self},
        {-2, other},
        {-5, reinterpret_cast<CInstance*>(g_pGlobal)},
        {100302, other},
        {-4, nullptr},
        {-6, nullptr},
        {-7, nullptr},
        {-8, nullptr},
    };
    for (const Case& c : cases) {
        WithObjIterator it(c.target, self, other);
        EXPECT_EQ(*it, c.want) << c.target;
        it.Next();
        EXPECT_EQ(*it, nullptr) << c.target;
    }
}

// Emptying instance lists touches only the lists named: the object's own two, or every
// object's; the instances stay in the room.
TEST_F(Dispatch, ClearingInstanceInfoEmptiesOnlyTheListsNamed)
{
    CInstance* own = room.Place(Base, 100301);
    CInstance* child = room.Place(Child, 100302);
    CInstance* loner = room.Place(Loner, 100303);
    CObjectTW* base = objects.Object(Base);
    CObjectTW* sub = objects.Object(Child);
    ASSERT_EQ(base->m_Instances_Recursive.m_Count, 2);

    sub->ClearInstanceInfo();
    EXPECT_EQ(sub->m_Instances.m_Count, 0);
    EXPECT_EQ(sub->m_Instances.m_pFirst, nullptr);
    EXPECT_EQ(sub->m_Instances_Recursive.m_Count, 0);
    EXPECT_EQ(sub->m_Instances_Recursive.m_pLast, nullptr);
    EXPECT_TRUE(base->m_Instances.Contains(own));
    EXPECT_TRUE(base->m_Instances_Recursive.Contains(child));   // the parent's list is its own
    EXPECT_TRUE(objects.Object(Loner)->m_Instances.Contains(loner));
    EXPECT_EQ(Run_Room->m_Active.m_Count, 3);

    Object_ClearAllInstanceInfo();
    for (int32_t index : {Base, Child, Loner}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(objects.Object(index)->m_Instances.m_Count, 0);
        EXPECT_EQ(objects.Object(index)->m_Instances_Recursive.m_Count, 0);
    }
    EXPECT_EQ(*WithObjIterator(Base, nullptr, nullptr), nullptr);   // nothing left to visit by object
    EXPECT_EQ(Run_Room->m_Active.m_Count, 3);
    EXPECT_EQ(CInstance::Find(100302), child);
}

// A cleared record is a blank object still in the table; the events it held stay alive
// for the objects that inherited them.
TEST_F(Dispatch, ClearedObjectIsBlankAndKeepsItsEventsAlive)
{
    room.Place(Child, 100302);
    CObjectTW* sub = objects.Object(Child);
    CEvent* step = sub->GetEventDirect(EVENT_STEP, 0);
    ASSERT_NE(step, nullptr);
    sub->m_SpriteIndex = 4;
    sub->m_MaskIndex = 5;
    sub->m_Depth = -20;
    sub->m_Flags = OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_IN_COLLISION | OBJECT_FLAG_MANAGED;
    const int32_t capacity = sub->m_Events.m_curSize;
    ASSERT_GT(sub->m_Events.m_numUsed, 0);

    sub->Clear();
    EXPECT_EQ(sub->m_pName, nullptr);
    EXPECT_STREQ(Object_Name(Child), "<undefined>");
    EXPECT_EQ(sub->m_pParent, nullptr);
    EXPECT_EQ(sub->m_ParentIndex, -1);
    EXPECT_EQ(sub->m_Instances.m_Count, 0);
    EXPECT_EQ(sub->m_Instances_Recursive.m_Count, 0);
    EXPECT_EQ(sub->m_Events.m_numUsed, 0);
    EXPECT_EQ(sub->m_Events.m_curSize, capacity);
    EXPECT_EQ(sub->GetEventRecursive(EVENT_CREATE, 0), nullptr);   // the inherited entry went too
    EXPECT_EQ(sub->m_Flags, OBJECT_FLAG_VISIBLE | OBJECT_FLAG_COLLISION_ENABLED);
    EXPECT_EQ(sub->m_SpriteIndex, -1);
    EXPECT_EQ(sub->m_MaskIndex, -1);
    EXPECT_EQ(sub->m_Depth, 0);
    EXPECT_EQ(sub->m_ID, Child);
    EXPECT_TRUE(Object_Exists(Child));
    EXPECT_FALSE(sub->IsDecendentOf(Base));
    EXPECT_EQ(step->m_OwnerObjectID, Child);   // still a live record (freed with the table)
    EXPECT_NE(objects.Object(Base)->GetEventDirect(EVENT_CREATE, 0), nullptr);
}

// A name handed over is kept as it is (no copy) and freed with the object or the next
// name; none leaves the object unnamed.
TEST_F(Dispatch, NameHandedOverIsKeptAsItIs)
{
    CObjectTW* loner = objects.Object(Loner);
    char* name = QFStrDup("obj_renamed");
    loner->SetNameRef(name);
    EXPECT_EQ(loner->m_pName, name);
    EXPECT_EQ(Object_Find("obj_renamed"), Loner);
    EXPECT_EQ(Object_Find("loner"), -1);
    loner->SetNameRef(name);                      // the same block again: still held
    EXPECT_STREQ(Object_Name(Loner), "obj_renamed");
    loner->SetNameRef(QFStrDup("obj_again"));
    EXPECT_EQ(Object_Find("obj_again"), Loner);
    loner->SetNameRef(nullptr);
    EXPECT_STREQ(Object_Name(Loner), "<undefined>");
    std::vector<int32_t> listed;
    Object_List(listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{Base, Child}));
}

// The internal object: the loader adds one after the loaded slots, and each further
// one takes the next index and becomes the one engine callbacks run on.
TEST_F(Dispatch, DummyObjectTakesTheNextIndexAndIsNeverListed)
{
    EXPECT_EQ(g_DummyObjectIndex, 3);
    EXPECT_STREQ(Object_Name(3), "__QFInternalObject__3");
    EXPECT_EQ(CreateDummyObject(), 4);
    EXPECT_EQ(g_DummyObjectIndex, 4);
    EXPECT_EQ(g_ObjectNumber, 5);
    EXPECT_STREQ(Object_Name(4), "__QFInternalObject__4");
    EXPECT_TRUE(Object_Exists(4));
    EXPECT_EQ(Object_Add(), 5);                   // a plain addition leaves the dummy index alone
    EXPECT_EQ(g_DummyObjectIndex, 4);
    std::vector<int32_t> listed;
    Object_List(listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{Base, Child, Loner}));
}

// Instances destroyed this step, or provisionally dead, are still yielded, by object,
// by id and among all: skipping them is the callers' business.
TEST_F(Dispatch, WithIterationYieldsDestroyedAndProvisionallyDeadInstances)
{
    CInstance* before = room.Place(Base, 100401);
    CInstance* gone = room.Place(Child, 100402);
    CInstance* after = room.Place(Base, 100403);
    for (const uint32_t flag : {INSTFLAG_MARKED, INSTFLAG_ROLLBACK_DESTROYED}) {
        SCOPED_TRACE(flag);
        gone->m_Instflags |= flag;
        std::vector<CInstance*> byObject, all;
        for (WithObjIterator it(Base, nullptr, nullptr); *it != nullptr; it.Next()) byObject.push_back(*it);
        EXPECT_EQ(byObject, (std::vector<CInstance*>{before, gone, after}));
        for (WithObjIterator it(-3, nullptr, nullptr); *it != nullptr; it.Next()) all.push_back(*it);
        EXPECT_EQ(all, (std::vector<CInstance*>{before, gone, after}));
        EXPECT_EQ(*WithObjIterator(Child, nullptr, nullptr), gone);
        EXPECT_EQ(*WithObjIterator(gone->i_id, nullptr, nullptr), gone);
        gone->m_Instflags &= ~flag;
    }
}

// A record stored without a name is a time line all the same: its name is none, which
// the built-in shows as the empty text and the error report leaves blank, while an
// empty slot or an index past the list keeps "<undefined>".
TEST(TimeLines, ARecordWithoutANameHasNone)
{
    OutputCapture capture;
    CodeStateScope code;
    ImageWriter w;
    const uint32_t list = ActionList(w, -1);
    const uint32_t named = w.U32(w.Text("tl_race"));
    w.I32(1);
    w.I32(4);
    w.U32(list);
    const uint32_t nameless = w.U32(0);
    w.I32(1);
    w.I32(2);
    w.U32(list);
    const uint32_t chunk = w.I32(3);
    w.U32(named);
    w.U32(nameless);
    const uint32_t end = w.U32(0);
    WadScope wad(w);
    ASSERT_TRUE(TimeLine_Load(w.At(chunk), end + 4 - chunk, w.Data()));
    ASSERT_TRUE(TimeLine_Exists(1));

    struct Case {
        int32_t index;
        const char* name;                         // null for none
        const char* shown;                        // what timeline_get_name gives
        const char* asset;                        // the asset name, null for none
    };
    const Case cases[] = {
        {0, "tl_race", "tl_race", "tl_race"},
        {1, nullptr, "", nullptr},
        {2, "<undefined>", "<undefined>", nullptr},   // empty slot
        {3, "<undefined>", "<undefined>", nullptr},   // past the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const char* name = TimeLine_Name(c.index);
        if (c.name == nullptr) EXPECT_EQ(name, nullptr);
        else EXPECT_STREQ(name, c.name);
        RValue arg;
        SetReal(&arg, c.index);
        RValue shown;
        SetUndefined(&shown);
        F_TimeLineGetName(shown, nullptr, nullptr, 1, &arg);
        ASSERT_EQ(shown.Kind(), VALUE_STRING);
        EXPECT_STREQ(shown.pRefString->get(), c.shown);
        FREE_RValue(&shown);
        const char* asset = ResourceGetName(c.index, eAssetType_Timeline);
        if (c.asset == nullptr) EXPECT_EQ(asset, nullptr);
        else EXPECT_STREQ(asset, c.asset);
    }
    EXPECT_EQ(TimeLine_Find("<undefined>"), -1);

    const int32_t saved[] = {Current_Event_Type, Current_Event_Number, Current_Action_Index, Current_Object};
    Current_Event_Type = EVENT_TIMELINE_MOMENT;
    Current_Event_Number = 2;
    Current_Action_Index = 0;
    Current_Object = 1;
    ErrorReport report;
    Error_Build_Report("boom", &report);
    EXPECT_EQ(report.head, "ERROR in action number 1\nat time step2 of time line :\nboom");
    Current_Event_Type = saved[0];
    Current_Event_Number = saved[1];
    Current_Action_Index = saved[2];
    Current_Object = saved[3];
    TimeLine_Quit();
}

}  // namespace
