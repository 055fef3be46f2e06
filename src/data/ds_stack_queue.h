// CDS_Stack (last in, first out) and CDS_Queue (first in, first out): one growable
// array of owned values each, grown 16 slots at a time. The queue keeps a head index
// and moves its values to the front only when the head has passed 15 and half the
// array. Relies on the collector proxy (ds_gc_proxy.h) and the value streams.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Stack {
public:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pItems = nullptr;                   // item 0 at the bottom
    DS_GCProxy* m_pProxy = nullptr;

    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // The top value, which the caller takes over (move it out before the next
    // change), or null when empty.
    RValue* Pop();
    RValue* Top() const;                          // still held; null when empty
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    void Clear();
    void Assign(const CDS_Stack* other);          // null clears

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);
};

class CDS_Queue {
public:
    int32_t m_tail = 0;                           // one past the last value
    int32_t m_head = 0;                           // first value still queued
    int32_t m_capacity = 0;
    RValue* m_pItems = nullptr;                   // values head .. tail-1
    DS_GCProxy* m_pProxy = nullptr;

    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The head value, which the caller takes over (move it out before the next
    // change), or null when empty. Its slot becomes real 0.
    RValue* Dequeue();
    RValue* Head() const;
    RValue* Tail() const;
    bool Empty() const { return m_tail == m_head; }
    int Size() const { return m_tail - m_head; }
    int GetSize() const { return Size(); }
    void Clear();
    void Assign(const CDS_Queue* other);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* map, int count);
    void Add4GC(CGCGeneration* generation);
    void MarkOnlyChildren4GC(uint32_t* map, int count);

private:
    void Resize(int32_t wanted);

    RValue m_taken;                               // the value Dequeue hands over
    int32_t m_allocated = 0;                      // slots of m_pItems, which Clear keeps
};
