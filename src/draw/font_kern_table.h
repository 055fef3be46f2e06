// The horizontal pairs of a TrueType "kern" table (format-0 subtables only), read
// from the table's raw bytes as FreeType hands them over. Every count and length is
// checked against the table: a damaged table gives fewer pairs, never a read outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct KernTablePair {
    uint16_t left, right;                         // glyph indexes
    int16_t value;                                // font units
};

// The pairs in table order; empty when the table is shorter than 10 bytes or has no subtable.
std::vector<KernTablePair> ReadKernTablePairs(const uint8_t* table, size_t length);
