// Touch gestures: the presses and movements of up to ten touch points (mouse button 1
// and the raw position of devices 0 to 9) turned into gesture events (type 13): tap,
// double tap, drag start, dragging, drag end, flick, pinch start, in, out and end,
// rotate start, rotating and rotate end, each sent to the instances under the gesture
// that have the event and, as the global event (number + 64), to every instance that
// has that one.
//
// Distances are in inches through the display's dots per inch (GetDPIX, GetDPIY); a
// display that cannot tell counts as 96 dots per inch.
#pragma once

#include <cstdint>
#include <vector>

// The gesture stage of the step: the touch records, every live gesture's update, the
// events they raised, then new gestures. Nothing at all in a game whose objects have
// no gesture event.
void HandleGestures();
// Drops every gesture, touch and queued event (the runner quits, or a new game loads).
void CleanGestures();

// The number of the event of a gesture kind (0 tap ... 12 rotate end); the global
// event's number when global; -1 for a kind of 13 or more.
int32_t ConvertGestureEventToTWEvent(int32_t kind, bool global);

// Gesture settings (their built-ins: AddGestureFunctions).
extern int64_t g_GestureDragTriggerTime;           // µs a still press waits before it is a drag
extern float g_GestureDragTriggerDistance;         // inches
extern float g_GestureFlickTriggerSpeed;           // inches per second
extern int64_t g_GestureDoubleTapTriggerTime;      // µs
extern float g_GestureDoubleTapTriggerDistance;    // inches
extern float g_GesturePinchTriggerDistance;        // inches
extern float g_GesturePinchPointAngleTowardsThreshold;   // degrees
extern float g_GesturePinchPointAngleAwayThreshold;      // degrees
extern float g_GesturePinchVelAngleAwayThreshold;        // degrees
extern int64_t g_GestureRotateTriggerTime;         // µs
extern float g_GestureRotateTriggerAngle;          // degrees
extern bool g_GestureUseTapCount;

// Registers the gesture_* setting built-ins (the end of the interaction area).
void AddGestureFunctions();

// For the tests: the clock the stage reads (Timing_Time when null), and the kinds and
// maps of the events raised by the last stage, in order.
extern int64_t (*g_pGestureClock)();
struct GestureEventRecord {
    int32_t kind;
    int32_t map;                                  // ds map id, live until the next stage
    std::vector<int32_t> targets;                 // instance ids
};
const std::vector<GestureEventRecord>& LastGestureEvents();
