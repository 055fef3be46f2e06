// The rollback game state: managed instances and their values saved, loaded back and
// reconciled with the room; random instance graphs (shared and cyclic arrays and
// structs, methods, curves, references) save, load and save again to the same bytes;
// damaged states are refused whole; compressed states round-trip.
#include <algorithm>
#include <cstring>
#include <string>

#include "builtins/instances.h"
#include "core/object_type.h"
#include "rollback/rollback_managed.h"
#include "rollback/rollback_runtime.h"
#include "rollback/rollback_serial.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "script/variable_builtin.h"
#include "state_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first byte where two states differ, or -1: a readable failure for long states.
long FirstDifference(const Bytes& a, const Bytes& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

RValue* Var(QFObjectBase* obj, const char* name) { return obj->FindValue(name); }

void SetVar(QFObjectBase* obj, const char* name, RValue v)
{
    obj->Add(name, v, 0);
    FREE_RValue(&v);
}

RValue Real(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

RValue Object(QFObjectBase* obj)
{
    RValue v;
    SetUndefined(&v);
    SetObjectResult(v, obj);
    return v;
}

QFObjectBase* Struct()
{
    QFObjectBase* s = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    s->m_class = "___struct___";
    return s;
}

// Sets the instance's variable name to a method of extension function 7 bound to it.
void SetExtensionMethod(CInstance* a, const char* name)
{
    RValue made, args[2];
    SetUndefined(&made);
    args[0] = Object(a);
    args[1] = Real(double(EXTENSION_ID_OFFSET + 7));
    F_Method(made, a, a, 2, args);
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    SetVar(a, name, made);
}

}  // namespace

TEST_F(RollbackStateTest, RandomInstanceGraphsSaveLoadAndSaveToTheSameBytes)
{
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        fuzz::RollbackGraphMaker maker(seed);
        maker.Make(1 + int(seed % 4));
        fuzz::SavedRollbackState first = fuzz::SaveRollbackState();
        ASSERT_FALSE(first.state.empty());
        // Change what the state holds, then go back to it.
        for (CInstance* i : maker.Instances()) {
            i->i_x += 1.0f;
            SetVar(i, "v0", Real(-1));
        }
        AddManaged(5, 5);
        InitRandom(999);
        ASSERT_TRUE(fuzz::LoadRollbackState(first.state, &first.ids)) << capture.Text();
        Run_Room->RemoveMarked(false);
        fuzz::SavedRollbackState second = fuzz::SaveRollbackState();
        EXPECT_EQ(FirstDifference(second.state, first.state), -1);
        EXPECT_EQ(second.ids, first.ids);
        Run_Room->ClearAllInstances(false);
        DoFullGC();
    }
}

TEST_F(RollbackStateTest, SharedAndCyclicValuesComeBackShared)
{
    CInstance* a = AddManaged(10, 20);
    CInstance* b = AddManaged(30, 40);
    CInstance* plain = Run_Room->AddInstance(0, 0, fuzz::g_rbPlain);
    RValue array;
    SetUndefined(&array);
    MakeArrayValue(&array, a);
    RValue one = Real(1);
    SET_RValue_Array(&array, &one, a, 0);
    a->Add("first", array, 0);
    a->Add("second", array, 0);
    FREE_RValue(&array);
    QFObjectBase* loop = Struct();
    RValue loopValue = Object(loop);
    loop->Add("self", loopValue, 0);
    SetVar(a, "loop", loopValue);
    SetVar(a, "me", Object(a));
    SetVar(a, "nothing", Object(nullptr));
    SetVar(a, "other", MakeRef(REF_INSTANCE, b->i_id));
    SetVar(a, "gone", MakeRef(REF_INSTANCE, plain->i_id));
    SetVar(a, "sprite", MakeRef(REF_SPRITE, 12));

    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    SetVar(a, "first", Real(0));
    SetVar(a, "loop", Real(0));
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();

    RValue* first = Var(a, "first");
    RValue* second = Var(a, "second");
    ASSERT_EQ(first->Kind(), VALUE_ARRAY);
    ASSERT_EQ(second->Kind(), VALUE_ARRAY);
    EXPECT_EQ(first->pArray, second->pArray);
    EXPECT_EQ(first->pArray->length, 1);
    RValue* l = Var(a, "loop");
    ASSERT_EQ(l->Kind(), VALUE_OBJECT);
    ASSERT_NE(l->pObj, loop);
    EXPECT_EQ(Var(l->pObj, "self")->pObj, l->pObj);
    EXPECT_EQ(Var(a, "me")->pObj, a);
    EXPECT_EQ(Var(a, "nothing")->Kind(), VALUE_OBJECT);
    EXPECT_EQ(Var(a, "nothing")->pObj, nullptr);
    EXPECT_EQ(RefIndex(*Var(a, "other")), b->i_id);
    EXPECT_EQ(Var(a, "gone")->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(RefType(*Var(a, "sprite")), REF_SPRITE);
    EXPECT_EQ(RefIndex(*Var(a, "sprite")), 12);
}

// An array value without its array is saved as a new, empty one and comes back so.
TEST_F(RollbackStateTest, AnArrayValueWithoutItsArrayComesBackEmpty)
{
    CInstance* a = AddManaged(1, 2);
    RValue none;
    SetUndefined(&none);
    none.kind = VALUE_ARRAY;
    none.pArray = nullptr;
    a->Add("none", none, 0);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    SetVar(a, "none", Real(5));
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    const RValue* back = Var(a, "none");
    ASSERT_EQ(back->Kind(), VALUE_ARRAY);
    ASSERT_NE(back->pArray, nullptr);
    EXPECT_EQ(back->pArray->length, 0);
}

// A method of an extension function has no function id of its own: the state writes it
// by its extension id, and it comes back as a method of the same extension function.
TEST_F(RollbackStateTest, AnExtensionFunctionMethodComesBack)
{
    CInstance* a = AddManaged(10, 20);
    SetExtensionMethod(a, "call");

    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    SetVar(a, "call", Real(0));
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    const RValue* call = Var(a, "call");
    ASSERT_EQ(call->Kind(), VALUE_OBJECT);
    ASSERT_NE(call->pObj, nullptr);
    ASSERT_EQ(call->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<const CScriptRef*>(call->pObj)->m_tagIndex, 7);
    EXPECT_EQ(FirstDifference(fuzz::SaveRollbackState().state, saved.state), -1);
}

// A method whose function cannot be made again (an id no function has) comes back
// undefined with a warning, and the rest of the state still loads.
TEST_F(RollbackStateTest, AMethodOfNoFunctionComesBackUndefined)
{
    CInstance* a = AddManaged(10, 20);
    SetExtensionMethod(a, "call");
    SetVar(a, "lap", Real(4));

    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    const int32_t id = EXTENSION_ID_OFFSET + 7, none = 400000;   // no built-in, script or extension
    size_t found = 0;
    for (size_t at = 0; at + 4 <= saved.state.size(); ++at)
        if (std::memcmp(saved.state.data() + at, &id, 4) == 0) {
            std::memcpy(saved.state.data() + at, &none, 4);
            ++found;
        }
    ASSERT_EQ(found, 1u);
    SetVar(a, "lap", Real(0));
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(Var(a, "call")->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Var(a, "lap")->val, 4.0);
    EXPECT_NE(capture.Text().find("Rollback state: a method of function 400000 cannot be made."), std::string::npos)
        << capture.Text();
}

// An instance value whose instance is gone by the load is reported as an error and
// left null.
TEST_F(RollbackStateTest, AnInstanceValueWhoseInstanceIsGoneIsAnError)
{
    CInstance* a = AddManaged(10, 20);
    CInstance* plain = Run_Room->AddInstance(0, 0, fuzz::g_rbPlain);
    const int32_t plainId = plain->i_id;
    SetVar(a, "watched", Object(plain));
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    Run_Room->DeleteInstance(plain, true, true, false);
    ASSERT_EQ(CInstance::Find(plainId), nullptr);
    ErrorCapture errors;
    std::string report;
    bool loaded = false;
    report = errors.During([&] { loaded = fuzz::LoadRollbackState(saved.state, &saved.ids); });
    EXPECT_TRUE(loaded);
    EXPECT_NE(report.find("Couldn't find instance " + std::to_string(plainId) + " of object " +
                          std::to_string(fuzz::g_rbPlain) + " (" + Object_Name(fuzz::g_rbPlain) +
                          ") referenced in rollback data."),
              std::string::npos)
        << report;
    EXPECT_EQ(Var(a, "watched")->pObj, nullptr);
}

// A value of a kind the state cannot hold is reported as it is written and again as it
// is read; it comes back undefined and the rest of the state with it.
TEST_F(RollbackStateTest, AValueOfAKindTheStateCannotHoldIsReportedBothWays)
{
    CInstance* a = AddManaged(10, 20);
    RValue odd;
    SetUndefined(&odd);
    odd.kind = VALUE_ITERATOR;
    odd.ptr = nullptr;
    SetVar(a, "odd", odd);
    SetVar(a, "even", Real(4));
    ErrorCapture errors;
    fuzz::SavedRollbackState saved;
    const std::string written = errors.During([&] { saved = fuzz::SaveRollbackState(); });
    EXPECT_NE(written.find("Can't serialize RValue with kind=14 (iterator)."), std::string::npos) << written;
    ASSERT_FALSE(saved.state.empty());
    SetVar(a, "even", Real(0));
    bool loaded = false;
    const std::string read = errors.During([&] { loaded = fuzz::LoadRollbackState(saved.state, &saved.ids); });
    EXPECT_NE(read.find("Invalid RValue in deserialisation."), std::string::npos) << read;
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Var(a, "odd")->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Var(a, "even")->asReal(), 4.0);
}

// Values nested past the bound (a chain of 100,000 structs) are not written, with a
// warning, rather than walked until the stack runs out.
TEST_F(RollbackStateTest, AValueNestedPastTheBoundIsNotSaved)
{
    CInstance* a = AddManaged(10, 20);
    QFObjectBase* head = Struct();
    QFObjectBase* link = head;
    for (int i = 0; i < 100000; ++i) {
        QFObjectBase* next = Struct();
        SetVar(link, "next", Object(next));
        link = next;
    }
    SetVar(a, "chain", Object(head));
    fuzz::SaveRollbackState();
    EXPECT_NE(capture.Text().find("Rollback state: values nested deeper than 1000 levels cannot be saved."),
              std::string::npos);
    // With warnings made errors, the report still returns: raised, it would leave the
    // session's save half done.
    g_ForceErrorOnWarning = true;
    ErrorCapture errors;
    bool raised = false;
    const std::string report = errors.During([&] {
        try {
            fuzz::SaveRollbackState();
        } catch (const QFTWSException&) {
            raised = true;
        }
    });
    g_ForceErrorOnWarning = false;
    EXPECT_FALSE(raised);
    EXPECT_NE(report.find("Rollback state: values nested deeper than 1000 levels cannot be saved."), std::string::npos)
        << report;
    SetVar(a, "chain", Real(0));
}

// Player preferences come back as they were set; bytes that cannot be decoded (cut
// short, as from a damaged peer record) come back undefined with a console warning.
TEST_F(RollbackStateTest, PlayerPreferencesThatCannotBeDecodedComeBackUndefined)
{
    const RValue value = Real(6.5);
    const Rollback::PlayerPref whole(&value);
    ASSERT_TRUE(whole.set);
    RValue back = whole.ToRValue();
    EXPECT_EQ(back.Kind(), VALUE_REAL);
    EXPECT_EQ(back.asReal(), 6.5);
    Rollback::PlayerPref cut = whole;
    cut.size -= 1;
    back = cut.ToRValue();
    EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(capture.Text().find("WARNING: player preferences could not be read: "), std::string::npos) << capture.Text();
}

TEST_F(RollbackStateTest, LoadingReconcilesTheRoomsManagedInstances)
{
    CInstance* kept = AddManaged(1, 2);
    CInstance* removed = AddManaged(3, 4);
    CInstance* plain = Run_Room->AddInstance(7, 8, fuzz::g_rbPlain);
    removed->i_timer[3] = 42;
    const int32_t removedId = removed->i_id;
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    ASSERT_EQ(saved.ids.size(), 12u);

    CInstance* later = AddManaged(5, 6);
    Run_Room->DeleteInstance(removed, true, true, false);
    CLayerManager::AddInstanceToLayer(Run_Room, CLayerManager::GetLayerFromName(Run_Room, "back"), kept);
    plain->i_x = 70;
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();

    EXPECT_NE(later->m_Instflags & INSTFLAG_MARKED, 0u) << "made after the save: destroyed";
    EXPECT_EQ(kept->i_x, 1.0f);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(Run_Room, kept->i_id),
              CLayerManager::GetLayerFromName(Run_Room, "main")->m_id);
    EXPECT_EQ(plain->i_x, 70.0f) << "unmanaged instances are left alone";
    EXPECT_EQ(CInstance::Find(removedId), nullptr);
    // The removed one is back from the dummy object with its saved object and fields.
    CInstance* back = nullptr;
    for (CInstance* i : Rollback::CollectManagedInstances())
        if (i != kept) back = i;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->i_objectindex, fuzz::g_rbManaged);
    EXPECT_EQ(back->i_x, 3.0f);
    EXPECT_EQ(back->i_timer[3], 42);
}

TEST_F(RollbackStateTest, AStateWithoutIdsSwitchesRoomAndReplacesEveryManagedInstance)
{
    AddManaged(1, 2);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    CInstance* other = AddManaged(9, 9);
    // One awaiting its destruction goes with the rest. Clearing the room's managed
    // instances leaves the count as it was: the removal pass only walks the list while
    // it is above 0, and finds none of them there.
    const int32_t deadBefore = CInstance::ms_provisionallyDeadCount;
    CInstance* dying = AddManaged(7, 7);
    dying->m_Instflags |= INSTFLAG_ROLLBACK_DESTROYED;
    dying->m_DestroyFrame = 0;
    ++CInstance::ms_provisionallyDeadCount;
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, nullptr)) << capture.Text();
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, deadBefore + 1);
    Run_Room->RemoveMarked(false);
    CInstance::ms_provisionallyDeadCount = deadBefore;
    std::vector<CInstance*> managed = Rollback::CollectManagedInstances();
    ASSERT_EQ(managed.size(), 1u);
    EXPECT_NE(managed[0], other);
    EXPECT_EQ(managed[0]->i_x, 1.0f);
}

TEST_F(RollbackStateTest, AGameWithoutManagedInstancesHasTheShortestState)
{
    Run_Room->AddInstance(0, 0, fuzz::g_rbPlain);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    EXPECT_EQ(saved.state.size(), size_t(8 + 4 + 4 + Rollback::GetInputState().GetSize() + 72));
    EXPECT_EQ(saved.ids.size(), 4u);
}

TEST_F(RollbackStateTest, DamagedStatesAreRefusedWholeAndChangeNothing)
{
    fuzz::RollbackGraphMaker maker(5);
    maker.Make(3);
    const fuzz::SavedRollbackState good = fuzz::SaveRollbackState();
    auto refused = [&](Bytes state, Bytes* ids, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(fuzz::LoadRollbackState(state, ids));
        EXPECT_EQ(fuzz::SaveRollbackState().state, good.state);
    };
    Bytes ids = good.ids;
    for (size_t cut = 0; cut < good.state.size(); cut += 7) refused(Bytes(good.state.begin(), good.state.begin() + long(cut)), &ids, "cut short");
    Bytes longer = good.state;
    longer.push_back(0);
    refused(longer, &ids, "a byte too many");
    Bytes room = good.state;
    room[8] = 9;
    refused(room, nullptr, "a room that does not exist");
    Bytes frame = good.state;
    frame[7] = 0x80;                              // the frame's top byte: past any a game reaches
    refused(frame, &ids, "a frame past the last one");
    Bytes badIds = good.ids;
    badIds.pop_back();
    refused(good.state, &badIds, "an id list of the wrong size");
    New_Room = 1;
    refused(good.state, &ids, "a room change pending");
    New_Room = ROOM_NONE;
    // A variable's value of no kind.
    Bytes value = good.state;
    bool found = false;
    for (size_t at = 16; at + 4 < value.size() && !found; ++at) {
        if (std::memcmp(value.data() + at, "v", 1) == 0 && value[at + 2] == 0) {
            const uint32_t none = 0x33;
            std::memcpy(value.data() + at + 3, &none, 4);
            found = true;
        }
    }
    if (found) refused(value, &ids, "a value of no kind");
}

TEST_F(RollbackStateTest, CompressedStatesRoundTripAndDamagedOnesAreRefused)
{
    fuzz::RollbackGraphMaker maker(11);
    maker.Make(4);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    unsigned char *packed = nullptr, *unpacked = nullptr;
    unsigned packedSize = 0, unpackedSize = 0;
    ASSERT_TRUE(Rollback::twSessionListener.compress_game_state(saved.state.data(), unsigned(saved.state.size()), packed,
                                                                packedSize));
    ASSERT_TRUE(Rollback::twSessionListener.decompress_game_state(packed, packedSize, unpacked, unpackedSize));
    EXPECT_EQ(Bytes(unpacked, unpacked + unpackedSize), saved.state);
    Rollback::twSessionListener.free_buffer(unpacked);
    packed[packedSize / 2] ^= 0x5A;
    EXPECT_FALSE(Rollback::twSessionListener.decompress_game_state(packed, packedSize / 2, unpacked, unpackedSize));
    Rollback::twSessionListener.free_buffer(packed);
    EXPECT_FALSE(Rollback::twSessionListener.compress_game_state(nullptr, 0, packed, packedSize));
}

TEST_F(RollbackStateTest, TheLoadedFrameIsTheRunnersFrameAndTheRandomStateComesBack)
{
    AddManaged(1, 1);
    Rollback::current_frame = 77;
    InitRandom(1234);
    QFRandom();
    RndState before;
    GetRndState(before);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    Rollback::current_frame = 90;
    QFRandom();
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(Rollback::current_frame, 77);
    EXPECT_EQ(GetCurrentRollbackFrame(), 77);
    RndState after;
    GetRndState(after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(RollbackStateTest, AnInstanceAwaitingItsDestructionIsReusedWhenTheStateHoldsIt)
{
    CInstance* a = AddManaged(1, 2);
    CInstance* b = AddManaged(3, 4);
    Rollback::current_frame = 3;
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    const int32_t deadBefore = CInstance::ms_provisionallyDeadCount;
    // Both destroyed at frame 5, waiting for confirmation; a third made later and
    // destroyed at frame 2 is left to its confirmation.
    CInstance* c = AddManaged(5, 6);
    for (CInstance* i : {a, b, c}) {
        i->m_Instflags |= INSTFLAG_ROLLBACK_DESTROYED;
        i->m_DestroyFrame = i == c ? 2 : 5;
        ++CInstance::ms_provisionallyDeadCount;
    }
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(a->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED, 0u);
    EXPECT_EQ(b->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED, 0u);
    EXPECT_NE(c->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED, 0u);
    EXPECT_EQ(c->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, deadBefore + 1);
    c->m_Instflags &= ~INSTFLAG_ROLLBACK_DESTROYED;
    --CInstance::ms_provisionallyDeadCount;
}

// An instance already destroyed (marked, its clean-up event run) goes at the end of the
// step whatever is read into it: the state's record comes back in a new instance.
TEST_F(RollbackStateTest, AnInstanceMarkedForRemovalIsNotReusedAndItsRecordSurvivesTheRemoval)
{
    CInstance* a = AddManaged(1, 2);
    AddManaged(3, 4);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    const int32_t id = a->i_id;
    a->i_x = 9;
    DoDestroy(a, false, true);
    ASSERT_NE(a->m_Instflags & INSTFLAG_MARKED, 0u);
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(a->i_x, 9.0f) << "the marked instance takes no record";
    Run_Room->RemoveMarked(false);
    EXPECT_EQ(CInstance::Find(id), nullptr);
    std::vector<float> xs;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if ((i->m_Instflags & INSTFLAG_MANAGED) != 0) xs.push_back(i->i_x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{1.0f, 3.0f}));
}

TEST_F(RollbackStateTest, BeforeAnySessionTheConfirmedFrameIsMinusOneAndTheEventParameterNull)
{
    Rollback::InitMultiplayerVariables();
    auto read = [](const char* name) {
        RValue v;
        SetUndefined(&v);
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        Variable_GetBuiltIn_Direct(nullptr, id, ARRAY_INDEX_NO_INDEX, &v);
        return v;
    };
    RValue param = read("rollback_event_param");
    EXPECT_EQ(param.Kind(), VALUE_OBJECT);
    EXPECT_EQ(param.pObj, nullptr);
    RValue confirmed = read("rollback_confirmed_frame");
    EXPECT_EQ(confirmed.Kind(), VALUE_INT64);
    EXPECT_EQ(confirmed.v64, -1);
    // The variable is the session's: without one it is -1, whatever the runner's copy holds.
    SetConfirmedRollbackFrame(17);
    EXPECT_EQ(read("rollback_confirmed_frame").v64, -1);
    SetConfirmedRollbackFrame(-1);
    Variable_BuiltIn_ClearRows();
}

TEST_F(RollbackStateTest, PathStateMadeAfterTheSaveIsDroppedAndAPathSavedComesBack)
{
    CInstance* a = AddManaged(1, 2);
    CInstance* b = AddManaged(3, 4);
    b->SetPathPosition(0.75f);
    b->pPath->i_pathspeed = 2.0f;
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    a->SetPathPosition(0.5f);                     // a path begun after the saved frame
    b->pPath->i_pathspeed = 9.0f;
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(a->pPath, nullptr);
    ASSERT_NE(b->pPath, nullptr);
    EXPECT_EQ(b->pPath->i_pathspeed, 2.0f);
    EXPECT_EQ(b->pPath->i_pathposition, 0.75f);
}

TEST_F(RollbackStateTest, ARecordDoesNotDecideWhetherAnInstanceIsManaged)
{
    CInstance* a = AddManaged(1, 2);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    // The record's flags word without the managed bit: the instance stays managed.
    uint32_t flags;
    std::memcpy(&flags, saved.state.data() + 16, 4);
    flags &= ~uint32_t(INSTFLAG_MANAGED);
    std::memcpy(saved.state.data() + 16, &flags, 4);
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_NE(a->m_Instflags & INSTFLAG_MANAGED, 0u);
}

// An instance brought back in a new instance takes its object first: the visibility and
// solidity the game gave it since are the record's, not the object's defaults.
TEST_F(RollbackStateTest, AResurrectedInstanceKeepsTheRecordsVisibilityAndSolidity)
{
    const struct {
        bool objectVisible, objectSolid;
    } cases[] = {{true, false}, {false, true}};
    CObjectTW* type = g_ObjectHash->FindObject(fuzz::g_rbManaged);
    ASSERT_NE(type, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objectVisible ? "visible object" : "solid object");
        const uint32_t both = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID;
        type->m_Flags = (type->m_Flags & ~both) | (c.objectVisible ? OBJECT_FLAG_VISIBLE : 0u) |
                        (c.objectSolid ? OBJECT_FLAG_SOLID : 0u);
        CInstance* a = AddManaged(1, 2);
        const uint32_t flipped = INSTFLAG_VISIBLE | INSTFLAG_SOLID;
        a->m_Instflags ^= flipped;
        const uint32_t wanted = a->m_Instflags & flipped;
        fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
        DoDestroy(a, false, true);
        Run_Room->RemoveMarked(false);
        ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
        std::vector<CInstance*> managed = Rollback::CollectManagedInstances();
        ASSERT_EQ(managed.size(), 1u);
        EXPECT_NE(managed[0], a);
        EXPECT_EQ(managed[0]->m_Instflags & flipped, wanted);
        Run_Room->ClearAllInstances(false);
    }
}

TEST_F(RollbackStateTest, ARecordsProvisionallyDeadBitIsTheLoadedInstances)
{
    CInstance* a = AddManaged(1, 2);
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    uint32_t flags;
    std::memcpy(&flags, saved.state.data() + 16, 4);
    ASSERT_EQ(flags & INSTFLAG_ROLLBACK_DESTROYED, 0u);
    flags |= INSTFLAG_ROLLBACK_DESTROYED;
    std::memcpy(saved.state.data() + 16, &flags, 4);
    const int32_t deadBefore = CInstance::ms_provisionallyDeadCount;
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_NE(a->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED, 0u);
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, deadBefore + 1);
    a->m_Instflags &= ~INSTFLAG_ROLLBACK_DESTROYED;
    --CInstance::ms_provisionallyDeadCount;
}

// The runtime lists an instance is in stay its own through a load, whatever the record
// says of them: a record taken at its word would leave the instance in a list it is not
// linked into, or out of one that holds it.
TEST_F(RollbackStateTest, ALoadedInstanceKeepsItsListMemberships)
{
    CInstance* a = AddManaged(1, 2);
    const uint32_t lists = INSTFLAG_ON_LAYER | INSTFLAG_IN_COLLISION_TREE | INSTFLAG_IN_DEACTIVE_LIST;
    const uint32_t own = a->m_Instflags & lists;
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    uint32_t flags;
    std::memcpy(&flags, saved.state.data() + 16, 4);
    flags ^= lists;                               // a record that claims the other memberships
    std::memcpy(saved.state.data() + 16, &flags, 4);
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(a->m_Instflags & lists, own);
}

// Loading goes back to the saved frame: a variable made since is not part of it, and a
// state saved right after the load is the one loaded.
TEST_F(RollbackStateTest, AVariableMadeAfterTheSaveIsGoneAfterTheLoad)
{
    CInstance* a = AddManaged(1, 2);
    SetVar(a, "kept", Real(3));
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    SetVar(a, "later", Real(4));
    SetVar(a, "kept", Real(5));
    ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
    EXPECT_EQ(Var(a, "kept")->asReal(), 3.0);
    RValue* later = Var(a, "later");
    EXPECT_TRUE(later == nullptr || later->Kind() == VALUE_UNSET);
    EXPECT_EQ(FirstDifference(fuzz::SaveRollbackState().state, saved.state), -1);
}

// A curve read back is the instance's own value, not a registered curve: the registry
// (whose curves are never collected) does not grow with every rollback.
TEST_F(RollbackStateTest, LoadingACurveLeavesTheCurveRegistryAsItIs)
{
    CInstance* a = AddManaged(1, 2);
    CAnimCurve* made = g_AnimCurveManager.GetNewCurve();
    ASSERT_NE(made, nullptr);
    made->m_name = QFStrDup("wave");
    SetVar(a, "curve", Object(made));
    fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
    const int32_t live = g_AnimCurveManager.m_numCurves, slots = g_AnimCurveManager.m_maxCurves;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(fuzz::LoadRollbackState(saved.state, &saved.ids)) << capture.Text();
        RValue* curve = Var(a, "curve");
        ASSERT_EQ(curve->Kind(), VALUE_OBJECT);
        ASSERT_EQ(curve->pObj->m_kind, 11);
        EXPECT_STREQ(static_cast<CAnimCurve*>(curve->pObj)->m_name, "wave");
        EXPECT_FALSE(g_AnimCurveManager.IsLiveCurve(static_cast<CAnimCurve*>(curve->pObj)));
    }
    EXPECT_EQ(g_AnimCurveManager.m_numCurves, live);
    EXPECT_EQ(g_AnimCurveManager.m_maxCurves, slots);
    g_AnimCurveManager.FreeCurve(made);
}
