// The instance built-in variables through the table, as the compiled code reaches
// them: row ids, what a write leaves for a read, read-only rows, the path record's
// defaults, the references the rows hand out, the depth list, the layer rows and
// the physics rows with their scale conversions and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "draw/sprite.h"
#include "gfx/graphics_device.h"
#include "layers/layer_manager.h"
#include "runner/collision_tree.h"
#include "runner/game_step.h"
#include "runner/global_variables.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/instance_variables.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"
#include "world/path.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

// Stands for a row used without brackets. Get and Set default to it, and the alarm row answers it
// with alarm 0.
constexpr int NO_INDEX = ARRAY_INDEX_NO_INDEX;
// Compared exactly with a case's before value, so -12345 cannot serve as a real first write in the
// tables.
constexpr double NONE = -12345.0;   // a "before" value that means: write nothing first

// A value to write: a real, an int32, an int64, a bool or a text.
struct In {
    // For S the number is unused and given as 0, so a failure message that prints in.number shows
    // 0 for a text case.
    enum Kind { R, I32, I64, B, S } kind;
    double number;
    const char* text = nullptr;
};

// Builds a new RValue on every call, which lets one table entry be written many times although Set
// frees the value it is given. The integer kinds cast from double and so drop any fraction;
// fractions belong in R cases, where the row itself has to do the rounding.
RValue Value(const In& in)
{
    switch (in.kind) {
    case In::I32: return Int32(int32_t(in.number));
    case In::I64: return Int64(int64_t(in.number));
    case In::B: return Bool(in.number != 0.0);
    case In::S: {
        RValue v;
        SetUndefined(&v);
        QFCreateString(&v, in.text);
        return v;
    }
    default: return Real(in.number);
    }
}

// Whether a report holds the text (reports add the place and the call stack).
::testing::AssertionResult Contains(const std::string& report, const std::string& text)
{
    if (report.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" not in the report \"" << report << "\"";
}

// The tests reach a row by name: Row turns the name into an id, and Get and Set pass that id to
// the direct entry points. Much of what the rows read lives in globals (running room, depth list,
// async maps, frame rate), so a test that changes a further global must have it put back in
// TearDown, or the next test starts from the changed value.
class InstanceBuiltIns : public ::testing::Test {
protected:
    // Row finds nothing until INITIALIZE_Variable_BuiltIn has filled the table, so this has to run
    // before any Get or Set. The frame rate is saved because the timer is shared by all tests and
    // the unit conversion test sets it to 50.
    void SetUp() override
    {
        MakeGlobalRoot();
        INITIALIZE_Variable_BuiltIn();
        Object_Init();
        m_savedRate = g_GameTimer.GetFrameRate();
    }

    // Undoes the shared state whether or not the test used it. Room contents go first, then the
    // globals are reset, then the objects are freed, and the object, sprite, path and variable
    // tables are closed last, so an instance that holds a sprite or path index is gone before the
    // table behind it.
    void TearDown() override
    {
        CLayerManager::CleanRoomLayers(&m_room);
        // Each pass unlinks the head before deleting it, so the list moves on to the next layer
        // and keeps no pointer to a freed one. The loop ends when the head is null.
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        // Deleting null does nothing, so tests that made no world need no check. Clearing the
        // pointer keeps the rest of the tear-down from reaching the freed world through the room.
        delete m_room.m_pPhysicsWorld;
        m_room.m_pPhysicsWorld = nullptr;
        Run_Room = nullptr;
        // The array is released by hand before the list is replaced by an empty one, since the
        // assignment drops the pointer. Count and capacity must both start afresh: the depth test
        // expects a count of 0 at first and a capacity of exactly 4 after three entries.
        MemoryManager::Free(g_InstanceChangeDepth.m_pArray);
        g_InstanceChangeDepth = CInstanceChangeDepth{};
        // -1 stands for no map; DeviceAndStepValues reads async_load and expects this value
        // without setting it.
        g_HTTP_AsyncLoad = -1;
        g_EventDataMap = -1;
        g_TWS_DeltaTime = 0.0;
        Graphics::m_MultisampleAvail = 0;
        g_fast_collision_add_all_objects = false;
        g_GameTimer.SetFrameRate(m_savedRate);
        FreeEveryObject();
        FINALIZE_Object_Main();
        FINALIZE_Sprite_Main();
        Path_Quit();
        FINALIZE_Variable_Main();
        Code_Variable_Free();
    }

    // The counter gives every instance of a test its own id: 100000, 100001 and so on. An
    // objectIndex of -1 makes an instance without an object type, enough for rows that look at the
    // instance alone.
    CInstance* Make(int objectIndex = -1) { return new CInstance(0.0f, 0.0f, 100000 + m_nextId++, objectIndex, false); }

    static int Row(const char* name)
    {
        // A misspelt name gives a negative id, which is recorded as a failure that shows the name.
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    // The row's value; ok receives the getter's result.
    static RValue Get(CInstance* inst, const char* name, int index = NO_INDEX, bool* ok = nullptr)
    {
        // Starting from undefined makes a getter that leaves the value alone visible: it shows as
        // VALUE_UNDEFINED, which the physics tests keep apart from the VALUE_UNSET of a missing
        // contact.
        RValue out;
        SetUndefined(&out);
        const bool got = Variable_GetBuiltIn_Direct(inst, Row(name), index, &out);
        // Without ok a false result fails the test. A caller that expects a refusal, or wants to
        // check the result itself, passes ok and takes over that check.
        if (ok != nullptr) *ok = got;
        else EXPECT_TRUE(got) << name;
        return out;
    }
    // Accepts a reference as well as a real and returns its number, so a layer or sprite row can
    // be compared with a plain index. Tests that care about the kind must use Get. For other kinds
    // it returns NAN, which equals nothing, so the caller's comparison fails too.
    static double GetReal(CInstance* inst, const char* name, int index = NO_INDEX)
    {
        RValue out = Get(inst, name, index);
        EXPECT_TRUE(out.Kind() == VALUE_REAL || out.Kind() == VALUE_REF) << name << " kind " << out.Kind();
        return out.Kind() == VALUE_REAL || out.Kind() == VALUE_REF ? REAL_RValue(&out) : NAN;
    }
    // Takes over the value and frees it after the write, so a text made by Value needs no clean-up
    // at the call. The result is the setter's own: false means the row refused.
    static bool Set(CInstance* inst, const char* name, RValue value, int index = NO_INDEX)
    {
        const bool done = Variable_SetBuiltIn_Direct(inst, Row(name), index, &value);
        FREE_RValue(&value);
        return done;
    }
    // Wraps a plain number as a real. Cases about other kinds must build the RValue themselves, or
    // the row would see a real.
    static bool Set(CInstance* inst, const char* name, double value, int index = NO_INDEX)
    {
        return Set(inst, name, Real(value), index);
    }

    // The running room, with a physics world of the given scale when it is positive.
    void EnterRoom(float scale)
    {
        // A scale of 0 gives a running room without a physics world, which is what the layer tests
        // need. With a positive scale, call it once per test: the new world is stored without a
        // look at an earlier one. TearDown deletes it.
        Run_Room = &m_room;
        if (scale > 0.0f) m_room.m_pPhysicsWorld = new CPhysicsWorld(scale, 60);
    }

    static int AddSprite(int width, int height, int xorig, int yorig)
    {
        const int index = Sprite_AddEmpty(nullptr);
        CSprite* sprite = Sprite_Data(index);
        // Four frames, the number image_number is expected to read in SpriteSizesFollowTheScale.
        sprite->i_numb = 4;
        sprite->i_width = width;
        sprite->i_height = height;
        sprite->i_xorig = xorig;
        sprite->i_yorig = yorig;
        // The right and bottom edges are the last pixel inside, so a sprite 16 wide has a box from
        // 0 to 15. The bbox rows read one more than that: at x 10.5 the right edge is 10.5 + 15 +
        // 1 = 26.5.
        sprite->i_bbox = {0.0f, 0.0f, float(width - 1), float(height - 1)};
        return index;
    }

    CRoom m_room;
    int32_t m_nextId = 0;
    double m_savedRate = 0.0;
    ErrorCapture m_errors;
};

// ---------------------------------------------------------------- the rows

struct RowInfo {
    const char* name;
    // Must match the table's f_canset. ReadOnlyRowsRefuseWrites also uses it to pick its rows, so
    // a row marked true here is skipped there.
    bool settable;
};

// Every instance row in registration order: the row ids are the positions.
const RowInfo kRows[] = {
    {"x", true}, {"y", true}, {"xprevious", true}, {"yprevious", true}, {"xstart", true}, {"ystart", true},
    {"hspeed", true}, {"vspeed", true}, {"direction", true}, {"speed", true}, {"friction", true},
    {"gravity", true}, {"gravity_direction", true}, {"in_collision_tree", false}, {"object_index", false},
    {"id", false}, {"alarm", true}, {"solid", true}, {"visible", true}, {"managed", false},
    {"collision_space", false}, {"persistent", true}, {"depth", true}, {"bbox_left", false},
    {"bbox_right", false}, {"bbox_top", false}, {"bbox_bottom", false}, {"sprite_index", true},
    {"image_index", true}, {"image_single", true}, {"image_number", false}, {"sprite_width", false},
    {"sprite_height", false}, {"sprite_xoffset", false}, {"sprite_yoffset", false}, {"image_xscale", true},
    {"image_yscale", true}, {"image_angle", true}, {"image_alpha", true}, {"image_blend", true},
    {"image_speed", true}, {"mask_index", true}, {"path_index", false}, {"path_position", true},
    {"path_positionprevious", true}, {"path_speed", true}, {"path_scale", true}, {"path_orientation", true},
    {"path_endaction", true}, {"timeline_index", true}, {"timeline_position", true}, {"timeline_speed", true},
    {"timeline_running", true}, {"timeline_loop", true}, {"async_load", false}, {"event_data", false},
    {"phy_rotation", true}, {"phy_position_x", true}, {"phy_position_y", true}, {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true}, {"phy_speed_x", true},
    {"phy_speed_y", true}, {"phy_angular_damping", true}, {"phy_linear_damping", true}, {"phy_bullet", true},
    {"phy_fixed_rotation", true}, {"phy_active", true}, {"phy_mass", false}, {"phy_inertia", false},
    {"phy_com_x", false}, {"phy_com_y", false}, {"phy_speed", false}, {"phy_dynamic", false},
    {"phy_kinematic", false}, {"phy_sleeping", false}, {"phy_position_xprevious", false},
    {"phy_position_yprevious", false}, {"phy_collision_points", false}, {"phy_collision_x", false},
    {"phy_collision_y", false}, {"phy_col_normal_x", false}, {"phy_col_normal_y", false}, {"display_aa", false},
    {"delta_time", false}, {"webgl_enabled", false}, {"layer", true}, {"on_ui_layer", false},
    {"in_sequence", false}, {"sequence_instance", false}, {"drawn_by_sequence", true},
};

// Ids are positions, so x is 0, y is 1 and alarm is 16. A row inserted in the middle shifts all
// later ids, and whatever refers to rows by number shifts with them.
TEST_F(InstanceBuiltIns, RowsTakeTheFirstIdsInOrder)
{
    const int count = int(std::size(kRows));
    // The global variables start right after the last instance row. The loop below looks up names
    // from this list alone, so a row added to the table but not here shows up in this count.
    EXPECT_EQ(g_nStartGlobalVariables, count);
    for (int id = 0; id < count; ++id) {
        EXPECT_EQ(Variable_BuiltIn_Find(kRows[id].name), id) << kRows[id].name;
        EXPECT_EQ(builtin_variables[id].f_canset, kRows[id].settable) << kRows[id].name;
        EXPECT_NE(builtin_variables[id].f_getroutine, nullptr) << kRows[id].name;
    }
}

TEST_F(InstanceBuiltIns, ReadOnlyRowsRefuseWrites)
{
    CInstance* inst = Make();
    for (const RowInfo& row : kRows) {
        if (row.settable) continue;
        // Starts as true so that a write which neither returns nor refuses cannot pass: if neither
        // call below assigns the result, EXPECT_FALSE fails. The first call is made for its
        // report, the second for its result.
        bool done = true;
        const std::string report = m_errors.During([&] { done = Set(inst, row.name, 1.0); });
        // Where the report returns (errors suppressed), the write is refused.
        ErrorCapture::Suppressed([&] { done = Set(inst, row.name, 1.0); });
        EXPECT_FALSE(done) << row.name;
        // The line break after the name closes the match. Without it a report about phy_speed_x
        // would also satisfy the check for phy_speed.
        EXPECT_TRUE(Contains(report, std::string("unable to set built in variable ") + row.name + "\n")) << row.name;
    }
}

// ---------------------------------------------------------------- read after write

struct WriteCase {
    const char* name;
    double before;                                // written first unless NONE
    In in;
    double read;
    // Comes last with a default so that rows without an index can leave it out; in this table the
    // alarm cases fill it in.
    int index = NO_INDEX;
};

TEST_F(InstanceBuiltIns, ReadAfterWrite)
{
    // 0.1 has no exact binary form, and the float nearest to it differs from the double. Reading
    // back the widened float, not 0.1, shows that the row stores a float.
    const float tenth = 0.1f;
    // Directions wrap into one turn: -90 + 360 = 270 and 450 - 360 = 90. The flags follow three
    // rules. Solid rounds and tests for non-zero, so 0.5 becomes 0 and is off, while -2 is on.
    // Timeline_running rounds and tests for above 0, so 1.5 becomes 2 and is on, while -3 is off.
    // Drawn_by_sequence does not round and compares with 0.5. Where a flag case has a first value,
    // it is the opposite of the expected read, so a write that does nothing fails.
    const WriteCase cases[] = {
        // Stored as floats, whatever the kind written.
        {"x", NONE, {In::R, 12.25}, 12.25},
        {"x", NONE, {In::R, 0.1}, double(tenth)},
        {"y", NONE, {In::I64, -3}, -3},
        {"xprevious", NONE, {In::I32, 7}, 7},
        {"yprevious", NONE, {In::S, 0, "2.5"}, 2.5},
        {"xstart", NONE, {In::B, 1}, 1},
        {"ystart", NONE, {In::R, -8.5}, -8.5},
        {"hspeed", NONE, {In::R, 3}, 3},
        {"vspeed", NONE, {In::R, -4}, -4},
        {"direction", NONE, {In::R, -90}, 270},
        {"direction", NONE, {In::R, 450}, 90},
        {"speed", NONE, {In::R, 2}, 2},
        {"friction", NONE, {In::R, 0.5}, 0.5},
        {"gravity", NONE, {In::R, 0.25}, 0.25},
        {"gravity_direction", NONE, {In::R, 90}, 90},
        {"depth", NONE, {In::I32, -100}, -100},
        {"depth", NONE, {In::R, 10.5}, 10.5},
        {"image_index", NONE, {In::R, 2.5}, 2.5},
        {"image_single", NONE, {In::R, 3}, 3},
        {"image_xscale", NONE, {In::R, 2}, 2},
        {"image_yscale", NONE, {In::R, -1}, -1},
        {"image_angle", NONE, {In::R, 45}, 45},
        {"image_alpha", NONE, {In::R, 0.5}, 0.5},
        {"image_blend", NONE, {In::R, 255}, 255},
        {"image_blend", NONE, {In::R, -1}, 4294967295.0},   // negative numbers wrap as 32 bits
        {"image_speed", NONE, {In::R, 0.25}, 0.25},
        {"path_position", NONE, {In::R, 0.5}, 0.5},
        {"path_position", NONE, {In::R, 1.5}, 1},             // clamped to the path
        {"path_positionprevious", NONE, {In::R, -1}, 0},
        {"path_speed", NONE, {In::R, 4}, 4},
        {"path_scale", NONE, {In::R, 2}, 2},
        {"path_orientation", NONE, {In::R, 90}, 90},
        {"timeline_position", NONE, {In::R, 2.5}, 2.5},
        {"timeline_speed", NONE, {In::R, 0.5}, 0.5},
        // Integer fields: nearest, halves to even.
        {"alarm", NONE, {In::R, 2.5}, 2, 3},
        {"alarm", NONE, {In::R, 3.5}, 4, 3},
        {"alarm", NONE, {In::R, -2.5}, -2, 11},
        {"alarm", NONE, {In::S, 0, "7"}, 7, 0},
        {"path_endaction", NONE, {In::R, 2.5}, 2},
        {"path_endaction", NONE, {In::R, 3.5}, 4},
        {"timeline_index", NONE, {In::R, 1.5}, 2},
        {"timeline_index", NONE, {In::R, 0.5}, 0},
        // Flags: non-zero after rounding, or above 0 after rounding.
        {"solid", 1, {In::R, 0.5}, 0},
        {"solid", 0, {In::R, 1.5}, 1},
        {"solid", 0, {In::R, -2}, 1},
        {"visible", 1, {In::R, 0.4}, 0},
        {"visible", 0, {In::R, 0.6}, 1},
        {"visible", 0, {In::B, 1}, 1},
        {"persistent", 1, {In::R, -0.5}, 0},
        {"persistent", 0, {In::R, -0.6}, 1},
        {"timeline_running", 1, {In::R, 0.5}, 0},
        {"timeline_running", 0, {In::R, 1.5}, 1},
        {"timeline_running", 1, {In::R, -3}, 0},
        {"timeline_loop", 0, {In::I32, 2}, 1},
        {"timeline_loop", 1, {In::R, 0.4}, 0},
        // A boolean: reals above 0.5.
        {"drawn_by_sequence", 1, {In::R, 0.5}, 0},
        {"drawn_by_sequence", 0, {In::R, 0.6}, 1},
        {"drawn_by_sequence", 1, {In::B, 0}, 0},
    };
    for (const WriteCase& c : cases) {
        // A new instance for every case keeps one write from colouring the next, such as speed and
        // direction, which describe the same motion as hspeed and vspeed.
        CInstance* inst = Make();
        if (c.before != NONE) {
            ASSERT_TRUE(Set(inst, c.name, c.before, c.index)) << c.name;
        }
        EXPECT_TRUE(Set(inst, c.name, Value(c.in), c.index)) << c.name << " " << c.in.number;
        // The comparison is exact, so a new case for a float row needs a number a float holds
        // exactly, like 12.25 or 0.5, or an expected value that went through float like the one
        // for 0.1.
        EXPECT_EQ(GetReal(inst, c.name, c.index), c.read) << c.name << " " << c.in.number;
    }
    // None of the writes above may raise a report, including those that convert a text or clamp a
    // path position.
    EXPECT_EQ(m_errors.Take(), "");
}

TEST_F(InstanceBuiltIns, AlarmIndexOutsideTheTwelveMeansAlarmZero)
{
    CInstance* inst = Make();
    // Alarms 0 and 11 get different values so that the two possible treatments of a bad index can
    // be told apart: falling back to the first reads 40, while clamping to the last would read 5
    // for index 12.
    inst->SetTimer(0, 40);
    inst->SetTimer(11, 5);
    EXPECT_EQ(GetReal(inst, "alarm", 12), 40);
    EXPECT_EQ(GetReal(inst, "alarm", -1), 40);
    EXPECT_EQ(GetReal(inst, "alarm", NO_INDEX), 40);
    EXPECT_EQ(GetReal(inst, "alarm", 11), 5);
    EXPECT_TRUE(Set(inst, "alarm", 9.0, 12));
    // The write to index 12 has to land in alarm 0 as well, so that reads and writes of a bad
    // index agree, and alarm 11 must keep its 5.
    EXPECT_EQ(inst->GetTimer(0), 9);
    EXPECT_EQ(inst->GetTimer(11), 5);
}

// ---------------------------------------------------------------- path record

TEST_F(InstanceBuiltIns, PathRowsWithoutARecordGiveTheirDefaults)
{
    struct Default {
        const char* name;
        double read;
    };
    // These are the answers while pPath is null. They have to come from the getters themselves,
    // since there is no record to read.
    const Default defaults[] = {
        {"path_index", -1},       {"path_position", 0},      {"path_positionprevious", 0}, {"path_speed", 0},
        {"path_orientation", 0},  {"path_scale", 1},         {"path_endaction", 0},        {"timeline_index", -1},
        {"timeline_position", -1}, {"timeline_speed", -1},
    };
    CInstance* inst = Make();
    for (const Default& d : defaults) EXPECT_EQ(GetReal(inst, d.name), d.read) << d.name;
    EXPECT_EQ(inst->pPath, nullptr);   // reading makes no record

    // A write makes the record, whose own values then show.
    ASSERT_TRUE(Set(inst, "path_speed", 3.0));
    ASSERT_NE(inst->pPath, nullptr);
    // The defaults differ from a new record's values: once path_speed is written, path_scale goes
    // from 1 to 0, timeline_position from -1 to 0 and timeline_speed from -1 to 1, although none
    // of the three was written. A change to the getters' defaults or to the record's initial
    // values must keep both lists in step.
    const Default recorded[] = {
        {"path_index", -1},     {"path_speed", 3},      {"path_scale", 0},        {"timeline_index", -1},
        {"timeline_position", 0}, {"timeline_speed", 1},
    };
    for (const Default& d : recorded) EXPECT_EQ(GetReal(inst, d.name), d.read) << d.name;
}

// ---------------------------------------------------------------- references

TEST_F(InstanceBuiltIns, ReferencesCarryTheirTypeIds)
{
    const int object = Object_Add();
    const int sprite = AddSprite(8, 8, 0, 0);
    // A second sprite gives mask_index its own number. Both rows carry the same type id, so with
    // one shared sprite a mix-up of the two would go unnoticed.
    const int mask = AddSprite(4, 4, 0, 0);
    CInstance* inst = Make(object);
    inst->SetSpriteIndex(sprite);
    inst->Set_MaskIndex(mask);
    // Must come before the next line: a new instance has a null pPath, and setting the path index
    // makes the record that the timeline index is then stored in.
    inst->SetPathIndex(6);
    inst->pPath->i_timelineindex = 2;
    g_HTTP_AsyncLoad = 5;
    g_EventDataMap = 9;
    // The layer row needs a running room to find its layer in; without one it reads -1.
    EnterRoom(0.0f);
    CLayer* layer = CLayerManager::AddLayer(&m_room, 0, nullptr);
    CLayerManager::AddInstanceToLayer(&m_room, layer, inst, 0);

    struct RefCase {
        const char* name;
        int32_t type;
        int32_t index;
    };
    const RefCase cases[] = {
        {"object_index", 0x01000000, object}, {"id", 0x04000001, inst->i_id},
        {"sprite_index", 0x01000001, sprite}, {"mask_index", 0x01000001, mask},
        {"path_index", 0x01000004, 6},        {"timeline_index", 0x01000007, 2},
        {"async_load", 0x02000002, 5},        {"event_data", 0x02000002, 9},
        {"layer", 0x08000006, layer->m_id},
    };
    for (const RefCase& c : cases) {
        // Uses Get and not GetReal, because GetReal turns a reference into its number and would
        // hide both the kind and the type id.
        const RValue v = Get(inst, c.name);
        EXPECT_EQ(v.Kind(), uint32_t(VALUE_REF)) << c.name;
        EXPECT_EQ(RefType(v), c.type) << c.name;
        EXPECT_EQ(RefIndex(v), c.index) << c.name;
    }

    // Something made to look like an object, not an instance of one, has no id.
    inst->m_class = "Object";
    // The class name decides here: the instance still has its id number, yet the row gives a plain
    // real -1 instead of a reference.
    const RValue id = Get(inst, "id");
    EXPECT_EQ(id.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(id.val, -1.0);
}

TEST_F(InstanceBuiltIns, SpriteAndMaskTakeReferencesNumbersAndMinusOne)
{
    const int first = AddSprite(8, 8, 0, 0);
    const int second = AddSprite(8, 8, 0, 0);
    CInstance* inst = Make();
    for (const char* name : {"sprite_index", "mask_index"}) {
        // An instance without a sprite takes back what it reads (a sprite reference to -1).
        const RValue none = Get(inst, name);
        EXPECT_EQ(m_errors.During([&] { Set(inst, name, none); }), "") << name;
        EXPECT_EQ(GetReal(inst, name), -1) << name;
        // The second sprite is written as a reference and then the first as an int32, so each
        // write has to change the value to pass.
        EXPECT_TRUE(Set(inst, name, MakeRef(0x01000001, second))) << name;
        EXPECT_EQ(GetReal(inst, name), second) << name;
        EXPECT_TRUE(Set(inst, name, Int32(first))) << name;
        EXPECT_EQ(GetReal(inst, name), first) << name;
        // -1 (no sprite; the sprite is the mask) is not a bad reference.
        EXPECT_EQ(m_errors.During([&] { Set(inst, name, -1.0); }), "") << name;
        EXPECT_EQ(GetReal(inst, name), -1) << name;
    }
    // Two sprites exist, so the 2 in the report is their number, not the highest index, which is
    // one lower.
    const std::string report = m_errors.During([&] { Set(inst, "sprite_index", 7.0); });
    EXPECT_TRUE(Contains(report, "argument 1 invalid reference to (sprite) - requested 7 max is 2"));
    // Index 0 is within range for the two sprites, so the type is what gets this reference
    // refused.
    const std::string wrongType = m_errors.During([&] { Set(inst, "mask_index", MakeRef(0x01000004, 0)); });
    EXPECT_TRUE(Contains(wrongType, "argument 1 incorrect type (path) expecting a sprite"));
}

// ---------------------------------------------------------------- sprite and image

TEST_F(InstanceBuiltIns, SpriteSizesFollowTheScale)
{
    const int sprite = AddSprite(16, 8, 4, 2);
    CInstance* inst = Make();
    // With no sprite to measure, the rows give 0 without an error, and GetReal also checks that
    // the value is still a number.
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
        EXPECT_EQ(GetReal(inst, name), 0) << name << " without a sprite";
    inst->SetSpriteIndex(sprite);
    // A negative scale carries its sign into the size and the offset: 16 × 2 = 32 and 8 × -0.5 =
    // -4 for the size, 4 × 2 = 8 and 2 × -0.5 = -1 for the offset. The frame count does not depend
    // on the scale.
    inst->SetImageScaleX(2.0f);
    inst->SetImageScaleY(-0.5f);
    EXPECT_EQ(GetReal(inst, "sprite_width"), 32);
    EXPECT_EQ(GetReal(inst, "sprite_height"), -4);
    EXPECT_EQ(GetReal(inst, "sprite_xoffset"), 8);
    EXPECT_EQ(GetReal(inst, "sprite_yoffset"), -1);
    EXPECT_EQ(GetReal(inst, "image_number"), 4);
}

TEST_F(InstanceBuiltIns, ImageSingleAndImageIndex)
{
    CInstance* inst = Make();
    // A leftover part of a frame step, set so that the write below has something to clear.
    inst->i_imageadvance = 0.75f;
    ASSERT_TRUE(Set(inst, "image_single", 3.0));
    EXPECT_EQ(inst->i_imageindex, 3.0f);
    EXPECT_EQ(inst->i_imagespeed, 0.0f);
    EXPECT_EQ(inst->i_imageadvance, 0.0f);
    EXPECT_EQ(GetReal(inst, "image_single"), 3);

    // Writing -1 lets the animation run again at speed 1 from the frame it stopped on. The read
    // goes with the speed: the row gave 3 while the speed was 0 and gives -1 now, even though the
    // frame is still 3.
    ASSERT_TRUE(Set(inst, "image_single", -1.0));
    EXPECT_EQ(inst->i_imagespeed, 1.0f);
    EXPECT_EQ(inst->i_imageindex, 3.0f);   // the frame stays
    EXPECT_EQ(GetReal(inst, "image_single"), -1);

    // A write to image_index also has to drop the partly finished step, or the new frame would
    // inherit half of the old one's progress.
    inst->i_imageadvance = 0.5f;
    ASSERT_TRUE(Set(inst, "image_index", 1.25));
    EXPECT_EQ(inst->i_imageindex, 1.25f);
    EXPECT_EQ(inst->i_imageadvance, 0.0f);
}

TEST_F(InstanceBuiltIns, AlphaAndBlendKeepTheUntransformedFlag)
{
    struct Case {
        const char* name;
        double value;
        bool untransformed;
    };
    // All cases run on one instance in this order. The flag needs both full alpha and white blend,
    // so alpha has to be back at 1 before the blend cases, or the last one could not read true.
    const Case cases[] = {
        {"image_alpha", 1, true}, {"image_alpha", 0.5, false}, {"image_alpha", 1, true},
        {"image_blend", 0xFF, false}, {"image_blend", 0xFFFFFF, true},
    };
    CInstance* inst = Make();
    // Cleared by hand so that the first case, alpha 1, has to set the flag and cannot pass merely
    // by leaving it alone.
    inst->m_Instflags &= ~uint32_t(INSTFLAG_UNTRANSFORMED);
    for (const Case& c : cases) {
        ASSERT_TRUE(Set(inst, c.name, c.value));
        EXPECT_EQ((inst->m_Instflags & INSTFLAG_UNTRANSFORMED) != 0, c.untransformed) << c.name << " " << c.value;
    }
    // A scaled instance is transformed whatever its alpha.
    inst->SetImageScaleX(2.0f);
    ASSERT_TRUE(Set(inst, "image_alpha", 1.0));
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_UNTRANSFORMED, 0u);
}

TEST_F(InstanceBuiltIns, BoundingBoxIsRecomputedWhenRead)
{
    const int sprite = AddSprite(16, 16, 0, 0);
    CInstance* inst = Make();
    inst->SetSpriteIndex(sprite);
    inst->SetPosition(10.5f, 20.0f);
    // Moving the instance marks the box as stale without computing it. The first bbox read then
    // does the work and clears the mark, and the other three edges come from that result.
    ASSERT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(GetReal(inst, "bbox_left"), 10.5);
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(GetReal(inst, "bbox_right"), 26.5);
    EXPECT_EQ(GetReal(inst, "bbox_top"), 20);
    EXPECT_EQ(GetReal(inst, "bbox_bottom"), 36);
    // A write to x through the table must mark the box stale just as SetPosition does. Otherwise
    // this read would still give 26.5 instead of 0 + 16.
    ASSERT_TRUE(Set(inst, "x", 0.0));
    EXPECT_EQ(GetReal(inst, "bbox_right"), 16);
}

// ---------------------------------------------------------------- flags

TEST_F(InstanceBuiltIns, SolidEntersOrLeavesTheCollisionStructure)
{
    struct Case {
        // Added to OBJECT_FLAG_COLLISION_ENABLED, which every case has, so the cases differ just
        // in the reason to stay in the tree.
        uint32_t typeFlags;
        bool addAll;
        bool staysInTree;
    };
    // Once solid is off, an instance needs some other reason to remain: either of the two type
    // flags or the global switch is enough by itself. With none of them it has to leave the tree.
    const Case cases[] = {
        {0, false, false},
        {OBJECT_FLAG_IN_COLLISION, false, true},
        {OBJECT_FLAG_COLLISION_ON_DEMAND, false, true},
        {0, true, true},
    };
    for (const Case& c : cases) {
        const int object = Object_Add();
        g_ObjectHash->FindObject(object)->m_Flags = c.typeFlags | OBJECT_FLAG_COLLISION_ENABLED;
        g_fast_collision_add_all_objects = c.addAll;
        CInstance* inst = Make(object);
        // Puts the instance into the tree first, so that leaving it can be observed. The dirty
        // mark is then cleared so that the check after the write shows that setting solid marked
        // the box again.
        CollisionUpdate(inst, inst->i_bbox);
        inst->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);

        ASSERT_TRUE(Set(inst, "solid", 1.0));
        EXPECT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
        EXPECT_FALSE(inst->m_dirtyLink.Empty());   // waiting for the tree's refresh
        ASSERT_TRUE(Set(inst, "solid", 0.0));
        EXPECT_EQ(GetReal(inst, "solid"), 0);
        EXPECT_EQ(GetReal(inst, "in_collision_tree"), c.staysInTree ? 1 : 0) << c.typeFlags << " " << c.addAll;
        // Takes the instance out before the next case, including the ones that stayed in, so no
        // earlier instance is left in the tree.
        CollisionRemove(inst);
    }
}

TEST_F(InstanceBuiltIns, FlagRowsReadTheFlagsWord)
{
    struct Case {
        const char* name;
        uint32_t flags;
        double read;
    };
    // With both space bits set, collision_space reads 2, not 3: the bits are not added up, and the
    // second space wins over the first.
    const Case cases[] = {
        {"managed", INSTFLAG_MANAGED, 1},
        {"managed", 0, 0},
        {"in_sequence", INSTFLAG_IN_SEQUENCE, 1},
        {"in_collision_tree", INSTFLAG_IN_COLLISION_TREE, 1},
        {"collision_space", 0, 0},
        {"collision_space", INSTFLAG_UI_SPACE_1, 1},
        {"collision_space", INSTFLAG_UI_SPACE_2, 2},
        {"collision_space", INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2, 2},
        {"timeline_running", INSTFLAG_TIMELINE_RUNNING, 1},
        {"drawn_by_sequence", 0, 0},
    };
    for (const Case& c : cases) {
        CInstance* inst = Make();
        // Replaces the whole word instead of adding bits, so flags that the constructor sets
        // cannot affect the result.
        inst->m_Instflags = c.flags;
        EXPECT_EQ(GetReal(inst, c.name), c.read) << c.name << " " << c.flags;
    }
}

// ---------------------------------------------------------------- depth

TEST_F(InstanceBuiltIns, DepthChangesListTheInstanceOnce)
{
    std::vector<CInstance*> insts;
    for (int i = 0; i < 3; ++i) insts.push_back(Make());

    // Writing the depth an instance already has must not list it, since the list stands for depths
    // that changed.
    ASSERT_TRUE(Set(insts[0], "depth", 0.0));   // its depth already
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 0);

    // Two changes to one instance make one entry. The list holds the instance and not the depth,
    // so whoever goes through it later finds the last value, -5.
    ASSERT_TRUE(Set(insts[0], "depth", 5.0));
    ASSERT_TRUE(Set(insts[0], "depth", -5.0));
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 1);
    EXPECT_EQ(GetReal(insts[0], "depth"), -5);

    ASSERT_TRUE(Set(insts[1], "depth", 1.0));
    ASSERT_TRUE(Set(insts[2], "depth", 2.0));
    ASSERT_EQ(g_InstanceChangeDepth.m_Count, 3);
    EXPECT_EQ(g_InstanceChangeDepth.m_Capacity, 4);   // doubled from 1 to 2 to 4
    // Entries keep the order of each instance's first change, and the growth of the array must
    // carry the earlier ones over.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_InstanceChangeDepth.m_pArray[i], insts[size_t(i)]);
}

TEST_F(InstanceBuiltIns, DepthOnAUILayerIsReportedAndSetAllTheSame)
{
    CInstance* inst = Make();
    // The space bit by itself makes the instance count as being on a UI layer; neither a layer nor
    // a room is set up here.
    inst->m_Instflags |= INSTFLAG_UI_SPACE_1;
    const std::string report = m_errors.During([&] { Set(inst, "depth", 40.0); });
    EXPECT_TRUE(Contains(report, "Can't set depth on instance on ui layers"));
    EXPECT_EQ(inst->i_depth, 40.0f);
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 1);
}

// ---------------------------------------------------------------- layers and sequences

TEST_F(InstanceBuiltIns, LayerRows)
{
    CInstance* inst = Make();
    EXPECT_EQ(GetReal(inst, "layer"), -1);   // no room

    EnterRoom(0.0f);
    CLayer* plain = CLayerManager::AddLayer(&m_room, 10, nullptr);
    CLayer* ui = CLayerManager::AddLayer(&m_room, 11, nullptr, LAYER_TYPE_UI);
    CLayer* flex = CLayerManager::AddLayer(&m_room, 12, nullptr, LAYER_TYPE_UI_FLEX);
    // Kept as doubles so that they fit In's number and compare directly with what GetReal returns.
    const double plainId = plain->m_id, uiId = ui->m_id, flexId = flex->m_id;
    // Counts the instance elements by walking the layer's own list. This checks what the layers
    // hold, independently of the id stored in the instance.
    const auto instancesOn = [](const CLayer* layer) {
        size_t n = 0;
        for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            n += e->m_type == eLayerElementType_Instance ? 1u : 0u;
        return n;
    };

    struct Move {
        In to;
        double layer;
        double onUI;
        CLayer* holder;
    };
    // The moves run on one instance, each starting from where the last one left it. So every step
    // checks that the old layer let go as well as that the new one holds it, and the last step
    // shows that an instance without a layer can come back.
    const Move moves[] = {
        {{In::R, plainId}, plainId, 0, plain},
        {{In::R, uiId}, uiId, 1, ui},
        {{In::I32, flexId}, flexId, 1, flex},
        {{In::R, 9999}, -1, 0, nullptr},   // no such layer: off every layer
        {{In::R, plainId}, plainId, 0, plain},
    };
    for (const Move& m : moves) {
        RValue to = Value(m.to);
        ASSERT_TRUE(Set(inst, "layer", to)) << m.to.number;
        // The written number is kept even when no such layer exists: after 9999 the field holds
        // 9999, while the row, which looks the layer up, reads -1.
        EXPECT_EQ(inst->m_nLayerID, int32_t(m.to.number));
        EXPECT_EQ(GetReal(inst, "layer"), m.layer) << m.to.number;
        EXPECT_EQ(GetReal(inst, "on_ui_layer"), m.onUI) << m.to.number;
        for (CLayer* layer : {plain, ui, flex}) {
            const size_t held = layer == m.holder ? 1u : 0u;
            EXPECT_EQ(instancesOn(layer), held) << m.to.number << " layer " << layer->m_id;
        }
    }
    // A layer can also be given as a reference, with the same type id that a read of the row
    // returns.
    ASSERT_TRUE(Set(inst, "layer", MakeRef(0x08000006, ui->m_id)));
    EXPECT_EQ(GetReal(inst, "layer"), uiId);

    // A layer scripts no longer see, or one the room lost.
    ui->m_flags |= 1;
    // The instance is still on this layer; the read is -1 because the getter checks the layer's
    // flag as well as the id.
    EXPECT_EQ(GetReal(inst, "layer"), -1);
    Run_Room = nullptr;
    EXPECT_EQ(GetReal(inst, "layer"), -1);
    EXPECT_EQ(GetReal(inst, "on_ui_layer"), 0);
}

TEST_F(InstanceBuiltIns, SequenceInstanceIsTheOwnerOrUndefined)
{
    CInstance* inst = Make();
    // Without an owner the row gives undefined, not -1 or a null object.
    EXPECT_EQ(Get(inst, "sequence_instance").Kind(), uint32_t(VALUE_UNDEFINED));
    QFObjectBase* owner = NewStruct();
    inst->m_pSequenceInstance = owner;
    const RValue v = Get(inst, "sequence_instance");
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_OBJECT));
    // Compares pointers: the script gets the owner itself, so changes made through it reach the
    // same struct.
    EXPECT_EQ(v.pObj, owner);
}

TEST_F(InstanceBuiltIns, DeviceAndStepValues)
{
    CInstance* inst = Make();
    Graphics::m_MultisampleAvail = 14;
    // A float cannot hold this number exactly, so the equal read below also shows that delta_time
    // keeps double precision.
    g_TWS_DeltaTime = 16666.666;
    EXPECT_EQ(GetReal(inst, "display_aa"), 14);
    EXPECT_EQ(GetReal(inst, "delta_time"), 16666.666);
    EXPECT_EQ(GetReal(inst, "webgl_enabled"), 1);
    EXPECT_EQ(GetReal(inst, "async_load"), -1);
}

// ---------------------------------------------------------------- physics

const char* const kRoomUnitSetters[] = {"phy_position_x", "phy_position_y", "phy_linear_velocity_x",
                                        "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y"};
// These go straight to the body and need no scale, so they work with a body even when no room is
// running.
const char* const kBodySetters[] = {"phy_rotation", "phy_angular_velocity", "phy_angular_damping",
                                    "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active"};
// These are converted with the scale of the running room's world, so without a room or a world
// they give undefined, even when the instance has a body.
const char* const kRoomUnitGetters[] = {"phy_position_x", "phy_position_y", "phy_linear_velocity_x",
                                        "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_com_x",
                                        "phy_com_y", "phy_speed", "phy_position_xprevious",
                                        "phy_position_yprevious"};
const char* const kBodyGetters[] = {"phy_rotation", "phy_angular_velocity", "phy_angular_damping",
                                    "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active",
                                    "phy_mass", "phy_inertia", "phy_dynamic", "phy_kinematic", "phy_sleeping"};
// The object name must match the one given with SetName in the test below, since the report is
// searched for this whole text.
const std::string kNoBody =
    "Can not set the physics property for object \"obj_ball\", as physics have not been enabled for this object.";
const std::string kNoWorld = "Can not set any physics properties as physics has not been in this room.";

TEST_F(InstanceBuiltIns, PhysicsWithoutRoomWorldOrBody)
{
    const int object = Object_Add();
    g_ObjectHash->FindObject(object)->SetName("obj_ball");
    CInstance* inst = Make(object);

    enum class Setup { NoRoom, NoWorld, NoBody, BodyNoRoom };
    struct Case {
        Setup setup;
        bool roomUnitsRead;                       // the room-unit getters give a value
        bool bodyRead;                            // the body getters give a value
        std::string roomUnitReport;               // "" with a true result, else the report with false
        std::string bodyReport;
    };
    // With no room the room-unit setters succeed quietly. With a room but no world they report the
    // missing world, even though the body is missing too, so the world is checked before the body.
    // The body setters look at the body alone and give the same report in the first three cases.
    const Case cases[] = {
        {Setup::NoRoom, false, false, "", kNoBody},
        {Setup::NoWorld, false, false, kNoWorld, kNoBody},
        {Setup::NoBody, false, false, kNoBody, kNoBody},
        {Setup::BodyNoRoom, false, true, "", ""},
    };
    // Declared outside the loop because the last case's body lives in it until the end of the
    // test.
    CPhysicsWorld elsewhere(0.1f, 60);            // a body's world that is not the room's
    for (const Case& c : cases) {
        const int setup = int(c.setup);
        Run_Room = c.setup == Setup::NoRoom || c.setup == Setup::BodyNoRoom ? nullptr : &m_room;
        // Clears away what the previous case left, world and body, before this case sets up its
        // own; on the first pass both pointers are null and the deletes do nothing.
        delete m_room.m_pPhysicsWorld;
        m_room.m_pPhysicsWorld = c.setup == Setup::NoBody ? new CPhysicsWorld(0.1f, 60) : nullptr;
        delete inst->m_pPhysicsObject;
        b2BodyDef def;
        def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
        inst->m_pPhysicsObject = c.setup == Setup::BodyNoRoom
                                     ? new CPhysicsObject(&elsewhere, elsewhere.GetWorld()->CreateBody(&def))
                                     : nullptr;

        for (const char* name : kRoomUnitGetters)
            EXPECT_EQ(Get(inst, name).Kind(), uint32_t(c.roomUnitsRead ? VALUE_REAL : VALUE_UNDEFINED))
                << name << " setup " << setup;
        for (const char* name : kBodyGetters)
            EXPECT_EQ(Get(inst, name).Kind(), uint32_t(c.bodyRead ? VALUE_REAL : VALUE_UNDEFINED))
                << name << " setup " << setup;
        // The contact rows need the room's world only; no contact leaves the value unset.
        const bool world = c.setup == Setup::NoBody;
        // Starts as false so that the getter has to report success. Unlike the setters, these rows
        // count a missing world as a good read with an undefined value.
        bool ok = false;
        EXPECT_EQ(Get(inst, "phy_collision_points", NO_INDEX, &ok).Kind(),
                  uint32_t(world ? VALUE_REAL : VALUE_UNDEFINED)) << setup;
        EXPECT_TRUE(ok);
        EXPECT_EQ(Get(inst, "phy_collision_x", 0, &ok).Kind(), uint32_t(world ? VALUE_UNSET : VALUE_UNDEFINED))
            << setup;
        EXPECT_TRUE(ok);

        for (const char* name : kRoomUnitSetters) {
            // Starts as false, so a write cut short by its report counts as refused, the same as
            // one that returns false.
            bool done = false;
            const std::string report = m_errors.During([&] { done = Set(inst, name, 3.0); });
            EXPECT_EQ(done, c.roomUnitReport.empty()) << name << " setup " << setup;
            if (c.roomUnitReport.empty()) EXPECT_EQ(report, "") << name << " setup " << setup;
            else EXPECT_TRUE(Contains(report, c.roomUnitReport)) << name << " setup " << setup;
        }
        for (const char* name : kBodySetters) {
            bool done = false;
            const std::string report = m_errors.During([&] { done = Set(inst, name, 3.0); });
            EXPECT_EQ(done, c.bodyReport.empty()) << name << " setup " << setup;
            if (c.bodyReport.empty()) EXPECT_EQ(report, "") << name << " setup " << setup;
            else EXPECT_TRUE(Contains(report, c.bodyReport)) << name << " setup " << setup;
        }
        // Without a room the room-unit setters change nothing, even with a body.
        if (const CPhysicsObject* body = inst->m_pPhysicsObject) {
            EXPECT_EQ(body->GetPosition().x, 0.0f);
            EXPECT_EQ(body->GetLinearVelocity().y, 0.0f);
        }
    }
    // The body belongs to the local world above, while the instance outlives this function. It has
    // to be deleted before that world goes out of scope, and the pointer cleared so the instance
    // does not keep it.
    delete inst->m_pPhysicsObject;
    inst->m_pPhysicsObject = nullptr;
}

TEST_F(InstanceBuiltIns, PhysicsRowsConvertBetweenRoomAndWorldUnits)
{
    // One eighth is a power of two, so the products and quotients below have no rounding error and
    // most reads can use a tolerance of 0. A scale like 0.1 would spoil the exact comparisons.
    const float s = 0.125f;                       // metres per pixel, exact in binary
    EnterRoom(s);
    // Turns velocity per second into speed per step: 25 / 0.125 = 200 pixels per second, and 200 /
    // 50 = 4 pixels per step.
    g_GameTimer.SetFrameRate(50.0);
    CInstance* inst = Make();
    b2BodyDef def;
    // The library ignores SetMassData for bodies that are not dynamic, so the mass, inertia and
    // centre rows depend on this type.
    def.type = b2_dynamicBody;
    def.position.Set(2.0f, -1.0f);
    // Rotated by a quarter turn, the local centre (0.5, 0) becomes (0, 0.5), which puts it at (2,
    // -0.5) in the world, or (16, -4) in pixels. The float angle is not exactly half of pi, hence
    // the tolerance on the centre and rotation rows.
    def.angle = 3.1415927f / 2.0f;                // a quarter turn: the centre lies below the origin
    def.linearVelocity.Set(25.0f, 0.0f);
    def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    CPhysicsObject* body = new CPhysicsObject(m_room.m_pPhysicsWorld, m_room.m_pPhysicsWorld->GetWorld()->CreateBody(&def));
    inst->m_pPhysicsObject = body;
    // No step has run, so the previous position is set by hand, to a value unlike the current one:
    // 1.5 / 0.125 = 12 and -0.5 / 0.125 = -4.
    body->m_previousPosition = {1.5f, -0.5f};
    b2MassData mass;
    mass.mass = 2.0f;
    mass.center.Set(0.5f, 0.0f);
    mass.I = 0.75f;                               // about the origin: 0.25 + 2 × 0.5²
    body->m_pBody->SetMassData(&mass);

    struct Read {
        const char* name;
        double value;
        double tolerance;
    };
    const Read reads[] = {
        {"phy_position_x", 16, 0},   {"phy_position_y", -8, 0},
        {"phy_position_xprevious", 12, 0}, {"phy_position_yprevious", -4, 0},
        {"phy_linear_velocity_x", 200, 0}, {"phy_linear_velocity_y", 0, 0},
        {"phy_speed_x", 4, 0},       {"phy_speed_y", 0, 0},
        {"phy_speed", 4, 0},         {"phy_com_x", 16, 1e-5},
        {"phy_com_y", -4, 1e-5},     {"phy_rotation", 90, 1e-5},
        {"phy_mass", 2, 0},          {"phy_inertia", 0.75, 0},
        {"phy_dynamic", 1, 0},       {"phy_kinematic", 0, 0},
        {"phy_sleeping", 0, 0},      {"phy_active", 1, 0},
    };
    for (const Read& r : reads) EXPECT_NEAR(GetReal(inst, r.name), r.value, r.tolerance) << r.name;
    // A sleeping body keeps no velocity in the library.
    body->m_pBody->SetAwake(false);
    EXPECT_EQ(GetReal(inst, "phy_sleeping"), 1);
    // Putting the body to sleep set its velocity to zero. This restores the 25 that the writes
    // below start from, and a non-zero velocity also wakes the body.
    body->m_pBody->SetLinearVelocity(b2Vec2(25.0f, 0.0f));

    // Writes scale the other way and keep the other component.
    struct Write {
        const char* name;
        double value;
        b2Vec2 position, velocity;
    };
    // Each row lists the whole state after its write, on top of the rows before it, so their order
    // matters. Positions and velocities are multiplied by the scale: 40 × 0.125 = 5 and -16 ×
    // 0.125 = -2. Speeds also take the frame rate: 2 × 0.125 × 50 = 12.5 and -0.5 × 0.125 × 50 =
    // -3.125.
    const Write writes[] = {
        {"phy_position_x", 40, {5.0f, -1.0f}, {25.0f, 0.0f}},
        {"phy_position_y", 8, {5.0f, 1.0f}, {25.0f, 0.0f}},
        {"phy_linear_velocity_y", -16, {5.0f, 1.0f}, {25.0f, -2.0f}},
        {"phy_linear_velocity_x", 8, {5.0f, 1.0f}, {1.0f, -2.0f}},
        {"phy_speed_x", 2, {5.0f, 1.0f}, {12.5f, -2.0f}},   // per step: × s × the room speed
        {"phy_speed_y", -0.5, {5.0f, 1.0f}, {12.5f, -3.125f}},
    };
    for (const Write& w : writes) {
        ASSERT_TRUE(Set(inst, w.name, w.value)) << w.name;
        EXPECT_EQ(body->GetPosition().x, w.position.x) << w.name;
        EXPECT_EQ(body->GetPosition().y, w.position.y) << w.name;
        EXPECT_EQ(body->GetLinearVelocity().x, w.velocity.x) << w.name;
        EXPECT_EQ(body->GetLinearVelocity().y, w.velocity.y) << w.name;
        EXPECT_EQ(GetReal(inst, w.name), w.value) << w.name;
    }

    // Degrees in, radians kept, degrees out; setting an angle wakes the body.
    ASSERT_TRUE(Set(inst, "phy_rotation", 30.0));
    // 30 degrees is a sixth of pi, with the sign unchanged. The room's and the library's angles
    // run the same way here, as the -180 below also shows.
    EXPECT_FLOAT_EQ(body->GetAngle(), 3.1415927f / 6.0f);
    EXPECT_TRUE(body->m_pBody->IsAwake());
    EXPECT_NEAR(GetReal(inst, "phy_rotation"), 30, 1e-5);
    // The rotation write left the body awake, so it is put to sleep again; otherwise the next
    // check could not tell whether the angular velocity write wakes it.
    body->m_pBody->SetAwake(false);
    ASSERT_TRUE(Set(inst, "phy_angular_velocity", -180.0));
    EXPECT_FLOAT_EQ(body->GetAngularVelocity(), -3.1415927f);
    EXPECT_TRUE(body->m_pBody->IsAwake());
    EXPECT_NEAR(GetReal(inst, "phy_angular_velocity"), -180, 1e-4);

    // Damping is stored; the flags are set above 0.5.
    ASSERT_TRUE(Set(inst, "phy_linear_damping", 0.75));
    ASSERT_TRUE(Set(inst, "phy_angular_damping", 0.5));
    EXPECT_EQ(body->m_pBody->GetLinearDamping(), 0.75f);
    EXPECT_EQ(GetReal(inst, "phy_angular_damping"), 0.5);
    struct FlagWrite {
        const char* name;
        double value;
        double read;
    };
    // The order makes the writes count: bullet is turned on by 0.6 and off by exactly 0.5, and
    // active, which read 1 above, goes off and on again. A write of 2 reads back as 1, since the
    // flag is kept and not the number.
    const FlagWrite flags[] = {
        {"phy_bullet", 0.6, 1}, {"phy_bullet", 0.5, 0}, {"phy_fixed_rotation", 1, 1},
        {"phy_active", 0.5, 0}, {"phy_active", 2, 1},
    };
    for (const FlagWrite& f : flags) {
        ASSERT_TRUE(Set(inst, f.name, f.value));
        EXPECT_EQ(GetReal(inst, f.name), f.read) << f.name << " " << f.value;
    }
    EXPECT_EQ(m_errors.Take(), "");
}

TEST_F(InstanceBuiltIns, ContactRowsOutsideACollisionEvent)
{
    // The contact rows answer only inside the world's collision events (the physics
    // suite drives real contacts); outside them nothing is counted or read.
    EnterRoom(0.1f);
    CInstance* inst = Make();
    EXPECT_EQ(GetReal(inst, "phy_collision_points"), 0);
    bool ok = false;
    // Index 0 is a valid index with no contact behind it: the read succeeds and the value is
    // unset. A negative index, below, is an error instead.
    EXPECT_EQ(Get(inst, "phy_col_normal_x", 0, &ok).Kind(), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(ok);

    for (const char* name : {"phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"}) {
        // Set back to true on every pass, because the pass before left it false and that value
        // would satisfy the check at the end by itself.
        ok = true;
        const std::string report = m_errors.During([&] { Get(inst, name, -1, &ok); });
        EXPECT_TRUE(Contains(report, std::string("Invalid index passed to ") + name + " -1"));
        // Repeats the read with the report held back, so that the getter returns and its false
        // result can be checked.
        ErrorCapture::Suppressed([&] { Get(inst, name, -1, &ok); });
        EXPECT_FALSE(ok) << name;
    }
}

TEST_F(InstanceBuiltIns, BodyMadeForAnInstanceStartsWhereTheInstanceIs)
{
    CPhysicsWorld world(0.5f, 60);
    // Created directly because Make places its instances at 0, 0, which would give the same
    // position at any scale. The id is well clear of the ones Make hands out.
    CInstance* inst = new CInstance(20.0f, 40.0f, 100999, -1, false);
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::CreateFixture();
    fixture->SetCircleShape(1.0f);
    fixture->m_density = 0.5f;
    fixture->m_linearDamping = 0.25f;
    ASSERT_EQ(world.CreateBody(fixture, inst, 0.0f, 0.0f, true), 0);
    // The fixture is destroyed before the checks, so the body must have taken over the damping and
    // the rest and not depend on the fixture afterwards.
    CPhysicsFixtureFactory::DestroyFixture(fixture->m_id);
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    ASSERT_NE(body, nullptr);
    // The body starts at the instance's position times the world's scale: 20 × 0.5 = 10 and 40 ×
    // 0.5 = 20. The scale is that of the world making the body; no room is running in this test.
    EXPECT_EQ(body->GetPosition().x, 10.0f);
    EXPECT_EQ(body->GetPosition().y, 20.0f);
    EXPECT_EQ(body->GetBodyType(), PHYSICS_BODY_DYNAMIC);
    EXPECT_EQ(body->m_pBody->GetLinearDamping(), 0.25f);
}

}  // namespace
