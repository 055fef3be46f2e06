// The per-step event stages: alarms, steps, other events, asynchronous events, time
// lines and time sources.
#include "runner/event_stages.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/threads.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/json_encode.h"
#include "draw/camera_manager.h"
#include "draw/sprite.h"
#include "runner/main_loop.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "script/call_entry_points.h"
#include "script/variable_main.h"
#include "sequence/sequence_manager.h"
#include "sequence/time_source.h"

namespace {

// Fires the timed, positional and asynchronous events of a step. A stage takes a creation stamp
// before it walks the instances, and one with several rounds, such as the twelve alarms, shares a
// single stamp between them. HandleOther compares each instance's box, or its position when it has
// no shape, with the room and the visible views. HandleAsyncEvents first empties the queue that
// AddAsyncMethod fills, then advances the HTTP list, all under the request mutex. g_HTTP_AsyncLoad
// carries a request's data map to the event handlers and returns to -1 afterwards.
constexpr int32_t EVENT_OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t EVENT_OTHER_BOUNDARY = 1;
// The view's index is added to this and to the boundary number: view 3 fires 43 when outside and
// 53 on the boundary.
constexpr int32_t EVENT_OTHER_OUTSIDE_VIEW = 40;
constexpr int32_t EVENT_OTHER_BOUNDARY_VIEW = 50;
constexpr int32_t EVENT_ASYNC_HTTP = 62;

// Whether the instance has a sprite or a mask that exists, so that its box counts.
bool HasShape(const CInstance* i) { return Sprite_Exists(i->i_spriteindex) || Sprite_Exists(i->i_maskindex); }

// Brings the box up to date before handing it out. The reference is to the instance's own field,
// so the callers finish their tests before they fire an event that could move it.
const tagQFRECT& Box(CInstance* i)
{
    i->Maybe_Compute_BoundingBox(true);
    return i->i_bbox;
}

// ---------------------------------------------------------------- views

struct ViewQuad {
    float left = 0, top = 0, right = 0, bottom = 0;  // truncated to whole units
    bool precise = false;                            // the quad's edges are tested too
    float px[4] = {}, py[4] = {};                    // corners P0..P3

    // Dk.x·(Q.y − Pk.y) − Dk.y·(Q.x − Pk.x) of edge k.
    float Edge(int k, float x, float y) const
    {
        const int n = (k + 1) & 3;
        const float dx = px[n] - px[k], dy = py[n] - py[k];
        return dx * (y - py[k]) - dy * (x - px[k]);
    }
    // Some edge has every corner of the box on or beyond it.
    bool BoxOutside(const tagQFRECT& b) const
    {
        const float cx[4] = {b.left, b.right, b.right, b.left}, cy[4] = {b.top, b.top, b.bottom, b.bottom};
        for (int k = 0; k < 4; ++k) {
            bool all = true;
            for (int c = 0; c < 4 && all; ++c) all = Edge(k, cx[c], cy[c]) >= 0.0f;
            if (all) return true;
        }
        return false;
    }
    // True when some corner lies strictly beyond some edge, so the box is not wholly inside. A box
    // far away passes as well, which is why the caller also asks for !BoxOutside.
    bool BoxCrosses(const tagQFRECT& b) const
    {
        const float cx[4] = {b.left, b.right, b.right, b.left}, cy[4] = {b.top, b.top, b.bottom, b.bottom};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 4; ++c)
                if (Edge(k, cx[c], cy[c]) > 0.0f) return true;
        return false;
    }
    // A point exactly on an edge gives 0 and counts as outside, stricter than the comparison with
    // the bounds, which lets it in.
    bool PointOutside(float x, float y) const
    {
        for (int k = 0; k < 4; ++k)
            if (Edge(k, x, y) >= 0.0f) return true;
        return false;
    }
};

// A view's rectangle in the room: the corners of clip space taken back through its
// camera; the empty rectangle at the origin, without the quad, when it has none.
ViewQuad ViewGeometry(const CViewTW& view)
{
    ViewQuad q;
    CCamera* camera = g_CM != nullptr && view.m_cameraId != -1 ? g_CM->GetCamera(view.m_cameraId) : nullptr;
    if (camera == nullptr) return q;
    // The inverse matrix is read just below, so a camera with pending changes has to be updated
    // first.
    if (camera->IsViewDirty()) camera->CameraUpdate();
    const qfMatrix inv = camera->GetInvViewProjMat();
    const float cx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, cy[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int k = 0; k < 4; ++k) {
        // Transforms (cx, cy, 0, 1) and does not divide by w, so the corners are right for
        // projections without perspective.
        q.px[k] = cx[k] * inv.m[0] + cy[k] * inv.m[4] + inv.m[12];
        q.py[k] = cx[k] * inv.m[1] + cy[k] * inv.m[5] + inv.m[13];
    }
    // trunc cuts toward zero, so −10.7 becomes −10 and 10.7 becomes 10. The corners keep their
    // fractions for the edge tests.
    q.left = std::trunc(std::min({q.px[0], q.px[1], q.px[2], q.px[3]}));
    q.right = std::trunc(std::max({q.px[0], q.px[1], q.px[2], q.px[3]}));
    q.top = std::trunc(std::min({q.py[0], q.py[1], q.py[2], q.py[3]}));
    q.bottom = std::trunc(std::max({q.py[0], q.py[1], q.py[2], q.py[3]}));
    q.precise = true;
    return q;
}

// Fires on the way out, not on every step outside: the flag remembers that the event has been sent
// and is cleared once the instance is back. In a room 640 wide a box whose left side is at 640 is
// still inside; at 641 it fires once and then stays quiet until it returns.
void OutsideRoom(CRoom* room)
{
    const float w = float(room->m_width), h = float(room->m_height);
    ForEachInstanceWithEvent(EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM, TakeCreateCounter(), [&](CInstance* i) {
        bool inside;
        if (HasShape(i)) {
            const tagQFRECT& b = Box(i);
            inside = b.right >= 0.0f && b.left <= w && b.bottom >= 0.0f && b.top <= h;
        } else {
            inside = i->i_x >= 0.0f && i->i_x <= w && i->i_y >= 0.0f && i->i_y <= h;
        }
        if (inside) {
            i->m_Instflags &= ~INSTFLAG_OUTSIDE_ROOM;
            return;
        }
        if ((i->m_Instflags & INSTFLAG_OUTSIDE_ROOM) == 0) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM);
        i->m_Instflags |= INSTFLAG_OUTSIDE_ROOM;
    });
}

// Keeps no flag, so the event repeats in every step in which the box reaches past an edge, and
// also when it lies wholly outside. A box side exactly on 0 or on the room's width does not count.
void IntersectBoundary(CRoom* room)
{
    const float w = float(room->m_width), h = float(room->m_height);
    ForEachInstanceWithEvent(EVENT_OTHER, EVENT_OTHER_BOUNDARY, TakeCreateCounter(), [&](CInstance* i) {
        if (OnUILayer(i)) return;
        bool crosses;
        if (HasShape(i)) {
            const tagQFRECT& b = Box(i);
            crosses = b.left < 0.0f || b.right > w || b.top < 0.0f || b.bottom > h;
        } else {
            crosses = i->i_x < 0.0f || i->i_x > w || i->i_y < 0.0f || i->i_y > h;
        }
        if (crosses) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_BOUNDARY);
    });
}

void Views(CRoom* room)
{
    if (!room->m_enableViews) {
        // Takes as many stamps as the path with views does, so the stage draws two from the
        // counter either way.
        TakeCreateCounter();
        TakeCreateCounter();
        return;
    }
    // Every visible view is measured before the first event, so a handler that moves a camera does
    // not change the tests of the views still to come.
    ViewQuad quads[MAX_VIEWS];
    for (int v = 0; v < MAX_VIEWS; ++v)
        if (room->m_Views[v].m_visible) quads[v] = ViewGeometry(room->m_Views[v]);

    const int64_t outsideStamp = TakeCreateCounter();
    for (int v = 0; v < MAX_VIEWS; ++v) {
        // Asked again for each view, because an event of an earlier one may have hidden it or
        // switched views off.
        if (!room->m_Views[v].m_visible || !room->m_enableViews) continue;
        const ViewQuad& q = quads[v];
        ForEachInstanceWithEvent(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW + v, outsideStamp, [&](CInstance* i) {
            if (OnUILayer(i)) return;
            bool outside;
            if (HasShape(i)) {
                const tagQFRECT& b = Box(i);
                outside = b.right < q.left || b.left > q.right || b.bottom < q.top || b.top > q.bottom ||
                          (q.precise && q.BoxOutside(b));
            } else {
                outside = i->i_x < q.left || i->i_x > q.right || i->i_y < q.top || i->i_y > q.bottom ||
                          (q.precise && q.PointOutside(i->i_x, i->i_y));
            }
            if (outside) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW + v);
        });
    }
    const int64_t boundaryStamp = TakeCreateCounter();
    for (int v = 0; v < MAX_VIEWS; ++v) {
        if (!room->m_Views[v].m_visible || !room->m_enableViews) continue;
        const ViewQuad& q = quads[v];
        ForEachInstanceWithEvent(EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW + v, boundaryStamp, [&](CInstance* i) {
            if (OnUILayer(i) || !HasShape(i)) return;
            const tagQFRECT& b = Box(i);
            // Drops boxes clear of the view, so what remains overlaps or touches its bounds.
            if (b.right < q.left || b.left > q.right || b.bottom < q.top || b.top > q.bottom) return;
            bool fires;
            // Without a camera the rectangle is 0, 0, 0, 0. A box that got past the overlap test
            // then has its right side at 0 or more, so it fires.
            if (!q.precise) fires = b.right >= q.right || b.left <= q.left || b.bottom >= q.bottom || b.top <= q.top;
            else fires = !q.BoxOutside(b) && q.BoxCrosses(b);
            if (fires) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW + v);
        });
    }
}

// ---------------------------------------------------------------- asynchronous calls

struct AsyncMethod {
    AsyncMethod* next = nullptr;
    QFRValue method;
    QFRValue argument;
    QFObjectBase* kept[2] = {nullptr, nullptr};   // objects entered in the live set while queued
};

// A queued call holds its method and argument only here, where the collector does not
// look: the objects they refer to stay in the live set until the call is made.
void Keep(AsyncMethod* node)
{
    const RValue* values[2] = {&node->method, &node->argument};
    for (int k = 0; k < 2; ++k) {
        QFObjectBase* object = GCTargetOf(values[k]);
        // An object already in the live set is left alone, since Release would otherwise remove an
        // entry this node did not make. When method and argument refer to one object, the second
        // round finds it there and it is entered once.
        if (object == nullptr || object->m_kind == OBJECT_KIND_INSTANCE || IsGlobalObject(object)) continue;
        AddGlobalObject(object);
        node->kept[k] = object;
    }
}

void Release(AsyncMethod* node)
{
    for (QFObjectBase*& object : node->kept) {
        if (object != nullptr) RemoveGlobalObject(object);
        // The cleared slot makes a second call harmless.
        object = nullptr;
    }
}
// Head and tail are both null when the queue is empty. The tail lets a new call go to the end, so
// calls are made in the order they were queued.
AsyncMethod* g_pAsyncMethodList = nullptr;
AsyncMethod* g_pAsyncMethodTail = nullptr;

// 65 and 66 fall in the gap and are refused, as is anything from 76 to 79.
bool IsAsyncEventNumber(int32_t n) { return (n >= 60 && n <= 64) || (n >= 67 && n <= 75) || n == 80; }

// Holds the request mutex for the stage and gives back, on every way out, what the
// stage had taken out of the list: a record being handled and its data map.
class AsyncStageGuard {
public:
    AsyncStageGuard() = default;
    ~AsyncStageGuard()
    {
        ReleaseMap();
        HttpDestroyRequest(m_record);
    }
    AsyncStageGuard(const AsyncStageGuard&) = delete;
    AsyncStageGuard& operator=(const AsyncStageGuard&) = delete;

    // Map 0 is a valid id and −1 means none. Setting −1 afterwards lets the destructor call this
    // again without destroying a map twice.
    void ReleaseMap()
    {
        if (g_HTTP_AsyncLoad >= 0) DestroyDsMap(g_HTTP_AsyncLoad, true);
        g_HTTP_AsyncLoad = -1;
    }
    HTTP_REQ_CONTEXT* m_record = nullptr;         // unlinked, not yet destroyed

private:
    HTTP_AutoMutex m_lock;                        // released after the record and map go
};

}  // namespace

// ---------------------------------------------------------------- alarms and steps

void HandleAlarm()
{
    ProfilerScope block(PROFILE_ENGINE_ALARM);
    const int64_t stamp = TakeCreateCounter();
    for (int32_t n = 0; n < 12; ++n) {
        ForEachInstanceWithEvent(EVENT_ALARM, n, stamp, [n](CInstance* i) {
            if (i->i_timer[n] >= 0) --i->i_timer[n];
            if (i->i_timer[n] == 0) Perform_Event(i, i, EVENT_ALARM, n);
        });
    }
}

void HandleStep(int32_t number)
{
    ProfilerScope block(PROFILE_ENGINE_STEP);
    ForEachInstanceWithEvent(EVENT_STEP, number, TakeCreateCounter(),
                             [number](CInstance* i) { Perform_Event(i, i, EVENT_STEP, number); });
}

void HandleOther()
{
    ProfilerScope block(PROFILE_ENGINE_OTHER);
    // Read once, so all three tests work on the same room even if an event changes Run_Room.
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    OutsideRoom(room);
    IntersectBoundary(room);
    Views(room);
}

// ---------------------------------------------------------------- asynchronous stage

void HandleWebEvent(int32_t number)
{
    // The HTTP loop passes on any number from 60 up; those that are no asynchronous event stop
    // here.
    if (!IsAsyncEventNumber(number)) return;
    CSequenceManager::PerformInstanceEvents(Run_Room, EVENT_OTHER, number);
    ForEachInstanceWithEvent(EVENT_OTHER, number, TakeCreateCounter(), [number](CInstance* i) {
        Perform_Event_Object_ASync(i, i, i->i_objectindex, EVENT_OTHER, number);
    });
}

// Takes the same arguments as a record's m_pProcess and also returns the event number. The caller
// owns the new map and has to destroy it. A null URL becomes an empty text, which keeps the entry
// a string rather than the number 0.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId)
{
    const DsMapEntry entries[] = {{"id", double(record->m_id), nullptr},
                                  {"status", 1.0, nullptr},
                                  {"url", 0.0, record->m_pURL != nullptr ? record->m_pURL : ""},
                                  {"contentLength", double(record->m_contentLength), nullptr},
                                  {"sizeDownloaded", double(record->m_received), nullptr}};
    *mapId = CreateDsMap(int(sizeof entries / sizeof entries[0]), entries);
    return EVENT_ASYNC_HTTP;
}

void HandleAsyncEvents()
{
    AsyncStageGuard guard;

    while (AsyncMethod* node = g_pAsyncMethodList) {
        // Unlinked before the call, so a method may queue another; that one joins the end and is
        // still called in this loop.
        g_pAsyncMethodList = node->next;
        if (g_pAsyncMethodList == nullptr) g_pAsyncMethodTail = nullptr;
        // Freed on every way out, a throwing method included; its objects stay live until then.
        struct Owner {
            AsyncMethod* node;
            ~Owner()
            {
                Release(node);
                delete node;
            }
        } owner{node};
        QFRValue result;
        // Points into the node, which owner keeps alive until the call has returned or thrown.
        QFRValue* args[1] = {&node->argument};
        CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
        QFTWS_CallMethod(global, global, result, 1, node->method, args);
    }

    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr;) {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        if (record->m_active != 1) {
            // Inactive records are stepped over but still become previous, which must be the
            // direct neighbour for the unlinking below.
            previous = record;
            record = next;
            continue;
        }
        // Runs before the status is read, so a request that finishes in this step is handled as
        // complete at once.
        if (record->m_pStep != nullptr) record->m_pStep(record);
        if (record->m_status == HTTP_STATUS_COMPLETE) {
            if (previous != nullptr) previous->m_pNext = record->m_pNext;
            else g_pHttpHead = record->m_pNext;
            // From here until it is destroyed the record is in no list, so the guard alone would
            // free it if a handler threw.
            guard.m_record = record;
            // With no m_pProcess there is no map, and ReleaseMap must find −1.
            g_HTTP_AsyncLoad = -1;
            if (record->m_pProcess != nullptr) {
                int32_t map = -1;
                const int number = record->m_pProcess(record, record->m_pUserData, &map);
                g_HTTP_AsyncLoad = map;
                if (number >= 60) HandleWebEvent(number);
            }
            guard.ReleaseMap();
            // Cleared first, because the guard's destructor destroys whatever it still holds.
            guard.m_record = nullptr;
            HttpDestroyRequest(record);
            // The handlers may have changed the list, so neither next nor previous can be relied
            // on and the walk starts again at the head. Active records before this one are then
            // stepped again.
            previous = nullptr;
            record = g_pHttpHead;
            continue;
        }
        // A request still under way reports its progress as event 62 each time the walk reaches
        // it, with a map that lives for that one event.
        if (record->m_status == HTTP_STATUS_IN_PROGRESS && record->m_pProcess != nullptr) {
            int32_t map = -1;
            HttpCreateUpdateMap(record, record->m_pUserData, &map);
            g_HTTP_AsyncLoad = map;
            HandleWebEvent(EVENT_ASYNC_HTTP);
            guard.ReleaseMap();
        }
        previous = record;
        record = next;
    }
}

// Takes ownership of text and frees it whether or not it parses. With null or unparsable text the
// argument keeps its default value.
void AddAsyncMethod(const RValue* method, char* text)
{
    auto* node = new AsyncMethod();
    COPY_RValue(&node->method, method);
    if (text != nullptr) {
        QFRValue parsed;
        if (JsonParse(&parsed, text)) node->argument = parsed;
        QFStrFree(text);
    }
    // Comes after both values are set, since it looks up the objects they refer to.
    Keep(node);
    if (g_pAsyncMethodTail != nullptr) g_pAsyncMethodTail->next = node;
    else g_pAsyncMethodList = node;
    g_pAsyncMethodTail = node;
}

int32_t AsyncMethodCount()
{
    // A call in progress is not counted, as it has already left the list.
    int32_t n = 0;
    for (AsyncMethod* node = g_pAsyncMethodList; node != nullptr; node = node->next) ++n;
    return n;
}

// ---------------------------------------------------------------- time lines and sources

void HandleTimeLine()
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    const int64_t stamp = TakeCreateCounter();
    for (CInstance* i = room->m_Active.m_pFirst; i != nullptr;) {
        // Saved first, as the moments run event code that may alter the list.
        CInstance* next = i->m_pNext;
        InstancePathData* record = i->pPath;
        // This walk goes through the room's list directly, so it makes the tests itself: a stamp
        // later than this stage's means the instance was created after it began and waits for the
        // next step.
        const bool runs = (i->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0 &&
                          (i->m_Instflags & INSTFLAG_TIMELINE_RUNNING) != 0 && i->m_CreateCounter <= stamp &&
                          record != nullptr && record->i_timelineindex >= 0;
        CTimeLine* line = runs ? TimeLine_Data(record->i_timelineindex) : nullptr;
        if (line == nullptr || line->GetCount() == 0) {
            i = next;
            continue;
        }
        const int32_t index = record->i_timelineindex;
        const float pos = record->i_timelineposition, prev = record->i_timelineprevposition;
        const float speed = record->i_timelinespeed;
        float newPos = pos;
        // With no speed only a position set from elsewhere runs anything: when prev is 10 and pos
        // has become 30, the moments between them run. While the two are equal the range is empty.
        if (speed == 0.0f) {
            const int32_t end = line->FindLarger(pos);
            for (int32_t m = line->FindLarger(prev); m < end; ++m) Perform_Event_TimeLine(i, i, index, m);
        } else if (speed > 0.0f) {
            newPos = pos + speed;
            // The next step starts from the index where this one stops, so a moment on the border
            // runs in one of them, not both.
            const int32_t end = line->FindLarger(double(newPos));
            for (int32_t m = line->FindLarger(pos); m < end; ++m) Perform_Event_TimeLine(i, i, index, m);
        } else {
            newPos = pos + speed;
            // Goes down the list while a step lies above newPos. From 10 at speed −2 the moment at
            // 9 runs, and the one at 8 waits for the next step.
            for (int32_t m = line->FindSmaller(pos); m >= 0 && float(line->GetStep(m)) > newPos; --m)
                Perform_Event_TimeLine(i, i, index, m);
        }
        // The moments may have moved the position (theirs stays) or dropped the record.
        record = i->pPath;
        if (record == nullptr) {
            // A fresh record, that remembers only where this step began.
            i->pPath = new InstancePathData();
            i->pPath->i_timelineprevposition = pos;
            i = next;
            continue;
        }
        // An unchanged position means no moment set it, so the normal advance applies.
        if (record->i_timelineposition == pos) record->i_timelineposition = newPos;
        record->i_timelineprevposition = pos;
        if ((i->m_Instflags & INSTFLAG_TIMELINE_LOOP) != 0) {
            // Looked up again, since a moment may have switched the instance to another time line.
            CTimeLine* current = TimeLine_Data(record->i_timelineindex);
            if (current != nullptr && current->GetCount() > 0) {
                const float last = float(current->GetStep(current->GetCount() - 1));
                // The overshoot is dropped, not carried over: with the last moment at 60, going
                // from 59 at speed 4 gives 63 and so 0. Backwards, anything below 0 goes to the
                // last moment.
                if (speed >= 0.0f && record->i_timelineposition > last) record->i_timelineposition = 0.0f;
                else if (speed < 0.0f && record->i_timelineposition < 0.0f) record->i_timelineposition = last;
            }
        }
        i = next;
    }
}

// Works in two rounds, so the checks begin only after all three trees have been ticked. Each root
// may be null. The game's source is ticked itself, with the delta time, before its children; for
// the other two only the children are.
void HandleTimeSources()
{
    if (g_pGlobalTimeSource != nullptr) g_pGlobalTimeSource->TickChildren();
    if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->TickChildren();
    if (g_pGameTimeSource != nullptr) {
        g_pGameTimeSource->Tick((long long)g_TWS_DeltaTime);
        g_pGameTimeSource->TickChildren();
    }
    if (g_pGlobalTimeSource != nullptr) g_pGlobalTimeSource->CheckChildren();
    if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->CheckChildren();
    if (g_pGameTimeSource != nullptr) g_pGameTimeSource->CheckChildren();
}
