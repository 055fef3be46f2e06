// Lets a test make the program's calloc answer null, as an exhausted heap does. A suite
// takes it by linking failing_calloc.cpp and passing -Wl,--wrap=calloc (see
// tests/core/suite.cmake): only calls compiled into the program are wrapped, and they
// pass through except on a thread inside a FailingCalloc scope. The memory manager's
// tracked blocks come from calloc when cleared, so with MemoryManager::ms_SystemAlloc
// set every cleared allocation of the scope fails.
#pragma once

class FailingCalloc {
public:
    FailingCalloc();
    ~FailingCalloc();
    FailingCalloc(const FailingCalloc&) = delete;
    FailingCalloc& operator=(const FailingCalloc&) = delete;

private:
    bool m_saved;
};
