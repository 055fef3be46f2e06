// The buffer table: every script-visible buffer by index, its allocation lock
// ("Buffer_Alloc") and the frame mutex native code takes ("g_pBufferMutex").
// Relies on the buffer (data/buffer.h), the core's mutex and QFError.
//
// The lowest free slot is always reused first; the table grows to 32 slots and
// then doubles, and never shrinks. A slot being filled is reserved and reads as
// empty to every look-up.
#pragma once

#include <cstdint>

#include "data/buffer.h"

class Mutex;
class QFRValue;

constexpr int32_t REF_BUFFER = 0x08000001;        // reference type of buffer handles

extern IBuffer** g_Buffers;                       // the table; null entries are free
extern int32_t g_BufferCount;                     // its capacity
Mutex* BufferAllocMutex();                        // "Buffer_Alloc"
extern Mutex* g_pBufferMutex;                     // held by the main loop for a frame

// Holds g_pBufferMutex for a scope, as native code does before it touches buffer memory;
// before the buffer built-ins made the mutex there is nothing to hold.
class Buffer_AutoMutex {
public:
    Buffer_AutoMutex();
    ~Buffer_AutoMutex();
    Buffer_AutoMutex(const Buffer_AutoMutex&) = delete;
    Buffer_AutoMutex& operator=(const Buffer_AutoMutex&) = delete;
};

RValue BufferHandle(int32_t index);               // -1 gives the no-buffer handle

IBuffer* GetIBuffer(int index);                   // null for no buffer there
IBuffer* GetIBuffer(void* data);                  // the buffer whose data starts there
int BufferManager_GetBufferCount();
int AllocBuffer();                                // reserves the lowest free slot
int CreateBuffer(int size, eBuffer_Format format, int alignment);
// Registers a buffer over the memory (fast format: a copy, the memory is not taken).
int AllocateIBuffer(void* memory, int length, bool owns, eBuffer_Format format, int alignment);
// Puts a finished buffer in a reserved slot (or the lowest free one when slot < 0).
int RegisterIBuffer(IBuffer* buffer, int slot = -1);
void FreeIBuffer(int index);
void FreeIBuffer(IBuffer* buffer);                // destroys it and empties its slot
int CountBuffers(int& highest, int& capacity);
void FreeAllBuffers();
bool IsInsideBuffer(const void* pointer);
int Buffer_Write_Array(int index, unsigned char* bytes, int count);
int QFTWS_BUFFER_Write(int index, int type, const QFRValue& value);
