// The buffer table and its locks.
#include "data/buffer_manager.h"

#include <atomic>
#include <cstring>

#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "data/buffer_async.h"
#include "script/code_error.h"

// Keeps the script-visible buffers in one growing table of pointers and hands them out by slot
// index. A slot goes from null to kReserved in AllocBuffer, then to a finished buffer in
// RegisterIBuffer, and back to null when the buffer is freed; the constructors run between the
// first two steps, outside the allocation lock. Slot changes are made under the lock from
// BufferAllocMutex, while look-ups by index take no lock and rely on the order in which table and
// count are published. The frame mutex is separate and is taken here only through
// Buffer_AutoMutex.
IBuffer** g_Buffers = nullptr;
int32_t g_BufferCount = 0;
Mutex* g_pBufferMutex = nullptr;

Buffer_AutoMutex::Buffer_AutoMutex()
{
    if (g_pBufferMutex != nullptr) g_pBufferMutex->Lock();
}

Buffer_AutoMutex::~Buffer_AutoMutex()
{
    if (g_pBufferMutex != nullptr) g_pBufferMutex->Unlock();
}

namespace {

// Marks a slot as taken but not yet filled. It is not a real object, so it must pass through
// Usable before anything dereferences or deletes it.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));

// Tables outgrown: the table doubles from 32 slots, so a count fits far fewer than 32.
IBuffer** s_retiredTables[32];
// Changed only in ReserveSlot, so the allocation lock guards it.
int s_retiredCount = 0;

bool Usable(IBuffer* b)
{
    return b != nullptr && b != kReserved;
}

class AllocLock {
public:
    AllocLock() { BufferAllocMutex()->Lock(); }
    ~AllocLock() { BufferAllocMutex()->Unlock(); }
    AllocLock(const AllocLock&) = delete;
    AllocLock& operator=(const AllocLock&) = delete;
};

// Under the allocation lock.
int ReserveSlot()
{
    for (int i = 0; i < g_BufferCount; ++i) {
        if (g_Buffers[i] == nullptr) {
            g_Buffers[i] = kReserved;
            return i;
        }
    }
    const int old = g_BufferCount;
    const int grown = old == 0 ? 32 : old * 2;
    // Slots past old are not written below and the scan takes null for free, so this memory has to
    // come back zeroed.
    auto* table = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*) * size_t(grown), __FILE__, __LINE__, true));
    if (table == nullptr) return -1;
    if (old > 0) std::memcpy(table, g_Buffers, sizeof(IBuffer*) * size_t(old));
    table[old] = kReserved;
    // Background jobs make buffers while the main thread looks slots up without the lock:
    // the old table stays readable, and the new one is published before its count.
    if (g_Buffers != nullptr) s_retiredTables[s_retiredCount++] = g_Buffers;
    std::atomic_ref<IBuffer**>(g_Buffers).store(table, std::memory_order_release);
    std::atomic_ref<int32_t>(g_BufferCount).store(grown, std::memory_order_release);
    return old;
}

}  // namespace

Mutex* BufferAllocMutex()
{
    static Mutex mutex("Buffer_Alloc");
    return &mutex;
}

RValue BufferHandle(int32_t index)
{
    return MakeRef(REF_BUFFER, index);
}

IBuffer* GetIBuffer(int index)
{
    // The count first: a table read after it holds at least that many slots.
    if (index < 0 || index >= std::atomic_ref<int32_t>(g_BufferCount).load(std::memory_order_acquire)) return nullptr;
    IBuffer* b = std::atomic_ref<IBuffer**>(g_Buffers).load(std::memory_order_acquire)[index];
    return Usable(b) ? b : nullptr;
}

// Linear search that matches only the exact start of a buffer's data, not an address further in.
IBuffer* GetIBuffer(void* data)
{
    for (int i = 0; i < g_BufferCount; ++i)
        if (Usable(g_Buffers[i]) && g_Buffers[i]->m_pData == data) return g_Buffers[i];
    return nullptr;
}

int BufferManager_GetBufferCount()
{
    return g_BufferCount;
}

int AllocBuffer()
{
    AllocLock lock;
    return ReserveSlot();
}

// Takes ownership: when no slot can be had the buffer is deleted and -1 returned.
int RegisterIBuffer(IBuffer* buffer, int slot)
{
    if (buffer == nullptr) return -1;
    // AllocBuffer takes and releases the lock itself, before the lock below is taken, so the two
    // never nest.
    if (slot < 0) slot = AllocBuffer();
    if (slot < 0) {
        delete buffer;
        return -1;
    }
    AllocLock lock;
    g_Buffers[slot] = buffer;
    return slot;
}

int CreateBuffer(int size, eBuffer_Format format, int alignment)
{
    const int slot = AllocBuffer();
    if (slot < 0) return -1;
    IBuffer* b = format == eBuffer_Format_Fast ? static_cast<IBuffer*>(new Buffer_Fast(size, format, alignment))
                                               : static_cast<IBuffer*>(new Buffer_Standard(size, format, alignment));
    return RegisterIBuffer(b, slot);
}

int AllocateIBuffer(void* memory, int length, bool owns, eBuffer_Format format, int alignment)
{
    const int slot = AllocBuffer();
    if (slot < 0) return -1;
    IBuffer* b;
    if (format == eBuffer_Format_Fast) {
        b = new Buffer_Fast(length, format, alignment);
        // The bytes are copied in, so owns plays no part for this format.
        b->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(memory), length);
    } else {
        b = new Buffer_Standard(memory, length, format, alignment, owns);
    }
    // The memory already holds content, so the whole size counts as used from the start.
    b->m_UsedSize = int32_t(b->m_Size);
    return RegisterIBuffer(b, slot);
}

// Ignores an index that is out of range, free or still reserved. The slot is emptied under the
// lock, and the destructor runs after it is released.
void FreeIBuffer(int index)
{
    IBuffer* doomed = nullptr;
    {
        AllocLock lock;
        if (index >= 0 && index < g_BufferCount && Usable(g_Buffers[index])) {
            doomed = g_Buffers[index];
            g_Buffers[index] = nullptr;
        }
    }
    delete doomed;
}

// Frees the buffer it is given and empties its slot. The older form took the lock and
// freed nothing, so every caller that let go of a buffer this way leaked it.
void FreeIBuffer(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    {
        AllocLock lock;
        for (int i = 0; i < g_BufferCount; ++i)
            if (g_Buffers[i] == buffer) g_Buffers[i] = nullptr;
    }
    delete buffer;
}

int CountBuffers(int& highest, int& capacity)
{
    AllocLock lock;
    int used = 0;
    highest = -1;
    for (int i = 0; i < g_BufferCount; ++i) {
        if (Usable(g_Buffers[i])) {
            ++used;
            highest = i;
        }
    }
    capacity = g_BufferCount;
    return used;
}

void FreeAllBuffers()
{
    BufferAsyncReset();
    AllocLock lock;
    for (int i = 0; i < g_BufferCount; ++i) {
        if (Usable(g_Buffers[i])) delete g_Buffers[i];
        // Reserved slots are kept, so a buffer still being built can be registered in the slot it
        // was promised.
        if (g_Buffers[i] != kReserved) g_Buffers[i] = nullptr;
    }
}

bool IsInsideBuffer(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    for (int i = 0; i < g_BufferCount; ++i) {
        const IBuffer* b = g_Buffers[i];
        // Tests the used bytes, not the capacity: with 10 used, offset 9 is inside and offset 10
        // is not.
        if (Usable(const_cast<IBuffer*>(b)) && b->m_pData != nullptr && p >= b->m_pData && p < b->m_pData + b->m_UsedSize)
            return true;
    }
    return false;
}

int Buffer_Write_Array(int index, unsigned char* bytes, int count)
{
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr) {
        QFError("Illegal Buffer Index %d", index);
        return -1;
    }
    return b->WriteArray(eBuffer_U8, bytes, count);
}

int QFTWS_BUFFER_Write(int index, int type, const QFRValue& value)
{
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr) {
        QFError("Illegal Buffer Index %d", index);
        return -1;
    }
    // The typed write only reads the value.
    return b->Write(eBuffer_Type(type), const_cast<QFRValue*>(&value));
}
