// State logs, the field-by-field diff of two states and the dead-reference check, read
// from the debug console.
#include <sstream>
#include <string>

#include "core/code_variable.h"
#include "rollback/rollback_diff.h"
#include "rollback/rollback_log.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "state_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Clears the captured output first, so the returned text holds what this one comparison printed.
// The states come in by value: the call then gets pointers to bytes of its own, and the const
// states of the tests stay as they were.
std::string Diff(Bytes a, Bytes b)
{
    OutputCapture::Clear();
    Rollback::twSessionListener.log_game_state_diff(a.data(), int(a.size()), b.data(), int(b.size()));
    return OutputCapture::Text();
}

// Resumes one character after the start of each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Shares its name with the global function that fills an RValue, which the :: below picks. Setting
// a name a second time replaces its value: the tests take lap from 3 to 4 this way.
void SetReal(QFObjectBase* obj, const char* name, double d)
{
    RValue v;
    ::SetReal(&v, d);
    obj->Add(name, v, 0);
}

}  // namespace

// The whole text is compared, not searched, so a single field line would fail the test. With equal
// states the reported position is the length of the state, the point where the comparison ran out
// of bytes.
TEST_F(RollbackStateTest, IdenticalStatesPrintOnlyTheirFullLength)
{
    fuzz::RollbackGraphMaker(4).Make(3);
    const Bytes s = fuzz::SaveRollbackState().state;
    EXPECT_EQ(Diff(s, s), "============= Diff =============\nDiff at byte position " + std::to_string(s.size()) +
                              "\n=========== End Diff ===========\n");
}

// Makes three changes between two saves and expects three lines, each with the old value before
// the new one.
TEST_F(RollbackStateTest, ADiffNamesTheFieldsAndVariablesThatDiffer)
{
    CInstance* a = AddManaged(1, 2);
    SetReal(a, "lap", 3);
    const Bytes before = fuzz::SaveRollbackState().state;
    a->i_x = 4;
    // A timer that was not set holds -1, hence the "-1 9" expected below. The printed name is
    // "timer[]" without an index, so the line does not tell that it was element 5.
    a->i_timer[5] = 9;
    SetReal(a, "lap", 4);
    const Bytes after = fuzz::SaveRollbackState().state;
    const std::string name = Object_Name(fuzz::g_rbManaged);
    const std::string text = Diff(before, after);
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in i_x: 1.000000 4.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in timer[]: -1 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in varMap.lap: 3.000000 4.000000\n"), std::string::npos) << text;
    // The exact count is what shows that unchanged fields stay silent; the searches above would
    // pass with extra lines as well.
    EXPECT_EQ(Count(text, "diff in"), 3) << text;
}

// One state holds one instance and the other two, so records cannot be paired by position. The
// diff reports both lengths and both counts and stops short of the fields.
TEST_F(RollbackStateTest, StatesWithOtherInstanceCountsCompareNoInstance)
{
    AddManaged(1, 2);
    const Bytes one = fuzz::SaveRollbackState().state;
    AddManaged(3, 4);
    const Bytes two = fuzz::SaveRollbackState().state;
    const std::string text = Diff(one, two);
    EXPECT_NE(text.find("Diff in state len: base: " + std::to_string(one.size()) + " rollback: " +
                        std::to_string(two.size())),
              std::string::npos);
    EXPECT_NE(text.find("Diff in number of instances: 1 != 2\n"), std::string::npos);
    // The capital letter and the space matter: "number of instances" in the expected output must
    // not count as a match, while a field line such as "Instance 0 (" would.
    EXPECT_EQ(Count(text, "Instance "), 0) << text;
}

// In both states p and q are arrays holding 1.0, so no value differs. What differs is whether the
// two variables name the same array, which a comparison by value alone would miss.
TEST_F(RollbackStateTest, AnArraySharedOnOneSideOnlyIsAGraphDifference)
{
    CInstance* a = AddManaged(1, 2);
    // Sets p and q on the same instance and saves. The second call overwrites what the first one
    // left, so the two states differ in nothing but the sharing.
    auto arrays = [&](bool shared) {
        RValue x, y;
        SetUndefined(&x);
        SetUndefined(&y);
        MakeArrayValue(&x, a);
        RValue one;
        ::SetReal(&one, 1.0);
        SET_RValue_Array(&x, &one, a, 0);
        if (shared) {
            // Both variables now name one array; the other branch builds a second array with equal
            // contents.
            COPY_RValue(&y, &x);
        } else {
            MakeArrayValue(&y, a);
            SET_RValue_Array(&y, &one, a, 0);
        }
        a->Add("p", x, 0);
        a->Add("q", y, 0);
        FREE_RValue(&x);
        FREE_RValue(&y);
        return fuzz::SaveRollbackState().state;
    };
    const Bytes sharedState = arrays(true);
    const Bytes separate = arrays(false);
    // At q the first state meets the array it already met at p (1), while the second state meets a
    // new one (0). Swapping the arguments of Diff would swap the two numbers.
    EXPECT_NE(Diff(sharedState, separate).find("diff in graph structure: orig instance seen: 1 rollback instance seens: 0"),
              std::string::npos);
}

// Reads one state as both sides and prints equal fields too, so each line shows its value twice,
// as in "0.250000 0.250000" below. That makes the line count a check on the number of fields
// covered.
TEST_F(RollbackStateTest, ShowAllValuesListsEveryFieldOfEveryInstance)
{
    CInstance* a = AddManaged(1, 2);
    // Gives the first instance path state, which the second one lacks. Its 13 path fields bring it
    // to 60 lines against 47.
    a->SetPathPosition(0.25f);
    AddManaged(3, 4);
    const Bytes s = fuzz::SaveRollbackState().state;
    OutputCapture::Clear();
    Rollback::DumpDiff().ShowAllValues(s.data(), int(s.size()));
    const std::string text = OutputCapture::Text();
    // 47 fixed fields each, and the 13 path fields of the first.
    EXPECT_EQ(Count(text, "Instance 0 ("), 47 + 13) << text;
    EXPECT_EQ(Count(text, "Instance 1 ("), 47) << text;
    EXPECT_NE(text.find("diff in pPath->i_pathposition: 0.250000 0.250000"), std::string::npos);
}

TEST_F(RollbackStateTest, DeadReferencesOfPersistentManagedInstancesAreWarnedOnce)
{
    CInstance* keeper = AddManaged(1, 2);
    keeper->m_Instflags |= INSTFLAG_PERSISTENT;
    CInstance* other = AddManaged(3, 4);
    // This instance is in the room, yet a reference to it is warned about: it is not a managed
    // one, and the check goes by the managed ids.
    CInstance* plain = Run_Room->AddInstance(0, 0, fuzz::g_rbPlain);
    RValue ref = MakeRef(REF_INSTANCE, plain->i_id);
    keeper->Add("target", ref, 0);
    other->Add("target", ref, 0);                 // not persistent: not checked
    // The target of this reference is managed, so it counts as alive although it is not
    // persistent.
    RValue alive = MakeRef(REF_INSTANCE, other->i_id);
    keeper->Add("friend", alive, 0);
    RValue loop;
    SetUndefined(&loop);
    MakeArrayValue(&loop, keeper);
    // The walk has to stop at the array it is already in and still reach element 1, which holds
    // the dead reference. Without a stop at arrays already seen it would not end.
    SET_RValue_Array(&loop, &loop, keeper, 0);     // an array holding itself
    SET_RValue_Array(&loop, &ref, keeper, 1);
    keeper->Add("loop", loop, 0);
    FREE_RValue(&loop);
    OutputCapture::Clear();
    Rollback::Check_Dead_Refs();
    const std::string text = OutputCapture::Text();
    // One and not two: the other instance holds the same reference under the same name, but is not
    // persistent.
    EXPECT_EQ(Count(text, "Warning! Object referenced in variable 'target' does not exist in the current room."), 1) << text;
    // The warning names the variable that holds the array, not the element inside it, and comes
    // once despite the cycle.
    EXPECT_EQ(Count(text, "Warning! Object referenced in variable 'loop'"), 1) << text;
    EXPECT_EQ(Count(text, "'friend'"), 0) << text;
}

TEST_F(RollbackStateTest, LoggedStatesShowTheSummaryAndEveryByte)
{
    AddManaged(1.5f, 2.5f);
    // The frame and the random seed are part of the saved state, so both have to be set before the
    // save for the log to show them.
    Rollback::current_frame = 12;
    InitRandom(5);
    fuzz::SavedRollbackState s = fuzz::SaveRollbackState();
    OutputCapture::Clear();
    Rollback::twSessionListener.log_game_state("state-original.log", s.state.data(), int(s.state.size()));
    const std::string text = OutputCapture::Text();
    EXPECT_NE(text.find("** state summary **\ncurrent frame: 12, current room: 0\nsize: " +
                        std::to_string(s.state.size()) + " bytes\n\nnumber of instances: 1\n- " +
                        std::string(Object_Name(fuzz::g_rbManaged)) + ", x: 1.500000, y: 2.500000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("random state:\nseed: 5\n"), std::string::npos) << text;
    // The log opens with 26 dashes and a line break, 27 characters together.
    EXPECT_EQ(text.substr(0, 27), "--------------------------\n");
    // The head of the state, low byte first: frame 12 in eight bytes, room 0 in four and the
    // instance count 1 in four.
    EXPECT_NE(text.find("0c 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00"), std::string::npos) << text;
}

// Short and damaged states: the diff and the log say so instead of passing them as whole.
TEST_F(RollbackStateTest, ShortOrDamagedStatesAreNamedAsSuch)
{
    AddManaged(1, 2);
    const Bytes whole = fuzz::SaveRollbackState().state;
    // The head is still whole here, so the comparison gets past the length check and fails while
    // it reads the record.
    const Bytes cut(whole.begin(), whole.begin() + long(whole.size() / 2));   // inside the instance
    // Five bytes do not even hold the eight-byte frame number that starts a state.
    const Bytes headless(whole.begin(), whole.begin() + 5);
    struct Case {
        const char* what;
        Bytes a, b;
        const char* said;   // null: none of the three guard lines
    } cases[] = {
        {"whole", whole, whole, nullptr},
        {"shorter than its head", whole, headless, "A state is shorter than its head\n=========== End Diff"},
        {"cut short", whole, cut, "A state could not be read whole\n=========== End Diff"},
    };
    for (const Case& c : cases) {
        const std::string text = Diff(c.a, c.b);
        // The expected texts run on into the end marker, so nothing may be printed between the
        // guard line and the end of the block.
        if (c.said != nullptr) EXPECT_NE(text.find(c.said), std::string::npos) << c.what << "\n" << text;
        else EXPECT_EQ(text.find("A state"), std::string::npos) << c.what << "\n" << text;
        // A refused state must still close the block, and close it once.
        EXPECT_EQ(Count(text, "=========== End Diff ===========\n"), 1) << c.what;
    }
    // The summary is checked in both directions: the cut state has to say that it ends early, the
    // whole one must not.
    for (const auto& [state, early] : std::vector<std::pair<Bytes, bool>>{{whole, false}, {cut, true}}) {
        OutputCapture::Clear();
        Rollback::log_game_state_summary(state.data(), int(state.size()));
        EXPECT_EQ(OutputCapture::Text().find("(the state ends early: ") != std::string::npos, early)
            << OutputCapture::Text();
    }
}

// Only instance references are checked against the managed ids: an asset's index is no
// instance id.
TEST_F(RollbackStateTest, DeadReferenceWarningsAreForInstanceReferencesOnly)
{
    struct Case {
        int32_t type;
        bool warned;
    } cases[] = {{REF_INSTANCE, true}, {REF_SPRITE, false}};
    for (const Case& c : cases) {
        CInstance* keeper = AddManaged(1, 2);
        keeper->m_Instflags |= INSTFLAG_PERSISTENT;
        RValue ref = MakeRef(c.type, 987654);   // no managed instance has this id
        keeper->Add("held", ref, 0);
        OutputCapture::Clear();
        Rollback::Check_Dead_Refs();
        EXPECT_EQ(Count(OutputCapture::Text(), "Object referenced in variable 'held'"), c.warned ? 1 : 0)
            << std::hex << c.type;
        // The keeper stays in the room for the next round. Were its dead instance reference left
        // in place on a persistent instance, the sprite case would count one warning instead of
        // none.
        SetReal(keeper, "held", 0);
        keeper->m_Instflags &= ~INSTFLAG_PERSISTENT;
    }
}

// An instance held as an object value is compared by id and then by its variables; a
// method is compared by its bound value under its own name.
TEST_F(RollbackStateTest, ObjectValuesCompareTheirVariablesUnderTheirOwnPath)
{
    CInstance* a = AddManaged(1, 2);
    CInstance* b = AddManaged(3, 4);
    SetReal(b, "lap", 3);
    RValue buddy;
    SetUndefined(&buddy);
    // Holds the instance itself as an object value, not a reference by id, so its variables are
    // compared as well.
    SetObjectResult(buddy, b);
    a->Add("buddy", buddy, 0);
    RValue call, args[2];
    SetUndefined(&call);
    SetUndefined(&args[0]);
    // The first argument is what the method is bound to and the second the function's number, here
    // extension function 7 counted from the offset.
    SetObjectResult(args[0], a);
    ::SetReal(&args[1], double(EXTENSION_ID_OFFSET + 7));
    F_Method(call, a, a, 2, args);
    ASSERT_EQ(call.Kind(), VALUE_OBJECT);
    a->Add("call", call, 0);
    FREE_RValue(&call);
    const Bytes s = fuzz::SaveRollbackState().state;
    OutputCapture::Clear();
    Rollback::DumpDiff().ShowAllValues(s.data(), int(s.size()));
    const std::string text = OutputCapture::Text();
    const std::string name = Object_Name(fuzz::g_rbManaged);
    // The state is compared with itself, so the id appears on both sides.
    const std::string ids = std::to_string(b->i_id) + " " + std::to_string(b->i_id);
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in varMap.buddy: " + ids + "\n"), std::string::npos) << text;
    // The path runs from the holder: lap belongs to the second instance, but the line is headed by
    // instance 0, whose buddy variable led to it.
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in varMap.buddy.varMap.lap: 3.000000 3.000000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Instance 0 (" + name + ") diff in varMap.call: "), std::string::npos) << text;
    // The bound value of the method is printed under varMap.call itself, with no further step in
    // the path.
    EXPECT_EQ(text.find(".self"), std::string::npos) << text;
}

TEST_F(RollbackStateTest, OneVariablePairComparesValuesOnlyUnderTheSameSlot)
{
    CInstance* a = AddManaged(1, 2);
    SetReal(a, "lap", 3);
    SetReal(a, "gear", 1);
    const int lap = Code_Variable_Find_Slot_From_Name(a, "lap");
    const int gear = Code_Variable_Find_Slot_From_Name(a, "gear");
    ASSERT_NE(lap, gear);
    // With equal slots the values decide: 3 and 3 print nothing, 3 and 4 print both. With
    // different slots the ids are printed under the name of the first one and the values are left
    // out, even where they differ too, as 2 and 5 do in the last case.
    struct Case {
        int a_id;
        double a;
        int b_id;
        double b;
        std::string want;
    } cases[] = {
        {lap, 3, lap, 3, ""},
        {lap, 3, lap, 4, "Instance 7 (car) diff in varMap.lap: 3.000000 4.000000\n"},
        {lap, 3, gear, 3, "Instance 7 (car) diff in variable ids varMap.lap: " + std::to_string(lap) + " " +
                              std::to_string(gear) + "\n"},
        {gear, 2, lap, 5, "Instance 7 (car) diff in variable ids varMap.gear: " + std::to_string(gear) + " " +
                              std::to_string(lap) + "\n"},
    };
    for (const Case& c : cases) {
        RValue va, vb;
        ::SetReal(&va, c.a);
        ::SetReal(&vb, c.b);
        OutputCapture::Clear();
        // The 7 and "car" are just labels for the line; no instance with that number or name is
        // set up here.
        Rollback::DumpDiff().CheckAndPrintDiffInVariable(7, "car", "varMap", c.a_id, &va, c.b_id, &vb);
        EXPECT_EQ(OutputCapture::Text(), c.want) << c.a_id << " " << c.b_id;
    }
}
