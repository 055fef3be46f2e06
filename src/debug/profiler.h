// The profiler as the runtime calls it: timed entries pushed and popped around
// built-ins, code and engine blocks, only while g_bProfile is set.
//
// Not done yet: timing, the entry tree and its report come with the debugging
// tools; Push and Pop do nothing.
#pragma once

#include <cstdint>

// Entry types of Push.
enum : int32_t { PROFILE_BUILTIN = 0, PROFILE_CODE = 1, PROFILE_ENGINE = 6 };
// Engine block ids (type PROFILE_ENGINE).
enum : int32_t { PROFILE_ENGINE_COLLISION = 1, PROFILE_ENGINE_BOUNDING_BOX = 2 };

class CProfiler {
public:
    void Push(int type, int id);                  // starts timing an entry
    void Pop();                                   // ends the innermost entry
};

extern bool g_bProfile;                           // profiling is on
extern CProfiler g_Profiler;
