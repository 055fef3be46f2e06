// Touch gestures (see gestures.h): touch actions with their ring of records, the gesture
// kinds and their updates, the pinch and rotation tests, the event maps and targets,
// and the dispatch of the queued events.
#include "runner/gestures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/instance.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "draw/window_views.h"
#include "platform/input/io_state.h"
#include "platform/os/os_queries.h"
#include "runner/event_stages.h"
#include "runner/event_state.h"
#include "runner/input_events.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

// Turns the held state and raw positions of the pointer devices into gestures and sends their
// events to instances. HandleGestures drives one step in a fixed order: it records the held
// touches, updates the running gestures, dispatches the events they queued, drops finished
// gestures, and then looks for new ones. A press starts as an unknown single-finger gesture that
// replaces itself with a tap or a drag; pinches and rotations are found from the touch records and
// run beside those. The file-level lists of touches, gestures and events are the state shared
// between these stages. Trigger times are in microseconds, distances in inches and angles in
// degrees.
int64_t g_GestureDragTriggerTime = 160000;
float g_GestureDragTriggerDistance = 0.1f;
float g_GestureFlickTriggerSpeed = 2.0f;
int64_t g_GestureDoubleTapTriggerTime = 100000;
float g_GestureDoubleTapTriggerDistance = 0.1f;
float g_GesturePinchTriggerDistance = 0.1f;
float g_GesturePinchPointAngleTowardsThreshold = 45.0f;
float g_GesturePinchPointAngleAwayThreshold = 45.0f;
float g_GesturePinchVelAngleAwayThreshold = 45.0f;
int64_t g_GestureRotateTriggerTime = 160000;
float g_GestureRotateTriggerAngle = 5.0f;
// On: a tap is sent at its release with a running count, and the double tap gesture runs beside
// the tap. Off: the first tap is held back until the double tap time has passed or another press
// settles what it was.
bool g_GestureUseTapCount = true;
// A replacement clock must count in microseconds, because its value is compared directly with the
// trigger times above. Null means Timing_Time is used.
int64_t (*g_pGestureClock)() = nullptr;

namespace {

// One slot stays unused so that write == oldest can mean empty: 64 slots hold at most 63 records,
// about one second at 60 steps a second. The rotation test needs records reaching back over its
// whole trigger time, so the two values belong together.
constexpr int kRing = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
// For a display that cannot tell its resolution: its 0 would make every distance,
// speed and threshold in inches infinite.
constexpr float kFallbackDpi = 96.0f;

enum Kind { kUnknown = 0, kTap = 1, kDoubleTap = 2, kDrag = 3, kPinch = 4, kRotate = 5 };
// These values are also the event numbers used to look up an object's handlers, and the global
// form of each is the value plus 64. The order and the range 0 to 12 must stay in step with
// UsesGestures and ConvertGestureEventToTWEvent.
enum EventKind {
    kEvTap = 0, kEvDoubleTap, kEvDragStart, kEvDragging, kEvDragEnd, kEvFlick,
    kEvPinchStart, kEvPinchIn, kEvPinchOut, kEvPinchEnd, kEvRotateStart, kEvRotating, kEvRotateEnd,
};

int32_t g_TouchUID = 0;
int32_t g_GestureID = 0;
int32_t g_countUsesGestures = -1;                 // -1 until worked out

float DpiX()
{
    const float d = GetDPIX();
    return d > 0.0f ? d : kFallbackDpi;
}
float DpiY()
{
    const float d = GetDPIY();
    return d > 0.0f ? d : kFallbackDpi;
}
float ConvertXDPI(float pixels) { return pixels / DpiX(); }
float ConvertYDPI(float pixels) { return pixels / DpiY(); }
float CalcDistInches(float dx, float dy) { return std::hypot(ConvertXDPI(dx), ConvertYDPI(dy)); }

bool ButtonDown(int device) { return IO_Button_Down(MOUSE_LEFT, device); }

// Inches per second from start to end over the time between them; 0 for no time.
float CalcVelocity(float start, float end, int64_t micros)
{
    return micros != 0 ? (end - start) / (float(micros) / 1000000.0f) : 0.0f;
}

// ---------------------------------------------------------------- touch actions

struct TouchRecord {
    int64_t time = 0;
    int32_t rawX = 0, rawY = 0;
    float x = 0, y = 0;                           // inches
    float vx = 0, vy = 0;                         // inches per second
};

// One press of one device, from button down to release. A later press of the same device gets a
// new id, so a two-finger gesture that stores ids cannot mistake it for the touch it began with.
// The start record is kept apart from the ring because the ring overwrites its oldest entries
// while the pinch test still measures from the start.
struct CTouchAction {
    int32_t device = 0;
    int32_t id = 0;
    TouchRecord start;
    TouchRecord ring[kRing];
    int write = 0, oldest = 0;
    bool released = false;
    int64_t releaseTime = -1;

    bool Empty() const { return write == oldest; }
    // Adding kRing before the modulo keeps the value from going negative: with write at 0 the
    // latest record is in slot 63.
    int Latest() const { return (write + kRing - 1) % kRing; }
    const TouchRecord* LatestRecord() const { return Empty() ? nullptr : &ring[Latest()]; }
    // The record before the latest, or null.
    const TouchRecord* PreviousRecord() const
    {
        // With a single record, latest and oldest are the same slot, and stepping back would land
        // on a slot outside the stored range.
        if (Empty() || Latest() == oldest) return nullptr;
        return &ring[(Latest() + kRing - 1) % kRing];
    }
    void Add(int64_t now, int32_t x, int32_t y)
    {
        const TouchRecord* prev = LatestRecord();
        TouchRecord r;
        r.time = now;
        r.rawX = x;
        r.rawY = y;
        r.x = ConvertXDPI(float(x));
        r.y = ConvertYDPI(float(y));
        if (prev != nullptr) {
            r.vx = CalcVelocity(prev->x, r.x, now - prev->time);
            r.vy = CalcVelocity(prev->y, r.y, now - prev->time);
        }
        ring[write] = r;
        write = (write + 1) % kRing;
        // The ring is full when write catches up with oldest, so the oldest record is given up.
        // After 64 additions write is 0 and oldest is 1, leaving slots 1 to 63.
        if (write == oldest) oldest = (oldest + 1) % kRing;
    }
};

std::vector<std::unique_ptr<CTouchAction>> g_TouchActions;

// An id of -1 matches whatever touch the device has. A touch released in this step is still found,
// since it stays listed until the next update.
CTouchAction* GetTouchAction(int device, int id)
{
    for (auto& t : g_TouchActions)
        if (t->device == device && (id == -1 || t->id == id)) return t.get();
    return nullptr;
}

[[maybe_unused]] bool IsTouchDown(int device, int id)
{
    for (auto& t : g_TouchActions)
        if (t->device == device && (id == -1 || t->id == id) && !t->released) return true;
    return false;
}

CTouchAction* GetTouchActionFromUID(int id)
{
    for (auto& t : g_TouchActions)
        if (t->id == id) return t.get();
    return nullptr;
}

// Released touches are removed at the start of the step after their release, not at once. That
// gives the gestures one full update in which they can see the released flag and still read the
// last position for their end events.
void UpdateTouchActions(int64_t now)
{
    std::erase_if(g_TouchActions, [](const std::unique_ptr<CTouchAction>& t) { return t->released; });
    for (auto& t : g_TouchActions) {
        // No record is added in the release step, so the latest record remains the last position
        // at which the touch was held.
        if (ButtonDown(t->device)) t->Add(now, GetRawMouseX(t->device), GetRawMouseY(t->device));
        else {
            t->released = true;
            t->releaseTime = now;
        }
    }
    for (int device = 0; device < MAX_MOUSE_DEVICES; ++device) {
        // A device has at most one touch in the list. Touches are appended in the order they are
        // found, which makes the first of any pair the one listed earlier.
        if (!ButtonDown(device) || GetTouchAction(device, -1) != nullptr) continue;
        auto t = std::make_unique<CTouchAction>();
        t->device = device;
        t->id = g_TouchUID++;
        t->Add(now, GetRawMouseX(device), GetRawMouseY(device));
        // Taken after Add so that the start already has its position in inches; with no earlier
        // record its speed is zero.
        t->start = t->ring[t->Latest()];
        g_TouchActions.push_back(std::move(t));
    }
}

// ---------------------------------------------------------------- positions and targets

struct Positions {
    float roomX, roomY, guiX, guiY;
};

// The room position through the view (the view under the point when -1) and the GUI one.
Positions ConvertRawPos(int view, float rawX, float rawY)
{
    // The room position starts as the raw one and stays so when no room is running. The
    // conversions below work on whole pixels, so fractions such as a midpoint at 100.5 are cut to
    // 100 for the room position, while the GUI conversion gets the full value.
    Positions p{rawX, rawY, 0, 0};
    int x = int(rawX), y = int(rawY);
    if (Run_Room != nullptr) {
        if (view >= 0) GR_Window_View_Convert(view, int(rawX), int(rawY), &x, &y, true);
        else GR_Window_Views_Convert(int(rawX), int(rawY), &x, &y, true);
        p.roomX = float(x);
        p.roomY = float(y);
    }
    ConvertRawToGUI(rawX, rawY, &p.guiX, &p.guiY);
    return p;
}

int ViewUnder(float rawX, float rawY) { return GR_Window_Views_Get_ID(int(rawX), int(rawY)); }

// Collects the ids of the instances that handle the given event and lie under a raw point. With
// append set, the list grows into a union over several event kinds and an id already in it is not
// added twice, so an instance gets an event once even when it handles several of the kinds.
void GetInstanceListWithEventType(int32_t number, float x, float y, std::vector<int32_t>& list, bool append)
{
    if (!append) list.clear();
    const Positions room = ConvertRawPos(-1, x, y);
    const int64_t stamp = TakeCreateCounter();
    ForEachInstanceWithEvent(EVENT_GESTURE, number, stamp, [&](CInstance* i) {
        float px = room.roomX, py = room.roomY;
        if ((i->m_Instflags & INSTFLAG_UI_SPACE_2) != 0) {
            // Where the mouse stage last read the pointer: the gesture stage runs first.
            int32_t wx = 0, wy = 0;
            GetMouseStageWindowPosition(wx, wy);
            ConvertRawToGUI(float(wx), float(wy), &px, &py);
        } else if ((i->m_Instflags & INSTFLAG_UI_SPACE_1) != 0) {
            GetViewDimensions(px, py);
        }
        if (!i->Collision_Point(px, py, true)) return;
        if (append && std::find(list.begin(), list.end(), i->i_id) != list.end()) return;
        list.push_back(i->i_id);
    });
}

// ---------------------------------------------------------------- events

struct CGestureEvent {
    int32_t kind;
    int32_t map;
    // A copy of the gesture's ids as they were when raised, not the gesture's own list:
    // a flick adds the instances at the release point to that list after the drag end
    // is raised, and a shared list would send the drag end to them as well, instances
    // the drag never started on.
    std::vector<int32_t> targets;
};
std::vector<CGestureEvent> g_Gesture_Events;
std::vector<GestureEventRecord> g_LastEvents;

// Called at the start of the next step rather than after dispatch, so the maps and the records
// from LastGestureEvents stay usable between steps. Clearing the queue here also keeps old events
// from being sent again.
void DestroyEventMaps()
{
    for (CGestureEvent& e : g_Gesture_Events)
        if (e.map >= 0) DestroyDsMap(e.map, true);
    g_Gesture_Events.clear();
}

// The entries hold raw pointers into the key strings. Each string has its own heap allocation, so
// the pointers survive the vector growing and the builder being moved out of GenerateMap; short
// strings stored directly in a vector would change address when it grows.
struct MapBuilder {
    std::vector<DsMapEntry> entries;
    std::vector<std::unique_ptr<std::string>> keys;
    void Add(const std::string& key, double value)
    {
        keys.push_back(std::make_unique<std::string>(key));
        entries.push_back({keys.back()->c_str(), value, nullptr});
    }
    int Make()
    {
        DS_AutoMutex lock;
        return CreateDsMap(int(entries.size()), entries.data());
    }
};

// Only queues the event. Handlers run later from ProcessGestureEvents, once the update pass is
// over, so no script code runs from here while gestures are still being updated.
void Raise(int32_t kind, MapBuilder& map, const std::vector<int32_t>& targets)
{
    g_Gesture_Events.push_back({kind, map.Make(), targets});
}

// ---------------------------------------------------------------- gestures

class CGesture {
public:
    // Drawn at construction, so a gesture that turns into another one does not pass its id on: a
    // drag reports a different "gesture" value from the unknown gesture it came from.
    int32_t id = g_GestureID++;
    int32_t kind = kUnknown;
    std::vector<int32_t> targets;
    int32_t state = 0;                            // 0 new, 1 and 2 running, -1 finished
    // HandleGestures writes lastUpdateTime after each Update call, so inside Update it still holds
    // the time of the previous step.
    int64_t startTime = 0, lastUpdateTime = 0;

    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool IsUsingTouch(int device) const = 0;
    virtual bool IsUsingTouchUID(int id) const = 0;
    virtual int NumUsedTouches() const = 0;
};

std::vector<std::unique_ptr<CGesture>> g_Gestures;

// May be called from within a gesture's own Update. The vector may reallocate, but it holds
// pointers, so the gesture being updated stays where it is.
void AppendGesture(std::unique_ptr<CGesture> g, int64_t now)
{
    g->state = 0;
    g->startTime = g->lastUpdateTime = now;
    g_Gestures.push_back(std::move(g));
}

class CSingleFingerGesture : public CGesture {
public:
    int32_t device = 0;
    int32_t view = -1;
    float curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0;
    float moveX = 0, moveY = 0;
    float speed = 0;
    int32_t tapCount = 0;

    bool IsUsingTouch(int d) const override { return d == device; }
    bool IsUsingTouchUID(int uid) const override
    {
        // This gesture stores a device, not a touch id, so the id is resolved through the touch
        // list. An id that is no longer listed counts as not used.
        const CTouchAction* t = GetTouchActionFromUID(uid);
        return t != nullptr && t->device == device;
    }
    int NumUsedTouches() const override { return 1; }

    // While the button is up, the current and previous positions keep the values of the last held
    // step. The tap and drag end events rely on this: they report that last position and movement
    // after the finger has gone.
    void CommonUpdate(int64_t now)
    {
        if (ButtonDown(device)) {
            prevX = curX;
            prevY = curY;
            curX = float(GetRawMouseX(device));
            curY = float(GetRawMouseY(device));
            moveX = curX - prevX;
            moveY = curY - prevY;
            const double seconds = double(now - lastUpdateTime) / 1000000.0;
            if (seconds > 0) speed = float(CalcDistInches(moveX, moveY) / seconds);
        }
        // Once a view is found it is kept, so a gesture that crosses into another view goes on
        // reporting room positions through the same one. While the value is -1 the lookup is
        // repeated on each update.
        if (view == -1) view = ViewUnder(curX, curY);
    }
    // True when the movement of this one step is above the drag distance or the gesture is older
    // than the drag time. With the defaults at 96 dpi, 10 pixels in a step (0.104 inch) are enough
    // and 9 (0.094) are not. A slow or still finger therefore counts as moved through the time
    // limit, after 160 ms.
    bool Moved(int64_t now) const
    {
        return CalcDistInches(moveX, moveY) > g_GestureDragTriggerDistance || now - startTime > g_GestureDragTriggerTime;
    }

    // The diff values compare the two points given by the caller, converted through the same view,
    // so passing one point twice gives a map with zero movement. The raw, GUI and room forms are
    // kept side by side because scrolling or scaling views makes them differ.
    MapBuilder GenerateMap(float x, float y, float px, float py) const
    {
        const Positions p = ConvertRawPos(view, x, y), q = ConvertRawPos(view, px, py);
        const Positions s = ConvertRawPos(view, startX, startY);
        MapBuilder m;
        m.Add("gesture", id);
        m.Add("touch", device);
        m.Add("posX", p.roomX);
        m.Add("posY", p.roomY);
        m.Add("rawposX", x);
        m.Add("rawposY", y);
        m.Add("guiposX", p.guiX);
        m.Add("guiposY", p.guiY);
        m.Add("diffX", p.roomX - q.roomX);
        m.Add("diffY", p.roomY - q.roomY);
        m.Add("rawdiffX", x - px);
        m.Add("rawdiffY", y - py);
        m.Add("guidiffX", p.guiX - q.guiX);
        m.Add("guidiffY", p.guiY - q.guiY);
        m.Add("rawstartposX", startX);
        m.Add("rawstartposY", startY);
        m.Add("guistartposX", s.guiX);
        m.Add("guistartposY", s.guiY);
        m.Add("viewstartposX", s.roomX);
        m.Add("viewstartposY", s.roomY);
        return m;
    }

    // A tap event of the point with its tap count, sent to the instances there.
    void RaiseTap(float x, float y, float px, float py, int count)
    {
        MapBuilder m = GenerateMap(x, y, px, py);
        m.Add("tapcount", count);
        std::vector<int32_t> at;
        GetInstanceListWithEventType(kEvTap, x, y, at, false);
        Raise(kEvTap, m, at);
    }

    // Ends this gesture and appends its replacement, which starts with fresh times and finds its
    // own view. Since HandleGestures also reaches gestures appended during its pass, the
    // replacement gets its first update in the same step and no step is lost in the change.
    template <class G>
    void Become(int64_t now, float x, float y, float sx, float sy)
    {
        auto g = std::make_unique<G>();
        g->device = device;
        g->curX = g->prevX = x;
        g->curY = g->prevY = y;
        g->startX = sx;
        g->startY = sy;
        g->tapCount = tapCount;
        state = -1;
        AppendGesture(std::move(g), now);
    }
};

// The first update sends the drag start at the start point with no movement. Later updates send a
// dragging event for each step in which the position changed, and the release sends the drag end,
// followed by a flick if the finger was fast enough.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag() { kind = kDrag; }
    void Update(int64_t now) override
    {
        CommonUpdate(now);
        if (state == 0) {
            MapBuilder m = GenerateMap(startX, startY, startX, startY);
            // The targets are fixed here, as the union of instances at the start point that handle
            // any of the four drag kinds. An object that handles only the drag end still has to be
            // found now, because the pointer may be far away by then. Dispatch later skips targets
            // without a handler for the event at hand.
            GetInstanceListWithEventType(kEvDragStart, startX, startY, targets, false);
            for (int32_t e : {kEvDragging, kEvDragEnd, kEvFlick})
                GetInstanceListWithEventType(e, startX, startY, targets, true);
            Raise(kEvDragStart, m, targets);
            state = 1;
            return;
        }
        if (ButtonDown(device)) {
            if (curX != prevX || curY != prevY) {
                MapBuilder m = GenerateMap(curX, curY, prevX, prevY);
                Raise(kEvDragging, m, targets);
            }
            return;
        }
        // The movement is that of the last held step and the time is that since the previous
        // update. With 16 ms and 96 dpi, 8 pixels give 500 pixels a second or 5.2 inches a second,
        // a flick at the default of 2; 3 pixels give 187 after truncation, or 1.95, which is not.
        // A finger that rested in its last held step gives 0.
        const double seconds = double(now - lastUpdateTime) / 1000000.0;
        float vx = 0, vy = 0;
        if (seconds > 0) {
            vx = ConvertXDPI(float(std::trunc((curX - prevX) / seconds)));
            vy = ConvertYDPI(float(std::trunc((curY - prevY) / seconds)));
        }
        const bool flick = std::hypot(vx, vy) > g_GestureFlickTriggerSpeed;
        MapBuilder m = GenerateMap(curX, curY, prevX, prevY);
        m.Add("isflick", flick ? 1 : 0);
        Raise(kEvDragEnd, m, targets);
        if (flick) {
            MapBuilder f = GenerateMap(curX, curY, prevX, prevY);
            // A flick also goes to the instances under the release point, added to the ones the
            // drag started on.
            GetInstanceListWithEventType(kEvFlick, curX, curY, targets, true);
            Raise(kEvFlick, f, targets);
        }
        state = -1;
    }
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap() { kind = kTap; }
    // The start is where the first press went down, and it stays fixed for the whole series of
    // taps, so small offsets between taps cannot add up to a wandering target.
    bool NearStart() const { return CalcDistInches(curX - startX, curY - startY) < g_GestureDoubleTapTriggerDistance; }
    void Update(int64_t now) override;
};

// Represents the second press, from button down to release. With tap counting it runs beside the
// tap gesture that made it; without, it has replaced that gesture.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap() { kind = kDoubleTap; }
    void Update(int64_t now) override
    {
        CommonUpdate(now);
        if (ButtonDown(device)) {
            if (!Moved(now)) return;
            // With tap counting, the tap gesture on the same device turns into the drag in this
            // situation, so this one just ends; starting a drag here too would give two drags for
            // one finger.
            if (g_GestureUseTapCount) {
                state = -1;
                return;
            }
            const float sx = startX, sy = startY;
            // Without tap counting, the first tap has not been sent yet and is sent now. The new
            // drag queues its start event only when it is updated later in this pass, so the tap
            // reaches instances before the drag start.
            Become<CGestureDrag>(now, sx, sy, sx, sy);
            RaiseTap(sx, sy, sx, sy, 1);
            return;
        }
        MapBuilder m = GenerateMap(curX, curY, prevX, prevY);
        std::vector<int32_t> at;
        GetInstanceListWithEventType(kEvDoubleTap, curX, curY, at, false);
        Raise(kEvDoubleTap, m, at);
        state = -1;
    }
};

// Without tap counting the gesture waits to learn whether a second press follows. With it, state 0
// sends the first tap, state 1 waits for the next press and state 2 waits for that press to end,
// going back to 1 with a higher count. Letting the double tap time run out in state 1 ends the
// series.
void CGestureTap::Update(int64_t now)
{
    CommonUpdate(now);
    if (!g_GestureUseTapCount) {
        if (now - startTime > g_GestureDoubleTapTriggerTime) {
            RaiseTap(curX, curY, prevX, prevY, 1);
            state = -1;
        } else if (ButtonDown(device)) {
            if (NearStart()) {
                Become<CGestureDoubleTap>(now, curX, curY, curX, curY);
            } else {
                RaiseTap(curX, curY, prevX, prevY, 1);
                state = -1;
            }
        }
        return;
    }
    switch (state) {
    case 0:
        tapCount = 1;
        RaiseTap(curX, curY, prevX, prevY, 1);
        // The time allowed for the next press counts from the release just handled, not from the
        // first press.
        startTime = now;
        state = 1;
        break;
    case 1:
        if (now - startTime > g_GestureDoubleTapTriggerTime) {
            state = -1;
        } else if (ButtonDown(device)) {
            if (NearStart()) {
                startTime = now;
                state = 2;
                // Only the second press of a series gets a double tap gesture. In a triple tap the
                // third press finds tapCount at 2, so the result is taps counted 1, 2 and 3 and
                // one double tap. This gesture stands earlier in the list, so tap 2 is queued
                // before the double tap.
                if (tapCount == 1) {
                    auto g = std::make_unique<CGestureDoubleTap>();
                    g->device = device;
                    g->curX = g->prevX = g->startX = curX;
                    g->curY = g->prevY = g->startY = curY;
                    AppendGesture(std::move(g), now);
                }
            } else {
                // A press too far away ends the series. Finished gestures are removed before new
                // ones are looked for, so the held device gets a fresh unknown gesture in the same
                // step.
                state = -1;
            }
        }
        break;
    case 2:
        if (ButtonDown(device)) {
            if (Moved(now)) Become<CGestureDrag>(now, startX, startY, startX, startY);
        } else {
            ++tapCount;
            RaiseTap(curX, curY, prevX, prevY, tapCount);
            startTime = now;
            state = 1;
        }
        break;
    default: break;
    }
}

// A press not yet classified: moving fast or holding past the drag time makes it a drag, and a
// release before that makes it a tap. The tap takes the release point as its position but keeps
// the press point as its start.
class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown() { kind = kUnknown; }
    void Update(int64_t now) override
    {
        CommonUpdate(now);
        if (ButtonDown(device)) {
            if (Moved(now)) Become<CGestureDrag>(now, startX, startY, startX, startY);
        } else {
            Become<CGestureTap>(now, curX, curY, startX, startY);
        }
    }
};

// ---------------------------------------------------------------- two fingers

class CTwoFingerGesture : public CGesture {
public:
    // Ids rather than devices, because a device can be pressed again within the life of the
    // gesture's owner lists, and the new press must not carry on the old pair.
    int32_t touch1 = -1, touch2 = -1;             // touch ids, the first touch first
    int32_t view = -1;

    bool IsUsingTouch(int device) const override
    {
        for (int32_t uid : {touch1, touch2}) {
            const CTouchAction* t = GetTouchActionFromUID(uid);
            if (t != nullptr && t->device == device) return true;
        }
        return false;
    }
    bool IsUsingTouchUID(int uid) const override { return uid == touch1 || uid == touch2; }
    int NumUsedTouches() const override { return 2; }

    MapBuilder CommonMap(const TouchRecord& a, const TouchRecord& b, int deviceA, int deviceB) const
    {
        MapBuilder m;
        m.Add("gesture", id);
        m.Add("touch1", deviceA);
        m.Add("touch2", deviceB);
        int n = 1;
        for (const TouchRecord* r : {&a, &b}) {
            const Positions p = ConvertRawPos(view, float(r->rawX), float(r->rawY));
            const std::string k = std::to_string(n++);
            m.Add("posX" + k, p.roomX);
            m.Add("posY" + k, p.roomY);
            m.Add("rawposX" + k, r->rawX);
            m.Add("rawposY" + k, r->rawY);
            m.Add("guiposX" + k, p.guiX);
            m.Add("guiposY" + k, p.guiY);
        }
        return m;
    }
    // Both touches still listed with records (released in this step or not), or false.
    bool Listed(CTouchAction** a, CTouchAction** b) const
    {
        *a = GetTouchActionFromUID(touch1);
        *b = GetTouchActionFromUID(touch2);
        // Both pointers are written before anything is tested, so after a false result the caller
        // can still use whichever touch was found. The end events depend on that.
        return *a != nullptr && *b != nullptr && !(*a)->Empty() && !(*b)->Empty();
    }
    // Both touches listed and neither released, or false.
    bool Touches(CTouchAction** a, CTouchAction** b) const
    {
        return Listed(a, b) && !(*a)->released && !(*b)->released;
    }
    void AddPoint(MapBuilder& m, const char* name, float x, float y) const
    {
        const Positions p = ConvertRawPos(view, x, y);
        m.Add(std::string(name) + "X", p.roomX);
        m.Add(std::string(name) + "Y", p.roomY);
        m.Add(std::string("raw") + name + "X", x);
        m.Add(std::string("raw") + name + "Y", y);
        m.Add(std::string("gui") + name + "X", p.guiX);
        m.Add(std::string("gui") + name + "Y", p.guiY);
    }
};

// The angle of the vector from a to b in inches: 0 along +y, growing clockwise in
// screen terms; false for a zero vector.
bool AngleOf(const TouchRecord& a, const TouchRecord& b, double* angle)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
    if (length <= 0) return false;
    // Rounding can push the ratio just past 1, where acos gives no number, hence the clamp. The
    // arc cosine covers only half a turn, so a negative dx selects the other half: (0,1) gives 0,
    // (1,0) gives pi/2, (0,-1) gives pi and (-1,0) gives 3 pi/2.
    double theta = std::acos(std::clamp(dy / length, -1.0, 1.0));
    if (dx < 0) theta = 2 * kPi - theta;
    *angle = theta;
    return true;
}

// The change is brought within pi either way: wrapped only when above pi, a turn across
// the line where the angle goes from 2 pi back to 0 counts as 350 degrees in one of the
// two directions, and a small rotation starts a gesture and reports its angle wrong.
double AngleChange(double from, double to)
{
    // From 350 to 10 degrees the plain difference is -340, which becomes a turn of +20; from 10 to
    // 350 it becomes -20.
    double change = to - from;
    if (change > kPi) change -= 2 * kPi;
    else if (change < -kPi) change += 2 * kPi;
    return change;
}

// The midpoint and targets are taken once, at the start, and stay the same for the whole pinch
// even if both fingers drift. Each event carries the scale against the previous distance and
// against the starting one.
class CGesturePinch : public CTwoFingerGesture {
public:
    float midX = 0, midY = 0;
    float startDistance = 0, lastDistance = 0;
    CGesturePinch() { kind = kPinch; }

    void RaiseWith(int32_t event, const TouchRecord& a, const TouchRecord& b, int da, int db, double rel, double abs)
    {
        MapBuilder m = CommonMap(a, b, da, db);
        AddPoint(m, "midpoint", midX, midY);
        m.Add("relativescale", rel);
        m.Add("absolutescale", abs);
        Raise(event, m, targets);
    }
    void Update(int64_t) override
    {
        CTouchAction *a, *b;
        if (state == 0) {
            // A touch released in this step still starts it. Both were held when the
            // gesture was added and a touch leaves the list only a step after its
            // release, so a missing one is not expected here: if it ever is, the gesture
            // ends rather than read a record that is not there.
            if (!Listed(&a, &b)) {
                state = -1;
                return;
            }
            const TouchRecord &ra = *a->LatestRecord(), &rb = *b->LatestRecord();
            midX = (ra.rawX + rb.rawX) * 0.5f;
            midY = (ra.rawY + rb.rawY) * 0.5f;
            GetInstanceListWithEventType(kEvPinchIn, midX, midY, targets, false);
            for (int32_t e : {kEvPinchOut, kEvPinchStart, kEvPinchEnd})
                GetInstanceListWithEventType(e, midX, midY, targets, true);
            startDistance = lastDistance = CalcDistInches(float(rb.rawX - ra.rawX), float(rb.rawY - ra.rawY));
            // Must be set before the start event is raised, because both the touch positions and
            // the midpoint in its map are converted through this view.
            view = ViewUnder(midX, midY);
            RaiseWith(kEvPinchStart, ra, rb, a->device, b->device, 1, 1);
            state = 1;
            return;
        }
        // Lifting either finger ends the pinch. In the release step the touch is still listed, so
        // its last held position is normally what the end event reports.
        if (!Touches(&a, &b)) {
            // The touches may be gone: their last records, or the midpoint.
            TouchRecord ra, rb;
            ra.rawX = rb.rawX = int32_t(midX);
            ra.rawY = rb.rawY = int32_t(midY);
            if (a != nullptr && a->LatestRecord() != nullptr) ra = *a->LatestRecord();
            if (b != nullptr && b->LatestRecord() != nullptr) rb = *b->LatestRecord();
            RaiseWith(kEvPinchEnd, ra, rb, a != nullptr ? a->device : -1, b != nullptr ? b->device : -1, 1, 1);
            state = -1;
            return;
        }
        const TouchRecord &ra = *a->LatestRecord(), &rb = *b->LatestRecord();
        const TouchRecord *pa = a->PreviousRecord(), *pb = b->PreviousRecord();
        const bool movedA = pa != nullptr && (pa->rawX != ra.rawX || pa->rawY != ra.rawY);
        const bool movedB = pb != nullptr && (pb->rawX != rb.rawX || pb->rawY != rb.rawY);
        // Records are added each step even for still fingers, so the last two are compared and a
        // step without movement sends nothing.
        if (!movedA && !movedB) return;
        const float d = CalcDistInches(float(rb.rawX - ra.rawX), float(rb.rawY - ra.rawY));
        // With a starting distance of 2 inches, a last one of 2.5 and a current one of 3, the
        // relative scale is 1.2 and the absolute one 1.5, sent as a pinch out. Fingers that move
        // while keeping their distance give exactly 1, and no event.
        const double absolute = startDistance > 0 ? d / startDistance : 1.0;
        if (lastDistance <= 0) return;
        const double relative = d / lastDistance;
        lastDistance = d;
        if (relative > 1) RaiseWith(kEvPinchOut, ra, rb, a->device, b->device, relative, absolute);
        else if (relative < 1) RaiseWith(kEvPinchIn, ra, rb, a->device, b->device, relative, absolute);
    }
};

// Follows the angle of the line between the two touches. The pivot and the targets are fixed at
// the start, as the midpoint of the first records.
class CGestureRotate : public CTwoFingerGesture {
public:
    float pivotX = 0, pivotY = 0;
    double startAngle = 0, lastAngle = 0, accumulated = 0;
    CGestureRotate() { kind = kRotate; }

    void RaiseWith(int32_t event, const TouchRecord& a, const TouchRecord& b, int da, int db, double rel, double abs)
    {
        MapBuilder m = CommonMap(a, b, da, db);
        AddPoint(m, "pivot", pivotX, pivotY);
        m.Add("relativeangle", rel);
        m.Add("absoluteangle", abs);
        Raise(event, m, targets);
    }
    void Update(int64_t) override
    {
        CTouchAction *a, *b;
        if (state == 0) {
            // A touch released in this step still starts it. Both were held when the
            // gesture was added and a touch leaves the list only a step after its
            // release, so a missing one is not expected here: if it ever is, the gesture
            // ends rather than read a record that is not there.
            if (!Listed(&a, &b)) {
                state = -1;
                return;
            }
            const TouchRecord &ra = *a->LatestRecord(), &rb = *b->LatestRecord();
            pivotX = (ra.rawX + rb.rawX) * 0.5f;
            pivotY = (ra.rawY + rb.rawY) * 0.5f;
            GetInstanceListWithEventType(kEvRotating, pivotX, pivotY, targets, false);
            for (int32_t e : {kEvRotateStart, kEvRotateEnd}) GetInstanceListWithEventType(e, pivotX, pivotY, targets, true);
            double angle;
            if (AngleOf(ra, rb, &angle)) startAngle = lastAngle = angle;
            view = ViewUnder(pivotX, pivotY);
            RaiseWith(kEvRotateStart, ra, rb, a->device, b->device, 0, 0);
            state = 1;
            return;
        }
        if (!Touches(&a, &b)) {
            TouchRecord ra, rb;
            ra.rawX = rb.rawX = int32_t(pivotX);
            ra.rawY = rb.rawY = int32_t(pivotY);
            if (a != nullptr && a->LatestRecord() != nullptr) ra = *a->LatestRecord();
            if (b != nullptr && b->LatestRecord() != nullptr) rb = *b->LatestRecord();
            RaiseWith(kEvRotateEnd, ra, rb, a != nullptr ? a->device : -1, b != nullptr ? b->device : -1, 0,
                      accumulated * kRadToDeg);
            state = -1;
            return;
        }
        const TouchRecord &ra = *a->LatestRecord(), &rb = *b->LatestRecord();
        double angle;
        // Touches at the same point have no direction, so that step is skipped and the last angle
        // kept; the next usable angle is then measured against it.
        if (!AngleOf(ra, rb, &angle) || angle == lastAngle) return;
        const double change = AngleChange(lastAngle, angle);
        // The total is built from the wrapped steps rather than from the angle minus the start
        // angle, so it can pass a full turn: ten steps of 40 degrees report 400, not 40.
        accumulated += change;
        lastAngle = angle;
        RaiseWith(kEvRotating, ra, rb, a->device, b->device, change * kRadToDeg, accumulated * kRadToDeg);
    }
};

// ---------------------------------------------------------------- new gestures

bool UsedByAnyGesture(int device)
{
    return std::any_of(g_Gestures.begin(), g_Gestures.end(),
                       [&](const std::unique_ptr<CGesture>& g) { return g->IsUsingTouch(device); });
}

void AddSingleFingerGestures(int64_t now)
{
    for (int device = 0; device < MAX_MOUSE_DEVICES; ++device) {
        // A finger that takes part in a pinch or rotation also counts as used, so it does not
        // start a new single-finger gesture while that lasts. A single-finger gesture that was
        // already running goes on beside it.
        if (!ButtonDown(device) || UsedByAnyGesture(device)) continue;
        auto g = std::make_unique<CGestureUnknown>();
        g->device = device;
        g->curX = g->prevX = g->startX = float(GetRawMouseX(device));
        g->curY = g->prevY = g->startY = float(GetRawMouseY(device));
        AppendGesture(std::move(g), now);
    }
}

// Whether a pair may start a two-finger gesture of the kind: no such gesture uses both,
// and no two-touch gesture uses exactly one of them.
bool PairFree(const CTouchAction& a, const CTouchAction& b, int kind)
{
    // A pinch and a rotation may share the same two touches, but a third finger cannot pair up
    // with one of them: with 1 and 2 in a pinch, the pair 1 and 3 uses just one of its touches and
    // is refused. The pair is checked again on each call, so gestures added earlier in the same
    // pass count.
    for (const auto& g : g_Gestures) {
        const bool usesA = g->IsUsingTouchUID(a.id), usesB = g->IsUsingTouchUID(b.id);
        if (g->kind == kind && usesA && usesB) return false;
        if (g->NumUsedTouches() == 2 && usesA != usesB) return false;
    }
    return true;
}

template <class F>
void ForEachLivePair(F&& f)
{
    for (size_t i = 0; i < g_TouchActions.size(); ++i)
        for (size_t j = i + 1; j < g_TouchActions.size(); ++j) {
            CTouchAction& a = *g_TouchActions[i];
            CTouchAction& b = *g_TouchActions[j];
            if (a.released || b.released || a.Empty() || b.Empty()) continue;
            f(a, b);
        }
}

// A pair starts a pinch when at least one finger has moved farther than the trigger distance from
// where it went down, and the movement runs along the line between the fingers. Cosines replace
// angles so that plain dot products can be compared.
void TestForNewPinches(int64_t now)
{
    const float T = g_GesturePinchTriggerDistance;
    const float cosT = std::cos(g_GesturePinchPointAngleTowardsThreshold * kDegToRad);
    const float cosA = std::cos(g_GesturePinchPointAngleAwayThreshold * kDegToRad);
    const float cosV = std::cos(g_GesturePinchVelAngleAwayThreshold * kDegToRad);
    ForEachLivePair([&](CTouchAction& a, CTouchAction& b) {
        if (!PairFree(a, b, kPinch)) return;
        const TouchRecord &la = *a.LatestRecord(), &lb = *b.LatestRecord();
        const float mAx = la.x - a.start.x, mAy = la.y - a.start.y, mBx = lb.x - b.start.x, mBy = lb.y - b.start.y;
        const float lenA = std::hypot(mAx, mAy), lenB = std::hypot(mBx, mBy);
        if (!(lenA > T || lenB > T)) return;
        const float dx = lb.x - la.x, dy = lb.y - la.y, d = std::hypot(dx, dy);
        const float ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
        const float nAx = lenA > 0 ? mAx / lenA : 0, nAy = lenA > 0 ? mAy / lenA : 0;
        const float nBx = lenB > 0 ? mBx / lenB : 0, nBy = lenB > 0 ? mBy / lenB : 0;
        // The cosine of the angle between each finger's movement and the direction to the other
        // finger: 1 is straight toward it, -1 straight away, 0 sideways. The sign is turned for
        // the second finger because the unit vector points from the first to the second.
        const float towardA = nAx * ux + nAy * uy, towardB = -(nBx * ux + nBy * uy);
        const bool stillA = lenA < 0.001f, stillB = lenB < 0.001f;
        // Accepts both closing and opening: at the default 45 degrees, a value above 0.707 or
        // below -0.707.
        auto pinching = [&](float toward) { return toward > cosT || toward < -cosA; };
        bool pinch = false;
        // A finger that has not moved has no direction, so only the other one is judged. When both
        // moved, they must also go opposite ways: two fingers swiping right along their joining
        // line have a dot product of 1 and do not pinch, while one going right and one going left
        // give -1 and do.
        if (!stillB && stillA) pinch = pinching(towardB);
        else if (!stillA && stillB) pinch = pinching(towardA);
        else if (!stillA && !stillB) pinch = nAx * nBx + nAy * nBy < -cosV && (pinching(towardB) || pinching(towardA));
        if (!pinch) return;
        auto g = std::make_unique<CGesturePinch>();
        g->touch1 = a.id;
        g->touch2 = b.id;
        AppendGesture(std::move(g), now);
    });
}

// Walks back through both rings and adds up the turn of the line between the touches. A rotation
// starts when the turn exceeds the trigger angle and the records reach back over the whole trigger
// time, so two fingers that have just landed cannot start one however fast they turn.
void TestForNewRotates(int64_t now)
{
    const int64_t limit = now - g_GestureRotateTriggerTime;
    ForEachLivePair([&](CTouchAction& a, CTouchAction& b) {
        if (!PairFree(a, b, kRotate)) return;
        int ia = a.Latest(), ib = b.Latest();
        bool haveA = true, haveB = true, havePrevious = false;
        double previous = 0, total = 0;
        int64_t oldestReached = now;
        while (haveA && haveB) {
            const TouchRecord &ra = a.ring[ia], &rb = b.ring[ib];
            oldestReached = std::min(ra.time, rb.time);
            if (ra.time < limit && rb.time < limit) break;   // reached: the walk went past the window
            double angle;
            if (AngleOf(ra, rb, &angle)) {
                if (havePrevious) {
                    // Walking back in time: the rotation from this record to the newer one.
                    const double next = total + AngleChange(angle, previous);
                    // A total that changes sign means the fingers turned back within the window.
                    // The walk stops there, before reaching the limit, so a wobble normally fails
                    // the age test below.
                    if ((total > 0 && next < 0) || (total < 0 && next > 0)) break;
                    total = next;
                }
                previous = angle;
                havePrevious = true;
            }
            // Steps back whichever record is newer, or both when the times are equal, so the two
            // positions compared stay close in time even if the touches have different records.
            // The walk ends once either ring has no older record.
            const bool stepA = ra.time >= rb.time, stepB = rb.time >= ra.time;
            if (stepA) {
                haveA = ia != a.oldest;
                ia = (ia + kRing - 1) % kRing;
            }
            if (stepB) {
                haveB = ib != b.oldest;
                ib = (ib + kRing - 1) % kRing;
            }
        }
        // With the defaults this asks for more than 5 degrees, about 0.087 radians, in either
        // direction over 160 ms, roughly ten records at 60 steps a second.
        if (std::fabs(total) > g_GestureRotateTriggerAngle * kDegToRad && oldestReached <= limit) {
            auto g = std::make_unique<CGestureRotate>();
            g->touch1 = a.id;
            g->touch2 = b.id;
            AppendGesture(std::move(g), now);
        }
    });
}

void AddMultiFingerGestures(int64_t now)
{
    TestForNewPinches(now);
    TestForNewRotates(now);
}

// ---------------------------------------------------------------- dispatch

bool UsesGestures()
{
    // Counts objects with a gesture event in its instance form (0 to 12) or global form (64 to
    // 76). The result is kept until CleanGestures resets it, so a change to the objects' events is
    // not noticed before that.
    if (g_countUsesGestures < 0) {
        int32_t count = 0;
        for (int32_t n = 0; n <= 12; ++n) count += obj_numb_event[EVENT_GESTURE][n] + obj_numb_event[EVENT_GESTURE][n + 64];
        g_countUsesGestures = count;
    }
    return g_countUsesGestures > 0;
}

// Sends each queued event first to its targets and then, in the global form, to the instances that
// handle that form wherever they are. While the handlers run, g_EventDataMap names the map of the
// current event; it is set back to -1 afterwards.
void ProcessGestureEvents()
{
    g_LastEvents.clear();
    for (const CGestureEvent& e : g_Gesture_Events) {
        g_LastEvents.push_back({e.kind, e.map, e.targets});
        g_EventDataMap = e.map;
        const int64_t stamp = TakeCreateCounter();
        for (int32_t id : e.targets) {
            CInstance* i = CInstance::Find(id);
            // The targets of a drag or pinch were gathered steps ago, so an instance may be gone
            // by now or be marked to be skipped. Looking it up by id for each event also covers
            // one destroyed by an earlier handler in this loop.
            if (i == nullptr || (i->m_Instflags & INSTFLAG_STAGE_SKIPPED) != 0 || i->m_CreateCounter > stamp) continue;
            int32_t owner;
            // The target list is a union over related kinds, so having an entry in it does not
            // mean the object handles this one.
            if (Find_Event(i->i_objectindex, EVENT_GESTURE, e.kind, &owner) != nullptr)
                Perform_Event(i, i, EVENT_GESTURE, e.kind);
        }
        const int32_t global = ConvertGestureEventToTWEvent(e.kind, true);
        ForEachInstanceWithEvent(EVENT_GESTURE, global, stamp,
                                 [&](CInstance* i) { Perform_Event(i, i, EVENT_GESTURE, global); });
    }
    g_EventDataMap = -1;
}

// ---------------------------------------------------------------- settings built-ins

double SecondsOf(int64_t micros) { return double(micros) / 1000000.0; }
// Scripts give and read times in seconds while the globals hold microseconds: 0.16 becomes 160000,
// and SecondsOf turns it back.
int64_t MicrosOf(RValue* args) { return int64_t(QFGetReal(args, 0) * 1000000.0); }

// Makes a setter and getter pair for one setting. The read expression is expanded inside the
// setter and uses its local pointer a, so that name has to stay the same in the macro and in the
// rows below.
#define TW_GESTURE_SETTING(setter, getter, global, read, write)                         \
    void setter(RValue&, CInstance*, CInstance*, int argc, RValue* args)               \
    {                                                                                   \
        PaddedArgs<1> p(argc, args);                                                    \
        RValue* a = p.get();                                                            \
        global = read;                                                                  \
    }                                                                                   \
    void getter(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, write); }

TW_GESTURE_SETTING(F_DragTime, F_GetDragTime, g_GestureDragTriggerTime, MicrosOf(a), SecondsOf(g_GestureDragTriggerTime))
TW_GESTURE_SETTING(F_DragDistance, F_GetDragDistance, g_GestureDragTriggerDistance, QFGetFloat(a, 0),
                   g_GestureDragTriggerDistance)
TW_GESTURE_SETTING(F_FlickSpeed, F_GetFlickSpeed, g_GestureFlickTriggerSpeed, QFGetFloat(a, 0), g_GestureFlickTriggerSpeed)
TW_GESTURE_SETTING(F_DoubleTapTime, F_GetDoubleTapTime, g_GestureDoubleTapTriggerTime, MicrosOf(a),
                   SecondsOf(g_GestureDoubleTapTriggerTime))
TW_GESTURE_SETTING(F_DoubleTapDistance, F_GetDoubleTapDistance, g_GestureDoubleTapTriggerDistance, QFGetFloat(a, 0),
                   g_GestureDoubleTapTriggerDistance)
TW_GESTURE_SETTING(F_PinchDistance, F_GetPinchDistance, g_GesturePinchTriggerDistance, QFGetFloat(a, 0),
                   g_GesturePinchTriggerDistance)
TW_GESTURE_SETTING(F_PinchAngleTowards, F_GetPinchAngleTowards, g_GesturePinchPointAngleTowardsThreshold,
                   QFGetFloat(a, 0), g_GesturePinchPointAngleTowardsThreshold)
TW_GESTURE_SETTING(F_PinchAngleAway, F_GetPinchAngleAway, g_GesturePinchPointAngleAwayThreshold, QFGetFloat(a, 0),
                   g_GesturePinchPointAngleAwayThreshold)
TW_GESTURE_SETTING(F_RotateTime, F_GetRotateTime, g_GestureRotateTriggerTime, MicrosOf(a),
                   SecondsOf(g_GestureRotateTriggerTime))
TW_GESTURE_SETTING(F_RotateAngle, F_GetRotateAngle, g_GestureRotateTriggerAngle, QFGetFloat(a, 0),
                   g_GestureRotateTriggerAngle)
TW_GESTURE_SETTING(F_TapCount, F_GetTapCount, g_GestureUseTapCount, QFGetBool(a, 0), g_GestureUseTapCount ? 1.0 : 0.0)

#undef TW_GESTURE_SETTING

}  // namespace

int32_t ConvertGestureEventToTWEvent(int32_t kind, bool global)
{
    if (kind < 0 || kind >= 13) return -1;
    return global ? kind + 64 : kind;
}

const std::vector<GestureEventRecord>& LastGestureEvents() { return g_LastEvents; }

void HandleGestures()
{
    // When no object has a gesture event, the stage ends here and touches are not even recorded.
    if (!UsesGestures()) return;
    DestroyEventMaps();
    const int64_t now = g_pGestureClock != nullptr ? g_pGestureClock() : Timing_Time();
    UpdateTouchActions(now);
    // Gestures a gesture turns into are appended and updated in the same pass.
    for (size_t i = 0; i < g_Gestures.size(); ++i) {
        // The loop goes by index and reads the size each time, because an update may append to the
        // vector, which would invalidate iterators. The gesture is looked up again after the call
        // for the same reason.
        g_Gestures[i]->Update(now);
        g_Gestures[i]->lastUpdateTime = now;
    }
    ProcessGestureEvents();
    // Finished gestures go before the search for new ones; otherwise a held device would still
    // count as used and its press would wait another step. Gestures added after this point get
    // their first update in the next step.
    std::erase_if(g_Gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });
    AddSingleFingerGestures(now);
    AddMultiFingerGestures(now);
}

// Running gestures are dropped without sending end events. The cached event count is cleared too,
// so it is worked out again at the next HandleGestures call.
void CleanGestures()
{
    g_Gestures.clear();
    DestroyEventMaps();
    g_LastEvents.clear();
    g_TouchActions.clear();
    g_countUsesGestures = -1;
}

void AddGestureFunctions()
{
    static constexpr BuiltinRow kRows[] = {
        {"gesture_drag_time", F_DragTime, 1},
        {"gesture_drag_distance", F_DragDistance, 1},
        {"gesture_flick_speed", F_FlickSpeed, 1},
        {"gesture_double_tap_time", F_DoubleTapTime, 1},
        {"gesture_double_tap_distance", F_DoubleTapDistance, 1},
        {"gesture_pinch_distance", F_PinchDistance, 1},
        {"gesture_pinch_angle_towards", F_PinchAngleTowards, 1},
        {"gesture_pinch_angle_away", F_PinchAngleAway, 1},
        {"gesture_rotate_time", F_RotateTime, 1},
        {"gesture_rotate_angle", F_RotateAngle, 1},
        {"gesture_tap_count", F_TapCount, 1},
        {"gesture_get_drag_time", F_GetDragTime, 0},
        {"gesture_get_drag_distance", F_GetDragDistance, 0},
        {"gesture_get_flick_speed", F_GetFlickSpeed, 0},
        {"gesture_get_double_tap_time", F_GetDoubleTapTime, 0},
        {"gesture_get_double_tap_distance", F_GetDoubleTapDistance, 0},
        {"gesture_get_pinch_distance", F_GetPinchDistance, 0},
        {"gesture_get_pinch_angle_towards", F_GetPinchAngleTowards, 0},
        {"gesture_get_pinch_angle_away", F_GetPinchAngleAway, 0},
        {"gesture_get_rotate_time", F_GetRotateTime, 0},
        {"gesture_get_rotate_angle", F_GetRotateAngle, 0},
        {"gesture_get_tap_count", F_GetTapCount, 0},
    };
    RegisterRows(kRows);
}
