// CDS_Priority: the script's priority queue ("ds_priority"). Entries are (value,
// priority) pairs kept unsorted in two parallel arrays in the order of addition;
// minimum and maximum are linear scans in which the first of equal priorities wins.
// Deleting an entry moves the last one into its place. Relies on the value
// comparison, the collector proxy and the value streams.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Priority {
public:
    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_pValues = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_pPriorities = nullptr;
    DS_GCProxy* m_pProxy = nullptr;

    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void Change(const RValue* value, const RValue* priority);
    RValue* Find(const RValue* value) const;      // the priority of the first entry holding value
    void Delete(const RValue* value);
    RValue* FindMin() const;
    RValue* FindMax() const;
    void DeleteMin(RValue* out);                  // out: real 0 when empty
    void DeleteMax(RValue* out);
    void Clear();
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    void Assign(const CDS_Priority* other);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);

private:
    int IndexOf(const RValue* value) const;
    int MinIndex() const;
    int MaxIndex() const;
    void RemoveAt(int index);                     // releases the entry; the last moves in
};
