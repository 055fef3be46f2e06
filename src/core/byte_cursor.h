// Buffer: a byte cursor over memory it does not own, for the byte arrays of the
// rollback relay's messages. Relies on nothing but the C library.
//
// A read or write that would pass the end is refused as a whole (false, nothing
// copied, the position unchanged), so a short or corrupt message can never move the
// cursor outside its bytes.
#pragma once

#include <cstdint>

struct Buffer {
    unsigned char* m_pData = nullptr;             // the bytes (not owned)
    uint32_t m_Size = 0;                          // bytes at m_pData
    uint32_t m_Position = 0;                      // next byte read or written

    // Copies length bytes from source to the position and advances; false when fewer
    // than length bytes are left.
    bool WriteByteArray(unsigned int length, unsigned char const* source);
    // Copies length bytes from the position to target and advances; false when fewer
    // than length bytes are left.
    bool ReadByteArray(unsigned int length, unsigned char* target);
};
