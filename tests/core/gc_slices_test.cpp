// A collection spread over steps: marking goes on over as many steps as its
// budget asks, and the phases after it (filter, dispose pass, sweep, promotion,
// compaction; or, where no dispose method can run, the filter freeing as it
// goes, and the compaction) all run in the step that ends marking. What the game
// does between marking steps (makes an object, stores one into an old struct,
// drops one) is kept or freed correctly, a weak reference sees its object until
// the step that frees it, and a collection cut at every step leaves the same
// live set as one run whole.
//
// A zero budget makes every marking step one chunk of work. In the stress mode
// every step is a complete collection, so these tests skip there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "runner/main_loop.h"
#include "support/gc_support.h"

namespace {

#define SKIP_IN_STRESS_MODE() \
    if (GCStressMode()) GTEST_SKIP() << "every step is a complete collection in the stress mode"

const char* PhaseName(int32_t phase)
{
    switch (phase) {
    case GC_PHASE_MARK: return "mark";
    case GC_PHASE_FILTER: return "filter";
    case GC_PHASE_DISPOSE: return "dispose";
    case GC_PHASE_SWEEP: return "sweep";
    case GC_PHASE_COMPACT: return "compact";
    }
    return "?";
}

class GCSliceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_budget_ = g_GC_opt_targetframeexectime;
        g_GenToCollectHint = -1;
        MakeGlobalRoot();
        // A dispose slot in a running game makes the dispose pass walk the dead
        // objects before the sweep; the tests of the other way say so.
        Code_Variable_FindAlloc_Slot_From_Name(nullptr, "@@Dispose@@");
        g_disposeSlotID = -1;
        Run_Running = true;
    }
    void TearDown() override
    {
        Run_Running = false;
        g_GC_opt_targetframeexectime = saved_budget_;
        FreeEveryObject();
        g_disposeSlotID = -1;
        g_GenToCollectHint = -1;
        g_GenToCollect = 0;
    }

    // Young structs reached through an array of the global "holder", with twice
    // as many unreachable ones between them (sparse enough to compact), so every
    // phase has a few pieces of work.
    std::vector<QFObjectBase*> BuildHeap(int n)
    {
        holder_ = NewStruct();
        g_pGlobal->Add("holder", holder_, 0);
        old_ = NewStruct(3);
        g_pGlobal->Add("old", old_, 0);
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, holder_);
        std::vector<QFObjectBase*> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(NewStruct());
            RValue value = ObjectValue(items.back());
            SET_RValue_Array(&list, &value, nullptr, i);
            garbage_.push_back(NewStruct());
            garbage_.push_back(NewStruct());
        }
        holder_->Add("items", list, 0);
        FREE_RValue(&list);
        return items;
    }

    // Starts a collection of gen in steps of one chunk, and steps until a step
    // ends inside phase; false when the collection ended first.
    bool StepIntoPhase(int gen, int32_t phase)
    {
        g_GC_opt_targetframeexectime = 0;
        g_GenToCollect = gen;
        for (int step = 0; step < 100000; ++step) {
            DoGenerationalGC(-1);
            if (g_fDidGC) return false;
            if (g_GCstate == 1 && g_GCphase == phase) return true;
        }
        return false;
    }

    QFObjectBase* holder_ = nullptr;
    QFObjectBase* old_ = nullptr;
    std::vector<QFObjectBase*> garbage_;
    int64_t saved_budget_ = 0;
};

bool StepUntilCollected()
{
    for (int i = 0; i < 100000; ++i) {
        DoGenerationalGC(-1);
        if (g_fDidGC) return true;
    }
    return false;
}

// ---------------------------------------------------------------- the game between marking steps

enum class Act { Create, StoreIntoOld, Drop };

struct SliceCase {
    int32_t phase;       // where the step boundary falls when the game acts
    Act act;
    int gen;             // generation collected: 2 and up promote while compacting
    bool disposePass;    // else the filter frees as it goes
};

std::string CaseName(const ::testing::TestParamInfo<SliceCase>& info)
{
    const char* act = info.param.act == Act::Create ? "Create" : info.param.act == Act::StoreIntoOld ? "StoreIntoOld" : "Drop";
    return std::string(PhaseName(info.param.phase)) + act + "Gen" + std::to_string(info.param.gen) +
           (info.param.disposePass ? "" : "Freeing");
}

class GCSliceActTest : public GCSliceTest, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(GCSliceActTest, WhatTheGameDoesBetweenMarkingStepsIsKeptOrFreedCorrectly)
{
    SKIP_IN_STRESS_MODE();
    const SliceCase c = GetParam();
    Run_Running = c.disposePass;
    const std::vector<QFObjectBase*> items = BuildHeap(2500);
    // Reached only through the holder; the last object made, so the compaction
    // reaches it last and it is still waiting for its promotion.
    QFObjectBase* loner = NewStruct();
    holder_->Add("loner", loner, 0);
    ASSERT_TRUE(StepIntoPhase(c.gen, c.phase)) << "the collection ended before its " << PhaseName(c.phase) << " phase";

    QFObjectBase* made = nullptr;
    // What the game makes takes slots above the collection's range, which the
    // filter and the sweep walk, until the sweep has passed the slots it frees
    // (the filter that frees as it goes lists them piece by piece).
    const auto aboveRange = [&c](const QFObjectBase* obj) {
        const bool listing = c.phase == GC_PHASE_COMPACT || (c.phase == GC_PHASE_FILTER && !c.disposePass);
        if (!listing) {
            EXPECT_GE(obj->m_slot, g_GCrangeend) << "made during the collection";
        }
    };
    switch (c.act) {
    case Act::Create:
        made = NewStruct();
        aboveRange(made);
        break;
    case Act::StoreIntoOld:
        // A new struct and an older one whose only other holder lets go.
        made = NewStruct();
        aboveRange(made);
        old_->Add("made", made, 0);
        old_->Add("loner", loner, 0);
        holder_->AddNull("loner", 0);
        break;
    case Act::Drop:
        holder_->AddNull("loner", 0);
        break;
    }

    ASSERT_TRUE(StepUntilCollected());
    EXPECT_EQ(GCVerifyHeap(), 0);
    for (QFObjectBase* item : items) ASSERT_TRUE(IsLive(item));
    // A new object may reuse the memory of one freed earlier in the collection.
    for (QFObjectBase* dead : garbage_) {
        if (dead != made) {
            ASSERT_FALSE(IsLive(dead));
        }
    }
    if (made != nullptr) {
        EXPECT_TRUE(IsLive(made)) << "made while the collection went on";
    }
    // Marked before it was dropped: it goes with the next collection. Dropped
    // while marking, it may go with this one.
    if (c.act != Act::Drop || c.phase != GC_PHASE_MARK) {
        EXPECT_TRUE(IsLive(loner));
    }

    // Young collections find what the old struct holds through its roots.
    g_GC_opt_targetframeexectime = saved_budget_;
    for (int gen = 0; gen <= 2; ++gen) {
        DoGenerationalGC(gen);
        EXPECT_EQ(GCVerifyHeap(), 0) << "after generation " << gen;
        if (c.act == Act::StoreIntoOld) {
            EXPECT_TRUE(IsLive(made)) << "after generation " << gen;
            EXPECT_TRUE(IsLive(loner)) << "after generation " << gen;
        }
    }
    DoGenerationalGC(4);
    if (c.act == Act::Create) {
        EXPECT_FALSE(IsLive(made));
    }
    EXPECT_EQ(IsLive(loner), c.act != Act::Drop);
}

std::vector<SliceCase> AllSliceCases()
{
    std::vector<SliceCase> cases;
    // Only marking is ever left between steps.
    for (Act act : {Act::Create, Act::StoreIntoOld, Act::Drop})
        for (int gen : {0, 2}) {
            cases.push_back(SliceCase{GC_PHASE_MARK, act, gen, true});
            cases.push_back(SliceCase{GC_PHASE_MARK, act, gen, false});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(GCSliceCases, GCSliceActTest, ::testing::ValuesIn(AllSliceCases()), CaseName);

// A store between marking steps into a struct the marking has done with, of the
// child's own generation: a child made before the collection and not yet reached
// must be queued, or the sweep frees it under its marked holder; a child made during
// the collection or marked already needs nothing, and stays all the same.
TEST_F(GCSliceTest, AMarkedStructOfTheChildsAgeKeepsWhatItIsGivenWhileMarkingGoesOn)
{
    SKIP_IN_STRESS_MODE();
    enum Child { kUnreached, kMadeDuring, kMarked };
    for (Child kind : {kUnreached, kMadeDuring, kMarked}) {
        SCOPED_TRACE(kind);
        garbage_.clear();
        // Children too, and still within the heap bound that would mark in one step.
        const std::vector<QFObjectBase*> items = BuildHeap(1500);
        // Each item holds a child of its own, reached only through it.
        std::vector<QFObjectBase*> children;
        for (QFObjectBase* item : items) {
            children.push_back(NewStruct());
            item->Add("own", children.back(), 0);
        }
        ASSERT_TRUE(StepIntoPhase(0, GC_PHASE_MARK));
        const auto marked = [](const QFObjectBase* obj) { return obj->m_gcMark == QFObjectBase::ms_currentCounter; };
        // A marked item, and an item whose child is not marked yet.
        int owner = -1, hider = -1;
        for (int step = 0; step < 100000 && owner < 0 && g_GCstate == 1; ++step) {
            for (size_t i = 0; i < items.size() && owner < 0; ++i)
                if (marked(items[i]) && marked(children[i])) owner = int(i);
            if (owner < 0) DoGenerationalGC(-1);
        }
        for (size_t i = 0; i < items.size() && hider < 0; ++i)
            if (!marked(items[i]) && !marked(children[i])) hider = int(i);
        ASSERT_GE(owner, 0) << "an item marked while marking goes on";
        ASSERT_GE(hider, 0) << "an item not marked yet";
        ASSERT_EQ(g_GCstate, 1);
        ASSERT_EQ(items[size_t(owner)]->m_gcgen, children[size_t(hider)]->m_gcgen);

        QFObjectBase* child = kind == kUnreached ? children[size_t(hider)]
                              : kind == kMadeDuring ? NewStruct()
                                                    : children[size_t(owner)];
        items[size_t(owner)]->Add("given", child, 0);
        if (kind == kUnreached) items[size_t(hider)]->AddNull("own", 0);
        ASSERT_TRUE(StepUntilCollected());
        EXPECT_TRUE(IsLive(child));
        EXPECT_EQ(GCVerifyHeap(), 0);
        FreeEveryObject();
        MakeGlobalRoot();
        Code_Variable_FindAlloc_Slot_From_Name(nullptr, "@@Dispose@@");
        g_disposeSlotID = -1;
    }
}

// ---------------------------------------------------------------- interrupted and whole

// A deterministic heap of tagged structs over the young generations: chains and
// cycles, some reached from the global struct, some only from an older struct
// through the barrier, the rest unreachable. Returns nothing: collections are
// compared by the tags that survive.
void BuildTaggedHeap(int gen, int n)
{
    uint32_t seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFFu;
    };
    QFObjectBase* older = NewStruct(std::min(gen + 1, 4));
    g_pGlobal->Add("older", older, 0);
    std::vector<QFObjectBase*> all;
    for (int i = 0; i < n; ++i) {
        QFObjectBase* obj = NewStruct(int(next() % uint32_t(gen + 1)));
        obj->Add("tag", i, 0);
        all.push_back(obj);
    }
    for (int i = 0; i < n; ++i) {
        QFObjectBase* obj = all[size_t(i)];
        const uint32_t roll = next() % 32;
        if (roll == 0) g_pGlobal->Add(("g" + std::to_string(i)).c_str(), obj, 0);
        if (roll == 1) older->Add(("o" + std::to_string(i)).c_str(), obj, 0);
        // Fewer than one reference out of each on average: most of the heap is
        // unreachable, sparse enough for the compaction to run.
        for (int k = 0; k < 2; ++k) {
            QFObjectBase* to = all[next() % uint32_t(n)];
            if (next() % 8 < uint32_t(k == 0 ? 4 : 2)) obj->Add(k == 0 ? "a" : "b", to, 0);
        }
    }
}

std::set<int> LiveTags()
{
    std::set<int> tags;
    for (int32_t slot = 0; slot < g_slotObjects.m_capacity; ++slot) {
        QFObjectBase* obj = g_slotObjects.m_slots[slot];
        if (obj == nullptr) continue;
        if (const RValue* tag = obj->FindValue("tag")) tags.insert(int(tag->asReal()));
    }
    return tags;
}

struct WholeCase {
    int gen;
    bool disposePass;
};

class GCSliceWholeTest : public GCSliceTest, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(GCSliceWholeTest, ACollectionCutAtEveryMarkingStepLeavesTheLiveSetOfAWholeOne)
{
    SKIP_IN_STRESS_MODE();
    const int gen = GetParam().gen;
    Run_Running = GetParam().disposePass;
    constexpr int kObjects = 4000;

    BuildTaggedHeap(gen, kObjects);
    DoGenerationalGC(gen);
    const std::set<int> whole = LiveTags();
    ASSERT_GT(whole.size(), 0u);
    ASSERT_LT(whole.size(), size_t(kObjects)) << "the heap has garbage to free";
    FreeEveryObject();
    MakeGlobalRoot();
    Code_Variable_FindAlloc_Slot_From_Name(nullptr, "@@Dispose@@");
    g_disposeSlotID = -1;

    BuildTaggedHeap(gen, kObjects);
    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = gen;
    std::set<int32_t> seen;
    int steps = 0;
    for (;; ++steps) {
        ASSERT_LT(steps, 100000);
        DoGenerationalGC(-1);
        if (g_fDidGC) break;
        ASSERT_EQ(g_GCstate, 1);
        seen.insert(g_GCphase);
    }
    EXPECT_EQ(g_LastGenCollected, gen);
    EXPECT_GT(steps, 1) << "marking took several steps";
    EXPECT_EQ(seen, std::set<int32_t>{GC_PHASE_MARK}) << "every phase after marking ended in marking's last step";
    EXPECT_EQ(LiveTags(), whole);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

INSTANTIATE_TEST_SUITE_P(GCSliceGenerations, GCSliceWholeTest,
                         ::testing::Values(WholeCase{0, true}, WholeCase{1, true}, WholeCase{2, true}, WholeCase{3, true},
                                           WholeCase{0, false}, WholeCase{1, false}, WholeCase{2, false},
                                           WholeCase{3, false}));

// ---------------------------------------------------------------- interruptions

// Until the step that frees it, a dying object is still there for its weak
// references; from that step on they read undefined.
TEST_F(GCSliceTest, AWeakReferenceSeesItsObjectUntilTheStepThatFreesIt)
{
    SKIP_IN_STRESS_MODE();
    BuildHeap(2500);
    QFObjectBase* doomed = garbage_.front();
    CWeakRef* toDoomed = new CWeakRef();
    toDoomed->SetReference(doomed);
    doomed->AddWeakReference(toDoomed);
    g_pGlobal->Add("toDoomed", toDoomed, 0);
    const int ref = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "ref");

    ASSERT_TRUE(StepIntoPhase(0, GC_PHASE_MARK));
    for (int step = 0;; ++step) {
        ASSERT_LT(step, 100000);
        const RValue* seen = toDoomed->InternalGetQFVarRef(ref);
        ASSERT_EQ(seen->Kind(), VALUE_OBJECT) << "step " << step;
        EXPECT_EQ(seen->pObj, doomed);
        DoGenerationalGC(-1);
        if (g_fDidGC) break;
    }
    EXPECT_FALSE(IsLive(doomed));
    EXPECT_EQ(toDoomed->InternalGetQFVarRef(ref)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(toDoomed->m_pTarget, nullptr);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// At a zero budget marking takes many steps, and the step that ends it frees
// every dead object: with a dispose pass and without.
TEST_F(GCSliceTest, TheStepThatEndsMarkingFreesEveryDeadObject)
{
    SKIP_IN_STRESS_MODE();
    for (bool disposePass : {true, false}) {
        SCOPED_TRACE(disposePass);
        Run_Running = disposePass;
        garbage_.clear();
        BuildHeap(2500);
        g_GC_opt_targetframeexectime = 0;
        g_GenToCollect = 0;
        int steps = 0;
        for (; steps < 100000; ++steps) {
            DoGenerationalGC(-1);
            if (g_fDidGC) break;
            ASSERT_EQ(g_GCGens[0].m_freed, 0) << "step " << steps;
            ASSERT_EQ(g_GCphase, GC_PHASE_MARK) << "step " << steps;
        }
        ASSERT_TRUE(g_fDidGC);
        EXPECT_GT(steps, 2);
        EXPECT_EQ(g_GCGens[0].m_freed, 5000);
        for (QFObjectBase* dead : garbage_) ASSERT_FALSE(IsLive(dead));
        EXPECT_EQ(GCVerifyHeap(), 0);
        FreeEveryObject();
        MakeGlobalRoot();
        Code_Variable_FindAlloc_Slot_From_Name(nullptr, "@@Dispose@@");
        g_disposeSlotID = -1;
    }
}

} // namespace
