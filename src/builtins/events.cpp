// Event built-ins: run a handler of self's object, of another object or of the
// running handler's parent on self, with the dispatch rules of the event module;
// queue an asynchronous event with the script's own map.
#include "builtins/events.h"

#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "runner/event_state.h"
#include "runner/object_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

// The parent is taken from Current_Object, the object whose handler is running, not from self. The
// existence test must come first, because the hash lookup's result is dereferenced without a null
// test.
void QFTWS_event_inherited(CInstance* self, CInstance* other)
{
    if (!Object_Exists(Current_Object)) {
        QFError("Attempt to dispatch event on non-instance object");
        return;
    }
    const int32_t parent = g_ObjectHash->FindObject(Current_Object)->m_ParentIndex;
    Perform_Event_Object(self, other, parent, Current_Event_Type, Current_Event_Number, false);
}

void QFTWS_event_perform(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    Perform_Event(self, other, type, number);
}

void QFTWS_event_perform_async(CInstance*, CInstance*, int32_t number, int32_t map)
{
    // The order is swapped on purpose: scripts give the event number first, while the queueing
    // call takes the map first.
    CreateAsynEventWithDSMap(map, number);
}

// User events sit 10 above their number within the other events, so n = 0 runs other event 10.
void QFTWS_event_user(CInstance* self, CInstance* other, int32_t n)
{
    // Not range-checked: event_user(16) reaches other event 26.
    Perform_Event(self, other, EVENT_OTHER, n + 10);
}

void QFTWS_event_object(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number)
{
    Perform_Event_Object(self, other, object, type, number, false);
}

// Takes no arguments and leaves the result as the caller set it.
void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    QFTWS_event_inherited(self, other);
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t type = QFGetInt32(a.get(), 0);
    const int32_t number = QFGetInt32(a.get(), 1);
    // Calls Perform_Event itself, not the direct entry above, because that entry returns nothing
    // and the script needs the outcome as a bool.
    SetBoolResult(result, Perform_Event(self, other, type, number));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFTWS_event_user(self, other, QFGetInt32(a.get(), 0));
}

void F_EventObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The size matches the three indices read below; reading a further argument means raising it
    // as well.
    PaddedArgs<3> a(argc, args);
    const int32_t object = QFGetInt32(a.get(), 0);
    const int32_t type = QFGetInt32(a.get(), 1);
    const int32_t number = QFGetInt32(a.get(), 2);
    // As in F_EventPerform, the dispatch is called directly to keep its result, with the same
    // final false as QFTWS_event_object.
    SetBoolResult(result, Perform_Event_Object(self, other, object, type, number, false));
}

void F_EventPerformAsync(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Only queues the event, so no handler has run when this returns and there is no outcome to
    // report.
    QFTWS_event_perform_async(self, other, QFGetInt32(a.get(), 0), QFGetInt32(a.get(), 1));
}
