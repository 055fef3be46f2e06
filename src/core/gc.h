// The generational collector of script objects.
//
// Five generations, 0 the youngest. Each keeps a remembered set of roots that
// the write barrier DeterminePotentialRoot maintains: storing a young object
// into an older one makes the young object a root of its own generation and
// the owner a container root of the generations in between. A collection of
// generation G marks from G's roots (and the dynamic roots), then sweeps the
// unmarked objects of generations 0..G; it runs in steps of a time budget
// (g_GC_opt_targetframeexectime µs) from DoGenerationalGC(-1) at the end of
// every game step, and hands freed objects to the collector thread
// (gc_thread.h) without waiting for it: what a sweep finds while the thread is
// busy waits for its next batch. Marking goes on across steps from where the last
// one stopped (past the heap bound it completes in the step it starts); the filter,
// dispose pass, sweep and compaction run in the step that ends it. The write
// barrier keeps what the game stores meanwhile alive and its roots filed.
//
// Test modes, read from the environment when the first step runs:
//   TW_GC_STRESS=1   every step is a complete collection of generation 4;
//   TW_GC_VERIFY=1   the heap is checked after every completed collection,
//                    and the process aborts with a report on the first fault.
#pragma once

#include <cstdint>

#include "core/hash_map.h"
#include "core/main_thread.h"
#include "core/object_base.h"
#include "core/rvalue.h"

class CGCGeneration {
public:
    using RootMap = CHashMap<QFObjectBase*, QFObjectBase*, 4>;
    struct ClassStat {
        char* name;       // copied; null counts as its own entry
        uint32_t count;
    };

    RootMap* m_roots;
    QFObjectBase** m_dynamicRoots = nullptr;
    int32_t m_numDynamicRoots = 0;
    int32_t m_maxDynamicRoots = 0;
    int32_t m_index = 0;
    int32_t m_rangeStart = 0x7FFFFFFF;   // slot range of this generation's objects
    int32_t m_rangeEnd = -1;
    int32_t m_lastFrame = -1;            // g_GCframe of the last completed collection
    int32_t m_touchedBaseline = 0;
    int32_t m_freedBaseline = 0;
    int32_t m_touched = 0;
    int32_t m_freed = 0;
    float m_efficiency;
    int32_t m_prevRootAge = 0;
    int32_t m_rootAge = 0;
    int32_t m_recordedGen = 0;
    int64_t m_executionTime = -1;        // µs over the steps of the current or last collection
    int64_t m_prevExecutionTime = 0;
    ClassStat* m_classStats = nullptr;
    uint32_t m_numClassStats = 0;
    uint32_t m_maxClassStats = 0;

    CGCGeneration();
    ~CGCGeneration();
    CGCGeneration(const CGCGeneration&) = delete;
    CGCGeneration& operator=(const CGCGeneration&) = delete;

    void Reset();
    void ResetDynamicRoots();
    void AddDynamicRoot(QFObjectBase* obj, bool force);
    void AddLeafRoot(QFObjectBase* obj);        // flag 0x20, insert
    void AddContainerRoot(QFObjectBase* obj);   // flags 0x60, insert
    void InsertRoot(QFObjectBase* obj);
    bool IsRoot(QFObjectBase* obj) const;
    void RemoveRoot(QFObjectBase* obj);
    void UpdateRange(int slot)
    {
        // Both bounds read once and written back without a branch: every object made
        // widens its generation's range, most often by one slot at the end.
        const int32_t start = m_rangeStart, end = m_rangeEnd;
        m_rangeStart = slot < start ? slot : start;
        m_rangeEnd = slot > end ? slot : end;
    }
    void ResetClassStats();
    void AddClassStat(const char* name);
};

extern CGCGeneration g_GCGens[5];

// ---------------------------------------------------------------- state

extern int32_t g_NewObjGCgen;
extern int32_t g_fGarbageCollection;
extern int32_t g_fDoGC;
extern int32_t g_fForceSingleGC;
extern int32_t g_GCstate;            // 0 idle, 1 marking or waiting to sweep, 2 ended after dispose calls
// The phase a collection in progress (g_GCstate 1) has reached.
enum GCPhase : int32_t { GC_PHASE_MARK, GC_PHASE_FILTER, GC_PHASE_DISPOSE, GC_PHASE_SWEEP, GC_PHASE_COMPACT };
extern int32_t g_GCphase;
extern int32_t g_GCcollectinggen;
extern int32_t g_GCrangestart;
extern int32_t g_GCrangeend;
extern int32_t g_GenToCollect;
extern int32_t g_GenToCollectHint;
extern int32_t g_UseGCCollectHint;
extern int32_t g_LastGenCollected;
extern int32_t g_GCframe;
extern int32_t g_MaxGen;
extern int32_t g_IgnoreGen;
extern int32_t g_objectstouched;
extern uint32_t* g_pGCMap;
extern int32_t g_GCMapSize;

// What a pending entry points at. A checked object was found unmarked and in the
// collected generations when it was queued, and carries the queued flag; the children
// of a marked object are queued unread, as the object or the array record a value
// holds, and checked only when marking reaches them: by then the look-ahead has
// fetched them, where a check at queueing waited on memory for each.
enum GCRefKind : uint8_t {
    GC_REF_OBJECT,   // QFObjectBase*, checked and flagged
    GC_REF_VALUE,    // RValue*, whose target is queued when reached
    GC_REF_UNREAD,   // QFObjectBase*, not yet read
    GC_REF_ARRAY,    // RefDynamicArrayOfRValue*, not yet read: its holder is the object
};
struct GCRefEntry {
    void* ptr;       // as kind says
    uint8_t kind;    // GCRefKind
    uint8_t forced;  // mark even outside the generation limit
    uint8_t root;    // from the collected generation's roots: its age counts in the root age
};
extern GCRefEntry* g_pGCRefs;
extern int32_t g_numGCRefs;
extern int32_t g_maxGCRefs;
extern int32_t g_consideringGCRef;
// Children of marked holders (array holders, containers) not yet offered to the
// pending list. A big holder copies its children here when it is marked, and
// marking offers them in pieces (as unread entries) whenever the pending
// list runs low, so one holder of thousands of elements never holds a step past
// its budget. The pieces are taken from the end, the children of the holder
// marked last first: marking goes depth first through nested arrays, and this
// list holds about one array's children at a time rather than the whole heap's.
// Copying them when the holder is marked keeps the collection safe against the
// holder's elements moving between steps: an element stored later goes through
// the write barrier.
// Each deferred child is a word: an object's address, or an array record's with
// its low bit set (GCDeferredChild), read only once marking reaches it.
extern uintptr_t* g_pGCDeferred;
extern int32_t g_numGCDeferred;                   // children waiting, offered from the end
extern int32_t g_maxGCDeferred;
extern QFObjectBase** g_pGCPreSweepList;
extern int32_t g_GCPreSweepListNum;
extern int32_t g_GCPreSweepListMax;
extern int32_t g_disposeSlotID;

extern int64_t g_GC_opt_targetframeexectime;            // µs per step; negative: dynamic
extern int32_t g_GC_opt_targetframeexectime_dynmargin;
extern int32_t g_GCrefchunksize;
extern double g_GCminrefstotestmul;
extern double g_GCrefstotestblend;
extern double g_GCminrefstotest;
extern int32_t g_GClastnumslotobjects;
extern int32_t g_GCobjectthresh;
extern int32_t g_GCexecutiontimethresh;
extern float g_GCgrowththresh;
extern float g_GCefficiencythresh;
extern float g_GCefficiencythreshscale;
extern float g_GCefficiencyupscale;
extern float g_GCtimescalethresh;
extern float g_GCinitialcollectionefficiency;
extern int32_t g_UseMultithreadedGC;
extern int32_t g_TargetMultithreadedGC;
inline bool g_fJSIgnoreBadRefs = false;            // references to freed objects are ignored (switched by debug_event)
extern bool g_fDidGC;
extern int64_t g_GC_prevframestarttime;
extern int64_t g_GC_prevframeexectime;

// Timing records of the last sweep (µs), for the statistics view.
extern int64_t g_GCfilterStartTime, g_GCfilterElapsedTime;
extern int64_t g_GCdisposeStartTime, g_GCdisposeElapsedTime;
extern int64_t g_GCsweepStartTime, g_GCsweepElapsedTime;
extern int64_t g_GCpromoteRootsStartTime, g_GCpromoteRootsElapsedTime;
extern int64_t g_GCcompactStartTime, g_GCcompactElapsedTime;
extern int64_t g_GCtotalstarttime, g_GCtotalelapsedtime;
extern int64_t g_GCremoveRootTime;
extern int32_t g_GCnumrootremovals;

// ---------------------------------------------------------------- context stack

// The owner of the values being stored: code pushes the struct or instance
// whose variables it is about to write, and value copies use the top entry as
// the owner for the write barrier.
extern QFObjectBase** g_ContextStack;
extern int32_t g_ContextStackTop;
extern int32_t g_ContextStackMax;

// Inline: every store of a reference into a struct pushes and pops its owner.
void GrowContextStack();
inline void PushContextStack(QFObjectBase* obj)
{
    if (!g_fGarbageCollection) return;
    if (g_ContextStackTop >= g_ContextStackMax) [[unlikely]] GrowContextStack();
    g_ContextStack[g_ContextStackTop++] = obj;
}
inline void PopContextStack(int count = 1)
{
    g_ContextStackTop = g_ContextStackTop > count ? g_ContextStackTop - count : 0;
}
// Null when empty.
inline QFObjectBase* GetContextStackTop() { return g_ContextStackTop > 0 ? g_ContextStack[g_ContextStackTop - 1] : nullptr; }

// Holds obj as the context owner for its scope, left by an exception or not.
class ContextOwner {
public:
    explicit ContextOwner(QFObjectBase* obj) { PushContextStack(obj); }
    ~ContextOwner() { PopContextStack(); }
    ContextOwner(const ContextOwner&) = delete;
    ContextOwner& operator=(const ContextOwner&) = delete;
};

// ---------------------------------------------------------------- barrier and hints

// Records that owner now refers to child. Inline up to the filing: most copies are
// made with no owner on the context stack (a value taken into the running code's own
// locals or arguments), and those need only the thread check.
void DeterminePotentialRootFile(QFObjectBase* owner, QFObjectBase* child);
inline void DeterminePotentialRoot(QFObjectBase* owner, QFObjectBase* child)
{
    if (g_fGarbageCollection == 0) return;
    if (!IsMainThread())
        ErrorIfNotMainThread("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (owner == nullptr || child == nullptr) return;
    // Outside a collection an owner no older than its child files no root: most stores
    // (a new struct's fields, its prototype) end here, without the call.
    if (g_GCstate != 1 && g_GCphase != GC_PHASE_COMPACT && owner->m_gcgen <= child->m_gcgen) return;
    DeterminePotentialRootFile(owner, child);
}
// Whether copying a struct value into the running code's own locals can skip the
// barrier: no collector, or the main thread with no owner on the context stack. Copies
// of struct values are made inline by the thousand each step; only the others call out.
inline bool StructCopyIsPlain()
{
    return g_fGarbageCollection == 0 || (g_ContextStackTop == 0 && IsMainThread());
}
// Tells the collector that obj lost a reference and its generation may be worth collecting.
void GCCollectHint(QFObjectBase* obj);
// The generation a new object starts in (g_NewObjGCgen): read inline, as every object made reads it.
inline int GetNewObjGCGen() { return g_NewObjGCgen; }
void RemoveGCRoot(QFObjectBase* obj);

// ---------------------------------------------------------------- marking

void AddGCRefObj(QFObjectBase* obj, bool force, QFObjectBase* owner = nullptr, bool flag = false);
void AddGCRefRValue(RValue* value, QFObjectBase* owner = nullptr);
void RVALUE_GC(RValue* value, uint32_t* map, int count);
void RVALUE_GC_ADDROOT(RValue* value, int generation);
void RVALUE_GC_THISONLY(RValue* value, uint32_t* map, int count);

// What every collected object's marking does (QFObjectBase::Mark4GC): marks obj
// and queues what its variables, prototype, weak references and, for a method, its
// bound values refer to. False when obj was marked already or lies outside the
// collected generations.
bool GCMarkObject(QFObjectBase* obj, uint32_t* map, int count);

// Holders with more children than this defer them (g_pGCDeferred) instead of
// queueing them while they are marked.
constexpr int32_t GC_DIRECT_CHILDREN = 64;
// Room for count more deferred children; the caller writes them from the
// returned address and then raises g_numGCDeferred by the number written.
uintptr_t* GCReserveDeferred(int32_t count);

// Whether a value of this kind can refer to an object at all: the marking walks
// ask this inline and leave every number and text without a call.
inline bool GCKindRefers(uint32_t kind) { return kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR; }
// The holder of an array record, null for none.
QFObjectBase* GCArrayHolderOf(const RefDynamicArrayOfRValue* array);
// The object a value refers to for marking: an array's holder, an object, an
// accessor's target; null for every other kind. Inline: holders ask it of
// every element.
inline QFObjectBase* GCTargetOf(const RValue* value)
{
    const uint32_t kind = value->Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) return value->pObj;
    return kind == VALUE_ARRAY ? GCArrayHolderOf(value->pArray) : nullptr;
}
// A value's target as a deferred child, without reading it: its object, or its
// array record tagged in the low bit; 0 for none.
inline uintptr_t GCDeferredChild(const RValue* value)
{
    const uint32_t kind = value->Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) return reinterpret_cast<uintptr_t>(value->pObj);
    if (kind == VALUE_ARRAY && value->pArray != nullptr) return reinterpret_cast<uintptr_t>(value->pArray) | 1u;
    return 0;
}

// ---------------------------------------------------------------- collection

// One step; -1 lets the collector choose. A forced step (gen >= 0) first
// carries a collection past its marking to its end, then runs whole.
void DoGenerationalGC(int gen);
void MarkAndSweepGen(int gen, int frame, bool finish);
void DoFullGC();
void ResetGC();
void FreeAllObjects();
// Counts the times FreeAllObjects let every object go. A cache of objects that
// outlives that compares it: a freed object's address may already hold a new one.
extern uint32_t g_GCObjectWorld;

// Called as an object takes its slot, with the collector on or off (an object
// made while it is off is of generation 4): widens its generation's range and
// records its generation beside the slot table, so the filter and sweep need
// not read dead objects, and counts it as kept by a collection in progress.
// plain: an object whose death asks nothing of the main thread but what its
// collector flags and weak references show.
// Inline to its common case, the collector on and idle and the records long enough:
// every struct and array made notes itself, and the call was a sixth of the note.
void GCNoteNewObjectPast(QFObjectBase* obj, bool plain);
// The records beside the slot table (g_GCSlotInfoMax of them): a generation
// (kGCSlotInfoGen) and whether a death needs the main thread (kGCSlotInfoMainThread).
extern uint8_t* g_GCSlotInfo;
extern int32_t g_GCSlotInfoMax;
constexpr uint8_t kGCSlotInfoGen = 0x07;
constexpr uint8_t kGCSlotInfoMainThread = 0x08;
[[gnu::always_inline]] inline void GCNoteNewObject(QFObjectBase* obj, bool plain)
{
    const int32_t slot = obj->m_slot;
    if (slot < 0 || slot >= g_GCSlotInfoMax || g_fGarbageCollection == 0 || g_GCstate == 1) [[unlikely]] {
        GCNoteNewObjectPast(obj, plain);
        return;
    }
    const int32_t gen = obj->m_gcgen;
    g_GCGens[gen].UpdateRange(slot);
    g_GCSlotInfo[slot] = uint8_t(gen & kGCSlotInfoGen) | (plain ? 0 : kGCSlotInfoMainThread);
}
// obj now has weak references, which the main thread must clear when it dies.
void GCNoteMainThreadFree(QFObjectBase* obj);


// Heap check of the verify mode, callable from tests: the slot table agrees
// with the objects, every reference from a live object leads to a live object,
// every object lies in its generation's range, and a younger object referred
// to by an older one is a root of its generation. Returns the number of faults
// and writes the first to the debug console.
int GCVerifyHeap();
// The objects the last collection of generation 3 or 4 found alive (0 before one): the
// live size of what the game made, without the garbage that waits between collections.
int32_t GCLiveObjects();
// Whether the test modes are on (read once from the environment).
bool GCStressMode();
bool GCVerifyMode();
