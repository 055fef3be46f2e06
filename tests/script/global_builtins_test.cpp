// The global built-in variables: their rows and ids after the instance rows, reads
// after writes with the rounding and flag rules, read-only refusals, and the rows
// with behaviour of their own (arguments, views, the room, references, constants,
// lives and health events, the room speed, the clock, folders, input).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio/audio_bus.h"
#include "builtins/dates.h"
#include "core/code_variable.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "draw/font_pages.h"
#include "draw/surfaces.h"
#include "platform/input/io_state.h"
#include "platform/os/system_paths.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "runner/global_variables.h"
#include "script/script_arguments.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// Passed where a script would name a row without an array index. It is the default index of Get
// and Set below, so only tests of indexed rows spell out a number.
constexpr int NO_INDEX = ARRAY_INDEX_NO_INDEX;

// Type ids as RefType gives them back. Object and room differ only in their low part, so a check
// of the top byte alone could not tell them apart; the tests compare the whole value.
constexpr int32_t REF_OBJECT = 0x01000000;
constexpr int32_t REF_ROOM = 0x01000003;
constexpr int32_t REF_INSTANCE = 0x04000001;
constexpr int32_t REF_SURFACE = 0x08000004;

// SetUp numbers the instances upward from here in the order it places them, so the tests can name
// the third one as ID_FIRST + 2.
constexpr int ID_FIRST = 100001;       // the room's instances: ids 100001, 100002, 100003

// Every global row in registration order, and whether scripts may set it.
struct Row {
    const char* name;
    bool settable;
};
// Position counts: the row at index i must have the id g_nStartGlobalVariables + i, so
// "argument_relative" has the first global id and "argument" the next. A row added to the runtime
// has to be added here at the same place, or each later row fails its id check. The rows marked
// false also drive ReadOnlyRowsRefuseWrites.
const Row kRows[] = {
    {"argument_relative", false}, {"argument", true},       {"argument0", true},         {"argument1", true},
    {"argument2", true},          {"argument3", true},      {"argument4", true},         {"argument5", true},
    {"argument6", true},          {"argument7", true},      {"argument8", true},         {"argument9", true},
    {"argument10", true},         {"argument11", true},     {"argument12", true},        {"argument13", true},
    {"argument14", true},         {"argument15", true},     {"argument_count", false},   {"debug_mode", false},
    {"pointer_invalid", false},   {"pointer_null", false},  {"undefined", false},        {"NaN", false},
    {"infinity", false},          {"room", true},           {"room_first", false},       {"room_last", false},
    {"transition_kind", true},    {"transition_steps", true}, {"score", true},           {"lives", true},
    {"health", true},             {"game_id", false},       {"game_display_name", false}, {"game_project_name", false},
    {"game_save_id", false},      {"working_directory", false}, {"temp_directory", false}, {"cache_directory", false},
    {"program_directory", false}, {"instance_count", false}, {"instance_id", false},     {"room_width", true},
    {"room_height", true},        {"room_caption", true},   {"room_speed", true},        {"room_persistent", true},
    {"view_enabled", true},       {"view_current", false},  {"view_visible", true},      {"view_xview", true},
    {"view_yview", true},         {"view_wview", true},     {"view_hview", true},        {"view_xport", true},
    {"view_yport", true},         {"view_wport", true},     {"view_hport", true},        {"view_angle", true},
    {"view_hborder", true},       {"view_vborder", true},   {"view_hspeed", true},       {"view_vspeed", true},
    {"view_object", true},        {"view_surface_id", true}, {"view_camera", true},      {"mouse_x", false},
    {"mouse_y", false},           {"mouse_button", true},   {"mouse_lastbutton", true},  {"keyboard_key", true},
    {"keyboard_lastkey", true},   {"keyboard_lastchar", true}, {"keyboard_string", true}, {"cursor_sprite", true},
    {"show_score", true},         {"show_lives", true},     {"show_health", true},       {"caption_score", true},
    {"caption_lives", true},      {"caption_health", true}, {"fps", false},              {"fps_real", false},
    {"current_time", false},      {"current_year", false},  {"current_month", false},    {"current_day", false},
    {"current_weekday", false},   {"current_hour", false},  {"current_minute", false},   {"current_second", false},
    {"event_type", false},        {"event_number", false},  {"event_object", false},     {"event_action", false},
    {"error_occurred", true},     {"error_last", true},     {"application_surface", false},
    {"font_texture_page_size", true}, {"audio_bus_main", false},
    // the platform's, rollback's and the wallpaper link's rows follow
    {"os_type", false},           {"os_device", false},     {"os_version", false},       {"os_browser", false},
    {"browser_width", false},     {"browser_height", false}, {"rollback_current_frame", false},
    {"rollback_confirmed_frame", false}, {"rollback_event_id", false}, {"rollback_event_param", false},
    {"rollback_game_running", false}, {"rollback_api_server", false},
    {"wallpaper_config", false},  {"wallpaper_subscription_data", false},
};

// The runner state the rows read and write, as a test found it.
struct SavedGlobals {
    // The member initialisers do the saving: the values are read when the object is constructed. A
    // global that a test changes and that is missing here must be put back by TearDown or by the
    // test itself, as New_Room and Default_Caption are.
    int32_t score = Score, lives = Lives, transitionKind = Transition_Kind, cursor = Cursor_Sprite, view = Current_View;
    double health = Health;
    bool showScore = Score_ShowCaption, showScoreSet = Score_ShowCaptionSet;
    bool showLives = Lives_ShowCaption, showHealth = Health_ShowCaption;
    int32_t room = Current_Room, object = Current_Object;
    int32_t eventType = Current_Event_Type, eventNumber = Current_Event_Number, action = Current_Action_Index;
    // Only the pointer is saved, not the table behind it. ReferencesCarryTheirTypeIds points it at
    // an array on its own stack, which is gone once the test ends.
    const int32_t* order = g_pRoomOrder;
    int32_t orderCount = g_RoomOrderCount;
    uint32_t header = g_GameHeaderFlags;
    // Saved as a pointer for the same reason as the room order: the argument test lets it point at
    // a local array.
    RValue* arguments = Argument;
    int32_t argumentCount = g_ArgumentCount;
    bool relative = Argument_Relative;
    int32_t mouseX = g_MousePosX[0], mouseY = g_MousePosY[0], button = IO_CurrentButton[0], lastButton = IO_LastButton[0];
    int32_t key = IO_CurrentKey, lastKey = IO_LastKey, lastChar = IO_LastChar;
    // The frame rate is kept inside the timer, so it is read through its getter here and goes back
    // through SetFrameRate.
    double roomSpeed = g_GameTimer.GetFrameRate();
    bool errorOccurred = Code_Error_Occured;
    int32_t pageSize = g_FontTexturePageSize, surface = g_ApplicationSurface;

    // Assigns the globals directly and not through the rows' setters, because some setters do more
    // than store: a write to room only queues a change, and a drop of lives or health to 0 runs
    // events. Texts are not brought back to their earlier content but released.
    void Restore() const
    {
        Score = score;
        Lives = lives;
        Transition_Kind = transitionKind;
        Cursor_Sprite = cursor;
        Current_View = view;
        Health = health;
        Score_ShowCaption = showScore;
        Score_ShowCaptionSet = showScoreSet;
        Lives_ShowCaption = showLives;
        Health_ShowCaption = showHealth;
        Current_Room = room;
        Current_Object = object;
        Current_Event_Type = eventType;
        Current_Event_Number = eventNumber;
        Current_Action_Index = action;
        g_pRoomOrder = order;
        g_RoomOrderCount = orderCount;
        g_GameHeaderFlags = header;
        Argument = arguments;
        g_ArgumentCount = argumentCount;
        Argument_Relative = relative;
        g_MousePosX[0] = mouseX;
        g_MousePosY[0] = mouseY;
        IO_CurrentButton[0] = button;
        IO_LastButton[0] = lastButton;
        IO_CurrentKey = key;
        IO_LastKey = lastKey;
        IO_LastChar = lastChar;
        g_GameTimer.SetFrameRate(roomSpeed);
        Code_Error_Occured = errorOccurred;
        g_FontTexturePageSize = pageSize;
        g_ApplicationSurface = surface;
        // Owned texts start empty.
        for (RefString** caption : {&Score_Caption, &Lives_Caption, &Health_Caption}) {
            // Gives up the global's own reference. The pointer is cleared right after, so the
            // Restore of the next test does not release the same string again.
            if (*caption != nullptr) RefString::remove(*caption);
            *caption = nullptr;
        }
        IO_String_Set(nullptr);
        FREE_RValue(&Code_Error_String);
        // The folder is fixed by the first SetWorkingDirectory and later calls do not change it,
        // so it must be freed and cleared here for a later test to set its own.
        QFStrFree(g_pWorkingDirectory);
        g_pWorkingDirectory = nullptr;
        // Without this, events run by later tests would still be recorded in g_eventsRun.
        SetPerformEventObserver(nullptr);
    }
};

// One event as the observer saw it. It holds the instance's id instead of a pointer, so the checks
// can compare it with ID_FIRST and do not need the instance.
struct EventRun {
    int32_t id, type, number;
};
// Shared at file level because the observer is a plain function and has no test object to write
// to. Each case of the lives and health test clears it before its write, and TearDown clears it at
// the end.
std::vector<EventRun> g_eventsRun;
void RecordEvent(CInstance* inst, int32_t type, int32_t number) { g_eventsRun.push_back({inst->i_id, type, number}); }

// Runs each test against a freshly built variable table and a running room with three instances.
// The helpers look a row up by name and then call the same direct getter and setter with its id,
// so a test states only the name, the index and the value.
class GlobalBuiltIns : public ::testing::Test {
protected:
    // The table has to be initialised before Id can find a row, and the room has to exist before
    // instances are added to it. Run_Room and room_ point to the same room; the tests prepare
    // views through room_ while the rows reach it through Run_Room.
    void SetUp() override
    {
        MakeGlobalRoot();
        INITIALIZE_Variable_BuiltIn();
        room_ = new CRoom();
        Run_Room = room_;
        for (int i = 0; i < 3; ++i) {
            CInstance* inst = CInstance::Alloc(float(i), 0, ID_FIRST + i, -1, false);
            room_->AddInstance(inst);
            // Kept in a list of the fixture's own, since TearDown needs each instance even if a
            // test has taken it out of the room's active list.
            placed_.push_back(inst);
        }
    }

    // The order matters. The globals go back first, which also removes the event observer. Then
    // each instance leaves the id map and the active list, so neither still points to it when the
    // room is deleted and FreeEveryObject runs. The variable tables go last.
    void TearDown() override
    {
        saved_.Restore();
        g_eventsRun.clear();
        for (CInstance* inst : placed_) {
            CInstance::ms_ID2Instance.Delete(inst->i_id, inst);
            // Unlinks only an instance that is still in the list, as a test may have moved it out.
            if (room_->m_Active.Contains(inst)) room_->m_Active.Unlink(inst);
        }
        delete room_;
        Run_Room = nullptr;
        FreeEveryObject();
        FINALIZE_Variable_Main();
        Code_Variable_Free();
        // SavedGlobals does not cover the queued room change, so a write to room would otherwise
        // stay pending for the next test.
        New_Room = ROOM_NONE;
    }

    // Looks up the id of a global row. The instance rows have the ids below
    // g_nStartGlobalVariables, so a name that resolves to one of them is reported here and not as
    // a puzzling wrong value later. The check does not stop the test; the id is returned either
    // way.
    static int Id(const char* name)
    {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, g_nStartGlobalVariables) << name;
        return id;
    }

    // The row's value; the caller frees it. ok receives the getter's result.
    static RValue Get(const char* name, int index = NO_INDEX, bool* ok = nullptr, QFObjectBase* self = nullptr)
    {
        RValue value;
        // Starts as undefined, so a getter that returns without writing leaves a defined kind for
        // the caller to check and to free.
        SetUndefined(&value);
        const bool got = Variable_GetBuiltIn_Direct(self, Id(name), index, &value);
        if (ok != nullptr) *ok = got;
        return value;
    }

    // Reads a row that must be a real. The kind is checked because val has a meaning only for that
    // kind, and the number is copied out before the value is freed.
    static double GetReal(const char* name, int index = NO_INDEX)
    {
        RValue value = Get(name, index);
        EXPECT_EQ(value.Kind(), VALUE_REAL) << name;
        const double d = value.val;
        FREE_RValue(&value);
        return d;
    }

    // Copies the text into a std::string before the value is freed, so the result does not depend
    // on the row's string staying alive. For a value of another kind it reports the failure and
    // returns an empty text instead of reading a string that is not there.
    static std::string GetText(const char* name)
    {
        RValue value = Get(name);
        EXPECT_EQ(value.Kind(), VALUE_STRING) << name;
        std::string text = value.Kind() == VALUE_STRING ? RValueText(value) : "";
        FREE_RValue(&value);
        return text;
    }

    // Writes the value and frees it.
    static bool Set(const char* name, RValue value, int index = NO_INDEX)
    {
        // The setter's result is stored before the value is freed. Since the written value is gone
        // when Set returns, a row that keeps a string or reference works here only if it holds its
        // own.
        const bool set = Variable_SetBuiltIn_Direct(nullptr, Id(name), index, &value);
        FREE_RValue(&value);
        return set;
    }

    // Constructed together with the fixture object, which gtest does before it calls SetUp, so it
    // captures the state before the room and the tables are made. Moving the capture into a later
    // step would save values SetUp has already changed.
    SavedGlobals saved_;
    ErrorCapture errors_;
    CRoom* room_ = nullptr;
    std::vector<CInstance*> placed_;
};

// ---------------------------------------------------------------- the table

TEST_F(GlobalBuiltIns, RowsFollowTheInstanceRowsInOrder)
{
    const int count = int(std::size(kRows));
    // The total is checked as well as each row, so a row the runtime adds after the last one in
    // kRows fails here even though every listed row still matches.
    EXPECT_EQ(builtin_numb, g_nStartGlobalVariables + count);
    for (int i = 0; i < count; ++i) {
        const int id = g_nStartGlobalVariables + i;
        // The lookup is checked in both directions, name to id and id to name, since the two could
        // disagree for a row whose name occurs twice.
        EXPECT_EQ(Variable_BuiltIn_Find(kRows[i].name), id) << kRows[i].name;
        EXPECT_STREQ(Variable_BuiltIn_Find_Name(id), kRows[i].name);
        EXPECT_EQ(builtin_variables[id].f_canset, kRows[i].settable) << kRows[i].name;
    }
}

TEST_F(GlobalBuiltIns, ReadOnlyRowsRefuseWrites)
{
    for (const Row& row : kRows) {
        if (row.settable) continue;
        // Starts as true, so the false expected at the end can only come from the setter. In the
        // first run a raised report may leave the lambda before the assignment, and written then
        // keeps its old value.
        bool written = true;
        RValue value = Real(1);
        auto write = [&] { written = Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(row.name), NO_INDEX, &value); };
        const std::string report = errors_.During(write);
        // The line break belongs to the text searched for: without it a report about "fps_real"
        // would also satisfy the search for "fps".
        EXPECT_NE(report.find(std::string("unable to set built in variable ") + row.name + "\n"), std::string::npos)
            << row.name << ": " << report;
        // Where the report returns (errors suppressed), the write is refused.
        ErrorCapture::Suppressed(write);
        EXPECT_FALSE(written) << row.name;
    }
}

TEST_F(GlobalBuiltIns, ReadAfterWrite)
{
    // One write and the value expected from the next read. Rows that read back as a real leave out
    // the last two members; for a text, number is a filler and text is compared.
    struct Case {
        const char* name;
        int index;
        RValue written;
        double number;                    // the value read back, as a real ...
        const char* text = nullptr;       // ... or as a text
        uint32_t kind = VALUE_REAL;
    };
    // Rounding rows get halves on both sides of an even number: view_xport turns 7.5 into 8 and
    // view_yport turns 8.5 into 8, where rounding half up would give 9. The view's position and
    // size keep their fraction while its port and borders are rounded. Flags also differ:
    // room_persistent rounds 0.5 to 0 and reads false, but error_occurred takes 0.5 as true.
    const Case cases[] = {
        {"score", NO_INDEX, Real(2.5), 2},                 // halves go to the even neighbour
        {"score", NO_INDEX, Real(3.5), 4},
        {"score", NO_INDEX, Text("7.5"), 8},               // any kind converts
        {"lives", NO_INDEX, Real(-2.5), -2},
        {"health", NO_INDEX, Real(12.25), 12.25},          // stored as given
        {"cursor_sprite", NO_INDEX, Real(4.5), 4},
        {"room_width", NO_INDEX, Real(300.5), 300},
        {"room_height", NO_INDEX, Real(301.5), 302},
        {"room_speed", NO_INDEX, Real(45.5), 45.5},        // not rounded
        {"room_persistent", NO_INDEX, Real(0.5), 0},       // flags: the rounded value above 0
        {"room_persistent", NO_INDEX, Real(0.6), 1},
        {"room_persistent", NO_INDEX, Real(-3), 0},
        {"view_enabled", NO_INDEX, Bool(true), 1},
        {"view_visible", 2, Real(1.5), 1},
        {"view_xview", 1, Real(10.25), 10.25},             // floats keep their fraction
        {"view_yview", 1, Real(-3.5), -3.5},
        {"view_wview", 1, Real(320.75), 320.75},
        {"view_hview", 1, Real(240.5), 240.5},
        {"view_angle", 1, Real(33.5), 33.5},
        {"view_xport", 1, Real(7.5), 8},
        {"view_yport", 1, Real(8.5), 8},
        {"view_wport", 1, Real(640.4), 640},
        {"view_hport", 1, Real(480.6), 481},
        {"view_hborder", 1, Real(16.5), 16},
        {"view_vborder", 1, Real(17.5), 18},
        {"view_hspeed", 1, Real(-1), -1},
        {"view_vspeed", 1, Real(2.5), 2},
        {"view_object", 1, Int32(5), 5},
        {"view_camera", 1, Real(2.5), 2},
        {"mouse_button", NO_INDEX, Real(1.5), 2},
        {"mouse_lastbutton", NO_INDEX, Real(3), 3},
        {"keyboard_key", NO_INDEX, Real(65.5), 66},
        {"keyboard_lastkey", NO_INDEX, Real(13), 13},
        {"show_score", NO_INDEX, Real(0.4), 0},
        {"show_lives", NO_INDEX, Bool(true), 1},
        {"show_health", NO_INDEX, Real(2), 1},
        {"error_occurred", NO_INDEX, Real(0.5), 1},        // a half or more counts as true
        {"error_occurred", NO_INDEX, Real(0.49), 0},
        {"transition_kind", NO_INDEX, Real(3), 0},         // transitions do not work: it stays 0
        {"transition_steps", NO_INDEX, Real(5), 0},
        {"font_texture_page_size", NO_INDEX, Real(1024), 1024, nullptr, VALUE_INT64},
        {"room_caption", NO_INDEX, Text("Lap 1"), 0, "Lap 1", VALUE_STRING},
        {"room_caption", NO_INDEX, Real(3), 0, "", VALUE_STRING},   // not a string: no caption
        {"keyboard_string", NO_INDEX, Text("abc"), 0, "abc", VALUE_STRING},
        {"keyboard_lastchar", NO_INDEX, Text("Zebra"), 0, "Z", VALUE_STRING},
        {"caption_score", NO_INDEX, Text("Points: "), 0, "Points: ", VALUE_STRING},
        {"caption_lives", NO_INDEX, Text("Lives: "), 0, "Lives: ", VALUE_STRING},
        {"caption_health", NO_INDEX, Text("Health: "), 0, "Health: ", VALUE_STRING},
        {"error_last", NO_INDEX, Text("boom"), 0, "boom", VALUE_STRING},
    };
    for (const Case& c : cases) {
        // The table is const and the setter takes a pointer to a value it may change, so the write
        // goes through a local copy.
        RValue written = c.written;
        EXPECT_TRUE(Variable_SetBuiltIn_Direct(nullptr, Id(c.name), c.index, &written)) << c.name;
        // A row keeping a string must hold its own reference: the written value goes now.
        FREE_RValue(&written);
        RValue read = Get(c.name, c.index);
        // Stops the test on a wrong kind, because the comparison below picks the member to read by
        // the expected kind and would otherwise read the wrong one.
        ASSERT_EQ(read.Kind(), c.kind) << c.name;
        if (c.kind == VALUE_STRING) EXPECT_STREQ(RValueText(read), c.text) << c.name;
        else if (c.kind == VALUE_INT64) EXPECT_EQ(read.v64, int64_t(c.number)) << c.name;
        else EXPECT_EQ(read.val, c.number) << c.name;
        FREE_RValue(&read);
    }
    EXPECT_TRUE(Score_ShowCaptionSet);
}

// ---------------------------------------------------------------- arguments

TEST_F(GlobalBuiltIns, ArgumentRowsStayWithinTheCallsArguments)
{
    // The rows work directly on this array through Argument, which is why the checks further down
    // can look at args to see where a write went. Two arguments leave 2 to 15 as indexes that are
    // valid for the row but not given by the call.
    RValue args[2] = {Real(10), Real(20)};
    Argument = args;
    g_ArgumentCount = 2;

    EXPECT_EQ(GetReal("argument_count"), 2);
    EXPECT_EQ(GetReal("argument", 1), 20);
    EXPECT_EQ(GetReal("argument1"), 20);
    bool ok = false;
    // A read of argumentN past the count succeeds and gives undefined, while argument with such an
    // index is refused, as the table below shows. Only writes to argumentN past the count are
    // refused.
    RValue beyond = Get("argument3", NO_INDEX, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(beyond.Kind(), VALUE_UNDEFINED);

    // Reads and writes of arguments the call was not given are refused alike.
    struct Bad {
        const char* name;
        int index;
        bool write;
    };
    // Index 15 is refused because it lies within 0 to 15 but past the two given arguments; 16
    // would be outside that range and go to the first argument instead. Without an index a read of
    // argument is refused although a write is accepted. For argument2 the number in the name
    // decides, so the valid array index 0 does not help.
    const Bad bad[] = {{"argument", 2, false}, {"argument", -1, false}, {"argument", NO_INDEX, false},
                       {"argument", 2, true},  {"argument", 15, true},  {"argument5", NO_INDEX, true},
                       {"argument2", 0, true}};
    for (const Bad& b : bad) {
        // Starts as true so that only the setter or getter itself can turn it to false in the
        // suppressed run.
        bool result = true;
        auto access = [&] {
            RValue value = Real(99);
            if (b.write) result = Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(b.name), b.index, &value);
            else result = Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(b.name), b.index, &value);
            FREE_RValue(&value);
        };
        const std::string report = errors_.During(access);
        EXPECT_NE(report.find("illegal access of argument, argument is not provided to script"), std::string::npos)
            << b.name << "[" << b.index << "]: " << report;
        // Where the report returns (errors suppressed), the access fails.
        ErrorCapture::Suppressed(access);
        EXPECT_FALSE(result) << b.name << "[" << b.index << "]";
    }
    // The refused writes all carried 99; neither argument may have received it.
    EXPECT_EQ(args[0].val, 10);
    EXPECT_EQ(args[1].val, 20);

    // Without an index, or with one outside 0 to 15, argument writes the first one;
    // argumentN writes with the array index.
    EXPECT_TRUE(Set("argument", Real(7)));
    EXPECT_EQ(args[0].val, 7);
    EXPECT_TRUE(Set("argument", Real(6), -1));
    EXPECT_EQ(args[0].val, 6);
    EXPECT_TRUE(Set("argument", Real(5), 16));
    EXPECT_EQ(args[0].val, 5);
    EXPECT_EQ(args[1].val, 20);
    // An index below the argument count reaches its own argument, in contrast to the three writes
    // above that end at the first one.
    EXPECT_TRUE(Set("argument", Real(8), 1));
    EXPECT_EQ(args[1].val, 8);
    // The index here is one into the argument's value, not into the argument list: args[0] changes
    // from the number 5 to an array with 42 at position 1, and args[1] is left alone.
    EXPECT_TRUE(Set("argument0", Real(42), 1));
    ASSERT_EQ(args[0].Kind(), VALUE_ARRAY);
    EXPECT_EQ(GetReal("argument0", 1), 42);
    // The array now belongs to args[0], which is the test's own local, so the test releases it.
    FREE_RValue(&args[0]);
}

// ---------------------------------------------------------------- the room and its views

TEST_F(GlobalBuiltIns, ViewIndexSelectsOneOfEightElseViewZero)
{
    // Only views 0 and 7 get a value of their own, so a result of 5 shows the fallback to view 0
    // and 70 shows that the last valid index is still honoured.
    room_->m_Views[0].m_viewX = 5;
    room_->m_Views[7].m_viewX = 70;
    struct Case {
        int index;
        double x;
    };
    const Case cases[] = {{7, 70}, {0, 5}, {8, 5}, {9, 5}, {-1, 5}, {NO_INDEX, 5}};
    for (const Case& c : cases) EXPECT_EQ(GetReal("view_xview", c.index), c.x) << c.index;

    // Writes fall back in the same way as reads: index 9 changes view 0 and is not an error. The
    // write to view 3 below checks that an index in range is not redirected.
    EXPECT_TRUE(Set("view_xview", Real(11), 9));
    EXPECT_EQ(room_->m_Views[0].m_viewX, 11);
    EXPECT_TRUE(Set("view_wport", Real(99), 3));
    EXPECT_EQ(room_->m_Views[3].m_portW, 99);
}

TEST_F(GlobalBuiltIns, RoomRowsWithoutARoom)
{
    // Only the global is cleared. The room itself lives on in room_, so the test can check
    // afterwards that no write reached it, and TearDown still deletes it.
    Run_Room = nullptr;
    const char* minusOne[] = {"room_width", "room_height", "room_persistent", "view_enabled", "view_current",
                              "view_visible", "view_xview", "view_angle", "view_xport", "view_object",
                              "instance_count"};
    for (const char* name : minusOne) EXPECT_EQ(GetReal(name), -1) << name;
    // The one view row here that answers 0 and not -1 when there is no room.
    EXPECT_EQ(GetReal("view_camera"), 0);

    // Writes do nothing, and are not errors.
    EXPECT_TRUE(Set("room_width", Real(800)));
    EXPECT_TRUE(Set("view_xview", Real(800)));
    EXPECT_TRUE(Set("room_caption", Text("ignored")));
    // The width is still 640, the value of the new room, and not the 800 written above; the
    // caption likewise stays null.
    EXPECT_EQ(room_->m_width, 640);
    EXPECT_EQ(room_->m_caption, nullptr);

    // Without a room the caption comes from Default_Caption, and it is an empty text when that is
    // null too. The test owns this copy and must free and clear it, since SavedGlobals does not
    // cover it.
    Default_Caption = QFStrDup("Pelmont");
    EXPECT_EQ(GetText("room_caption"), "Pelmont");
    QFStrFree(Default_Caption);
    Default_Caption = nullptr;
    EXPECT_EQ(GetText("room_caption"), "");
}

TEST_F(GlobalBuiltIns, RoomSetterQueuesAChangeAndKeepsTheCurrentRoom)
{
    for (int i = 0; i < 7; ++i) Room_Add();       // a change is only queued to a room that exists
    Current_Room = 2;
    EXPECT_TRUE(Set("room", Real(4)));
    EXPECT_EQ(New_Room, 4);
    // The row still gives room 2 although 4 is queued: reads follow Current_Room and writes go to
    // New_Room, so a script does not see its own write back.
    RValue room = Get("room");
    EXPECT_EQ(room.Kind(), VALUE_REF);
    EXPECT_EQ(RefIndex(room), 2);

    // A room reference is accepted as well as a plain number and queues the index it carries.
    EXPECT_TRUE(Set("room", MakeRef(REF_ROOM, 6)));
    EXPECT_EQ(New_Room, 6);
    // Held across Room_Free, which drops the rooms added above, so that the fixture's room is the
    // running one again afterwards.
    CRoom* running = Run_Room;
    Room_Free();
    Run_Room = running;
    New_Room = ROOM_NONE;
}

TEST_F(GlobalBuiltIns, ReferencesCarryTheirTypeIds)
{
    // First and last are neither the smallest and largest ids nor equal to the current room, so a
    // row that sorted the ids or read the wrong global would give a different number.
    const int32_t order[] = {5, 1, 9};
    g_pRoomOrder = order;
    g_RoomOrderCount = 3;
    Current_Room = 1;
    Current_Object = 3;
    room_->m_Views[2].m_surfaceId = 6;
    g_ApplicationSurface = 0;

    struct Case {
        const char* name;
        int index;
        int32_t type;
        int32_t target;
    };
    const Case cases[] = {
        {"room", NO_INDEX, REF_ROOM, 1},
        {"room_first", NO_INDEX, REF_ROOM, 5},
        {"room_last", NO_INDEX, REF_ROOM, 9},
        {"event_object", NO_INDEX, REF_OBJECT, 3},
        {"instance_id", 0, REF_INSTANCE, ID_FIRST},
        {"instance_id", 2, REF_INSTANCE, ID_FIRST + 2},
        {"instance_id", 3, REF_INSTANCE, -4},      // the index instance_count names none: noone
        {"instance_id", -1, REF_INSTANCE, -4},
        {"view_surface_id", 2, REF_SURFACE, 6},
        {"application_surface", NO_INDEX, REF_SURFACE, 0},
    };
    for (const Case& c : cases) {
        RValue value = Get(c.name, c.index);
        ASSERT_EQ(value.Kind(), VALUE_REF) << c.name;
        EXPECT_EQ(RefType(value), c.type) << c.name << "[" << c.index << "]";
        EXPECT_EQ(RefIndex(value), c.target) << c.name << "[" << c.index << "]";
    }
    EXPECT_EQ(GetReal("instance_count"), 3);

    // The pointer still leads to the table, so it is the count of 0 that must make room_first
    // answer -1 and not 5.
    g_RoomOrderCount = 0;
    RValue none = Get("room_first");
    EXPECT_EQ(RefIndex(none), -1);

    // view_surface_id takes a surface reference or a plain number.
    EXPECT_TRUE(Set("view_surface_id", MakeRef(REF_SURFACE, 12), 2));
    EXPECT_EQ(room_->m_Views[2].m_surfaceId, 12);
    EXPECT_TRUE(Set("view_surface_id", Real(13), 2));
    EXPECT_EQ(room_->m_Views[2].m_surfaceId, 13);
}

TEST_F(GlobalBuiltIns, AudioBusMainIsOneBusObjectFromTheAudioLayersStart)
{
    // Audio off or not yet started: there is no main bus.
    EXPECT_EQ(Get("audio_bus_main").Kind(), VALUE_UNDEFINED);
    AudioBusStructManager::Init();
    // Read twice, because the row has to hand out the same object each time and not build a new
    // one per read.
    RValue first = Get("audio_bus_main");
    RValue second = Get("audio_bus_main");
    ASSERT_EQ(first.Kind(), VALUE_OBJECT);
    ASSERT_NE(first.pObj, nullptr);
    EXPECT_EQ(first.pObj, second.pObj);
    EXPECT_EQ(first.pObj->m_kind, OBJECT_KIND_AUDIO_BUS);
    CollectOnce();
    EXPECT_TRUE(IsLive(first.pObj));   // nothing but the runtime holds it
}

// ---------------------------------------------------------------- constants

TEST_F(GlobalBuiltIns, ConstantsHaveTheirExactBits)
{
    // Compared as bits, since NaN is not equal to itself and a comparison of doubles would always
    // fail for it. v64 reads the same storage as val, so one check serves the reals and the
    // pointers.
    struct Case {
        const char* name;
        uint32_t kind;
        uint64_t bits;
    };
    const Case cases[] = {
        {"NaN", VALUE_REAL, 0x7FF8000000000000ull},
        {"infinity", VALUE_REAL, 0x7FF0000000000000ull},
        {"pointer_invalid", VALUE_PTR, ~0ull},
        {"pointer_null", VALUE_PTR, 0},
    };
    for (const Case& c : cases) {
        RValue value = Get(c.name);
        EXPECT_EQ(value.Kind(), c.kind) << c.name;
        EXPECT_EQ(uint64_t(value.v64), c.bits) << c.name;
    }
    EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
}

TEST_F(GlobalBuiltIns, DebugModeIsTheHeadersFirstBitCleared)
{
    struct Case {
        uint32_t header;
        double debug;
    };
    // Only the lowest bit matters: 0x2 leaves debug mode on, and with all bits set it is off
    // because the lowest one is among them.
    const Case cases[] = {{0x0, 1}, {0x1, 0}, {0x2, 1}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        g_GameHeaderFlags = c.header;
        EXPECT_EQ(GetReal("debug_mode"), c.debug) << c.header;
    }
}

// ---------------------------------------------------------------- lives and health

TEST_F(GlobalBuiltIns, LivesAndHealthRunTheirEventWhenTheyDropToZero)
{
    // The flag is set on the second instance, which stays linked in the list, so the expected
    // events are those of 100001 and 100003 and the loop that runs them has to look at the flag.
    room_->m_Active.m_pFirst->m_pNext->m_Instflags |= INSTFLAG_DEACTIVATED;   // not active: no event
    SetPerformEventObserver(RecordEvent);
    struct Case {
        const char* name;
        double before, after;
        bool runs;
    };
    // An event runs only when the value was above 0 before and the stored value is not. Lives are
    // rounded first, so 1 to 0.4 stores 0 and runs it; health keeps its fraction, so 0.5 to 0.25
    // is still above 0 and does not. A value already at 0 or below runs nothing when it falls
    // further.
    const Case cases[] = {
        {"lives", 1, 0, true},      {"lives", 3, -1, true},     {"lives", 0, -1, false}, {"lives", 0, 0, false},
        {"lives", 2, 1, false},     {"lives", 1, 0.4, true},    // rounds to 0
        {"health", 5, 0, true},     {"health", 0.5, -1, true},  {"health", 0, 0, false},
        {"health", -1, -2, false},  {"health", 0.5, 0.25, false},
    };
    for (const Case& c : cases) {
        // The starting value is put into the global directly, because setting it through the row
        // could run an event of its own.
        if (std::strcmp(c.name, "lives") == 0) Lives = int32_t(c.before);
        else Health = c.before;
        g_eventsRun.clear();
        EXPECT_TRUE(Set(c.name, Real(c.after)));
        const int32_t number = std::strcmp(c.name, "lives") == 0 ? 6 : 9;
        if (!c.runs) {
            EXPECT_TRUE(g_eventsRun.empty()) << c.name << " " << c.before << " -> " << c.after;
            continue;
        }
        // Stops here on a wrong count, as the lines below index both entries. The order is checked
        // too: the events run in the order the instances were added.
        ASSERT_EQ(g_eventsRun.size(), 2u) << c.name << " " << c.before << " -> " << c.after;
        EXPECT_EQ(g_eventsRun[0].id, ID_FIRST);
        EXPECT_EQ(g_eventsRun[1].id, ID_FIRST + 2);
        for (const EventRun& run : g_eventsRun) {
            EXPECT_EQ(run.type, EVENT_OTHER);
            EXPECT_EQ(run.number, number);
        }
    }
}

// ---------------------------------------------------------------- room speed

TEST_F(GlobalBuiltIns, RoomSpeedRefusesZeroAndBelow)
{
    g_GameTimer.SetFrameRate(60);
    struct Case {
        double speed;
        bool accepted;
    };
    // The limit lies where rounding gives 0: 0.5 goes to the even 0 and is refused, 0.6 goes to 1
    // and is accepted. What is kept is still the given number, so the row then reads 0.6 and not
    // 1. NaN is refused with the same message.
    const Case cases[] = {{0.4, false}, {0.5, false}, {0, false}, {-30, false}, {NAN, false}, {0.6, true}, {1.5, true}};
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check passes only if the setter has
        // returned and its answer was stored.
        bool result = !c.accepted;
        auto set = [&] {
            RValue value = Real(c.speed);
            result = Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("room_speed"), NO_INDEX, &value);
        };
        const std::string report = errors_.During(set);
        // Where a refusal's report returns (errors suppressed), the setter says so.
        if (!c.accepted) ErrorCapture::Suppressed(set);
        EXPECT_EQ(result, c.accepted) << c.speed;
        if (c.accepted) {
            EXPECT_EQ(report, "") << c.speed;
            EXPECT_EQ(GetReal("room_speed"), c.speed);
            // Back to 60 after each accepted speed, so that a later refused case can show that the
            // rate did not move.
            g_GameTimer.SetFrameRate(60);
        } else {
            EXPECT_NE(report.find("Trying to set the room speed to a value <= 0."), std::string::npos) << report;
            EXPECT_EQ(GetReal("room_speed"), 60) << c.speed;
        }
    }
}

// ---------------------------------------------------------------- the clock

TEST_F(GlobalBuiltIns, DateRowsReadTheLocalClockFromOne)
{
    // A second may tick between the rows and the reference: then read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const time_t before = time(nullptr);
        const double row[] = {GetReal("current_year"), GetReal("current_month"), GetReal("current_day"),
                              GetReal("current_weekday"), GetReal("current_hour"), GetReal("current_minute"),
                              GetReal("current_second")};
        // All seven rows are read one after the other, so a tick between them could mix two
        // instants, such as the hour before a full hour with the minute after it. The attempt
        // counts only if the second is the same on both sides.
        if (time(nullptr) != before) continue;
        tm local{};
        localtime_r(&before, &local);
        EXPECT_EQ(row[0], local.tm_year + 1900);
        EXPECT_EQ(row[1], local.tm_mon + 1);   // January is 1
        EXPECT_EQ(row[2], local.tm_mday);
        EXPECT_EQ(row[3], local.tm_wday);      // Sunday is 0
        EXPECT_EQ(row[4], local.tm_hour);
        EXPECT_EQ(row[5], local.tm_min);
        EXPECT_EQ(row[6], local.tm_sec);
        return;
    }
    FAIL() << "the clock kept ticking between reads";
}

// The date rows follow the date functions' time zone: local time, or UTC once a
// script switched to it. The fixed instant lies on different days in the two.
TEST_F(GlobalBuiltIns, DateRowsFollowTheDateTimeZone)
{
    const char* oldZone = std::getenv("TZ");
    // Copied now, because the text getenv returns may be changed by the setenv below. Later
    // oldZone is only tested for null.
    const std::string savedZone = oldZone != nullptr ? oldZone : "";
    // The zone is five hours behind UTC and has no daylight saving, so the June instant is not
    // shifted by another hour: 02:30 on the 16th becomes 21:30 on the 15th. The C library picks
    // the change up at tzset.
    setenv("TZ", "EST5", 1);
    tzset();
    tm instant{};
    instant.tm_year = 2026 - 1900;
    // Months count from 0 in tm, so 5 is June, and the row is expected to give 6.
    instant.tm_mon = 5;
    instant.tm_mday = 16;
    instant.tm_hour = 2;
    instant.tm_min = 30;
    instant.tm_sec = 7;
    // timegm reads the fields as UTC whatever TZ says. With the wall clock fixed to that instant,
    // the rows cannot tick between reads and need no retry as in the test above.
    Timing_FixWallClock(timegm(&instant));
    const struct {
        bool local;
        double year, month, day, weekday, hour, minute, second;
    } cases[] = {
        {true, 2026, 6, 15, 1, 21, 30, 7},    // Monday evening five hours behind
        {false, 2026, 6, 16, 2, 2, 30, 7},    // Tuesday night in UTC
    };
    for (const auto& c : cases) {
        g_bLocalTime = c.local;
        EXPECT_EQ(GetReal("current_year"), c.year) << c.local;
        EXPECT_EQ(GetReal("current_month"), c.month) << c.local;
        EXPECT_EQ(GetReal("current_day"), c.day) << c.local;
        EXPECT_EQ(GetReal("current_weekday"), c.weekday) << c.local;
        EXPECT_EQ(GetReal("current_hour"), c.hour) << c.local;
        EXPECT_EQ(GetReal("current_minute"), c.minute) << c.local;
        EXPECT_EQ(GetReal("current_second"), c.second) << c.local;
    }
    // Neither the time zone switch nor the fixed clock is part of SavedGlobals, so both are put
    // back here, before TZ.
    g_bLocalTime = true;
    Timing_FreeWallClock();
    // A variable that was not set before is removed again and not left with a value; the second
    // tzset makes the library follow.
    if (oldZone != nullptr) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(GlobalBuiltIns, CurrentTimeIsTheRunnerClockInMilliseconds)
{
    // Timing_Time counts in microseconds, so dividing by 1000 gives the row's unit. The clock
    // keeps running, so the row is only bracketed by two readings and then checked to be a whole
    // number.
    const int64_t before = Timing_Time() / 1000;
    const double row = GetReal("current_time");
    const int64_t after = Timing_Time() / 1000;
    EXPECT_GE(row, double(before));
    EXPECT_LE(row, double(after));
    EXPECT_EQ(row, std::floor(row));
}

// ---------------------------------------------------------------- folders

TEST_F(GlobalBuiltIns, WorkingDirectoryIsFixedOnceFromTheGameFile)
{
    struct Case {
        const char* gameFile;
        const char* folder;
    };
    const Case cases[] = {
        {"/games/racer/game.ios", "/games/racer/"},
        {"C:\\games\\racer\\game.ios", "C:\\games\\racer\\"},
        {"/a\\b/c\\game.ios", "/a\\b/"},   // the last "/" wins over a later "\"
        {"game.ios", ""},                   // the current folder: no "/" of the root added
    };
    for (const Case& c : cases) {
        // Clearing the folder undoes the fixing, so each case starts as if no game file had been
        // named yet.
        QFStrFree(g_pWorkingDirectory);
        g_pWorkingDirectory = nullptr;
        // Drops what was logged so far, so the text taken after the two calls belongs to this case
        // alone.
        errors_.Take();
        SetWorkingDirectory(c.gameFile);
        SetWorkingDirectory("/elsewhere/game.ios");   // too late: the folder is fixed
        EXPECT_EQ(GetText("working_directory"), c.folder) << c.gameFile;
        const std::string logged = errors_.Take();
        // A folder is logged once it is fixed, except for the empty one, where no such line may
        // appear.
        if (c.folder[0] != '\0') EXPECT_NE(logged.find(std::string("####!!!!$$$$$$ pwd - ") + c.folder + "\n"), std::string::npos) << logged;
        else EXPECT_EQ(logged.find("pwd"), std::string::npos) << logged;
    }
}

TEST_F(GlobalBuiltIns, FolderRowsEndInADelimiter)
{
    const std::string save = GetSavePrePend();
    EXPECT_EQ(GetText("game_save_id"), save);
    const std::string program = GetText("program_directory");
    const std::string exe = GetExeName();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    // The program folder must be the beginning of the executable's own path, which ties the row to
    // where the program lies and not to the current folder.
    EXPECT_EQ(exe.compare(0, program.size(), program), 0) << program << " / " << exe;
}

// ---------------------------------------------------------------- input

TEST_F(GlobalBuiltIns, MouseIsReadThroughTheViewsOrInGuiCoordinates)
{
    g_MousePosX[0] = 131;
    // Down the screen the view shows 200 units on 100 pixels, so 51 pixels give 500 + 51 * 2 =
    // 602. The x position is chosen to end on a half: 1046.5 becomes 1047 here, while the rounding
    // of the written rows would give the even 1046.
    g_MousePosY[0] = 51;
    CViewTW& view = room_->m_Views[1];
    view.m_visible = true;
    view.m_portX = 100;
    view.m_portY = 0;
    view.m_portW = 200;
    view.m_portH = 100;
    view.m_viewX = 1000;
    view.m_viewY = 500;
    view.m_viewW = 300;   // 1.5 room units per pixel across, 2 down
    view.m_viewH = 200;
    // The camera is made after the view's port and position are filled in, so it starts from these
    // values. The test destroys it at the end, as the fixture knows nothing of it.
    view.m_cameraId = g_CM->CreateCameraFromView(&view)->GetID();

    CInstance* gui = placed_[0];
    // Marks the first instance as living in GUI space. As self it makes the rows return the raw
    // mouse position even with views on, while placed_[1] without the flag gets room coordinates.
    gui->m_Instflags |= INSTFLAG_UI_SPACE_2;
    struct Case {
        bool views;
        QFObjectBase* self;
        double x, y;
    };
    const Case cases[] = {
        {false, nullptr, 131, 51},
        {true, nullptr, 1047, 602},        // 1000 + 31 * 1.5 = 1046.5, rounded half up
        {true, placed_[1], 1047, 602},
        {true, gui, 131, 51},              // the GUI does not look through views
    };
    for (const Case& c : cases) {
        room_->m_enableViews = c.views;
        // Run after each change of m_enableViews and before the reads, so the mouse rows work with
        // the new setting.
        UpdateViews();
        RValue x = Get("mouse_x", NO_INDEX, nullptr, c.self);
        RValue y = Get("mouse_y", NO_INDEX, nullptr, c.self);
        EXPECT_EQ(x.val, c.x) << c.views;
        EXPECT_EQ(y.val, c.y) << c.views;
    }

    // Outside every port: through the lowest-numbered view all the same.
    room_->m_enableViews = true;
    g_MousePosX[0] = 20;
    // The same scale is carried on beyond the port: 20 lies 80 pixels left of its edge at 100, and
    // 1000 - 80 * 1.5 = 880.
    EXPECT_EQ(GetReal("mouse_x"), 880);
    g_CM->DestroyCamera(view.m_cameraId);
}

TEST_F(GlobalBuiltIns, LastCharIsOneUtf8Character)
{
    struct Case {
        int32_t code;
        const char* text;
    };
    // The first four codes need one, two, three and four bytes in UTF-8. Zero, a negative code and
    // 0x110000, one past the last code point 0x10FFFF, give an empty text and not a malformed one.
    const Case cases[] = {{'A', "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
                          {0, ""}, {-5, ""}, {0x110000, ""}};
    for (const Case& c : cases) {
        IO_LastChar = c.code;
        EXPECT_EQ(GetText("keyboard_lastchar"), c.text) << c.code;
    }
    // A known character is put in first, so the check shows that the number 65 is neither taken as
    // the code of "A" nor turned into text for its first digit; only a string can replace the
    // character.
    IO_LastChar = 'q';
    EXPECT_TRUE(Set("keyboard_lastchar", Real(65)));   // not a string: nothing to take
    EXPECT_EQ(IO_LastChar, 'q');
}

}  // namespace
