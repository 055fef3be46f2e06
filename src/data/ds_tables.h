// The id tables of the six data-structure kinds, the handles the create built-ins
// return, the data-structure lock "DsMutex", and the calls through which other
// subsystems build and drop structures (the asynchronous event maps among them).
//
// Ids are slot indices. A table's high-water count only grows; destroying a structure
// nulls its slot, and the next creation of that kind takes the lowest free slot.
// Slot arrays grow by 16. Lists and maps are created and changed under DsMutex so
// other threads may build event maps; the other kinds belong to the main thread.
//
// Also the shared helpers of the structures' text forms and of the nested-structure
// destruction that a list's or map's clear performs.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class Mutex;

class CStream;
class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;
class QFObjectBase;

// ---------------------------------------------------------------- tables

// Another thread may create a list or map (under DsMutex) while the main thread looks
// one up without the lock: a slot array outgrown off the main thread is kept readable
// until the main thread next grows or empties the table, and the count and the array
// are published so that an array read after the count holds that many slots.
template <class T> struct DSTable {
    T** m_slots = nullptr;                        // m_capacity slots; null is free
    int32_t m_capacity = 0;
    int32_t m_count = 0;                          // high-water count of ids handed out
    T*** m_retired = nullptr;                     // outgrown slot arrays a reader may still hold
    int32_t m_retiredCount = 0;
    int32_t m_retiredCapacity = 0;

    int32_t Count() const { return __atomic_load_n(&m_count, __ATOMIC_ACQUIRE); }
    T* const* Slots() const { return __atomic_load_n(&m_slots, __ATOMIC_ACQUIRE); }
    // The live structure of an id, or null.
    T* Get(int64_t id) const
    {
        if (id < 0 || id >= Count()) return nullptr;
        return __atomic_load_n(&Slots()[id], __ATOMIC_RELAXED);
    }
    // The lowest free id, the count growing (and the slots by 16) when none is free.
    int FindFree();
};

// Reference types of the handles (the high 32 bits of a reference value).
constexpr int32_t REF_DS_LIST = 0x2000001;
constexpr int32_t REF_DS_MAP_TYPE = 0x2000002;
constexpr int32_t REF_DS_GRID = 0x2000004;
constexpr int32_t REF_DS_QUEUE = 0x2000008;
constexpr int32_t REF_DS_STACK = 0x2000010;
constexpr int32_t REF_DS_PRIORITY = 0x2000020;

extern DSTable<CDS_List> thelists;                // listnumb is thelists.m_count
extern DSTable<CDS_Map> themaps;                  // mapnumb is themaps.m_count
namespace Function_Data_Structures {
extern DSTable<CDS_Grid> thegrids;
extern DSTable<CDS_Queue> thequeues;
extern DSTable<CDS_Stack> thestacks;
extern DSTable<CDS_Priority> theprio;
} // namespace Function_Data_Structures

CDS_Stack** GetTheStacks(int* count);
CDS_Queue** GetTheQueues(int* count);
CDS_Priority** GetThePriorityQueues(int* count);
CDS_Grid** GetTheGrids(int* count);
// Live slots of a kind; *highest is the highest live id (-1 for none), *count the
// high-water count.
int CountDsStackEntries(int* highest, int* count);
int CountDsQueueEntries(int* highest, int* count);
int CountDsListEntries(int* highest, int* count);
int CountDsMapEntries(int* highest, int* count);
int CountDsPrioEntries(int* highest, int* count);
int CountDsGridEntries(int* highest, int* count);

int FindFreeDsListIndex();                        // under DsMutex; the caller stores the list
int FindFreeDsMapIndex();                         // under DsMutex; the caller stores the map
// The list of an id; "Data structure with index does not exist." and null otherwise.
CDS_List* F_DsListGetCDS(int id);
int F_DsListSize_Internal(int id);

// ---------------------------------------------------------------- the lock

// The data-structure lock, a named recursive mutex: null until it is first taken.
extern Mutex* g_DsMutex;
void DsMutexLock();
void DsMutexUnlock();

// Holds DsMutex (recursive) for a scope.
class DS_AutoMutex {
public:
    DS_AutoMutex() { DsMutexLock(); }
    ~DS_AutoMutex() { DsMutexUnlock(); }
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};

// ---------------------------------------------------------------- native calls

// A new map of count entries, each a key text, a number and a value text (the text
// when not null, else the number); a repeated key keeps its first value.
struct DsMapEntry {
    const char* key;
    double number;
    const char* text;
};
int CreateDsMap(int count, const DsMapEntry* entries);
CDS_Map* GetDsMap(int id);
// False when the key is null or the id names no live map; an existing key keeps its value.
bool AddToDsMap(int id, const char* key, double value);
bool AddToDsMap(int id, const char* key, const char* value);
bool AddBoolToDsMap(int id, const char* key, bool value);
bool AddObjectToDsMap(int id, const char* key, QFObjectBase* object);
void DestroyDsMap(int id, bool quiet);
void DestroyDsList(int id);

struct DsQueueEntry {
    double number;
    const char* text;                             // the value when not null
};
struct DsQueuePtrEntry {
    double number;
    void* pointer;                                // a pointer value when not null
};
int DsQueueCreate();
void DsQueueEnqueue(int id, int count, const DsQueueEntry* entries);
void DsQueueEnqueuePtr(int id, int count, const DsQueuePtrEntry* entries);
void DsQueueDequeue(int id, RValue* out);
int DsQueueSize(int id);
void DsQueueClear(int id);

// Destroys every structure of every kind; the event map id becomes -1.
void FreeAllDataStructures();

// ---------------------------------------------------------------- built-ins

// Registers every data-structure built-in.
void InitDataStructuresFunctions();
// Installs the guarded (true) or unguarded forms of "ds_grid_set" and "ds_grid_get".
void Setup_SetupDataStructureFunctions(bool debug);

// ---------------------------------------------------------------- shared helpers

// The stream's written bytes as hexadecimal text (a MemoryManager block, never null).
char* DSStreamText(CStream& stream);
// Decodes the text into the stream and reads its header: accepted are base + 1 to
// base + 3, giving the value version 2, 3 or 0 (1 when legacy).
bool DSReadHeader(CStream& stream, const char* text, int base, bool legacy, int* version);
bool DSReadInt(CStream& stream, int32_t* value);
// The most values a text may announce beyond what its bytes left can hold (each value
// takes at least 4); the missing ones read as real 0.
constexpr int64_t kDSTextUnbackedCount = int64_t(1) << 20;
// Whether a text may announce count values: not negative, and backed by the bytes
// left or within kDSTextUnbackedCount.
bool DSTextCountAllowed(CStream& stream, int64_t count);
// A count of values read from the text, allowed as above.
bool DSReadCount(CStream& stream, int32_t* count);
// A map's or list's clear: destroys the map or list a marked value names, once.
void DSDestroyMarked(const RValue& value);
