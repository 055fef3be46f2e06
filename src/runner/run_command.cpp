// Instance and room commands.
#include "runner/run_command.h"

#include <cstring>

#include "core/instance.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "debug/debug_tags.h"
#include "runner/event_state.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/variable_main.h"

namespace {

constexpr int32_t kEndGame = -100;
constexpr int32_t kRestartGame = -200;

bool s_inEndGame = false;

CInstance* Created(CInstance* instance)
{
    // The pre-create event always comes first; a pending room change withholds both
    // events from ordinary instances (the dispatch rules).
    Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_PRE_CREATE, 0, false);
    instance->m_Instflags |= INSTFLAG_CREATED;
    Perform_Event(instance, instance, EVENT_CREATE, 0);
    return instance;
}

bool IsInstance(const CInstance* instance) { return instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE; }

}  // namespace

CInstance* Command_Create(int32_t object, float x, float y)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    return Created(Run_Room->AddInstance(x, y, object));
}

CInstance* Command_Create_Depth(int32_t object, float x, float y, int32_t depth)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    return Created(Run_Room->AddInstance(x, y, depth, object));
}

void Command_Destroy(CInstance* instance)
{
    if (!IsInstance(instance)) {
        QFError("not an instance");
        return;
    }
    if ((instance->m_Instflags & INSTFLAG_DESTROY_BEGUN) != 0) return;
    instance->m_Instflags |= INSTFLAG_DESTROY_BEGUN;
    Perform_Event(instance, instance, EVENT_DESTROY, 0);
    Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    instance->m_Instflags |= INSTFLAG_MARKED;
    ++CInstance::ms_markedCount;
    if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) g_DeactiveListDirty = true;
    else g_ActiveListDirty = true;
}

void Command_Change(CInstance* instance, int32_t object, bool performEvents)
{
    if (!Object_Exists(object)) {
        QFError("Asking to change into non-existing object: %d", object);
        return;
    }
    if (instance != nullptr && instance->i_objectindex == object) return;
    if (!IsInstance(instance)) {
        QFError("not an instance");
        return;
    }
    if (!performEvents) {
        instance->ChangeObjectIndex(object);
        return;
    }
    if ((instance->m_Instflags & INSTFLAG_DESTROY_BEGUN) == 0) {
        Perform_Event(instance, instance, EVENT_DESTROY, 0);
        Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    }
    instance->ChangeObjectIndex(object);
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
}

void Command_PreviousRoom()
{
    if (Current_Room == Room_First()) {
        // Requested first: a report raised to the script must not lose it.
        New_Room = ROOM_ABORT;
        QFError("Moving to previous room before the first room.");
        return;
    }
    Command_GotoRoom(Room_Previous(Current_Room), 0);
}

void Command_NextRoom()
{
    if (Current_Room == Room_Last()) {
        // Requested first: a report raised to the script must not lose it.
        New_Room = ROOM_ABORT;
        QFError("Moving to next room after the last room.");
        return;
    }
    Command_GotoRoom(Room_Next(Current_Room), 0);
}

void Command_CurrentRoom() { Command_GotoRoom(Current_Room, 0); }

void Command_EndGame()
{
    if (!s_inEndGame && g_numGameEndScripts > 0 && g_pGameEndScripts != nullptr) {
        s_inEndGame = true;
        CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
        for (int32_t i = 0; i < g_numGameEndScripts; ++i) {
            int32_t index;
            std::memcpy(&index, g_pGameEndScripts + i, 4);
            CCode code(index, false);
            QFRValue result;
            SetUndefined(&result);
            Code_Execute(global, global, &code, &result, 0);
            FREE_RValue(&result);
        }
        // They run once: a second call finds none.
        g_numGameEndScripts = -1;
        s_inEndGame = false;
    }
    New_Room = kEndGame;
}

void Command_RestartGame()
{
    New_Room = kRestartGame;
    if (!g_DebugBuild) Debug_AddTag(2, "Game restarted");
}
