// A small assembler of interpreter bytecode for tests and benchmarks: words, typed
// pushes, variable references, calls, branches, and a code entry over the result.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "script/code_entry.h"
#include "script/vm_buffer.h"

namespace bytecode {

inline constexpr uint32_t OPERAND = VM_OPERAND_FLAG;

inline constexpr uint32_t W(uint32_t op, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t low = 0)
{
    return (op << 24) | (t2 << 20) | (t1 << 16) | (low & 0xFFFF);
}

enum : uint32_t { R = 0, F = 1, I = 2, L = 3, B = 4, V = 5, S = 6, U = 15 };

struct Asm {
    VMWriteBuffer* buf = new VMWriteBuffer(16);   // handed to the code entry by MakeCode

    Asm() = default;
    ~Asm() { delete buf; }
    Asm(const Asm&) = delete;
    Asm& operator=(const Asm&) = delete;

    Asm& Word(uint32_t w) { buf->Add(1, int32_t(w)); return *this; }
    Asm& Real(double d) { Word(W(eVMI_Push, R) | OPERAND); buf->AddVal(d); return *this; }
    Asm& Int(int32_t v) { Word(W(eVMI_Push, I) | OPERAND); buf->AddVal(v); return *this; }
    Asm& Long(int64_t v) { Word(W(eVMI_Push, L) | OPERAND); buf->AddVal(v); return *this; }
    Asm& Bool(bool v) { Word(W(eVMI_Push, B) | OPERAND); buf->AddVal(v); return *this; }
    Asm& Str(int32_t index) { Word(W(eVMI_Push, S) | OPERAND); buf->AddVal(index); return *this; }
    Asm& Imm(int16_t v) { return Word(W(eVMI_PushImmediate, 0, 0, uint16_t(v))); }
    Asm& Conv(uint32_t from, uint32_t to) { return Word(W(eVMI_Conv, from, to)); }
    Asm& Op(uint32_t op, uint32_t right, uint32_t left, uint32_t low = 0) { return Word(W(op, right, left, low)); }
    Asm& Call(int32_t id, uint16_t argc) { Word(W(eVMI_Call, I, 0, argc) | OPERAND); buf->AddVal(id); return *this; }
    Asm& CallValue(uint16_t argc) { return Word(W(eVMI_Call, V, 0, argc)); }
    // A variable reference operand: slot, instance type in the word, no index.
    Asm& PushVar(int16_t type, int32_t slot)
    {
        Word(W(eVMI_Push, V, 0, uint16_t(type)) | OPERAND);
        buf->AddVal(int32_t(uint32_t(slot) | (1u << 29) | (1u << 31)));
        return *this;
    }
    Asm& PopVar(int16_t type, int32_t slot, uint32_t valueType = V)
    {
        Word(W(eVMI_Pop, V, valueType, uint16_t(type)) | OPERAND);
        buf->AddVal(int32_t(uint32_t(slot) | (1u << 29) | (1u << 31)));
        return *this;
    }
    Asm& Ret(uint32_t type = V) { return Word(W(eVMI_Ret, type)); }
    Asm& Exit() { return Word(W(eVMI_Exit)); }
    Asm& Break(int16_t sub) { return Word(0xFF0F0000u | uint16_t(sub)); }
    int32_t Here() const { return buf->GetOffset(); }
    // A branch from here to the byte offset target.
    Asm& Branch(uint32_t op, int32_t target)
    {
        const int32_t words = (target - Here()) / 4;
        return Word((op << 24) | (uint32_t(words) & 0x7FFFFF));
    }
    void Patch(int32_t at, uint32_t w) { memcpy(buf->m_pBuffer + at, &w, 4); }
};

// A code entry that runs the assembled bytecode.
inline std::unique_ptr<CCode> MakeCode(Asm& a, const char* name, int args = 0, int locals = 0)
{
    auto code = std::make_unique<CCode>(900000, false);
    a.buf->m_size = a.Here();   // the code ends where writing stopped
    code->i_pVM = a.buf;
    a.buf = nullptr;
    code->i_pName = name;
    code->i_args = args;
    code->i_locals = locals;
    code->i_compiled = 0;
    return code;
}

}  // namespace bytecode
