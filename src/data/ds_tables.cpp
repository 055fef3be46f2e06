// The data-structure id tables, DsMutex, the native calls, the shared helpers of the
// text forms and the nested destruction, "ds_exists", "ds_set_precision" and the
// registration of every data-structure built-in. See ds_tables.h.
#include "data/ds_tables.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_map_secure.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/stream.h"
#include "data/ds_values.h"
#include "script/code_error.h"
#include "script/code_function.h"

// Maps integer ids to live structures through one slot table per kind, and puts native calls,
// shared text and destruction helpers and script registration on top of them. Creation finds a
// free slot with FindFree and stores a pointer there; lookups go through Get, and destruction
// nulls the slot before deleting. Most native calls that change or destroy a structure build
// script values and run the matching built-in through RunWithId, so native code and scripts share
// one path. Finding a slot and storing into it must happen under one hold of DsMutex when other
// threads may create the same kind.
DSTable<CDS_List> thelists;
DSTable<CDS_Map> themaps;
namespace Function_Data_Structures {
DSTable<CDS_Grid> thegrids;
DSTable<CDS_Queue> thequeues;
DSTable<CDS_Stack> thestacks;
DSTable<CDS_Priority> theprio;
} // namespace Function_Data_Structures

using namespace Function_Data_Structures;

// Returns an index but does not reserve it: the slot stays null until the caller stores a pointer,
// and a second call before that returns the same index. The search and the store therefore belong
// under one hold of the lock.
template <class T> int DSTable<T>::FindFree()
{
    // The scan from 0 is what reuses ids. With ids 0 to 3 handed out and 1 destroyed, it returns 1
    // and leaves the count at 4.
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i] == nullptr) return i;
    // Reached only when no slot below the count is null, so the new id is the count itself. The
    // array is replaced only if it is also full: at count 16 and capacity 16, the capacity becomes
    // 32.
    if (m_count >= m_capacity) {
        const int capacity = m_count + 16;
        auto* grown = static_cast<T**>(MemoryManager::Alloc(sizeof(T*) * size_t(capacity), __FILE__, __LINE__, true));
        if (m_count > 0) std::memcpy(grown, m_slots, sizeof(T*) * size_t(m_count));
        T** const old = m_slots;
        // The old slots are copied before the new array is published, so a reader that picks up
        // the new pointer finds every existing id in place.
        __atomic_store_n(&m_slots, grown, __ATOMIC_RELEASE);
        m_capacity = capacity;
        // The main thread is the only reader without the lock: off it, the old array is
        // kept for a lookup that may be inside it; on it, nothing is inside any.
        if (!IsMainThread()) {
            // The list of outgrown arrays doubles when full: 8 entries, then 16, then 32.
            if (m_retiredCount == m_retiredCapacity) {
                m_retiredCapacity = m_retiredCapacity > 0 ? m_retiredCapacity * 2 : 8;
                m_retired = static_cast<T***>(
                    MemoryManager::ReAlloc(m_retired, sizeof(T**) * size_t(m_retiredCapacity), __FILE__, __LINE__, false));
            }
            m_retired[m_retiredCount++] = old;
        } else {
            MemoryManager::Free(old);
            while (m_retiredCount > 0) MemoryManager::Free(m_retired[--m_retiredCount]);
        }
    }
    // The count is raised last. A reader that sees 17 is then sure to load an array with at least
    // 17 slots; raising it earlier would let Get index past the end of the old 16.
    __atomic_store_n(&m_count, m_count + 1, __ATOMIC_RELEASE);
    return m_count - 1;
}

// FindFree is defined in this source file and not in the header, so other files can link to it
// only for the kinds instantiated here. A new kind of table needs its own line.
template struct DSTable<CDS_List>;
template struct DSTable<CDS_Map>;
template struct DSTable<CDS_Grid>;
template struct DSTable<CDS_Queue>;
template struct DSTable<CDS_Stack>;
template struct DSTable<CDS_Priority>;

// ---------------------------------------------------------------- the lock

Mutex* g_DsMutex = nullptr;

namespace {
// Made by whoever takes the lock first, through a function's static, so two threads
// can never both create it; it lives for the rest of the run.
Mutex& DsMutex()
{
    // The initialiser of a function static runs once even when threads race for it. The same
    // expression sets g_DsMutex, which is why that pointer stays null until the first lock.
    static Mutex* const made = g_DsMutex = new Mutex("DsMutex");
    return *made;
}
} // namespace

void DsMutexLock() { DsMutex().Lock(); }
void DsMutexUnlock() { DsMutex().Unlock(); }

// ---------------------------------------------------------------- accessors

CDS_Stack** GetTheStacks(int* count) { *count = thestacks.m_count; return thestacks.m_slots; }
// Like the other three accessors, this hands out the live array and not a copy. The pointer goes
// stale when the table next grows, and entries below the count may be null.
CDS_Queue** GetTheQueues(int* count) { *count = thequeues.m_count; return thequeues.m_slots; }
CDS_Priority** GetThePriorityQueues(int* count) { *count = theprio.m_count; return theprio.m_slots; }
CDS_Grid** GetTheGrids(int* count) { *count = thegrids.m_count; return thegrids.m_slots; }

namespace {
// Walks the table without taking the lock. For slots holding A, null, B, null it returns 2, with
// highest 2 and count 4; an empty table gives 0, -1 and 0.
template <class T> int CountLive(const DSTable<T>& table, int* highest, int* count)
{
    int live = 0;
    *highest = -1;
    for (int i = 0; i < table.m_count; ++i)
        if (table.m_slots[i] != nullptr) {
            ++live;
            *highest = i;
        }
    *count = table.m_count;
    return live;
}
} // namespace

int CountDsStackEntries(int* highest, int* count) { return CountLive(thestacks, highest, count); }
int CountDsQueueEntries(int* highest, int* count) { return CountLive(thequeues, highest, count); }
int CountDsListEntries(int* highest, int* count) { return CountLive(thelists, highest, count); }
int CountDsMapEntries(int* highest, int* count) { return CountLive(themaps, highest, count); }
int CountDsPrioEntries(int* highest, int* count) { return CountLive(theprio, highest, count); }
int CountDsGridEntries(int* highest, int* count) { return CountLive(thegrids, highest, count); }

// Both take the lock: other threads make lists and maps for their events too.
int FindFreeDsListIndex()
{
    // This lock ends on return, before the list is stored. The caller must already hold DsMutex
    // and keep it until the slot is filled, or another thread can be given the same id; the mutex
    // being recursive makes the nested lock possible.
    DS_AutoMutex lock;
    return thelists.FindFree();
}

int FindFreeDsMapIndex()
{
    DS_AutoMutex lock;
    return themaps.FindFree();
}

// Looks the id up without the lock. Callers have to handle null even though the error has been
// reported.
CDS_List* F_DsListGetCDS(int id)
{
    CDS_List* list = thelists.Get(id);
    if (list == nullptr) QFError("Data structure with index does not exist.");
    return list;
}

// A missing list reports the error and then counts as size 0, so a loop over the result does
// nothing.
int F_DsListSize_Internal(int id)
{
    CDS_List* list = thelists.Get(id);
    if (list == nullptr) {
        QFError("Data structure with index does not exist.");
        return 0;
    }
    return list->Size();
}

// ---------------------------------------------------------------- native calls

int CreateDsMap(int count, const DsMapEntry* entries)
{
    // The map is filled before the lock is taken, which is possible because no other thread can
    // reach it until its pointer is in a slot. The lock then covers the search and the store
    // together.
    auto* map = new CDS_Map();
    for (int i = 0; i < count; ++i) map->Add(entries[i].key, entries[i].number, entries[i].text);
    DS_AutoMutex lock;
    const int id = themaps.FindFree();
    themaps.m_slots[id] = map;
    return id;
}

CDS_Map* GetDsMap(int id)
{
    // The lock covers the lookup alone. It does not keep the map alive afterwards, so a caller
    // that needs it to outlast other threads' destruction must hold DsMutex itself around the
    // whole use.
    DS_AutoMutex lock;
    return themaps.Get(id);
}

namespace {
// Common body of the four add calls, which differ only in how make fills the value. The outcome of
// Add is not looked at, so true means that the key was usable and the map was live, not that a new
// entry appeared.
template <class Make> bool AddNative(int id, const char* key, Make make)
{
    if (key == nullptr) return false;
    // Held from the lookup to the end, so the map cannot be destroyed by another holder of the
    // lock between Get and Add.
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(id);
    if (map == nullptr) return false;
    RValue k, v;
    SetUndefined(&k);
    SetUndefined(&v);
    QFSetString(&k, key);
    make(&v);
    map->Add(&k, &v);
    // The key and value built here belong to this function and are released here. The early
    // returns above come before either is built, so they have nothing to release.
    FREE_RValue(&k);
    FREE_RValue(&v);
    return true;
}
} // namespace

bool AddToDsMap(int id, const char* key, double value)
{
    return AddNative(id, key, [value](RValue* v) { SetReal(v, value); });
}

bool AddToDsMap(int id, const char* key, const char* value)
{
    return AddNative(id, key, [value](RValue* v) { QFSetString(v, value); });
}

bool AddBoolToDsMap(int id, const char* key, bool value)
{
    return AddNative(id, key, [value](RValue* v) {
        SetReal(v, value ? 1.0 : 0.0);
        // The kind is changed after SetReal, which sets up a real; the other way round the entry
        // would end up as a number and not a boolean.
        v->kind = VALUE_BOOL;
    });
}

bool AddObjectToDsMap(int id, const char* key, QFObjectBase* object)
{
    return AddNative(id, key, [object](RValue* v) {
        // The value is filled in by hand: pointer, cleared flags, then the kind that says how the
        // pointer is to be read. A null object is not filtered out.
        v->pObj = object;
        v->flags = 0;
        v->kind = VALUE_OBJECT;
    });
}

namespace {
// Runs a built-in with a real first argument, no instances.
void RunWithId(void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*), int id, RValue* result, int argc = 1,
               RValue* more = nullptr)
{
    // There are always two argument slots, and argc tells the built-in how many count. The second
    // is a copy of more, released below, so the caller still owns and frees its own value.
    RValue args[2];
    SetReal(&args[0], double(id));
    SetUndefined(&args[1]);
    if (more != nullptr) COPY_RValue(&args[1], more);
    RValue local;
    SetUndefined(&local);
    // With no result wanted, the built-in writes to a local that is then freed. A result passed in
    // must already hold a valid value, since built-ins may free the old content before writing.
    fn(result != nullptr ? *result : local, nullptr, nullptr, argc, args);
    FREE_RValue(&args[1]);
    FREE_RValue(&local);
}
} // namespace

void DestroyDsMap(int id, bool quiet)
{
    // Taken before the check and kept while the built-in runs, so the map found live is still live
    // when it is destroyed.
    DS_AutoMutex lock;
    if (themaps.Get(id) != nullptr) RunWithId(F_DsMapDestroy, id, nullptr);
    else if (!quiet) dbg_csol->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", id);
}

void DestroyDsList(int id)
{
    // An id that names no live list is ignored without a message, unlike the map version, which
    // can report it.
    DS_AutoMutex lock;
    if (thelists.Get(id) != nullptr) RunWithId(F_DsListDestroy, id, nullptr);
}

int DsQueueCreate()
{
    RValue result;
    // The result needs a valid kind before the call, because a built-in may release what it held.
    // The handle that comes back carries a type and an index; only the index is returned, so the
    // other queue calls here take plain ids.
    SetUndefined(&result);
    F_DsQueueCreate(result, nullptr, nullptr, 0, nullptr);
    return RefIndex(result);
}

void DsQueueEnqueue(int id, int count, const DsQueueEntry* entries)
{
    // Only negative ids are dropped here. An id that is not negative but names no queue still goes
    // to the built-in, which decides what happens.
    if (id < 0) return;
    for (int i = 0; i < count; ++i) {
        RValue v;
        SetUndefined(&v);
        if (entries[i].text != nullptr) QFSetString(&v, entries[i].text);
        else SetReal(&v, entries[i].number);
        // One call per entry, in array order, so the first entry is the first to be dequeued among
        // them. The count 2 covers the id and the value.
        RunWithId(F_DsQueueEnqueue, id, nullptr, 2, &v);
        FREE_RValue(&v);
    }
}

void DsQueueEnqueuePtr(int id, int count, const DsQueuePtrEntry* entries)
{
    if (id < 0) return;
    for (int i = 0; i < count; ++i) {
        RValue v;
        // Both branches fill the whole value, so it needs no earlier initialising, and as it holds
        // a bare pointer or a number, no release follows the call.
        if (entries[i].pointer != nullptr) {
            v.ptr = entries[i].pointer;
            v.flags = 0;
            v.kind = VALUE_PTR;
        } else {
            SetReal(&v, entries[i].number);
        }
        RunWithId(F_DsQueueEnqueue, id, nullptr, 2, &v);
    }
}

void DsQueueDequeue(int id, RValue* out)
{
    // A negative id leaves out untouched, so the caller should set it beforehand. A null out still
    // removes the head value, which is then discarded.
    if (id >= 0) RunWithId(F_DsQueueDequeue, id, out);
}

int DsQueueSize(int id)
{
    if (id < 0) return 0;
    RValue result;
    SetUndefined(&result);
    RunWithId(F_DsQueueSize, id, &result);
    // The built-in returns a real, which is rounded to the nearest integer and not truncated.
    return int(std::lround(REAL_RValue(&result)));
}

void DsQueueClear(int id)
{
    if (id >= 0) RunWithId(F_DsQueueClear, id, nullptr);
}

namespace {
// The slot is nulled before the delete, so a lookup made during destruction finds no
// half-destroyed structure. The array and the count stay: after a table with count 5 is emptied,
// the next creation scans those five slots and gets id 0.
template <class T> void DeleteAll(DSTable<T>& table)
{
    for (int i = 0; i < table.m_count; ++i) {
        T* s = table.m_slots[i];
        table.m_slots[i] = nullptr;
        delete s;
    }
}
} // namespace

void FreeAllDataStructures()
{
    DS_AutoMutex lock;
    // Maps and lists go through their built-ins, and destroying one can destroy marked maps or
    // lists nested in it. Slots further on may thus become null during the loop, so each is tested
    // when it is reached.
    for (int i = 0; i < themaps.m_count; ++i)
        if (themaps.m_slots[i] != nullptr) RunWithId(F_DsMapDestroy, i, nullptr);
    for (int i = 0; i < thelists.m_count; ++i)
        if (thelists.m_slots[i] != nullptr) RunWithId(F_DsListDestroy, i, nullptr);
    DeleteAll(thestacks);
    DeleteAll(thequeues);
    DeleteAll(thegrids);
    DeleteAll(theprio);
    // The maps are gone, so any id kept here would be stale and could later name a new, unrelated
    // map. Get refuses -1.
    g_HTTP_AsyncLoad = -1;
}

// ---------------------------------------------------------------- shared helpers

char* DSStreamText(CStream& stream)
{
    char* text = nullptr;
    stream.ConvertToString(text);
    // A null from the conversion becomes an allocated empty text, so callers can use and free the
    // result without a special case.
    if (text == nullptr) text = QFStrDup("");
    return text;
}

// A text that ends early reads zeros for the missing numbers.
bool DSReadInt(CStream& stream, int32_t* value)
{
    *value = stream.ReadInteger();
    // There is no failure result, so the checks in DSReadCount and DSReadHeader depend on the
    // number that was read.
    return true;
}

bool DSTextCountAllowed(CStream& stream, int64_t count)
{
    // Values a text lacks read as real 0, so a count need not be backed by the bytes
    // left; only one past both those bytes and kDSTextUnbackedCount is refused, as a
    // negative one is: a few bytes of damaged text would otherwise have us allocate
    // and fill gigabytes.
    const int64_t left = int64_t(stream.GetSize()) - stream.GetPosition();
    // The limit is 1048576 values. A count of 2000000 is over it and passes only with at least
    // 8000000 bytes left, while a count of 1000 passes even with none. In 64 bits, four times any
    // 32-bit count cannot overflow.
    return count >= 0 && (count <= kDSTextUnbackedCount || count * 4 <= left);
}

bool DSReadCount(CStream& stream, int32_t* count)
{
    // The count is read first, so the bytes left are measured after it. It is stored even when
    // refused, so callers must test the result before using it.
    return DSReadInt(stream, count) && DSTextCountAllowed(stream, *count);
}

bool DSReadHeader(CStream& stream, const char* text, int base, bool legacy, int* version)
{
    if (text == nullptr) return false;
    stream.ConvertFromString(text);
    // Reading has to start at the first decoded byte, where the header is. On success the position
    // is left just after the header, ready for the structure's own fields.
    stream.SetPosition(0);
    int32_t header;
    if (!DSReadInt(stream, &header) || header <= base || header > base + 3) return false;
    // Indexed by header - base - 1, which the check above keeps within 0 to 2. With base 100,
    // header 101 gives version 2, 102 gives 3 and 103 gives 0. A legacy text must pass the same
    // check before it is given version 1.
    static const int kVersions[3] = {2, 3, 0};
    *version = legacy ? 1 : kVersions[header - base - 1];
    return true;
}

namespace {
// The destruction counter and the two thresholds, shared by lists and maps.
int32_t g_dsDestroyCounter = 1;
// Holds the stamp of the map most recently destroyed through DSDestroyMarked. Maps and lists draw
// stamps from one counter but are compared with separate thresholds, so destroying a list does not
// move this one.
int32_t g_dsMapThreshold = 1;
int32_t g_dsListThreshold = 1;
} // namespace

// Takes no lock itself, though it changes the tables, so the clear that calls it must run under
// DsMutex. Unmarked values are ignored, and a value with both marks is treated as a map.
void DSDestroyMarked(const RValue& value)
{
    const bool isMap = (value.kind & DS_MARK_MAP) != 0;
    const bool isList = !isMap && (value.kind & DS_MARK_LIST) != 0;
    if (!isMap && !isList) return;
    // The marks sit in the kind field and would hide the real kind from the number reader. They
    // are removed from a copy, as the stored value is const.
    RValue plain = value;
    plain.kind &= MASK_KIND_RVALUE;
    const int id = INT32_RValue(&plain);
    if (isMap) {
        CDS_Map* map = themaps.Get(id);
        // A map whose clear is running further up is not touched: a cycle of marks ends here.
        if (map == nullptr || map->m_clearing || map->m_stamp >= g_dsMapThreshold) return;
        // With counter and threshold both at 1, a map stamped 0 passes, and counter, stamp and
        // threshold all become 2. Meeting the same map again at that point fails the test above,
        // since 2 is not below 2.
        g_dsMapThreshold = map->m_stamp = ++g_dsDestroyCounter;
        // Cleared before the delete: if destroying the contents leads back to this id, Get returns
        // null and the map is not deleted twice.
        themaps.m_slots[id] = nullptr;
        delete map;
    } else {
        CDS_List* list = thelists.Get(id);
        if (list == nullptr || list->m_clearing || list->m_stamp >= g_dsListThreshold) return;
        g_dsListThreshold = list->m_stamp = ++g_dsDestroyCounter;
        // Same order as for maps, for the same reason: a list that contains itself through a mark
        // must no longer be found once its delete begins.
        thelists.m_slots[id] = nullptr;
        delete list;
    }
}

// ---------------------------------------------------------------- built-ins of this file

int QFGetRefDS(RValue* args, int i, int32_t refType, int count, void* const* slots)
{
    // The slots come in as untyped pointers, so one function serves the tables of all the
    // structure kinds.
    return QFGetRef(args, i, refType, count, slots, false, false);
}

void DSSetHandle(RValue& result, int32_t refType, int id)
{
    // The old content is released before the handle replaces it. For list 5 the handle has
    // REF_DS_LIST in its high 32 bits and 5 as its index.
    FREE_RValue(&result);
    result = MakeRef(refType, id);
}

// Takes over the text, which must be a MemoryManager block such as DSStreamText returns. It is
// freed here, so the caller must not use it afterwards.
void DSResultText(RValue& result, char* text)
{
    QFCreateString(&result, text);
    MemoryManager::Free(text);
}

void DSCopyUnmarked(RValue& result, const RValue* value)
{
    COPY_RValue(&result, value);
    // Only the copy loses its marks. The stored value keeps them, so a later clear of the
    // container still destroys the nested structure, while scripts see an ordinary kind.
    result.kind &= MASK_KIND_RVALUE;
}

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(QFGetReal(args, 0)); }

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FREE_RValue(&result);
    // False is set up first, as a boolean, so each early return below already has its answer.
    SetReal(&result, 0.0);
    result.kind = VALUE_BOOL;
    if (args[0].Kind() == VALUE_UNDEFINED) return;
    DS_AutoMutex lock;
    const int kind = QFGetInt32(args, 1);
    // Indexed directly by the script's kind number, 1 to 6, with entry 0 as filler. The order must
    // match the cases of the switch below.
    static const int32_t kTypes[7] = {0, REF_DS_MAP_TYPE, REF_DS_LIST, REF_DS_STACK, REF_DS_QUEUE, REF_DS_GRID, REF_DS_PRIORITY};
    const bool isRef = args[0].Kind() == VALUE_REF;
    // A plain id is read whatever the kind, so a value that is no number is refused by
    // the reader even when the kind selects no table.
    const int64_t id = isRef ? int64_t(RefIndex(args[0])) : int64_t(QFGetInt32(args, 0));
    // Must come before the table is indexed, since kind is whatever the script passed.
    if (kind < 1 || kind > 6) return;
    // A handle must be of the kind asked about. A list handle with index 3 and kind 1 gives false
    // even if map 3 is live; a plain 3 carries no type and is simply looked up among the maps.
    if (isRef && RefType(args[0]) != kTypes[kind]) return;
    bool live = false;
    switch (kind) {
    case 1: live = themaps.Get(id) != nullptr; break;
    case 2: live = thelists.Get(id) != nullptr; break;
    case 3: live = thestacks.Get(id) != nullptr; break;
    case 4: live = thequeues.Get(id) != nullptr; break;
    case 5: live = thegrids.Get(id) != nullptr; break;
    case 6: live = theprio.Get(id) != nullptr; break;
    }
    // Only the number is replaced, so the boolean kind set at the top stays.
    result.val = live ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- registration

namespace {
struct DSRow {
    const char* name;
    TRoutine routine;
    int argc;
};

// The single list of script names for these built-ins; a routine without a row is not registered
// by this file. The grid set and get rows name the _debug routines, which
// Setup_SetupDataStructureFunctions can swap later.
const DSRow kDsTableRows[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    // stacks
    {"ds_stack_create", F_DsStackCreate, 0}, {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1}, {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1}, {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1}, {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1}, {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    // queues
    {"ds_queue_create", F_DsQueueCreate, 0}, {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1}, {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1}, {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1}, {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1}, {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1}, {"ds_queue_read", F_DsQueueRead, 2},
    // lists
    {"ds_list_create", F_DsListCreate, 0}, {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1}, {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1}, {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1}, {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3}, {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2}, {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2}, {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2}, {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2}, {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1}, {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3}, {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    // maps
    {"ds_map_create", F_DsMapCreate, 0}, {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1}, {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1}, {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3}, {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3}, {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3}, {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3}, {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3}, {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2}, {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1}, {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2}, {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2}, {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1}, {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1}, {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2}, {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
    // priority queues
    {"ds_priority_create", F_DsPriorityCreate, 0}, {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1}, {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1}, {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3}, {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1}, {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1}, {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1}, {"ds_priority_read", F_DsPriorityRead, 2},
    // grids
    {"ds_grid_create", F_DsGridCreate, 2}, {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2}, {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1}, {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2}, {"ds_grid_set", F_DsGridSet_debug, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4}, {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4}, {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6}, {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6}, {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5}, {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8}, {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8}, {"ds_grid_get", F_DsGridGet_debug, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5}, {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5}, {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4}, {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4}, {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6}, {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6}, {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5}, {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1}, {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2}, {"ds_grid_sort", F_DsGridSort, 3},
    {"ds_grid_to_mp_grid", F_DsGridToMpGrid, -1},
};
} // namespace

void InitDataStructuresFunctions()
{
    for (const DSRow& row : kDsTableRows) Function_Add(row.name, row.routine, row.argc, true);
}

// Works by name on entries that InitDataStructuresFunctions registers, so that has to run first.
// Until this is called the _debug pair is in effect, and calling it again with the other value
// switches both routines back.
void Setup_SetupDataStructureFunctions(bool debug)
{
    Function_Replace("ds_grid_set", debug ? F_DsGridSet_debug : F_DsGridSet_release);
    Function_Replace("ds_grid_get", debug ? F_DsGridGet_debug : F_DsGridGet_release);
}
