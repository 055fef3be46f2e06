// The "kern" table reader.
#include "draw/font_kern_table.h"

namespace {

uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

std::vector<KernTablePair> ReadKernTablePairs(const uint8_t* table, size_t length)
{
    std::vector<KernTablePair> pairs;
    if (table == nullptr || length < 10) return pairs;
    const unsigned subtables = BE16(table + 2);
    size_t at = 4;
    for (unsigned s = 0; s < subtables && at + 6 <= length; ++s) {
        const size_t subLength = BE16(table + at + 2);
        const uint16_t coverage = BE16(table + at + 4);
        // The subtable's end as its length says, but never past the table.
        const size_t end = subLength < 6 ? at + 6 : (at + subLength < length ? at + subLength : length);
        if ((coverage >> 8) == 0 && (coverage & 3) == 1 && at + 8 <= end) {
            const size_t count = BE16(table + at + 6);
            size_t p = at + 14;                   // after the count and the three search words
            for (size_t i = 0; i < count && p + 6 <= end; ++i, p += 6)
                pairs.push_back({BE16(table + p), BE16(table + p + 2), int16_t(BE16(table + p + 4))});
        }
        if (subLength == 0) break;                // no way to the next subtable
        at += subLength;
    }
    return pairs;
}
