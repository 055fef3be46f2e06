// CDS_Stack and CDS_Queue: see ds_stack_queue.h.
#include "data/ds_stack_queue.h"

#include <cstring>
#include <utility>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "data/ds_gc_proxy.h"
#include "data/ds_tables.h"
#include "data/stream.h"
#include "data/value_stream.h"

namespace {

// Resizes an items block to capacity slots; new slots are real 0.
void ResizeItems(RValue*& items, int32_t& capacity, int32_t wanted)
{
    // Slots cut off by a smaller size are not released here, so a caller that shrinks must release
    // them beforehand.
    items = static_cast<RValue*>(MemoryManager::ReAlloc(items, sizeof(RValue) * size_t(wanted), __FILE__, __LINE__, false));
    if (wanted > capacity) std::memset(static_cast<void*>(items + capacity), 0, sizeof(RValue) * size_t(wanted - capacity));
    capacity = wanted;
}

// Reads n values of the version into slots 0..n-1 of items, with the store rule.
bool ReadSlots(CStream& stream, int version, RValue* items, int32_t n, DS_GCProxy*& proxy, int kind, void* owner)
{
    RValue value;
    SetUndefined(&value);
    for (int32_t i = 0; i < n; ++i) {
        // On failure the slots already filled keep their values and the rest stay real 0; the
        // caller's local container releases them all.
        if (!ReadValue(&value, &stream, version)) return false;
        DSStore(&items[i], &value, proxy, kind, owner);
    }
    FREE_RValue(&value);
    return true;
}

} // namespace

// ---------------------------------------------------------------- stack

CDS_Stack::~CDS_Stack()
{
    for (int i = 0; i < m_count; ++i) FREE_RValue(&m_pItems[i]);
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    DSDetachProxy(m_pProxy);
}

void CDS_Stack::Push(const RValue* value)
{
    RValue copy;                                  // value may be an item that growth moves
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    if (m_count >= m_capacity) ResizeItems(m_pItems, m_capacity, m_count + 16);
    DSStore(&m_pItems[m_count], &copy, m_pProxy, DS_KIND_STACK, this);
    FREE_RValue(&copy);
    ++m_count;
}

RValue* CDS_Stack::Pop()
{
    if (m_count == 0) return nullptr;
    // The value stays in its slot, and the pointer is good only until a later Push reuses the slot
    // or the block is resized or freed. Clear and the destructor stop at m_count and so pass over
    // it.
    --m_count;
    return &m_pItems[m_count];
}

RValue* CDS_Stack::Top() const { return m_count > 0 ? &m_pItems[m_count - 1] : nullptr; }

void CDS_Stack::Clear()
{
    for (int i = 0; i < m_count; ++i) FREE_RValue(&m_pItems[i]);
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    m_count = m_capacity = 0;
    DSDetachProxy(m_pProxy);
}

void CDS_Stack::Assign(const CDS_Stack* other)
{
    // A copy onto itself keeps the contents: releasing each old slot first would free
    // the values about to be copied.
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    // Only the surplus is released here; the slots below other's count are released by the copy
    // that overwrites them. With 5 items here and 2 in other, slots 2 to 4 are released, 0 and 1
    // are copied over, and everything from 2 up is then reset.
    for (int i = other->m_count; i < m_count; ++i) FREE_RValue(&m_pItems[i]);
    // The block grows to other's capacity but never shrinks to it.
    if (other->m_capacity > m_capacity) ResizeItems(m_pItems, m_capacity, other->m_capacity);
    if (other->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_STACK, this);
    DSProxyContext context(m_pProxy);
    for (int i = 0; i < other->m_count; ++i) COPY_RValue(&m_pItems[i], &other->m_pItems[i]);
    // Released slots must not keep their old contents, since a later Push stores into them.
    for (int i = other->m_count; i < m_capacity; ++i) SetReal(&m_pItems[i], 0.0);
    m_count = other->m_count;
}

char* CDS_Stack::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(103);
    stream.WriteInteger(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(&stream, &m_pItems[i]);
    return DSStreamText(stream);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    int version;
    int32_t n;
    if (!DSReadHeader(stream, text, 100, legacy, &version) || !DSReadCount(stream, &n)) return false;
    CDS_Stack read;
    if (n > 0) ResizeItems(read.m_pItems, read.m_capacity, n);
    // The count is set before the values are read because the destructor releases only slots below
    // it: after a failed read, it must cover those already filled.
    read.m_count = n;                             // the slots are real 0 until read
    if (!ReadSlots(stream, version, read.m_pItems, n, read.m_pProxy, DS_KIND_STACK, &read)) return false;
    Clear();
    std::swap(m_count, read.m_count);
    std::swap(m_capacity, read.m_capacity);
    std::swap(m_pItems, read.m_pItems);
    std::swap(m_pProxy, read.m_pProxy);
    // The proxy may have been made for the local stack, which dies at the return.
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    return true;
}

void CDS_Stack::Mark4GC(uint32_t*, int)
{
    for (int i = 0; i < m_count; ++i) AddGCRefRValue(&m_pItems[i], m_pProxy);
}

void CDS_Stack::Add4GC(CGCGeneration* generation)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_ADDROOT(&m_pItems[i], generation->m_index);
}

void CDS_Stack::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_THISONLY(&m_pItems[i], map, count);
}

// ---------------------------------------------------------------- queue

CDS_Queue::~CDS_Queue()
{
    // All slots up to m_capacity are released, not just head to tail; those already dequeued hold
    // real 0. After a Clear the capacity is 0 and the loop does nothing, but the block itself is
    // still freed.
    for (int i = 0; i < m_capacity; ++i) FREE_RValue(&m_pItems[i]);
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    DSDetachProxy(m_pProxy);
}

// Sizes the array to wanted slots. The slots it already had keep what they hold (the
// undefined ones a clear left, too); only slots past its old end are new, real 0.
void CDS_Queue::Resize(int32_t wanted)
{
    // m_allocated is the true size of the block and m_capacity the part in use, and they differ
    // after a Clear. Zeroing starts from the true size: with 32 slots allocated and capacity 0,
    // the next Enqueue asks for 16, so the block shrinks and no slot is zeroed.
    ResizeItems(m_pItems, m_allocated, wanted);
    m_capacity = wanted;
}

void CDS_Queue::Enqueue(const RValue* value)
{
    // The value is copied first because it may point into the array, which Resize can move.
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    // m_tail is the next free slot and does not wrap round to the front, so room freed by Dequeue
    // is regained only when Dequeue moves the items down.
    if (m_tail >= m_capacity) Resize(m_tail + 16);
    DSStore(&m_pItems[m_tail], &copy, m_pProxy, DS_KIND_QUEUE, this);
    FREE_RValue(&copy);
    ++m_tail;
}

RValue* CDS_Queue::Dequeue()
{
    if (m_head == m_tail) return nullptr;
    const int32_t old = m_head++;
    // The pointer returned below leads to this one member, so the next Dequeue replaces what it
    // shows.
    m_taken = m_pItems[old];                      // handed over: the slot no longer owns it
    SetReal(&m_pItems[old], 0.0);
    // Items move to the front once more than 15 slots are spent and they make up about half of
    // those in use. With m_tail 32, the 17th call has old 16: slots 17 to 31 move to 0 to 14, the
    // tail becomes 15 and the head 0. At this point the items left are fewer than the spent slots,
    // so each target slot is an already emptied one and no live value is overwritten.
    if (old > 15 && old >= m_tail / 2) {
        const int32_t n = m_tail - m_head;
        for (int32_t i = 0; i < n; ++i) {
            m_pItems[i] = m_pItems[m_head + i];
            SetReal(&m_pItems[m_head + i], 0.0);
        }
        m_tail = n;
        m_head = 0;
    }
    return &m_taken;
}

RValue* CDS_Queue::Head() const { return m_head < m_tail ? &m_pItems[m_head] : nullptr; }

RValue* CDS_Queue::Tail() const { return m_head < m_tail ? &m_pItems[m_tail - 1] : nullptr; }

// The array stays allocated, its slots undefined, for the next Enqueue to reuse.
void CDS_Queue::Clear()
{
    m_tail = m_head = 0;
    for (int i = 0; i < m_capacity; ++i) {
        FREE_RValue(&m_pItems[i]);
        SetUndefined(&m_pItems[i]);
    }
    // A capacity of 0 sends the next Enqueue through Resize, while m_allocated still remembers the
    // block.
    m_capacity = 0;
    DSDetachProxy(m_pProxy);
}

void CDS_Queue::Assign(const CDS_Queue* other)
{
    // A copy onto itself keeps the contents: releasing each old slot first would free
    // the values about to be copied.
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    // These slots must be released before Resize, which may cut them off: going from 32 slots to
    // 16 releases 16 to 31.
    for (int i = other->m_capacity; i < m_capacity; ++i) FREE_RValue(&m_pItems[i]);
    Resize(other->m_capacity);
    if (other->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_QUEUE, this);
    DSProxyContext context(m_pProxy);
    // Copying every slot, spent ones included, lets head and tail be taken over unchanged.
    for (int i = 0; i < other->m_capacity; ++i) COPY_RValue(&m_pItems[i], &other->m_pItems[i]);
    m_head = other->m_head;
    m_tail = other->m_tail;
}

char* CDS_Queue::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(203);
    stream.WriteInteger(m_tail);
    stream.WriteInteger(m_head);
    stream.WriteInteger(m_capacity);
    // Spent slots are written too, so the saved head and tail remain valid indexes when read back.
    for (int i = 0; i < m_capacity; ++i) WriteValue(&stream, &m_pItems[i]);
    return DSStreamText(stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    int version;
    if (!DSReadHeader(stream, text, 200, legacy, &version)) return false;
    int32_t tail, head, n;
    if (!DSReadInt(stream, &tail) || !DSReadInt(stream, &head) || !DSReadCount(stream, &n)) return false;
    // Later loops index the array from head to tail unchecked, so 0 <= head <= tail <= n must
    // hold. With 16 slots, head 2 and tail 5 pass, while tail 17 is refused.
    if (head < 0 || head > tail || tail > n) return false;
    CDS_Queue read;
    // Resize also sets the capacity, which makes the local queue's destructor release the values
    // already read if a later one fails.
    if (n > 0) read.Resize(n);
    if (!ReadSlots(stream, version, read.m_pItems, n, read.m_pProxy, DS_KIND_QUEUE, &read)) return false;
    read.m_head = head;
    read.m_tail = tail;
    Clear();
    std::swap(m_tail, read.m_tail);
    std::swap(m_head, read.m_head);
    std::swap(m_capacity, read.m_capacity);
    // The allocated size has to travel with its block. After Clear this queue may still have a
    // block, which passes to the local queue and is freed with it.
    std::swap(m_allocated, read.m_allocated);
    std::swap(m_pItems, read.m_pItems);
    std::swap(m_pProxy, read.m_pProxy);
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    return true;
}

void CDS_Queue::Mark4GC(uint32_t*, int)
{
    // Only head to tail is walked, here and in the two methods below: slots outside that range
    // hold real 0 or undefined and carry no reference.
    for (int i = m_head; i < m_tail; ++i) AddGCRefRValue(&m_pItems[i], m_pProxy);
}

void CDS_Queue::Add4GC(CGCGeneration* generation)
{
    for (int i = m_head; i < m_tail; ++i) RVALUE_GC_ADDROOT(&m_pItems[i], generation->m_index);
}

void CDS_Queue::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    for (int i = m_head; i < m_tail; ++i) RVALUE_GC_THISONLY(&m_pItems[i], map, count);
}
