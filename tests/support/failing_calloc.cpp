// calloc through the linker's --wrap (failing_calloc.h).
#include "support/failing_calloc.h"

#include <cstddef>

namespace {
thread_local bool t_failCalloc = false;           // constant-initialised: reading it allocates nothing
}  // namespace

extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    if (t_failCalloc) return nullptr;
    return __real_calloc(count, size);
}

FailingCalloc::FailingCalloc() : m_saved(t_failCalloc) { t_failCalloc = true; }
FailingCalloc::~FailingCalloc() { t_failCalloc = m_saved; }
