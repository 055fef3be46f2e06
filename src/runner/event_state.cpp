// Event records, dispatch and event names.
//
// Relies on the object and time-line tables, code entries and the room's lists.
#include "runner/event_state.h"

#include <cstdio>

#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/script_arguments.h"
#include "script/script_exception.h"
#include "script/script_main.h"

// Decides whether an event may run on an instance, looks it up in the instance's object or an
// ancestor, sets the running event's context and executes its code. Calls for one instance are
// screened by MayDispatch, while the walk over the active list applies its own form of those
// rules; both end in Perform_Event_Object_ASync, where nesting is counted. Time-line moments take
// a separate path, without object lookup or nesting count. The context globals are saved and
// restored around each body, so an event started from another one hands its caller's context back.
// The rest turns event numbers into display text.
int32_t g_EventNestingDepth = 0;

namespace {

// Called before the event is looked up, so it also hears of events the instance's object does not
// define.
PerformEventObserver s_observer = nullptr;

constexpr uint32_t kActionCodeIndex = 32;         // the code index's place in an action record

// While a room change is pending, persistent instances still receive these types; others, such as
// steps, are held back.
bool RunsDuringRoomChange(int32_t type)
{
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
           type == EVENT_PRE_CREATE;
}

bool IsInstanceKind(const CInstance* self) { return self->m_kind == OBJECT_KIND_INSTANCE; }

// Steps 2 to 5 of the dispatch rules: whether the event may run on self now.
bool MayDispatch(CInstance* self, int32_t type, bool forced, bool* refused)
{
    *refused = false;
    if (!IsInstanceKind(self)) {
        // Reported, and nothing runs: a struct has no object index, and going on would
        // read one past the end of it.
        QFError("Attempt to dispatch event on non-instance object");
        *refused = true;
        return false;
    }
    // Applies to forced events too: forcing lifts only the room-change rule below.
    if (Run_Room == nullptr) return false;
    // Decided before the room-change test, so a pending change does not stop a clean-up event. It
    // needs the created flag, and none runs once a code error has occurred.
    if (type == EVENT_CLEAN_UP) return !Code_Error_Occured && (self->m_Instflags & INSTFLAG_CREATED) != 0;
    if (forced || New_Room == ROOM_NONE || OnUILayer(self)) return true;
    // A persistent room makes its instances count as persistent. With a change pending, such an
    // instance still gets its alarm event but not its step event.
    const bool persistent = (self->m_Instflags & INSTFLAG_PERSISTENT) != 0 || Run_Room->m_persistent;
    return persistent && RunsDuringRoomChange(type);
}

}  // namespace

// ---------------------------------------------------------------- records

bool CEvent::LoadFromChunk(const uint8_t* actionList, const uint8_t* base, uint32_t size)
{
    // Cleared first, so that each early true below leaves an event that runs nothing.
    m_pCode = nullptr;
    const uint8_t* head = DataRange(base, size, uint64_t(actionList - base), 4);
    if (head == nullptr) return false;
    if (ReadU32(head) == 0) return true;
    // Only the first action's offset is read; further actions in the list are ignored.
    const uint8_t* first = DataRange(base, size, uint64_t(actionList - base) + 4, 4);
    if (first == nullptr) return false;
    const uint32_t at = ReadU32(first);
    if (at == 0) return true;
    // The range must reach the end of the code index: 32 + 4 = 36 bytes from the record's start.
    const uint8_t* action = DataRange(base, size, at, kActionCodeIndex + 4);
    if (action == nullptr) return false;
    int32_t index;
    std::memcpy(&index, action + kActionCodeIndex, 4);
    // An index of -1 means no code. Without either form of compiled code no entry is made,
    // whatever the index says.
    if (index == -1 || (!g_fQFC && !g_fCompiledToVM)) return true;
    // Any other negative index names no code entry: the record is damaged.
    if (index < 0) return false;
    m_pCode = new CCode(index, false);
    return true;
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    // The body starts with the flag false, and the caller gets its own value back when the body
    // returns.
    const bool relative = Argument_Relative;
    Argument_Relative = false;
    if (m_pCode != nullptr) {
        RValue result{};
        // The body's return value is not used, but it may hold a reference or memory, so it is
        // freed after the call.
        result.kind = VALUE_UNDEFINED;
        Code_Execute(self, other, m_pCode, &result, 0);
        FREE_RValue(&result);
    }
    Argument_Relative = relative;
}

// ---------------------------------------------------------------- dispatch

CEvent* Find_Event(int32_t object, int32_t type, int32_t number, int32_t* owner)
{
    // Set before the lookup, so when nothing is found the caller reads back the object it asked
    // about. If object 5 inherits the event from object 2, the owner becomes 2.
    if (owner != nullptr) *owner = object;
    CObjectTW* type_ = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(object) : nullptr;
    if (type_ == nullptr) return nullptr;
    CEvent* event = type_->GetEventRecursive(type, number);
    if (event != nullptr && owner != nullptr) *owner = event->m_OwnerObjectID;
    return event;
}

// Makes no test of the instance's kind or of the room, so callers must have made theirs. A script
// exception passes through to the caller.
void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number)
{
    CEvent* event = Find_Event(object, type, number, nullptr);
    if (event == nullptr) return;
    // Tested after the lookup, so an event the object lacks returns quietly at any depth. The body
    // that brings the count up to the limit still runs; one nested inside it is refused.
    if (g_EventNestingDepth >= MAX_EVENT_NESTING) {
        // Not counted before the report: a report raised to a script that catches it
        // would leave the count one higher for the rest of the game.
        QFError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    ++g_EventNestingDepth;
    const int32_t savedObject = Current_Object, savedType = Current_Event_Type, savedNumber = Current_Event_Number;
    // The defining object, which may be an ancestor of the instance's own object.
    Current_Object = event->m_OwnerObjectID;
    Current_Event_Type = type;
    Current_Event_Number = number;
    // A destructor does the restoring so that it also happens when a script exception unwinds the
    // body; otherwise the depth would stay one too high and the context would name a finished
    // event.
    struct Restore {
        int32_t object, type, number;
        ~Restore()
        {
            Current_Object = object;
            Current_Event_Type = type;
            Current_Event_Number = number;
            --g_EventNestingDepth;
        }
    } restore{savedObject, savedType, savedNumber};
    event->Execute(self, other);
}

// True means the event was allowed to run, not that one exists: an object without the event and a
// body ended by a script exception both answer true.
bool Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    if (self == nullptr) return false;
    bool refused;
    if (!MayDispatch(self, type, false, &refused)) return false;
    try {
        Perform_Event_Object_ASync(self, other, self->i_objectindex, type, number);
    } catch (const QFTWSException& e) {
        // By now unwinding has already restored the context and the nesting depth.
        QFCatchTWSException(e);
    }
    return true;
}

// Unlike Perform_Event, looks the event up from the given object instead of the instance's own,
// and lets a script exception reach the caller.
bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number, bool forced)
{
    if (self == nullptr) return false;
    bool refused;
    if (!MayDispatch(self, type, forced, &refused)) return false;
    Perform_Event_Object_ASync(self, other, object, type, number);
    return true;
}

void Perform_Event_All(int32_t type, int32_t number)
{
    // Holds only for the start of the walk. An event run below may ask for a room change, which is
    // why the loop tests New_Room again for each instance.
    if (Run_Room == nullptr || New_Room != ROOM_NONE) return;
    // Each successor is taken after the event, so instances the walk's events append
    // are walked too. No event moves an instance off the active list or frees it while
    // the walk runs: lists change only at the step's update passes.
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext) {
        if ((inst->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0) {
            bool run;
            if (!IsInstanceKind(inst)) {
                QFError("Attempt to dispatch event on non-instance object");
                run = false;
            } else if (type == EVENT_CLEAN_UP) {
                run = !Code_Error_Occured && (inst->m_Instflags & INSTFLAG_CREATED) != 0;
            } else if (RunsDuringRoomChange(type)) {
                // If an earlier instance's event asked for a new room, the remaining instances get
                // these types only when persistent, on a UI layer or in a persistent room.
                run = OnUILayer(inst) || (inst->m_Instflags & INSTFLAG_PERSISTENT) != 0 || New_Room == ROOM_NONE ||
                      Run_Room->m_persistent;
            } else {
                // Once a change is pending, the rest of a step walk reaches only instances on UI
                // layers.
                run = OnUILayer(inst) || New_Room == ROOM_NONE;
            }
            if (run) {
                if (s_observer != nullptr) s_observer(inst, type, number);
                Perform_Event_Object_ASync(inst, inst, inst->i_objectindex, type, number);
            }
        }
    }
}

// The moment is a position in the time line's list, not a step number; one outside the list runs
// nothing.
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    if (New_Room != ROOM_NONE) return;
    CTimeLine* line = TimeLine_Data(timeline);
    if (line == nullptr || moment < 0 || moment >= line->GetCount()) return;
    const int32_t savedObject = Current_Object, savedType = Current_Event_Type, savedNumber = Current_Event_Number;
    Current_Object = timeline;
    Current_Event_Type = EVENT_TIMELINE_MOMENT;
    // The event number is the step the moment stands at. With moments at steps 0 and 30, moment 1
    // gives number 30.
    Current_Event_Number = line->GetStep(moment);
    struct Restore {
        int32_t object, type, number;
        ~Restore()
        {
            Current_Object = object;
            Current_Event_Type = type;
            Current_Event_Number = number;
        }
    } restore{savedObject, savedType, savedNumber};
    // Stays -1 unless GetEvent supplies a script; a moment with neither event nor script runs
    // nothing.
    int32_t script = -1;
    if (CEvent* event = line->GetEvent(moment, &script)) {
        event->Execute(self, other);
    } else if (script >= 0) {
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        // Indices below 100000 are shifted into the range Script_Perform is given here: 7 becomes
        // 100007, while 100007 stays as it is.
        Script_Perform(script < 100000 ? script + 100000 : script, self, other, 0, &result, static_cast<RValue*>(nullptr));
        FREE_RValue(&result);
    }
}

void SetPerformEventObserver(PerformEventObserver observer) { s_observer = observer; }

namespace {
// The comma expression makes the assignment part of a static initialiser; the bool exists only to
// carry it. The core reaches the dispatch through these hooks.
const bool g_eventHooksFilled = (g_EventHooks = {Perform_Event, Perform_Event_All}, true);
}

// ---------------------------------------------------------------- names

const char* KeyToStr(int32_t key)
{
    static thread_local char text[64];            // reports may come from several threads at once
    switch (key) {
        case 0: return "<no key>";
        case 1: return "<any key>";
        case 8: return "<Backspace>";
        case 9: return "<Tab>";
        case 13: return "<Enter>";
        case 16: return "<Shift>";
        case 17: return "<Ctrl>";
        case 18: return "<Alt>";
        case 27: return "<Escape>";
        case 32: return "<Space>";
        case 33: return "<Page Up>";
        case 34: return "<Page Down>";
        case 35: return "<End>";
        case 36: return "<Home>";
        case 37: return "<Left>";
        case 38: return "<Up>";
        case 39: return "<Right>";
        case 40: return "<Down>";
        case 45: return "<Insert>";
        case 46: return "<Delete>";
        case 106: return "Keypad *";
        case 107: return "Keypad +";
        case 109: return "Keypad -";
        case 110: return "Keypad .";
        case 111: return "Keypad /";
        default: break;
    }
    // The codes for digits and capital letters equal their ASCII characters, so 65 gives "A-key".
    // Below, 101 gives "Keypad-5" and 112 gives "F1".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) std::snprintf(text, sizeof text, "%c-key", char(key));
    else if (key >= 96 && key <= 105) std::snprintf(text, sizeof text, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) std::snprintf(text, sizeof text, "F%d", key - 111);
    else return "<unknown>";
    return text;
}

const char* MouseToStr(int32_t number)
{
    // Indexed directly by event number. The null entries keep later names in place, so removing
    // one would shift every name after it.
    static const char* const kNames[62] = {
        "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
        "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
        nullptr, nullptr, nullptr, nullptr, "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up",
        "Joystick 1 Down", nullptr, "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
        "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7",
        "Joystick 1 Button 8", nullptr, nullptr, "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up",
        "Joystick 2 Down", nullptr, "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
        "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7",
        "Joystick 2 Button 8", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Glob Left Button",
        "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
        "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", nullptr,
        "Mouse Wheel Up", "Mouse Wheel Down",
    };
    if (number < 0 || number > 61 || kNames[number] == nullptr) return "<unknown>";
    return kNames[number];
}

const char* OtherToStr(int32_t number)
{
    // Separate from Get_Event_Name's buffer, which is being written while this text is read.
    static thread_local char text[64];
    static const char* const kNames[10] = {"Outside Room", "Intersect Boundary", "Game Start", "Game End",
                                           "Room Start", "Room End", "No More Lives", "Animation End",
                                           "End Of Path", "No More Health"};
    if (number >= 0 && number <= 9) return kNames[number];
    // Numbers shown to the user count from 0: 10 gives "User Defined 0" and 47 gives "Outside View
    // 7".
    if (number >= 10 && number <= 25) std::snprintf(text, sizeof text, "User Defined %d", number - 10);
    else if (number == 30) return "Close Button";
    else if (number >= 40 && number <= 47) std::snprintf(text, sizeof text, "Outside View %d", number - 40);
    else if (number >= 50 && number <= 57) std::snprintf(text, sizeof text, "Boundary View %d", number - 50);
    else if (number == 58) return "Animation Update";
    else return "<unknown>";
    return text;
}

const char* WebToStr(int32_t number)
{
    switch (number) {
        case 60: return "Image Loaded";
        case 61: return "Sound Loaded";
        case 62: return "HTTP";
        case 63: return "Dialog";
        case 67: return "Cloud";
        case 68: return "Networking";
        case 69: return "Steam";
        case 70: return "Social";
        case 71: return "Push";
        case 72: return "Save-Load";
        case 73: return "Audio Recording";
        case 74: return "Audio Playback";
        case 75: return "System Event";
        case 80: return "Audio Playback Ended";
        default: return "<unknown>";
    }
}

// Number 0, the plain step, has no prefix and gives empty text, as does any number other than 1
// and 2.
const char* StepToStr(int32_t number)
{
    if (number == 1) return "Begin";
    if (number == 2) return "End";
    return "";
}

const char* Get_Event_Name(int32_t type, int32_t number)
{
    static thread_local char text[512];           // see KeyToStr
    switch (type) {
        case EVENT_CREATE: return "Create Event";
        case EVENT_DESTROY: return "Destroy Event";
        case EVENT_ALARM: std::snprintf(text, sizeof text, "Alarm Event for alarm %d", number); break;
        case EVENT_STEP: std::snprintf(text, sizeof text, " Step Event%d", number); break;
        // For a collision the number is an object index, so the object's name is shown.
        case EVENT_COLLISION: std::snprintf(text, sizeof text, " Step Event%s", Object_Name(number)); break;
        case EVENT_KEYBOARD: std::snprintf(text, sizeof text, "Keyboard Event for %s Key", KeyToStr(number)); break;
        case EVENT_MOUSE: std::snprintf(text, sizeof text, "Mouse Event for %s", MouseToStr(number)); break;
        case EVENT_OTHER:
            // Asynchronous events share this type and start at 60: 58 gives "Other Event:
            // Animation Update", 62 gives "Async Event: HTTP".
            if (number < 60) std::snprintf(text, sizeof text, "Other Event: %s", OtherToStr(number));
            else std::snprintf(text, sizeof text, "Async Event: %s", WebToStr(number));
            break;
        case EVENT_DRAW: return "Draw Event";
        case EVENT_KEYPRESS: std::snprintf(text, sizeof text, "Key Press Event for %s Key", KeyToStr(number)); break;
        case EVENT_KEYRELEASE:
            std::snprintf(text, sizeof text, "Key Release Event for %s Key", KeyToStr(number));
            break;
        case EVENT_PRE_CREATE: return "PreCreate Event";
        default: return "<Unknown Event>";
    }
    return text;
}

namespace {
// Filled as the program starts, so that every error report names its event, time line
// or room.
const bool g_errorPlaceHooksFilled = (g_ErrorPlaceHooks = {Get_Event_Name, TimeLine_Name, Room_Name}, true);
}
