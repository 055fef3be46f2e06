// QFLocalArgs: a compiled function's own copy of its arguments, padded with
// undefined values up to the number it declares, so that a script may read
// and write every declared argument whatever the caller passed.
#pragma once

#include <cstdint>

class QFRValue;

struct QFLocalArgs {
    int32_t m_count;        // max(given, declared)
    QFRValue** m_args;      // one block: m_count pointers, then the m_count values they point at

    // Copies the given arguments (taking their references); the rest are undefined.
    QFLocalArgs(int given, int declared, QFRValue** arguments);
    ~QFLocalArgs();         // releases every value and frees the block
    QFLocalArgs(const QFLocalArgs&) = delete;
    QFLocalArgs& operator=(const QFLocalArgs&) = delete;
};
