// Bytecode buffers, their converted form and the bytecode writer. The converted
// form is shared through one cache keyed by code address, and counts the buffers
// that use it: the last of them to go frees it.
#include "script/vm_buffer.h"

#include <cstdarg>
#include <cstring>

#include "core/game_chunk.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "script/vm_exec.h"
#include "script/vm_verify.h"

const int32_t g_paramSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// One converted form and the number of buffers that use it. Freed with the buffer
// that made it, a form left the other buffers over the same code pointing at freed
// handlers, index map and check tables: a code entry may go before another that
// shares its code.
struct ConvertedForm {
    VMHandler* handlers;
    int32_t* map;
    VMVerifyInfo* verify;
    VMShapeTable* shapes;
    int32_t users;
};

CHashMap<unsigned char*, ConvertedForm*, 3>& ConvertedCache()
{
    static CHashMap<unsigned char*, ConvertedForm*, 3> cache;
    return cache;
}

VMHandler HandlerFor(uint32_t word, const uint8_t* operand)
{
    const uint32_t op = VMOpcode(word);
    if (op == eVMI_Pop && (word & 0x40FFFFFFu) == 0x4055FFF9u) return DoPopLocalVariable;
    if (op == eVMI_Conv && (word & 0x00FF0F00u) == 0x00520000u) return DoConvIntToVariable;
    if (op == eVMI_Call && VMType1(word) == eVMT_Int && (word & VM_OPERAND_FLAG)) {
        int32_t id;
        memcpy(&id, operand, 4);
        if (id < 100000) return DoCallLibrary;
        if (id <= 500000 && id != 499999) return DoCallTWS;
        return g_instructions[op];
    }
    return g_instructions[op];
}

}  // namespace

int ParamSize(int type)
{
    static const int sizes[7] = {8, 4, 4, 8, 4, 4, 4};
    const int t = type & 0xF;
    return t < 7 ? sizes[t] : 0;
}

int ParamSizeOnStack(int type)
{
    static const int sizes[7] = {8, 4, 4, 8, 4, 16, 8};
    const unsigned t = unsigned(type);
    return t < 7 ? sizes[t] : 0;
}

// ---------------------------------------------------------------- VMBuffer

VMBuffer::~VMBuffer()
{
    freeBuffer();
    if (m_pBuffer != nullptr && !MemoryInWad(m_pBuffer)) MemoryManager::Free(m_pBuffer);
}

bool VMBuffer::convertBuffer()
{
    if (m_pConvertedBuffer != nullptr) return true;
    if (m_size < 0 || (m_size & 3) != 0 || (m_size > 0 && m_pBuffer == nullptr)) return false;
    auto& cache = ConvertedCache();
    if (ConvertedForm** found = cache.Find(m_pBuffer); found != nullptr && *found != nullptr) {
        ConvertedForm* form = *found;
        ++form->users;
        m_pConvertedBuffer = form->handlers;
        m_pJumpBuffer = form->map;
        m_pVerify = form->verify;
        m_pShapes = form->shapes;
        return true;
    }

    int32_t count = 0;
    for (int32_t o = 0; o < m_size; ++count) {
        const uint32_t word = VM::CodeWord(m_pBuffer + o);   // armed breakpoints read as their instruction
        const int32_t next = o + VMInstructionSize(word);
        if (next > m_size) return false;      // an operand past the end of the code
        o = next;
    }

    auto* handlers = static_cast<VMHandler*>(
        MemoryManager::Alloc(sizeof(VMHandler) * (size_t(count) + 1), __FILE__, __LINE__, true));
    const int32_t words = m_size / 4;
    auto* map = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * (size_t(words) + 1), __FILE__, __LINE__, true));
    for (int32_t w = 0; w < words; ++w) map[w] = -1;
    map[words] = count;                       // the end of the code: one past the last instruction
    int32_t i = 0;
    for (int32_t o = 0; o < m_size; ++i) {
        const uint32_t word = VM::CodeWord(m_pBuffer + o);
        map[o / 4] = i;
        handlers[i] = HandlerFor(word, m_pBuffer + o + 4);
        o += VMInstructionSize(word);
    }
    m_pConvertedBuffer = handlers;
    m_pJumpBuffer = map;
    m_pVerify = static_cast<VMVerifyInfo*>(
        MemoryManager::Alloc(sizeof(VMVerifyInfo) * (size_t(count) + 1), __FILE__, __LINE__, true));
    m_pShapes = new VMShapeTable();
    cache.Insert(m_pBuffer, new ConvertedForm{handlers, map, m_pVerify, m_pShapes, 1});
    return true;
}

bool VMBuffer::prepareEntry(int32_t entry, const char** why)
{
    if (!convertBuffer()) {
        *why = "an instruction runs past the end of the code";
        return false;
    }
    if (entry < 0 || entry >= m_size || (entry & 3) != 0 || m_pJumpBuffer[entry >> 2] < 0) {
        if (entry == m_size && entry >= 0) return true;   // nothing to run
        *why = "the entry offset is not an instruction";
        return false;
    }
    const VMVerifyInfo& info = m_pVerify[m_pJumpBuffer[entry >> 2]];
    if (info.entryHash == VM_VERIFY_EMPTY) return true;
    if (info.entryHash != 0) {
        *why = "the entry offset lies inside other code";
        return false;
    }
    int32_t at = 0;
    return VMVerifyFrom(this, entry, VM_VERIFY_EMPTY, false, why, &at);
}

void VMBuffer::freeBuffer()
{
    if (m_pConvertedBuffer == nullptr) return;
    auto& cache = ConvertedCache();
    ConvertedForm** found = cache.FindPositionCheckKey(m_pBuffer) >= 0 ? cache.Find(m_pBuffer) : nullptr;
    if (found != nullptr && *found != nullptr && (*found)->handlers == m_pConvertedBuffer && --(*found)->users == 0) {
        ConvertedForm* form = *found;
        MemoryManager::Free(form->handlers);
        MemoryManager::Free(form->map);
        MemoryManager::Free(form->verify);
        delete form->shapes;
        delete form;
        cache.DeleteCheckKey(m_pBuffer);
    }
    m_pConvertedBuffer = nullptr;
    m_pJumpBuffer = nullptr;
    m_pVerify = nullptr;
    m_pShapes = nullptr;
}

// ---------------------------------------------------------------- VMWriteBuffer

VMWriteBuffer::VMWriteBuffer(int capacity)
{
    // Growth doubles the capacity, so a writer made with none (or a negative one) would
    // double 0 for ever on its first Add: it starts from 16 bytes instead.
    if (capacity <= 0) capacity = 16;
    m_size = capacity;
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, true));
    m_pCurr = m_pBuffer;
}

VMWriteBuffer::~VMWriteBuffer() = default;

void VMWriteBuffer::Reserve(int bytes)
{
    const int32_t used = GetOffset();
    while (m_size - used < bytes) {
        // A converted form describes the old words: drop it before the block moves.
        freeBuffer();
        const int32_t capacity = m_size * 2;
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, true));
        memcpy(block, m_pBuffer, size_t(used));
        MemoryManager::Free(m_pBuffer);
        m_pBuffer = block;
        m_pCurr = block + used;
        m_size = capacity;
    }
}

void VMWriteBuffer::Add(int count, ...)
{
    Reserve(4 * count);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const int32_t w = va_arg(args, int32_t);
        memcpy(m_pCurr, &w, 4);
        m_pCurr += 4;
    }
    va_end(args);
}

void VMWriteBuffer::AddVal(double value)
{
    Reserve(8);
    memcpy(m_pCurr, &value, 8);
    m_pCurr += 8;
}

void VMWriteBuffer::AddVal(int64_t value)
{
    Reserve(8);
    memcpy(m_pCurr, &value, 8);
    m_pCurr += 8;
}

void VMWriteBuffer::AddVal(float value)
{
    Reserve(4);
    memcpy(m_pCurr, &value, 4);
    m_pCurr += 4;
}

void VMWriteBuffer::AddVal(int32_t value)
{
    Reserve(4);
    memcpy(m_pCurr, &value, 4);
    m_pCurr += 4;
}

void VMWriteBuffer::AddVal(bool value) { AddVal(int32_t(value ? 1 : 0)); }
