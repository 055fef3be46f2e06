// Bytecode buffers: the code of one code entry (or the line table of its debug
// information), its converted form (a handler per instruction and a map from code
// words to instruction indexes), shared by every buffer over the same code address,
// and the writer that builds bytecode in memory.
//
// Relies on the memory manager and the runtime hash map. Conversion refuses code
// whose last operand runs past the end of the buffer or whose length is not a whole
// number of words; such code is never run.
#pragma once

#include <cstdint>

struct VMExec;

// Every interpreter handler: (instruction word, stack top, operand bytes, run) -> new stack top.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec);

// Data types of operands and stack entries.
enum : uint32_t {
    eVMT_Double = 0,
    eVMT_Float = 1,
    eVMT_Int = 2,
    eVMT_Long = 3,
    eVMT_Bool = 4,
    eVMT_Variable = 5,
    eVMT_String = 6,
    eVMT_DebugString = 7,
    eVMT_Delete = 8,
    eVMT_Unset = 9,
    eVMT_Pointer = 10,                            // operators only: a variable holding a pointer or object
    eVMT_Undefined = 15,                          // operators: a variable holding undefined; push/pop: short immediate
};

// Opcodes (bits 24-28 of the word).
enum : uint32_t {
    eVMI_Push = 0, eVMI_PushLocal, eVMI_PushGlobal, eVMI_PushBuiltin, eVMI_PushImmediate, eVMI_Pop, eVMI_Dup,
    eVMI_Conv, eVMI_Mul, eVMI_Div, eVMI_Rem, eVMI_Mod, eVMI_Add, eVMI_Sub, eVMI_And, eVMI_Or, eVMI_Xor,
    eVMI_Neg, eVMI_Not, eVMI_Shl, eVMI_Shr, eVMI_Set, eVMI_Branch, eVMI_BranchTrue, eVMI_BranchFalse,
    eVMI_Call, eVMI_PushEnv, eVMI_PopEnv, eVMI_Ret, eVMI_Exit, eVMI_PopNull, eVMI_Break,
};

constexpr uint32_t VM_OPERAND_FLAG = 0x40000000u;  // bit 30: an operand follows the word

inline uint32_t VMOpcode(uint32_t word) { return (word >> 24) & 0x1F; }
inline uint32_t VMType1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VMType2(uint32_t word) { return (word >> 20) & 0xF; }

// Operand bytes of each first data type (types 0-15).
extern const int32_t g_paramSize[16];
// Operand sizes of types 0-6, 0 for any other (type masked to 4 bits).
int ParamSize(int type);
// Stack widths of types 0-6, 0 for any other.
int ParamSizeOnStack(int type);
// Bytes of the instruction that starts with word: 4, plus its operand.
inline int32_t VMInstructionSize(uint32_t word) { return 4 + ((word & VM_OPERAND_FLAG) ? g_paramSize[VMType1(word)] : 0); }

extern VMHandler g_instructions[32];

struct VMBuffer {
    int32_t m_size = 0;                           // bytes of code (a writer: capacity of its block)
    uint32_t m_numLocalVarsUsed = 0;              // locals count (16 bits)
    uint32_t m_numArguments = 0;                  // argument word: low 13 bits count, top 3 flags
    uint8_t* m_pBuffer = nullptr;                 // first instruction word
    VMHandler* m_pConvertedBuffer = nullptr;      // handler per instruction, then null; null until converted
    int32_t* m_pJumpBuffer = nullptr;             // instruction index per code word (-1: an operand word)
    struct VMVerifyInfo* m_pVerify = nullptr;     // what the bytecode check learnt, per instruction (vm_verify.h)
    struct VMShapeTable* m_pShapes = nullptr;     // the stack kinds it met (vm_verify.h)

    VMBuffer() = default;
    // Lets go of the converted form (freed with its last user), then the code block unless it lies inside
    // the loaded game data (or is null).
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Makes the handler array and index map available (shared by code address).
    // False, with nothing made, when the code is damaged: its size is negative or not a
    // multiple of 4, or an operand runs past its end.
    bool convertBuffer();
    void freeBuffer();
    // Converts the buffer and checks the paths from the entry offset, which must then
    // begin with an empty stack. False with *why set when the code is refused.
    bool prepareEntry(int32_t entry, const char** why);
};

// A growable writer of instruction words; owns its block.
struct VMWriteBuffer : VMBuffer {
    uint8_t* m_pCurr = nullptr;                   // write cursor

    explicit VMWriteBuffer(int capacity);        // capacity <= 0: 16 bytes
    ~VMWriteBuffer() override;

    void Reserve(int bytes);
    void Add(int count, ...);                     // count 32-bit words
    void AddVal(double value);
    void AddVal(int64_t value);
    void AddVal(float value);
    void AddVal(int32_t value);
    void AddVal(bool value);
    int32_t GetOffset() const { return int32_t(m_pCurr - m_pBuffer); }
};

// The handlers that conversion installs by instruction, besides g_instructions.
uint8_t* DoPopLocalVariable(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec);
uint8_t* DoConvIntToVariable(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec);
uint8_t* DoCallLibrary(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec);
uint8_t* DoCallTWS(uint32_t word, uint8_t* sp, uint8_t* operand, VMExec* exec);
