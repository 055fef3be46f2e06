// The engine layer of the time sources: finds sources by id (through the id map, or
// under the delayed-call parent for delayed calls), applies the rules on which
// sources an operation may touch, and reports misuse on the debug console.
#include <cmath>
#include <limits>

#include "core/console.h"
#include "core/hash_map.h"
#include "sequence/time_source.h"
#include "sequence/time_source_ids.h"

namespace {

// Null before TimeSourceIds_Make and again after TimeSourceIds_Free, so code that can run outside
// that span tests it first. The map holds bare pointers: an entry has to be dropped before its
// source is deleted, or a later lookup would return a dangling pointer.
CHashMap<int32_t, CTimeSource*, 3>* s_ids = nullptr;

void IndexMessage(int id) { dbg_csol->Output("Error: Index %d does not correspond to an existing time source\n", id); }
void BuiltInMessage() { dbg_csol->Output("Error: Cannot destroy a built-in time source\n"); }
void NoParentMessage() { dbg_csol->Output("Error: Failed to find the self-destructing time source parent\n"); }

// The source of an id, or null after the index message.
CTimeSource* Lookup(int id)
{
    // Only the id map is searched. CallLater puts nothing in it, so the state and query functions
    // do not reach delayed calls through here.
    CTimeSource* source = TimeSourceIds_Find(id);
    if (source == nullptr) IndexMessage(id);
    return source;
}

bool IsConfigurable(const CTimeSource* source)
{
    return source->GetType() == TIMESOURCE_CONFIGURABLE || source->GetType() == TIMESOURCE_SELF_DESTRUCTING;
}

// A configurable source of id; null (after the index message when unknown) otherwise.
CConfigurableTimeSource* LookupConfigurable(int id)
{
    CTimeSource* source = Lookup(id);
    // The type test has to come before the downcast. A known source of another type gives null
    // without a message, so the queries answer -1 for it quietly.
    return source != nullptr && IsConfigurable(source) ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// Drops the ids of source and of all its descendants; the roots' ids stay.
void ForgetTree(CTimeSource* source)
{
    // Reads the id and the child list of each source, so it has to run while the whole tree is
    // still alive, before any destroy call.
    TimeSourceIds_Forget(source->GetId(), source);
    for (CConfigurableTimeSource* child : source->GetChildren()) ForgetTree(child);
}

// A source whose callback runs is marked, and deleted by the check after the callback.
void DestroyOrMark(CConfigurableTimeSource* source)
{
    // Deleting a locked source here would free an object whose callback is still on the stack.
    if (source->IsLocked()) source->MarkForDestruction(false);
    else source->GetDestroyingSource()->Destroy(source);
}

// A stateful source (the game root or a configurable source) of id, or null after
// the console message.
CStatefulTimeSource* LookupStateful(int id)
{
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return nullptr;
    // The downcast below is valid only for types that carry a state, so the stateless type is
    // turned away first.
    if (source->GetType() == TIMESOURCE_STATELESS) {
        dbg_csol->Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// A configurable source of id for stop, reset and reconfigure, or null after the
// console message (message names what a root refuses).
CConfigurableTimeSource* LookupChangeable(int id, const char* rootMessage)
{
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return nullptr;
    // Refuses every type that is not configurable, including the game root that LookupStateful
    // lets through.
    if (!IsConfigurable(source)) {
        dbg_csol->Output("%s", rootMessage);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

}  // namespace

// ---------------------------------------------------------------- the id map

void TimeSourceIds_Make(CTimeSource* globalRoot, CTimeSource* gameRoot)
{
    // A second call keeps the existing map and its roots; new roots take effect only after
    // TimeSourceIds_Free.
    if (s_ids != nullptr) return;
    s_ids = new CHashMap<int32_t, CTimeSource*, 3>();
    // The ids 0 and 1 are fixed here and tested by number in TimeSourceIds_Forget, so the two
    // places must change together.
    s_ids->Insert(0, globalRoot);
    s_ids->Insert(1, gameRoot);
}

void TimeSourceIds_Free()
{
    // Frees the map alone, not the sources it points to. The null afterwards makes
    // TimeSourceIds_Find answer null and lets TimeSourceIds_Make build a new map.
    delete s_ids;
    s_ids = nullptr;
}

CTimeSource* TimeSourceIds_Find(int32_t id)
{
    if (s_ids == nullptr) return nullptr;
    // The map returns the address of its stored pointer, or null when the id is absent. The
    // pointer is copied out so that callers hold no address inside the table.
    CTimeSource** found = s_ids->Find(id);
    return found != nullptr ? *found : nullptr;
}

void TimeSourceIds_Forget(int32_t id, const CTimeSource* source)
{
    if (s_ids == nullptr || id == 0 || id == 1) return;
    CTimeSource** found = s_ids->Find(id);
    // The pointer comparison keeps an entry that now belongs to another source under the same id,
    // and makes a repeated call harmless.
    if (found != nullptr && *found == source) s_ids->DeleteCheckKey(id);
}

// ---------------------------------------------------------------- making and destroying

int TimeSource_Create(int parent, double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                      long long reps, eTimeSourceExpiryType expiry)
{
    // A parent of any type is accepted, so 0 and 1 place the new source directly under a root.
    CTimeSource* under = Lookup(parent);
    if (under == nullptr) return -1;
    CConfigurableTimeSource* source = under->AddChild(period, units, callback, args, reps, expiry);
    if (source == nullptr) {
        dbg_csol->Output("Error: Failed to create the time source\n");
        return -1;
    }
    // No null test is needed: the lookup of the parent above succeeded, which it can only do when
    // the map exists.
    s_ids->Insert(source->GetId(), source);
    return source->GetId();
}

void TimeSource_Destroy(int id)
{
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return;
    if (!IsConfigurable(source)) {
        BuiltInMessage();
        return;
    }
    // Children go first: if source 5 has child 6, destroying 5 is refused until 6 is gone.
    if (source->GetNumChildren() > 0) {
        dbg_csol->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    // The id is dropped before the delete, while the source can still be read. A source that is
    // only marked therefore stops existing for scripts at once, even though its callback is still
    // running.
    ForgetTree(source);
    DestroyOrMark(static_cast<CConfigurableTimeSource*>(source));
}

void TimeSource_DestroyTree(int id)
{
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return;
    // Unlike TimeSource_Destroy, this accepts a source with children. For a root, the descendants'
    // ids go while the root's own entry stays.
    ForgetTree(source);
    // One locked source is enough to put off the deletion, since its callback is still running.
    // The ids are already gone on either path.
    if (source->FindLockedSource() != nullptr) source->MarkForDestruction(true);
    else source->GetDestroyingSource()->Destroy(source);
}

// ---------------------------------------------------------------- states

void TimeSource_Start(int id)
{
    // A null result has already been reported by the lookup, so nothing is left to do. The game
    // root passes it, while stop, reset and reconfigure refuse that root.
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Start();
}

void TimeSource_Pause(int id)
{
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Pause();
}

void TimeSource_Resume(int id)
{
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Resume();
}

void TimeSource_Stop(int id)
{
    if (CConfigurableTimeSource* source = LookupChangeable(id, "Error: Cannot stop a built-in time source\n"))
        source->Stop();
}

void TimeSource_Reset(int id)
{
    if (CConfigurableTimeSource* source = LookupChangeable(id, "Error: Cannot reset a built-in time source\n"))
        source->Reset();
}

void TimeSource_Reconfigure(int id, double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                            long long reps, eTimeSourceExpiryType expiry)
{
    if (CConfigurableTimeSource* source = LookupChangeable(id, "Error: Cannot reset a built-in time source\n"))
        source->Reconfigure(period, units, callback, args, reps, expiry);
}

// ---------------------------------------------------------------- queries

double TimeSource_GetPeriod(int id)
{
    // Here and in the queries below, -1 covers both an unknown id and a source that is not
    // configurable; only the unknown id prints a message.
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    return source != nullptr ? source->GetPeriod() : -1.0;
}

int64_t TimeSource_GetRepsCompleted(int id)
{
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    return source != nullptr ? source->GetRepsCompleted() : -1;
}

int64_t TimeSource_GetRepsRemaining(int id)
{
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    return source != nullptr ? source->GetRepsRemaining() : -1;
}

int TimeSource_GetUnits(int id)
{
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    return source != nullptr ? int(source->GetUnits()) : -1;
}

double TimeSource_GetTimeRemaining(int id)
{
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    return source != nullptr ? source->GetTimeRemaining() : -1.0;
}

int TimeSource_GetParent(int id)
{
    const CConfigurableTimeSource* source = LookupConfigurable(id);
    // A source made directly under a root answers 0 or 1; one with no parent answers -1.
    return source != nullptr && source->GetParent() != nullptr ? source->GetParent()->GetId() : -1;
}

int TimeSource_GetState(int id)
{
    const CTimeSource* source = Lookup(id);
    // A stateless source gives -1 without the message that LookupStateful prints, and the test
    // also guards the cast below.
    if (source == nullptr || source->GetType() == TIMESOURCE_STATELESS) return -1;
    return int(static_cast<const CStatefulTimeSource*>(source)->GetState());
}

std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int id)
{
    CTimeSource* source = Lookup(id);
    // Hands out the source's list itself, not a copy, so the pointer must not be kept past the
    // source's deletion.
    return source != nullptr ? &source->GetChildren() : nullptr;
}

// Asks the map directly rather than through Lookup, so a missing id prints nothing.
bool TimeSource_Exists(int id) { return TimeSourceIds_Find(id) != nullptr; }

int CountTimeSources()
{
    // The map holds the two roots beside the script-made sources.
    const int delayed = g_pSDTimeSourceParent != nullptr ? g_pSDTimeSourceParent->GetNumChildren() : 0;
    // With five entries in the map (two roots and three made sources) and two delayed calls, this
    // gives 2 - 2 + 5 = 5.
    return delayed - 2 + (s_ids != nullptr ? s_ids->m_numUsed : 0);
}

// ---------------------------------------------------------------- delayed calls

int CallLater(double period, eTimeSourceUnits units, RValue* callback, bool loop)
{
    if (g_pSDTimeSourceParent == nullptr) {
        NoParentMessage();
        return -1;
    }
    // The new source is reachable only through this parent, which is why CallCancel searches there
    // and not in the map.
    CSelfDestructingTimeSource* source = g_pSDTimeSourceParent->AddChild(period, units, callback, loop);
    if (source == nullptr) {
        dbg_csol->Output("Error: Failed to create the time source\n");
        return -1;
    }
    return source->GetId();
}

void CallCancel(int id)
{
    if (g_pSDTimeSourceParent == nullptr) {
        NoParentMessage();
        return;
    }
    CTimeSource* source = g_pSDTimeSourceParent->FindSourceWithId(id);
    if (source == nullptr) {
        IndexMessage(id);
        return;
    }
    if (!IsConfigurable(source)) {
        BuiltInMessage();
        return;
    }
    // No id has to be forgotten, as delayed calls never entered the map. A call that cancels
    // itself from its own callback is locked and so is only marked.
    DestroyOrMark(static_cast<CConfigurableTimeSource*>(source));
}

// ---------------------------------------------------------------- beats per minute

double Time_SecondsToBPM(double seconds)
{
    // Half a second gives 60 / 0.5 = 120. Zero, negative and NaN input all fail the comparison and
    // give infinity, so there is no division by zero.
    return seconds > 0.0 ? 60.0 / seconds : std::numeric_limits<double>::infinity();
}

// The conversion is its own inverse: 120 beats per minute gives 60 / 120 = 0.5 seconds, and 0
// gives infinity.
double Time_BPMToSeconds(double bpm) { return Time_SecondsToBPM(bpm); }
