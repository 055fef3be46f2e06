// Buffer decompression, copies, fills and digests over arbitrary bytes:
// nothing may read or write outside the buffers, and hostile streams stop at the
// output limit.
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"
#include "data/buffer.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    g_BufferDecompressLimit = 4u * 1024u * 1024u;
    IBuffer in(int(size), eBuffer_Format_Grow, 1);
    if (size > 0) std::memcpy(in.m_pData, data, size);
    in.m_UsedSize = int(size);
    uint32_t length = 0;
    if (uint8_t* out = in.Decompress(length)) MemoryManager::Free(out);

    // The first bytes steer a copy and a digest over a wrap buffer.
    if (size >= 4) {
        IBuffer wrap(int(size), eBuffer_Format_Wrap, 1 << (data[0] % 11));
        const int offset = int(int8_t(data[1])) * 7;
        const int count = int(int8_t(data[2])) * 5;
        IBuffer dest(data[3], eBuffer_Format(data[3] % 3), 1);
        in.Copy(offset, count, &wrap, offset, false);
        wrap.Copy(offset, count, &dest, -offset, true);
        RValue digest;
        SetReal(&digest, 0);
        wrap.MD5(&digest, offset, count);
        wrap.CRC32(&digest, offset, count);
        FREE_RValue(&digest);
        RValue element;
        SetReal(&element, data[1]);
        wrap.Fill(offset, count, eBuffer_Type(data[0] % 14), &element, data[2] % 3 == 0 ? data[3] : -1, data[3] & 1);
        dest.Fill(-offset, count, eBuffer_Type(data[1] % 14), &element, -1, true);
    }
    return 0;
}
