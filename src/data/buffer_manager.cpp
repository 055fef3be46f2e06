// The buffer table and its locks.
#include "data/buffer_manager.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "data/buffer_async.h"
#include "script/code_error.h"

IBuffer** g_Buffers = nullptr;
int32_t g_BufferCount = 0;
Mutex* g_pBufferMutex = nullptr;

namespace {

IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));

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
    auto* table = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*) * size_t(grown), __FILE__, __LINE__, true));
    if (table == nullptr) return -1;
    if (old > 0) std::memcpy(table, g_Buffers, sizeof(IBuffer*) * size_t(old));
    MemoryManager::Free(g_Buffers);
    g_Buffers = table;
    g_BufferCount = grown;
    g_Buffers[old] = kReserved;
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
    if (index < 0 || index >= g_BufferCount) return nullptr;
    IBuffer* b = g_Buffers[index];
    return Usable(b) ? b : nullptr;
}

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

int RegisterIBuffer(IBuffer* buffer, int slot)
{
    if (buffer == nullptr) return -1;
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
        b->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(memory), length);
    } else {
        b = new Buffer_Standard(memory, length, format, alignment, owns);
    }
    b->m_UsedSize = int32_t(b->m_Size);
    return RegisterIBuffer(b, slot);
}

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

// Frees the buffer it is given (the older form took the lock and freed nothing).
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
        if (g_Buffers[i] != kReserved) g_Buffers[i] = nullptr;
    }
}

bool IsInsideBuffer(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    for (int i = 0; i < g_BufferCount; ++i) {
        const IBuffer* b = g_Buffers[i];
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
