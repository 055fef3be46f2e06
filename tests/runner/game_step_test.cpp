// The game step and its event stages, traced event by event: the order of the stages,
// the resize draw event, the stop after a room change, the creation counter, alarms,
// animation wrapping (also of sprites their sequence times), the outside-room event,
// the end of a path, keyboard and mouse events, the replaceable step, the asynchronous
// stage with request records completed on another thread (also when an event throws),
// and the shut-down of the carried instances.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/gc.h"
#include "core/instance.h"
#include "core/qf_value.h"
#include "core/threads.h"
#include "builtins/events.h"
#include "data/async_events.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "draw/sprite.h"
#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "platform/view_input.h"
#include "runner/debug_hooks.h"
#include "runner/event_stages.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/input_events.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/script_exception.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "support/borrowed_sequence.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"
#include "support/sprite_support.h"
#include "world/path.h"
#include "world/physics_world.h"

namespace {

std::vector<std::string> g_trace;
std::vector<double> g_asyncStatus;               // "status" of async_load at each async event, -1 without a map
std::vector<std::string> g_requestLockSeen;        // "held" or "free" for another thread, where checked

// Whether another thread could take the request mutex just now.
bool RequestLockFreeElsewhere()
{
    bool taken = false;
    std::thread([&] {
        taken = HttpMutex()->TryLock();
        if (taken) HttpMutex()->Unlock();
    }).join();
    return taken;
}
void NoteRequestLock(const char* where)
{
    g_requestLockSeen.push_back(std::string(where) + (RequestLockFreeElsewhere() ? ": free" : ": held"));
}

std::string Name(int32_t type, int32_t number) { return std::to_string(type) + "/" + std::to_string(number); }

void Trace(CInstance* self, CInstance*)
{
    g_trace.push_back("#" + std::to_string(self->i_id - 100000) + " " + Name(Current_Event_Type, Current_Event_Number));
}
void GotoRoom(CInstance* self, CInstance* other)
{
    Trace(self, other);
    New_Room = 1;
}
void Spawn(CInstance* self, CInstance* other)
{
    Trace(self, other);
    g_trace.push_back("spawned #" + std::to_string(Command_Create(self->i_objectindex, 0, 0)->i_id - 100000));
}
void AsyncRead(CInstance* self, CInstance* other)
{
    Trace(self, other);
    CDS_Map* map = GetDsMap(g_HTTP_AsyncLoad);
    RValue key{};
    QFCreateString(&key, "status");
    MapStore* status = map != nullptr ? map->Find(&key) : nullptr;
    FREE_RValue(&key);
    g_asyncStatus.push_back(status != nullptr ? status->v.val : -1.0);
    NoteRequestLock("event");
}
void Throw(CInstance*, CInstance*) { throw QFTWSException(QFRValue(7.0)); }
// Queues asynchronous event 70 with a map of its own, as a script's event_perform_async.
void Requeue(CInstance* self, CInstance* other)
{
    const DsMapEntry entries[] = {{"status", 5.0, nullptr}};
    RValue result{};
    RValue args[2] = {};
    args[0].kind = VALUE_REAL;
    args[0].val = 70.0;
    args[1].kind = VALUE_REAL;
    args[1].val = CreateDsMap(1, entries);
    F_EventPerformAsync(result, self, other, 2, args);
}

// A moment that takes the instance's time-line record away, as loading a rollback frame
// without one does.
void DropRecord(CInstance* self, CInstance* other)
{
    Trace(self, other);
    delete self->pPath;
    self->pPath = nullptr;
}

int32_t CountDsMaps()
{
    int32_t live = 0;
    for (int32_t id = 0; id < themaps.m_count; ++id) live += themaps.Get(id) != nullptr;
    return live;
}

enum { Tracer, Changer, Spawner, Async, Thrower, Hoverable, Requeuer };
enum Code { kTrace, kGoto, kSpawn, kAsync, kThrow, kRequeue, kDropRecord };

class GameStep : public ::testing::Test {
protected:
    CodeStateScope code;
    CompiledTable table{{CodeEntry("trace", Trace), CodeEntry("goto", GotoRoom), CodeEntry("spawn", Spawn),
                         CodeEntry("async", AsyncRead), CodeEntry("throw", Throw),
                         CodeEntry("requeue", Requeue), CodeEntry("drop record", DropRecord)}};
    LoadedObjects objects{{{"tracer",
                            -1,
                            {{EVENT_STEP, 0, kTrace},
                             {EVENT_STEP, 1, kTrace},
                             {EVENT_STEP, 2, kTrace},
                             {EVENT_ALARM, 0, kTrace},
                             {EVENT_OTHER, 0, kTrace},
                             {EVENT_OTHER, 7, kTrace},
                             {EVENT_OTHER, 8, kTrace},
                             {EVENT_DRAW, 65, kTrace},
                             {EVENT_KEYBOARD, 0, kTrace},
                             {EVENT_KEYBOARD, 1, kTrace},
                             {EVENT_KEYBOARD, 65, kTrace},
                             {EVENT_KEYPRESS, 0, kTrace},
                             {EVENT_KEYPRESS, 1, kTrace},
                             {EVENT_KEYPRESS, 65, kTrace},
                             {EVENT_KEYRELEASE, 0, kTrace},
                             {EVENT_KEYRELEASE, 1, kTrace},
                             {EVENT_KEYRELEASE, 65, kTrace},
                             {EVENT_MOUSE, 50, kTrace},
                             {EVENT_MOUSE, 53, kTrace},
                             {EVENT_MOUSE, 56, kTrace},
                             {EVENT_MOUSE, 60, kTrace}}},
                           {"changer", -1, {{EVENT_STEP, 1, kGoto}, {EVENT_STEP, 0, kTrace}, {EVENT_STEP, 2, kTrace}}},
                           {"spawner", -1, {{EVENT_STEP, 1, kSpawn}, {EVENT_STEP, 0, kTrace}}},
                           {"async",
                            -1,
                            {{EVENT_OTHER, 62, kAsync},
                             {EVENT_OTHER, 65, kAsync},
                             {EVENT_OTHER, 66, kAsync},
                             {EVENT_OTHER, 70, kAsync},
                             {EVENT_OTHER, 76, kAsync}}},
                           {"thrower", -1, {{EVENT_OTHER, 62, kThrow}}},
                           {"hoverable", -1, {{EVENT_MOUSE, 4, kTrace}, {EVENT_MOUSE, 10, kTrace}, {EVENT_MOUSE, 11, kTrace}}},
                           {"requeuer", -1, {{EVENT_OTHER, 62, kRequeue}}}}};
    OutputCapture capture;
    TestRoom room;
    int32_t order[2] = {0, 1};

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        Create_Object_Lists();
        MakeGlobalRoot();               // the collector runs at the end of each step
        g_trace.clear();
        g_asyncStatus.clear();
        g_requestLockSeen.clear();
        New_Room = ROOM_NONE;
        IO_Clear();
    }
    void TearDown() override
    {
        New_Room = ROOM_NONE;
        IO_Clear();
        g_WindowVisible = false;
        SetStepFunction(nullptr);
        room.Clear();
        FreeEveryObject();
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> t;
        t.swap(g_trace);
        return t;
    }
    // Only the traced events of one kind, e.g. "5/" for keyboard events.
    static std::vector<std::string> Only(const std::vector<std::string>& trace, const std::string& prefix)
    {
        std::vector<std::string> kept;
        for (const std::string& line : trace)
            if (line.find(" " + prefix) != std::string::npos) kept.push_back(line.substr(line.find(' ') + 1));
        return kept;
    }
};

using Trace_ = std::vector<std::string>;

TEST_F(GameStep, StagesRunInOrderAndAlarmsCountDown)
{
    CInstance* a = room.Place(Tracer, 100001);
    a->SetTimer(0, 1);
    DoAStep_Update();
    // Without a sprite the animation ends every step, before the begin step.
    EXPECT_EQ(Take(), (Trace_{"#1 7/7", "#1 3/1", "#1 2/0", "#1 5/0", "#1 9/0", "#1 10/0", "#1 3/0", "#1 3/2"}));
    EXPECT_EQ(a->GetTimer(0), 0);
    DoAStep_Update();                              // a timer at 0 goes to -1 without firing
    EXPECT_EQ(Only(Take(), "2/"), Trace_{});
    EXPECT_EQ(a->GetTimer(0), -1);
    DoAStep_Update();
    EXPECT_EQ(a->GetTimer(0), -1);
}

TEST_F(GameStep, RoomChangeInBeginStepStopsTheStep)
{
    room.Place(Changer, 100001);
    room.Place(Tracer, 100002);
    DoAStep_Update();
    // The tracer (an earlier object) had its begin step before the change; nothing
    // after the stage runs.
    EXPECT_EQ(Take(), (Trace_{"#2 7/7", "#2 3/1", "#1 3/1"}));
    DoAStep_Draw();
    DoAstep_End();
    EXPECT_EQ(New_Room, 1);
}

TEST_F(GameStep, InstanceMadeInAStageMissesItButNotLaterOnes)
{
    room.Place(Spawner, 100001);
    const int32_t savedMaxId = room_maxid;
    room_maxid = 100001;
    DoAStep_Update();
    room_maxid = savedMaxId;
    const Trace_ trace = Take();
    // The new instance gets no begin step in the step it was made in, but its step event.
    EXPECT_EQ(trace, (Trace_{"#1 3/1", "spawned #2", "#1 3/0", "#2 3/0"}));
    CInstance* spawned = CInstance::Find(100002);
    ASSERT_NE(spawned, nullptr);
    CInstance::ms_ID2Instance.Delete(spawned->i_id, spawned);
    Run_Room->m_Active.Unlink(spawned);
    spawned->DisconnectFromLists();
}

TEST_F(GameStep, AnimationWrapsAndEnds)
{
    const int sprite = Sprite_AddEmpty(nullptr);
    Sprite_Data(sprite)->i_numb = 4;
    struct Case {
        float index, speed, expect, wrapped;
        int endEvents;
    };
    const Case cases[] = {{2.5f, 1.0f, 3.5f, 0.0f, 0}, {3.5f, 1.0f, 0.5f, 4.0f, 1},
                          {0.5f, -1.0f, 3.5f, -4.0f, 1}, {9.0f, 0.0f, 1.0f, 8.0f, 1}};
    for (const Case& c : cases) {
        CInstance* i = room.Place(Tracer, 100001 + int(&c - cases));
        i->SetSpriteIndex(sprite);
        i->i_imageindex = c.index;
        i->i_imagespeed = c.speed;
        Instance_Animate(i);
        EXPECT_FLOAT_EQ(i->i_imageindex, c.expect) << c.index << " by " << c.speed;
        EXPECT_FLOAT_EQ(i->i_imageWrapTotal, c.wrapped) << c.index << " by " << c.speed;
        EXPECT_EQ(int(Only(Take(), "7/7").size()), c.endEvents) << c.index << " by " << c.speed;
    }
    // Without a sprite the image count is 0: the end event comes every step.
    CInstance* bare = room.Place(Tracer, 100010);
    Instance_Animate(bare);
    Instance_Animate(bare);
    EXPECT_EQ(Only(Take(), "7/7").size(), 2u);
    Sprite_Delete(sprite);
}

// A sprite timed by its sequence ends its animation only where a once-only sequence
// reports an end; a loop or ping-pong wrap is no end.
TEST_F(GameStep, SequenceTimedSpriteEndsOnlyAtTheEndOfAOnceSequence)
{
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    ASSERT_NE(sequence, nullptr);
    sequence->m_length = 4.0f;
    sequence->m_playbackSpeed = 1.0f;
    sequence->m_playbackSpeedType = 1;                // one frame a step
    const int sprite = Sprite_AddEmpty(nullptr);
    Sprite_Data(sprite)->i_numb = 4;
    BorrowedSequence borrowed(sprite, sequence);
    struct Case {
        const char* name;
        int32_t mode;
        float position, direction;
        int steps, endEvents;
    };
    const Case cases[] = {
        {"loop over two wraps", ePlayback_Loop, 0.0f, 1.0f, 8, 0},
        {"ping-pong over two turns", ePlayback_PingPong, 0.0f, 1.0f, 8, 0},
        {"once forward to its end", ePlayback_Once, 0.0f, 1.0f, 4, 1},
        {"once forward, held at its end", ePlayback_Once, 0.0f, 1.0f, 6, 3},
        {"once backward to its start", ePlayback_Once, 2.0f, -1.0f, 2, 1},
        {"once backward from its end", ePlayback_Once, 4.0f, -1.0f, 3, 0},
    };
    for (const Case& c : cases) {
        sequence->m_playbackMode = c.mode;
        CInstance* i = room.Place(Tracer, 100001 + int(&c - cases));
        i->SetSpriteIndex(sprite);
        i->i_sequencePos = c.position;
        i->i_sequenceDir = c.direction;
        for (int n = 0; n < c.steps; ++n) Instance_Animate(i);
        EXPECT_EQ(int(Only(Take(), "7/7").size()), c.endEvents) << c.name;
    }
    borrowed.GiveBack();
    Sprite_Delete(sprite);
    g_SequenceManager.FreeSequence(sequence);
}

// At shut-down without the collector, the instances still carried out of the last
// room are deleted (their collector slots freed); with the collector on, or for one
// that holds no slot, they are left alone.
TEST_F(GameStep, ShutDownDeletesCarriedInstancesOnlyWithoutTheCollector)
{
    struct Case {
        const char* name;
        int32_t collector;
        bool holdsSlot, deleted;
    };
    const Case cases[] = {
        {"collector off", 0, true, true},
        {"collector on", 1, true, false},
        {"collector off, no slot", 0, false, false},
    };
    const int32_t saved = g_fGarbageCollection;
    for (const Case& c : cases) {
        CInstance* carried = CInstance::Alloc(0.0f, 0.0f, 100050, Tracer, false);
        const int32_t slot = carried->m_slot;
        ASSERT_GE(slot, 0) << c.name;
        if (!c.holdsSlot) carried->m_slot = -1;
        persinst = {nullptr, carried};
        persinstlayernames = {nullptr, QFStrDup("Instances")};
        persnumb = 2;
        g_fGarbageCollection = c.collector;
        FINALIZE_Run_Main();
        g_fGarbageCollection = saved;
        EXPECT_TRUE(persinst.empty() && persinstlayernames.empty()) << c.name;
        EXPECT_EQ(persnumb, 0) << c.name;
        EXPECT_EQ(g_slotObjects.m_slots[slot] == nullptr, c.deleted) << c.name;
        if (c.deleted) continue;
        EXPECT_EQ(carried->i_id, 100050) << c.name;     // still alive
        carried->m_slot = slot;
        delete carried;
    }
}

TEST_F(GameStep, OutsideRoomFiresOnceEachTimeTheInstanceLeaves)
{
    Run_Room->m_width = 100;
    Run_Room->m_height = 100;
    CInstance* i = room.Place(Tracer, 100001, 100.0f);    // on the edge: inside
    const float xs[] = {100.0f, 101.0f, 150.0f, 50.0f, -1.0f};
    std::vector<size_t> fired;
    for (float x : xs) {
        i->SetPosition(x, 0.0f);
        HandleOther();
        fired.push_back(Only(Take(), "7/0").size());
    }
    EXPECT_EQ(fired, (std::vector<size_t>{0, 1, 0, 0, 1}));
}

// The movement stage takes the creation counter first: an instance made after that,
// during the step, reaches the end of its path without the end-of-path event.
TEST_F(GameStep, EndOfPathComesOnlyToInstancesOlderThanTheMovementStage)
{
    const int path = Path_Add();
    Path_Data(path)->SetClosed(false);
    Path_Data(path)->AddPoint(0.0f, 0.0f, 100.0f);
    Path_Data(path)->AddPoint(100.0f, 0.0f, 100.0f);
    for (bool madeDuringTheStep : {false, true}) {
        SCOPED_TRACE(madeDuringTheStep ? "made during the step" : "made before it");
        CInstance* i = room.Place(Tracer, madeDuringTheStep ? 100002 : 100001);
        i->Assign_Path(path, 200.0f, 1.0f, 0.0f, false, 0);   // the whole path in one step
        if (madeDuringTheStep) i->m_CreateCounter = CInstance::ms_CurrentCreateCounter + 1;
        EXPECT_FALSE(HandleInstanceMovement(true));
        EXPECT_EQ(i->pPath->i_pathindex, -1) << "the end was reached";
        EXPECT_EQ(Only(Take(), "7/8").size(), madeDuringTheStep ? 0u : 1u);
    }
    Path_Quit();
}

// A resize between two steps sends the resize draw event to every instance at the start
// of the next step, once.
TEST_F(GameStep, AResizeSendsItsDrawEventOnceAtTheNextStep)
{
    room.Place(Tracer, 100001);
    room.Place(Tracer, 100002);
    Run_ResizeEvent(640, 480);
    DoAStep_Update();
    EXPECT_EQ(Only(Take(), "8/65"), (Trace_{"8/65", "8/65"}));
    DoAStep_Update();
    EXPECT_TRUE(Only(Take(), "8/65").empty());
}

// A room with a physics world moves no instance by its speed: the world moves them.
TEST_F(GameStep, APhysicsWorldLeavesTheMovementToItself)
{
    CInstance* i = room.Place(Tracer, 100001);
    i->SetHspeed(5.0f);
    CPhysicsWorld world(0.5f, 60);
    Run_Room->m_pPhysicsWorld = &world;
    EXPECT_TRUE(HandleInstanceMovement(false));
    EXPECT_EQ(i->i_x, 0.0f);
    Run_Room->m_pPhysicsWorld = nullptr;
    EXPECT_FALSE(HandleInstanceMovement(false));
    EXPECT_EQ(i->i_x, 5.0f);
}

TEST_F(GameStep, KeyboardEventsForAHeldKey)
{
    room.Place(Tracer, 100001);
    const auto step = [&] {
        IO_Start_Step();
        HandleKeyboard();
        return Take();
    };
    EXPECT_EQ(step(), (Trace_{"#1 5/0", "#1 9/0", "#1 10/0"}));   // no key
    FakeKeyDown(65);
    EXPECT_EQ(step(), (Trace_{"#1 5/65", "#1 9/65", "#1 5/1", "#1 9/1", "#1 10/0"}));
    EXPECT_EQ(step(), (Trace_{"#1 5/65", "#1 5/1", "#1 9/0", "#1 10/0"}));
    FakeKeyUp(65);
    EXPECT_EQ(step(), (Trace_{"#1 10/65", "#1 5/0", "#1 9/0", "#1 10/1"}));
}

TEST_F(GameStep, MouseButtonHeldForThreeSteps)
{
    room.Place(Tracer, 100001);
    const auto step = [&] {
        IO_Start_Step();
        HandleMouse();
        return Only(Take(), "6/");
    };
    EXPECT_EQ(step(), Trace_{}) << "no window, no mouse events";
    g_WindowVisible = true;
    g_DoMouseButton = 1;
    EXPECT_EQ(step(), (Trace_{"6/53", "6/50"}));
    EXPECT_EQ(step(), (Trace_{"6/50"}));
    EXPECT_EQ(step(), (Trace_{"6/50"}));
    g_DoMouseButton = 0;
    g_MouseWheelUp = 1;
    EXPECT_EQ(step(), (Trace_{"6/56", "6/60"}));
}

// While the debug overlay holds the keyboard no keyboard event is sent, and while the
// mouse is over it no mouse event.
TEST_F(GameStep, TheDebugOverlayHoldsBackKeyboardAndMouseEvents)
{
    room.Place(Tracer, 100001);
    g_WindowVisible = true;
    const DebugHooks saved = g_DebugHooks;
    const auto step = [] {
        g_DoMouseButton = 1;
        IO_Start_Step();
        HandleKeyboard();
        HandleMouse();
        g_DoMouseButton = 0;
        IO_Start_Step();
        return Take();
    };
    g_DebugHooks.overlayWantsKeyboard = [] { return true; };
    EXPECT_EQ(step(), (Trace_{"#1 6/53", "#1 6/50"}));
    g_DebugHooks.overlayWantsKeyboard = saved.overlayWantsKeyboard;
    g_DebugHooks.overlayWantsMouse = [] { return true; };
    EXPECT_EQ(step(), (Trace_{"#1 5/0", "#1 9/0", "#1 10/0"}));
    g_DebugHooks = saved;
}

TEST_F(GameStep, MouseEnterLeaveAndPressOnAnInstance)
{
    const int sprite = AddSprite(0.0f, 0.0f, 9.0f, 9.0f);
    CInstance* i = room.Place(Hoverable, 100001, 100.0f);
    i->SetSpriteIndex(sprite);
    g_WindowVisible = true;
    const auto step = [&](int x, bool down) {
        g_MouseX = x;
        g_MouseY = 5;
        g_DoMouseButton = down ? 1 : 0;
        IO_Start_Step();
        HandleMouse();
        return Take();
    };
    step(50, false);                               // the instance is tested from the next stage on
    EXPECT_EQ(step(50, false), Trace_{});
    EXPECT_EQ(step(105, false), (Trace_{"#1 6/10"}));
    EXPECT_EQ(step(105, true), (Trace_{"#1 6/4"}));      // pressed over it; entered already
    EXPECT_EQ(step(150, true), (Trace_{"#1 6/11"}));
    EXPECT_EQ(step(150, false), Trace_{});
    // One made under the resting mouse enters at the next mouse stage; one made away
    // from it never leaves.
    CInstance* under = room.Place(Hoverable, 100002, 145.0f);
    under->SetSpriteIndex(sprite);
    CInstance* away = room.Place(Hoverable, 100003, 300.0f);
    away->SetSpriteIndex(sprite);
    EXPECT_EQ(step(150, false), (Trace_{"#2 6/10"}));
    EXPECT_EQ(step(150, false), Trace_{});
    g_MouseX = g_MouseY = 0;
    IO_Start_Step();
    Sprite_Delete(sprite);
}

TEST_F(GameStep, ReplacementStepFunctionAndBack)
{
    room.Place(Tracer, 100001);
    static int calls;
    calls = 0;
    SetStepFunction([](DefaultSteps& steps) {
        ++calls;
        steps.Update();
    });
    DoAStep();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Only(Take(), "3/1").size(), 1u);
    SetStepFunction(nullptr);
    DoAStep();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Only(Take(), "3/1").size(), 1u);
}

TEST_F(GameStep, TimeLineRunsTheMomentsItPasses)
{
    const int32_t index = TimeLine_Add();
    CTimeLine* line = TimeLine_Data(index);
    CCode code(kTrace, false);
    for (int32_t step : {0, 3, 7, 20}) line->AddMoment(step);
    for (int32_t m = 0; m < line->GetCount(); ++m) line->GetEvent(m)->m_pCode = &code;
    CInstance* i = room.Place(Tracer, 100001);
    i->m_Instflags |= INSTFLAG_TIMELINE_RUNNING;
    i->pPath = new InstancePathData();             // the instance owns it from here
    InstancePathData* record = i->pPath;
    record->i_timelineindex = index;
    struct Case {
        float position, speed;
        bool loops;
        Trace_ moments;
        float after;
    };
    const Case cases[] = {
        {0.0f, 1.0f, false, {"#1 100000/0"}, 1.0f},                 // the moment at the start runs first
        {10.0f, -5.0f, false, {"#1 100000/7"}, 5.0f},               // backwards: (5, 10]
        {2.0f, 6.0f, false, {"#1 100000/3", "#1 100000/7"}, 8.0f},  // forwards: [2, 8)
        {19.5f, 1.0f, true, {"#1 100000/20"}, 0.0f},                // past the last moment: starts again
        {0.5f, -1.0f, true, {"#1 100000/0"}, 20.0f},                // below 0 backwards: to the last
    };
    for (const Case& c : cases) {
        record->i_timelineposition = record->i_timelineprevposition = c.position;
        record->i_timelinespeed = c.speed;
        if (c.loops) i->m_Instflags |= INSTFLAG_TIMELINE_LOOP;
        else i->m_Instflags &= ~INSTFLAG_TIMELINE_LOOP;
        HandleTimeLine();
        EXPECT_EQ(Take(), c.moments) << c.position << " by " << c.speed;
        EXPECT_FLOAT_EQ(record->i_timelineposition, c.after) << c.position << " by " << c.speed;
        EXPECT_FLOAT_EQ(record->i_timelineprevposition, c.position);
    }

    // A moment that drops the record: a fresh one (index -1, position 0, speed 1)
    // remembers where the step began.
    CCode drop(kDropRecord, false);
    line->GetEvent(1)->m_pCode = &drop;
    record->i_timelineposition = record->i_timelineprevposition = 2.0f;
    record->i_timelinespeed = 2.0f;
    i->m_Instflags &= ~INSTFLAG_TIMELINE_LOOP;
    HandleTimeLine();
    EXPECT_EQ(Take(), Trace_{"#1 100000/3"});
    ASSERT_NE(i->pPath, nullptr);
    EXPECT_EQ(i->pPath->i_timelineindex, -1);
    EXPECT_FLOAT_EQ(i->pPath->i_timelineposition, 0.0f);
    EXPECT_FLOAT_EQ(i->pPath->i_timelinespeed, 1.0f);
    EXPECT_FLOAT_EQ(i->pPath->i_timelineprevposition, 2.0f);

    for (int32_t m = 0; m < line->GetCount(); ++m) line->GetEvent(m)->m_pCode = nullptr;
    TimeLine_Delete(index);
}

// ---------------------------------------------------------------- asynchronous stage

std::atomic<int> g_cleanups{0};

int ProcessCompleted(HTTP_REQ_CONTEXT*, void*, int32_t* map)
{
    const DsMapEntry entries[] = {{"status", 200.0, nullptr}, {"result", 0.0, "done"}};
    *map = CreateDsMap(2, entries);
    return 62;
}
void CountCleanup(HTTP_REQ_CONTEXT*) { ++g_cleanups; }

// A record made and completed on a worker thread, as a request source does it.
HTTP_REQ_CONTEXT* PostFromWorker(bool complete, PFN_HTTP_PROCESS process = ProcessCompleted)
{
    HTTP_REQ_CONTEXT* record = nullptr;
    std::thread worker([&] {
        record = HttpCreateRequest("http://127.0.0.1/x", process, CountCleanup, nullptr);
        if (complete) HttpSetStatus(record, HTTP_STATUS_COMPLETE);
    });
    worker.join();
    return record;
}

// Whether another thread can take the request mutex within a second.
bool MutexFreeForOtherThreads()
{
    auto taken = std::async(std::launch::async, [] {
        HttpMutex()->Lock();
        HttpMutex()->Unlock();
    });
    return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

TEST_F(GameStep, RequestFromAWorkerReachesTheAsyncEventWithItsMap)
{
    room.Place(Async, 100001);
    g_cleanups = 0;
    PostFromWorker(true);
    HandleAsyncEvents();
    EXPECT_EQ(g_asyncStatus, std::vector<double>{200.0});
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_cleanups, 1);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    HandleAsyncEvents();                           // handled once
    EXPECT_EQ(g_asyncStatus.size(), 1u);
}

// Workers add and complete records under the request mutex: the stage holds it from
// its first record to its last, the record's processing and its event included, and
// lets it go at the end.
int ProcessNotingTheLock(HTTP_REQ_CONTEXT* record, void* data, int32_t* map)
{
    NoteRequestLock("process");
    return ProcessCompleted(record, data, map);
}
TEST_F(GameStep, TheAsyncStageHoldsTheRequestMutexThroughItsEvents)
{
    room.Place(Async, 100001);
    PostFromWorker(true, ProcessNotingTheLock);
    HandleAsyncEvents();
    NoteRequestLock("after");
    EXPECT_EQ(g_requestLockSeen, (std::vector<std::string>{"process: held", "event: held", "after: free"}));
}

// A completed request whose processing leaves no map still runs its asynchronous event,
// with async_load at -1.
int ProcessLeavingNoMap(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 62; }
TEST_F(GameStep, ACompletedRequestWithoutAMapStillRunsItsEvent)
{
    room.Place(Async, 100001);
    g_cleanups = 0;
    PostFromWorker(true, ProcessLeavingNoMap);
    HandleAsyncEvents();
    EXPECT_EQ(g_asyncStatus, std::vector<double>{-1.0});
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_cleanups, 1);
}

// A processing whose number is below the asynchronous events' raises none, but the map
// it made is destroyed all the same.
int32_t g_madeMap = -1;
int ProcessBelowTheEvents(HTTP_REQ_CONTEXT*, void*, int32_t* map)
{
    const DsMapEntry entries[] = {{"status", 200.0, nullptr}};
    *map = g_madeMap = CreateDsMap(1, entries);
    return 59;
}
TEST_F(GameStep, AProcessingNumberBelowTheEventsRaisesNoneAndStillDestroysItsMap)
{
    room.Place(Async, 100001);
    g_cleanups = 0;
    PostFromWorker(true, ProcessBelowTheEvents);
    HandleAsyncEvents();
    EXPECT_TRUE(g_asyncStatus.empty());
    ASSERT_GE(g_madeMap, 0);
    EXPECT_EQ(GetDsMap(g_madeMap), nullptr);
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_cleanups, 1);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
}

TEST_F(GameStep, RequestInProgressGetsAProgressMapEveryStep)
{
    room.Place(Async, 100001);
    HTTP_REQ_CONTEXT* record = PostFromWorker(false);
    HttpSetStatus(record, HTTP_STATUS_IN_PROGRESS);
    HandleAsyncEvents();
    HandleAsyncEvents();
    EXPECT_EQ(g_asyncStatus, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(g_pHttpHead, record);
    g_cleanups = 0;
    HttpFreeAllRequests();
    EXPECT_EQ(g_cleanups, 1);
}

TEST_F(GameStep, ThrowingAsyncEventReleasesTheMutexTheRecordAndTheMap)
{
    room.Place(Thrower, 100001);
    g_cleanups = 0;
    PostFromWorker(true);
    const int32_t before = CountDsMaps();
    EXPECT_THROW(HandleAsyncEvents(), QFTWSException);
    EXPECT_TRUE(MutexFreeForOtherThreads());
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(g_cleanups, 1);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    EXPECT_EQ(CountDsMaps(), before - 1) << "only the record's header map is gone, with the record";
}

TEST_F(GameStep, EventQueuedFromAnAsyncEventRunsInTheSamePass)
{
    room.Place(Async, 100001);
    room.Place(Requeuer, 100002);
    PostFromWorker(true);
    const int32_t before = CountDsMaps();
    HandleAsyncEvents();
    EXPECT_EQ(g_asyncStatus, (std::vector<double>{200.0, 5.0}));
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(CountDsMaps(), before - 1) << "only the record's header map is gone, with the record";
}

TEST_F(GameStep, QueuedEventsReachOnlyDeliverableNumbersAndFreeTheirMapAndBuffer)
{
    struct Case {
        int32_t event;
        bool delivered;
    };
    // A script may queue 66 too, but the dispatch performs only 60 to 64, 67 to 75 and 80.
    const Case cases[] = {{70, true}, {65, false}, {66, false}, {76, false}};
    room.Place(Async, 100001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        g_asyncStatus.clear();
        const DsMapEntry entries[] = {{"status", 9.0, nullptr}};
        const int32_t map = CreateDsMap(1, entries);
        const int32_t buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        CreateAsynEventWithDSMapAndBuffer(map, buffer, c.event);
        EXPECT_NE(GetIBuffer(buffer), nullptr);
        HandleAsyncEvents();
        EXPECT_EQ(g_asyncStatus, c.delivered ? std::vector<double>{9.0} : std::vector<double>{});
        EXPECT_EQ(GetDsMap(map), nullptr);
        EXPECT_EQ(GetIBuffer(buffer), nullptr);
    }
}

// A script may delete an event's buffer, and a new buffer may take its slot: the record
// frees only the buffer it was queued with, whether its event runs or not.
TEST_F(GameStep, AnEventRecordFreesOnlyTheBufferItWasQueuedWith)
{
    room.Place(Async, 100001);
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs ? "the event runs" : "the records are freed first");
        const int32_t map = CreateDsMap(0, nullptr);
        const int32_t buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        CreateAsynEventWithDSMapAndBuffer(map, buffer, 70);
        FreeIBuffer(buffer);
        const int32_t taken = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        ASSERT_EQ(taken, buffer);
        if (runs) HandleAsyncEvents();
        else HttpFreeAllRequests();
        EXPECT_NE(GetIBuffer(taken), nullptr);
        FreeIBuffer(taken);
    }
}

// An event record, like every request record, takes a map of its own for reply
// headers when it is made (so it takes a map id), and gives it up with the record.
TEST_F(GameStep, AnEventRecordHoldsAHeaderMapForItsLife)
{
    const int32_t map = CreateDsMap(0, nullptr);
    HTTP_REQ_CONTEXT* record = CreateAsynEventWithDSMap(map, 70);
    const int32_t headers = record->m_responseHeaders;
    ASSERT_GE(headers, 0);
    EXPECT_NE(headers, map);
    EXPECT_NE(GetDsMap(headers), nullptr);
    HandleAsyncEvents();
    EXPECT_EQ(GetDsMap(headers), nullptr);
    EXPECT_EQ(GetDsMap(map), nullptr);
}

TEST_F(GameStep, QueuedEventThatNeverRunsDestroysItsMapWhenTheRequestsGo)
{
    const DsMapEntry entries[] = {{"status", 9.0, nullptr}};
    const int32_t map = CreateDsMap(1, entries);
    CreateAsynEventWithDSMap(map, 70);
    HttpFreeAllRequests();
    EXPECT_EQ(GetDsMap(map), nullptr);
}

}  // namespace
