// QFLocalArgs: one block of pointers and values, 24 bytes per argument.
#include "core/qf_local_args.h"

#include <new>

#include "core/qf_value.h"

QFLocalArgs::QFLocalArgs(int given, int declared, QFRValue** arguments)
{
    if (given < 0) given = 0;
    m_count = given > declared ? given : declared;
    if (m_count < 0) m_count = 0;
    size_t n = size_t(m_count);
    // With one argument given and three declared this is 72 bytes: three pointers, then the values
    // from byte 24, so one free returns both.
    m_args = static_cast<QFRValue**>(QFAlloc(n * (sizeof(QFRValue*) + sizeof(QFRValue))));
    QFRValue* values = reinterpret_cast<QFRValue*>(m_args + n);
    for (size_t i = 0; i < n; ++i) {
        m_args[i] = &values[i];
        // The block is raw memory, so each value is constructed in place; a null array or entry
        // counts as not given.
        if (i < size_t(given) && arguments != nullptr && arguments[i] != nullptr) new (&values[i]) QFRValue(*arguments[i]);
        else SetUndefined(&values[i]);
    }
}

QFLocalArgs::~QFLocalArgs()
{
    QFRValue* values = reinterpret_cast<QFRValue*>(m_args + m_count);
    for (int32_t i = 0; i < m_count; ++i) FREE_RValue(&values[i]);
    QFFree(m_args);
}
