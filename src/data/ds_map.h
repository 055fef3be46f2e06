// CDS_Map: the script's map from values to values ("ds_map"), also the map of every
// asynchronous event and every JSON object decoded into data structures. Keys are
// hashed by a CRC of their bytes into a fixed table of buckets (256 by default) that
// never grows; each bucket keeps its entries in arrival order, so the iteration order
// is fixed by the hash. Key equality is the value comparison at the data-structure
// precision among keys of equal hash. Values may carry the nested-map or nested-list
// mark (ds_list.h), and a clear destroys the structures so marked.
//
// Relies on the CRC (core/checksums.h), the value comparison, the collector proxy
// and the id tables (ds_tables.h).
#pragma once

#include <cstdint>

#include "core/hash_table.h"
#include "core/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

struct MapStore {
    RValue k;                                     // the key
    RValue v;                                     // the value
};

class CDS_Map {
public:
    Hash<MapStore>* m_pTable;                     // node keys are the key hashes
    int32_t m_stamp = 0;                          // nested-destruction stamp
    DS_GCProxy* m_pProxy = nullptr;
    bool m_clearing = false;                      // a clear is running (cycles of marks stop here)

    CDS_Map();                                    // 256 buckets
    // size buckets; sizes that are not a power of two are rounded up to one (at
    // least 1, at most 2^20), so every hash reaches a bucket.
    explicit CDS_Map(int size);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    static uint32_t HashKey(const RValue* key);

    MapStore* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool Add(const RValue* key, const RValue* value);           // false (unchanged) when present
    bool Add(const char* key, double number, const char* text); // text when not null, else number
    void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
    bool Replace(const RValue* key, const RValue* value);       // true when the key was present
    void Delete(const RValue* key);
    void Clear();
    bool Empty() const { return m_pTable->m_Count == 0; }
    int Size() const { return m_pTable->m_Count; }
    int Buckets() const { return m_pTable->m_HashingMask + 1; }

    MapStore* FindFirst() const;
    MapStore* FindLast() const;
    MapStore* FindNext(const RValue* key) const;
    MapStore* FindPrevious(const RValue* key) const;

    void Assign(const CDS_Map* other);

    char* WriteToString() const;                  // MemoryManager block; caller frees
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);

    // Calls f(entry) for every entry in iteration order; f must not change the map.
    template <class F> void ForEach(F&& f) const
    {
        m_pTable->ForEach([&f](int32_t, MapStore* entry) { f(entry); });
    }

private:
    Hash<MapStore>::Node* FindNode(const RValue* key, uint32_t hash) const;
    void Append(const RValue* key, const RValue* value, uint32_t hash);
    void FreeEntries();                           // every node and entry, without following marks
    void TakeOver(CDS_Map& other);
};

// The running asynchronous event's map (async_load) and the generic event data
// map; -1 for none.
extern int32_t g_HTTP_AsyncLoad;
extern int32_t g_EventDataMap;
