// CDS_List: see ds_list.h. Growth is by 16 slots, and by an eighth once the
// capacity passes 135; insert and delete move the tail as raw bytes (references
// move with their values); the capacity never shrinks, not even on clear.
#include "data/ds_list.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "data/ds_gc_proxy.h"
#include "data/ds_tables.h"
#include "data/stream.h"
#include "data/ds_values.h"
#include "data/value_stream.h"
#include "script/code_error.h"

namespace {
// Keeps script values in one block where slots below the count are live and later slots hold real
// 0. Adding, inserting and setting grow the block through Reserve and pass references through
// Store, which hands DSStore the list and its collector proxy. Growth and tail moves shift items,
// so a value that might live in the block is copied first. Text is read into a second list and
// swapped in by TakeOver, so a refused text changes nothing.
int g_ascending = 1;                              // the list sort's direction: 1 or -1

// qsort passes no context, so the direction comes from g_ascending, which Sort sets just before
// the call. Multiplying by -1 turns the order round and leaves equal items at 0.
int FUNC_ListSort(const void* a, const void* b)
{
    if (a == nullptr || b == nullptr) return 0;
    return QFCompareVal(static_cast<const RValue*>(a), static_cast<const RValue*>(b), theprec, false) * g_ascending;
}
} // namespace

CDS_List::~CDS_List()
{
    Clear();
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    m_capacity = 0;
    DSDetachProxy(m_pProxy);
}

// ReAlloc may move the block, so a pointer from GetValue is stale after growth. The zeroed new
// slots are real 0, which lets Set jump past the count without filling the gap.
void CDS_List::Reserve(int capacity)
{
    if (capacity <= m_capacity) return;
    m_pItems = static_cast<RValue*>(MemoryManager::ReAlloc(m_pItems, sizeof(RValue) * size_t(capacity), __FILE__, __LINE__, false));
    std::memset(static_cast<void*>(m_pItems + m_capacity), 0, sizeof(RValue) * size_t(capacity - m_capacity));
    m_capacity = capacity;
}

void CDS_List::Store(RValue* slot, const RValue* value) { DSStore(slot, value, m_pProxy, DS_KIND_LIST, this); }

void CDS_List::Add(const RValue* value)
{
    if (m_count < m_capacity) {
        // Slots past the count hold real 0: a value that holds no reference is a plain copy.
        if (!KIND_NEEDS_REF(value->kind) && value->Kind() != VALUE_ACCESSOR) m_pItems[m_count] = *value;
        else Store(&m_pItems[m_count], value);
    } else {
        RValue copy;                              // value may be an item that the growth moves
        SetUndefined(&copy);
        COPY_RValue(&copy, value);
        // A list filled from empty grows 16, 32 and so on to 144, then by an eighth: 144 / 8 = 18
        // gives 162.
        Reserve(m_count + (m_capacity > 135 ? m_capacity / 8 : 16));
        Store(&m_pItems[m_count], &copy);
        FREE_RValue(&copy);
    }
    ++m_count;
}

void CDS_List::Insert(int index, const RValue* value)
{
    if (index < 0 || index > m_count) return;
    RValue copy;                                  // value may live in the moving tail
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    if (m_count >= m_capacity) Reserve(m_count + 16);
    std::memmove(static_cast<void*>(&m_pItems[index + 1]), &m_pItems[index], sizeof(RValue) * size_t(m_count - index));
    // The move left the old bits here as well, though they now belong to index + 1. Resetting the
    // slot keeps Store from releasing that reference.
    SetReal(&m_pItems[index], 0.0);
    Store(&m_pItems[index], &copy);
    FREE_RValue(&copy);
    ++m_count;
}

void CDS_List::Set(int index, const RValue* value, RValue* old)
{
    if (index < 0) {
        QFError("DS_LIST index is negative (%d)\n", index);
        return;
    }
    RValue copy;
    SetUndefined(&copy);
    COPY_RValue(&copy, value);
    // An index past the end extends the list: with 3 items in 16 slots, index 20 makes the count
    // 21 and the capacity 37, and slots 3 to 19 read as real 0.
    if (index >= m_count) m_count = index + 1;
    if (m_count >= m_capacity) Reserve(m_count + 16);
    if (old != nullptr) COPY_RValue(old, &m_pItems[index]);
    Store(&m_pItems[index], &copy);
    FREE_RValue(&copy);
}

void CDS_List::Replace(int index, const RValue* value)
{
    if (index < 0 || index >= m_count) {
        QFError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
        return;
    }
    Store(&m_pItems[index], value);
}

void CDS_List::Delete(int index)
{
    if (index < 0 || index >= m_count) return;
    FREE_RValue(&m_pItems[index]);
    std::memmove(static_cast<void*>(&m_pItems[index]), &m_pItems[index + 1], sizeof(RValue) * size_t(m_count - index - 1));
    // The last slot still holds bits that moved down one place. Made real 0, it cannot release
    // them a second time, and Add finds a clean slot.
    SetReal(&m_pItems[m_count - 1], 0.0);
    --m_count;
}

int CDS_List::Find(const RValue* value) const
{
    for (int i = 0; i < m_count; ++i)
        if (QFCompareVal(&m_pItems[i], value, theprec, false) == 0) return i;
    return -1;
}

RValue* CDS_List::GetValue(int index) const { return index >= 0 && index < m_count ? &m_pItems[index] : nullptr; }

void CDS_List::Sort(bool ascending)
{
    if (m_count < 2) return;
    g_ascending = ascending ? 1 : -1;
    std::qsort(m_pItems, size_t(m_count), sizeof(RValue), FUNC_ListSort);
}

void CDS_List::Shuffle()
{
    // Makes 8 swaps per item, so 80 for ten items. Raw bits change places, so each reference keeps
    // a single slot and no count changes.
    for (int n = 0; n < 8 * m_count; ++n) {
        int i1 = int(QFRandom(m_count));
        int i2 = int(QFRandom(m_count));
        if (i1 < 0 || i1 >= m_count) { dbg_csol->Output("ind1=%d", i1); continue; }
        if (i2 < 0 || i2 >= m_count) { dbg_csol->Output("ind2=%d", i2); continue; }
        RValue t = m_pItems[i1];
        m_pItems[i1] = m_pItems[i2];
        m_pItems[i2] = t;
    }
}

void CDS_List::Clear()
{
    if (m_clearing) return;
    DS_AutoMutex lock;
    // Destroying a marked nested structure can lead back to this list; the flag makes that inner
    // call return at once instead of walking half released items.
    m_clearing = true;
    for (int i = 0; i < m_count; ++i) {
        RValue* item = &m_pItems[i];
        DSDestroyMarked(*item);
        item->kind &= 0xFFFF;
        FREE_RValue(item);
    }
    if (m_capacity > 0) std::memset(static_cast<void*>(m_pItems), 0, sizeof(RValue) * size_t(m_capacity));
    m_count = 0;
    DSDetachProxy(m_pProxy);
    m_clearing = false;
}

void CDS_List::Assign(const CDS_List* other)
{
    // A copy onto itself keeps the contents: releasing each old slot first would free
    // the values about to be copied.
    if (other == this) return;
    if (other == nullptr) {
        Clear();
        return;
    }
    Reserve(other->m_capacity);
    if (other->m_pProxy != nullptr && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_LIST, this);
    DSProxyContext context(m_pProxy);
    // Copies the other's whole capacity, so its real 0 slots also replace old items here. With 16
    // slots there and 32 here, the next loop releases slots 16 to 31.
    for (int i = 0; i < other->m_capacity; ++i) COPY_RValue(&m_pItems[i], &other->m_pItems[i]);
    for (int i = other->m_capacity; i < m_capacity; ++i) {
        FREE_RValue(&m_pItems[i]);
        SetReal(&m_pItems[i], 0.0);
    }
    m_count = other->m_count;
}

char* CDS_List::WriteToString() const
{
    CStream stream;
    stream.WriteInteger(303);
    stream.WriteInteger(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(&stream, &m_pItems[i]);
    return DSStreamText(stream);
}

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    int version;
    if (!DSReadHeader(stream, text, 300, legacy, &version)) return false;
    int32_t n;
    if (!DSReadCount(stream, &n)) return false;
    CDS_List read;
    read.Reserve(n);
    RValue value;
    SetUndefined(&value);
    for (int i = 0; i < n; ++i) {
        if (!ReadValue(&value, &stream, version)) return false;
        read.Store(&read.m_pItems[i], &value);
        // The count follows the items stored so far, so if a later value fails, the destructor of
        // read releases exactly those.
        read.m_count = i + 1;
    }
    FREE_RValue(&value);
    Clear();
    TakeOver(read);
    return true;
}

void CDS_List::TakeOver(CDS_List& other)
{
    std::swap(m_count, other.m_count);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_pItems, other.m_pItems);
    std::swap(m_pProxy, other.m_pProxy);
    // A proxy must name the list whose contents it serves; otherwise it would still point at the
    // temporary that ReadFromString is about to destroy.
    if (m_pProxy != nullptr) m_pProxy->m_pOwner = this;
    if (other.m_pProxy != nullptr) other.m_pProxy->m_pOwner = &other;
}

void CDS_List::Mark4GC(uint32_t*, int)
{
    for (int i = 0; i < m_count; ++i) AddGCRefRValue(&m_pItems[i], m_pProxy);
}

void CDS_List::Add4GC(CGCGeneration* generation)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_ADDROOT(&m_pItems[i], generation->m_index);
}

void CDS_List::MarkOnlyChildren4GC(uint32_t* map, int count)
{
    for (int i = 0; i < m_count; ++i) RVALUE_GC_THISONLY(&m_pItems[i], map, count);
}
