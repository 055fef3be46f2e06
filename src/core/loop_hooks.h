// What the core asks of the main loop above it: whether the game runs and a room is
// running, the frame count and timing the collector budgets its steps by, the object
// whose code runs (named in tracked blocks), and the objects the collector keeps
// while a room runs. The runner, the layers, the cameras and the debugger fill their
// entries as the program starts, from a static initialiser in the file that defines
// what they answer, so every program linking it has them; an entry left null gives
// the answer named beside it, which is the one before the game starts.
#pragma once

#include <cstdint>

class QFObjectBase;

struct LoopHooks {
    bool (*running)();                            // the game runs; null: no
    bool (*inRoom)();                             // a room is running; null: no
    bool (*headless)();                           // "-headless": no full collections; null: no
    int64_t (*frame)();                           // frames run since start-up; null: 0
    int64_t (*frameStart)();                      // µs clock when the previous frame began its step; null: 0
    int64_t (*durationToPreFlip)();               // µs from frame start to the pre-flip point; null: -1, unknown
    const char* (*currentObjectName)();           // the object type whose code runs; null: none
};
extern LoopHooks g_LoopHooks;

// Objects the collector keeps as roots while a room runs, in this order.
struct RoomRootHooks {
    QFObjectBase* (*layerScriptInstance)();       // self of layer scripts; null: none
    QFObjectBase* (*cameraScriptInstance)();      // self of camera scripts; null: none
    QFObjectBase* (*debugInstance)();             // the instance debug scripts run as; null: none
};
extern RoomRootHooks g_RoomRootHooks;

inline bool LoopRunning() { return g_LoopHooks.running != nullptr && g_LoopHooks.running(); }
inline bool LoopInRoom() { return g_LoopHooks.inRoom != nullptr && g_LoopHooks.inRoom(); }
inline bool LoopHeadless() { return g_LoopHooks.headless != nullptr && g_LoopHooks.headless(); }
inline int64_t LoopFrame() { return g_LoopHooks.frame != nullptr ? g_LoopHooks.frame() : 0; }
inline int64_t LoopFrameStart() { return g_LoopHooks.frameStart != nullptr ? g_LoopHooks.frameStart() : 0; }
inline int64_t LoopDurationToPreFlip()
{
    return g_LoopHooks.durationToPreFlip != nullptr ? g_LoopHooks.durationToPreFlip() : -1;
}
inline const char* LoopCurrentObjectName()
{
    return g_LoopHooks.currentObjectName != nullptr ? g_LoopHooks.currentObjectName() : nullptr;
}
