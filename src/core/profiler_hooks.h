// The profiler's marks as the lowest library makes them: the kinds and engine block ids
// of a mark, the flag that profiling is on, and the hooks that open and close a mark.
// The profiler (debug/profiler.h) fills the hooks when it is linked in; until then, or
// with a hook null, a mark does nothing.
#pragma once

#include <cstdint>

// Kinds of Push (the top four bits of a node key).
enum : int32_t { PROFILE_BUILTIN = 0, PROFILE_CODE = 1, PROFILE_ENGINE = 6 };
// Engine block ids (kind PROFILE_ENGINE).
enum : int32_t {
    PROFILE_ENGINE_HANDLE_COLLISION = 0,
    PROFILE_ENGINE_COLLISION = 1,
    PROFILE_ENGINE_BOUNDING_BOX = 2,
    PROFILE_ENGINE_PRECISE_COLLISION = 3,
    PROFILE_ENGINE_STEP = 4,
    PROFILE_ENGINE_MOVEMENT = 5,
    PROFILE_ENGINE_PHYSICS = 6,
    PROFILE_ENGINE_ACTIVE_LISTS = 7,
    PROFILE_ENGINE_ALARM = 8,
    PROFILE_ENGINE_MOUSE = 9,
    PROFILE_ENGINE_OTHER = 10,
    PROFILE_ENGINE_PARTICLES = 11,
    PROFILE_ENGINE_DRAW_ROOM = 12,
    PROFILE_ENGINE_DRAW_VIEW = 13,
    PROFILE_ENGINE_GRAPHICS_FLUSH = 14,
    PROFILE_ENGINE_ROOM_SPEED_SYNC = 20,
    PROFILE_ENGINE_DO_A_STEP = 21,
    PROFILE_ENGINE_START_FRAME = 25,
    PROFILE_ENGINE_END_FRAME = 26,
    PROFILE_ENGINE_TAG_COUNT = 27,
};

struct ProfilerHooks {
    void (*push)(int kind, int id);               // opens a mark under the current one; null: none
    void (*pop)();                                // closes the innermost mark; null: none
};
extern ProfilerHooks g_ProfilerHooks;
extern bool g_bProfile;                           // profiling is on in this frame

// Open and close a mark while profiling is on; the caller pairs them.
inline void ProfilerPush(int kind, int id)
{
    if (g_ProfilerHooks.push != nullptr) g_ProfilerHooks.push(kind, id);
}
inline void ProfilerPop()
{
    if (g_ProfilerHooks.pop != nullptr) g_ProfilerHooks.pop();
}

// An engine block over a scope while profiling is on.
class ProfilerScope {
public:
    explicit ProfilerScope(int tag) : m_on(g_bProfile)
    {
        if (m_on) ProfilerPush(PROFILE_ENGINE, tag);
    }
    ~ProfilerScope()
    {
        // Pausing mid-block drops the open calls; the next frame empties the stack.
        if (m_on && g_bProfile) ProfilerPop();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_on;
};
