// Argument lists of built-ins padded to the count a built-in reads.
//
// The row's argument count is not enforced by the callers, so a call may pass fewer
// values than a built-in reads. The missing ones read as undefined, which the
// argument fetchers report naming the built-in and the argument; nothing is read past
// the caller's array.
#pragma once

#include "core/rvalue.h"

template <int N>
class PaddedArgs {
public:
    PaddedArgs(int argc, RValue* args)
    {
        if (argc >= N) {
            m_args = args;
            return;
        }
        for (int i = 0; i < N; ++i) {
            if (i < argc) m_copy[i] = args[i];    // a shallow view: the caller keeps ownership
            else SetUndefined(&m_copy[i]);
        }
        m_args = m_copy;
    }
    PaddedArgs(const PaddedArgs&) = delete;
    PaddedArgs& operator=(const PaddedArgs&) = delete;

    RValue* get() const { return m_args; }

private:
    RValue* m_args;
    RValue m_copy[N];
};
