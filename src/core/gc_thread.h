// The collector thread ("GC Thread"), the value slab and the dispose list.
//
// A threaded sweep only unlinks dead objects on the main thread; the thread
// takes them apart into g_GCContext, handing back what only the main thread
// may touch: string and array references to drop, value slots for the slab,
// pooled objects, array storage to delete on its next pass. The main thread
// merges that (ResetObjectGCList) only while the thread is idle.
//
// Ownership passes with two counters: the main thread raises
// g_ObjectGCbuildframe (release) after filling the work list; the thread
// raises g_ObjectGCcleanframe (release) after a batch. The thread is busy
// while clean < build.
#pragma once

#include <atomic>
#include <cstdint>

class QFObjectBase;
class GCArrayThing;
class CThread;
struct RValue;

struct GCContext {
    RValue* m_pFreeHead = nullptr;    // value slots freed in the pass, linked through their first word
    RValue* m_pFreeTail = nullptr;    // the first slot pushed: the end of that list
    uint64_t m_freeCount = 0;
    RValue** m_pDecRefs = nullptr;    // values whose string or array reference the main thread drops
    uint8_t* m_pDecRefFreeSlot = nullptr;   // 1: return the slot to the slab after the drop
    int32_t m_decRefCapacity = 0;
    int32_t m_decRefCount = 0;
    GCArrayThing** m_pArraysToFree = nullptr;   // holders the thread deletes at its next pass
    int32_t m_arraysCapacity = 0;
    int32_t m_arraysCount = 0;
    void* m_pRetiredHolders = nullptr;   // holder blocks the thread destroyed, linked through their first word
    int32_t m_retiredCount = 0;

    void AddRValToDecRef(RValue* value, bool freeSlot);
    void AddArrayToFree(GCArrayThing* array);
};

extern GCContext g_GCContext;

// ---------------------------------------------------------------- value slab

extern RValue* g_pRValueFreeList;
extern uint64_t numRValueFreeList;

RValue* GetRValue();                                  // not cleared: the caller sets kind and payload
void FreeRValue(RValue* value, GCContext* ctx = nullptr);
int64_t GetRValueFreeSize();                          // bytes

// ---------------------------------------------------------------- thread

extern QFObjectBase** g_pObjectsToGC;
extern int32_t g_ObjectsToGCSize;
extern int32_t g_ObjectsToGCCapacity;
extern int32_t g_ObjectsToGCSizeSnapshot;
extern QFObjectBase* g_pObjectGCFreeList[30];
extern QFObjectBase* g_pObjectGCFreeListTail[30];
extern std::atomic<int32_t> g_ObjectGCbuildframe;
extern std::atomic<int32_t> g_ObjectGCcleanframe;
extern std::atomic<int32_t> g_GCThreadExecutionTime;   // µs of the thread's last pass, rewritten every pass
extern double g_GCThreadFuncWaitMargin;
extern double g_GCThreadFuncWaitBlend;
extern CThread* g_pGCThread;

void StartGCThread();
void EndGCThread();
void KickOffGCThread();
bool IsGCThreadDone();
void WaitForGCThread();
void AddObjectToGCFreeList(QFObjectBase* obj);
void ResetObjectGCList();   // the merge; main thread, thread idle
// Deletes the array holders the context queued (the first work of a thread
// pass); the main-thread sweep calls it after its own merge.
void FreeContextArrays(GCContext* ctx);

// Waits for the thread, runs the dispose list and
// merges: what the collector does before a sweep on the main thread, a full
// collection, reset and shut-down.
void GCThreadSync();

// ---------------------------------------------------------------- dispose list

extern QFObjectBase** g_pObjectsToDispose;
extern int32_t g_ObjectsToDisposeSize;
extern int32_t g_ObjectsToDisposeCapacity;

void AddObjectToDisposeList(QFObjectBase* obj);
void ProcessObjectDisposeList();
