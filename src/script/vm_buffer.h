// The bytecode of one code entry, or the line table of its debug information.
//
// Not done yet: the converted form (handler array and index map) and the writer
// come with the interpreter; code entries only hold and free buffers so far.
#pragma once

#include <cstdint>

struct VMBuffer {
    int32_t m_size = 0;                           // bytes of code
    uint32_t m_numLocalVarsUsed = 0;              // locals count (16 bits)
    uint32_t m_numArguments = 0;                  // argument word: low 13 bits count, top 3 flags
    uint8_t* m_pBuffer = nullptr;                 // first instruction word
    void** m_pConvertedBuffer = nullptr;          // handler per instruction; null until converted
    int32_t* m_pJumpBuffer = nullptr;             // instruction index per code word; null until converted

    VMBuffer() = default;
    // Frees the code block unless it lies inside the loaded game data (or is null).
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
};
