// The global built-in variables: each row's getter and setter over the runner's
// own state, and their registration in the table's order, after the instance rows
// (INITIALIZE_Variable_BuiltIn fills the whole table).
//
// Setters take any kind of value: a real as it is, other kinds through
// REAL_RValue_Ex. "Rounded" fields take the nearest integer, halves to even;
// flags hold whether that rounded value is above 0. Rows of the current room do
// nothing without a room and read -1 (view_camera reads 0).
#include "runner/global_variables.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "audio/audio_bus.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/hook_missing.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "core/utf8.h"
#include "draw/font_pages.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "net/wallpaper.h"
#include "platform/input/io_state.h"
#include "platform/os/system_paths.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/instance_variables.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "script/os_variables.h"
#include "script/script_arguments.h"
#include "script/variable_builtin.h"

namespace {

// The id that instance_id reads as when the index selects no instance: without a room, for a
// negative index, and for one at or past the active count. GV_InstanceId starts from it and
// replaces it only when the walk finds an instance.
constexpr int32_t NOONE = -4;

// One text for every refused read and write of an argument, so argument[i] and the numbered names
// report the same failure.
const char* const kArgumentNotProvided = "illegal access of argument, argument is not provided to script";

// ---------------------------------------------------------------- value helpers

void SetBool(RValue* value, bool b) { SetReal(value, b ? 1.0 : 0.0); }

// Stores a 64-bit integer exactly; a real would lose digits above 2^53. What the value held before
// is overwritten and not released, so the slot must not own a string or an array when it is passed
// in.
void SetInt64(RValue* value, int64_t v)
{
    value->v64 = v;
    value->flags = 0;
    value->kind = VALUE_INT64;
}

// The index travels with its type, so a script gets a typed handle and a room 3 is not the same
// value as a sprite 3.
void SetRef(RValue* value, int32_t type, int32_t index) { *value = MakeRef(type, index); }

// A null text reads as the empty string, so callers can pass names that may not have been set
// without checking them first.
void SetText(RValue* value, const char* text) { QFCreateString(value, text != nullptr ? text : ""); }

// The value as a string sharing the record; the empty text for none.
void SetShared(RValue* value, RefString* record)
{
    if (record == nullptr) {
        SetText(value, "");
        return;
    }
    // The value gets its own reference to the record, which lets it outlive a later change of the
    // global it was read from. Kind and flags are written by hand because no new string is created
    // here.
    value->pRefString = RefString::assign(record);
    value->flags = 0;
    value->kind = VALUE_STRING;
}

bool IsString(const RValue* value) { return value->Kind() == VALUE_STRING; }

// Keeps the fraction. It serves the fields that are not integers, such as health, the float view
// fields and the room speed; the integer fields go through RoundedGlobal.
double Number(const RValue* value) { return REAL_RValue(value); }

// Nearest integer, halves to even; out-of-range values saturate, NaN gives 0.
int32_t RoundedGlobal(double d) { return RealToInt32(std::nearbyint(d)); }
// With halves going to even, 2.5 gives 2 and 3.5 gives 4. The overload for a double relies on
// nearbyint, which follows the floating-point rounding mode, so that result holds while the
// default mode is in force.
int32_t RoundedGlobal(const RValue* value) { return Variable_BuiltIn_Rounded(value); }

// The test is on the rounded value, so 0.5 rounds to 0 and is false, 0.6 rounds to 1 and is true,
// and negative numbers are false.
bool FlagGlobal(const RValue* value) { return RoundedGlobal(value) > 0; }

// Replaces a held caption record with the string's, taking a new reference. Other
// kinds leave it as it is: there is no text to keep.
void KeepString(RefString** held, const RValue* value)
{
    if (!IsString(value)) return;
    // The new reference is taken before the old one is dropped. When a caption is assigned to
    // itself both are the same record, and the other order could release its last reference before
    // it is taken again.
    RefString* record = value->pRefString != nullptr ? RefString::assign(value->pRefString) : nullptr;
    if (*held != nullptr) RefString::remove(*held);
    *held = record;
}

// A folder as scripts see it: with a trailing "/" unless it already ends in a
// delimiter. The empty folder (the current one) stays empty: a "/" would make it
// the file system's root.
void SetFolder(RValue* value, const char* folder)
{
    // Works on a copy, so the caller's folder is left unchanged and still belongs to the caller.
    // "/data/save" becomes "/data/save/", while "C:\save\" stays as it is.
    std::string text = folder != nullptr ? folder : "";
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    SetText(value, text.c_str());
}

// ---------------------------------------------------------------- arguments

bool GV_ArgumentRelative(CInstance*, int, RValue* value)
{
    SetBool(value, Argument_Relative);
    return true;
}

// The guard for every access to the argument block. With two arguments given, 0 and 1 pass and 2
// fails; outside a call that has a block, the null test refuses even index 0.
bool ArgumentProvided(int n) { return n >= 0 && n < g_ArgumentCount && Argument != nullptr; }

bool GV_Argument(CInstance*, int index, RValue* value)
{
    // Here a missing argument is an error and false is returned with the value untouched. The
    // numbered names are milder and read a missing argument as undefined.
    if (!ArgumentProvided(index)) {
        QFError("%s", kArgumentNotProvided);
        return false;
    }
    COPY_RValue(value, &Argument[index]);
    return true;
}

// An index from 0 to 15 writes that argument; any other (none, negative, past 15)
// the first. An argument the call was not given has no slot to write: that is
// refused like a read of it.
bool SV_Argument(CInstance*, int index, RValue* value)
{
    // An index of 20 is turned into 0 before the check, so it writes the first argument. With no
    // arguments at all even that slot is missing and the write is refused.
    const int n = index >= 0 && index <= 15 ? index : 0;
    if (!ArgumentProvided(n)) {
        QFError("%s", kArgumentNotProvided);
        return false;
    }
    COPY_RValue(&Argument[n], value);
    return true;
}

// N picks the slot when the code is compiled, which gives each of the sixteen names its own
// function with the common getter signature. The index is therefore free to mean the array index
// the script used on the argument, and it is handed on to GET_RValue together with the instance.
template <int N>
bool GV_ArgumentN(CInstance* inst, int index, RValue* value)
{
    if (!ArgumentProvided(N)) {
        SetUndefined(value);
        return true;
    }
    return GET_RValue(value, &Argument[N], inst, index, false, false);
}

// As for argument[i]: a call given fewer than N + 1 arguments has no slot N to write,
// so the write is refused with the read's error rather than made past the block.
template <int N>
bool SV_ArgumentN(CInstance* inst, int index, RValue* value)
{
    if (!ArgumentProvided(N)) {
        QFError("%s", kArgumentNotProvided);
        return false;
    }
    // As in the getter, the index does not choose the slot but is passed on, so SET_RValue can
    // apply it to what the argument holds. This differs from argument[i], where the index is the
    // slot and the value is copied over it.
    SET_RValue(&Argument[N], value, inst, index);
    return true;
}

bool GV_ArgumentCount(CInstance*, int, RValue* value)
{
    SetReal(value, double(g_ArgumentCount));
    return true;
}

// ---------------------------------------------------------------- constants

bool GV_DebugMode(CInstance*, int, RValue* value)
{
    // The header flag has the opposite sense: debug_mode is true when the bit is clear and false
    // when it is set.
    SetBool(value, (g_GameHeaderFlags & GAME_HEADER_NO_DEBUG) == 0);
    return true;
}

bool GV_PointerInvalid(CInstance*, int, RValue* value)
{
    // All bits set, marked as a pointer. The kind is what keeps it apart from the number -1, just
    // as it keeps the null pointer below apart from the number 0.
    value->v64 = -1;
    value->flags = 0;
    value->kind = VALUE_PTR;
    return true;
}

bool GV_PointerNull(CInstance*, int, RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_PTR;
    return true;
}

bool GV_Undefined(CInstance*, int, RValue* value)
{
    SetUndefined(value);
    return true;
}

bool GV_NaN(CInstance*, int, RValue* value)
{
    // Writes the bit pattern of a quiet NaN with a clear sign: exponent bits all ones and the top
    // fraction bit set. It goes in through the integer member, which shares its storage with the
    // real, so every read gives the same bits.
    value->v64 = int64_t(0x7FF8000000000000ull);
    value->flags = 0;
    value->kind = VALUE_REAL;
    return true;
}

bool GV_Infinity(CInstance*, int, RValue* value)
{
    // With the usual IEEE doubles HUGE_VAL is positive infinity; a script gets the negative one by
    // negating it.
    SetReal(value, HUGE_VAL);
    return true;
}

// ---------------------------------------------------------------- room order, transitions

bool GV_Room(CInstance*, int, RValue* value)
{
    SetRef(value, REF_ROOM, Current_Room);
    return true;
}

bool SV_Room(CInstance*, int, RValue* value)
{
    // Current_Room is not stored here. The request goes to Command_GotoRoom together with the
    // transition kind, so a change to how rooms are switched belongs there and not in this setter.
    Command_GotoRoom(QFGetInt32(value, 0), Transition_Kind);
    return true;
}

bool GV_RoomFirst(CInstance*, int, RValue* value)
{
    SetRef(value, REF_ROOM, Room_First());
    return true;
}

bool GV_RoomLast(CInstance*, int, RValue* value)
{
    SetRef(value, REF_ROOM, Room_Last());
    return true;
}

bool GV_TransitionKind(CInstance*, int, RValue* value)
{
    SetReal(value, double(Transition_Kind));
    return true;
}

// The assigned value is ignored. The write is reported on the console, the kind goes back to 0,
// and true is returned so that the script carries on.
bool SV_TransitionKind(CInstance*, int, RValue*)
{
    dbg_csol->Output("transition_kind: room transitions do not work in this runner; the kind stays 0\n");
    Transition_Kind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int, RValue* value)
{
    SetReal(value, 0.0);
    return true;
}

// Accepts the write and drops it: assigning 80 is no error, and the next read still gives 0.
bool SV_TransitionSteps(CInstance*, int, RValue*) { return true; }

// ---------------------------------------------------------------- score, lives, health

bool GV_Score(CInstance*, int, RValue* value)
{
    SetReal(value, double(Score));
    return true;
}

bool SV_Score(CInstance*, int, RValue* value)
{
    Score = RoundedGlobal(value);
    return true;
}

bool GV_Lives(CInstance*, int, RValue* value)
{
    SetReal(value, double(Lives));
    return true;
}

bool SV_Lives(CInstance*, int, RValue* value)
{
    // The event is raised only on the way down through 0: going from 1 to 0 raises it, from 0 to
    // -1 does not, and it can be raised again once lives has been above 0. The new count is stored
    // before the event runs, so handlers read it and may themselves set lives again.
    const int32_t before = Lives;
    Lives = RoundedGlobal(value);
    if (before > 0 && Lives <= 0) Perform_Event_All(EVENT_OTHER, EVENT_OTHER_NO_MORE_LIVES);
    return true;
}

bool GV_Health(CInstance*, int, RValue* value)
{
    SetReal(value, Health);
    return true;
}

bool SV_Health(CInstance*, int, RValue* value)
{
    // The same crossing rule as for lives, but on the unrounded number. A fall from 10 to 0.4
    // leaves health above 0 and raises nothing; a further fall to 0 raises the event. A NaN fails
    // both comparisons, so it raises nothing either.
    const double before = Health;
    Health = Number(value);
    if (before > 0.0 && Health <= 0.0) Perform_Event_All(EVENT_OTHER, EVENT_OTHER_NO_MORE_HEALTH);
    return true;
}

// ---------------------------------------------------------------- the game and its folders

bool GV_GameId(CInstance*, int, RValue* value)
{
    SetReal(value, double(Game_Id));
    return true;
}

bool GV_GameDisplayName(CInstance*, int, RValue* value)
{
    SetText(value, g_pGameDisplayName);
    return true;
}

bool GV_GameProjectName(CInstance*, int, RValue* value)
{
    SetText(value, g_pGameProjectName);
    return true;
}

bool GV_GameSaveId(CInstance*, int, RValue* value)
{
    // The folder is only read here and not released, unlike the temporary and cache folders, whose
    // functions hand out a copy.
    SetFolder(value, GetSavePrePend());
    return true;
}

bool GV_WorkingDirectory(CInstance*, int, RValue* value)
{
    SetFolder(value, g_pWorkingDirectory);
    return true;
}

// A folder handed out as a copy: undefined when there is none.
void SetFolderCopy(RValue* value, char* folder)
{
    if (folder == nullptr) {
        SetUndefined(value);
        return;
    }
    SetFolder(value, folder);
    // The copy belongs to this function. It can go only now, after SetFolder has put the text into
    // a string of its own.
    QFStrFree(folder);
}

bool GV_TempDirectory(CInstance*, int, RValue* value)
{
    SetFolderCopy(value, File_TempDir());
    return true;
}

bool GV_CacheDirectory(CInstance*, int, RValue* value)
{
    SetFolderCopy(value, File_CacheDir());
    return true;
}

bool GV_ProgramDirectory(CInstance*, int, RValue* value)
{
    // The folder of the executable, which need not be the folder of the game file that
    // working_directory gives. The extracted path belongs to this function and is freed once its
    // text has been stored.
    char* folder = ExtractFilePath(GetExeName(), true);
    SetFolder(value, folder);
    QFStrFree(folder);
    return true;
}

// ---------------------------------------------------------------- the room's instances

bool GV_InstanceCount(CInstance*, int, RValue* value)
{
    SetReal(value, Run_Room != nullptr ? double(Run_Room->m_Active.m_Count) : -1.0);
    return true;
}

bool GV_InstanceId(CInstance*, int index, RValue* value)
{
    int32_t id = NOONE;
    if (Run_Room != nullptr && index >= 0 && index < Run_Room->m_Active.m_Count) {
        CInstance* inst = Run_Room->m_Active.m_pFirst;
        // The active instances form a linked list, so each read walks from the first one. A script
        // that loops over 100 instances by index takes 0 + 1 + ... + 99 = 4950 steps in all. The
        // null tests end the walk if the list is shorter than its count. Positions shift as
        // instances join or leave the list, so an index is no lasting name for an instance.
        for (int i = 0; i < index && inst != nullptr; ++i) inst = inst->m_pNext;
        if (inst != nullptr) id = inst->i_id;
    }
    SetRef(value, REF_INSTANCE, id);
    return true;
}

// ---------------------------------------------------------------- the room

bool GV_RoomWidth(CInstance*, int, RValue* value)
{
    SetReal(value, Run_Room != nullptr ? double(Run_Room->m_width) : -1.0);
    return true;
}

bool SV_RoomWidth(CInstance*, int, RValue* value)
{
    if (Run_Room != nullptr) Run_Room->m_width = RoundedGlobal(value);
    return true;
}

bool GV_RoomHeight(CInstance*, int, RValue* value)
{
    SetReal(value, Run_Room != nullptr ? double(Run_Room->m_height) : -1.0);
    return true;
}

bool SV_RoomHeight(CInstance*, int, RValue* value)
{
    if (Run_Room != nullptr) Run_Room->m_height = RoundedGlobal(value);
    return true;
}

bool GV_RoomCaption(CInstance*, int, RValue* value)
{
    // The one room row with a text to fall back on: without a room it gives the default caption
    // instead of -1.
    SetText(value, Run_Room != nullptr ? Run_Room->m_caption : Default_Caption);
    return true;
}

bool SV_RoomCaption(CInstance*, int, RValue* value)
{
    // A value that is not a string is passed on as null and not converted to text. The score,
    // lives and health captions differ: they ignore such a value and keep the old text.
    if (Run_Room != nullptr) Run_Room->SetCaption(IsString(value) ? RValueText(*value) : nullptr);
    return true;
}

bool GV_RoomSpeed(CInstance*, int, RValue* value)
{
    SetReal(value, g_GameTimer.GetFrameRate());
    return true;
}

bool SV_RoomSpeed(CInstance*, int, RValue* value)
{
    // Rounding serves only the test, and the timer gets the unrounded speed. 0.5 rounds to 0 and
    // is refused, 0.6 rounds to 1 and is set as 0.6, and 29.97 keeps its fraction. A NaN rounds to
    // 0 and is refused as well. The speed lives in the game timer and not in the room, so this
    // works without a room too.
    const double speed = Number(value);
    if (RoundedGlobal(speed) <= 0) {
        QFError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    g_GameTimer.SetFrameRate(speed);
    return true;
}

bool GV_RoomPersistent(CInstance*, int, RValue* value)
{
    // Three results are possible: 1, 0, or -1 without a room. A script that tests only for 0 or
    // not 0 would take the missing room for a persistent one if it did not compare the number.
    SetReal(value, Run_Room != nullptr ? (Run_Room->m_persistent ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_RoomPersistent(CInstance*, int, RValue* value)
{
    if (Run_Room != nullptr) Run_Room->m_persistent = FlagGlobal(value);
    return true;
}

// ---------------------------------------------------------------- views

bool GV_ViewEnabled(CInstance*, int, RValue* value)
{
    SetReal(value, Run_Room != nullptr ? (Run_Room->m_enableViews ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_ViewEnabled(CInstance*, int, RValue* value)
{
    if (Run_Room != nullptr) Run_Room->m_enableViews = FlagGlobal(value);
    return true;
}

bool GV_ViewCurrent(CInstance*, int, RValue* value)
{
    SetReal(value, Run_Room != nullptr ? double(Current_View) : -1.0);
    return true;
}

// The view an array index selects: 0 to 7, any other index view 0; null without a room.
CViewTW* SelectedView(int index)
{
    if (Run_Room == nullptr) return nullptr;
    // The pointer leads into the room's own array, so it is good only as long as that room is; the
    // accessors use it at once and do not keep it. An index of 9 gives view 0 and not an error.
    return &Run_Room->m_Views[index >= 0 && index < MAX_VIEWS ? index : 0];
}

bool GV_ViewVisible(CInstance*, int index, RValue* value)
{
    const CViewTW* view = SelectedView(index);
    SetReal(value, view != nullptr ? (view->m_visible ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_ViewVisible(CInstance*, int index, RValue* value)
{
    if (CViewTW* view = SelectedView(index)) view->m_visible = FlagGlobal(value);
    return true;
}

// The field is a template argument, so one body serves all the float fields and each instantiation
// still has the plain getter signature the table takes.
template <float CViewTW::*Field>
bool GV_ViewFloat(CInstance*, int index, RValue* value)
{
    const CViewTW* view = SelectedView(index);
    SetReal(value, view != nullptr ? double(view->*Field) : -1.0);
    return true;
}

// The number is narrowed to a float, so a fraction such as 0.1 reads back slightly changed, while
// 0.5 or 320 comes back exactly. Without a room the write is dropped and still counts as done.
template <float CViewTW::*Field>
bool SV_ViewFloat(CInstance*, int index, RValue* value)
{
    if (CViewTW* view = SelectedView(index)) view->*Field = float(Number(value));
    return true;
}

template <int32_t CViewTW::*Field>
bool GV_ViewInt(CInstance*, int index, RValue* value)
{
    const CViewTW* view = SelectedView(index);
    SetReal(value, view != nullptr ? double(view->*Field) : -1.0);
    return true;
}

// Integer fields round on the way in: 10.5 is stored as 10 and 11.5 as 12.
template <int32_t CViewTW::*Field>
bool SV_ViewInt(CInstance*, int index, RValue* value)
{
    if (CViewTW* view = SelectedView(index)) view->*Field = RoundedGlobal(value);
    return true;
}

// Names for the instantiations, so the registration can list them like ordinary functions. Getter
// and setter of a pair must name the same field: the compiler accepts any field of the right type,
// so a mix-up would show only when a script reads back what it wrote.
constexpr auto GV_ViewXview = GV_ViewFloat<&CViewTW::m_viewX>;
constexpr auto SV_ViewXview = SV_ViewFloat<&CViewTW::m_viewX>;
constexpr auto GV_ViewYview = GV_ViewFloat<&CViewTW::m_viewY>;
constexpr auto SV_ViewYview = SV_ViewFloat<&CViewTW::m_viewY>;
constexpr auto GV_ViewWview = GV_ViewFloat<&CViewTW::m_viewW>;
constexpr auto SV_ViewWview = SV_ViewFloat<&CViewTW::m_viewW>;
constexpr auto GV_ViewHview = GV_ViewFloat<&CViewTW::m_viewH>;
constexpr auto SV_ViewHview = SV_ViewFloat<&CViewTW::m_viewH>;
constexpr auto GV_ViewAngle = GV_ViewFloat<&CViewTW::m_angle>;
constexpr auto SV_ViewAngle = SV_ViewFloat<&CViewTW::m_angle>;
constexpr auto GV_ViewXport = GV_ViewInt<&CViewTW::m_portX>;
constexpr auto SV_ViewXport = SV_ViewInt<&CViewTW::m_portX>;
constexpr auto GV_ViewYport = GV_ViewInt<&CViewTW::m_portY>;
constexpr auto SV_ViewYport = SV_ViewInt<&CViewTW::m_portY>;
constexpr auto GV_ViewWport = GV_ViewInt<&CViewTW::m_portW>;
constexpr auto SV_ViewWport = SV_ViewInt<&CViewTW::m_portW>;
constexpr auto GV_ViewHport = GV_ViewInt<&CViewTW::m_portH>;
constexpr auto SV_ViewHport = SV_ViewInt<&CViewTW::m_portH>;
constexpr auto GV_ViewHborder = GV_ViewInt<&CViewTW::m_hborder>;
constexpr auto SV_ViewHborder = SV_ViewInt<&CViewTW::m_hborder>;
constexpr auto GV_ViewVborder = GV_ViewInt<&CViewTW::m_vborder>;
constexpr auto SV_ViewVborder = SV_ViewInt<&CViewTW::m_vborder>;
constexpr auto GV_ViewHspeed = GV_ViewInt<&CViewTW::m_hspeed>;
constexpr auto SV_ViewHspeed = SV_ViewInt<&CViewTW::m_hspeed>;
constexpr auto GV_ViewVspeed = GV_ViewInt<&CViewTW::m_vspeed>;
constexpr auto SV_ViewVspeed = SV_ViewInt<&CViewTW::m_vspeed>;
constexpr auto GV_ViewObject = GV_ViewInt<&CViewTW::m_object>;
constexpr auto SV_ViewObject = SV_ViewInt<&CViewTW::m_object>;

bool GV_ViewSurfaceId(CInstance*, int index, RValue* value)
{
    const CViewTW* view = SelectedView(index);
    // Without a room this is still a surface reference, with index -1, and not the plain number -1
    // the other view rows give.
    SetRef(value, REF_SURFACE, view != nullptr ? view->m_surfaceId : -1);
    return true;
}

bool SV_ViewSurfaceId(CInstance*, int index, RValue* value)
{
    CViewTW* view = SelectedView(index);
    // Leaves before the value is converted, so without a room the kind of the value is not looked
    // at.
    if (view == nullptr) return true;
    // Surfaces are not tracked yet: any id of the right type is taken.
    const int32_t surface = QFGetRef(value, 0, REF_SURFACE, static_cast<bool (*)(int32_t)>(nullptr), true, false);
    view->m_surfaceId = surface;
    return true;
}

bool GV_ViewCamera(CInstance*, int index, RValue* value)
{
    const CViewTW* view = SelectedView(index);
    SetReal(value, view != nullptr ? double(view->m_cameraId) : 0.0);
    return true;
}

// The general integer setter is enough here. Only the getter needs a body of its own, because it
// reads 0 and not -1 without a room.
constexpr auto SV_ViewCamera = SV_ViewInt<&CViewTW::m_cameraId>;

// ---------------------------------------------------------------- mouse and keyboard

bool InGuiSpace(const CInstance* inst) { return inst != nullptr && (inst->m_Instflags & INSTFLAG_UI_SPACE_2) != 0; }

bool GV_MouseX(CInstance* inst, int, RValue* value)
{
    // Instances flagged for UI space get the position in GUI coordinates, others the position
    // through the views. The conversion takes both raw coordinates even though one is wanted. A
    // null instance counts as not in UI space.
    if (InGuiSpace(inst)) SetReal(value, double(mouse_x_to_gui(g_MousePosX[0], g_MousePosY[0])));
    else SetReal(value, std::trunc(double(GR_Window_Views_Mouse_Get_X(0))));
    // The fraction is cut towards 0, not rounded: 12.9 gives 12 and -3.7 gives -3. mouse_y does
    // the same, so both must change together.
    return true;
}

bool GV_MouseY(CInstance* inst, int, RValue* value)
{
    if (InGuiSpace(inst)) SetReal(value, double(mouse_y_to_gui(g_MousePosX[0], g_MousePosY[0])));
    else SetReal(value, std::trunc(double(GR_Window_Views_Mouse_Get_Y(0))));
    return true;
}

bool GV_MouseButton(CInstance*, int, RValue* value)
{
    SetReal(value, double(IO_CurrentButton[0]));
    return true;
}

bool SV_MouseButton(CInstance*, int, RValue* value)
{
    // Overwrites the input state of device 0 itself, so other code that reads this state sees the
    // assigned button. Devices 1 and up are not reached through these rows.
    IO_CurrentButton[0] = RoundedGlobal(value);
    return true;
}

bool GV_MouseLastbutton(CInstance*, int, RValue* value)
{
    SetReal(value, double(IO_LastButton[0]));
    return true;
}

bool SV_MouseLastbutton(CInstance*, int, RValue* value)
{
    IO_LastButton[0] = RoundedGlobal(value);
    return true;
}

bool GV_KeyboardKey(CInstance*, int, RValue* value)
{
    SetReal(value, double(IO_CurrentKey));
    return true;
}

bool SV_KeyboardKey(CInstance*, int, RValue* value)
{
    IO_CurrentKey = RoundedGlobal(value);
    return true;
}

bool GV_KeyboardLastkey(CInstance*, int, RValue* value)
{
    SetReal(value, double(IO_LastKey));
    return true;
}

bool SV_KeyboardLastkey(CInstance*, int, RValue* value)
{
    // Goes through the input module's own setter, while keyboard_key is stored directly.
    IO_Key_Last_Set(RoundedGlobal(value));
    return true;
}

bool GV_KeyboardLastchar(CInstance*, int, RValue* value)
{
    // One character in UTF-8 takes at most four bytes, so eight leave room for the terminator.
    // utf8_set_char returns the length it wrote, which is where the terminator goes. For a code of
    // 0 or less the buffer keeps its zeros and reads as the empty string.
    char text[8] = {};
    // A code point beyond Unicode has no encoding: it reads as no character.
    if (IO_LastChar > 0 && IO_LastChar <= 0x10FFFF) text[utf8_set_char(text, IO_LastChar)] = '\0';
    SetText(value, text);
    return true;
}

bool SV_KeyboardLastchar(CInstance*, int, RValue* value)
{
    // The cast keeps bytes of 0x80 and above positive: 0xE9 is passed as 233 and not as -23 where
    // char is signed. An empty string passes its terminator, 0. Other kinds of value change
    // nothing.
    if (IsString(value)) IO_Char_Last_Set(static_cast<unsigned char>(RValueText(*value)[0]));
    return true;
}

bool GV_KeyboardString(CInstance*, int, RValue* value)
{
    SetText(value, IO_String_Get());
    return true;
}

bool SV_KeyboardString(CInstance*, int, RValue* value)
{
    IO_String_Set(IsString(value) ? RValueText(*value) : nullptr);
    return true;
}

bool GV_CursorSprite(CInstance*, int, RValue* value)
{
    SetReal(value, double(Cursor_Sprite));
    return true;
}

bool SV_CursorSprite(CInstance*, int, RValue* value)
{
    Cursor_Sprite = RoundedGlobal(value);
    return true;
}

// ---------------------------------------------------------------- captions

bool GV_ShowScore(CInstance*, int, RValue* value)
{
    SetBool(value, Score_ShowCaption);
    return true;
}

bool SV_ShowScore(CInstance*, int, RValue* value)
{
    Score_ShowCaption = FlagGlobal(value);
    // Remembers that a script has chosen, whatever it chose: writing false sets this too. Lives
    // and health have no such mark, so their setters store only the flag.
    Score_ShowCaptionSet = true;
    return true;
}

bool GV_ShowLives(CInstance*, int, RValue* value)
{
    SetBool(value, Lives_ShowCaption);
    return true;
}

bool SV_ShowLives(CInstance*, int, RValue* value)
{
    Lives_ShowCaption = FlagGlobal(value);
    return true;
}

bool GV_ShowHealth(CInstance*, int, RValue* value)
{
    SetBool(value, Health_ShowCaption);
    return true;
}

bool SV_ShowHealth(CInstance*, int, RValue* value)
{
    Health_ShowCaption = FlagGlobal(value);
    return true;
}

bool GV_CaptionScore(CInstance*, int, RValue* value)
{
    // The script's value shares the caption's record, so no text is copied. A caption that was
    // never set has no record and reads as the empty string.
    SetShared(value, Score_Caption);
    return true;
}

bool SV_CaptionScore(CInstance*, int, RValue* value)
{
    KeepString(&Score_Caption, value);
    return true;
}

bool GV_CaptionLives(CInstance*, int, RValue* value)
{
    SetShared(value, Lives_Caption);
    return true;
}

bool SV_CaptionLives(CInstance*, int, RValue* value)
{
    KeepString(&Lives_Caption, value);
    return true;
}

bool GV_CaptionHealth(CInstance*, int, RValue* value)
{
    SetShared(value, Health_Caption);
    return true;
}

bool SV_CaptionHealth(CInstance*, int, RValue* value)
{
    KeepString(&Health_Caption, value);
    return true;
}

// ---------------------------------------------------------------- frame rates and the clock

bool GV_Fps(CInstance*, int, RValue* value)
{
    SetReal(value, double(Fps));
    return true;
}

bool GV_FpsReal(CInstance*, int, RValue* value)
{
    SetReal(value, Fps_Real);
    return true;
}

bool GV_CurrentTime(CInstance*, int, RValue* value)
{
    // The clock counts microseconds, and the integer division drops the rest: 1234567 becomes 1234
    // milliseconds.
    SetReal(value, double(Timing_Time() / 1000));
    return true;
}

// Each read asks the clock again. A script that reads the hour at 10:59:59 and the minute a moment
// later can get 10 and 0, so parts read one after another need not belong to the same instant.
template <int tm::*Field, int Offset>
bool GV_CurrentDate(CInstance*, int, RValue* value)
{
    const tm now = CurrentTimeToTM();
    SetReal(value, double(now.*Field + Offset));
    return true;
}

// The offsets turn the counting of struct tm into calendar numbers: tm_year 124 reads as 2024 and
// tm_mon 0 as month 1. The other parts need none, and tm_wday stays as it is, with 0 for Sunday.
constexpr auto GV_CurrentYear = GV_CurrentDate<&tm::tm_year, 1900>;
constexpr auto GV_CurrentMonth = GV_CurrentDate<&tm::tm_mon, 1>;
constexpr auto GV_CurrentDay = GV_CurrentDate<&tm::tm_mday, 0>;
constexpr auto GV_CurrentWeekday = GV_CurrentDate<&tm::tm_wday, 0>;
constexpr auto GV_CurrentHour = GV_CurrentDate<&tm::tm_hour, 0>;
constexpr auto GV_CurrentMinute = GV_CurrentDate<&tm::tm_min, 0>;
constexpr auto GV_CurrentSecond = GV_CurrentDate<&tm::tm_sec, 0>;

// ---------------------------------------------------------------- the current event

bool GV_EventType(CInstance*, int, RValue* value)
{
    SetReal(value, double(Current_Event_Type));
    return true;
}

bool GV_EventNumber(CInstance*, int, RValue* value)
{
    SetReal(value, double(Current_Event_Number));
    return true;
}

bool GV_EventObject(CInstance*, int, RValue* value)
{
    SetRef(value, REF_OBJECT, Current_Object);
    return true;
}

bool GV_EventAction(CInstance*, int, RValue* value)
{
    SetReal(value, double(Current_Action_Index));
    return true;
}

// ---------------------------------------------------------------- errors

bool GV_ErrorOccurred(CInstance*, int, RValue* value)
{
    SetBool(value, Code_Error_Occured);
    return true;
}

bool SV_ErrorOccurred(CInstance*, int, RValue* value)
{
    // Not the flag rule of the other rows: 0.5 is true here, while FlagGlobal rounds it to 0 and
    // gives false.
    Code_Error_Occured = Number(value) >= 0.5;
    return true;
}

bool GV_ErrorLast(CInstance*, int, RValue* value)
{
    // The stored error may be of another kind than a string; it then reads as the empty text, so
    // scripts get a string in either case. The setter below takes strings only, so no script can
    // store another kind through it.
    if (IsString(&Code_Error_String)) COPY_RValue(value, &Code_Error_String);
    else SetText(value, "");
    return true;
}

bool SV_ErrorLast(CInstance*, int, RValue* value)
{
    if (IsString(value)) COPY_RValue(&Code_Error_String, value);
    return true;
}

// ---------------------------------------------------------------- drawing and audio

bool GV_ApplicationSurface(CInstance*, int, RValue* value)
{
    SetRef(value, REF_SURFACE, g_ApplicationSurface);
    return true;
}

bool GV_FontTexturePageSize(CInstance*, int, RValue* value)
{
    SetInt64(value, g_FontTexturePageSize);
    return true;
}

bool SV_FontTexturePageSize(CInstance*, int, RValue* value)
{
    // Converted by QFGetInt32 and not by the rounding that most integer rows use. The getter
    // returns a 64-bit integer, not a real.
    g_FontTexturePageSize = QFGetInt32(value, 0);
    return true;
}

bool GV_AudioBusMain(CInstance*, int, RValue* value)
{
    QFObjectBase* bus = AudioBusStructManager::GetMainBusStruct();
    if (bus == nullptr) {
        SetUndefined(value);
        return true;
    }
    // The struct itself is handed out, not a copy, so what a script changes in it is changed for
    // the main bus. Without a bus the variable reads as undefined.
    value->pObj = bus;
    value->flags = 0;
    value->kind = VALUE_OBJECT;
    return true;
}

// ---------------------------------------------------------------- registration

void AddArguments()
{
    // The position in this list is the argument number: entry N is registered with the functions
    // for slot N, so the order must not change.
    static constexpr const char* kNames[16] = {"argument0",  "argument1",  "argument2",  "argument3",
                                               "argument4",  "argument5",  "argument6",  "argument7",
                                               "argument8",  "argument9",  "argument10", "argument11",
                                               "argument12", "argument13", "argument14", "argument15"};
    // A template argument has to be a constant, so an ordinary loop cannot supply N. The sequence
    // expands to one call for each number, and the comma fold runs them from left to right, which
    // puts the rows in the table in numeric order.
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (Variable_BuiltIn_Add(kNames[N], GV_ArgumentN<N>, SV_ArgumentN<N>, true), ...);
    }(std::make_integer_sequence<int, 16>{});
}

}  // namespace

void SetWorkingDirectory(const char* gameFilePath)
{
    // The first call decides. A later call changes nothing while a folder is set, even if that
    // folder is the empty text.
    if (g_pWorkingDirectory != nullptr) return;
    const char* path = gameFilePath != nullptr ? gameFilePath : "";
    // A backslash is looked for only when the path has no "/" at all, so "a/b\c.win" gives "a/".
    const char* last = std::strrchr(path, '/');
    if (last == nullptr) last = std::strrchr(path, '\\');
    // The 1 keeps the delimiter. In "/games/demo/data.win" the last "/" is at offset 11, so 12
    // characters are kept: "/games/demo/". A bare file name has none and gives length 0.
    const size_t length = last != nullptr ? size_t(last - path) + 1 : 0;
    // One byte more than the length, for the terminator. This also makes a valid empty string when
    // the length is 0, so the pointer is set in that case too and the test at the top holds for
    // the next call.
    g_pWorkingDirectory = static_cast<char*>(QFAlloc(length + 1));
    std::memcpy(g_pWorkingDirectory, path, length);
    g_pWorkingDirectory[length] = '\0';
    if (length == 0) return;
    static const char kRule[] = "################################################################\n";
    dbg_csol->Output("%s", kRule);
    dbg_csol->Output("####!!!!$$$$$$ pwd - %s\n", g_pWorkingDirectory);
    dbg_csol->Output("%s", kRule);
}

// The order of the calls is the order of the rows, so a new row moves all those after it. In each
// row the last argument matches the setter: true with one, false where it is null and the variable
// can only be read.
void InitGlobalVariables()
{
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr, false);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument, true);
    AddArguments();
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr, false);
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr, false);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr, false);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr, false);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr, false);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr, false);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr, false);
    Variable_BuiltIn_Add("room", GV_Room, SV_Room, true);
    Variable_BuiltIn_Add("room_first", GV_RoomFirst, nullptr, false);
    Variable_BuiltIn_Add("room_last", GV_RoomLast, nullptr, false);
    Variable_BuiltIn_Add("transition_kind", GV_TransitionKind, SV_TransitionKind, true);
    Variable_BuiltIn_Add("transition_steps", GV_TransitionSteps, SV_TransitionSteps, true);
    Variable_BuiltIn_Add("score", GV_Score, SV_Score, true);
    Variable_BuiltIn_Add("lives", GV_Lives, SV_Lives, true);
    Variable_BuiltIn_Add("health", GV_Health, SV_Health, true);
    Variable_BuiltIn_Add("game_id", GV_GameId, nullptr, false);
    Variable_BuiltIn_Add("game_display_name", GV_GameDisplayName, nullptr, false);
    Variable_BuiltIn_Add("game_project_name", GV_GameProjectName, nullptr, false);
    Variable_BuiltIn_Add("game_save_id", GV_GameSaveId, nullptr, false);
    Variable_BuiltIn_Add("working_directory", GV_WorkingDirectory, nullptr, false);
    Variable_BuiltIn_Add("temp_directory", GV_TempDirectory, nullptr, false);
    Variable_BuiltIn_Add("cache_directory", GV_CacheDirectory, nullptr, false);
    Variable_BuiltIn_Add("program_directory", GV_ProgramDirectory, nullptr, false);
    Variable_BuiltIn_Add("instance_count", GV_InstanceCount, nullptr, false);
    Variable_BuiltIn_Add("instance_id", GV_InstanceId, nullptr, false);
    Variable_BuiltIn_Add("room_width", GV_RoomWidth, SV_RoomWidth, true);
    Variable_BuiltIn_Add("room_height", GV_RoomHeight, SV_RoomHeight, true);
    Variable_BuiltIn_Add("room_caption", GV_RoomCaption, SV_RoomCaption, true);
    Variable_BuiltIn_Add("room_speed", GV_RoomSpeed, SV_RoomSpeed, true);
    Variable_BuiltIn_Add("room_persistent", GV_RoomPersistent, SV_RoomPersistent, true);
    Variable_BuiltIn_Add("view_enabled", GV_ViewEnabled, SV_ViewEnabled, true);
    Variable_BuiltIn_Add("view_current", GV_ViewCurrent, nullptr, false);
    Variable_BuiltIn_Add("view_visible", GV_ViewVisible, SV_ViewVisible, true);
    Variable_BuiltIn_Add("view_xview", GV_ViewXview, SV_ViewXview, true);
    Variable_BuiltIn_Add("view_yview", GV_ViewYview, SV_ViewYview, true);
    Variable_BuiltIn_Add("view_wview", GV_ViewWview, SV_ViewWview, true);
    Variable_BuiltIn_Add("view_hview", GV_ViewHview, SV_ViewHview, true);
    Variable_BuiltIn_Add("view_xport", GV_ViewXport, SV_ViewXport, true);
    Variable_BuiltIn_Add("view_yport", GV_ViewYport, SV_ViewYport, true);
    Variable_BuiltIn_Add("view_wport", GV_ViewWport, SV_ViewWport, true);
    Variable_BuiltIn_Add("view_hport", GV_ViewHport, SV_ViewHport, true);
    Variable_BuiltIn_Add("view_angle", GV_ViewAngle, SV_ViewAngle, true);
    Variable_BuiltIn_Add("view_hborder", GV_ViewHborder, SV_ViewHborder, true);
    Variable_BuiltIn_Add("view_vborder", GV_ViewVborder, SV_ViewVborder, true);
    Variable_BuiltIn_Add("view_hspeed", GV_ViewHspeed, SV_ViewHspeed, true);
    Variable_BuiltIn_Add("view_vspeed", GV_ViewVspeed, SV_ViewVspeed, true);
    Variable_BuiltIn_Add("view_object", GV_ViewObject, SV_ViewObject, true);
    Variable_BuiltIn_Add("view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId, true);
    Variable_BuiltIn_Add("view_camera", GV_ViewCamera, SV_ViewCamera, true);
    Variable_BuiltIn_Add("mouse_x", GV_MouseX, nullptr, false);
    Variable_BuiltIn_Add("mouse_y", GV_MouseY, nullptr, false);
    Variable_BuiltIn_Add("mouse_button", GV_MouseButton, SV_MouseButton, true);
    Variable_BuiltIn_Add("mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton, true);
    Variable_BuiltIn_Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey, true);
    Variable_BuiltIn_Add("keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey, true);
    Variable_BuiltIn_Add("keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar, true);
    Variable_BuiltIn_Add("keyboard_string", GV_KeyboardString, SV_KeyboardString, true);
    Variable_BuiltIn_Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite, true);
    Variable_BuiltIn_Add("show_score", GV_ShowScore, SV_ShowScore, true);
    Variable_BuiltIn_Add("show_lives", GV_ShowLives, SV_ShowLives, true);
    Variable_BuiltIn_Add("show_health", GV_ShowHealth, SV_ShowHealth, true);
    Variable_BuiltIn_Add("caption_score", GV_CaptionScore, SV_CaptionScore, true);
    Variable_BuiltIn_Add("caption_lives", GV_CaptionLives, SV_CaptionLives, true);
    Variable_BuiltIn_Add("caption_health", GV_CaptionHealth, SV_CaptionHealth, true);
    Variable_BuiltIn_Add("fps", GV_Fps, nullptr, false);
    Variable_BuiltIn_Add("fps_real", GV_FpsReal, nullptr, false);
    Variable_BuiltIn_Add("current_time", GV_CurrentTime, nullptr, false);
    Variable_BuiltIn_Add("current_year", GV_CurrentYear, nullptr, false);
    Variable_BuiltIn_Add("current_month", GV_CurrentMonth, nullptr, false);
    Variable_BuiltIn_Add("current_day", GV_CurrentDay, nullptr, false);
    Variable_BuiltIn_Add("current_weekday", GV_CurrentWeekday, nullptr, false);
    Variable_BuiltIn_Add("current_hour", GV_CurrentHour, nullptr, false);
    Variable_BuiltIn_Add("current_minute", GV_CurrentMinute, nullptr, false);
    Variable_BuiltIn_Add("current_second", GV_CurrentSecond, nullptr, false);
    Variable_BuiltIn_Add("event_type", GV_EventType, nullptr, false);
    Variable_BuiltIn_Add("event_number", GV_EventNumber, nullptr, false);
    Variable_BuiltIn_Add("event_object", GV_EventObject, nullptr, false);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr, false);
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, true);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast, true);
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr, false);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize, true);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr, false);

    InitQuenforBuiltInVariables();
    // The rows added here come from another module, which must have filled in addRows before the
    // table is built. The entry is null until then, and the report names it so that the forgotten
    // installation is easy to find.
    if (g_MultiplayerVariableHooks.addRows == nullptr) MultiplayerVariableHookMissing("addRows");
    g_MultiplayerVariableHooks.addRows();
    Wallpaper::InitWallpaperVariables();
}

void INITIALIZE_Variable_BuiltIn()
{
    // Clearing first lets the table be built again without keeping the old rows beside the new
    // ones.
    Variable_BuiltIn_ClearRows();
    InitLocalVariables();
    // Must be read between the two calls, when the table holds the instance rows and nothing else.
    // If those leave the count at 50, global variables start at row 50, which is
    // argument_relative.
    g_nStartGlobalVariables = builtin_numb;
    InitGlobalVariables();
}

// Starts out empty, so whoever supplies the rows has to assign addRows before
// INITIALIZE_Variable_BuiltIn runs.
MultiplayerVariableHooks g_MultiplayerVariableHooks = {nullptr};

void MultiplayerVariableHookMissing(const char* entry) { HookMissing("MultiplayerVariableHooks", entry, "rollback"); }
