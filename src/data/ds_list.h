// CDS_List: the script's growable list of values ("ds_list"). Items are owned; an
// item's kind word may carry the nested-map mark (bit 31) or nested-list mark
// (bit 30), and a clear destroys the structures so marked. Relies on the value
// comparison (core/value_compare.h), the collector proxy (ds_gc_proxy.h) and the id
// tables (ds_tables.h) for the nested destruction.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

constexpr uint32_t DS_MARK_MAP = 0x80000000u;     // value holds the id of a nested map
constexpr uint32_t DS_MARK_LIST = 0x40000000u;    // value holds the id of a nested list

class CDS_List {
public:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pItems = nullptr;                   // capacity slots; past the count real 0
    int32_t m_stamp = 0;                          // nested-destruction stamp
    DS_GCProxy* m_pProxy = nullptr;
    bool m_clearing = false;                      // a clear is running (cycles of marks stop here)

    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    void Insert(int index, const RValue* value);  // 0..count; other indices do nothing
    void Set(int index, const RValue* value, RValue* old = nullptr);
    void Replace(int index, const RValue* value);
    void Delete(int index);
    int Find(const RValue* value) const;          // first equal item, -1 for none
    RValue* GetValue(int index) const;            // null outside 0..count-1
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    void Assign(const CDS_List* other);

    char* WriteToString() const;                  // MemoryManager block; caller frees
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);

private:
    void Store(RValue* slot, const RValue* value);
    void Reserve(int capacity);                   // grows the items to capacity slots (new ones real 0)
    void TakeOver(CDS_List& other);               // swaps contents and proxies
};
