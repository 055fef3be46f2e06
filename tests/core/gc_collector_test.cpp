// The generational collector: the write barrier and the roots it keeps,
// incremental marking under a budget, the dispose pass, freeing on the main
// thread, compaction with promotion, the choice of the next generation, and
// the heap check of the verify mode.
//
// Incremental tests need a step to stop before marking ends: a zero budget and
// a few thousand objects do that (the clock is read every 32 entries). In the
// stress mode every step is a complete collection, so those tests skip there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "runner/main_loop.h"
#include "support/gc_support.h"
#include "support/held_clock.h"

namespace {

bool RootOfAnyGeneration(QFObjectBase* obj)
{
    for (const CGCGeneration& gen : g_GCGens)
        if (gen.IsRoot(obj)) return true;
    return false;
}

// Stores child into owner's variable as compiled code does: a value copy
// with the owner on the context stack.
void CopyInto(QFObjectBase* owner, const char* name, QFObjectBase* child)
{
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(owner, name);
    PushContextStack(owner);
    RValue value = ObjectValue(child);
    COPY_RValue(owner->InternalGetQFVarRefL(slot), &value);
    PopContextStack();
}

// n new structs in an array stored in owner's variable "items". Marking the
// array's holder queues them all at once.
std::vector<QFObjectBase*> AddItems(QFObjectBase* owner, int n, int gen = 0)
{
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, owner);
    std::vector<QFObjectBase*> items;
    PushContextStack(list.pArray->m_pOwner);
    for (int i = 0; i < n; ++i) {
        items.push_back(NewStruct(gen));
        RValue value = ObjectValue(items.back());
        COPY_RValue(ARRAY_LVAL_RValue(&list, i), &value);
    }
    PopContextStack();
    owner->Add("items", list, 0);
    FREE_RValue(&list);
    return items;
}

// Steps until a collection completes; false when none does within the limit.
bool StepUntilCollected()
{
    for (int i = 0; i < 100000; ++i) {
        DoGenerationalGC(-1);
        if (g_fDidGC) return true;
    }
    return false;
}

int CountDisposeCalls = 0;
void CountDispose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++CountDisposeCalls;
    SetUndefined(&result);
}

// A struct whose "@@Dispose@@" method counts its calls, while the game runs.
QFObjectBase* StructWithCountedDispose(CScriptRef** method = nullptr)
{
    Run_Running = true;
    CountDisposeCalls = 0;
    QFObjectBase* obj = NewStruct();
    CScriptRef* dispose = new CScriptRef(0, VALUE_UNSET);
    dispose->m_callCpp = CountDispose;
    obj->Add("@@Dispose@@", static_cast<QFObjectBase*>(dispose), 0);
    if (method != nullptr) *method = dispose;
    return obj;
}

class GCCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_budget_ = g_GC_opt_targetframeexectime;
        saved_copy_on_write_ = g_fCopyOnWriteEnabled;
        g_GenToCollectHint = -1;
        MakeGlobalRoot();
    }
    void TearDown() override
    {
        Run_Running = false;
        g_GC_opt_targetframeexectime = saved_budget_;
        FreeEveryObject();
        g_fCopyOnWriteEnabled = saved_copy_on_write_;
        g_GenToCollectHint = -1;
    }
    // Starts an automatic collection that stops after its first step.
    void StartIncremental()
    {
        g_GC_opt_targetframeexectime = 0;
        DoGenerationalGC(-1);
        ASSERT_EQ(g_GCstate, 1) << "marking of a few thousand objects ended within one clock tick";
    }
    int32_t saved_budget_ = 0;
    bool saved_copy_on_write_ = false;
};

#define SKIP_IN_STRESS_MODE() \
    if (GCStressMode()) GTEST_SKIP() << "every step is a complete collection in the stress mode"

// ---------------------------------------------------------------- barrier

struct BarrierCase {
    int ownerGen;
    int childGen;
    bool viaCopy;   // value copy under the context stack, else the Add setter
};

class GCBarrierTest : public GCCollectorTest, public ::testing::WithParamInterface<BarrierCase> {};

TEST_P(GCBarrierTest, AnOlderOwnerMakesTheChildARootAndItselfAContainerRootInBetween)
{
    const BarrierCase c = GetParam();
    QFObjectBase* owner = NewStruct(c.ownerGen);
    QFObjectBase* child = NewStruct(c.childGen);
    if (c.viaCopy) {
        CopyInto(owner, "child", child);
    } else {
        owner->Add("child", child, 0);
    }

    const bool older = c.ownerGen > c.childGen;
    EXPECT_EQ((child->m_flags & OBJ_FLAG_GC_ROOT) != 0, older);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(g_GCGens[g].IsRoot(child), older && g == c.childGen) << "generation " << g;
        EXPECT_EQ(g_GCGens[g].IsRoot(owner), g > c.childGen && g < c.ownerGen) << "generation " << g;
    }
    EXPECT_EQ((owner->m_flags & OBJ_FLAG_GC_CONTAINER_ROOT) != 0, c.ownerGen - c.childGen > 1);
    EXPECT_EQ(GCVerifyHeap(), 0);
    if (!older) return;

    // The child's generation alone: the unreachable owner is not looked at,
    // and the root keeps the child.
    DoGenerationalGC(c.childGen);
    EXPECT_TRUE(IsLive(child));
    EXPECT_TRUE(IsLive(owner));

    // The owner's generation: both die and leave no root behind.
    DoGenerationalGC(c.ownerGen);
    EXPECT_FALSE(IsLive(child));
    EXPECT_FALSE(IsLive(owner));
    EXPECT_FALSE(RootOfAnyGeneration(child));
    EXPECT_FALSE(RootOfAnyGeneration(owner));
}

INSTANTIATE_TEST_SUITE_P(GCBarrierCases, GCBarrierTest,
                         ::testing::Values(BarrierCase{1, 0, false}, BarrierCase{4, 0, false}, BarrierCase{3, 1, true},
                                           BarrierCase{4, 2, true}, BarrierCase{0, 0, false},
                                           BarrierCase{0, 2, true}));

// An array value copied under an older owner files the array's holder as the root,
// whether or not copy-on-write counts references; copied with nothing on the context
// stack (into the running code's own values) it files nothing.
TEST_F(GCCollectorTest, AnArrayCopyFilesItsHolderOnlyUnderAnOwner)
{
    for (bool copyOnWrite : {false, true}) {
        SCOPED_TRACE(copyOnWrite ? "copy-on-write" : "no copy-on-write");
        g_fCopyOnWriteEnabled = copyOnWrite;
        QFObjectBase* owner = NewStruct(3);
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, NewStruct(0));   // a maker of its own generation files nothing
        QFObjectBase* holder = list.pArray->m_pOwner;
        ASSERT_EQ(holder->m_gcgen, 0);

        RValue local;
        SetUndefined(&local);
        ASSERT_EQ(GetContextStackTop(), nullptr);
        COPY_RValue(&local, &list);
        EXPECT_FALSE(RootOfAnyGeneration(holder));
        FREE_RValue(&local);

        PushContextStack(owner);
        COPY_RValue(owner->InternalGetQFVarRefL(Code_Variable_FindAlloc_Slot_From_Name(owner, "list")), &list);
        PopContextStack();
        EXPECT_TRUE(g_GCGens[0].IsRoot(holder));
        EXPECT_TRUE(g_GCGens[1].IsRoot(owner) && g_GCGens[2].IsRoot(owner));
        FREE_RValue(&list);
        EXPECT_EQ(GCVerifyHeap(), 0);
    }
}

// Compiled code copies struct values into its own locals inline, with no barrier to
// run; the same copy made with an older owner on the context stack still files the
// child as that owner's root.
TEST_F(GCCollectorTest, AStructValueCopyFilesTheChildOnlyUnderAnOwner)
{
    QFObjectBase* owner = NewStruct(3);
    QFObjectBase* child = NewStruct(0);
    const QFRValue value(child);
    {
        ASSERT_EQ(GetContextStackTop(), nullptr);
        const QFRValue local(value);
        EXPECT_EQ(local.pObj, child);
        EXPECT_FALSE(RootOfAnyGeneration(child));
    }
    PushContextStack(owner);
    const QFRValue stored(value);
    PopContextStack();
    EXPECT_EQ(stored.pObj, child);
    EXPECT_TRUE(g_GCGens[0].IsRoot(child));
    EXPECT_TRUE(g_GCGens[1].IsRoot(owner) && g_GCGens[2].IsRoot(owner));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(GCCollectorTest, RemovingARootTakesItOutOfEveryGenerationUpToItsOwn)
{
    QFObjectBase* owner = NewStruct(3);
    QFObjectBase* child = NewStruct(0);
    owner->Add("child", child, 0);
    RemoveGCRoot(owner);
    RemoveGCRoot(child);
    RemoveGCRoot(nullptr);
    EXPECT_FALSE(RootOfAnyGeneration(owner));
    EXPECT_FALSE(RootOfAnyGeneration(child));
    EXPECT_EQ(owner->m_flags & (OBJ_FLAG_GC_ROOT | OBJ_FLAG_GC_CONTAINER_ROOT), 0u);
}

// ---------------------------------------------------------------- incremental marking

TEST_F(GCCollectorTest, AZeroBudgetStillMarksAChunkPerStep)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 3000);

    g_GC_opt_targetframeexectime = 0;
    int steps = 0;
    for (;;) {
        const int32_t before = g_GCstate == 1 ? g_consideringGCRef : 0;
        DoGenerationalGC(-1);
        ++steps;
        if (g_fDidGC) break;
        ASSERT_EQ(g_GCstate, 1);
        // A step that ends with marking still to do has marked its chunk; the
        // phases after marking go on in steps of their own.
        if (g_GCphase == GC_PHASE_MARK) {
            EXPECT_GE(g_consideringGCRef - before, 32) << "step " << steps;
        }
        ASSERT_LT(steps, 10000);
    }
    EXPECT_GT(steps, 1);
    EXPECT_GE(g_GCGens[0].m_touched, 3002);
}

// An object whose marking costs a microsecond of the held clock.
class CostlyToMark : public QFObjectBase {
public:
    CostlyToMark() : QFObjectBase(0, VALUE_UNSET) { TakeSlot(); }
    bool Mark4GC(uint32_t* map, int count) override
    {
        AdvanceClock(std::chrono::microseconds(1));
        return QFObjectBase::Mark4GC(map, count);
    }
    void Free(bool keepMap) override
    {
        FreeVars(this, keepMap, nullptr);
        delete this;
    }
    void ThreadFree(bool keepMap, GCContext* ctx) override
    {
        FreeVars(this, keepMap, ctx);
        delete this;
    }
};

// Every marking step ends at the first clock read past its budget: not before it,
// and not later than one chunk of entries after it. The clock is read every 4
// objects of a microsecond each, so a chunk is small beside the budget.
TEST_F(GCCollectorTest, AMarkingStepEndsAtTheFirstClockReadPastItsBudget)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    CopyInto(g_pGlobal, "holder", holder);
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, holder);
    PushContextStack(list.pArray->m_pOwner);
    for (int i = 0; i < 2000; ++i) {
        RValue value = ObjectValue(new CostlyToMark());
        COPY_RValue(ARRAY_LVAL_RValue(&list, i), &value);
    }
    PopContextStack();
    holder->Add("items", list, 0);
    FREE_RValue(&list);

    g_GC_opt_targetframeexectime = 100;
    const int32_t chunk = g_GCrefchunksize;
    g_GCrefchunksize = 4;
    HoldClock();
    int steps = 0;
    while (steps < 1000) {
        const bool marking = g_GCstate == 0 || g_GCphase == GC_PHASE_MARK;
        const auto before = HeldTime();
        DoGenerationalGC(-1);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(HeldTime() - before).count();
        if (g_fDidGC) break;
        if (!marking || g_GCphase != GC_PHASE_MARK) continue;
        ++steps;
        EXPECT_GT(took, 100) << "step " << steps;
        EXPECT_LE(took, 100 + 4 + 4) << "step " << steps;
    }
    ReleaseClock();
    g_GCrefchunksize = chunk;
    EXPECT_GE(steps, 15);
}

// An array of arrays, each too big to queue its elements at once: marking in
// steps must reach every element through both levels, an element shared by
// every array included, and free what nothing reaches.
TEST_F(GCCollectorTest, NestedBigArraysMarkedInStepsKeepEveryElement)
{
    SKIP_IN_STRESS_MODE();
    // Some 14,000 new objects: past the heap bound of an empty heap, which would mark
    // them whole. A live set twice that keeps them within it.
    QFObjectBase* keeper = NewStruct();
    g_pGlobal->Add("keeper", keeper, 0);
    AddItems(keeper, 28000);
    DoGenerationalGC(4);
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    QFObjectBase* shared = NewStruct();
    std::vector<QFObjectBase*> items;
    RValue outer;
    SetUndefined(&outer);
    MakeArrayValue(&outer, holder);
    for (int i = 0; i < 3 * GC_DIRECT_CHILDREN; ++i) {
        RValue inner;
        SetUndefined(&inner);
        MakeArrayValue(&inner, outer.pArray->m_pOwner);
        for (int j = 0; j < GC_DIRECT_CHILDREN + 8; ++j) {
            if (j != i % 8) items.push_back(NewStruct());
            RValue element = ObjectValue(j == i % 8 ? shared : items.back());
            SET_RValue_Array(&inner, &element, nullptr, j);
        }
        SET_RValue_Array(&outer, &inner, nullptr, i);
        FREE_RValue(&inner);
    }
    holder->Add("outer", outer, 0);
    FREE_RValue(&outer);
    QFObjectBase* garbage = NewStruct();

    StartIncremental();
    ASSERT_TRUE(StepUntilCollected());
    EXPECT_TRUE(IsLive(shared));
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), IsLive));
    EXPECT_FALSE(IsLive(garbage));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// What a marked object's values refer to is queued unread and checked only when
// marking comes to it: an object reached through many values and elements is marked
// once, and an older object or an older array's holder is neither marked nor
// followed by a young collection, run whole or in steps that leave entries waiting.
class GCUnreadTest : public GCCollectorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GCUnreadTest, AQueuedTargetIsCheckedWhenReachedAsIfWhenQueued)
{
    const bool stepwise = GetParam();
    if (stepwise) SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    CopyInto(g_pGlobal, "holder", holder);
    const int fillers = int(AddItems(holder, 100).size());

    // An old struct and an old array: a young collection neither marks nor follows them.
    QFObjectBase* old = NewStruct(2);
    old->Add("n", 1.0, 0);
    CopyInto(holder, "old", old);
    RValue oldArray;
    SetUndefined(&oldArray);
    g_NewObjGCgen = 2;
    MakeArrayValue(&oldArray, holder);
    g_NewObjGCgen = 0;
    holder->Add("oldArray", oldArray, 0);
    FREE_RValue(&oldArray);

    // One young struct behind five variables and three elements of a young array.
    QFObjectBase* shared = NewStruct();
    for (const char* name : {"s0", "s1", "s2", "s3", "s4"}) CopyInto(holder, name, shared);
    RValue young;
    SetUndefined(&young);
    MakeArrayValue(&young, holder);
    PushContextStack(young.pArray->m_pOwner);
    for (int i = 0; i < 3; ++i) {
        RValue value = ObjectValue(shared);
        COPY_RValue(ARRAY_LVAL_RValue(&young, i), &value);
    }
    PopContextStack();
    holder->Add("young", young, 0);
    FREE_RValue(&young);

    if (stepwise) {
        StartIncremental();
        ASSERT_TRUE(StepUntilCollected());
    } else {
        DoGenerationalGC(0);
        ASSERT_TRUE(g_fDidGC);
    }
    EXPECT_EQ(g_LastGenCollected, 0);
    EXPECT_TRUE(IsLive(shared));
    // The holder, its fillers and their array, the young array and the shared struct.
    EXPECT_EQ(g_GCGens[0].m_touched, 1 + fillers + 1 + 1 + 1);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

INSTANTIATE_TEST_SUITE_P(GCUnreadCases, GCUnreadTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "InSteps" : "Whole"); });

// ---------------------------------------------------------------- what marking visits

// A struct whose map has own value slots in its block, as a constructor makes it:
// marking reads those in place while every element's value is one of them.
QFObjectBase* StructWithOwnValues(int own)
{
    QFObjectBase* obj = NewStruct();
    obj->ReserveVars(16, own);
    return obj;
}

struct ReachCase {
    const char* name;
    // Makes a holder and a path from it to a new object; returns that object.
    QFObjectBase* (*reach)(QFObjectBase*& holder);
    bool inPlace;   // whether the holder's values are read in place
};

class GCReachTest : public GCCollectorTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(GCReachTest, AnObjectReachableOnlyThroughThisPathIsKept)
{
    QFObjectBase* holder = nullptr;
    QFObjectBase* target = GetParam().reach(holder);
    ASSERT_NE(holder->m_qfvarsMap, nullptr);
    ASSERT_GT(holder->m_qfvarsMap->m_numValues, 0) << "the holder was made without own value slots";
    EXPECT_EQ(holder->m_qfvarsMap->ValuesInPlace(), GetParam().inPlace);
    CopyInto(g_pGlobal, "holder", holder);
    QFObjectBase* garbage = NewStruct();

    CollectOnce();
    EXPECT_TRUE(IsLive(target));
    EXPECT_FALSE(IsLive(garbage));
    DoFullGC();
    EXPECT_TRUE(IsLive(target));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    GCReachCases, GCReachTest,
    ::testing::Values(
        ReachCase{"OwnValueSlot",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(2);
                      holder->Add("n", 1.0, 0);
                      QFObjectBase* target = NewStruct();
                      CopyInto(holder, "t", target);
                      return target;
                  },
                  true},
        ReachCase{"SlabSlotPastTheOwnOnes",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(1);
                      holder->Add("n", 1.0, 0);
                      QFObjectBase* target = NewStruct();
                      CopyInto(holder, "t", target);
                      return target;
                  },
                  false},
        // As many elements as own slots handed out, yet one element's value is the
        // slab's and one own slot is orphaned: the values in place would miss it.
        ReachCase{"SlabSlotAfterARemovedOwnOne",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(2);
                      CopyInto(holder, "gone", NewStruct());
                      holder->Add("n", 1.0, 0);
                      EXPECT_TRUE(holder->DeleteVar(Code_Variable_FindAlloc_Slot_From_Name(holder, "gone")));
                      QFObjectBase* target = NewStruct();
                      CopyInto(holder, "t", target);
                      EXPECT_EQ(holder->m_qfvarsMap->m_numUsed, holder->m_qfvarsMap->m_valuesTaken);
                      return target;
                  },
                  false},
        ReachCase{"StructInAnArrayInAnOwnSlot",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(1);
                      return AddItems(holder, 1)[0];
                  },
                  true},
        ReachCase{"MethodsBoundSelf",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(1);
                      auto* method = new CScriptRef(0, VALUE_UNSET);
                      QFObjectBase* target = NewStruct();
                      method->m_boundThis = ObjectValue(target);
                      holder->Add("m", static_cast<QFObjectBase*>(method), 0);
                      return target;
                  },
                  true},
        ReachCase{"MethodsStaticStruct",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(1);
                      auto* method = new CScriptRef(0, VALUE_UNSET);
                      QFObjectBase* target = NewStruct();
                      method->m_pStaticObject = target;
                      holder->Add("m", static_cast<QFObjectBase*>(method), 0);
                      return target;
                  },
                  true},
        ReachCase{"Prototype",
                  [](QFObjectBase*& holder) {
                      holder = StructWithOwnValues(1);
                      holder->Add("n", 1.0, 0);
                      QFObjectBase* target = NewStruct();
                      holder->m_pPrototype = target;
                      return target;
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GCCollectorTest, TheRootAgeIsThatOfTheOldestRootOfTheCollectedGeneration)
{
    // Older still, and a container root of generation 1, but of generation 3: not counted.
    QFObjectBase* container = NewStruct(3);
    CopyInto(g_pGlobal, "container", container);
    CopyInto(container, "young", NewStruct(0));
    DoGenerationalGC(0);
    QFObjectBase* older = NewStruct(1);
    CopyInto(g_pGlobal, "older", older);
    DoGenerationalGC(0);
    QFObjectBase* newer = NewStruct(1);
    CopyInto(g_pGlobal, "newer", newer);
    ASSERT_TRUE(g_GCGens[1].IsRoot(container) && g_GCGens[1].IsRoot(older) && g_GCGens[1].IsRoot(newer));
    ASSERT_LT(container->m_gcCreationCounter, older->m_gcCreationCounter);
    ASSERT_LT(older->m_gcCreationCounter, newer->m_gcCreationCounter);

    DoGenerationalGC(1);
    EXPECT_EQ(g_GCGens[1].m_rootAge, int(QFObjectBase::ms_currentCounter - older->m_gcCreationCounter));
}

TEST_F(GCCollectorTest, AnObjectMadeWhileMarkingSurvivesThatCollection)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 3000);
    StartIncremental();

    QFObjectBase* late = NewStruct();
    ASSERT_TRUE(StepUntilCollected());
    EXPECT_TRUE(IsLive(late));
    EXPECT_EQ(GCVerifyHeap(), 0);

    DoGenerationalGC(0);
    EXPECT_FALSE(IsLive(late));
}

TEST_F(GCCollectorTest, WhileMarkingTheSlotTableGrowsOnlyWhenFull)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 3000);
    for (int i = 0; i < 3000; ++i) NewStruct();   // garbage: empty slots once swept
    ASSERT_TRUE(StepUntilCollected());
    StartIncremental();
    const int32_t capacity = g_slotObjects.m_capacity;
    std::vector<QFObjectBase*> made;
    while (g_slotObjects.m_used < capacity) {
        made.push_back(NewStruct());
        ASSERT_EQ(g_slotObjects.m_capacity, capacity) << "grown with " << g_slotObjects.m_used << " slots used";
    }
    ASSERT_EQ(g_GCstate, 1);
    made.push_back(NewStruct());
    EXPECT_EQ(g_slotObjects.m_capacity, (capacity * 3 + 3) / 2);
    ASSERT_TRUE(StepUntilCollected());
    for (QFObjectBase* obj : made) ASSERT_TRUE(IsLive(obj));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(GCCollectorTest, StoringIntoAMarkedObjectWhileMarkingQueuesTheChild)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 3000);
    QFObjectBase* loose = NewStruct();   // older than the collection, reached by nothing yet
    StartIncremental();
    ASSERT_EQ(holder->m_gcMark, QFObjectBase::ms_currentCounter) << "the root is marked first";

    holder->Add("late", loose, 0);
    EXPECT_NE(loose->m_flags & OBJ_FLAG_GC_QUEUED, 0u);
    ASSERT_TRUE(StepUntilCollected());
    EXPECT_TRUE(IsLive(loose));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// Sorting or shifting an array moves its elements without the write barrier.
// Elements moved while the array is part-way through marking, from the part
// not yet dealt with into the part already dealt with, must still be marked.
TEST_F(GCCollectorTest, AnArrayReorderedWhileItsElementsAreMarkedKeepsThemAll)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    const std::vector<QFObjectBase*> items = AddItems(holder, 3000);
    RefDynamicArrayOfRValue* array = holder->FindValue("items")->pArray;
    StartIncremental();
    const auto marked = [](const QFObjectBase* obj) { return obj->m_gcMark == QFObjectBase::ms_currentCounter; };
    for (int steps = 0; !marked(array->m_pOwner) || std::none_of(items.begin(), items.end(), marked); ++steps) {
        ASSERT_LT(steps, 10000);
        DoGenerationalGC(-1);
        ASSERT_EQ(g_GCstate, 1) << "marking ended before the reorder";
    }
    ASSERT_FALSE(std::all_of(items.begin(), items.end(), marked));

    std::reverse(array->m_Array, array->m_Array + array->length);
    ASSERT_TRUE(StepUntilCollected());
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), IsLive));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(GCCollectorTest, AForcedCollectionAbandonsMarkingAndStillKeepsEverythingReachable)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    const std::vector<QFObjectBase*> items = AddItems(holder, 3000);
    QFObjectBase* garbage = NewStruct();
    StartIncremental();
    ASSERT_LT(g_consideringGCRef, g_numGCRefs) << "items are still waiting in the list";

    // Items left queued by the abandoned collection must be queued again.
    DoGenerationalGC(0);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_GCstate, 0);
    EXPECT_FALSE(IsLive(garbage));
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), IsLive));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(GCCollectorTest, AForcedGenerationPastTheOldestCollectsTheOldest)
{
    QFObjectBase* garbage = NewStruct(4);
    DoGenerationalGC(9);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_LastGenCollected, 4);
    EXPECT_FALSE(IsLive(garbage));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// ---------------------------------------------------------------- dispose

TEST_F(GCCollectorTest, ADisposeMethodRunsOnceAndItsObjectDiesInALaterCollection)
{
    CScriptRef* method = nullptr;
    QFObjectBase* obj = StructWithCountedDispose(&method);

    DoGenerationalGC(0);
    EXPECT_EQ(CountDisposeCalls, 1);
    EXPECT_TRUE(IsLive(obj));
    EXPECT_NE(obj->m_flags & OBJ_FLAG_DISPOSED, 0u);
    EXPECT_EQ(g_GCstate, 0);

    DoGenerationalGC(0);
    EXPECT_EQ(CountDisposeCalls, 1);
    EXPECT_FALSE(IsLive(obj));
    EXPECT_FALSE(IsLive(method));
}

// The dispose pass comes before anything is freed: a dispose method reading a weak
// reference to its own object finds the object, which this collection keeps.
CWeakRef* g_weakToDisposed = nullptr;
uint32_t g_kindSeenInDispose = VALUE_UNSET;
QFObjectBase* g_objectSeenInDispose = nullptr;
void DisposeReadingAWeakReference(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const RValue* seen = g_weakToDisposed->InternalGetQFVarRef(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "ref"));
    g_kindSeenInDispose = seen->Kind();
    g_objectSeenInDispose = seen->Kind() == VALUE_OBJECT ? seen->pObj : nullptr;
    SetUndefined(&result);
}

TEST_F(GCCollectorTest, ADisposeMethodStillSeesItsObjectThroughAWeakReference)
{
    Run_Running = true;
    QFObjectBase* obj = NewStruct();
    CScriptRef* dispose = new CScriptRef(0, VALUE_UNSET);
    dispose->m_callCpp = DisposeReadingAWeakReference;
    obj->Add("@@Dispose@@", static_cast<QFObjectBase*>(dispose), 0);
    g_weakToDisposed = new CWeakRef();
    g_weakToDisposed->SetReference(obj);
    obj->AddWeakReference(g_weakToDisposed);
    g_pGlobal->Add("weak", g_weakToDisposed, 0);
    g_kindSeenInDispose = VALUE_UNSET;

    DoGenerationalGC(0);
    EXPECT_EQ(g_kindSeenInDispose, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(g_objectSeenInDispose, obj);
    EXPECT_TRUE(IsLive(obj));

    DoGenerationalGC(0);
    EXPECT_FALSE(IsLive(obj));
    EXPECT_EQ(g_weakToDisposed->m_pTarget, nullptr);
}

// The forced collection that ends a game (generation 4) calls dispose methods while
// the game still runs, and keeps their objects for later; once it has stopped
// running, no object has one and the garbage goes at once.
TEST_F(GCCollectorTest, ACollectionCallsDisposeMethodsOnlyWhileTheGameRuns)
{
    const struct {
        int gen;
        bool running;
        int calls;
        bool kept;
    } cases[] = {{0, true, 1, true}, {4, true, 1, true}, {0, false, 0, false}, {4, false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "generation " << c.gen << (c.running ? ", running" : ", stopped"));
        CScriptRef* method = nullptr;
        QFObjectBase* obj = StructWithCountedDispose(&method);
        Run_Running = c.running;
        DoGenerationalGC(c.gen);
        EXPECT_EQ(CountDisposeCalls, c.calls);
        EXPECT_EQ(IsLive(obj), c.kept);
        EXPECT_EQ(g_GCstate, 0);
        Run_Running = false;
        DoGenerationalGC(c.gen);
        EXPECT_FALSE(IsLive(obj));
        EXPECT_FALSE(IsLive(method));
        EXPECT_EQ(CountDisposeCalls, c.calls);
    }
}

TEST_F(GCCollectorTest, AReachableObjectWithADisposeMethodIsLeftAlone)
{
    QFObjectBase* obj = StructWithCountedDispose();
    g_pGlobal->Add("obj", obj, 0);

    DoGenerationalGC(0);
    DoGenerationalGC(4);
    EXPECT_EQ(CountDisposeCalls, 0);
    EXPECT_TRUE(IsLive(obj));
}

// ---------------------------------------------------------------- freeing on the main thread

TEST_F(GCCollectorTest, DeadArrayHoldersThatReferToEachOtherAreFreedSafely)
{
    g_fCopyOnWriteEnabled = true;
    // The outer holder has the lower slot, so the sweep reaches the inner one
    // first: the outer element's reference must not outlive the inner record.
    RValue outer;
    SetUndefined(&outer);
    MakeArrayValue(&outer, nullptr);
    RValue inner;
    SetUndefined(&inner);
    MakeArrayValue(&inner, nullptr);
    QFCreateString(ARRAY_LVAL_RValue(&inner, 0), "kept only by the inner array");
    GCArrayThing* outerHolder = outer.pArray->m_pOwner;
    GCArrayThing* innerHolder = inner.pArray->m_pOwner;
    ASSERT_LT(outerHolder->m_slot, innerHolder->m_slot);
    PushContextStack(outerHolder);
    COPY_RValue(ARRAY_LVAL_RValue(&outer, 0), &inner);
    PopContextStack();
    FREE_RValue(&outer);
    FREE_RValue(&inner);

    DoGenerationalGC(0);
    EXPECT_FALSE(IsLive(outerHolder));
    EXPECT_FALSE(IsLive(innerHolder));
    EXPECT_EQ(g_GCContext.m_arraysCount, 0);
    EXPECT_EQ(g_GCContext.m_decRefCount, 0);
}

// ---------------------------------------------------------------- compaction

TEST_F(GCCollectorTest, CompactionSlidesSurvivorsDownAndPromotesThem)
{
    std::vector<QFObjectBase*> all;
    std::vector<QFObjectBase*> kept;
    for (int i = 0; i < 12; ++i) {
        QFObjectBase* obj = NewStruct();
        all.push_back(obj);
        if (i % 3 == 1) continue;   // garbage between the survivors
        obj->Add("index", i, 0);
        g_pGlobal->Add(("keep" + std::to_string(i)).c_str(), obj, 0);
        kept.push_back(obj);
    }
    QFObjectBase* older = NewStruct(2);
    g_pGlobal->Add("older", older, 0);
    const int32_t lowest = all.front()->m_slot;
    for (QFObjectBase* obj : all) ASSERT_GE(obj->m_slot, lowest) << "slots are handed out in order";
    const int32_t olderSlot = older->m_slot;

    DoGenerationalGC(2);
    for (QFObjectBase* obj : all)
        EXPECT_EQ(IsLive(obj), std::find(kept.begin(), kept.end(), obj) != kept.end());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->m_slot, lowest + int32_t(i));
        EXPECT_EQ(kept[i]->m_gcgen, 1);
        EXPECT_TRUE(g_GCGens[1].IsRoot(kept[i]));
        EXPECT_FALSE(g_GCGens[0].IsRoot(kept[i]));
    }
    EXPECT_EQ(kept.back()->FindValue("index")->asReal(), 11.0);
    // Generation gen - 1 and older are neither promoted nor moved from above the walk.
    EXPECT_EQ(older->m_gcgen, 2);
    EXPECT_EQ(older->m_slot, olderSlot);
    EXPECT_EQ(g_GCGens[0].m_roots->m_numUsed, 0);
    EXPECT_GT(g_GCGens[0].m_rangeStart, g_GCGens[0].m_rangeEnd) << "generation 0 is empty";
    EXPECT_LE(g_GCGens[1].m_rangeStart, lowest);
    EXPECT_GE(g_GCGens[1].m_rangeEnd, lowest + int32_t(kept.size()) - 1);
    // The free list is one range from right after the last object placed.
    ASSERT_EQ(g_slotObjects.m_freeListLen, 2);
    const int32_t firstFree = g_slotObjects.m_freeList[0];
    EXPECT_EQ(firstFree, lowest + int32_t(kept.size()));
    EXPECT_EQ(g_slotObjects.m_freeList[1], g_slotObjects.m_capacity - 1);
    EXPECT_EQ(GCVerifyHeap(), 0);

    EXPECT_EQ(NewStruct()->m_slot, firstFree);
}

// ---------------------------------------------------------------- filter

// Which of a settled heap's slots die, by slot number: the filter reads the slot
// and mark words whole (two at a time where both are full) and lists the empty
// slots again run by run, so runs across a word's end, whole empty words and
// words cut by the range's end each take another path.
struct FilterCase {
    const char* name;
    bool (*dies)(int32_t slot, int32_t first, int32_t last);
};

class GCFilterTest : public GCCollectorTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(GCFilterTest, ACollectionListsEveryEmptySlotOfItsRangeAndCountsItsLiveObjects)
{
    // 500 structs settled in generation 3, as a loaded game's are.
    AddItems(g_pGlobal, 500);
    for (int i = 0; i < 3; ++i) DoGenerationalGC(4);
    RValue* list = g_pGlobal->FindValue("items");
    ASSERT_NE(list, nullptr);
    int32_t first = g_slotObjects.m_capacity;
    int32_t last = -1;
    for (int i = 0; i < 500; ++i) {
        const QFObjectBase* item = ARRAY_LVAL_RValue(list, i)->pObj;
        ASSERT_EQ(item->m_gcgen, 3);
        first = std::min(first, item->m_slot);
        last = std::max(last, item->m_slot);
    }
    for (int i = 0; i < 500; ++i) {
        RValue* element = ARRAY_LVAL_RValue(list, i);
        if (!GetParam().dies(element->pObj->m_slot, first, last)) continue;
        RValue zero;
        SetReal(&zero, 0);
        COPY_RValue(element, &zero);
    }

    // The collection's range; an older object may lie inside it and counts when marked.
    int32_t lo = g_slotObjects.m_capacity;
    int32_t hi = -1;
    for (int g = 0; g <= 3; ++g) {
        lo = std::min(lo, g_GCGens[g].m_rangeStart);
        hi = std::max(hi, g_GCGens[g].m_rangeEnd);
    }
    DoGenerationalGC(3);
    int32_t marked = 0;
    for (int32_t slot = lo; slot <= hi; ++slot) {
        const QFObjectBase* obj = g_slotObjects.m_slots[slot];
        if (obj != nullptr && obj->m_gcMark == QFObjectBase::ms_currentCounter) ++marked;
    }
    EXPECT_EQ(GCLiveObjects(), marked);
    // Each empty slot between the first item and the last is listed once, and no
    // slot that holds an object is.
    std::vector<int> listed(size_t(g_slotObjects.m_capacity), 0);
    for (int32_t i = 0; i + 1 < g_slotObjects.m_freeListLen; i += 2)
        for (int32_t slot = g_slotObjects.m_freeList[i]; slot <= g_slotObjects.m_freeList[i + 1]; ++slot) ++listed[size_t(slot)];
    for (int32_t slot = first; slot <= last; ++slot) {
        const bool empty = g_slotObjects.m_slots[slot] == nullptr;
        EXPECT_EQ(listed[size_t(slot)], empty ? 1 : 0) << "slot " << slot - first << " after the first item";
        EXPECT_EQ(g_slotObjects.isUsed(slot), !empty) << "slot " << slot - first << " after the first item";
    }
    EXPECT_EQ(GCVerifyHeap(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    GCFilterCases, GCFilterTest,
    ::testing::Values(FilterCase{"none", [](int32_t, int32_t, int32_t) { return false; }},
                      FilterCase{"everyThird", [](int32_t slot, int32_t, int32_t) { return slot % 3 == 0; }},
                      FilterCase{"runsAcrossWordEnds", [](int32_t slot, int32_t, int32_t) { return slot % 64 >= 28 && slot % 64 < 37; }},
                      FilterCase{"wholeWords", [](int32_t slot, int32_t, int32_t) { return slot / 32 % 3 == 1; }},
                      FilterCase{"oneInTwoWords", [](int32_t slot, int32_t, int32_t) { return slot % 64 == 40; }},
                      FilterCase{"wordStarts", [](int32_t slot, int32_t, int32_t) { return slot % 32 == 0; }},
                      FilterCase{"wordEnds", [](int32_t slot, int32_t, int32_t) { return slot % 32 == 31; }},
                      FilterCase{"theFirst", [](int32_t slot, int32_t first, int32_t) { return slot < first + 3; }},
                      FilterCase{"theLast", [](int32_t slot, int32_t, int32_t last) { return slot > last - 40; }}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A game that makes garbage every step while the collections run under their
// budget: each collection leaves what was made meanwhile above its range, so the
// range reaches far past the objects it holds. Marking's minimum count per step
// follows the growth of the object count, so the collector keeps pace: the heap
// levels off instead of growing with the length of the game.
TEST_F(GCCollectorTest, AChurnUnderTheBudgetLevelsOff)
{
    SKIP_IN_STRESS_MODE();
    constexpr int kLive = 4000;
    constexpr int kPerStep = 1500;
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, kLive);
    g_GC_opt_targetframeexectime = 0;
    const int32_t tableBefore = g_slotObjects.m_capacity;
    int32_t most = 0;
    int32_t mostFirstHalf = 0;
    int collections = 0;
    constexpr int kSteps = 400;
    for (int step = 0; step < kSteps; ++step) {
        for (int i = 0; i < kPerStep; ++i) NewStruct();
        DoGenerationalGC(-1);
        if (g_fDidGC) ++collections;
        most = std::max(most, g_slotObjects.m_used);
        if (step == kSteps / 2 - 1) mostFirstHalf = most;
    }
    EXPECT_GT(collections, 10);
    // Some steps' garbage, never the whole run's: the second half holds no more than the first.
    EXPECT_LT(most, kLive + 20 * kPerStep) << "table of " << g_slotObjects.m_capacity << " slots";
    EXPECT_LE(most, mostFirstHalf + kPerStep);
    // The table grows while a collection goes on only to keep what is made meanwhile
    // out of its range: a few times the objects, however long the game runs, or a
    // late burst would add a step to the memory held for good.
    EXPECT_LE(g_slotObjects.m_capacity, std::max(tableBefore, 3 * most + 8192)) << "for at most " << most << " objects";
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// Objects that live through a few collections before they die leave the young
// generations, whose collections then cannot free them. The automatic choice
// never takes generation 4 (only a caller asks for it), and generation 3's
// collections, which the rules choose now and then, still free such garbage:
// runtime objects never reach generation 4, so the heap levels off.
TEST_F(GCCollectorTest, GarbageThatOutlivedTheYoungGenerationsIsFreedWithoutCollectingGenerationFour)
{
    SKIP_IN_STRESS_MODE();
    constexpr int kLive = 4000;
    constexpr int kPerStep = 500;
    constexpr int kLifetime = 16;   // steps a batch is held
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, kLive);
    int32_t most = 0;
    int32_t mostFirstHalf = 0;
    int oldest = 0;
    bool collectedThree = false;
    constexpr int kSteps = 3000;
    for (int step = 0; step < kSteps; ++step) {
        QFObjectBase* batch = NewStruct();
        AddItems(batch, kPerStep);
        CopyInto(holder, ("batch" + std::to_string(step % kLifetime)).c_str(), batch);
        DoGenerationalGC(-1);
        if (g_fDidGC) {
            oldest = std::max(oldest, g_LastGenCollected);
            collectedThree = collectedThree || g_LastGenCollected == 3;
        }
        EXPECT_LE(g_GenToCollect, 3);
        if (step >= 100) most = std::max(most, g_slotObjects.m_used);
        if (step == kSteps / 2 - 1) mostFirstHalf = most;
    }
    EXPECT_EQ(oldest, 3);
    EXPECT_TRUE(collectedThree);
    DoGenerationalGC(4);
    EXPECT_EQ(g_LastGenCollected, 4);
    // The rules weigh the collections' times too, so how high the heap goes between two
    // collections of generation 3 follows the machine; it stays a few times what lives.
    const int32_t live = g_slotObjects.m_used;
    EXPECT_LT(most, 5 * live) << live << " live objects; " << mostFirstHalf << " at most in the first half";
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// Garbage of the older generations under young collections that stay cheap: the
// rules alone take generation 0 after each of them for ever, and what piles up in
// generations 1 to 3 would grow without bound. Past a quarter more than what the last
// collection of generation 3 or 4 kept (and some slack) the next collection takes
// generation 3.
TEST_F(GCCollectorTest, OldGarbageUnderCheapYoungCollectionsStaysWithinTheHeapBound)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 1000);
    DoGenerationalGC(4);
    const int32_t live = g_slotObjects.m_used;
    constexpr int kPerStep = 20;
    constexpr int kSteps = 4000;   // 80,000 dead objects in all
    int32_t most = 0;
    int collectedThree = 0;
    for (int step = 0; step < kSteps; ++step) {
        for (int i = 0; i < kPerStep; ++i) NewStruct(2 + step % 2);
        DoGenerationalGC(-1);
        if (g_fDidGC && g_LastGenCollected == 3) ++collectedThree;
        ASSERT_LE(g_GenToCollect, 3);
        most = std::max(most, g_slotObjects.m_used);
    }
    EXPECT_GT(collectedThree, 0);
    // The bound, and what a collection's few steps add meanwhile.
    EXPECT_LT(most, live + live / 4 + 8192 + 20 * kPerStep) << live << " live objects";
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// A game that rebuilds its world for every screen (as many objects as live) drops the
// old one into the older generations. With young collections the rules never escalate
// from (cheap ones), the bound alone brings generation 3: after each rebuild, before the
// next one, so two worlds are held at most, never three.
TEST_F(GCCollectorTest, ARebuiltWorldIsCollectedBeforeTheNextRebuild)
{
    SKIP_IN_STRESS_MODE();
    const int32_t savedObjects = g_GCobjectthresh;
    const int32_t savedTime = g_GCexecutiontimethresh;
    g_GCobjectthresh = 1 << 30;
    g_GCexecutiontimethresh = 1 << 30;
    constexpr int kWorld = 20000;
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, kWorld);
    DoGenerationalGC(4);
    DoGenerationalGC(3);
    const int32_t base = g_slotObjects.m_used - kWorld;   // the global struct, the holder, the list
    int32_t most = 0;
    int collectedThree = 0;
    for (int rebuild = 0; rebuild < 4; ++rebuild) {
        QFObjectBase* world = NewStruct();
        AddItems(world, kWorld - 2);
        CopyInto(holder, "items", world);
        for (int step = 0; step < 300; ++step) {
            for (int i = 0; i < 5; ++i) NewStruct();
            DoGenerationalGC(-1);
            if (g_fDidGC && g_LastGenCollected == 3) ++collectedThree;
            most = std::max(most, g_slotObjects.m_used);
        }
    }
    g_GCobjectthresh = savedObjects;
    g_GCexecutiontimethresh = savedTime;
    EXPECT_GE(collectedThree, 4);
    EXPECT_LT(most - base, 2 * kWorld + 8192) << "objects held at most";
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// Rebuilds that come a frame or two apart, with marking cut into small steps: past the
// bound the collection marks whole in the step it starts, so the old world is freed
// before the next rebuild and no step ever holds three worlds.
TEST_F(GCCollectorTest, RebuildsInConsecutiveStepsNeverHoldThreeWorlds)
{
    SKIP_IN_STRESS_MODE();
    const int32_t savedObjects = g_GCobjectthresh;
    const int32_t savedTime = g_GCexecutiontimethresh;
    g_GCobjectthresh = 1 << 30;
    g_GCexecutiontimethresh = 1 << 30;
    constexpr int kWorld = 20000;
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, kWorld);
    DoGenerationalGC(4);
    DoGenerationalGC(3);
    const int32_t base = g_slotObjects.m_used - kWorld;
    g_GC_opt_targetframeexectime = 0;   // a budgeted step marks only its minimum
    int32_t most = 0;
    for (int rebuild = 0; rebuild < 8; ++rebuild) {
        QFObjectBase* world = NewStruct();
        AddItems(world, kWorld - 2);
        CopyInto(holder, "items", world);
        most = std::max(most, g_slotObjects.m_used);
        for (int step = 0; step < 1 + rebuild % 2; ++step) DoGenerationalGC(-1);
    }
    g_GCobjectthresh = savedObjects;
    g_GCexecutiontimethresh = savedTime;
    GCThreadSync();
    EXPECT_LT(most - base, 2 * kWorld + 8192) << "objects held at most";
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// What generation 4 holds is not garbage the bound is for: a big loaded world beside a
// few young objects leaves the automatic choice to the rules, which stay at 0.
TEST_F(GCCollectorTest, ABigOldestGenerationDoesNotKeepTheCollectionsAtGenerationThree)
{
    SKIP_IN_STRESS_MODE();
    QFObjectBase* world = NewStruct(4);
    g_pGlobal->Add("world", world, 0);
    g_NewObjGCgen = 4;                            // the list's holder too
    AddItems(world, 20000, 4);
    g_NewObjGCgen = 0;
    DoGenerationalGC(4);
    DoGenerationalGC(3);
    int collectedThree = 0;
    for (int step = 0; step < 300; ++step) {
        for (int i = 0; i < 5; ++i) NewStruct();
        DoGenerationalGC(-1);
        if (g_fDidGC && g_LastGenCollected >= 3) ++collectedThree;
    }
    EXPECT_EQ(collectedThree, 0);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// ---------------------------------------------------------------- choosing the generation

TEST_F(GCCollectorTest, ABigFirstCollectionOfGenerationZeroEscalatesToGenerationOne)
{
    QFObjectBase* holder = NewStruct();
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 250);

    DoGenerationalGC(0);
    EXPECT_GT(g_GCGens[0].m_touched, 200);
    EXPECT_EQ(g_LastGenCollected, 0);
    EXPECT_EQ(g_GenToCollect, 1);
    EXPECT_EQ(g_GCGens[0].m_efficiency, 4096.0f * 1.1f);
    EXPECT_EQ(g_GCGens[0].m_efficiency, 4505.6001f);
}

struct GrowthCase {
    int collected;
    int expectedNext;
};

class GCGrowthTest : public GCCollectorTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(GCGrowthTest, GrowthEscalatesButNeverPastGenerationThree)
{
    const GrowthCase c = GetParam();
    QFObjectBase* holder = NewStruct(c.collected);
    g_pGlobal->Add("holder", holder, 0);
    AddItems(holder, 250);
    // As if the baseline collection had left one survivor: 250 are a growth
    // far above the threshold.
    CGCGeneration& gen = g_GCGens[c.collected];
    gen.m_lastFrame = g_GCframe;
    gen.m_touchedBaseline = 1;
    gen.m_freedBaseline = 0;

    DoGenerationalGC(c.collected);
    EXPECT_EQ(g_LastGenCollected, c.collected);
    EXPECT_EQ(g_GenToCollect, c.expectedNext);
}

INSTANTIATE_TEST_SUITE_P(GCGrowthCases, GCGrowthTest,
                         ::testing::Values(GrowthCase{1, 2}, GrowthCase{2, 3}, GrowthCase{3, 3}, GrowthCase{4, 3}));

TEST_F(GCCollectorTest, TheHintIsCappedSoAnAutomaticStepCollectsAtMostGenerationThree)
{
    SKIP_IN_STRESS_MODE();
    g_GC_opt_targetframeexectime = 1000000000;
    QFObjectBase* oldest = NewStruct(4);
    QFObjectBase* third = NewStruct(3);
    GCCollectHint(oldest);
    EXPECT_EQ(g_GenToCollectHint, 4);

    ASSERT_TRUE(StepUntilCollected());
    EXPECT_EQ(g_LastGenCollected, 3);
    EXPECT_EQ(g_GenToCollectHint, -1);
    EXPECT_FALSE(IsLive(third));
    EXPECT_TRUE(IsLive(oldest));

    DoFullGC();
    EXPECT_FALSE(IsLive(oldest));
}

// ---------------------------------------------------------------- context stack and heap check

TEST_F(GCCollectorTest, TheContextStackGivesItsTopAndNeverPopsBelowEmpty)
{
    QFObjectBase* a = NewStruct();
    QFObjectBase* b = NewStruct();
    const int32_t base = g_ContextStackTop;
    PushContextStack(a);
    PushContextStack(b);
    EXPECT_EQ(GetContextStackTop(), b);
    PopContextStack();
    EXPECT_EQ(GetContextStackTop(), a);
    PopContextStack(base + 5);
    EXPECT_EQ(g_ContextStackTop, 0);
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

TEST_F(GCCollectorTest, TheHeapCheckFindsAMissingRootAndAReferenceToAFreedObject)
{
    EXPECT_EQ(GCVerifyHeap(), 0);
    QFObjectBase* owner = NewStruct(3);
    QFObjectBase* young = NewStruct(0);
    QFObjectBase* freed = NewStruct(0);
    QFObjectBase::Free(freed, false);   // to its pool: the memory stays valid
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(owner, "raw");

    struct Case {
        QFObjectBase* target;
        const char* what;
    };
    for (const Case c : {Case{young, "a younger object that is no root"}, Case{freed, "a freed object"}}) {
        // Written without the barrier, as a faulty store would.
        RValue* value = owner->InternalGetQFVarRefL(slot);
        *value = ObjectValue(c.target);
        EXPECT_EQ(GCVerifyHeap(), 1) << c.what;
        SetUndefined(value);
        EXPECT_EQ(GCVerifyHeap(), 0) << c.what;
    }
}

// ---------------------------------------------------------------- collection switched off and on

// What a run switches off for a while: the collector itself (g_fGarbageCollection:
// no ranges, barrier or steps, as a test of the off paths does), or only its
// automatic steps in the middle of a collection (gc_enable, g_fDoGC).
struct SwitchCase {
    const char* name;
    int32_t* flag;
    bool midCollection;
};
class GCSwitchedOffTest : public GCCollectorTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(GCSwitchedOffTest, WhatIsMadeWhileOffIsFreedOnceOnAgain)
{
    const SwitchCase c = GetParam();
    if (c.midCollection && GCStressMode()) {
        GTEST_SKIP() << "every step is a complete collection in the stress mode";
    }
    // Twice in one process: the second round finds the slot table as the first left it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) MakeGlobalRoot();
        if (c.midCollection) {
            AddItems(g_pGlobal, 3000);
            StartIncremental();
        }
        *c.flag = 0;
        // Garbage of each way of taking a slot: pooled structs, an array holder,
        // method values (a class of its own, whose shared prototype is made now too).
        std::vector<std::pair<int32_t, const QFObjectBase*>> garbage;
        for (int i = 0; i < 40; ++i) {
            QFObjectBase* obj = NewStruct();
            garbage.emplace_back(obj->m_slot, obj);
        }
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, nullptr);
        garbage.emplace_back(list.pArray->m_pOwner->m_slot, list.pArray->m_pOwner);
        FREE_RValue(&list);
        for (int i = 0; i < 4; ++i) {
            CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
            garbage.emplace_back(method->m_slot, method);
        }
        QFObjectBase* kept = NewStruct();
        g_pGlobal->Add("kept", kept, 0);
        for (int i = 0; i < 3; ++i) DoGenerationalGC(-1);   // nothing while off
        *c.flag = 1;

        if (c.midCollection) {
            ASSERT_TRUE(StepUntilCollected());
        }
        DoFullGC();
        for (const auto& [slot, obj] : garbage) EXPECT_NE(g_slotObjects.m_slots[slot], obj) << "slot " << slot;
        EXPECT_EQ(g_slotObjects.m_slots[kept->m_slot], kept);
        EXPECT_EQ(GCVerifyHeap(), 0);

        FreeEveryObject();
        EXPECT_EQ(g_slotObjects.m_used, 0) << "objects left after the shut-down sequence";
    }
    MakeGlobalRoot();   // for the fixture's teardown
}

INSTANTIATE_TEST_SUITE_P(GCSwitchCases, GCSwitchedOffTest,
                         ::testing::Values(SwitchCase{"Collector", &g_fGarbageCollection, false},
                                           SwitchCase{"AutomaticSteps", &g_fDoGC, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
