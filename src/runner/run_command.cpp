// Instance and room commands.
#include "runner/run_command.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/debug_tags.h"
#include "core/float_maths.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/image_writing.h"
#include "gfx/pixel_readback.h"
#include "layers/layer_manager.h"
#include "runner/collision_queries.h"
#include "runner/event_state.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/function_method.h"
#include "script/variable_access.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"

namespace {

// Requests in New_Room share one variable with room indices, so these are negative: StartGame
// takes only values of 0 or more as a room to switch to. The same two numbers are declared again
// in run_main.cpp, and the pairs must stay equal.
constexpr int32_t kCommandEndGame = -100;
constexpr int32_t kCommandRestartGame = -200;
// Set with the in-sequence flag when a sequence makes or takes over an instance.
constexpr uint32_t kSequenceOwned = 0x10000 | INSTFLAG_IN_SEQUENCE | 0x800000;

// True while Command_EndGame runs the game-end scripts, so that a nested call skips the list and
// only places the request.
bool s_inEndGame = false;

// The kind test matters as much as the null test: room creation code runs with a plain struct cast
// to CInstance*, and the instance fields must not be touched through it.
bool IsInstance(const CInstance* instance) { return instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE; }

// The common tail of the creates. A pre-create event that could not be dispatched
// (a room change is pending) ends it there when stopUndispatched is set.
CInstance* Created(CInstance* instance, QFObjectBase* owner, QFObjectBase* vars, bool stopUndispatched)
{
    // The creates hand the result of AddInstance straight in, so a failed add is caught here for
    // all of them.
    if (instance == nullptr) return nullptr;
    // Linked before any event runs, so the pre-create and create events already find the instance
    // owned by its sequence. Here, as elsewhere in this file, storing an object reference is
    // paired with a DeterminePotentialRoot call naming the holder and the held.
    if (owner != nullptr) {
        instance->m_Instflags |= kSequenceOwned;
        instance->m_pSequenceInstance = owner;
        DeterminePotentialRoot(instance, owner);
    }
    const bool dispatched =
        Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_PRE_CREATE, 0, false);
    // The caller still gets the instance, so a non-null result does not prove that the create
    // event ran; INSTFLAG_CREATED is then not set either.
    if (!dispatched && stopUndispatched) return instance;
    // Placed between the two events on purpose: the struct's values override what the pre-create
    // event set, and the create event can already read them.
    if (vars != nullptr) ShallowCopyVars(instance, vars);
    instance->m_Instflags |= INSTFLAG_CREATED;
    Perform_Event(instance, instance, EVENT_CREATE, 0);
    return instance;
}

}  // namespace

CInstance* Command_Create(int32_t object, float x, float y)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    // Without a room the result is null with no report, unlike a missing object.
    if (Run_Room == nullptr) return nullptr;
    return Created(Run_Room->AddInstance(x, y, object), nullptr, nullptr, false);
}

CInstance* Command_Create_Depth(int32_t object, float x, float y, int32_t depth, QFObjectBase* owner,
                                QFObjectBase* vars)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    return Created(Run_Room->AddInstance(x, y, depth, object), owner, vars, false);
}

CInstance* Command_Create_Layer(int32_t object, float x, float y, int32_t layerId, QFObjectBase* owner,
                                QFObjectBase* vars)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    // A missing room and an unknown id both end as a null layer, so one report covers both, and
    // past that check Run_Room is known to be non-null.
    CLayer* layer = Run_Room != nullptr ? CLayerManager::GetLayerFromID(Run_Room, layerId) : nullptr;
    if (layer == nullptr) {
        QFError("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return Created(Run_Room->AddInstance(x, y, layer, object), owner, vars, true);
}

CInstance* Command_Create_Layer(int32_t object, float x, float y, const char* layerName, QFObjectBase* owner,
                                QFObjectBase* vars)
{
    if (!Object_Exists(object)) {
        QFError("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    // A null name counts as a layer that was not found and never reaches the lookup; the report
    // prints it as an empty string, because %s must not be given null.
    CLayer* layer = Run_Room != nullptr && layerName != nullptr ? CLayerManager::GetLayerFromName(Run_Room, layerName)
                                                                : nullptr;
    if (layer == nullptr) {
        QFError("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return Created(Run_Room->AddInstance(x, y, layer, object), owner, vars, true);
}

void ShallowCopyVars(QFObjectBase* destination, QFObjectBase* source)
{
    if (destination == nullptr || source == nullptr || source->m_qfvarsMap == nullptr) return;
    // Slots first: setting a variable may grow the destination, never the source,
    // but a method's own variables may change while we rebind.
    std::vector<std::pair<int, RValue*>> vars;
    source->m_qfvarsMap->ForEach([&](int slot, RValue* v) { vars.emplace_back(slot, v); });
    for (auto [slot, value] : vars) {
        // Set as a script sets it: a member named like a built-in variable (x,
        // image_xscale) goes through the built-in's setter.
        if (!Variable_SetValue_Direct(destination, slot, ARRAY_INDEX_NO_INDEX, value)) continue;
        // Read back from the destination, since what it now holds is what needs re-binding. A slot
        // that reads as null, or holds something other than a method, is finished at this point.
        RValue* target = destination->InternalReadQFVar(slot);
        if (target == nullptr || target->Kind() != VALUE_OBJECT || target->pObj == nullptr ||
            target->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
            continue;
        CScriptRef* method = static_cast<CScriptRef*>(target->pObj);
        // Only methods bound to the source itself are moved. With f bound to the struct and g
        // bound to some other object, f is re-bound and g keeps its binding.
        if (method->m_boundThis.Kind() != VALUE_OBJECT || method->m_boundThis.pObj != source) continue;
        // A new method bound to the destination in the destination; the struct's own
        // method object re-bound to the destination, so every reference to it follows.
        RValue bound;
        SetObjectResult(bound, MethodBoundTo(method, destination));
        COPY_RValue(target, &bound);
        if (target->Kind() == VALUE_OBJECT && target->pObj != nullptr) DeterminePotentialRoot(destination, target->pObj);
        // From here on the method no longer counts as bound to the source. If two of the struct's
        // variables hold the same method object, the second one fails the test above and keeps the
        // shared method, which by now is bound to the destination.
        method->m_boundThis.pObj = destination;
        DeterminePotentialRoot(method, destination);
    }
}

// Runs the events at once but only marks the instance; taking it out of the room is left to
// RemoveMarked, which SettleRoom in run_main.cpp calls after the pending list changes.
void Command_Destroy(CInstance* instance)
{
    if (!IsInstance(instance)) {
        QFError("not an instance");
        return;
    }
    // The flag is set before the events, so a destroy or clean-up event that destroys its own
    // instance returns here instead of recursing.
    if ((instance->m_Instflags & INSTFLAG_DESTROY_BEGUN) != 0) return;
    instance->m_Instflags |= INSTFLAG_DESTROY_BEGUN;
    Perform_Event(instance, instance, EVENT_DESTROY, 0);
    Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    instance->m_Instflags |= INSTFLAG_MARKED;
    ++CInstance::ms_markedCount;
    // Tells which of the room's two lists holds a marked instance. Read after the events, which
    // may have deactivated it.
    if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) g_DeactiveListDirty = true;
    else g_ActiveListDirty = true;
}

namespace {
// The comma expression does the assignments while this file's globals are initialised, and the
// constant exists only to make that happen. Command_Create_Layer is overloaded; the type of the
// hook selects the id or the name form.
const bool g_instanceCommandHooksFilled =
    (g_InstanceCommandHooks.createDepth = Command_Create_Depth, g_InstanceCommandHooks.createLayer = Command_Create_Layer,
     g_InstanceCommandHooks.destroy = Command_Destroy, true);
}

void Command_Change(CInstance* instance, int32_t object, bool performEvents)
{
    if (!Object_Exists(object)) {
        QFError("Asking to change into non-existing object: %d", object);
        return;
    }
    // Changing into the object it already is does nothing, even with performEvents set: no events
    // run and nothing is reported.
    if (instance != nullptr && instance->i_objectindex == object) return;
    if (!IsInstance(instance)) {
        QFError("not an instance");
        return;
    }
    if (!performEvents) {
        instance->ChangeObjectIndex(object);
        return;
    }
    // An instance whose destruction has begun has already entered these events, so they are not
    // run twice. The flag is not set here, because the changed instance lives on.
    if ((instance->m_Instflags & INSTFLAG_DESTROY_BEGUN) == 0) {
        Perform_Event(instance, instance, EVENT_DESTROY, 0);
        Perform_Event(instance, instance, EVENT_CLEAN_UP, 0);
    }
    // Sits between the two pairs of events, so that destroy and clean-up run while it is still the
    // old object, and pre-create and create once it is the new one.
    instance->ChangeObjectIndex(object);
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
}

void Command_DestroyAt(float x, float y)
{
    if (Run_Room == nullptr) return;
    // The walk reads m_pNext after the destroy, which relies on Command_Destroy marking the
    // instance and not unlinking it.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->Collision_Point(x, y, true)) Command_Destroy(i);
}

void Command_ChangeAt(float x, float y, int32_t object, bool performEvents)
{
    // Checked once before the walk, so a missing object gives one report and not one for each
    // instance hit.
    if (!Object_Exists(object)) {
        QFError("Asking to change into non-existing object: %d", object);
        return;
    }
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->Collision_Point(x, y, true)) Command_Change(i, object, performEvents);
}

void Command_SetSprite(CInstance* instance, int32_t sprite)
{
    if (!Sprite_Exists(sprite)) {
        QFError("Setting instance to non-existing sprite: %d", sprite);
        return;
    }
    if (IsInstance(instance)) instance->SetSpriteIndex(sprite);
}

void Command_Snap(CInstance* instance, float w, float h)
{
    if (!IsInstance(instance)) {
        QFError("current self is not an instance");
        return;
    }
    float x = instance->i_x, y = instance->i_y;
    // With w = 32, x = 48 gives 1.5, rounds to 2 and lands on 64; x = 80 gives 2.5, also rounds to
    // 2 and lands on 64 as well.
    if (w > 0.0f) x = RoundEven(x / w) * w;
    if (h > 0.0f) y = RoundEven(y / h) * h;
    instance->SetPosition(x, y);
}

void Command_Wrap(CInstance* instance, bool horizontal, bool vertical)
{
    if (!IsInstance(instance)) {
        QFError("current self is not an instance");
        return;
    }
    if (Run_Room == nullptr) return;
    // Without a sprite the margins stay 0 and the jump is exactly the room's size.
    float mx = 0.0f, my = 0.0f;
    if (CSprite* sprite = Sprite_Data(instance->i_spriteindex)) {
        mx = float(sprite->i_width) * instance->i_imagescalex;
        my = float(sprite->i_height) * instance->i_imagescaley;
    }
    float x = instance->i_x, y = instance->i_y;
    const float w = float(Run_Room->m_width), h = float(Run_Room->m_height);
    if (horizontal) {
        // Room 640 wide, sprite 32 wide at scale 1: moving left at x = -4 lands on 668, moving
        // right at x = 640 lands on -32. Both places are outside the room, so the sign of the
        // speed is what keeps the next call from wrapping the instance straight back.
        if (instance->i_hspeed < 0.0f && x < 0.0f) x += w + mx;
        if (instance->i_hspeed > 0.0f && x >= w) x -= w + mx;
    }
    if (vertical) {
        if (instance->i_vspeed < 0.0f && y < 0.0f) y += h + my;
        if (instance->i_vspeed > 0.0f && y >= h) y -= h + my;
    }
    instance->SetPosition(x, y);
}

void Command_MoveTowards(CInstance* instance, float x, float y, float speed)
{
    if (!IsInstance(instance)) return;
    // The offset serves only to point the motion at the target; its length is the distance, 50 for
    // an offset of (30, 40). SetSpeed has to come last so that the requested speed replaces it.
    instance->SetHspeed(x - instance->i_x);
    instance->SetVspeed(y - instance->i_y);
    instance->SetSpeed(speed);
}

void Command_ScreenShot(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        QFError("Trying to save screen to empty image file name.");
        return;
    }
    int w = GR_Window_Get_Width(), h = GR_Window_Get_Height();
    eTextureFormat format = eTextureFormat_RGBA8;
    // Size and format are passed by address and may come back changed, so the code below uses
    // these variables and does not ask the window again.
    unsigned char* pixels = Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h, &format);
    if (pixels == nullptr) return;
    if (format == eTextureFormat_RGBA8) WritePNG32(fileName, pixels, w, h, -1);
    else
        QFError("Command_ScreenShot() trying to save screen from surface with unsupported format %s",
                GetSurfaceFormatName(int(format)));
    // The grabbed buffer belongs to this function once it is returned and goes back through
    // MemoryManager.
    MemoryManager::Free(pixels);
}

// ---------------------------------------------------------------- motion against obstacles

namespace {

constexpr const char* kCommandNotInstance = "current self is not an instance";

// The unit step along the direction (degrees) and the steps allowed; false, with the
// report, for a non-instance.
bool ContactSteps(CInstance* instance, float direction, float maximum, float& dx, float& dy, int64_t& steps)
{
    if (!IsInstance(instance)) {
        QFError("%s", kCommandNotInstance);
        return false;
    }
    dx = std::cos(Radians(direction));
    // Room y grows downwards, hence the minus: direction 90 gives a step of about (0, -1),
    // straight up.
    dy = -std::sin(Radians(direction));
    // NaN is not positive either. A count past the 64-bit range (an infinite maximum)
    // is held at the largest: converting such a float is undefined.
    const float rounded = RoundEven(maximum);
    // The sign is tested on the unrounded maximum: 0 or -1 allows 1000 steps, 0.3 is positive but
    // rounds to 0 steps, and 2.5 rounds to 2.
    if (!(maximum > 0.0f)) steps = 1000;
    else if (rounded >= 9223372036854775808.0f) steps = INT64_MAX;
    else steps = int64_t(rounded);
    return true;
}

}  // namespace

bool Contact_TestFree(CInstance* instance, float x, float y, bool all)
{
    return all ? Command_IsEmpty(instance, x, y, TARGET_ALL) : Command_IsFree(instance, x, y);
}

// A bounce meets the same obstacles as a move to contact.
bool Bounce_Test(CInstance* instance, float x, float y, bool all) { return Contact_TestFree(instance, x, y, all); }

void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all)
{
    float dx, dy;
    int64_t steps;
    if (!ContactSteps(instance, direction, maximum, dx, dy, steps)) return;
    if (!Contact_TestFree(instance, instance->i_x, instance->i_y, all)) return;
    for (int64_t i = 0; i < steps; ++i) {
        // The next place is tested before the instance is moved there, so it stops at the last
        // free place and does not overlap the obstacle.
        const float x = instance->i_x + dx, y = instance->i_y + dy;
        if (!Contact_TestFree(instance, x, y, all)) return;
        instance->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all)
{
    float dx, dy;
    int64_t steps;
    if (!ContactSteps(instance, direction, maximum, dx, dy, steps)) return;
    // The reverse of a move to contact: it steps first and tests where it stands, ending at the
    // first free place, or still overlapping when the steps run out.
    for (int64_t i = 0; i < steps && !Contact_TestFree(instance, instance->i_x, instance->i_y, all); ++i)
        instance->SetPosition(instance->i_x + dx, instance->i_y + dy);
}

void Command_Bounce(CInstance* instance, bool advanced, bool all)
{
    if (!IsInstance(instance)) {
        QFError("%s", kCommandNotInstance);
        return;
    }
    bool movedBack = false;
    // When it already overlaps, the bounce is worked out from the previous position, and the
    // probes below start there.
    if (!Bounce_Test(instance, instance->i_x, instance->i_y, all)) {
        instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
        movedBack = true;
    }
    const float x = instance->i_x, y = instance->i_y;
    if (!advanced) {
        const float hs = instance->i_hspeed, vs = instance->i_vspeed;
        // Three probes one step ahead: along x alone, along y alone, and both together. When all
        // three are free, the speeds are left unchanged.
        const bool h = Bounce_Test(instance, x + hs, y, all);
        const bool v = Bounce_Test(instance, x, y + vs, all);
        const bool d = Bounce_Test(instance, x + hs, y + vs, all);
        // Blocked on both axes, or free on each but not on the diagonal, means a corner was met:
        // both speeds turn round.
        if ((!h && !v) || (h && v && !d)) {
            instance->SetHspeed(-hs);
            instance->SetVspeed(-vs);
        } else if (v && !h) {
            // Only the sideways step is blocked, as by an upright wall: a motion of (4, -3)
            // becomes (-4, -3).
            instance->SetHspeed(-hs);
        } else if (h && !v) {
            instance->SetVspeed(-vs);
        }
        return;
    }
    // Rounded to whole tens, halves to even: 47 becomes 50, while 45 becomes 40.
    const float f = RoundEven(instance->i_direction / 10.0f) * 10.0f;
    const float s = instance->i_speed;
    const auto freeAt = [&](float angle) {
        return Bounce_Test(instance, x + s * std::cos(Radians(angle)), y - s * std::sin(Radians(angle)), all);
    };
    // Turn away on each side until a free direction is found.
    float a = f - 10.0f;
    // Counts the extra turns of 10 degrees. The limit of 34 ends the search at f - 350, so it
    // stops even when no direction is free.
    int32_t lower = 0;
    while (!freeAt(a) && lower < 34) {
        a -= 10.0f;
        ++lower;
    }
    float m = f + 10.0f;
    int32_t higher = 0;
    while (!freeAt(m) && higher < 34) {
        m += 10.0f;
        ++higher;
    }
    // Mirrors the motion on the obstacle's face. For f = 30 and an upright wall with free
    // directions at a = -90 and m = 90, the result is -90 + 90 + 180 - 30 = 150. When the instance
    // was moved back but neither side had to turn, a + m is 2f and it goes straight back, f + 180.
    if (movedBack || lower > 0 || higher > 0) instance->SetDirection(a + m + 180.0f - f);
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

// When SwitchRoom carries this out, a room that is not persistent is deleted and built afresh,
// while a persistent one is entered again as it was left.
void Command_CurrentRoom() { Command_GotoRoom(Current_Room, 0); }

void Command_EndGame()
{
    // The debugger's restart is already pending (-200): ending now would lose it.
    if (g_DebuggerRestartingGame) return;
    // A game_end() from a game-end script itself adds nothing: its own call runs
    // the rest of the list, and running it again from inside would not end.
    if (!s_inEndGame && g_numGameEndScripts > 0 && g_pGameEndScripts != nullptr) {
        s_inEndGame = true;
        // The scripts run with the global object as both self and other; the cast is there because
        // Code_Execute takes instances.
        CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
        for (int32_t i = 0; i < g_numGameEndScripts; ++i) {
            int32_t index;
            // Copying the bytes reads the entry whatever its alignment or declared type.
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
    // Written after the scripts, so a room change one of them asked for is replaced by the end of
    // the game.
    New_Room = kCommandEndGame;
}

void Command_RestartGame()
{
    // Replaces any request still waiting in New_Room. The game-end scripts are not run for a
    // restart.
    New_Room = kCommandRestartGame;
    if (!g_DebugBuild) Debug_AddTag(2, "Game restarted");
}
