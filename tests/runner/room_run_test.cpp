// A running game's rooms: the event order when the game starts, changes rooms (one of
// them persistent, with a persistent instance travelling), ends and restarts, traced
// and compared with an order written by hand; creation while a room change is
// pending; the batch removal of marked instances; the room commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/window_views.h"
#include "layers/layer_manager.h"
#include "runner/collision_tree.h"
#include "runner/debug_hooks.h"
#include "runner/event_state.h"
#include "runner/game_file.h"
#include "runner/game_step.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/vm_exec.h"
#include "support/collision_support.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/sprite_support.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

std::vector<std::string> g_roomTrace;

// "<object>#<id - 100000> <type>/<number>" for events, "<what>" for other code.
void Event(CInstance* self, CInstance*)
{
    g_roomTrace.push_back(std::string(self->i_objectindex == 0 ? "ctrl#" : "thing#") +
                      std::to_string(self->i_id - 100000) + " " + std::to_string(Current_Event_Type) + "/" +
                      std::to_string(Current_Event_Number));
}
void RoomCode(CInstance*, CInstance*) { g_roomTrace.push_back("room " + std::to_string(Current_Room) + " code"); }
void InstanceCode(CInstance* self, CInstance*) { g_roomTrace.push_back("code #" + std::to_string(self->i_id - 100000)); }
void EndScript(CInstance*, CInstance*) { g_roomTrace.push_back("end script"); }
void EndScriptEndingAgain(CInstance*, CInstance*)
{
    g_roomTrace.push_back("end again");
    Command_EndGame();
}
void GotoRoom2(CInstance*, CInstance*)
{
    g_roomTrace.push_back("goto room 2");
    Command_GotoRoom(2, 0);
}

class RoomRun : public ::testing::Test {
protected:
    enum { Ctrl, Thing };
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_any_Event", Event), CodeEntry("tws_Room_Create", RoomCode),
                         CodeEntry("tws_Instance_Create", InstanceCode), CodeEntry("tws_GameEnd", EndScript),
                         CodeEntry("tws_Instance_Goto", GotoRoom2),
                         CodeEntry("tws_GameEndAgain", EndScriptEndingAgain)}};
    // ctrl is persistent: create, game start, game end, room start, room end, clean-up.
    // thing: create, room start, room end, clean-up.
    LoadedObjects objects{{{"ctrl",
                            -1,
                            {{EVENT_CREATE, 0, 0},
                             {EVENT_OTHER, 2, 0},
                             {EVENT_OTHER, 3, 0},
                             {EVENT_OTHER, 4, 0},
                             {EVENT_OTHER, 5, 0},
                             {EVENT_CLEAN_UP, 0, 0}},
                            true,
                            true},
                           {"thing",
                            -1,
                            {{EVENT_CREATE, 0, 0}, {EVENT_OTHER, 4, 0}, {EVENT_OTHER, 5, 0}, {EVENT_CLEAN_UP, 0, 0}}}}};
    OutputCapture capture;
    int32_t order[3] = {0, 1, 2};
    int32_t savedMaxId = room_maxid;
    std::vector<std::unique_ptr<CCode>> roomCode;

    void SetUp() override
    {
        MakeGlobalRoot();                         // as a loaded game has it: the end of a game collects
        ASSERT_TRUE(objects.Loaded());
        g_roomTrace.clear();
        room_maxid = 100000;
        g_DoneFirstRoomCreation = false;
        g_pRoomOrder = order;
        g_RoomOrderCount = 3;
        New_Room = ROOM_NONE;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(Room_Add(), i);
    }
    void TearDown() override
    {
        for (int i = 0; i < Room_Number(); ++i) Room_Data(i)->m_pCreationCode = nullptr;
        for (CInstance* i : persinst)
            if (i != nullptr) RemoveGlobalObject(i);
        persinst.clear();
        for (char* name : persinstlayernames) QFStrFree(name);
        persinstlayernames.clear();
        persnumb = 0;
        Room_Free();
        g_pRoomOrder = nullptr;
        g_RoomOrderCount = 0;
        room_maxid = savedMaxId;
        New_Room = ROOM_NONE;
        Current_Room = -1;
        FreeEveryObject();                        // the released instances
    }
    void GiveRoomCode(int32_t room)
    {
        roomCode.push_back(std::make_unique<CCode>(1, false));
        Room_Data(room)->m_pCreationCode = roomCode.back().get();
    }
    // The stored record of the id runs the instance-code function as creation code.
    void GiveInstanceCode(int32_t room, int32_t id)
    {
        for (uint8_t* r : Room_Data(room)->m_storedInstances) {
            int32_t stored;
            std::memcpy(&stored, r + 12, 4);
            if (stored != id) continue;
            const int32_t entry = Code_CreateEntry(2, false);
            std::memcpy(r + 16, &entry, 4);
        }
    }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> t;
        t.swap(g_roomTrace);
        return t;
    }
};

TEST_F(RoomRun, EventOrderAcrossStartRoomChangesEndAndRestart)
{
    // Room 0: ctrl #1 and thing #2 (joining the first room's creation order as they are
    // added), thing #2 with creation code, and room creation code.
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(10, 10, Ctrl), 100001);
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(20, 10, Thing), 100002);
    EXPECT_EQ(Room_Data(0)->m_creationOrder, (std::vector<int32_t>{100001, 100002}));
    GiveInstanceCode(0, 100002);
    GiveRoomCode(0);
    // Room 1 (persistent): thing #3 with creation code, room creation code.
    Room_Data(1)->m_persistent = true;
    Room_Data(1)->AddInstanceToStorage(0, 0, Thing);
    EXPECT_TRUE(Room_Data(1)->m_creationOrder.empty());   // not the first room: its records give the order
    GiveInstanceCode(1, 100003);
    GiveRoomCode(1);
    // Room 2: thing #4.
    Room_Data(2)->AddInstanceToStorage(0, 0, Thing);

    // The game starts: creation in creation order, game start, room creation code, room start.
    StartGame(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 0/0", "thing#2 0/0", "code #2", "ctrl#1 7/2", "room 0 code",
                                                "ctrl#1 7/4", "thing#2 7/4"}));
    ASSERT_NE(Run_Room, nullptr);
    EXPECT_EQ(Current_Room, 0);
    // A record added at run time runs no code, though code entry 0 exists.
    EXPECT_NE(Code_GetEntry(0), nullptr);
    EXPECT_EQ(CInstance::Find(100001)->m_pCreationCode, nullptr);
    EXPECT_EQ(CInstance::Find(100001)->m_pPreCreationCode, nullptr);

    // A room change is pending: the new instance gets no create event.
    Command_GotoRoom(1, 0);
    CInstance* late = Command_Create(Thing, 5, 5);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->i_id, 100005);
    EXPECT_TRUE(Take().empty());

    // Into persistent room 1: every instance gets room end; the things left behind get
    // their clean-up (the late one too: it counts as created though its create event
    // was withheld); ctrl travels and gets no
    // create event; the new room's instance is created, then the room's code runs.
    const int32_t pending = New_Room;
    EndRoom(false);
    StartRoom(pending, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#2 7/5", "thing#5 7/5", "thing#2 12/0",
                                                "thing#5 12/0", "thing#3 0/0", "code #3", "room 1 code", "ctrl#1 7/4",
                                                "thing#3 7/4"}));
    EXPECT_EQ(CInstance::Find(100002), nullptr);
    EXPECT_EQ(CInstance::Find(100005), nullptr);
    ASSERT_NE(CInstance::Find(100001), nullptr);
    EXPECT_EQ(Run_Room->m_Active.m_pFirst, CInstance::Find(100001));   // carried in at the head

    // Room 2, then back to the kept room 1: no create events, no creation code, no
    // room code; its own instance is back in the id table.
    SwitchRoom(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#3 7/5", "thing#4 0/0", "ctrl#1 7/4",
                                                "thing#4 7/4"}));
    EXPECT_EQ(CInstance::Find(100003), nullptr);   // waiting in the kept room
    SwitchRoom(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#4 7/5", "thing#4 12/0", "ctrl#1 7/4",
                                                "thing#3 7/4"}));
    EXPECT_NE(CInstance::Find(100003), nullptr);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 2);

    // A restart: the game ends (room end, game end, the persistent clean-up; the kept
    // room's instances are let go without one), the persistent instance is dropped and
    // the first room is made afresh.
    Command_RestartGame();
    EXPECT_EQ(New_Room, -200);
    Run_EndGame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#3 7/5", "ctrl#1 7/3", "ctrl#1 12/0"}));
    EXPECT_EQ(Run_Room, nullptr);
    StartGame(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 0/0", "thing#2 0/0", "code #2", "ctrl#1 7/2", "room 0 code",
                                                "ctrl#1 7/4", "thing#2 7/4"}));
    EXPECT_EQ(Current_Room, 0);
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, KeptRoomsAreFreedAtTheEndWithoutCleanUpEvents)
{
    // Room 1 is kept twice over: left for room 2, and the room the game ends in.
    for (int32_t room : {1, 2}) Room_Data(room)->m_persistent = true;
    const int32_t left = Room_Data(1)->AddInstanceToStorage(0, 0, Thing);
    const int32_t current = Room_Data(2)->AddInstanceToStorage(0, 0, Thing);
    New_Room = 1;
    StartGame(false);
    const CInstance* leftBehind = CInstance::Find(left);
    SwitchRoom(2);
    const CInstance* endsIn = CInstance::Find(current);
    ASSERT_NE(endsIn, nullptr);
    Take();
    Run_EndGame();
    // Room end for the running room's thing, and no clean-up for either.
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#2 7/5"}));
    EXPECT_FALSE(IsGlobalObject(leftBehind));   // compared only: both are freed by now
    EXPECT_FALSE(IsGlobalObject(endsIn));
    EXPECT_TRUE(Run_Room_List.empty());
    // A new run builds both rooms afresh, their instances created again.
    New_Room = 1;
    StartGame(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#1 0/0", "thing#1 7/4"}));
    Run_EndGame();
    Take();
}

// A room deleted with instances still in it sends their clean-up events as the room
// that runs, lets them go, and leaves the room that is running alone: its collision
// trees are not rebuilt and its all-objects mode stays.
TEST_F(RoomRun, ADeletedRoomCleansUpItsOwnInstancesOnly)
{
    Room_Data(0)->AddInstanceToStorage(10, 10, Thing);
    StartGame(false);
    CRoom* running = Run_Room;
    ASSERT_NE(running, nullptr);
    auto* other = new CRoom();
    CInstance* made = other->AddInstance(0, 0, Thing);
    made->m_Instflags |= INSTFLAG_CREATED;        // its create event has run
    const int32_t gone = made->i_id;
    Take();
    g_fast_collision_add_all_objects = true;
    const int32_t rebuilds = CollisionTreeRebuilds();
    delete other;
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#2 12/0"}));
    EXPECT_EQ(Run_Room, running);
    EXPECT_EQ(CInstance::Find(gone), nullptr);
    EXPECT_NE(CInstance::Find(100001), nullptr);
    EXPECT_EQ(CollisionTreeRebuilds(), rebuilds);
    EXPECT_TRUE(g_fast_collision_add_all_objects);
    g_fast_collision_add_all_objects = false;
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, TravellersLeaveEitherKindOfRoomWhole)
{
    // The persistent ctrl leaves room 0 for room 1, with room 0 destroyed or kept.
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        Room_Data(0)->m_persistent = kept;
        if (Room_Data(0)->m_storedInstances.empty()) Room_Data(0)->AddInstanceToStorage(10, 10, Ctrl);
        StartGame(false);
        CInstance* ctrl = Run_Room->m_Active.m_pFirst;
        ASSERT_NE(ctrl, nullptr);
        ctrl->SetPosition(33, 44);
        CRoom* first = Run_Room;
        Take();
        SwitchRoom(1);
        EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#" + std::to_string(ctrl->i_id - 100000) + " 7/5",
                                                    "ctrl#" + std::to_string(ctrl->i_id - 100000) + " 7/4"}));
        EXPECT_EQ(CInstance::Find(ctrl->i_id), ctrl);
        EXPECT_TRUE(IsGlobalObject(ctrl));
        EXPECT_EQ(ctrl->i_x, 33.0f);
        EXPECT_TRUE(Run_Room->m_Active.Contains(ctrl));
        EXPECT_EQ(Run_Room_List[0] != nullptr, kept);
        if (kept) {
            EXPECT_FALSE(first->m_Active.Contains(ctrl));
        }
        Run_EndGame();
        Take();
    }
}

// A traveller on a dynamic layer takes no layer name with it, even one the layer was
// given: the next room places it by its depth; from a room layer it goes to the name.
TEST_F(RoomRun, ATravellerFromADynamicLayerIsPlacedByItsDepth)
{
    for (bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "dynamic layer" : "room layer");
        if (Room_Data(0)->m_storedInstances.empty()) Room_Data(0)->AddInstanceToStorage(10, 10, Ctrl);
        StartGame(false);
        CInstance* ctrl = Run_Room->m_Active.m_pFirst;
        ASSERT_NE(ctrl, nullptr);
        CLayer* layer = dynamic ? CLayerManager::AddDynamicLayer(Run_Room, 40)
                                : CLayerManager::AddLayer(Run_Room, 40, nullptr, LAYER_TYPE_ROOM);
        layer->m_pName = QFStrDup("mine");
        CLayerManager::RemoveInstance(Run_Room, ctrl);
        CLayerManager::AddInstanceToLayer(Run_Room, layer, ctrl);
        ASSERT_EQ(ctrl->m_nLayerID, layer->m_id);
        ctrl->i_depth = 40.0f;
        Take();
        SwitchRoom(1);
        const CLayer* now = CLayerManager::GetLayerFromID(Run_Room, ctrl->m_nLayerID);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->m_depth, 40);
        EXPECT_EQ(CLayerManager::GetLayerFromName(Run_Room, "mine") != nullptr, !dynamic);
        Run_EndGame();
        Take();
    }
}

TEST_F(RoomRun, AGameWithoutARoomOrderEntersNoRoom)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    g_RoomOrderCount = 0;
    StartGame(false);
    EXPECT_EQ(Run_Room, nullptr);
    EXPECT_TRUE(Take().empty());
    Run_EndGame();
}

TEST_F(RoomRun, RestartTellsTheDebuggerBeforeTheGameStartsAgain)
{
    // The debugger's restart switch is read by game_end(): it must be off again by the
    // time the first room's events of the new run can call it.
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    StartGame(false);
    Take();
    static std::vector<std::string>* s_trace = nullptr;
    s_trace = &g_roomTrace;
    bool (*const saved)() = g_DebugHooks.restartedTarget;
    g_DebugHooks.restartedTarget = [] {
        s_trace->push_back("debugger told");
        return false;
    };
    New_Room = -200;
    EXPECT_FALSE(DoAStep_CheckRoomChange());
    g_DebugHooks.restartedTarget = saved;
    const std::vector<std::string> trace = Take();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "debugger told") - trace.begin(),
              std::find(trace.begin(), trace.end(), "ctrl#1 0/0") - trace.begin() - 1)
        << ::testing::PrintToString(trace);
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, StoredInstancesOfEveryRoomGetTheirCreateEvents)
{
    // Only the first entry of the first room uses a creation-order list; every other
    // room, and the first room later, creates in the order of its stored records, the
    // ones added at run time included. Room 2's list (as a file may give it) is not
    // used, so nothing is created twice.
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl), 100001);
    EXPECT_EQ(Room_Data(2)->AddInstanceToStorage(0, 0, Thing), 100002);
    EXPECT_EQ(Room_Data(2)->AddInstanceToStorage(0, 0, Thing), 100003);
    EXPECT_TRUE(Room_Data(2)->m_creationOrder.empty());
    Room_Data(2)->m_creationOrder = {100003, 100002};
    StartGame(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 0/0", "ctrl#1 7/2", "ctrl#1 7/4"}));
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Thing), 100004);
    EXPECT_EQ(Room_Data(0)->m_creationOrder, (std::vector<int32_t>{100001}));   // the first entry is done

    SwitchRoom(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#2 0/0", "thing#3 0/0", "ctrl#1 7/4",
                                                "thing#2 7/4", "thing#3 7/4"}));
    SwitchRoom(0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#2 7/5", "thing#3 7/5", "thing#2 12/0",
                                                "thing#3 12/0", "thing#4 0/0", "ctrl#1 7/4", "thing#4 7/4"}));
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, RoomChangeRequestedDuringCreationWithholdsLaterEventsAndCode)
{
    // Instance #1's creation code asks for room 2; #2 then gets neither its create
    // event nor its creation code (it counts as created: its clean-up runs); the game
    // start and room start events wait too, and the game goes on into room 2 at once.
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Thing), 100001);
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Thing), 100002);
    for (uint8_t* r : Room_Data(0)->m_storedInstances) {
        const int32_t entry = Code_CreateEntry(int32_t(r == Room_Data(0)->m_storedInstances[0] ? 4 : 2), false);
        std::memcpy(r + 16, &entry, 4);
    }
    Room_Data(2)->AddInstanceToStorage(0, 0, Thing);
    StartGame(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#1 0/0", "goto room 2", "thing#1 7/5", "thing#2 7/5",
                                                "thing#1 12/0", "thing#2 12/0", "thing#3 0/0",
                                                "thing#3 7/4"}));
    EXPECT_EQ(Current_Room, 2);
    Run_EndGame();
}

TEST_F(RoomRun, EndGameRequestBeforeTheFirstRoomStopsTheRun)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    for (int32_t request : {-100, -400}) {
        New_Room = request;
        g_roomTrace.clear();
        OutputCapture::Clear();
        StartGame(false);
        EXPECT_TRUE(g_roomTrace.empty());
        // The start's progress lines, in their order, before the stop.
        const std::string text = OutputCapture::Text();
        size_t at = 0;
        for (const char* line : {"Done g_EffectsManager.Init()\n", "Done RenderStateManager\n", "Done ObjectLists\n",
                                 "Done Extension_Initialize\n", "Game ended before loading first room\n"}) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in " << text;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(Run_Room, nullptr);
    }
    New_Room = ROOM_NONE;
}

TEST_F(RoomRun, EndingTheGameResetsTheDrawingState)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    StartGame(false);
    QFTWS_draw_set_colour(0x0000FF);
    Run_EndGame();
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF000000u);  // the text settings' reset: opaque black
    EXPECT_EQ(GR_Window_Get_Cursor(), 0);
    Take();
}

TEST_F(RoomRun, RoomCommandsOnTheOrder)
{
    // The order [2, 0, 1]: first 2, last 1.
    order[0] = 2;
    order[1] = 0;
    order[2] = 1;
    struct Case {
        void (*command)();
        int32_t current;
        int32_t expected;
        const char* error;
    };
    const Case cases[] = {
        {Command_NextRoom, 2, 0, ""},
        {Command_NextRoom, 0, 1, ""},
        {Command_NextRoom, 1, ROOM_ABORT, "Moving to next room after the last room."},
        {Command_PreviousRoom, 1, 0, ""},
        {Command_PreviousRoom, 2, ROOM_ABORT, "Moving to previous room before the first room."},
        {Command_CurrentRoom, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.expected));
        New_Room = ROOM_NONE;
        Current_Room = c.current;
        ErrorCapture errors;
        // The request as the report leaves the command (the capture's clean-up resets it).
        int32_t raised = 0;
        const std::string report = errors.During([&] {
            try {
                c.command();
            } catch (const QFTWSException&) {
                raised = New_Room;
                throw;
            }
            raised = New_Room;
        });
        EXPECT_NE(report.find(c.error), std::string::npos) << report;
        EXPECT_EQ(raised, c.expected) << "as the report was raised";
        if (c.error[0] == '\0') {
            EXPECT_EQ(report, "");
        }
        // The request itself, with the report returning as a shown one does.
        New_Room = ROOM_NONE;
        int32_t requested = 0;
        EXPECT_EQ(ErrorCapture::Suppressed([&] {
                      c.command();
                      requested = New_Room;
                  }),
                  c.error[0] != '\0');
        EXPECT_EQ(requested, c.expected);
    }
    // No such room; and no room change once the game is ending.
    New_Room = ROOM_NONE;
    ErrorCapture errors;
    int32_t raised = 0;
    const std::string report = errors.During([&] {
        try {
            Command_GotoRoom(9, 0);
        } catch (const QFTWSException&) {
            raised = New_Room;
            throw;
        }
    });
    EXPECT_NE(report.find("Unexisting room number: 9"), std::string::npos) << report;
    EXPECT_EQ(raised, ROOM_ABORT) << "as the report was raised";
    New_Room = ROOM_NONE;
    int32_t requested = 0;
    ErrorCapture::Suppressed([&] {
        Command_GotoRoom(9, 0);
        Command_GotoRoom(1, 0);
        requested = New_Room;
    });
    EXPECT_EQ(requested, ROOM_ABORT);
}

TEST_F(RoomRun, EndGameRunsItsScriptsOnce)
{
    int32_t scripts[] = {3, 3};
    const int32_t savedCount = g_numGameEndScripts;
    int32_t* savedList = g_pGameEndScripts;
    g_pGameEndScripts = scripts;
    g_numGameEndScripts = 2;
    Command_EndGame();
    EXPECT_EQ(New_Room, -100);
    Command_EndGame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"end script", "end script"}));
    EXPECT_EQ(New_Room, -100);

    // While the debugger restarts the game, ending it does nothing: the restart stays.
    g_numGameEndScripts = 2;
    New_Room = -200;
    g_DebuggerRestartingGame = true;
    Command_EndGame();
    g_DebuggerRestartingGame = false;
    EXPECT_EQ(New_Room, -200);
    EXPECT_EQ(Take(), (std::vector<std::string>{}));
    EXPECT_EQ(g_numGameEndScripts, 2);

    // A game-end script that ends the game itself: the list still runs once.
    int32_t ending[] = {5, 3};
    g_pGameEndScripts = ending;
    New_Room = ROOM_NONE;
    Command_EndGame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"end again", "end script"}));
    EXPECT_EQ(New_Room, -100);
    g_numGameEndScripts = savedCount;
    g_pGameEndScripts = savedList;
}

TEST_F(RoomRun, DestroyRunsOnceAndMarks)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Thing);
    StartGame(false);
    Take();
    CInstance* thing = CInstance::Find(100001);
    ASSERT_NE(thing, nullptr);
    Command_Destroy(thing);
    Command_Destroy(thing);
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#1 12/0"}));   // no destroy event defined
    EXPECT_NE(thing->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_EQ(CInstance::ms_markedCount, 1);
    Run_Room->RemoveMarked(false);
    EXPECT_EQ(CInstance::Find(100001), nullptr);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 0);
    Run_EndGame();
    EXPECT_TRUE(Take().empty());                  // its clean-up ran once
}

// An instance destroyed in rollback play and destroyed for good before its frame is
// confirmed had its clean-up event then: the confirmation only lets it leave the
// provisional count.
TEST_F(RoomRun, AProvisionallyDeadInstanceMarkedSinceGetsNoSecondCleanUp)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Thing);
    StartGame(false);
    Take();
    CInstance* thing = CInstance::Find(100001);
    ASSERT_NE(thing, nullptr);
    const int32_t provisional = CInstance::ms_provisionallyDeadCount;
    thing->m_Instflags |= INSTFLAG_ROLLBACK_DESTROYED;
    thing->m_DestroyFrame = -1000;                // long confirmed
    ++CInstance::ms_provisionallyDeadCount;
    Command_Destroy(thing);
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#1 12/0"}));
    EXPECT_EQ(CInstance::ms_markedCount, 1);
    Run_Room->RemoveMarked(true);
    EXPECT_TRUE(Take().empty()) << "its clean-up ran when it was marked";
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, provisional);
    EXPECT_EQ(CInstance::Find(100001), nullptr);
    CInstance::ms_provisionallyDeadCount = provisional;
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, StoredRecordsOfNoObjectOrAnUnknownOneOnEntry)
{
    // A negative object makes no instance; an object the game lacks makes one of no
    // object type, whose creation code runs, and which steps, draws, is destroyed and
    // leaves with its room like any other.
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    const int32_t none = Room_Data(0)->AddInstanceToStorage(0, 0, -1);
    const int32_t unknown = Room_Data(0)->AddInstanceToStorage(5, 6, 7);
    GiveInstanceCode(0, none);
    GiveInstanceCode(0, unknown);
    StartGame(false);
    const std::vector<std::string> entered = Take();
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "code #" + std::to_string(unknown - 100000)), 1);
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "code #" + std::to_string(none - 100000)), 0);
    EXPECT_EQ(CInstance::Find(none), nullptr);
    CInstance* typeless = CInstance::Find(unknown);
    ASSERT_NE(typeless, nullptr);
    EXPECT_EQ(typeless->i_objectindex, 7);
    EXPECT_EQ(typeless->m_pObject, nullptr);
    EXPECT_EQ(typeless->i_x, 5.0f);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 2);
    DoAStep();
    SwitchRoom(1);
    EXPECT_EQ(CInstance::Find(unknown), nullptr);
    SwitchRoom(0);
    typeless = CInstance::Find(unknown);
    ASSERT_NE(typeless, nullptr);
    Command_Destroy(typeless);
    Run_Room->RemoveMarked(false);
    EXPECT_EQ(CInstance::Find(unknown), nullptr);
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, CarriedInstanceKeepsItsStateOverAStoredRecordOfItsId)
{
    Room_Data(0)->AddInstanceToStorage(10, 10, Ctrl);
    // Room 1 holds a record of the same id at another place.
    const int32_t stored = Room_Data(1)->AddInstanceToStorage(50, 60, Ctrl);
    const int32_t carriedId = 100001;
    std::memcpy(Room_Data(1)->m_storedInstances[0] + 12, &carriedId, 4);
    StartGame(false);
    CInstance* ctrl = CInstance::Find(carriedId);
    ASSERT_NE(ctrl, nullptr);
    ctrl->SetPosition(33, 44);
    Take();
    SwitchRoom(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "ctrl#1 7/4"}));   // no second create
    EXPECT_EQ(CInstance::Find(carriedId), ctrl);
    EXPECT_EQ(ctrl->i_x, 33.0f);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 1);
    EXPECT_EQ(CInstance::Find(stored), nullptr);
    // The skipped record put no id in the creation order, so nothing took the mark off.
    EXPECT_NE(ctrl->m_Instflags & INSTFLAG_RESTORED, 0u);
    EXPECT_TRUE(objects.Object(Ctrl)->m_Instances.Contains(ctrl));
    Run_EndGame();
}

TEST_F(RoomRun, BodiesAreMadeInTheWorldOfTheRoomTheInstancesAreIn)
{
    // Both objects use physics; rooms 0 and 1 (persistent) have worlds, room 2 none.
    for (int type : {Ctrl, Thing}) {
        CObjectTW* object = objects.Object(type);
        object->m_physicsObject = true;
        object->m_physicsShape = PHYSICS_SHAPE_BOX;
        object->m_SpriteIndex = Sprite_AddEmpty(nullptr);
        object->m_physicsVertexCount = 4;
        MemoryManager::Free(object->m_pPhysicsVertices);
        object->m_pPhysicsVertices = static_cast<CPhysicsPoint*>(
            MemoryManager::Alloc(sizeof(CPhysicsPoint) * 4, __FILE__, __LINE__, false));
        const CPhysicsPoint box[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        std::copy(box, box + 4, object->m_pPhysicsVertices);
    }
    for (int room : {0, 1}) Room_Data(room)->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    Room_Data(1)->m_persistent = true;
    const int32_t ctrlId = Room_Data(0)->AddInstanceToStorage(10, 10, Ctrl);
    const int32_t keptId = Room_Data(1)->AddInstanceToStorage(20, 20, Thing);
    auto inThisRoomsWorld = [](const CInstance* i) {
        return i != nullptr && i->m_pPhysicsObject != nullptr && Run_Room->m_pPhysicsWorld != nullptr &&
               i->m_pPhysicsObject->m_pBody->GetWorld() == Run_Room->m_pPhysicsWorld->GetWorld();
    };

    StartGame(false);
    EXPECT_TRUE(inThisRoomsWorld(CInstance::Find(ctrlId)));               // made from its record
    EXPECT_TRUE(inThisRoomsWorld(Command_Create(Thing, 5, 5)));           // made by a script
    SwitchRoom(1);
    EXPECT_TRUE(inThisRoomsWorld(CInstance::Find(ctrlId)));               // carried in
    EXPECT_TRUE(inThisRoomsWorld(CInstance::Find(keptId)));
    SwitchRoom(2);
    EXPECT_EQ(CInstance::Find(ctrlId)->m_pPhysicsObject, nullptr);       // a room without a world
    SwitchRoom(1);
    EXPECT_TRUE(inThisRoomsWorld(CInstance::Find(ctrlId)));
    EXPECT_TRUE(inThisRoomsWorld(CInstance::Find(keptId)));               // the kept room's own
    Run_EndGame();
    Take();
}

// A room is loaded once: a second world for it is a broken invariant, not a replacement.
TEST(RoomRunDeathTest, ASecondPhysicsWorldStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRoom room;
    room.SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
    EXPECT_NE(room.m_pPhysicsWorld, nullptr);
    EXPECT_DEATH(
        {
            // The debug console writes to the standard output; the test reads the error stream.
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            room.SetPhysicsWorld(new CPhysicsWorld(0.1f, 60));
        },
        "Assertion failed: m_pPhysicsWorld == NULL");
}

TEST_F(RoomRun, CarriedInstanceIntoAKeptRoomHoldingItsIdTakesOverTheRoomsInstance)
{
    // Kept room 1 holds thing #1; room 2's records (as a file may give them) make a
    // persistent ctrl of the same id, which travels back into room 1.
    Room_Data(1)->m_persistent = true;
    const int32_t id = Room_Data(1)->AddInstanceToStorage(10, 10, Thing);
    Room_Data(2)->AddInstanceToStorage(50, 60, Ctrl);
    std::memcpy(Room_Data(2)->m_storedInstances[0] + 12, &id, 4);
    New_Room = 1;
    StartGame(false);
    CInstance* held = CInstance::Find(id);
    ASSERT_NE(held, nullptr);
    SwitchRoom(2);
    CInstance* carried = CInstance::Find(id);
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(carried, held);
    carried->SetPosition(33, 44);
    Take();
    SwitchRoom(1);
    // One instance of the id: the room's, now the carried ctrl, with no create event.
    EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "ctrl#1 7/4"}));
    EXPECT_EQ(CInstance::Find(id), held);
    EXPECT_FALSE(IsGlobalObject(carried)) << "the dropped copy is left to the collector";   // compared only
    EXPECT_EQ(held->i_objectindex, int32_t(Ctrl));
    EXPECT_EQ(held->i_x, 33.0f);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 1);
    EXPECT_NE(held->m_Instflags & INSTFLAG_ON_LAYER, 0u);
    EXPECT_TRUE(objects.Object(Ctrl)->m_Instances.Contains(held));
    EXPECT_FALSE(objects.Object(Thing)->m_Instances.Contains(held));
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, RoomsMadeByDuplicateAndAssignCreateTheirStoredInstancesWhenEntered)
{
    Room_Data(0)->AddInstanceToStorage(0, 0, Ctrl);
    Room_Data(1)->AddInstanceToStorage(0, 0, Thing);
    Room_Data(1)->m_speed = 45;
    const int32_t copy = Room_Duplicate(1);
    ASSERT_EQ(copy, 3);
    ASSERT_TRUE(Room_Assign(2, 1));
    StartGame(false);
    Take();
    for (int32_t room : {copy, 2}) {
        SCOPED_TRACE(room);
        SwitchRoom(room);
        EXPECT_EQ(Take(), (std::vector<std::string>{"ctrl#1 7/5", "thing#2 0/0", "ctrl#1 7/4", "thing#2 7/4"}));
        EXPECT_EQ(Run_Room->m_speed, 45);
        SwitchRoom(0);
        Take();
    }
    Run_EndGame();
    Take();
}

// The instance ids of a room layer's instance elements, from the head.
std::vector<int32_t> InstanceIdsOnLayerOf(int32_t id)
{
    CLayerInstanceElement** held = Run_Room->m_InstanceElementLookup.Find(id);
    if (held == nullptr || (*held)->m_pLayer == nullptr) return {};
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = (*held)->m_pLayer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_type == eLayerElementType_Instance) ids.push_back(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
    return ids;
}

TEST_F(RoomRun, RoomStartPlacesInstancesInTheOrderOfTheIdTable)
{
    // Ids either side of a multiple of the id table's 512 buckets: 100352 (bucket 0) comes
    // before 100351 (bucket 511) in the table, though it was made after it and follows
    // it in the room's list. Each placed instance goes to the head of its layer.
    room_maxid = 100350;
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Thing), 100351);
    EXPECT_EQ(Room_Data(0)->AddInstanceToStorage(0, 0, Thing), 100352);
    StartGame(false);
    EXPECT_EQ(Run_Room->m_Active.m_pFirst->i_id, 100351);
    EXPECT_EQ(InstanceIdsOnLayerOf(100351), (std::vector<int32_t>{100351, 100352}));
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, AKeptRoomsDeactivatedInstanceStaysOffTheNextRoomsLayers)
{
    // Persistent room 0's deactivated thing stays in the id table while room 1 runs; it
    // belongs on room 0's layers, not on the layer of room 1's thing of the same depth.
    Room_Data(0)->m_persistent = true;
    const int32_t kept = Room_Data(0)->AddInstanceToStorage(0, 0, Thing);
    const int32_t other = Room_Data(1)->AddInstanceToStorage(0, 0, Thing);
    StartGame(false);
    CInstance::Find(kept)->Deactivate();
    UpdateActiveLists();
    SwitchRoom(1);
    ASSERT_NE(CInstance::Find(kept), nullptr);
    EXPECT_EQ(Run_Room->m_InstanceElementLookup.Find(kept), nullptr);
    EXPECT_EQ(InstanceIdsOnLayerOf(other), (std::vector<int32_t>{other}));
    SwitchRoom(0);
    EXPECT_EQ(InstanceIdsOnLayerOf(kept), (std::vector<int32_t>{kept}));
    EXPECT_NE(CInstance::Find(kept)->m_Instflags & INSTFLAG_ON_LAYER, 0u);
    Run_EndGame();
    Take();
}

TEST_F(RoomRun, DeferredActivationAndObjectChanges)
{
    for (int i = 0; i < 3; ++i) Room_Data(0)->AddInstanceToStorage(float(i), 0, Thing);
    StartGame(false);
    Take();
    CInstance* a = CInstance::Find(100001);
    CInstance* b = CInstance::Find(100002);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    CObjectTW* thing = objects.Object(Thing);
    CObjectTW* ctrl = objects.Object(Ctrl);

    // Deactivation waits for the deferred pass, then moves the instance and takes it
    // out of its type's list; activation brings it back at the tail.
    a->Deactivate();
    EXPECT_EQ(Run_Room->m_Active.m_Count, 3);
    UpdateActiveLists();
    EXPECT_EQ(Run_Room->m_Active.m_Count, 2);
    EXPECT_EQ(Run_Room->m_Deactive.m_pFirst, a);
    EXPECT_FALSE(thing->m_Instances.Contains(a));
    EXPECT_NE(a->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST, 0u);
    a->Activate();
    UpdateActiveLists();
    EXPECT_EQ(Run_Room->m_Deactive.m_Count, 0);
    EXPECT_EQ(Run_Room->m_Active.m_pLast, a);
    EXPECT_TRUE(thing->m_Instances.Contains(a));
    EXPECT_EQ(a->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST, 0u);

    // A change with events: destroy and clean-up of the old object, create of the new
    // one; the type lists follow at the deferred pass.
    Command_Change(b, Ctrl, true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"thing#2 12/0", "ctrl#2 0/0"}));
    EXPECT_EQ(b->i_objectindex, int32_t(Ctrl));
    UpdateActiveLists();
    EXPECT_FALSE(thing->m_Instances.Contains(b));
    EXPECT_TRUE(ctrl->m_Instances.Contains(b));
    EXPECT_EQ(b->m_Instflags & INSTFLAG_OBJECT_CHANGED, 0u);
    Command_Change(b, Ctrl, true);                // into its own object: nothing
    EXPECT_TRUE(Take().empty());
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Command_Change(b, 7, false); }).find("Asking to change into non-existing object: 7"),
              std::string::npos);
    EXPECT_NE(errors.During([] { Command_Create(9, 0, 0); }).find("Creating instance for non-existing object: 9"),
              std::string::npos);
    Run_EndGame();
    Take();
}

// ---------------------------------------------------------------- marked instances

TEST(RoomMarked, MoreThan250RebuildTheTreeInOneGo)
{
    struct Case {
        int marked;
        int rebuilds;
    };
    const Case cases[] = {{0, 0}, {250, 0}, {251, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        // Of a type with collision events, so that every one is in the tree at first.
        Object_Init();
        const int32_t type = Object_Add();
        g_ObjectHash->FindObject(type)->m_Flags |= OBJECT_FLAG_IN_COLLISION;
        g_ObjectHash->FindObject(type)->m_SpriteIndex = AddSprite(0, 0, 3, 3);
        CRoom room;
        Run_Room = &room;
        CInstance* keep = room.AddInstance(0, 0, type);
        std::vector<CInstance*> marked;
        for (int i = 0; i < c.marked; ++i) {
            CInstance* inst = room.AddInstance(float(i), 0, type);
            inst->m_Instflags |= INSTFLAG_MARKED;
            marked.push_back(inst);
        }
        // One of them waits in the deactivated list and one in the depth queue.
        if (c.marked > 0) {
            room.m_Active.Unlink(marked[0]);
            room.m_Deactive.Append(marked[0]);
            marked[0]->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
        }
        CInstance* queued[1] = {c.marked > 1 ? marked[1] : keep};
        g_InstanceChangeDepth.m_pArray = queued;
        g_InstanceChangeDepth.m_Count = 1;
        CInstance::ms_markedCount = c.marked;
        const int before = CollisionTreeRebuilds();
        room.RemoveMarked(false);
        EXPECT_EQ(CollisionTreeRebuilds() - before, c.rebuilds);
        EXPECT_EQ(CInstance::ms_markedCount, 0);
        EXPECT_EQ(room.m_Active.m_Count, 1);
        EXPECT_EQ(room.m_Active.m_pFirst, keep);
        EXPECT_EQ(room.m_Deactive.m_Count, 0);
        EXPECT_EQ(g_InstanceChangeDepth.m_Count, c.marked > 1 ? 0 : 1);
        for (CInstance* inst : marked) EXPECT_EQ(CInstance::Find(inst->i_id), nullptr);
        EXPECT_EQ(CInstance::Find(keep->i_id), keep);
        EXPECT_TRUE(InCollisionTree(keep));
        EXPECT_EQ(CollisionTreeEntries(), 1) << "the removed ones left the tree";
        g_InstanceChangeDepth.m_pArray = nullptr;
        g_InstanceChangeDepth.m_Count = 0;
        room.ClearAllInstances(false);
        Run_Room = nullptr;
        FINALIZE_Object_Main();
        FINALIZE_Sprite_Main();
    }
    FreeEveryObject();
}

}  // namespace
