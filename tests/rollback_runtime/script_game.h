// A small rollback script game for the rollback runtime suite: a controller that sets
// the game up from its create event (input definition, player object, players) and
// records the rollback events it receives, managed player objects that read their
// input struct every step, move by it and by the simulation's random numbers and fire
// managed shots, and a draw event that draws random numbers of its own. The objects'
// events are compiled-code handlers calling the built-ins by name, as compiled scripts do.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/instances.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/random.h"
#include "layers/layer_manager.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_runtime.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_variables.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/loaded_objects.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "script/code_function.h"
#include "script/variable_access.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "../builtins/builtin_call.h"

namespace game {

enum Object { Controller, PlayerObject, Shot, Dummy };
enum Code { kSetUp, kStarted, kEvent, kPlayerStep, kPlayerDraw, kShotStep, kShotCreate, kControllerStep };

struct Received {
    int64_t id;
    std::string param;                            // "name=value" members that the test reads
};

// What the game's scripts saw, for the tests to read.
struct Record {
    int players = 2;                              // for rollback_create_game
    bool sync_test = true;
    bool create = true;                           // the controller creates the game
    bool draw_random = false;                     // draw events draw random numbers
    std::vector<Received> started;                // other event 77
    std::vector<Received> events;                 // other event 78
    int draws = 0;
    int inputs_read = 0;
    std::vector<std::pair<int64_t, int>> room_changes;   // (rollback frame, room) the controller goes to
};
inline Record g_record;

inline double Member(QFObjectBase* o, const char* name)
{
    RValue* v = o != nullptr ? o->FindValue(name) : nullptr;
    return v != nullptr && v->Kind() == VALUE_REAL ? v->val : -1.0;
}

inline std::string Describe(QFObjectBase* o, std::initializer_list<const char*> names)
{
    std::string out;
    for (const char* n : names) {
        RValue* v = o != nullptr ? o->FindValue(n) : nullptr;
        if (v == nullptr) continue;
        out += std::string(out.empty() ? "" : " ") + n + "=";
        if (v->Kind() == VALUE_STRING) out += RValueText(*v);
        else if (v->Kind() == VALUE_OBJECT) out += v->pObj != nullptr ? "{" + std::to_string(int(Member(v->pObj, "colour"))) + "}" : "{}";
        else out += std::to_string(int(v->asReal()));
    }
    return out;
}

inline void GameSetUp(CInstance* self, CInstance*)
{
    QFRValue keys;
    SetUndefined(&keys);
    SetObjectResult(keys, Rollback::AllocateGenericObject());
    const std::pair<const char*, double> defs[] = {{"left", 37}, {"right", 39}, {"up", 38}, {"down", 40}, {"fire", 32}};
    for (const auto& [label, code] : defs) keys.pObj->Add(label, code, 0);
    CallOn(self, "rollback_define_input", {keys});
    CallOn(self, "rollback_define_player", {R(PlayerObject)});
    if (!g_record.create) return;
    if (g_record.sync_test) CallOn(self, "rollback_create_game", {R(g_record.players)});
    else CallOn(self, "rollback_create_game", {R(g_record.players), QFRValue(false)});
}

inline void Started(CInstance*, CInstance*)
{
    g_record.started.push_back(
        {Rollback::event_id, Describe(Rollback::event_param.pObj, {"num_players", "player_id", "first_start", "late_join"})});
}

inline void Event(CInstance*, CInstance*)
{
    g_record.events.push_back(
        {Rollback::event_id, Describe(Rollback::event_param.pObj, {"player_id", "message", "from", "to", "preferences"})});
}

inline void PlayerStep(CInstance* self, CInstance*)
{
    QFRValue input = CallOn(self, "rollback_get_input", {});
    ++g_record.inputs_read;
    QFObjectBase* in = input.pObj;
    const double dx = Member(in, "right") - Member(in, "left");
    const double dy = Member(in, "down") - Member(in, "up");
    // The simulation's own random numbers: identical again when a frame is re-run.
    self->SetPosition(float(self->i_x + dx * 2.0 + fQFRandom(1.0)), float(self->i_y + dy * 2.0));
    RValue* score = self->FindOrAllocValue("score");
    SetReal(score, (score->Kind() == VALUE_REAL ? score->val : 0.0) + double(QFRandom(10)));
    if (Member(in, "fire_pressed") > 0.0) {
        CInstance* shot = Command_Create(Shot, self->i_x, self->i_y);
        if (shot != nullptr) shot->Add("owner_id", Member(self, "player_id"), 0);
    }
}

inline void PlayerDraw(CInstance*, CInstance*)
{
    ++g_record.draws;
    if (g_record.draw_random)
        for (int i = 0; i < 7; ++i) QFRandom();
}

// Asks for a room change in the frames the test names, as a script's room_goto does.
inline void ControllerStep(CInstance* self, CInstance*)
{
    for (const auto& [frame, room] : g_record.room_changes)
        if (Rollback::current_frame == frame) CallOn(self, "room_goto", {R(room)});
}

inline void ShotCreate(CInstance* self, CInstance*) { self->Add("life", 6.0, 0); }

inline void ShotStep(CInstance* self, CInstance*)
{
    const double life = Member(self, "life") - 1.0;
    self->Add("life", life, 0);
    self->SetPosition(self->i_x + 5.0f, self->i_y);
    if (life <= 0.0) DoInstanceDestroy(self, self, -1, true, false);
}

// The live instances of an object in the running room.
inline std::vector<CInstance*> Of(int object)
{
    std::vector<CInstance*> out;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == object && (i->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED)) == 0)
            out.push_back(i);
    return out;
}

// The game's objects and a running room with an "Instances" layer; the rollback
// runtime put back to no game after each test.
class ScriptGame : public ::testing::Test {
protected:
    CodeStateScope code;
    CompiledTable table{{CodeEntry("set_up", GameSetUp), CodeEntry("started", Started), CodeEntry("event", Event),
                         CodeEntry("player_step", PlayerStep), CodeEntry("player_draw", PlayerDraw),
                         CodeEntry("shot_step", ShotStep), CodeEntry("shot_create", ShotCreate),
                         CodeEntry("controller_step", ControllerStep)}};
    LoadedObjects objects{{{"controller",
                            -1,
                            {{EVENT_CREATE, 0, kSetUp},
                             {EVENT_STEP, 0, kControllerStep},
                             {EVENT_OTHER, 77, kStarted},
                             {EVENT_OTHER, 78, kEvent}}},
                           {"player", -1, {{EVENT_STEP, 0, kPlayerStep}, {EVENT_DRAW, 0, kPlayerDraw}}},
                           {"shot", -1, {{EVENT_CREATE, 0, kShotCreate}, {EVENT_STEP, 0, kShotStep}}},
                           {"dummy", -1, {}}}};
    OutputCapture capture;
    int32_t savedMaxId = room_maxid;
    CInstance* controller = nullptr;

    static void SetUpTestSuite()
    {
        int id = -1;
        if (!Code_Function_Find("rollback_create_game", &id)) Rollback::InitMultiplayerFunctions();
    }

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        for (int o : {PlayerObject, Shot}) g_ObjectHash->FindObject(o)->m_Flags |= OBJECT_FLAG_MANAGED;
        Create_Object_Lists();
        MakeGlobalRoot();
        g_record = Record();
        room_maxid = 100000;
        g_DummyObjectIndex = Dummy;
        Room_Add();
        Run_Room_List.assign(1, nullptr);
        Run_Room = Run_Room_List[0] = new CRoom();
        Current_Room = 0;
        New_Room = ROOM_NONE;
        CLayerManager::AddLayer(Run_Room, 0, "Instances");
        Rollback::ClearInputDefinition();
        Rollback::multiplayerVars = Rollback::MultiplayerVars();
        InitRandom(1);
        std::srand(7);                            // the sync test's random input
    }
    void TearDown() override
    {
        Rollback::reset_game_state();
        Rollback::ResetInputBuffers();
        Rollback::ClearInputDefinition();
        Rollback::multiplayerVars = Rollback::MultiplayerVars();
        g_enableManagedObjects = false;
        g_randomSeedGuard = 0;
        Runner_EndRollbackMultiplayerGame();
        Run_Room->ClearAllInstances(false);
        delete Run_Room;
        Run_Room_List.clear();
        Run_Room = nullptr;
        Current_Room = -1;
        New_Room = ROOM_NONE;
        Room_Free();
        g_DummyObjectIndex = -1;
        room_maxid = savedMaxId;
        FreeEveryObject();
    }

    // Places the controller; its create event sets the game up.
    void Start()
    {
        controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
        Perform_Event(controller, controller, EVENT_CREATE, 0);
    }
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i) DoAStep();
    }
};

}  // namespace game
