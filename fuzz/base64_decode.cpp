// Base64 decoding of arbitrary text into buffers of every format, and the
// saved-buffer header reader of Base64 text.
#include <cstdint>
#include <string>

#include "data/base64.h"
#include "data/buffer.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int offset = size > 0 ? int(int8_t(data[0])) : 0;
    for (int format = 0; format < 3; ++format) {
        IBuffer b(size % 17, eBuffer_Format(format), 1);
        b.Base64decode(text.c_str(), offset, -1);
    }
    char out[64];
    base64_decode(text.c_str(), sizeof out, out, true);
    BufferFileHeader header;
    GetBufferFileHeaderFromBase64(text.c_str(), header);
    return 0;
}
