// Rollback input definitions, the polled input block and the input structs scripts read.
#include <string>

#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "rollback/rollback_inputs.h"
#include "script/script_exception.h"
#include "state_fixture.h"

namespace {

// One label of a definition with its key or device codes. An empty list would take the array path
// in Definition and give an empty array.
struct Def {
    const char* label;
    std::vector<double> codes;                    // one: a real; more: an array
};

// Builds the kind of struct a script passes as an input definition or as a player's mock list.
// Each call allocates a new one.
QFObjectBase* Definition(const std::vector<Def>& defs)
{
    QFObjectBase* s = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    for (const Def& d : defs) {
        RValue v;
        SetUndefined(&v);
        if (d.codes.size() == 1) {
            SetReal(&v, d.codes[0]);
        } else {
            MakeArrayValue(&v, s);
            for (size_t i = 0; i < d.codes.size(); ++i) {
                RValue e;
                SetReal(&e, d.codes[i]);
                SET_RValue_Array(&v, &e, s, int(i));
            }
        }
        s->Add(d.label, v, 0);
        FREE_RValue(&v);
    }
    return s;
}

// A missing member reads as -99, a value no test here expects, so it fails a comparison instead of
// passing for a key that is up.
double Member(QFObjectBase* s, const char* name)
{
    RValue* v = s->FindValue(name);
    return v == nullptr ? -99 : v->asReal();
}

// The input definition and the key states are global, so they are cleared before each test. The
// base fixture is set up first and torn down last, around both clears.
class RollbackInputs : public RollbackStateTest {
protected:
    void SetUp() override
    {
        RollbackStateTest::SetUp();
        Rollback::ClearInputDefinition();
        IO_Clear();
    }
    void TearDown() override
    {
        // The tests write IO_KeyDown directly; a key left down would be polled by whichever test
        // runs next.
        IO_Clear();
        RollbackStateTest::TearDown();
    }
    // The local block polled now becomes player 0's block of the next frame.
    static void Frame()
    {
        // Needs a definition and InitInputBuffers beforehand. The copy runs over the size of the
        // local block and relies on the scratch block being as large. Other players' blocks are
        // not filled here, which the mock tests build on.
        Rollback::InputBuffer& local = Rollback::PollInput();
        Rollback::InputBuffer& scratch = Rollback::GetInputBuffer();
        for (int i = 0; i < local.GetSize(); ++i) scratch.GetBuffer()[i] = local.GetBuffer()[i];
        Rollback::CommitInputBuffer();
    }
};

}  // namespace

// Twelve keys of one bit each make 12 bits, rounded up to two bytes.
TEST_F(RollbackInputs, TheDefaultDefinitionIsTwelveKeysInTwoBytes)
{
    Rollback::MakeDefaultInputDefinition();
    std::string order;
    for (const auto& [label, code] : Rollback::definition) order += label + " ";
    EXPECT_EQ(order, "space left up right down a c d s w x z ");
    EXPECT_EQ(Rollback::GetInputSize(), 2);
}

// The codes are given as 39, 37 and stored as 37, 39: entries are kept in code order, with one
// entry per code and the label repeated. Three entries of one bit fit in one byte.
TEST_F(RollbackInputs, AnArrayOfCodesIsOneLabelSetByAnyOfThem)
{
    Rollback::SetInputDefinition(Definition({{"jump", {32}}, {"move", {39, 37}}}));
    ASSERT_EQ(Rollback::definition.size(), 3u);
    EXPECT_EQ(Rollback::definition[0], (Rollback::InputEntry{"jump", 32}));
    EXPECT_EQ(Rollback::definition[1], (Rollback::InputEntry{"move", 37}));
    EXPECT_EQ(Rollback::definition[2], (Rollback::InputEntry{"move", 39}));
    EXPECT_EQ(Rollback::GetInputSize(), 1);
    Rollback::InitInputBuffers(2);
    // One of the two codes is enough to set the label; 37 stays up.
    IO_KeyDown[39] = 1;
    Frame();
    QFObjectBase* in = Rollback::CreateInputStruct(0, false);
    EXPECT_EQ(Member(in, "move"), 1.0);
    EXPECT_EQ(Member(in, "move_pressed"), 1.0);
    EXPECT_EQ(Member(in, "jump"), 0.0);
}

// The exception comes after the definition was stored, so both labels are there and the input size
// is already worked out when the caller sees the error.
TEST_F(RollbackInputs, ACodeNamedTwiceIsReportedAndStillUsed)
{
    EXPECT_THROW(Rollback::SetInputDefinition(Definition({{"a", {32}}, {"b", {32}}})), QFTWSException);
    EXPECT_EQ(Rollback::definition.size(), 2u);
    EXPECT_EQ(Rollback::GetInputSize(), 1);
}

// Pressed and released come from comparing a frame with the one before, so the steps build on each
// other and cannot be reordered. Before the first frame the key counts as up, which is why the
// first step reads as pressed.
TEST_F(RollbackInputs, PressedAndReleasedLastOneFrame)
{
    Rollback::SetInputDefinition(Definition({{"fire", {88}}}));
    Rollback::InitInputBuffers(1);
    struct Step {
        bool down;
        double held, pressed, released;
    };
    const Step steps[] = {{true, 1, 1, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 0, 0}};
    for (const Step& s : steps) {
        IO_KeyDown[88] = s.down ? 1 : 0;
        Frame();
        QFObjectBase* in = Rollback::CreateInputStruct(0, false);
        EXPECT_EQ(Member(in, "fire"), s.held);
        EXPECT_EQ(Member(in, "fire_pressed"), s.pressed);
        EXPECT_EQ(Member(in, "fire_released"), s.released);
    }
}

TEST_F(RollbackInputs, WideFieldsReadBackTheirValues)
{
    Rollback::SetInputDefinition(
        Definition({{"ax", {32785}}, {"trigger", {32775}}, {"wx", {40962}}, {"wy", {40963}}, {"rx", {40960}}}));
    // The widths add up to 77 bits; adding 7 and dividing by 8 rounds that up to 10 bytes.
    EXPECT_EQ(Rollback::GetInputSize(), (9 + 8 + 14 + 14 + 32 + 7) / 8);
    Rollback::InitInputBuffers(1);
    // Fields lie in code order: trigger (8 bits), axis (9), room x (32), window x, y (14).
    struct Case {
        // The start of a field is the sum of the widths before it: 8 + 9 = 17 for the room
        // coordinate, 17 + 32 = 49 and 49 + 14 = 63 for the window ones. 16383 is the largest
        // 14-bit value and must not come back negative, unlike the -5 in the 32-bit field.
        int start, bits;
        uint32_t stored;
        const char* label;
        double read;
    };
    // An axis at rest is 250 of 500, fully left 0, fully right 500; a trigger n / 250; a
    // room coordinate a two's complement int.
    const Case cases[] = {{8, 9, 250, "ax", 0.0},        {8, 9, 0, "ax", -1.0},          {8, 9, 500, "ax", 1.0},
                          {0, 8, 125, "trigger", 0.5},   {49, 14, 300, "wx", 300.0},    {63, 14, 16383, "wy", 16383.0},
                          {17, 32, uint32_t(-5), "rx", -5.0}};
    for (const Case& c : cases) {
        // Leaves the field under test as the one part of the block that is not zero.
        Rollback::local_input.Clear();
        Rollback::WriteLocalBits(int(c.stored), c.bits, c.start);
        // Copies the block by hand because Frame() would poll first, and the poll would replace
        // the bits just written.
        Rollback::InputBuffer& scratch = Rollback::GetInputBuffer();
        for (int i = 0; i < scratch.GetSize(); ++i) scratch.GetBuffer()[i] = Rollback::local_input.GetBuffer()[i];
        Rollback::CommitInputBuffer();
        EXPECT_EQ(Member(Rollback::CreateInputStruct(0, false), c.label), c.read) << c.label << " " << c.stored;
    }
}

// A missing axis does not read as an axis at rest: -1 is what a stored 0 gives, while rest is
// stored as 250.
TEST_F(RollbackInputs, WithoutGamepadsButtonsReadZeroAndAxesMinusOne)
{
    Rollback::SetInputDefinition(Definition({{"a", {32769}}, {"stick", {32786}}}));
    Rollback::InitInputBuffers(1);
    // The expected values hold for a run without gamepads, so a connected one stops the test here.
    ASSERT_EQ(TWGamePad::msGamePadCount, 0);
    Frame();
    QFObjectBase* in = Rollback::CreateInputStruct(0, false);
    EXPECT_EQ(Member(in, "a"), 0.0);
    EXPECT_EQ(Member(in, "stick"), -1.0);
}

// The mock gives player 1 the key 39 for move, a code the real definition does not have. Frame()
// commits a block for player 0 alone, so a set member can come from nowhere but the mock.
TEST_F(RollbackInputs, AMockEntryOverwritesTheBufferedMember)
{
    Rollback::SetInputDefinition(Definition({{"move", {37}}}));
    Rollback::SetMockInputDefinition(1, Definition({{"move", {39}}}));
    Rollback::InitInputBuffers(2);
    IO_KeyDown[39] = 1;
    Frame();
    QFObjectBase* in = Rollback::CreateInputStruct(1, true);
    EXPECT_EQ(in->FindValue("move")->Kind(), VALUE_BOOL);
    EXPECT_EQ(Member(in, "move"), 1.0);
    // The same frame read without mocks shows the buffered value, so the mock changed the struct
    // and not the buffer.
    EXPECT_EQ(Member(Rollback::CreateInputStruct(1, false), "move"), 0.0);
}

// A mock list with a value that is no real (an array) is reported once it has replaced
// the old list, without that entry: the report may raise, and a raise before would
// leave the old mocks in place.
TEST_F(RollbackInputs, AMockWithANonRealValueIsReportedAfterItReplacesTheList)
{
    Rollback::SetInputDefinition(Definition({{"move", {37}}}));
    Rollback::SetMockInputDefinition(1, Definition({{"move", {39}}}));
    try {
        // The two codes of jump make Definition build an array, which is the value that is no
        // real.
        Rollback::SetMockInputDefinition(1, Definition({{"move", {40}}, {"jump", {1, 2}}}));
        ADD_FAILURE() << "no report";
    } catch (const QFTWSException& e) {
        EXPECT_NE(ErrorCapture::LongMessage(e).find("Mock definition contains non-real value."), std::string::npos)
            << ErrorCapture::LongMessage(e);
    }
    Rollback::InitInputBuffers(2);
    // Key 40 is in the new list and 39 was in the old one. With the old list still in place, move
    // would read 0.
    IO_KeyDown[40] = 1;
    Frame();
    EXPECT_EQ(Member(Rollback::CreateInputStruct(1, true), "move"), 1.0);
}

// A mock value of another kind that reads as a number (a bool, an integer, a numeric
// string) is reported and still names its key; one that reads as no number is left out.
TEST_F(RollbackInputs, AMockValueOfAnotherKindIsReportedAndConvertedWhereItCanBe)
{
    // Each row fills a value of one kind and gives the code expected in the stored entry. A true
    // bool reads as 1 and so names code 1.
    struct Case {
        const char* what;
        void (*make)(RValue*);
        int code;                                 // -1: left out
    };
    const Case cases[] = {
        {"int64", [](RValue* v) { v->v64 = 40; v->flags = 0; v->kind = VALUE_INT64; }, 40},
        {"int32", [](RValue* v) { v->v64 = 0; v->v32 = 40; v->flags = 0; v->kind = VALUE_INT32; }, 40},
        {"numeric string", [](RValue* v) { QFSetString(v, "40"); }, 40},
        {"bool", [](RValue* v) { v->val = 1; v->flags = 0; v->kind = VALUE_BOOL; }, 1},
        {"word", [](RValue* v) { QFSetString(v, "down"); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rollback::ClearInputDefinition();
        IO_Clear();
        Rollback::SetInputDefinition(Definition({{"move", {37}}}));
        // Built by hand because Definition can make reals and arrays but none of these kinds.
        QFObjectBase* mock = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        RValue v;
        SetUndefined(&v);
        c.make(&v);
        mock->Add("move", v, 0);
        FREE_RValue(&v);
        // The report is expected for every kind in the table, including those whose value is
        // converted and kept.
        EXPECT_THROW(Rollback::SetMockInputDefinition(1, mock), QFTWSException);
        ASSERT_EQ(Rollback::input_mocks[1].size(), c.code < 0 ? 0u : 1u);
        if (c.code >= 0) {
            EXPECT_EQ(Rollback::input_mocks[1][0], (Rollback::InputEntry{"move", c.code}));
        }
    }
}

// With two players the valid numbers are 0 and 1, so the calls test the first number past each
// end.
TEST_F(RollbackInputs, APlayerOutOfRangeIsReported)
{
    Rollback::MakeDefaultInputDefinition();
    Rollback::InitInputBuffers(2);
    EXPECT_THROW(Rollback::CreateInputStruct(2, false), QFTWSException);
    EXPECT_THROW(Rollback::CreateInputStruct(-1, false), QFTWSException);
}
