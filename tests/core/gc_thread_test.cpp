// The collector thread: the handshake, what it hands back and when the main
// thread takes it, the thread's start and end; the value slab; the dispose list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "support/gc_support.h"

namespace {

// An object whose freeing on the thread waits until the test lets it go, so
// the thread can be held busy on a batch.
class BlockingObject : public QFObjectBase {
public:
    static inline std::atomic<bool> s_entered{false};
    static inline std::atomic<bool> s_release{false};

    BlockingObject() : QFObjectBase(0, VALUE_UNSET)
    {
        m_kind = OBJECT_KIND_CONTAINER;
        TakeSlot();
    }
    void Free(bool keepMap) override
    {
        FreeVars(this, keepMap, nullptr);
        delete this;
    }
    void ThreadFree(bool keepMap, GCContext* ctx) override
    {
        s_entered = true;
        while (!s_release) std::this_thread::yield();
        FreeVars(this, keepMap, ctx);
        delete this;
    }
};

// Lets a held thread go however the test ends.
struct ReleaseBlocker {
    ReleaseBlocker()
    {
        BlockingObject::s_entered = false;
        BlockingObject::s_release = false;
    }
    ~ReleaseBlocker() { BlockingObject::s_release = true; }
};

// What a threaded sweep does with dead objects: slot released, weak
// references cleared on the main thread, handed to the thread.
void SweepToThread(std::initializer_list<QFObjectBase*> dead)
{
    for (QFObjectBase* obj : dead) {
        g_slotObjects.freeSlot(obj->m_slot);
        obj->PreFree();
        AddObjectToGCFreeList(obj);
    }
    KickOffGCThread();
}

// A fresh array holding one string element.
RefDynamicArrayOfRValue* ArrayOfText(const char* text)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_Array = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue), __FILE__, __LINE__, true));
    array->m_capacity = 1;
    array->length = 1;
    QFSetString(&array->m_Array[0], text);
    return array;
}

bool InList(QFObjectBase* head, QFObjectBase* obj)
{
    for (; head != nullptr; head = head->m_pNextObject)
        if (head == obj) return true;
    return false;
}

class GCThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        StartGCThread();
    }
    void TearDown() override
    {
        FreeEveryObject();
        EndGCThread();
    }
};

TEST_F(GCThreadTest, ABatchIsTheThreadsUntilDoneAndItsResultsWaitForTheMerge)
{
    ReleaseBlocker blocker;
    QFObjectBase* s = NewStruct();
    RefString* text = s->Add("text", "held by a dead struct", 0)->pRefString;
    text->inc();   // the test's own reference, to watch the struct's
    RefDynamicArrayOfRValue* array = ArrayOfText("held by a dead array");
    RefString* element = array->m_Array[0].pRefString;
    element->inc();
    RValue list{};
    list.pArray = array;
    list.kind = VALUE_ARRAY;
    s->Add("list", list, 0);
    GCArrayThing* holder = array->m_pOwner;
    const int32_t build = g_ObjectGCbuildframe;
    const uint64_t freeSlots = numRValueFreeList;

    SweepToThread({new BlockingObject(), s, holder});
    EXPECT_EQ(g_ObjectGCbuildframe, build + 1);
    while (!BlockingObject::s_entered) std::this_thread::yield();
    EXPECT_FALSE(IsGCThreadDone());
    BlockingObject::s_release = true;
    WaitForGCThread();
    ASSERT_TRUE(IsGCThreadDone());
    EXPECT_GE(g_GCThreadExecutionTime, 0);

    // Freed on the thread, but nothing the main thread owns has moved yet.
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], s);
    EXPECT_FALSE(InList(QFObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], s));
    EXPECT_NE(NewStruct(), s);
    EXPECT_EQ(text->m_refCount, 2);
    EXPECT_EQ(element->m_refCount, 2);
    EXPECT_EQ(numRValueFreeList, freeSlots);
    ASSERT_EQ(g_GCContext.m_arraysCount, 1);
    EXPECT_EQ(g_GCContext.m_pArraysToFree[0], holder);

    GCThreadSync();
    EXPECT_EQ(text->m_refCount, 1);
    EXPECT_EQ(element->m_refCount, 1);   // read from the array's storage, still there
    EXPECT_EQ(numRValueFreeList, freeSlots + 2);   // both variables' slots
    EXPECT_EQ(g_GCContext.m_decRefCount, 0);
    EXPECT_EQ(g_ObjectsToGCSize, 0);
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], nullptr);
    EXPECT_EQ(NewStruct(), s);

    // The holder's storage goes at the start of the next pass, even one with no objects.
    KickOffGCThread();
    EXPECT_EQ(g_ObjectGCbuildframe, build + 2);
    WaitForGCThread();
    EXPECT_EQ(g_GCContext.m_arraysCount, 0);
    text->dec();
    element->dec();

    // Its block waits on the thread's list until the merge, then makes the next array
    // with nothing of the old one's.
    EXPECT_EQ(g_GCContext.m_pRetiredHolders, static_cast<void*>(holder));
    RefDynamicArrayOfRValue* before = ARRAY_RefAlloc();
    EXPECT_NE(before->m_pOwner, holder);
    GCThreadSync();
    EXPECT_EQ(g_GCContext.m_pRetiredHolders, nullptr);
    RefDynamicArrayOfRValue* again = ARRAY_RefAlloc();
    EXPECT_EQ(again->m_pOwner, holder);
    EXPECT_EQ(again->length, 0);
    EXPECT_EQ(again->m_capacity, 0);
    EXPECT_EQ(again->m_flags, 0u);
    EXPECT_EQ(again->m_Array, nullptr);
    EXPECT_EQ(again->m_pOwner->m_Array, again);
    EXPECT_NE(again->m_pOwner->m_slot, -1);
}

TEST_F(GCThreadTest, NothingToDoRaisesNoBatchAndReadsZeroTime)
{
    // The idle thread rewrites the time after each of its passes, and on a busy machine
    // one of those (1 µs) can land between the kick-off and the read: the kick-off's own
    // write is watched with the thread ended, as it writes the same with or without one.
    EndGCThread();
    g_GCThreadExecutionTime = 1234;
    const int32_t build = g_ObjectGCbuildframe;
    KickOffGCThread();
    EXPECT_EQ(g_ObjectGCbuildframe, build);
    EXPECT_EQ(g_GCThreadExecutionTime, 0);
    EXPECT_TRUE(IsGCThreadDone());
}

TEST_F(GCThreadTest, AnIdleThreadStillRewritesItsTimeEveryPass)
{
    if (g_pGCThread == nullptr) GTEST_SKIP() << "no collector thread in this mode";
    // A figure no idle pass can take; the thread wakes about once a frame.
    g_GCThreadExecutionTime = 1 << 30;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_GCThreadExecutionTime == (1 << 30) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(g_GCThreadExecutionTime, 1 << 30);
}

TEST_F(GCThreadTest, ACollectionStepHandsDeadObjectsToBePooled)
{
    QFObjectBase* dead = NewStruct();
    QFObjectBase* kept = NewStruct();
    g_pGlobal->Add("kept", kept, 0);
    CollectOnce();
    GCThreadSync();
    EXPECT_TRUE(InList(QFObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], dead));
    EXPECT_NE(kept->m_slot, -1);
}

// Steps an automatic collection of generation 0 to its end.
bool CollectYoungestInSteps()
{
    g_GenToCollect = 0;
    for (int step = 0; step < 1000; ++step) {
        DoGenerationalGC(-1);
        if (g_fDidGC) return true;
    }
    return false;
}

TEST_F(GCThreadTest, ACollectionWaitsForTheThreadsPreviousBatchBeforeItSweeps)
{
    if (g_pGCThread == nullptr) GTEST_SKIP() << "no collector thread in this mode";
    if (GCStressMode()) GTEST_SKIP() << "every step frees on the main thread, after the thread, in the stress mode";
    ReleaseBlocker blocker;
    SweepToThread({new BlockingObject()});
    while (!BlockingObject::s_entered) std::this_thread::yield();
    std::vector<QFObjectBase*> dead;
    for (int i = 0; i < 100; ++i) dead.push_back(NewStruct());
    QFObjectBase* kept = NewStruct();
    g_pGlobal->Add("kept", kept, 0);
    const int32_t build = g_ObjectGCbuildframe;

    // Marking ends, and the sweep waits while the thread is at its batch.
    ASSERT_FALSE(CollectYoungestInSteps());
    for (int step = 0; step < 50; ++step) {
        DoGenerationalGC(-1);
        ASSERT_FALSE(g_fDidGC) << "step " << step;
        ASSERT_EQ(g_GCstate, 1);
    }
    EXPECT_EQ(g_ObjectGCbuildframe, build);
    for (QFObjectBase* obj : dead) ASSERT_TRUE(IsLive(obj));

    // Once the thread is done, the next step merges its batch, sweeps and kicks it again.
    BlockingObject::s_release = true;
    WaitForGCThread();
    DoGenerationalGC(-1);
    EXPECT_TRUE(g_fDidGC);
    EXPECT_EQ(g_ObjectGCbuildframe, build + 1);
    for (QFObjectBase* obj : dead) ASSERT_FALSE(IsLive(obj));
    EXPECT_TRUE(IsLive(kept));
    GCThreadSync();
    for (QFObjectBase* obj : dead) ASSERT_TRUE(InList(QFObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], obj));
    EXPECT_EQ(GCVerifyHeap(), 0);
}

int s_disposeCalls = 0;
CInstance* s_disposeSelf = nullptr;
void CountDispose(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    ++s_disposeCalls;
    s_disposeSelf = self;
}

TEST_F(GCThreadTest, TheDisposeListRunsAndEmptiesAtEveryMerge)
{
    s_disposeCalls = 0;
    QFObjectBase* withMethod = NewStruct();
    SetDefaultObjectHooks(withMethod);   // properties are read through the object model's hooks
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callCpp = CountDispose;
    withMethod->Add("dispose", static_cast<QFObjectBase*>(method), 0);
    QFObjectBase* without = NewStruct();

    AddObjectToDisposeList(withMethod);
    AddObjectToDisposeList(nullptr);
    AddObjectToDisposeList(without);
    EXPECT_EQ(g_ObjectsToDisposeSize, 2);

    GCThreadSync();
    EXPECT_EQ(s_disposeCalls, 1);
    EXPECT_EQ(s_disposeSelf, reinterpret_cast<CInstance*>(withMethod));
    EXPECT_NE(withMethod->m_flags & OBJ_FLAG_DISPOSED, 0u);
    EXPECT_NE(without->m_flags & OBJ_FLAG_DISPOSED, 0u);
    EXPECT_EQ(g_ObjectsToDisposeSize, 0);

    GCThreadSync();
    EXPECT_EQ(s_disposeCalls, 1);
}

TEST_F(GCThreadTest, StartingAndEndingTwiceIsHarmless)
{
    CThread* first = g_pGCThread;
    ASSERT_NE(first, nullptr);
    StartGCThread();
    EXPECT_EQ(g_pGCThread, first);
    EndGCThread();
    EXPECT_EQ(g_pGCThread, nullptr);
    EndGCThread();
    EXPECT_EQ(g_pGCThread, nullptr);

    StartGCThread();
    ASSERT_NE(g_pGCThread, nullptr);
    QFObjectBase* s = NewStruct();
    SweepToThread({s});
    WaitForGCThread();
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], s);
    GCThreadSync();
}

TEST_F(GCThreadTest, WithoutAThreadNoBatchIsLeftWaiting)
{
    // Ended with a batch just handed over: whoever freed it, nothing waits.
    QFObjectBase* first = NewStruct();
    SweepToThread({first});
    EndGCThread();
    EXPECT_TRUE(IsGCThreadDone());
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], first);
    GCThreadSync();

    // No thread at all: the batch is freed at once on the caller's thread.
    QFObjectBase* second = NewStruct();
    SweepToThread({second});
    EXPECT_TRUE(IsGCThreadDone());
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], second);
    GCThreadSync();
    EXPECT_TRUE(InList(QFObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], second));
    StartGCThread();
}

// ---------------------------------------------------------------- value slab

TEST(GCValueSlabTest, SlotsComeBackLastInFirstOutAndThroughTheMergeInOneSplice)
{
    ASSERT_TRUE(IsGCThreadDone());
    RValue* a = GetRValue();
    RValue* b = GetRValue();
    const uint64_t count = numRValueFreeList;
    const int64_t bytes = GetRValueFreeSize();

    FreeRValue(a);
    FreeRValue(b);
    EXPECT_EQ(numRValueFreeList, count + 2);
    EXPECT_EQ(GetRValueFreeSize(), bytes + 2 * int64_t(sizeof(RValue)));
    EXPECT_EQ(GetRValue(), b);
    EXPECT_EQ(GetRValue(), a);

    FreeRValue(a, &g_GCContext);
    FreeRValue(b, &g_GCContext);
    EXPECT_EQ(numRValueFreeList, count);
    EXPECT_EQ(g_GCContext.m_freeCount, 2u);
    EXPECT_EQ(g_GCContext.m_pFreeHead, b);
    EXPECT_EQ(g_GCContext.m_pFreeTail, a);

    RValue* before = g_pRValueFreeList;
    ResetObjectGCList();
    EXPECT_EQ(numRValueFreeList, count + 2);
    EXPECT_EQ(g_GCContext.m_pFreeHead, nullptr);
    EXPECT_EQ(g_GCContext.m_freeCount, 0u);
    EXPECT_EQ(GetRValue(), b);
    EXPECT_EQ(GetRValue(), a);
    EXPECT_EQ(g_pRValueFreeList, before);
    FreeRValue(a);
    FreeRValue(b);
}

// ---------------------------------------------------------------- broken invariants

TEST(GCThreadDeathTest, MalformedWorkStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_GCContext.AddArrayToFree(nullptr);
            FreeContextArrays(&g_GCContext);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(
        {
            static RValue number{};
            g_GCContext.AddRValToDecRef(&number, false);
            ResetObjectGCList();
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
