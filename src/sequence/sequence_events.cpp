// Sequence events (sequence_events.h) and the manager's event entry points.
#include "sequence/sequence_events.h"

#include <vector>

#include "core/layer_elements.h"
#include "core/object_base.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "script/js_functions.h"
#include "sequence/sequence.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"

namespace {

// Queues the message and moment keyframes a play head has passed and runs them later, and calls
// the event functions sequences define themselves. The Handle functions find the passed keyframes
// through Passed and append them to three file-wide lists; the Process functions run a list but
// leave it filled, so the matching Reset must follow or the entries run again. Entries hold bare
// pointers, so keyframes and instances have to outlive the Process call. Both CSequenceManager
// methods turn an event's type and number into a function name and call that function on the
// sequence.
struct PendingMessage {
    Keyframe<CMessageEventKey*>* keyframe;
    int id;                                       // the layer element's id
};
// A moment runs on the one instance whose head passed it, so the entry keeps that instance and not
// an element id.
struct PendingMoment {
    Keyframe<CMomentEventKey*>* keyframe;
    CSequenceInstance* instance;
};

std::vector<PendingMessage> g_messages;
std::vector<PendingMoment> g_moments;
std::vector<PendingMessage> g_spriteMessages;

// The name of an event function, or null for an identity sequences do not answer.
const char* EventName(int type, int number, bool single)
{
    // single is true for an event aimed at one instance and false for one sent to the whole room.
    // Create, destroy and clean-up are answered only in the first case, the two EVENT_OTHER names
    // only in the second, and step in both.
    if (type == EVENT_CREATE && single) return "event_create";
    if (type == EVENT_DESTROY && single) return "event_destroy";
    if (type == EVENT_CLEAN_UP && single) return "event_clean_up";
    if (type == EVENT_STEP && number == 0) return "event_step";
    if (type == EVENT_STEP && number == 1) return "event_step_begin";
    if (type == EVENT_STEP && number == 2) return "event_step_end";
    if (type == EVENT_OTHER && number == 75 && !single) return "event_async_system";
    if (type == EVENT_OTHER && number == 76 && !single) return "event_broadcast_message";
    return nullptr;
}

// Runs a method value unbound, with the instance as self; anything else is ignored.
void CallMethod(RValue* value, CSequenceInstance* instance)
{
    // The kind is tested before pObj is read, because pObj holds an object only when the kind says
    // so.
    if (value == nullptr || (value->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || value->pObj == nullptr ||
        value->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return;
    auto* method = static_cast<CScriptRef*>(value->pObj);
    // With no bound this, the instance passed to Call_RValue becomes self. The method object
    // itself is changed, so it stays unbound after the call.
    SetUndefined(&method->m_boundThis);
    RValue result;
    SetUndefined(&result);
    Call_RValue(reinterpret_cast<CInstance*>(instance), &result, value, 0, nullptr);
    // Nobody uses the return value, but it may hold a string or an array and has to be released.
    FREE_RValue(&result);
}

void CallEvent(CSequence* sequence, CSequenceInstance* instance, const char* name)
{
    if (sequence != nullptr && name != nullptr) CallMethod(sequence->FindValue(name), instance);
}

// The playing instances of the room's sequence elements, with their sequences.
template <typename F>
void ForEachPlaying(CRoom* room, F&& f)
{
    if (room == nullptr) return;
    // Walks a copy, because f runs scripts that may add or remove elements and so change the
    // room's list. Each id is looked up when its turn comes, so an element removed by an earlier
    // call is skipped.
    const std::vector<int32_t> ids = room->m_seqInstances;
    for (int32_t id : ids) {
        CLayerElementBase** e = room->m_LayerElementLookup.Find(id);
        if (e == nullptr || *e == nullptr || (*e)->Kind() != eLayerElementType_Sequence) continue;
        CSequenceInstance* i =
            g_SequenceManager.GetInstanceFromID(static_cast<CLayerSequenceElement*>(*e)->m_instanceIndex);
        // Paused and finished instances get no room-wide events. HandleInstanceEvent makes no such
        // test, so create, destroy and clean-up still reach them.
        if (i == nullptr || i->m_paused || i->m_finished) continue;
        CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequence);
        if (s != nullptr) f(i, s);
    }
}

// Appends the keyframes of a store that the instance's head passed, in head order.
template <typename Add>
void Passed(IKeyframeStore* store, CSequence* sequence, double fps, float speedScale, float direction, float lastHead,
            float head, bool wrapped, Add add)
{
    if (store == nullptr || store->getKeyframeCount() == 0) return;
    // step is the head's movement in one game step. With speed type 0 the speed counts per second:
    // 30 at 60 fps gives 0.5, and the store is handed 1 / 0.5 = 2. A speed scale of 0 is left out
    // of the product.
    float step = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == 0) step = float(double(step) / fps);
    if (speedScale != 0.0f) step *= speedScale;
    // A negative step means moving the other way: -0.5 with direction 1 becomes 0.5 with direction
    // -1.
    if (step < 0.0f) {
        step = -step;
        direction = -direction;
    }
    int first[2], last[2];
    store->GetKeyframeIndexRanges(sequence->m_playbackMode, 1.0f / step, sequence->m_length, lastHead, head, direction,
                                  first, last, true, wrapped);
    for (int r = 0; r < 2; ++r) {
        // A range may run downwards: first 5 and last 3 visit 5, 4, 3, which keeps head order in
        // reverse play. The end is tested after add, so a range with equal ends still yields its
        // one keyframe.
        if (first[r] < 0) continue;
        const int by = last[r] >= first[r] ? 1 : -1;
        for (int i = first[r];; i += by) {
            add(store->GetKeyframeBase(i));
            if (i == last[r]) break;
        }
    }
}

}  // namespace

// Call it once for each evaluation of the instance: the list does not filter duplicates, so a
// second call would queue the same messages again.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int id, double fps)
{
    Passed(sequence->m_messageEventKeyframes, sequence, fps, instance->m_speedScale, instance->m_headDirection,
           instance->m_lastHeadPosition, instance->m_headPosition, instance->m_wrapped, [&](CKeyframeBase* k) {
        AddMessageEvent(static_cast<Keyframe<CMessageEventKey*>*>(k), id);
    });
}

void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, int, double fps)
{
    Passed(sequence->m_momentKeyframes, sequence, fps, instance->m_speedScale, instance->m_headDirection,
           instance->m_lastHeadPosition, instance->m_headPosition, instance->m_wrapped, [&](CKeyframeBase* k) {
        AddMomentEvent(static_cast<Keyframe<CMomentEventKey*>*>(k), instance);
    });
}

// No instance is involved, so the caller supplies the speed scale, direction and head positions,
// and the head is taken as not wrapped.
void HandleSpriteMessageEvents(CSequence* sequence, int id, double fps, float speedScale, float direction,
                               float lastHead, float head)
{
    if (sequence == nullptr) return;
    Passed(sequence->m_messageEventKeyframes, sequence, fps, speedScale, direction, lastHead, head, false,
           [&](CKeyframeBase* k) { AddSpriteMessageEvent(static_cast<Keyframe<CMessageEventKey*>*>(k), id); });
}

void AddMessageEvent(Keyframe<CMessageEventKey*>* keyframe, int id) { g_messages.push_back({keyframe, id}); }
void AddSpriteMessageEvent(Keyframe<CMessageEventKey*>* keyframe, int id) { g_spriteMessages.push_back({keyframe, id}); }
void AddMomentEvent(Keyframe<CMomentEventKey*>* keyframe, CSequenceInstance* instance)
{
    g_moments.push_back({keyframe, instance});
}

// A negative speed is turned into a positive one with the direction flipped. On false, starts and
// ends are left untouched and must not be read.
bool GetTrackKeyRanges(float head, float lastHead, float direction, float speedScale, CSequenceBaseTrack* track,
                       CSequence* sequence, int starts[2], int ends[2])
{
    if (track == nullptr || sequence == nullptr) return false;
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr) return false;
    float speed = sequence->m_playbackSpeed * speedScale;
    if (speed < 0.0f) {
        direction = -direction;
        speed = -speed;
    }
    store->GetKeyframeIndexRanges(sequence->m_playbackMode, speed, sequence->m_length, lastHead, head, direction,
                                  starts, ends, false, false);
    return true;
}

void ResetMessageEvents() { g_messages.clear(); }
void ResetMomentEvents() { g_moments.clear(); }

namespace {

// Broadcasts every message of the list, each with its own data map.
void Broadcast(const std::vector<PendingMessage>& list, const char* eventType)
{
    // The index and the copied entry matter: a script run below may append to this list and move
    // its storage. Entries added that way are still handled in this pass.
    for (size_t n = 0; n < list.size(); ++n) {
        const PendingMessage entry = list[n];
        CMessageEventKey* key = entry.keyframe != nullptr ? entry.keyframe->FirstKey() : nullptr;
        if (key == nullptr) continue;
        for (int32_t m = 0; m < key->m_numMessages; ++m) {
            const char* text = key->m_messages[m] != nullptr ? key->m_messages[m] : "";
            const DsMapEntry entries[] = {
                {"event_type", 0.0, eventType},
                {"element_id", double(entry.id), nullptr},
                {"message", 0.0, text},
            };
            // Scripts read the message through g_EventDataMap, so it is valid just for this one
            // broadcast. Sequences of the running room answer first, then object instances. A key
            // with two messages gives two full broadcasts, each with a fresh map.
            g_EventDataMap = CreateDsMap(3, entries);
            ForEachPlaying(Run_Room, [](CSequenceInstance* i, CSequence* s) {
                CallEvent(s, i, "event_broadcast_message");
            });
            const int64_t stamp = TakeCreateCounter();
            ForEachInstanceWithEvent(EVENT_OTHER, 76, stamp,
                                     [](CInstance* i) { EventPerform(i, i, EVENT_OTHER, 76); });
            {
                // The lock is held for the destroy alone, not while scripts run.
                DS_AutoMutex lock;
                DestroyDsMap(g_EventDataMap, true);
            }
            g_EventDataMap = -1;
        }
    }
}

}  // namespace

void ProcessMessageEvents() { Broadcast(g_messages, "sequence event"); }

void ProcessMomentEvents()
{
    // Walks by index over copied entries, as Broadcast does. Only the keyframe's first key counts,
    // and CallMethod ignores an "event" value that is no method.
    for (size_t n = 0; n < g_moments.size(); ++n) {
        const PendingMoment entry = g_moments[n];
        if (entry.keyframe == nullptr || entry.instance == nullptr) continue;
        CMomentEventKey* key = entry.keyframe->FirstKey();
        if (key != nullptr) CallMethod(key->FindValue("event"), entry.instance);
    }
}

void ProcessSpriteMessageEvents() { Broadcast(g_spriteMessages, "sprite event"); }
void ResetSpriteMessageEvents() { g_spriteMessages.clear(); }

void CSequenceManager::PerformInstanceEvents(CRoom* room, int type, int number)
{
    const char* name = EventName(type, number, false);
    if (name == nullptr) return;
    ForEachPlaying(room, [&](CSequenceInstance* i, CSequence* s) { CallEvent(s, i, name); });
}

void CSequenceManager::HandleInstanceEvent(CSequenceInstance* instance, int type, int number)
{
    // Lets a caller pass on a failed lookup unchecked, as the clean-up of a sequence element does.
    if (instance == nullptr) return;
    CallEvent(g_SequenceManager.GetSequenceFromID(instance->m_sequence), instance, EventName(type, number, true));
}
