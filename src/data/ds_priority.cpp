// CDS_Priority: see ds_priority.h.
#include "data/ds_priority.h"

#include <cstring>
#include <utility>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "data/ds_gc_proxy.h"
#include "data/ds_tables.h"
#include "data/stream.h"
#include "data/ds_values.h"
#include "data/value_stream.h"

namespace {

// Sets a block to wanted slots, with the added ones zeroed so that they are valid real 0 values to
// store into or release. It releases nothing when shrinking; the callers here only ever keep or
// raise the size.
void ResizeSlots(RValue*& items, int32_t& capacity, int32_t wanted)
{
    items = static_cast<RValue*>(MemoryManager::ReAlloc(items, sizeof(RValue) * size_t(wanted), __FILE__, __LINE__, false));
    if (wanted > capacity) std::memset(static_cast<void*>(items + capacity), 0, sizeof(RValue) * size_t(wanted - capacity));
    capacity = wanted;
}

void FreeSlots(RValue*& items, int32_t& capacity)
{
    // The walk covers the capacity, not the entry count, so it also releases values loaded by a
    // read that failed before the count was set. Unused slots hold real 0.
    for (int i = 0; i < capacity; ++i) FREE_RValue(&items[i]);
    MemoryManager::Free(items);
    items = nullptr;
    capacity = 0;
}

} // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    RValue v, p;                                  // either may be an entry that growth moves
    SetUndefined(&v);
    SetUndefined(&p);
    COPY_RValue(&v, value);
    COPY_RValue(&p, priority);
    // One test serves both arrays because they are always sized alike. The first Add makes 16
    // slots, and the 17th, with m_count at 16, makes 32.
    if (m_count >= m_valueCapacity) {
        ResizeSlots(m_pValues, m_valueCapacity, m_count + 16);
        ResizeSlots(m_pPriorities, m_priorityCapacity, m_count + 16);
    }
    DSStore(&m_pValues[m_count], &v, m_pProxy, DS_KIND_PRIORITY, this);
    DSStore(&m_pPriorities[m_count], &p, m_pProxy, DS_KIND_PRIORITY, this);
    FREE_RValue(&v);
    FREE_RValue(&p);
    ++m_count;
}

int CDS_Priority::IndexOf(const RValue* value) const
{
    // The scan goes from slot 0 and stops at the first match, so with duplicate values only the
    // lowest slot is ever found, changed or deleted. Numbers within theprec of each other count as
    // equal.
    for (int i = 0; i < m_count; ++i)
        if (QFCompareVal(&m_pValues[i], value, theprec, false) == 0) return i;
    return -1;
}

void CDS_Priority::Change(const RValue* value, const RValue* priority)
{
    int i = IndexOf(value);
    if (i < 0) return;
    // The copy protects against a priority pointer that leads into this queue, such as one from
    // Find, even to the very slot being overwritten.
    RValue p;
    SetUndefined(&p);
    COPY_RValue(&p, priority);
    DSStore(&m_pPriorities[i], &p, m_pProxy, DS_KIND_PRIORITY, this);
    FREE_RValue(&p);
}

RValue* CDS_Priority::Find(const RValue* value) const
{
    int i = IndexOf(value);
    // The pointer leads into the array itself: a later Add may move the block, and a removal may
    // put another entry's priority there.
    return i >= 0 ? &m_pPriorities[i] : nullptr;
}

void CDS_Priority::RemoveAt(int index)
{
    FREE_RValue(&m_pValues[index]);
    FREE_RValue(&m_pPriorities[index]);
    const int last = m_count - 1;
    // The last entry moves by plain assignment, so ownership goes with it. Its old slot must then
    // be overwritten without a release, or two slots would own one value. Removing slot 1 of a, b,
    // c, d leaves a, d, c, so d now comes before c when priorities tie. If index is already the
    // last slot, the assignment changes nothing and the slot ends as real 0.
    m_pValues[index] = m_pValues[last];
    m_pPriorities[index] = m_pPriorities[last];
    SetReal(&m_pValues[last], 0.0);
    SetReal(&m_pPriorities[last], 0.0);
    m_count = last;
}

void CDS_Priority::Delete(const RValue* value)
{
    int i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

int CDS_Priority::MinIndex() const
{
    // Index 0 is also the answer for an empty queue, so callers test m_count first. The strict
    // comparison keeps the earlier slot on a tie: priorities 5, 2, 2 give index 1.
    int index = 0;
    for (int i = 1; i < m_count; ++i)
        if (QFCompareVal(&m_pPriorities[i], &m_pPriorities[index], theprec, false) < 0) index = i;
    return index;
}

int CDS_Priority::MaxIndex() const
{
    int index = 0;
    for (int i = 1; i < m_count; ++i)
        if (QFCompareVal(&m_pPriorities[i], &m_pPriorities[index], theprec, false) > 0) index = i;
    return index;
}

RValue* CDS_Priority::FindMin() const { return m_count > 0 ? &m_pValues[MinIndex()] : nullptr; }

RValue* CDS_Priority::FindMax() const { return m_count > 0 ? &m_pValues[MaxIndex()] : nullptr; }

void CDS_Priority::DeleteMin(RValue* out)
{
    FREE_RValue(out);
    SetReal(out, 0.0);
    if (m_count == 0) return;
    int i = MinIndex();
    // The value must be copied out before RemoveAt, which releases the slot.
    COPY_RValue(out, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* out)
{
    FREE_RValue(out);
    SetReal(out, 0.0);
    if (m_count == 0) return;
    int i = MaxIndex();
    COPY_RValue(out, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    m_count = 0;
    FreeSlots(m_pValues, m_valueCapacity);
    FreeSlots(m_pPriorities, m_priorityCapacity);
    DSDetachProxy(m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* other)
{
    // A copy onto itself keeps the contents: releasing each old slot first would free
    // the values about to be copied.
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    // Clearing first brings both capacities to 0, so the resizes below zero every slot before
    // COPY_RValue writes to it.
    Clear();
    // The proxy has to exist before the context is set up, since the copies that follow run under
    // it.
    if (other->m_pProxy != nullptr) m_pProxy = new DS_GCProxy(DS_KIND_PRIORITY, this);
    DSProxyContext context(m_pProxy);
    ResizeSlots(m_pValues, m_valueCapacity, other->m_valueCapacity);
    for (int i = 0; i < other->m_valueCapacity; ++i) COPY_RValue(&m_pValues[i], &other->m_pValues[i]);
    ResizeSlots(m_pPriorities, m_priorityCapacity, other->m_priorityCapacity);
    for (int i = 0; i < other->m_priorityCapacity; ++i) COPY_RValue(&m_pPriorities[i], &other->m_pPriorities[i]);
    m_count = other->m_count;
}

char* CDS_Priority::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(503);
    stream.WriteInteger(m_count);
    // All priorities come before all values; ReadFromString fills its arrays in the same order.
    for (int i = 0; i < m_count; ++i) WriteValue(&stream, &m_pPriorities[i]);
    for (int i = 0; i < m_count; ++i) WriteValue(&stream, &m_pValues[i]);
    return DSStreamText(stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    int version;
    int32_t n;
    if (!DSReadHeader(stream, text, 500, legacy, &version) || !DSReadCount(stream, &n)) return false;
    // Everything is read into a local queue, so text that fails midway leaves this one unchanged.
    CDS_Priority read;
    if (n > 0) {
        ResizeSlots(read.m_pValues, read.m_valueCapacity, n);
        ResizeSlots(read.m_pPriorities, read.m_priorityCapacity, n);
    }
    RValue value;
    SetUndefined(&value);
    for (int pass = 0; pass < 2; ++pass) {
        RValue* slots = pass == 0 ? read.m_pPriorities : read.m_pValues;
        for (int32_t i = 0; i < n; ++i) {
            if (!ReadValue(&value, &stream, version)) return false;
            DSStore(&slots[i], &value, read.m_pProxy, DS_KIND_PRIORITY, &read);
        }
    }
    FREE_RValue(&value);
    read.m_count = n;
    // Clearing before the swaps leaves the local queue with empty fields, and its destructor finds
    // nothing to release.
    Clear();
    std::swap(m_count, read.m_count);
    std::swap(m_valueCapacity, read.m_valueCapacity);
    std::swap(m_pValues, read.m_pValues);
    std::swap(m_priorityCapacity, read.m_priorityCapacity);
    std::swap(m_pPriorities, read.m_pPriorities);
    std::swap(m_pProxy, read.m_pProxy);
    // A proxy gained during the read names the local queue as its owner; it must point here before
    // that queue is destroyed.
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    return true;
}

void CDS_Priority::Mark4GC(uint32_t*, int)
{
    // Both arrays are walked, here and in the two methods below, because a priority may hold a
    // collected reference just as a value may.
    for (int i = 0; i < m_count; ++i) AddGCRefRValue(&m_pValues[i], m_pProxy);
    for (int i = 0; i < m_count; ++i) AddGCRefRValue(&m_pPriorities[i], m_pProxy);
}

void CDS_Priority::Add4GC(CGCGeneration* generation)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_ADDROOT(&m_pValues[i], generation->m_index);
    for (int i = 0; i < m_count; ++i) RVALUE_GC_ADDROOT(&m_pPriorities[i], generation->m_index);
}

void CDS_Priority::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_THISONLY(&m_pValues[i], map, count);
    for (int i = 0; i < m_count; ++i) RVALUE_GC_THISONLY(&m_pPriorities[i], map, count);
}
