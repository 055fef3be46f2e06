// The generational collector: generations and their remembered sets, the
// write barrier, incremental marking under a time budget, the dispose pass,
// the sweep, root promotion and sliding compaction of the slot table (all of
// them in the step whose marking ends), the choice of the next generation,
// and the heap check of the verify mode.
//
// Relies on object_base (slot table, Mark4GC, freeing), gc_thread (the
// collector thread, the merge) and gc_containers (holders, containers, weak
// references). Marking descends only into the collected generations; older
// objects that refer into them are found through the roots.
//
// Not done yet: a view of the phase timing records (gc.h). The overlay's collector
// window and gc_get_stats show only the last generation's counts and times, so
// nothing reads them.
#include "core/gc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/code_variable.h"
#include "core/console.h"
#include "core/function_object.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/growing_array.h"
#include "core/instance.h"
#include "core/loop_hooks.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/prefetch.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/timing.h"

// ---------------------------------------------------------------- state

int32_t g_NewObjGCgen = 0;
int32_t g_fGarbageCollection = 1;
int32_t g_fDoGC = 1;
int32_t g_fForceSingleGC = 0;
int32_t g_GCstate = 0;
int32_t g_GCphase = GC_PHASE_MARK;
int32_t g_GCcollectinggen = 0;
int32_t g_GCrangestart = 0;
int32_t g_GCrangeend = 0;
int32_t g_GenToCollect = 0;
int32_t g_GenToCollectHint = -1;
int32_t g_UseGCCollectHint = 1;
int32_t g_LastGenCollected = 0;
int32_t g_GCframe = 0;
int32_t g_MaxGen = 5;
int32_t g_IgnoreGen = 1;
int32_t g_objectstouched = 0;
uint32_t* g_pGCMap = nullptr;
int32_t g_GCMapSize = 0;

GCRefEntry* g_pGCRefs = nullptr;
int32_t g_numGCRefs = 0;
int32_t g_maxGCRefs = 0;
int32_t g_consideringGCRef = 0;
uintptr_t* g_pGCDeferred = nullptr;
int32_t g_numGCDeferred = 0;
int32_t g_maxGCDeferred = 0;
QFObjectBase** g_pGCPreSweepList = nullptr;
int32_t g_GCPreSweepListNum = 0;
int32_t g_GCPreSweepListMax = 0;
int32_t g_disposeSlotID = -1;

int64_t g_GC_opt_targetframeexectime = 100;
int32_t g_GC_opt_targetframeexectime_dynmargin = 2000;
int32_t g_GCrefchunksize = 32;
double g_GCminrefstotestmul = 3.0;
double g_GCrefstotestblend = 0.02;
double g_GCminrefstotest = 0.0;
int32_t g_GClastnumslotobjects = -1;
int32_t g_GCobjectthresh = 200;
int32_t g_GCexecutiontimethresh = 500;
float g_GCgrowththresh = 2.0f;
float g_GCefficiencythresh = 4.0f;
float g_GCefficiencythreshscale = 0.5f;
float g_GCefficiencyupscale = 1.1f;
float g_GCtimescalethresh = 2.0f;
float g_GCinitialcollectionefficiency = 4096.0f;
int32_t g_UseMultithreadedGC = 1;
int32_t g_TargetMultithreadedGC = 1;
bool g_fDidGC = false;
int64_t g_GC_prevframestarttime = -1;
int64_t g_GC_prevframeexectime = -1;

int64_t g_GCfilterStartTime = 0, g_GCfilterElapsedTime = 0;
int64_t g_GCdisposeStartTime = 0, g_GCdisposeElapsedTime = 0;
int64_t g_GCsweepStartTime = 0, g_GCsweepElapsedTime = 0;
int64_t g_GCpromoteRootsStartTime = 0, g_GCpromoteRootsElapsedTime = 0;
int64_t g_GCcompactStartTime = 0, g_GCcompactElapsedTime = 0;
int64_t g_GCtotalstarttime = 0, g_GCtotalelapsedtime = 0;
int64_t g_GCremoveRootTime = 0;
int32_t g_GCnumrootremovals = 0;

QFObjectBase** g_ContextStack = nullptr;
int32_t g_ContextStackTop = 0;
int32_t g_ContextStackMax = 0;

// Defined after the tunables above, so every generation starts with the
// initial efficiency.
CGCGeneration g_GCGens[5];

uint8_t* g_GCSlotInfo = nullptr;
int32_t g_GCSlotInfoMax = 0;

namespace {

const bool s_gensIndexed = [] {
    for (int i = 0; i < 5; ++i) g_GCGens[i].m_index = i;
    return true;
}();

constexpr uint32_t ROOT_FLAGS = OBJ_FLAG_GC_ROOT | OBJ_FLAG_GC_CONTAINER_ROOT;

// Slot of the first object the filter found dead: the compaction walk starts
// there. Kept apart because the sweep has released (or deleted) that object.
int32_t s_firstDeadSlot = -1;

int EffectiveGen(const QFObjectBase* obj);   // defined with the compaction

// The collection's root age: the oldest of its generation's roots when it started,
// taken as marking meets each root.
int s_rootAge = 0;

// Beside the slot table, a byte per slot of what the filter and the sweep need
// to know of an object without reading it: its generation, and whether its
// death needs the main thread (roots to remove, weak references to clear, a
// class of its own). Written as each object takes its slot, moved by the
// compaction; the heap check compares it with the objects.
constexpr uint8_t kInfoGen = kGCSlotInfoGen;
constexpr uint8_t kInfoMainThread = kGCSlotInfoMainThread;

// Slots of the pre-sweep list's objects, beside it: an entry is trusted only
// while its slot still holds it, so an object freed by other code between the
// filter and the sweep is never read.
int32_t* s_preSweepSlots = nullptr;
int32_t s_preSweepSlotsMax = 0;

// The slot's record, or one made from the object past the records' end.
uint8_t SlotInfo(int32_t slot)
{
    if (slot < g_GCSlotInfoMax) return g_GCSlotInfo[slot];
    return uint8_t((g_slotObjects.m_slots[slot]->m_gcgen & kInfoGen) | kInfoMainThread);
}

void NoteMainThread(const QFObjectBase* obj)
{
    if (obj->m_slot >= 0 && obj->m_slot < g_GCSlotInfoMax) g_GCSlotInfo[obj->m_slot] |= kInfoMainThread;
}

// Freeing goes through the collector thread only when there is one: a batch
// handed to a thread that does not exist would never be merged.
bool ThreadedMode() { return g_UseMultithreadedGC != 0 && g_pGCThread != nullptr; }

bool IsMarked(const QFObjectBase* obj) { return obj->m_gcMark == QFObjectBase::ms_currentCounter; }
bool CreatedInThisCollection(const QFObjectBase* obj) { return obj->m_gcCreationCounter == QFObjectBase::ms_currentCounter; }

// Takes a dead object out of every roots map it was entered in. Untimed: the
// sweep times its removals a run at a time, as a clock read costs as much as
// a removal.
void RemoveRootsOf(QFObjectBase* obj)
{
    if ((obj->m_flags & OBJ_FLAG_GC_CONTAINER_ROOT) != 0) {
        for (int g = 0; g <= obj->m_gcgen && g < 5; ++g) g_GCGens[g].RemoveRoot(obj);
    } else if (obj->m_gcgen >= 0 && obj->m_gcgen < 5) {
        g_GCGens[obj->m_gcgen].RemoveRoot(obj);
    }
    obj->m_flags &= ~ROOT_FLAGS;
    ++g_GCnumrootremovals;
}

// The root removals of a run of dead objects, timed together; objects with
// no roots cost no clock read.
struct RootRemovals {
    int64_t start = -1;
    void Remove(QFObjectBase* obj)
    {
        if ((obj->m_flags & ROOT_FLAGS) == 0) return;
        if (start < 0) start = Timing_Time();
        RemoveRootsOf(obj);
    }
    ~RootRemovals()
    {
        if (start >= 0) g_GCremoveRootTime += Timing_Time() - start;
    }
};

void ChooseFromHint()
{
    if (!g_UseGCCollectHint) return;
    const int hint = std::min(g_GenToCollectHint, 2);
    g_GenToCollect = std::max(g_GenToCollect, hint + 1);
    g_GenToCollectHint = -1;
}

bool EnvFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The end of a step that leaves the collection for a later one.
void EndStep(CGCGeneration& G, int64_t stepStart)
{
    const int64_t elapsed = Timing_Time() - stepStart;
    G.m_executionTime += elapsed;
    g_GC_prevframeexectime = elapsed;
}

// Marking waits on memory far more than it computes: the objects it meets lie
// anywhere in the heap. So the objects some entries ahead of the one being marked
// are fetched in stages, each reading only what an earlier stage brought in: the
// object (or an array's record), then its variable map (or the array's holder),
// then the map's elements (or the array's items). The values are not fetched:
// finding them walks the elements as marking does, which costs more than it saves.
constexpr int32_t kFetchObject = 32;
constexpr int32_t kFetchMap = 20;
constexpr int32_t kFetchElements = 11;

// The object entry at would mark, null for none or an array entry: the first
// stage reads nothing, the later ones only what it fetched.
const QFObjectBase* QueuedObject(int32_t at)
{
    if (at >= g_numGCRefs) return nullptr;
    const GCRefEntry& entry = g_pGCRefs[at];
    return entry.kind == GC_REF_OBJECT || entry.kind == GC_REF_UNREAD ? static_cast<const QFObjectBase*>(entry.ptr) : nullptr;
}
const RefDynamicArrayOfRValue* QueuedArray(int32_t at)
{
    if (at >= g_numGCRefs) return nullptr;
    const GCRefEntry& entry = g_pGCRefs[at];
    return entry.kind == GC_REF_ARRAY ? static_cast<const RefDynamicArrayOfRValue*>(entry.ptr) : nullptr;
}

// Forced inline: out of line, GCC takes a function that only prefetches for one
// without effects and drops every call to it.
[[gnu::always_inline]] inline void FetchAhead(int32_t at)
{
    if (const QFObjectBase* obj = QueuedObject(at + kFetchObject)) {
        __builtin_prefetch(obj);
        __builtin_prefetch(&obj->m_flags);
    } else if (const RefDynamicArrayOfRValue* array = QueuedArray(at + kFetchObject)) {
        __builtin_prefetch(array);
    }
    if (const QFObjectBase* obj = QueuedObject(at + kFetchMap); obj != nullptr && obj->m_qfvarsMap != nullptr) {
        __builtin_prefetch(obj->m_qfvarsMap);
    } else if (const RefDynamicArrayOfRValue* array = QueuedArray(at + kFetchMap); array != nullptr && array->m_pOwner != nullptr) {
        const QFObjectBase* holder = array->m_pOwner;
        __builtin_prefetch(holder);
        __builtin_prefetch(&holder->m_flags);
    }
    if (const QFObjectBase* obj = QueuedObject(at + kFetchElements); obj != nullptr && obj->m_qfvarsMap != nullptr) {
        const StructVarsMap* map = obj->m_qfvarsMap;
        if (map->ValuesInPlace()) {
            // Marking reads the values alone, four to a line.
            const RValue* values = map->m_values;
            const int32_t taken = map->m_valuesTaken;
            for (int32_t i = 0; i < taken; i += 4) __builtin_prefetch(values + i);
            if (taken > 0) __builtin_prefetch(values + taken - 1);
        } else {
            __builtin_prefetch(map->m_elements);
            if (map->m_curSize > 4) __builtin_prefetch(map->m_elements + 4);
        }
    } else if (const RefDynamicArrayOfRValue* array = QueuedArray(at + kFetchElements); array != nullptr && array->m_Array != nullptr) {
        // The holder reads each item's kind: the first lines, as most arrays are short.
        const RValue* items = array->m_Array;
        const int32_t length = std::min(array->length, 16);
        for (int32_t i = 0; i < length; i += 4) __builtin_prefetch(items + i);
    }
}

// A piece offers at most this many holders, and no piece follows one that
// offered holders until marking has reached its end: marking a holder copies all
// its children at once, and an array of arrays offered whole would queue a run
// of holders that no clock read can break up (a step always does its chunk of
// entries first).
constexpr int32_t kHoldersPerPiece = 4;
int32_t s_offerFence = 0;   // pending-list end after the last piece that offered holders

// Offers the last deferred children, at most limit, to the pending list, the
// last first, unread; returns how many were offered.
int32_t OfferDeferred(int32_t limit)
{
    const int32_t from = g_numGCDeferred;
    const int32_t end = std::max(0, from - limit);
    const uintptr_t* const deferred = g_pGCDeferred;
    GrowArray(g_pGCRefs, g_maxGCRefs, g_numGCRefs + (from - end));
    int32_t holders = 0;
    int32_t i = from;
    while (i > end && holders < kHoldersPerPiece) {
        const uintptr_t child = deferred[--i];
        // Arrays are the holders; a container among objects is met as any object.
        if ((child & 1u) != 0) {
            g_pGCRefs[g_numGCRefs++] = GCRefEntry{reinterpret_cast<void*>(child & ~uintptr_t(1)), GC_REF_ARRAY, 0, 0};
            ++holders;
        } else {
            g_pGCRefs[g_numGCRefs++] = GCRefEntry{reinterpret_cast<void*>(child), GC_REF_UNREAD, 0, 0};
        }
    }
    g_numGCDeferred = i;
    if (holders > 0) s_offerFence = g_numGCRefs;
    return from - i;
}

} // namespace

bool GCStressMode()
{
    static const bool on = EnvFlag("TW_GC_STRESS");
    return on;
}

bool GCVerifyMode()
{
    static const bool on = EnvFlag("TW_GC_VERIFY");
    return on;
}

// ---------------------------------------------------------------- generations

CGCGeneration::CGCGeneration() : m_roots(new RootMap()), m_efficiency(g_GCinitialcollectionefficiency) {}

CGCGeneration::~CGCGeneration()
{
    delete m_roots;
    m_roots = nullptr;
    MemoryManager::Free(m_dynamicRoots);
    m_dynamicRoots = nullptr;
    ResetClassStats();
    MemoryManager::Free(m_classStats);
    m_classStats = nullptr;
}

void CGCGeneration::Reset()
{
    m_roots->Clear();
    ResetDynamicRoots();
    m_rangeStart = 0x7FFFFFFF;
    m_rangeEnd = -1;
    m_lastFrame = -1;
    m_touchedBaseline = 0;
    m_freedBaseline = 0;
    m_touched = 0;
    m_freed = 0;
    m_efficiency = g_GCinitialcollectionefficiency;
    m_prevRootAge = 0;
    m_rootAge = 0;
    m_recordedGen = 0;
    m_executionTime = -1;
    m_prevExecutionTime = 0;
}

void CGCGeneration::ResetDynamicRoots() { m_numDynamicRoots = 0; }

void CGCGeneration::AddDynamicRoot(QFObjectBase* obj, bool force)
{
    if (obj == nullptr || (!force && obj->m_gcgen != m_index)) return;
    GrowArray(m_dynamicRoots, m_maxDynamicRoots, m_numDynamicRoots + 1);
    m_dynamicRoots[m_numDynamicRoots++] = obj;
}

void CGCGeneration::AddLeafRoot(QFObjectBase* obj)
{
    NoteMainThread(obj);
    obj->m_flags |= OBJ_FLAG_GC_ROOT;
    InsertRoot(obj);
}

void CGCGeneration::AddContainerRoot(QFObjectBase* obj)
{
    NoteMainThread(obj);
    obj->m_flags |= ROOT_FLAGS;
    InsertRoot(obj);
}

void CGCGeneration::InsertRoot(QFObjectBase* obj) { m_roots->Insert(obj, obj); }

bool CGCGeneration::IsRoot(QFObjectBase* obj) const { return m_roots->FindPositionCheckKey(obj) >= 0; }

void CGCGeneration::RemoveRoot(QFObjectBase* obj)
{
    if (obj != nullptr) m_roots->DeleteCheckKey(obj);
}


void CGCGeneration::ResetClassStats()
{
    for (uint32_t i = 0; i < m_numClassStats; ++i) MemoryManager::Free(m_classStats[i].name);
    m_numClassStats = 0;
}

void CGCGeneration::AddClassStat(const char* name)
{
    for (uint32_t i = 0; i < m_numClassStats; ++i) {
        const char* have = m_classStats[i].name;
        if (have == name || (have != nullptr && name != nullptr && std::strcmp(have, name) == 0)) {
            ++m_classStats[i].count;
            return;
        }
    }
    GrowArray(m_classStats, m_maxClassStats, m_numClassStats + 1);
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
        std::memcpy(copy, name, length + 1);
    }
    m_classStats[m_numClassStats++] = ClassStat{copy, 1};
}

// ---------------------------------------------------------------- context stack

void GrowContextStack() { GrowArray(g_ContextStack, g_ContextStackMax, g_ContextStackTop + 1); }

// ---------------------------------------------------------------- barrier and hints

[[gnu::noinline]] static void FileRoot(QFObjectBase* owner, QFObjectBase* child)
{
    // A marked object must never refer to an unmarked, unqueued object of the
    // collected generations: the sweep would free it under the marked owner.
    const bool marking = g_GCstate == 1;
    const bool childPending = marking && !CreatedInThisCollection(child) && !IsMarked(child) &&
                              child->m_gcgen <= g_GCcollectinggen;
    bool queued = false;
    if (childPending && (IsMarked(owner) || CreatedInThisCollection(owner))) {
        AddGCRefObj(child, false, owner, true);
        queued = true;
    }

    // While a compaction is promoting objects, either may be about to move up.
    const int ownerGen = EffectiveGen(owner);
    const int childGen = EffectiveGen(child);
    if (ownerGen <= childGen) return;
    g_GCGens[childGen].AddLeafRoot(child);
    if (childPending && !queued) AddGCRefObj(child, false, owner, true);
    for (int g = childGen + 1; g < ownerGen; ++g) g_GCGens[g].AddContainerRoot(owner);
}

void DeterminePotentialRootFile(QFObjectBase* owner, QFObjectBase* child)
{
    // Outside a compaction generations are what they read, so an owner no older than
    // its child files no root, and only a child the marking has yet to reach is queued:
    // most stores are of this kind (a new struct's fields, its prototype).
    if (g_GCphase != GC_PHASE_COMPACT && owner->m_gcgen <= child->m_gcgen &&
        (g_GCstate != 1 || CreatedInThisCollection(child) || IsMarked(child) || child->m_gcgen > g_GCcollectinggen))
        return;
    FileRoot(owner, child);
}

namespace {

// Grows array to hold exactly count and touches what it adds, so the pages are
// mapped now, as the objects grow in number, and not by the collector's first
// use of them inside a step's budget. Exactly: a doubling would keep up to
// twice what the game ever needed, for the rest of the run.
template <typename T>
void ReserveTouched(T*& array, int32_t& capacity, int32_t count)
{
    if (count <= capacity) return;
    array = static_cast<T*>(MemoryManager::ReAlloc(array, sizeof(T) * size_t(count), __FILE__, __LINE__, false));
    std::memset(static_cast<void*>(array + capacity), 0, sizeof(T) * size_t(count - capacity));
    capacity = count;
}

// The per-slot records follow the slot table.
void ReserveForSlots(int32_t slots) { ReserveTouched(g_GCSlotInfo, g_GCSlotInfoMax, slots); }
// Out of line: a new object's note then needs no registers of its own saved.
[[gnu::noinline]] void ReserveForSlotsPast(int32_t slot) { ReserveForSlots(std::max(slot + 1, g_slotObjects.m_capacity)); }

// A collection's lists of dead objects hold at most the objects there were when
// it began, which the heap bound keeps far below the slot table's size: they are
// sized then by the objects, half as many again, and grow in pieces inside a
// sweep only past that.
int32_t s_listsReserved = 0;

void ReserveLists(int32_t objects)
{
    const int32_t count = objects + objects / 2;
    ReserveTouched(g_pGCPreSweepList, g_GCPreSweepListMax, count);
    ReserveTouched(s_preSweepSlots, s_preSweepSlotsMax, count);
    // The thread's work list is its own while a batch runs: then the sweep grows it.
    if (!IsGCThreadDone()) return;
    ReserveTouched(g_pObjectsToGC, g_ObjectsToGCCapacity, count);
    s_listsReserved = count;
}

} // namespace

void GCNoteNewObjectPast(QFObjectBase* obj, bool plain)
{
    const int32_t slot = obj->m_slot;
    if (slot < 0) return;
    // With the collector off too: a collection reads only its generations'
    // ranges and trusts the slot's record, so an object left out of both would
    // never be freed once the collector is on again. Such an object passed no
    // barrier, nor did what was stored into it or it into others, so only a
    // collection of every generation can tell it is garbage: it is of the oldest.
    if (!g_fGarbageCollection) obj->m_gcgen = 4;
    g_GCGens[obj->m_gcgen].UpdateRange(slot);
    if (slot >= g_GCSlotInfoMax) [[unlikely]] ReserveForSlotsPast(slot);
    g_GCSlotInfo[slot] = uint8_t(obj->m_gcgen & kInfoGen) | (plain ? 0 : kInfoMainThread);
    // Made while a collection goes on: kept by it, as if marked.
    if (g_GCstate == 1 && (slot >> 5) < g_GCMapSize) g_pGCMap[slot >> 5] |= 1u << (slot & 31);
}

void GCNoteMainThreadFree(QFObjectBase* obj)
{
    if (obj != nullptr) NoteMainThread(obj);
}

void GCCollectHint(QFObjectBase* obj)
{
    if (obj != nullptr) g_GenToCollectHint = std::max(g_GenToCollectHint, obj->m_gcgen);
}

void RemoveGCRoot(QFObjectBase* obj)
{
    if (obj == nullptr) return;
    const int gen = EffectiveGen(obj);
    for (int g = 0; g <= gen && g < 5; ++g) g_GCGens[g].RemoveRoot(obj);
    obj->m_flags &= ~ROOT_FLAGS;
}

// ---------------------------------------------------------------- marking

QFObjectBase* GCArrayHolderOf(const RefDynamicArrayOfRValue* array)
{
    return array != nullptr ? array->m_pOwner : nullptr;
}

namespace {

[[gnu::always_inline]] inline void QueueObject(QFObjectBase* obj, bool force)
{
    if (obj == nullptr || (obj->m_flags & OBJ_FLAG_GC_QUEUED) != 0 || IsMarked(obj)) return;
    if (!force && obj->m_gcgen > g_MaxGen) return;
    GrowArray(g_pGCRefs, g_maxGCRefs, g_numGCRefs + 1);
    g_pGCRefs[g_numGCRefs++] = GCRefEntry{obj, GC_REF_OBJECT, uint8_t(force ? 1 : 0), 0};
    obj->m_flags |= OBJ_FLAG_GC_QUEUED;
}

// A value's target, queued unread: only the value itself is read.
[[gnu::always_inline]] inline void QueueValue(const RValue* value)
{
    const uint32_t kind = value->Kind();
    GCRefEntry entry;
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
        if (value->pObj == nullptr) return;
        entry = GCRefEntry{value->pObj, GC_REF_UNREAD, 0, 0};
    } else if (kind == VALUE_ARRAY) {
        if (value->pArray == nullptr) return;
        entry = GCRefEntry{value->pArray, GC_REF_ARRAY, 0, 0};
    } else {
        return;
    }
    GrowArray(g_pGCRefs, g_maxGCRefs, g_numGCRefs + 1);
    g_pGCRefs[g_numGCRefs++] = entry;
}

// Inline in the marking loop, which meets objects of the base marking far more
// often than any other.
[[gnu::always_inline]] inline bool MarkObject(QFObjectBase* obj, uint32_t* map, int count)
{
    if (!g_IgnoreGen && obj->m_gcgen > g_MaxGen) return false;
    g_IgnoreGen = 0;
    if (IsMarked(obj)) return false;
    obj->m_gcMark = QFObjectBase::ms_currentCounter;
    ++g_objectstouched;
    obj->m_flags &= ~OBJ_FLAG_DISPOSED;
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        const CScriptRef* method = static_cast<const CScriptRef*>(obj);
        QueueValue(&method->m_tag);
        QueueValue(&method->m_boundThis);
        QueueObject(method->m_pStaticObject, false);
    }
    const int32_t slot = obj->m_slot;
    if (slot >= 0 && slot < count) map[slot >> 5] |= 1u << (slot & 31);
    QueueObject(obj->m_pPrototype, false);
    if (const StructVarsMap* vars = obj->m_qfvarsMap) {
        if (vars->ValuesInPlace()) {
            // One pass over the values, side by side in the map's block.
            const RValue* const values = vars->m_values;
            const int32_t taken = vars->m_valuesTaken;
            for (int32_t i = 0; i < taken; ++i) QueueValue(&values[i]);
        } else {
            vars->ForEach([](int, const RValue* value) { QueueValue(value); });
        }
    }
    for (uint32_t i = 0; i < obj->m_numWeakRefs; ++i) QueueObject(obj->m_pWeakRefs[i], false);
    return true;
}

#if defined(__GNUC__) && !defined(__clang__)
// The Mark4GC of an object's class, read from its virtual table (a GCC extension):
// marking calls the base one inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
using MarkFunction = bool (*)(QFObjectBase*, uint32_t*, int);
[[gnu::always_inline]] inline MarkFunction MarkFunctionOf(QFObjectBase* obj)
{
    return (MarkFunction)(obj->*(&QFObjectBase::Mark4GC));
}
const MarkFunction kBaseMark = (MarkFunction)(&QFObjectBase::Mark4GC);
#pragma GCC diagnostic pop

[[gnu::always_inline]] inline void MarkWith(QFObjectBase* obj, int count)
{
    if (MarkFunctionOf(obj) == kBaseMark)
        MarkObject(obj, g_pGCMap, count);
    else
        obj->Mark4GC(g_pGCMap, count);
}
#else
// Clang (the fuzzing build) cannot read a bound member function: every mark is
// the virtual call, the base one included.
[[gnu::always_inline]] inline void MarkWith(QFObjectBase* obj, int count) { obj->Mark4GC(g_pGCMap, count); }
#endif

// An unread entry's object, checked as a queued one was when it was queued. Its
// queued flag, if a checked entry of it waits too, is that entry's to clear.
[[gnu::always_inline]] inline void MarkReached(QFObjectBase* obj, int count)
{
    if (obj == nullptr || IsMarked(obj) || obj->m_gcgen > g_MaxGen) return;
    MarkWith(obj, count);
}

[[gnu::always_inline]] inline void MarkEntry(const GCRefEntry entry, int count)
{
    switch (entry.kind) {
    case GC_REF_VALUE:
        QueueValue(static_cast<RValue*>(entry.ptr));
        return;
    case GC_REF_UNREAD:
        MarkReached(static_cast<QFObjectBase*>(entry.ptr), count);
        return;
    case GC_REF_ARRAY:
        MarkReached(static_cast<RefDynamicArrayOfRValue*>(entry.ptr)->m_pOwner, count);
        return;
    default:
        break;
    }
    QFObjectBase* obj = static_cast<QFObjectBase*>(entry.ptr);
    if (entry.root && obj->m_gcgen == g_GCcollectinggen)
        s_rootAge = std::max(s_rootAge, int(QFObjectBase::ms_currentCounter - obj->m_gcCreationCounter));
    if (entry.forced) g_IgnoreGen = 1;
    MarkWith(obj, count);
    obj->m_flags &= ~OBJ_FLAG_GC_QUEUED;
}

} // namespace

void AddGCRefObj(QFObjectBase* obj, bool force, QFObjectBase*, bool) { QueueObject(obj, force); }

bool GCMarkObject(QFObjectBase* obj, uint32_t* map, int count) { return MarkObject(obj, map, count); }

uintptr_t* GCReserveDeferred(int32_t count)
{
    GrowArray(g_pGCDeferred, g_maxGCDeferred, g_numGCDeferred + count);
    return g_pGCDeferred + g_numGCDeferred;
}

void AddGCRefRValue(RValue* value, QFObjectBase*) { QueueValue(value); }

void RVALUE_GC(RValue* value, uint32_t*, int) { QueueValue(value); }

void RVALUE_GC_ADDROOT(RValue* value, int generation)
{
    const uint32_t kind = value->Kind();
    if ((kind != VALUE_OBJECT && kind != VALUE_ACCESSOR) || generation < 0 || generation > 4) return;
    g_GCGens[generation].AddDynamicRoot(value->pObj, true);
}

void RVALUE_GC_THISONLY(RValue* value, uint32_t* map, int count)
{
    const uint32_t kind = value->Kind();
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->pObj != nullptr) value->pObj->MarkThisOnly4GC(map, count);
}

// ---------------------------------------------------------------- sweep phases

namespace {

// The phases after marking work in pieces: the filter by words of the mark map,
// the dispose pass and the sweep by entries of the pre-sweep list, the compaction
// by slots. They all run in the step that ends marking, whose clock no longer
// stops them, so a collection never leaves a phase after marking half done.
constexpr int32_t kFilterWordsPerPiece = 16;
// Dead objects whose death needs the main thread (roots, weak references, a
// class of their own) cost far more than the rest, and the game's garbage lies
// in runs: a piece of the filter that frees as it goes ends after the word that
// brought it this many, or a run of them would make one piece a whole budget.
constexpr int32_t kTakenApartPerPiece = 16;
constexpr int32_t kDisposePerPiece = 32;
constexpr int32_t kSweepPerPiece = 128;
constexpr int32_t kCompactSlotsPerPiece = 2048;

// Where the phases after marking stand, piece by piece.
struct SliceState {
    int32_t filterWord = 0;       // next word of the mark map the filter reads
    int32_t live = 0;             // marked objects the filter counted
    int32_t lastLive = -1;        // slot of the last of them
    int32_t disposeNext = 0;      // next pre-sweep entry the dispose pass looks at
    int32_t disposed = 0;         // dispose methods called by this collection
    int32_t sweepLeft = 0;        // pre-sweep entries still to sweep, taken from the end
    bool sweepThreaded = false;   // the sweep hands its objects to the collector thread
    bool fused = false;           // no dispose pass: the filter frees as it finds
    bool compactAfter = false;    // a compaction follows the sweep and rebuilds the free slots
    bool walking = false;         // the compaction walk has started
    int32_t compactCursor = 0;    // next slot the walk reads
    int32_t compactHi = -1;       // last slot of the walk
    int32_t rangeEnds[5] = {};    // ends of the young ranges past the walk's end, -1 for none
    int topGen = 0;               // youngest generations 0..topGen are walked
    int32_t compactNext = 0;      // lowest slot an object may slide down to
    int32_t promoteBelow = 0;     // objects of a generation below this are promoted
};
SliceState s_slice;
int32_t s_liveAfterFull = 0;   // objects the last collection of generation 3 or 4 found alive
int32_t s_usedAfterFull = 0;   // objects the table held when that collection ended
// The heap's bound: the table has grown since the last collection of generation 3 or 4
// by more than a quarter of what it kept, and this. Growth, not size: what generation 4
// holds (a loaded game's objects, which only a caller's collection takes) would
// otherwise count as garbage, and keep every collection at generation 3. A quarter, so
// that one rebuilt world (a race or screen makes its ~23,000 objects anew, as many as
// live) trips it: at "all it kept" the old world waited for a second rebuild, and three
// worlds were held at once whenever two came close together; the size buckets then
// kept pages for that peak, which in hour-long soaks came at a different minute in every
// run (tracked memory +5.6 % and +16.4 % for seeds 3 and 5 against the soak's 2 %).
constexpr int32_t kHeapSlack = 8192;
bool OverHeapBound() { return g_slotObjects.m_used - s_usedAfterFull > s_liveAfterFull / 4 + kHeapSlack; }

// The step's clock: marking stops once a clock read finds the step past its
// budget, and the first piece of a step always runs.
struct StepClock {
    int64_t start;
    int64_t budget;
    bool finish;
    bool worked = false;

    bool Spent() const
    {
        if (finish || !worked) return false;
        return Timing_Time() - start > budget;    // a budget near the int64 limit cannot wrap
    }
};

// Marks whatever the barrier queued after marking ended, should a step begin
// past marking (none does while the phases after it run whole).
void DrainPending()
{
    constexpr int32_t kPiece = 64;
    while (g_consideringGCRef < g_numGCRefs || g_numGCDeferred > 0) {
        if (g_consideringGCRef == g_numGCRefs) {
            OfferDeferred(kPiece);
            continue;
        }
        MarkEntry(g_pGCRefs[g_consideringGCRef++], g_slotObjects.m_capacity);   // a copy: marking may grow the list
    }
    s_offerFence = 0;
}

void BeginFilter()
{
    g_GCPreSweepListNum = 0;
    s_firstDeadSlot = -1;
    s_slice.filterWord = g_GCrangestart >> 5;
    s_slice.live = 0;
    g_GCfilterStartTime = Timing_Time();
    g_GCfilterElapsedTime = 0;
}

// The bits set in x, without the library call that __builtin_popcount makes for
// baseline x86-64.
[[gnu::always_inline]] inline int32_t CountBits(uint32_t x)
{
    x -= (x >> 1) & 0x55555555u;
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return int32_t((x * 0x01010101u) >> 24);
}

// The filter's count of marked objects, kept in registers over a piece and
// written to the slice after it: a count in memory made each word wait on the
// last word's store.
struct LiveCount {
    int32_t live;
    int32_t lastLive;
    explicit LiveCount(const SliceState& slice) : live(slice.live), lastLive(slice.lastLive) {}
    void Store(SliceState& slice) const
    {
        slice.live = live;
        slice.lastLive = lastLive;
    }
};

// The unmarked objects' bits of slot word w within [start, end); its marked ones
// are counted.
[[gnu::always_inline]] inline uint32_t DeadOfWord(int32_t w, int32_t start, int32_t end, LiveCount& count)
{
    uint32_t used = g_slotObjects.m_usedBits[w];
    if (used == 0) return 0;
    const int32_t base = w << 5;
    if (base < start) used &= ~0u << (start - base);
    if (end - base < 32) used &= (1u << (end - base)) - 1u;
    const uint32_t marks = w < g_GCMapSize ? g_pGCMap[w] : 0u;
    const uint32_t live = used & marks;
    // Most words of a settled heap are full and all marked: no count needed.
    if (live == ~0u) {
        count.live += 32;
        count.lastLive = base + 31;
        return 0;
    }
    count.live += CountBits(live);
    if (live != 0) count.lastLive = base + 31 - __builtin_clz(live);
    return used & ~marks;
}

// Skips the words from w up to stop that hold no dead object of [start, end): their
// marked objects are counted, and full loses the bits of their empty slots.
// Returns the first word holding a dead object, or stop. A function of its own so
// that its loop runs in registers: inside the filter's, whose registers hold the
// sweep's state, every word's counters went through the stack (some 14 cycles a
// word, 20 µs over a settled heap of 100,000 objects).
[[gnu::noinline]] int32_t SkipLiveWords(int32_t w, int32_t stop, int32_t start, int32_t end, LiveCount& count, uint32_t& full)
{
    const uint32_t* const usedBits = g_slotObjects.m_usedBits;
    const uint32_t* const map = g_pGCMap;
    const int32_t mapped = g_GCMapSize;
    int32_t live = count.live;
    int32_t lastWord = -1;
    uint32_t lastBits = 0;
    uint32_t fullBits = full;
    // Words wholly inside the range and the map, full and all marked, as a settled
    // heap's are: two at a time, nothing to count but 64.
    const int32_t whole = std::min({stop, mapped, end >> 5});
    for (; w < stop; ++w) {
        if (w + 1 < whole && (w << 5) >= start) {
            uint64_t used2;
            uint64_t marks2;
            std::memcpy(&used2, usedBits + w, sizeof used2);
            std::memcpy(&marks2, map + w, sizeof marks2);
            if ((used2 & marks2) == ~uint64_t(0)) {
                live += 64;
                lastWord = w + 1;
                lastBits = ~0u;
                ++w;
                continue;
            }
        }
        const uint32_t word = usedBits[w];
        uint32_t used = word;
        const int32_t base = w << 5;
        if (base < start) used &= ~0u << (start - base);
        if (end - base < 32) used &= (1u << (end - base)) - 1u;
        const uint32_t marks = w < mapped ? map[w] : 0u;
        if ((used & ~marks) != 0) break;
        fullBits &= word;
        if (used == 0) continue;
        live += CountBits(used);
        lastWord = w;
        lastBits = used;
    }
    count.live = live;
    if (lastWord >= 0) count.lastLive = (lastWord << 5) + 31 - __builtin_clz(lastBits);
    full = fullBits;
    return w;
}

// Unmarked objects of the collection range go to the pre-sweep list in slot
// order, marked ones are counted; true when the range is done.
bool FilterSlice(StepClock& clock, int gen)
{
    const int32_t start = g_GCrangestart;
    const int32_t end = g_GCrangeend;
    const int32_t lastWord = start < end ? std::min((end - 1) >> 5, g_slotObjects.m_usedBitsWords - 1) : -1;
    while (s_slice.filterWord <= lastWord) {
        if (clock.Spent()) return false;
        const int32_t stop = std::min(lastWord + 1, s_slice.filterWord + kFilterWordsPerPiece);
        LiveCount count(s_slice);
        uint32_t full = ~0u;
        for (int32_t w = s_slice.filterWord; w < stop; ++w) {
            w = SkipLiveWords(w, stop, start, end, count, full);
            if (w == stop) break;
            const uint32_t dead = DeadOfWord(w, start, end, count);
            if (dead == 0) continue;
            const int32_t base = w << 5;
            const int32_t need = g_GCPreSweepListNum + CountBits(dead);
            GrowArray(g_pGCPreSweepList, g_GCPreSweepListMax, need);
            GrowArray(s_preSweepSlots, s_preSweepSlotsMax, need);
            for (uint32_t bits = dead; bits != 0; bits &= bits - 1) {
                const int32_t slot = base + __builtin_ctz(bits);
                QFObjectBase* obj = g_slotObjects.m_slots[slot];
                if (obj == nullptr || (SlotInfo(slot) & kInfoGen) > gen) continue;
                if (s_firstDeadSlot < 0) s_firstDeadSlot = slot;
                s_preSweepSlots[g_GCPreSweepListNum] = slot;
                g_pGCPreSweepList[g_GCPreSweepListNum++] = obj;
            }
        }
        count.Store(s_slice);
        s_slice.filterWord = stop;
        clock.worked = true;
    }
    return true;
}

// Whether pre-sweep entry i still names an object of this collection that
// nothing has kept alive since the filter: marked or made since, an object's
// bit in the mark map is set. Read without reading the object.
bool StillCondemned(int32_t i, int gen)
{
    const int32_t slot = s_preSweepSlots[i];
    if (slot >= g_slotObjects.m_capacity || g_slotObjects.m_slots[slot] != g_pGCPreSweepList[i]) return false;
    if ((slot >> 5) < g_GCMapSize && (g_pGCMap[slot >> 5] >> (slot & 31) & 1u) != 0) return false;
    return (SlotInfo(slot) & kInfoGen) <= gen;
}

// Runs the "@@Dispose@@" method of every dead object that has one and has not
// run it yet; true when the list is done.
bool DisposeSlice(StepClock& clock, int gen)
{
    if (g_disposeSlotID < 0) g_disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    if (g_disposeSlotID < 0) return true;
    while (s_slice.disposeNext < g_GCPreSweepListNum) {
        if (clock.Spent()) return false;
        const int32_t stop = std::min(g_GCPreSweepListNum, s_slice.disposeNext + kDisposePerPiece);
        for (int32_t i = s_slice.disposeNext; i < stop; ++i) {
            if (!StillCondemned(i, gen)) continue;
            QFObjectBase* obj = g_pGCPreSweepList[i];
            if ((obj->m_flags & OBJ_FLAG_DISPOSED) != 0) continue;
            RValue* method = obj->GetDispose();
            if (method == nullptr) continue;
            RValue callee = *method;   // the call may rebuild the variable map
            RValue result;
            SetUndefined(&result);
            // self is the object whatever its kind; the call reads it as an instance base.
            const bool ran = ScriptCallValue(reinterpret_cast<CInstance*>(obj), &result, &callee, 0, nullptr) == 0;
            FREE_RValue(&result);
            obj->m_flags |= OBJ_FLAG_DISPOSED;
            if (ran) ++s_slice.disposed;
        }
        s_slice.disposeNext = stop;
        clock.worked = true;
    }
    return true;
}

void BeginSweep(bool handToThread, bool compactAfter)
{
    g_GCnumrootremovals = 0;
    g_GCremoveRootTime = 0;
    s_slice.sweepLeft = g_GCPreSweepListNum;
    s_slice.sweepThreaded = handToThread;
    s_slice.compactAfter = compactAfter;
}

// Frees the dead objects of generations up to gen, from the last pre-sweep
// entry to the first; true when the list is done. On the main thread the
// objects are taken apart exactly as the collector thread would, into the
// context, and merged when the sweep ends: an array holder's element release may
// touch the array record of another holder dying in the same sweep, so no
// record is deleted until every deferred reference has been dropped.
// Frees one dead object found by the filter or listed by it. Objects whose
// death asks nothing of the main thread leave with their slot released and
// nothing read; the rest are taken apart as the sweep always did, their roots
// removed by the caller beforehand.
[[gnu::always_inline]] inline void SweepOne(QFObjectBase* obj, int32_t slot, uint8_t info, bool handToThread, bool listRange)
{
    if (handToThread && (info & kInfoMainThread) == 0) {
        g_slotObjects.clearSlot(slot, listRange);
        g_pObjectsToGC[g_ObjectsToGCSize++] = obj;
        return;
    }
    obj->PreFree();
    g_slotObjects.freeSlot(obj->m_slot, listRange);
    obj->m_gcgen = 0;
    if (handToThread) {
        AppendToArray(g_pObjectsToGC, g_ObjectsToGCSize, g_ObjectsToGCCapacity, obj);
    } else {
        QFObjectBase::ThreadFree(obj, false, &g_GCContext);
    }
}

// Starts the thread on the swept objects, or merges what the main thread freed.
void EndSweep(bool handToThread)
{
    g_GCPreSweepListNum = 0;
    if (handToThread) {
        KickOffGCThread();
    } else {
        ResetObjectGCList();
        FreeContextArrays(&g_GCContext);
    }
}

// Before the filter: in threaded mode, unless finishing, a thread still at its
// previous batch holds the collection back to a later step (false). Otherwise the
// thread's last batch is waited for and merged, and the threaded mode takes the
// target mode.
bool ThreadReadyForSweep(bool finish)
{
    if (ThreadedMode() && !finish && !IsGCThreadDone()) return false;
    GCThreadSync();
    g_UseMultithreadedGC = g_TargetMultithreadedGC;
    return true;
}

// Lists the empty slots of [start, end) as free, a run at a time, once the
// sweep has passed them. Until then what the game makes goes above the
// collection's range, where the collection does not look.
void ListFreeSlots(int32_t start, int32_t end)
{
    QFSlot<QFObjectBase>& table = g_slotObjects;
    end = std::min(end, table.m_capacity);
    int32_t runStart = -1;
    for (int32_t w = start >> 5; w <= (end - 1) >> 5 && start < end; ++w) {
        const int32_t base = w << 5;
        // The word's free slots within the range; those outside count as taken.
        uint32_t free = ~table.m_usedBits[w];
        if (base < start) free &= ~0u << (start - base);
        if (end - base < 32) free &= (1u << (end - base)) - 1u;
        // Whole words: a run goes on through an empty one, and a full one holds none.
        if (free == (runStart >= 0 ? ~0u : 0u)) {
            // A settled heap's range is mostly full words: passed over two at a time.
            if (runStart < 0) {
                const int32_t last = ((end - 1) >> 5) - 1;   // the range's last word is cut: read apart
                while (w + 1 < last) {
                    uint64_t used2;
                    std::memcpy(&used2, table.m_usedBits + w + 1, sizeof used2);
                    if (used2 != ~uint64_t(0)) break;
                    w += 2;
                }
            }
            continue;
        }
        // The run's ends within the word, found by bits rather than slot by slot.
        for (int32_t at = 0; at < 32;) {
            const uint32_t above = ~0u << at;
            if (runStart < 0) {
                const uint32_t next = free & above;
                if (next == 0) break;
                at = __builtin_ctz(next);
                runStart = base + at;
            } else {
                const uint32_t taken = ~free & above;
                if (taken == 0) break;
                at = __builtin_ctz(taken);
                table.pushFreeRange(runStart, base + at - 1);
                runStart = -1;
            }
        }
    }
    if (runStart >= 0) table.pushFreeRange(runStart, end - 1);
}

// The slots of a word whose objects belong to generations 0..gen and whose
// death asks nothing of the main thread: 32 records compared at once.
[[gnu::always_inline]] inline uint32_t PlainDeadCandidates(int32_t base, int gen)
{
#if defined(__SSE2__)
    if (base + 32 <= g_GCSlotInfoMax) {
        const __m128i keep = _mm_set1_epi8(char(kInfoGen | kInfoMainThread));
        const __m128i limit = _mm_set1_epi8(char(gen));
        const auto within = [&](const uint8_t* at) {
            const __m128i info = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), keep);
            return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(info, limit), info)));
        };
        return within(g_GCSlotInfo + base) | within(g_GCSlotInfo + base + 16) << 16;
    }
#endif
    uint32_t mask = 0;
    for (int b = 0; b < 32; ++b) {
        const int32_t slot = base + b;
        if (slot >= g_slotObjects.m_capacity) break;
        if ((SlotInfo(slot) & (kInfoGen | kInfoMainThread)) <= uint8_t(gen)) mask |= 1u << b;
    }
    return mask;
}

// The filter and the sweep in one pass, when no dispose method can run: each
// dead object is freed as the filter finds it, with no list between; true when
// the range is done. Dead objects that ask nothing of the main thread are
// handed over a word at a time, without reading them: this is the whole of
// the main thread's share of a churn's garbage.
bool FilterSweepSlice(StepClock& clock, int gen, CGCGeneration& G)
{
    const int32_t start = g_GCrangestart;
    const int32_t end = g_GCrangeend;
    const int32_t lastWord = start < end ? std::min((end - 1) >> 5, g_slotObjects.m_usedBitsWords - 1) : -1;
    const bool handToThread = s_slice.sweepThreaded;
    QFSlot<QFObjectBase>& table = g_slotObjects;
    while (s_slice.filterWord <= lastWord) {
        if (clock.Spent()) return false;
        int32_t stop = std::min(lastWord + 1, s_slice.filterWord + kFilterWordsPerPiece);
        if (handToThread) GrowArray(g_pObjectsToGC, g_ObjectsToGCCapacity, g_ObjectsToGCSize + 32 * (stop - s_slice.filterWord));
        int32_t takenApart = 0;
        LiveCount count(s_slice);
        // Whether the piece's words hold an empty slot the free list needs again.
        uint32_t full = ~0u;
        for (int32_t w = s_slice.filterWord; w < stop; ++w) {
            // A run of words with nothing dead goes on past the piece's end: a
            // settled heap is all such words, and its pieces cost more than its words.
            w = SkipLiveWords(w, lastWord + 1, start, end, count, full);
            if (w >= stop) {
                stop = w;
                break;
            }
            if (takenApart >= kTakenApartPerPiece) {
                stop = w;
                break;
            }
            const uint32_t dead = DeadOfWord(w, start, end, count);
            if (dead == 0) {
                full &= table.m_usedBits[w];
                continue;
            }
            const int32_t base = w << 5;
            // Those that need the main thread first: their clean-up may free a
            // neighbour, which then leaves the word's bits.
            const uint32_t candidates = handToThread ? PlainDeadCandidates(base, gen) : 0u;
            {
                RootRemovals roots;
                for (uint32_t bits = dead & ~candidates; bits != 0; bits &= bits - 1) {
                    const int32_t slot = base + __builtin_ctz(bits);
                    QFObjectBase* obj = table.m_slots[slot];
                    if (obj != nullptr && (SlotInfo(slot) & kInfoGen) <= gen) roots.Remove(obj);
                }
            }
            for (uint32_t bits = dead & ~candidates; bits != 0; bits &= bits - 1) {
                const int32_t slot = base + __builtin_ctz(bits);
                QFObjectBase* obj = table.m_slots[slot];   // a class's own clean-up may have freed it
                if (obj == nullptr) continue;
                const uint8_t info = SlotInfo(slot);
                if ((info & kInfoGen) > gen) continue;
                if (s_firstDeadSlot < 0 || slot < s_firstDeadSlot) s_firstDeadSlot = slot;
                SweepOne(obj, slot, info, handToThread, false);
                ++G.m_freed;
                ++takenApart;
            }
            const uint32_t plain = dead & table.m_usedBits[w] & candidates;
            if (plain != 0) {
                const int32_t first = base + __builtin_ctz(plain);
                if (s_firstDeadSlot < 0 || first < s_firstDeadSlot) s_firstDeadSlot = first;
                if (first < table.m_hint) table.m_hint = first;
                const int freed = CountBits(plain);
                table.m_usedBits[w] &= ~plain;
                table.m_used -= freed;
                G.m_freed += freed;
                QFObjectBase** const slots = table.m_slots + base;
                QFObjectBase** out = g_pObjectsToGC + g_ObjectsToGCSize;
                if (plain == ~0u) {
                    // A whole word of garbage, as a churn leaves most: copied at once.
                    std::memcpy(static_cast<void*>(out), slots, sizeof(QFObjectBase*) * 32);
                    std::memset(static_cast<void*>(slots), 0, sizeof(QFObjectBase*) * 32);
                } else {
                    for (uint32_t bits = plain; bits != 0; bits &= bits - 1) {
                        const int b = __builtin_ctz(bits);
                        *out++ = slots[b];
                        slots[b] = nullptr;
                    }
                }
                g_ObjectsToGCSize += freed;
            }
            full = 0;
        }
        count.Store(s_slice);
        // The piece's empty slots are the game's again at once: the filter does
        // not come back to them, and the compaction walks no further than the
        // last object it kept. A piece of full words has none (a word cut by the
        // range's ends is read whole: its slots outside are another's to list).
        if (full != ~0u) ListFreeSlots(std::max(start, s_slice.filterWord << 5), std::min(end, stop << 5));
        s_slice.filterWord = stop;
        clock.worked = true;
    }
    EndSweep(handToThread);
    return true;
}


bool SweepSlice(StepClock& clock, int gen, CGCGeneration& G)
{
    // Each object is read once and lies anywhere in the heap: the lines the sweep
    // reads (the class table pointer, the weak references, the collector fields)
    // are fetched some entries ahead, or every object costs a wait on memory.
    constexpr int32_t kAhead = 16;
    const bool handToThread = s_slice.sweepThreaded;
    const bool listRange = false;   // the range's empty slots are listed when the sweep ends
    while (s_slice.sweepLeft > 0) {
        if (clock.Spent()) return false;
        const int32_t stop = std::max(0, s_slice.sweepLeft - kSweepPerPiece);
        if (handToThread) GrowArray(g_pObjectsToGC, g_ObjectsToGCCapacity, g_ObjectsToGCSize + (s_slice.sweepLeft - stop));
        {
            RootRemovals roots;
            for (int32_t i = s_slice.sweepLeft - 1; i >= stop; --i)
                if ((SlotInfo(s_preSweepSlots[i]) & kInfoMainThread) != 0 && StillCondemned(i, gen))
                    roots.Remove(g_pGCPreSweepList[i]);
        }
        for (int32_t i = s_slice.sweepLeft - 1; i >= stop; --i) {
            if (i >= kAhead && (SlotInfo(s_preSweepSlots[i - kAhead]) & kInfoMainThread) != 0) {
                const QFObjectBase* ahead = g_pGCPreSweepList[i - kAhead];
                PrefetchForWrite(ahead);
                PrefetchForWrite(&ahead->m_pWeakRefs);
                PrefetchForWrite(&ahead->m_slot);
            }
            if (!StillCondemned(i, gen)) continue;
            const int32_t slot = s_preSweepSlots[i];
            SweepOne(g_pGCPreSweepList[i], slot, SlotInfo(slot), handToThread, listRange);
            ++G.m_freed;
        }
        s_slice.sweepLeft = stop;
        clock.worked = true;
    }
    EndSweep(handToThread);
    return true;
}

// Young roots move up with their objects, which the compaction promotes.
void PromoteRoots(int gen)
{
    CGCGeneration::RootMap* const oldest = g_GCGens[gen - 2].m_roots;
    for (int32_t i = 0; i < oldest->m_curSize; ++i)
        if (oldest->m_elements[i].hash != 0) g_GCGens[gen - 1].InsertRoot(oldest->m_elements[i].k);
    for (int g = gen - 3; g >= 0; --g) g_GCGens[g + 1].m_roots = g_GCGens[g].m_roots;
    oldest->Clear();
    g_GCGens[0].m_roots = oldest;
}

// Sets up the walk of the compaction: the ranges of the young generations are
// merged and rebuilt by the walk. New objects made while it goes on are given
// slots above the walk where there are any.
void BeginCompact(int gen)
{
    const int top = gen < 2 ? gen : gen - 2;
    int32_t lo = 0x7FFFFFFF;
    int32_t hi = -1;
    int32_t ends[5];
    for (int g = 0; g <= top; ++g) {
        lo = std::min(lo, g_GCGens[g].m_rangeStart);
        hi = std::max(hi, g_GCGens[g].m_rangeEnd);
        ends[g] = g_GCGens[g].m_rangeEnd;
        g_GCGens[g].m_rangeStart = 0x7FFFFFFF;
        g_GCGens[g].m_rangeEnd = -1;
    }
    int32_t start = lo;
    if (s_firstDeadSlot >= 0 && s_firstDeadSlot < start) start = s_firstDeadSlot;
    // Objects made since the collection began lie above its range: they wait
    // for the next collection rather than lengthen this walk, and their
    // generations' ranges keep reaching them. Not when the walk promotes: the
    // root promotion has moved their roots up with everything young.
    for (int g = 0; g <= top; ++g) s_slice.rangeEnds[g] = -1;
    // Without promotions the walk ends at the last object the filter kept: what
    // lies above it was made during the collection, in slots the sweep freed.
    const int32_t kept = std::max(start, std::min(g_GCrangeend - 1, s_slice.lastLive));
    if (gen < 2 && g_GCrangeend > g_GCrangestart && hi > kept) {
        hi = kept;
        for (int g = 0; g <= top; ++g) s_slice.rangeEnds[g] = ends[g] > hi ? ends[g] : -1;
    }
    s_slice.topGen = top;
    hi = std::min(hi, g_slotObjects.m_capacity - 1);
    s_slice.walking = start <= hi;
    s_slice.compactCursor = start;
    s_slice.compactNext = start;
    s_slice.compactHi = hi;
    s_slice.promoteBelow = gen - 1;
    if (!s_slice.walking) return;
    g_slotObjects.m_freeListLen = 0;
    if (hi + 1 <= g_slotObjects.m_capacity - 1) g_slotObjects.pushFreeRange(hi + 1, g_slotObjects.m_capacity - 1);
}

// Slides the objects of the young generations down into the holes the sweep
// left, promoting those below gen - 1, and rebuilds their ranges; true when the
// walk is done. A slot below the cursor that a new object took is stepped over.
bool CompactSlice(StepClock& clock)
{
    if (!s_slice.walking) return true;
    QFObjectBase** const slots = g_slotObjects.m_slots;   // read afresh each step: the table may have grown
    uint32_t* const bits = g_slotObjects.m_usedBits;
    const int32_t hi = s_slice.compactHi;
    int32_t next = s_slice.compactNext;
    while (s_slice.compactCursor <= hi) {
        if (clock.Spent()) {
            s_slice.compactNext = next;
            return false;
        }
        const int32_t stop = std::min(hi + 1, s_slice.compactCursor + kCompactSlotsPerPiece);
        for (int32_t s = s_slice.compactCursor; s < stop; ++s) {
            // The sweep leaves whole words empty: step over them.
            if ((s & 31) == 0 && bits[s >> 5] == 0) {
                s += 31;
                continue;
            }
            // Every object of the range is read: fetch those a little ahead.
            if (s + 16 <= hi && slots[s + 16] != nullptr) PrefetchForWrite(&slots[s + 16]->m_gcgen);
            QFObjectBase* obj = slots[s];
            if (obj == nullptr) continue;
            if (obj->m_gcgen < s_slice.promoteBelow) ++obj->m_gcgen;
            while (next < s && slots[next] != nullptr) ++next;
            const uint8_t info = SlotInfo(s);
            if (next < s) {
                slots[next] = obj;
                slots[s] = nullptr;
                bits[next >> 5] |= 1u << (next & 31);
                bits[s >> 5] &= ~(1u << (s & 31));
                obj->m_slot = next;
            }
            if (obj->m_slot < g_GCSlotInfoMax) g_GCSlotInfo[obj->m_slot] = uint8_t((info & ~kInfoGen) | (obj->m_gcgen & kInfoGen));
            g_GCGens[obj->m_gcgen].UpdateRange(obj->m_slot);
            next = obj->m_slot + 1;
        }
        s_slice.compactCursor = stop;
        clock.worked = true;
    }
    s_slice.walking = false;
    for (int g = 0; g <= s_slice.topGen; ++g) {
        if (s_slice.rangeEnds[g] < 0) continue;
        g_GCGens[g].UpdateRange(hi + 1);
        g_GCGens[g].UpdateRange(s_slice.rangeEnds[g]);
    }
    g_slotObjects.m_freeListLen = 0;
    if (next <= g_slotObjects.m_capacity - 1) g_slotObjects.pushFreeRange(next, g_slotObjects.m_capacity - 1);
    return true;
}

// The generation obj will have when the compaction in progress is done: one
// more while the walk has yet to reach an object it promotes. The barrier files
// roots by it, so they sit in the maps that the root promotion already moved.
int EffectiveGen(const QFObjectBase* obj)
{
    const int gen = obj->m_gcgen;
    if (!s_slice.walking || g_GCphase != GC_PHASE_COMPACT || gen >= s_slice.promoteBelow) return gen;
    return obj->m_slot >= s_slice.compactCursor && obj->m_slot <= s_slice.compactHi ? gen + 1 : gen;
}

void VerifyAfterCollection()
{
    if (!GCVerifyMode()) return;
    const int faults = GCVerifyHeap();
    if (faults == 0) return;
    std::fprintf(stderr, "GC verify: %d heap fault(s) after a collection of generation %d (see the debug output)\n",
                 faults, g_GCcollectinggen);
    std::abort();
}

} // namespace

int32_t GCLiveObjects() { return s_liveAfterFull; }

// ---------------------------------------------------------------- one collection step

namespace {

// One step, its budget counted from entry: DoGenerationalGC's own entry, so that
// what it does before the collection's own work (shrinking the roots maps,
// starting a collection, growing its lists) counts in the step's budget.
// finish: the collection runs whole, its sweep on this thread (a caller's collection).
// hurry: its marking runs whole and it waits for the collector thread, but the sweep
// may still go to the thread (past the heap bound).
void StepFrom(int64_t entry, int gen, int frame, bool finish, bool hurry)
{
    if (!g_fGarbageCollection) {
        g_fDidGC = false;
        return;
    }
    const int32_t K = g_slotObjects.m_capacity;
    const int32_t N = g_slotObjects.m_used;
    const int32_t words = (K + 31) / 32;
    if (words != g_GCMapSize) {
        g_pGCMap = static_cast<uint32_t*>(MemoryManager::ReAlloc(g_pGCMap, sizeof(uint32_t) * size_t(std::max(words, 1)), __FILE__, __LINE__, false));
        // Marks of a collection that goes on are kept; new words start clear.
        if (words > g_GCMapSize) std::memset(g_pGCMap + g_GCMapSize, 0, sizeof(uint32_t) * size_t(words - g_GCMapSize));
        g_GCMapSize = words;
    }

    int64_t stepStart;
    if (g_GCstate == 0) {
        std::memset(g_pGCMap, 0, sizeof(uint32_t) * size_t(g_GCMapSize));
        if (gen < 0 || gen > 4) {
            stepStart = Timing_Time();
            g_GC_prevframestarttime = stepStart - LoopFrameStart();
            g_GC_prevframeexectime = 0;
            return;
        }
        ++QFObjectBase::ms_currentCounter;
        CGCGeneration& G = g_GCGens[gen];
        G.m_prevExecutionTime = G.m_executionTime;
        G.m_executionTime = 0;
        G.m_freed = 0;
        g_GCcollectinggen = gen;
        if (N > s_listsReserved) ReserveLists(N);
        stepStart = entry;
        int32_t lo = 0x7FFFFFFF;
        int32_t hi = -1;
        for (int g = 0; g <= gen; ++g) {
            lo = std::min(lo, g_GCGens[g].m_rangeStart);
            hi = std::max(hi, g_GCGens[g].m_rangeEnd);
        }
        hi = std::min(hi, K - 1);
        g_GCrangestart = lo <= hi ? lo : 0;
        g_GCrangeend = lo <= hi ? hi + 1 : 0;
        // What the game makes while this collection goes on takes slots above
        // its range: the filter need not count it nor the compaction move it.
        // The sweep or the compaction lists the range's empty slots again.
        if (g_GCrangeend > g_GCrangestart) {
            g_slotObjects.m_freeListLen = 0;
            if (g_GCrangeend <= K - 1) g_slotObjects.pushFreeRange(g_GCrangeend, K - 1);
        }
        // An abandoned collection leaves entries behind; their objects may be queued again.
        for (int32_t i = g_consideringGCRef; i < g_numGCRefs; ++i)
            if (g_pGCRefs[i].kind == GC_REF_OBJECT) static_cast<QFObjectBase*>(g_pGCRefs[i].ptr)->m_flags &= ~OBJ_FLAG_GC_QUEUED;
        g_numGCRefs = 0;
        g_consideringGCRef = 0;
        g_numGCDeferred = 0;
        s_offerFence = 0;
        g_GCstate = 1;
        g_GCphase = GC_PHASE_MARK;
        s_slice = SliceState{};
        s_rootAge = 0;
        g_objectstouched = 0;
        g_MaxGen = gen;
        // The roots are queued as they are, without reading them: an older generation's
        // remembered set runs to thousands of objects all over the heap, a cache miss
        // each, far past a step's budget. None is marked or queued yet; marking reads
        // each one, fetched ahead, and takes its age then.
        CGCGeneration::RootMap* const roots = G.m_roots;
        GrowArray(g_pGCRefs, g_maxGCRefs, g_numGCRefs + roots->m_numUsed);
        for (int32_t i = 0; i < roots->m_curSize; ++i)
            if (roots->m_elements[i].hash != 0) g_pGCRefs[g_numGCRefs++] = GCRefEntry{roots->m_elements[i].k, GC_REF_OBJECT, 1, 1};
    } else {
        gen = g_GCcollectinggen;
        stepStart = entry;
    }
    CGCGeneration& G = g_GCGens[gen];

    // Budget of this step.
    int64_t budget = g_GC_opt_targetframeexectime;
    if (budget < 0) {
        budget = budget == INT64_MIN ? INT64_MAX : -budget;   // the magnitude, held in int64
        const double rate = g_GameTimer.GetFrameRate();
        if (g_GameTimer.IsFixed() && rate > 0.0) {
            int64_t toPreFlip = 0;
            const int64_t durationToPreFlip = LoopDurationToPreFlip();
            if (durationToPreFlip >= 0)
                toPreFlip = std::max<int64_t>(0, durationToPreFlip - (g_GC_prevframestarttime + g_GC_prevframeexectime));
            const int64_t left = LoopFrameStart() + int64_t(1000000.0 / rate) - stepStart - toPreFlip -
                                 g_GC_opt_targetframeexectime_dynmargin;
            budget = std::max(budget, left);
        }
    }
    g_GC_prevframestarttime = stepStart - LoopFrameStart();
    g_GCtotalstarttime = stepStart;
    // Otherwise the minimum count of entries per step follows the growth of the
    // object count, so marking keeps pace with the game.

    G.ResetDynamicRoots();
    if (LoopInRoom()) {
        for (QFObjectBase* (*root)() : {g_RoomRootHooks.layerScriptInstance, g_RoomRootHooks.cameraScriptInstance,
                                         g_RoomRootHooks.debugInstance})
            if (root != nullptr) G.AddDynamicRoot(root(), true);
    }
    for (int32_t i = 0; i < G.m_numDynamicRoots; ++i) AddGCRefObj(G.m_dynamicRoots[i], true);

    StepClock clock{stepStart, budget, hurry};
    if (g_GCphase == GC_PHASE_MARK) {
        // Marking. The clock is read only every chunk of entries, after a minimum
        // that follows the growth of the object count.
        int64_t minimum = 0;
        if (g_GClastnumslotobjects >= 0) {
            g_GCminrefstotest = g_GCminrefstotestmul * double(std::max(0, N - g_GClastnumslotobjects)) * g_GCrefstotestblend +
                                (1.0 - g_GCrefstotestblend) * g_GCminrefstotest;
            minimum = int64_t(g_GCminrefstotest);
        }
        g_GClastnumslotobjects = N;
        const int64_t chunk = std::max(g_GCrefchunksize, 1);
        constexpr int32_t kPiece = 64;   // deferred children offered at a time
        const bool hadWork = g_consideringGCRef < g_numGCRefs || g_numGCDeferred > 0;
        int64_t processed = 0;
        // A step ends once a clock read finds it past its budget.
        const auto overBudget = [&] {
            clock.worked = true;
            return clock.Spent();
        };
        for (;;) {
            // Deferred children are offered while the pending list is shorter than the
            // look-ahead, so the fetches ahead always have objects to work on.
            if (g_numGCDeferred > 0 && g_numGCRefs - g_consideringGCRef < kFetchObject && g_consideringGCRef >= s_offerFence) {
                OfferDeferred(kPiece);
                // Every child offered was marked or queued already: no entry to count.
                if (g_consideringGCRef == g_numGCRefs) continue;
            }
            if (g_consideringGCRef == g_numGCRefs) break;
            FetchAhead(g_consideringGCRef);
            MarkEntry(g_pGCRefs[g_consideringGCRef++], K);   // a copy: marking may grow the list
            ++processed;
            if (hurry || processed < minimum) continue;
            if (processed % chunk == 0 && overBudget()) {
                EndStep(G, stepStart);
                return;
            }
        }
        g_consideringGCRef = g_numGCRefs;
        clock.worked = processed > 0;
        if (hadWork && !hurry && G.m_executionTime > 0) {
            const int64_t now = Timing_Time();
            if (G.m_prevExecutionTime - G.m_executionTime > budget) {
                G.m_executionTime += now - stepStart;
                g_GC_prevframeexectime = now - stepStart;
                return;
            }
        }

        if (!ThreadReadyForSweep(hurry)) {
            EndStep(G, stepStart);
            return;
        }
        g_MaxGen = 5;
        // Without a dispose pass the filter frees as it goes. Once the game has stopped
        // running no object answers a dispose method (GetDispose), so the pass would call
        // nothing and is skipped; a game still running when it ends gets its calls.
        if (g_disposeSlotID < 0) g_disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
        const bool fused = g_disposeSlotID < 0 || !LoopRunning();
        // The filter, dispose pass, sweep, promotion and compaction all run in the
        // step that ends marking: which step frees an object (and so when its weak
        // references and dispose method see it) is the collector's, not the clock's.
        clock.finish = true;
        g_GCphase = GC_PHASE_FILTER;
        BeginFilter();
        s_slice.fused = fused;
        if (fused) BeginSweep(ThreadedMode() && !finish, false);
    } else {
        DrainPending();
    }

    // The phases after marking, each resumed where the last step left it.
    int64_t sliceStart = Timing_Time();
    const auto endSlice = [&](int64_t& elapsed) {
        const int64_t now = Timing_Time();
        elapsed += now - sliceStart;
        sliceStart = now;
    };
    bool swept = false;
    if (g_GCphase == GC_PHASE_FILTER) {
        const bool done = s_slice.fused ? FilterSweepSlice(clock, gen, G) : FilterSlice(clock, gen);
        endSlice(g_GCfilterElapsedTime);
        if (!done) {
            EndStep(G, stepStart);
            return;
        }
        swept = s_slice.fused;
        g_GCphase = swept ? GC_PHASE_SWEEP : GC_PHASE_DISPOSE;
        g_GCsweepStartTime = sliceStart;
        g_GCsweepElapsedTime = 0;
    }
    if (g_GCphase == GC_PHASE_DISPOSE) {
        if (s_slice.disposeNext == 0) {
            g_GCdisposeStartTime = sliceStart;
            g_GCdisposeElapsedTime = 0;
        }
        const bool done = DisposeSlice(clock, gen);
        endSlice(g_GCdisposeElapsedTime);
        if (!done) {
            EndStep(G, stepStart);
            return;
        }
        if (s_slice.disposed > 0) {
            // The disposed objects wait for a later collection; nothing is freed now.
            g_GCPreSweepListNum = 0;
            g_GCstate = 2;
            g_GCphase = GC_PHASE_MARK;
            g_GCrangestart = 0;
            g_GCrangeend = 0;
            EndStep(G, stepStart);
            return;
        }
        g_GCphase = GC_PHASE_SWEEP;
        g_GCsweepStartTime = sliceStart;
        g_GCsweepElapsedTime = 0;
        s_slice.sweepLeft = -1;
    }
    if (g_GCphase == GC_PHASE_SWEEP && !swept && s_slice.sweepLeft < 0) {
        const int32_t rangeLength = g_GCrangeend - g_GCrangestart;
        const int live = s_slice.live;
        BeginSweep(ThreadedMode() && !finish,
                   gen >= 2 || (rangeLength > 0 && live >= 1 && double(rangeLength) / double(live) > 2.0));
    }
    if (g_GCphase == GC_PHASE_SWEEP) {
        if (!swept) {
            const bool done = SweepSlice(clock, gen, G);
            endSlice(g_GCsweepElapsedTime);
            if (!done) {
                EndStep(G, stepStart);
                return;
            }
        } else {
            const int32_t rangeLength = g_GCrangeend - g_GCrangestart;
            const int live = s_slice.live;
            s_slice.compactAfter = gen >= 2 || (rangeLength > 0 && live >= 1 && double(rangeLength) / double(live) > 2.0);
        }
        if (!swept && !s_slice.compactAfter) ListFreeSlots(g_GCrangestart, g_GCrangeend);
        g_GCpromoteRootsStartTime = sliceStart;
        if (gen >= 2) PromoteRoots(gen);
        g_GCpromoteRootsElapsedTime = 0;
        endSlice(g_GCpromoteRootsElapsedTime);
        g_GCphase = GC_PHASE_COMPACT;
        g_GCcompactStartTime = sliceStart;
        g_GCcompactElapsedTime = 0;
        if (s_slice.compactAfter) BeginCompact(gen);
    }
    const bool compacted = CompactSlice(clock);
    endSlice(g_GCcompactElapsedTime);
    if (!compacted) {
        EndStep(G, stepStart);
        return;
    }
    const int64_t compactEnd = sliceStart;

    // Statistics for the choice of the next generation.
    if (G.m_lastFrame == -1) {
        G.m_touchedBaseline = g_objectstouched;
        G.m_freedBaseline = G.m_freed;
    } else if (G.m_lastFrame + 1 < frame) {
        for (int g = gen + 1; g < 5; ++g) {
            if (g_GCGens[g].m_lastFrame <= G.m_lastFrame) continue;
            G.m_touchedBaseline = g_objectstouched;
            G.m_efficiency = g_objectstouched > 0 ? float(G.m_freed) / float(g_objectstouched) : g_GCinitialcollectionefficiency;
            G.m_prevRootAge = G.m_rootAge;
            G.m_recordedGen = g;
        }
    }
    G.m_rootAge = s_rootAge;
    G.m_lastFrame = frame;
    G.m_touched = g_objectstouched;
    const int64_t elapsed = compactEnd - stepStart;
    G.m_executionTime += elapsed;
    g_GCtotalelapsedtime = elapsed;
    g_GC_prevframeexectime = elapsed;
    g_GCrangestart = 0;
    g_GCrangeend = 0;
    g_GCstate = 0;
    g_GCphase = GC_PHASE_MARK;
    g_fDidGC = true;
    VerifyAfterCollection();
}

} // namespace

void MarkAndSweepGen(int gen, int frame, bool finish) { StepFrom(Timing_Time(), gen, frame, finish, finish); }

// ---------------------------------------------------------------- choosing the generation

namespace {

// The generation the collection after a completed collection of G takes.
int NextGeneration(int G)
{
    CGCGeneration& gen = g_GCGens[G];
    const int32_t T = gen.m_touched;
    const int32_t F = gen.m_freed;
    const int64_t E = gen.m_executionTime;
    if (T <= g_GCobjectthresh && E <= g_GCexecutiontimethresh) return 0;

    const auto timeRule = [&] {
        if (G != 1 && G != 2) return 0;
        const int64_t P = g_GCGens[G - 1].m_executionTime;
        return P >= 1 && double(E) / double(P) > double(g_GCtimescalethresh) ? G + 1 : 0;
    };
    const int32_t baseline = gen.m_touchedBaseline - gen.m_freedBaseline;
    const float growth = baseline >= 1 ? float(T - F) / float(baseline) : 0.0f;
    if (G > 2 || growth > g_GCgrowththresh) {
        if (!(growth > g_GCgrowththresh)) return timeRule();
        if (G >= 3) {
            g_GCGens[3].m_touchedBaseline = g_GCGens[3].m_touched;
            return 3;
        }
        return G + 1;
    }
    if (T < 1) return timeRule();
    const float e = gen.m_efficiency;
    if (e == 0.0f) return G + 1;
    if (e < 0.0f) return timeRule();
    const float r = float(F) / float(T);
    gen.m_efficiency = e * g_GCefficiencyupscale;
    if (r < g_GCefficiencythresh && r / e < g_GCefficiencythreshscale) return G + 1;
    return G == 1 || G == 2 ? timeRule() : 0;
}

// What follows a step: a collection that ended after dispose calls or
// completed counts as a collector frame and chooses the next generation.
void AfterStep()
{
    if (g_GCstate == 2) {
        g_GCstate = 0;
        g_LastGenCollected = g_GCcollectinggen;
        ++g_GCframe;
        return;
    }
    if (g_GCstate != 0 || !g_fDidGC) return;

    const int G = g_GCcollectinggen;
    g_LastGenCollected = G;
    // What a collection of every generation the game's objects reach (3 and 4) found
    // alive, not what the table holds now: objects made while a long collection went
    // on sit above its range.
    if (G >= 3) {
        s_liveAfterFull = s_slice.live;
        s_usedAfterFull = g_slotObjects.m_used;
    }
    // Never above generation 3: generation 4 is collected only when a caller asks.
    g_GenToCollect = NextGeneration(G);
    // The rules weigh what each collection freed, never the heap: a game whose young
    // collections stay cheap keeps taking generation 0 while what outlived it piles up
    // in generations 1 to 3 without bound (the rules took generation 3 in a soak only
    // once 3 to 4 times the live objects were held, and the size buckets then kept pages
    // for the highest pile for good). Past the bound the next collection takes 3.
    if (OverHeapBound()) g_GenToCollect = std::max(g_GenToCollect, 3);
    ++g_GCframe;
}

} // namespace

void DoGenerationalGC(int gen)
{
    g_fDidGC = false;
    if (!g_fGarbageCollection) return;
    if (gen < 0 && GCStressMode()) gen = 4;
    // A forced generation past the oldest collects the oldest: the collection that ends
    // would otherwise be filed under a generation that does not exist.
    gen = std::min(gen, 4);
    if (!g_fDoGC && !g_fForceSingleGC) return;

    int64_t entry = Timing_Time();
    bool finish;
    bool starting;
    if (!g_fDoGC || gen >= 0 || g_fForceSingleGC) {
        // A forced collection runs whole, abandoning the marking of one in progress
        // (the phases after marking never outlast the step that began them).
        g_GCstate = 0;
        g_GCphase = GC_PHASE_MARK;
        finish = true;
        g_fForceSingleGC = 0;
        if (gen >= 0) {
            g_GenToCollect = gen;
        } else {
            ChooseFromHint();
        }
        starting = true;
    } else {
        finish = false;
        starting = g_GCstate == 0;
        if (starting) ChooseFromHint();
    }
    // Past the heap bound a collection (of generation 3 when one starts) marks whole in
    // this step, its sweep still on the thread. Marked over many steps, a rebuilt world
    // (a race or screen makes its ~23,000 objects anew) could be followed by the next
    // rebuild before the old one was freed: three worlds held at once, at whatever
    // minute two rebuilds came close, and the size buckets, which never give pages
    // back, kept pages for that peak (tracked memory +17 % in the second half of an
    // hour-long soak, seed 8). The pause is once per rebuilt world, in the frame after it.
    const bool overBound = !finish && OverHeapBound();
    if (overBound && starting) g_GenToCollect = std::max(g_GenToCollect, 3);
    const bool hurry = finish || overBound;
    if (starting) {
        for (int g = 0; g < g_GenToCollect && g < 5; ++g) {
            CGCGeneration::RootMap* roots = g_GCGens[g].m_roots;
            if (roots->m_curSize > 16 && roots->m_curSize > 16 * roots->m_numUsed) roots->Shrink();
        }
    }

    StepFrom(entry, g_GenToCollect, g_GCframe, finish, hurry);
    AfterStep();
}

void DoFullGC()
{
    if (!g_fGarbageCollection || LoopHeadless()) return;
    const int32_t automatic = g_fDoGC;
    g_fDoGC = 1;
    DoGenerationalGC(4);
    g_fDoGC = automatic;
    if (ThreadedMode() || !IsGCThreadDone()) GCThreadSync();
}

void ResetGC()
{
    if (!g_fGarbageCollection) return;
    if (ThreadedMode() || !IsGCThreadDone()) GCThreadSync();
    g_GenToCollect = 0;
    g_GCframe = 0;
    s_liveAfterFull = 0;
    s_usedAfterFull = 0;
    for (CGCGeneration& gen : g_GCGens) gen.Reset();
}

uint32_t g_GCObjectWorld = 0;

void FreeAllObjects()
{
    if (!g_fGarbageCollection) return;
    if (ThreadedMode() || !IsGCThreadDone()) GCThreadSync();
    ++g_GCObjectWorld;
    RemoveGCRoot(g_pGlobal);
    RemoveGCRoot(g_pGCObjectContainer);
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    g_pStandardObjectPrototype = nullptr;
    g_pGenericObjectPrototype = nullptr;
    g_pErrorPrototype = nullptr;
    JS_Standard_Builtin_Function_Prototype = nullptr;
    g_pScopeHead = nullptr;
}

// ---------------------------------------------------------------- heap check

namespace {

struct HeapCheck {
    std::unordered_set<const QFObjectBase*> live;
    int faults = 0;
    char first[512] = {};

    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (faults++ != 0) return;
        va_list args;
        va_start(args, format);
        std::vsnprintf(first, sizeof first, format, args);
        va_end(args);
    }

    // A reference from a live object: it must lead to a live object, and into
    // a younger generation only through a root of that generation.
    void Reference(const QFObjectBase* from, QFObjectBase* to, const char* what)
    {
        if (to == nullptr) return;
        if (live.count(to) == 0) {
            Fault("GC verify: object %p (slot %d, kind %d) refers through its %s to %p, which is not a live object",
                  static_cast<const void*>(from), from->m_slot, from->m_kind, what, static_cast<void*>(to));
            return;
        }
        if (to->m_gcgen < from->m_gcgen && !g_GCGens[to->m_gcgen].IsRoot(to))
            Fault("GC verify: object %p (slot %d, generation %d) refers through its %s to %p (slot %d, generation %d), "
                  "which is not a root of its generation",
                  static_cast<const void*>(from), from->m_slot, from->m_gcgen, what, static_cast<void*>(to), to->m_slot,
                  to->m_gcgen);
    }

    void Value(const QFObjectBase* from, const RValue* value, const char* what)
    {
        Reference(from, GCTargetOf(value), what);
    }

    void References(QFObjectBase* obj)
    {
        Reference(obj, obj->m_pPrototype, "prototype");
        if (obj->m_qfvarsMap != nullptr)
            obj->m_qfvarsMap->ForEach([&](int, RValue* value) { Value(obj, value, "variable"); });
        for (uint32_t i = 0; i < obj->m_numWeakRefs; ++i) Reference(obj, obj->m_pWeakRefs[i], "weak reference list");
        if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
            if (auto* method = dynamic_cast<CScriptRef*>(obj)) {
                Value(obj, &method->m_tag, "method value");
                Value(obj, &method->m_boundThis, "bound self");
                Reference(obj, method->m_pStaticObject, "static struct");
            }
        } else if (obj->m_kind == OBJECT_KIND_ARRAY) {
            auto* holder = dynamic_cast<GCArrayThing*>(obj);
            if (holder != nullptr && holder->m_Array != nullptr && holder->m_Array->m_Array != nullptr)
                for (int32_t i = 0; i < holder->m_Array->length; ++i) Value(obj, &holder->m_Array->m_Array[i], "element");
        } else if (obj->m_kind == OBJECT_KIND_CONTAINER) {
            auto* container = dynamic_cast<GCObjectContainer*>(obj);
            if (container != nullptr && container->m_pObjects != nullptr)
                for (int32_t i = 0; i < container->m_pObjects->m_curSize; ++i)
                    if (container->m_pObjects->m_elements[i].hash != 0)
                        Reference(obj, container->m_pObjects->m_elements[i].k, "container set");
        }
    }
};

} // namespace

int GCVerifyHeap()
{
    HeapCheck check;
    const QFSlot<QFObjectBase>& table = g_slotObjects;
    int32_t used = 0;
    for (int32_t slot = 0; slot < table.m_capacity; ++slot) {
        QFObjectBase* obj = table.m_slots[slot];
        const bool bit = (slot >> 5) < table.m_usedBitsWords && table.isUsed(slot);
        if (bit != (obj != nullptr)) {
            check.Fault("GC verify: slot %d has its used bit %s but %s", slot, bit ? "set" : "clear",
                        obj != nullptr ? "holds an object" : "is empty");
        }
        if (obj == nullptr) continue;
        ++used;
        check.live.insert(obj);
        if (obj->m_slot != slot) check.Fault("GC verify: object %p in slot %d says it is in slot %d", static_cast<void*>(obj), slot, obj->m_slot);
        if (slot >= g_GCSlotInfoMax || (g_GCSlotInfo[slot] & kInfoGen) != (obj->m_gcgen & kInfoGen))
            check.Fault("GC verify: object %p in slot %d has generation %d but the slot records %d", static_cast<void*>(obj),
                        slot, obj->m_gcgen, slot < g_GCSlotInfoMax ? g_GCSlotInfo[slot] & kInfoGen : -1);
        if (obj->m_slot == slot && (obj->m_flags & ROOT_FLAGS) != 0 && slot < g_GCSlotInfoMax &&
            (g_GCSlotInfo[slot] & kInfoMainThread) == 0)
            check.Fault("GC verify: root %p in slot %d is not recorded as one", static_cast<void*>(obj), slot);
        if (obj->m_gcgen < 0 || obj->m_gcgen > 4) {
            check.Fault("GC verify: object %p in slot %d has generation %d", static_cast<void*>(obj), slot, obj->m_gcgen);
        } else if (slot < g_GCGens[obj->m_gcgen].m_rangeStart || slot > g_GCGens[obj->m_gcgen].m_rangeEnd) {
            check.Fault("GC verify: object %p in slot %d lies outside the range %d..%d of generation %d",
                        static_cast<void*>(obj), slot, g_GCGens[obj->m_gcgen].m_rangeStart,
                        g_GCGens[obj->m_gcgen].m_rangeEnd, obj->m_gcgen);
        }
    }
    if (used != table.m_used) check.Fault("GC verify: %d slots hold objects but the table counts %d", used, table.m_used);
    for (int32_t slot = 0; slot < table.m_capacity; ++slot)
        if (QFObjectBase* obj = table.m_slots[slot]; obj != nullptr && obj->m_gcgen >= 0 && obj->m_gcgen <= 4) check.References(obj);
    if (check.faults > 0) dbg_csol->Output("%s\n", check.first);
    return check.faults;
}
