// The collector thread and its handshake with the main thread, the merge of
// what it hands back (ResetObjectGCList), the value slab and the dispose list.
//
// Relies on QFObjectBase::ThreadFree (object_base.h) to take objects apart
// into g_GCContext, on CThread for the thread and its wake-up, and on the
// object model (object_model.h) for the dispose call.
//
// Where there is no thread (not started yet, ended, or failed to start), a
// batch handed over runs at once on the calling thread, so a threaded sweep
// never waits on a thread that is not there.
#include "core/gc_thread.h"

#include <algorithm>
#include <sched.h>

#include "core/console.h"
#include "core/function_object.h"
#include "core/gc_containers.h"
#include "core/growing_array.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/prefetch.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/threads.h"
#include "core/timing.h"
#include "core/tw_assert.h"

// ---------------------------------------------------------------- state

GCContext g_GCContext;

RValue* g_pRValueFreeList = nullptr;
uint64_t numRValueFreeList = 0;

QFObjectBase** g_pObjectsToGC = nullptr;
int32_t g_ObjectsToGCSize = 0;
int32_t g_ObjectsToGCCapacity = 0;
int32_t g_ObjectsToGCSizeSnapshot = 0;
QFObjectBase* g_pObjectGCFreeList[30] = {};
QFObjectBase* g_pObjectGCFreeListTail[30] = {};
std::atomic<int32_t> g_ObjectGCbuildframe{0};
std::atomic<int32_t> g_ObjectGCcleanframe{0};
std::atomic<int32_t> g_GCThreadExecutionTime{0};
double g_GCThreadFuncWaitMargin = 0.7;
double g_GCThreadFuncWaitBlend = 0.02;
CThread* g_pGCThread = nullptr;

QFObjectBase** g_pObjectsToDispose = nullptr;
int32_t g_ObjectsToDisposeSize = 0;
int32_t g_ObjectsToDisposeCapacity = 0;

// ---------------------------------------------------------------- helpers

// A free value slot's first word links to the next free slot.
static RValue*& NextFree(RValue* slot) { return *reinterpret_cast<RValue**>(slot); }

// ---------------------------------------------------------------- context

void GCContext::AddRValToDecRef(RValue* value, bool freeSlot)
{
    // Both arrays grow together, to the same capacity.
    int32_t flagsCapacity = m_decRefCapacity;
    GrowArray(m_pDecRefs, m_decRefCapacity, m_decRefCount + 1);
    GrowArray(m_pDecRefFreeSlot, flagsCapacity, m_decRefCount + 1);
    m_pDecRefs[m_decRefCount] = value;
    m_pDecRefFreeSlot[m_decRefCount] = freeSlot ? 1 : 0;
    ++m_decRefCount;
}

void GCContext::AddArrayToFree(GCArrayThing* array)
{
    AppendToArray(m_pArraysToFree, m_arraysCount, m_arraysCapacity, array);
}

// ---------------------------------------------------------------- value slab

RValue* GetRValue()
{
    if (RValue* slot = g_pRValueFreeList) {
        RValue* next = NextFree(slot);
        g_pRValueFreeList = next;
        --numRValueFreeList;
        // Freed slots lie all over the slab: the next one's link is fetched now, so
        // the next call does not wait on memory for it.
        if (next != nullptr) PrefetchForWrite(next);
        return slot;
    }
    if (void* block = _rvalue.Alloc(false)) return static_cast<RValue*>(block);
    // The slab's pages are exhausted: a tracked block reports it the memory manager's way.
    return static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue), __FILE__, __LINE__, false));
}

void FreeRValue(RValue* value, GCContext* ctx)
{
    if (ctx != nullptr) {
        NextFree(value) = ctx->m_pFreeHead;
        if (ctx->m_pFreeHead == nullptr) ctx->m_pFreeTail = value;
        ctx->m_pFreeHead = value;
        ++ctx->m_freeCount;
        return;
    }
    NextFree(value) = g_pRValueFreeList;
    g_pRValueFreeList = value;
    ++numRValueFreeList;
}

int64_t GetRValueFreeSize()
{
    int64_t blocks;
    {
        SLockGuard hold(_rvalue.m_lock);
        blocks = _rvalue.m_free;
    }
    return (int64_t(numRValueFreeList) + blocks) * int64_t(sizeof(RValue));
}

// ---------------------------------------------------------------- batches

// A batch's objects lie anywhere in the heap and each is read once: freeing
// them one after another waits on memory for each. So the parts each object's
// freeing reads are fetched some objects ahead, each stage reading only what an
// earlier stage brought in: the object, then its variable map and array
// record, then the map's elements and the array's items.
constexpr int32_t kFreeFetchObject = 24;
constexpr int32_t kFreeFetchParts = 12;
constexpr int32_t kFreeFetchItems = 6;

[[gnu::always_inline]] inline void FetchParts(const QFObjectBase* obj)
{
    if (obj->m_qfvarsMap != nullptr) PrefetchForWrite(obj->m_qfvarsMap);
    if (obj->m_kind == OBJECT_KIND_ARRAY) {
        if (const RefDynamicArrayOfRValue* array = static_cast<const GCArrayThing*>(obj)->m_Array) PrefetchForWrite(array);
    }
}

[[gnu::always_inline]] inline void FetchItems(const QFObjectBase* obj)
{
    if (obj->m_qfvarsMap != nullptr) __builtin_prefetch(obj->m_qfvarsMap->m_elements);
    if (obj->m_kind == OBJECT_KIND_ARRAY) {
        const RefDynamicArrayOfRValue* array = static_cast<const GCArrayThing*>(obj)->m_Array;
        if (array != nullptr && array->m_Array != nullptr) PrefetchForWrite(array->m_Array);
    }
}

void FreeContextArrays(GCContext* ctx)
{
    GCArrayThing** const holders = ctx->m_pArraysToFree;
    for (int32_t i = ctx->m_arraysCount - 1; i >= 0; --i) {
        if (i >= kFreeFetchObject && holders[i - kFreeFetchObject] != nullptr) PrefetchForWrite(holders[i - kFreeFetchObject]);
        if (i >= kFreeFetchParts && holders[i - kFreeFetchParts] != nullptr) FetchParts(holders[i - kFreeFetchParts]);
        GCArrayThing* holder = holders[i];
        if (holder == nullptr) {
            dbg_csol->Output("NULL array found in free list\n");
            TWAssertFailed("pArray != NULL", __FILE__, __LINE__);
        }
        if (holder->m_Array == nullptr) {
            dbg_csol->Output("Array in free list is malformed\n");
            TWAssertFailed("pArray->m_Array != NULL", __FILE__, __LINE__);
        }
        GCArrayThing::Retire(holder, ctx);
    }
    ctx->m_arraysCount = 0;
}

// The thread's work on one batch. Runs on the thread, or on the main thread
// when there is none; either way the batch is owned until clean is raised.
static void RunBatch()
{
    int64_t start = Timing_Time();
    FreeContextArrays(&g_GCContext);
    const int32_t count = g_ObjectsToGCSizeSnapshot;
    QFObjectBase** const objects = g_pObjectsToGC;
    for (int32_t i = 0; i < count; ++i) {
        if (i + kFreeFetchObject < count) {
            const QFObjectBase* ahead = objects[i + kFreeFetchObject];
            PrefetchForWrite(ahead);
            PrefetchForWrite(&ahead->m_slot);
        }
        if (i + kFreeFetchParts < count) FetchParts(objects[i + kFreeFetchParts]);
        if (i + kFreeFetchItems < count) FetchItems(objects[i + kFreeFetchItems]);
        QFObjectBase* obj = objects[i];
        // The sweep released the slot without reading the object.
        obj->m_slot = -1;
        obj->m_gcgen = 0;
        QFObjectBase::ThreadFree(obj, false, &g_GCContext);
    }
    // Without a thread the batch is the pass; the thread rewrites it after every pass.
    g_GCThreadExecutionTime.store(int32_t(Timing_Time() - start), std::memory_order_relaxed);
    g_ObjectGCcleanframe.store(g_ObjectGCcleanframe.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

static bool BatchWaiting()
{
    return g_ObjectGCcleanframe.load(std::memory_order_relaxed) < g_ObjectGCbuildframe.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------- thread

static bool QuitRequested(CThread* thread)
{
    thread->m_pTermMutex->Lock();
    bool quit = thread->m_quitRequested;
    thread->m_pTermMutex->Unlock();
    return quit;
}

static int GCThreadFunc(void* arg)
{
    CThread* thread = static_cast<CThread*>(arg);
    if (QuitRequested(thread)) return 0;
    int64_t deadline = -1;
    int64_t previousStart = -1;
    double wait = -1.0;
    do {
        int64_t now = Timing_Time();
        if (previousStart != -1) {
            int fps = int(g_GameTimer.GetFrameRate());
            if (fps < 2) fps = 1;
            int64_t frame = 1000000 / fps;
            int64_t interval = BatchWaiting() ? now - previousStart : frame;
            deadline = now + std::min({interval, frame, int64_t(40000)});
        }
        if (BatchWaiting()) RunBatch();
        if (deadline != -1) {
            int64_t end = Timing_Time();
            g_GCThreadExecutionTime.store(int32_t(end - now), std::memory_order_relaxed);
            double remaining = double(deadline - end);
            if (wait < 0.0)
                wait = 0.0;
            else if (wait > g_GCThreadFuncWaitMargin * remaining)
                wait = g_GCThreadFuncWaitMargin * remaining;
            else
                wait += g_GCThreadFuncWaitBlend * (remaining - wait);
            wait = std::max(wait, 0.0);
            Timing_Wait(int64_t(wait), false);
        }
        previousStart = now;
    } while (!QuitRequested(thread));
    return 0;
}

void StartGCThread()
{
    if (g_pGCThread != nullptr) return;
    CThread* thread = new CThread();
    thread->m_pTermMutex = new Mutex("TermMutex");
    thread->m_passThread = 1;
    if (!thread->Start(GCThreadFunc, nullptr, "GC Thread", CThread::ePriority_Normal)) {
        dbg_csol->Output("Unable to start the GC Thread: freeing on the main thread\n");
        delete thread->m_pTermMutex;
        delete thread;
        return;
    }
    g_pGCThread = thread;
}

void EndGCThread()
{
    CThread* thread = g_pGCThread;
    if (thread == nullptr) return;
    CThread::QuitAndDelete(thread);
    g_pGCThread = nullptr;
    // The thread may have quit with a batch still waiting: it is freed here, as
    // there is no thread any more.
    if (BatchWaiting()) RunBatch();
}

void KickOffGCThread()
{
    if (g_ObjectsToGCSize == 0 && g_GCContext.m_arraysCount == 0) {
        g_GCThreadExecutionTime.store(0, std::memory_order_relaxed);
        return;
    }
    g_ObjectsToGCSizeSnapshot = g_ObjectsToGCSize;
    g_ObjectGCbuildframe.store(g_ObjectGCbuildframe.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (g_pGCThread == nullptr) RunBatch();
}

bool IsGCThreadDone()
{
    return g_ObjectGCcleanframe.load(std::memory_order_acquire) >= g_ObjectGCbuildframe.load(std::memory_order_relaxed);
}

void WaitForGCThread()
{
    for (int spins = 0; !IsGCThreadDone(); ++spins) {
        if (g_pGCThread == nullptr) {
            RunBatch();
            return;
        }
        if (spins < 64)
            SpinPause();
        else
            sched_yield();
    }
}

void AddObjectToGCFreeList(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    AppendToArray(g_pObjectsToGC, g_ObjectsToGCSize, g_ObjectsToGCCapacity, obj);
}

void ResetObjectGCList()
{
    // The context belongs to the thread while a batch runs.
    if (!IsGCThreadDone()) WaitForGCThread();

    for (int kind = 0; kind < OBJECT_KIND_MAX; ++kind) {
        QFObjectBase* head = g_pObjectGCFreeList[kind];
        if (head == nullptr) continue;
        QFObjectBase* tail = g_pObjectGCFreeListTail[kind];
        QFObjectBase* oldHead = QFObjectBase::ms_pFreeList[kind];
        tail->m_pNextObject = oldHead;
        if (oldHead != nullptr) oldHead->m_pPrevObject = tail;
        QFObjectBase::ms_pFreeList[kind] = head;
        g_pObjectGCFreeList[kind] = nullptr;
        g_pObjectGCFreeListTail[kind] = nullptr;
    }

    GCContext& ctx = g_GCContext;
    for (int32_t i = ctx.m_decRefCount - 1; i >= 0; --i) {
        RValue* value = ctx.m_pDecRefs[i];
        switch (value->Kind()) {
        case VALUE_STRING:
            FREE_RValue__Pre(value);
            break;
        case VALUE_ARRAY:
            // The array itself dies with its holder; only the reference goes.
            if (value->pArray != nullptr && g_fCopyOnWriteEnabled) --value->pArray->m_refCount;
            break;
        default:
            dbg_csol->Output("Invalid rval found in decref list\n");
            TWAssertFailed("kind == VALUE_STRING || kind == VALUE_ARRAY", __FILE__, __LINE__);
        }
        value->v64 = 0;
        value->kind = VALUE_UNSET;
        if (ctx.m_pDecRefFreeSlot[i] != 0) FreeRValue(value, &ctx);
    }

    if (ctx.m_pFreeHead != nullptr) {
        NextFree(ctx.m_pFreeTail) = g_pRValueFreeList;
        g_pRValueFreeList = ctx.m_pFreeHead;
        numRValueFreeList += ctx.m_freeCount;
    }
    ctx.m_pFreeHead = nullptr;
    ctx.m_pFreeTail = nullptr;
    ctx.m_freeCount = 0;
    GCArrayThing::TakeRetired(&ctx);
    ctx.m_decRefCount = 0;
    g_ObjectsToGCSize = 0;
}

void GCThreadSync()
{
    WaitForGCThread();
    ProcessObjectDisposeList();
    ResetObjectGCList();
}

// ---------------------------------------------------------------- dispose list

void AddObjectToDisposeList(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    AppendToArray(g_pObjectsToDispose, g_ObjectsToDisposeSize, g_ObjectsToDisposeCapacity, obj);
}

void ProcessObjectDisposeList()
{
    // A dispose method may add to the list: read the list afresh each time.
    for (int32_t i = 0; i < g_ObjectsToDisposeSize; ++i) {
        QFObjectBase* obj = g_pObjectsToDispose[i];
        RValue method;
        method.v64 = 0;
        method.flags = 0;
        method.kind = VALUE_UNSET;
        JS_GetProperty(obj, &method, "dispose");   // a plain view of the variable: not released here
        RValue result;
        SetUndefined(&result);
        ScriptCallValue(reinterpret_cast<CInstance*>(obj), &result, &method, 0, nullptr);
        FREE_RValue(&result);
        obj->m_flags |= OBJ_FLAG_DISPOSED;
    }
    g_ObjectsToDisposeSize = 0;
}
