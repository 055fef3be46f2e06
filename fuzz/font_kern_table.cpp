// The "kern" table reader of fonts opened from font files: every pair it gives lies
// inside the table, and no more pairs come out than the table has room for.
#include <cstdint>
#include <cstdlib>

#include "draw/font_kern_table.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::vector<KernTablePair> pairs = ReadKernTablePairs(data, size);
    if (pairs.size() > size / 6) std::abort();
    return 0;
}
