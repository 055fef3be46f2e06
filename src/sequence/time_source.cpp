// The time-source classes, the callback proxy, the roots and their start-up and
// shut-down. The engine layer that finds sources by id is in time_source_engine.cpp.
#include "sequence/time_source.h"

#include <cmath>

#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "core/tw_assert.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/variable_main.h"
#include "sequence/time_source_ids.h"

// The three roots own every other source through their child lists. They are null before
// INITIALIZE_Time_Main and again after FINALIZE_Time_Main.
CTimeSource* g_pGlobalTimeSource = nullptr;
CTimeSource* g_pGameTimeSource = nullptr;
CTimeSource* g_pSDTimeSourceParent = nullptr;
int32_t CTimeSource::idCtr = 0;

namespace {

// Elapsed time that cannot wrap, however long a source runs.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // Two numbers overflow only when they have the same sign, so the sign of b alone tells which
    // end was passed.
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// Overwrites the slot without freeing it, so it is only for a slot that is new, already freed, or
// holding a borrowed object pointer.
void SetUnset(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

}  // namespace

// ---------------------------------------------------------------- CTimeSource

CTimeSource::CTimeSource() : m_id(idCtr++) {}

// Moves the counter past the given id. After the roots 0, 1 and 2 the next source made with the
// default constructor gets id 3.
CTimeSource::CTimeSource(int32_t id) : m_id(id)
{
    if (id < idCtr) TWAssertFailed("_id >= idCtr", "Files/Time/Time_Source", 122);
    idCtr = id + 1;
}

CTimeSource::~CTimeSource()
{
    // A child's destructor does not take itself out of its parent's list, so the loop runs over a
    // list that stays put. It also means that any other code deleting a child has to remove the
    // entry itself.
    for (CConfigurableTimeSource* child : m_children) delete child;
    m_children.clear();
}

void CTimeSource::Destroy(CTimeSource* source)
{
    if (source != this) {
        // The pointer is only compared with the entries of the list, so a source that is not a
        // direct child changes nothing. RemoveChild does not look at locks: a caller that may run
        // inside a callback has to ask FindLockedSource first.
        RemoveChild(static_cast<CConfigurableTimeSource*>(source));
        return;
    }
    // A subtree whose callback is running (the game ended from inside a delayed
    // call) is only marked: the check that runs it deletes it afterwards.
    std::vector<CConfigurableTimeSource*> kept;
    for (CConfigurableTimeSource* child : m_children) {
        if (child->FindLockedSource() != nullptr) {
            child->MarkForDestruction(true);
            kept.push_back(child);
        } else {
            delete child;
        }
    }
    // Until this swap the list still holds pointers to the children just deleted.
    m_children.swap(kept);
}

CTimeSource* CTimeSource::GetDestroyingSource() { return this; }

// A root sums its steps until TickChildren hands them on: ticks of 8000 and 9000 µs reach the
// children as one step of 17000.
void CTimeSource::Tick(long long step) { m_step = SaturatingAdd(m_step, step); }

// Any non-null answer means that a callback is running somewhere in this subtree, so the subtree
// must not be deleted yet.
CConfigurableTimeSource* CTimeSource::FindLockedSource()
{
    for (CConfigurableTimeSource* child : m_children)
        if (CConfigurableTimeSource* locked = child->FindLockedSource()) return locked;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    if (!recursive) return;
    for (CConfigurableTimeSource* child : m_children) child->MarkForDestruction(true);
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                                               long long reps, eTimeSourceExpiryType expiry)
{
    // If the constructor is ended by a runtime error, the push below is never reached and the list
    // holds no half-made source. The returned pointer stays owned by this parent.
    CConfigurableTimeSource* child = new CConfigurableTimeSource(this, period, units, callback, args, reps, expiry);
    m_children.push_back(child);
    return child;
}

CSelfDestructingTimeSource* CTimeSource::AddChild(double period, eTimeSourceUnits units, RValue* callback, bool loop)
{
    CSelfDestructingTimeSource* child = new CSelfDestructingTimeSource(this, period, units, callback, loop);
    m_children.push_back(child);
    return child;
}

void CTimeSource::TickChildren()
{
    // With no Tick since the last call the step is 0. Sources in seconds then stand still, but
    // active sources in frames still count one.
    for (CConfigurableTimeSource* child : m_children) child->Tick(m_step);
    m_step = 0;
}

void CTimeSource::RemoveChild(CConfigurableTimeSource* child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (*it == child) {
            // The entry goes before the delete, so the list never shows a dead child while the
            // destructor runs. The loop must end here, since the erase invalidates the iterator.
            m_children.erase(it);
            delete child;
            return;
        }
}

// Walks the tree from the top: a source fires before its descendants, and siblings fire in the
// order they were added. A sibling added by a callback waits for the next check. A child that a
// callback adds below its own source is visited in this same pass, but with nothing elapsed and no
// step it is not yet due.
void CTimeSource::CheckChildren()
{
    if (m_children.empty()) return;
    // Callbacks may add and destroy sources: walk a copy, and trust an entry only
    // while the live array still holds it.
    const std::vector<CConfigurableTimeSource*> walk(m_children);
    auto live = [this](CConfigurableTimeSource* child) {
        for (CConfigurableTimeSource* c : m_children)
            if (c == child) return true;
        return false;
    };
    for (CConfigurableTimeSource* child : walk) {
        // An earlier callback may have deleted this child, so the pointer must not be followed
        // before this test.
        if (!live(child)) continue;
        if (child->IsMarkedForDestruction()) {
            RemoveChild(child);
            continue;
        }
        // At most one expiry per source and check, however many periods have gone by.
        if (child->GetState() == TIMESOURCE_STATE_ACTIVE && child->HasExpired()) child->HandleExpiry();
        // Runs even when the callback has just marked this child. Descendants marked with it are
        // then removed here instead of firing.
        child->CheckChildren();
        // Tested a second time because the callback, a descendant's callback or the last
        // repetition of a self-destructing source may have set the mark since the test above.
        if (child->IsMarkedForDestruction()) RemoveChild(child);
    }
}

CTimeSource* CTimeSource::FindSourceWithId(int32_t id)
{
    if (m_id == id) return this;
    for (CConfigurableTimeSource* child : m_children)
        if (CTimeSource* found = child->FindSourceWithId(id)) return found;
    return nullptr;
}

// ---------------------------------------------------------------- CStatefulTimeSource

CStatefulTimeSource::CStatefulTimeSource() { m_type = TIMESOURCE_GAME; }

CStatefulTimeSource::CStatefulTimeSource(int32_t id) : CTimeSource(id) { m_type = TIMESOURCE_GAME; }

void CStatefulTimeSource::Start() { PropagateState(TIMESOURCE_STATE_ACTIVE); }

// Only active sources become paused, so one that is initial or stopped is still so after the
// matching Resume.
void CStatefulTimeSource::Pause()
{
    if (m_state == TIMESOURCE_STATE_ACTIVE) m_state = TIMESOURCE_STATE_PAUSED;
    for (CConfigurableTimeSource* child : m_children) child->Pause();
}

// A paused source does not record who paused it: a descendant that was paused on its own before
// its parent starts running again here too.
void CStatefulTimeSource::Resume()
{
    if (m_state == TIMESOURCE_STATE_PAUSED) m_state = TIMESOURCE_STATE_ACTIVE;
    for (CConfigurableTimeSource* child : m_children) child->Resume();
}

// Overwrites the state of the whole subtree whatever it was, but leaves elapsed times and
// repetition counts alone.
void CStatefulTimeSource::PropagateState(eTimeSourceState state)
{
    m_state = state;
    for (CConfigurableTimeSource* child : m_children) child->PropagateState(state);
}

// ---------------------------------------------------------------- CConfigurableTimeSource

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, double period, eTimeSourceUnits units,
                                                 RValue* callback, RValue* args, long long reps,
                                                 eTimeSourceExpiryType expiry)
    : m_parent(parent)
{
    m_type = TIMESOURCE_CONFIGURABLE;
    m_state = TIMESOURCE_STATE_INITIAL;
    // The slot has to be in a defined state before Configure, because AttachCallback frees or
    // copies over whatever it holds.
    SetUnset(&m_callback);
    Configure(period, units, callback, args, reps, expiry);
}

// The children are still alive during this body; the base destructor deletes them afterwards.
CConfigurableTimeSource::~CConfigurableTimeSource()
{
    m_parent = nullptr;
    // No id may outlive its source, whoever deleted it.
    TimeSourceIds_Forget(m_id, this);
    if (m_proxy != nullptr) m_proxy->Detach();
    m_proxy = nullptr;
    FREE_RValue(&m_callback);
    SetUnset(&m_callback);
    // The block holds pointers into the argument array, so it goes before the array loses its
    // place as a global object.
    MemoryManager::Free(m_argPointers);
    m_argPointers = nullptr;
    if (m_argArray != nullptr) RemoveGlobalObject(m_argArray->m_pOwner);
    m_argArray = nullptr;
    ReleaseRetired();
}

// A configurable source cannot delete itself. That is its parent's job, and the parent is what
// GetDestroyingSource returns.
void CConfigurableTimeSource::Destroy(CTimeSource* source)
{
    if (source != this) RemoveChild(static_cast<CConfigurableTimeSource*>(source));
}

void CConfigurableTimeSource::Tick(long long step)
{
    // Replaced, not summed as in a root: HasExpired needs the length of the latest tick alone.
    m_step = step;
    if (m_state == TIMESOURCE_STATE_ACTIVE) {
        // A frame source counts calls and ignores the length of the step.
        if (m_units == TIMESOURCE_UNITS_FRAMES) m_elapsed = SaturatingAdd(m_elapsed, 1);
        else if (m_units == TIMESOURCE_UNITS_SECONDS) m_elapsed = SaturatingAdd(m_elapsed, step);
    }
    // Children tick whatever this source's state: a paused parent holds them back
    // only through the states it passed down.
    for (CConfigurableTimeSource* child : m_children) child->Tick(step);
}

CConfigurableTimeSource* CConfigurableTimeSource::FindLockedSource()
{
    return m_locked ? this : CTimeSource::FindLockedSource();
}

// Deletes nothing; CheckChildren of the parent removes the source when it next meets the mark.
// With recursive set, the descendants are marked as well, so they cannot fire before the subtree
// goes.
void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    // No repetitions left means the last run finished, so a new one begins from zero. Any other
    // source carries on from its elapsed time and remaining count. The completed count is not
    // cleared: a source of 3 repetitions run twice reports 6.
    if (m_repsRemaining == 0) {
        m_state = TIMESOURCE_STATE_INITIAL;
        m_elapsed = 0;
        m_repsRemaining = m_reps;
    }
    PropagateState(TIMESOURCE_STATE_ACTIVE);
}

void CConfigurableTimeSource::Stop()
{
    // A source that never started or has finished is left as it is; a finished one keeps its
    // elapsed time equal to its period and so reports 0 remaining. The remaining count survives:
    // stopped after 2 of 5 repetitions, a source goes on with 3 when started again, the first at
    // full length.
    if (m_state != TIMESOURCE_STATE_INITIAL && m_repsRemaining != 0) {
        m_state = TIMESOURCE_STATE_STOPPED;
        m_elapsed = 0;
    }
    for (CConfigurableTimeSource* child : m_children) child->Stop();
}

void CConfigurableTimeSource::Reset()
{
    // The descendants return to the initial state too, but only this source has its time and
    // counts cleared.
    PropagateState(TIMESOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsRemaining = m_reps;
    m_repsCompleted = 0;
}

void CConfigurableTimeSource::Reconfigure(double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                                          long long reps, eTimeSourceExpiryType expiry)
{
    Configure(period, units, callback, args, reps, expiry);
}

void CConfigurableTimeSource::Configure(double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                                        long long reps, eTimeSourceExpiryType expiry)
{
    // Comes before any change, so an error that ends the call here leaves the previous settings
    // and attachments in place.
    ValidateInputs(period, units, callback, args, reps, expiry);
    m_period = ConvertPeriod(period, units);
    m_units = units;
    m_reps = reps;
    m_expiryType = expiry;
    AttachCallback(callback);
    AttachArguments(args);
    // A reconfigured source therefore does not keep running; it has to be started again.
    Reset();
}

// A period that is too low only brings a warning, since ConvertPeriod does the clipping. Wrong
// units, callback, arguments, repetitions or expiry type raise an error. Repetitions must be -1 or
// at least 1.
void CConfigurableTimeSource::ValidateInputs(double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                                             long long reps, eTimeSourceExpiryType expiry)
{
    // The unsigned cast turns negative values into huge ones, so one comparison rejects -1 and 2
    // alike.
    if (uint32_t(units) >= 2) QFError("Illegal time source unit type: %d", int(units));
    if (units == TIMESOURCE_UNITS_FRAMES) {
        if (period < 1.0)
            dbg_csol->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (!(period == std::trunc(period)))
            dbg_csol->Output("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else if (units == TIMESOURCE_UNITS_SECONDS) {
        if (period < 0.000001)
            dbg_csol->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else {
        dbg_csol->Output("Error: Time source units were invalid and so the period could not be validated.\n");
        QFError("Illegal time source unit type: %d", int(units));
    }
    if (callback == nullptr || !RValue_IsCallable(callback)) QFError("Time source callback must be a method or function");
    // Null means no arguments. An array without storage passes only when its length is 0.
    if (args != nullptr &&
        (args->Kind() != VALUE_ARRAY || args->pArray == nullptr ||
         (args->pArray->m_Array == nullptr && args->pArray->length >= 1)))
        QFError("Time source callback arguments must be an array");
    // The count is 64-bit: printed whole, where a 32-bit conversion would read past it.
    if (reps == 0 || reps < -1) QFError("Illegal time source repetition value: %lld", reps);
    if (uint32_t(expiry) >= 2) QFError("Illegal time source expiry type: %d", int(expiry));
}

// Half a second becomes 500000, 2.7 frames become 2, and NaN becomes the minimum. The result must
// not be 0, because EndRepetition takes a remainder by it.
int64_t CConfigurableTimeSource::ConvertPeriod(double period, eTimeSourceUnits units)
{
    double converted;
    if (units != TIMESOURCE_UNITS_SECONDS) converted = std::isnan(period) ? 1.0 : std::fmax(period, 1.0);
    else converted = (std::isnan(period) ? 0.000001 : std::fmax(period, 0.000001)) * 1000000.0;
    // The largest double below 2^63.
    constexpr double kLargest = 9223372036854774784.0;
    // Converting a double of 2^63 or more to int64_t is undefined, so an infinite or huge period
    // stops at this bound.
    if (converted >= kLargest) converted = kLargest;
    return int64_t(converted);
}

void CConfigurableTimeSource::AttachCallback(RValue* callback)
{
    if (m_proxy != nullptr) {
        if (m_locked) {
            // The running call still uses the method: the proxy stays a root until the
            // call returns, and stands for this source no more.
            m_proxy->m_pOwner = nullptr;
            m_retiredObjects.push_back(m_proxy);
        } else {
            m_proxy->Detach();
        }
        m_proxy = nullptr;
        SetUnset(&m_callback);
    }
    if (callback == nullptr) return;
    if (callback->Kind() == VALUE_OBJECT) {
        // Releases a callback of another kind that the slot may still own. After the branch above
        // it is already unset.
        FREE_RValue(&m_callback);
        m_proxy = new TSCallback_GCProxy(this, callback->pObj);
        // The pointer is stored as it is; what keeps the method alive is the proxy made above.
        m_callback.pObj = callback->pObj;
        m_callback.flags = 0;
        m_callback.kind = VALUE_OBJECT;
        return;
    }
    COPY_RValue(&m_callback, callback);
}

void CConfigurableTimeSource::AttachArguments(RValue* args)
{
    if (m_argPointers != nullptr) {
        // The running call was handed this very block, so it cannot be freed before that call
        // returns.
        if (m_locked) m_retiredPointers.push_back(m_argPointers);
        else MemoryManager::Free(m_argPointers);
        m_argPointers = nullptr;
    }
    m_argCount = 0;
    if (m_argArray != nullptr) {
        if (m_locked) m_retiredObjects.push_back(m_argArray->m_pOwner);
        else RemoveGlobalObject(m_argArray->m_pOwner);
        m_argArray = nullptr;
    }
    // Anything but a usable array (possible only with errors suppressed) attaches nothing.
    if (args == nullptr || args->Kind() != VALUE_ARRAY || args->pArray == nullptr) return;
    if (args->pArray->m_Array == nullptr && args->pArray->length > 0) return;
    m_argArray = CopyRefArrayAndUnref(args->pArray, g_CurrentArrayOwner, 0, 0x7FFFFFFF);
    // Only this native source refers to the copy, so it is registered as a global object to keep
    // the collector from taking it.
    AddGlobalObject(m_argArray->m_pOwner);
    m_argCount = m_argArray->length;
    if (m_argCount > 0) {
        m_argPointers = static_cast<RValue**>(
            MemoryManager::Alloc(sizeof(RValue*) * size_t(m_argCount), __FILE__, __LINE__, true));
        // Each entry points straight into the array's storage, so the array must not be resized
        // while this block is in use.
        for (int32_t i = 0; i < m_argCount; ++i) m_argPointers[i] = &m_argArray->m_Array[i];
    }
}

void CConfigurableTimeSource::ReleaseRetired()
{
    for (QFObjectBase* obj : m_retiredObjects) RemoveGlobalObject(obj);
    m_retiredObjects.clear();
    for (RValue** block : m_retiredPointers) MemoryManager::Free(block);
    m_retiredPointers.clear();
}

// With a period of 1000000 µs and steps of 16667, a nearest source at 990000 waits: 10000 remain,
// and the next tick would miss the deadline by only 6667. At 995000 it fires early, 5000 being
// less than 11667. An exact tie waits.
bool CConfigurableTimeSource::HasExpired() const
{
    if (m_elapsed >= m_period) return true;
    if (m_expiryType != TIMESOURCE_EXPIRY_NEAREST || m_units != TIMESOURCE_UNITS_SECONDS) return false;
    // Early when the deadline lies nearer this tick than the next one, taking the
    // next step to equal this one.
    const int64_t remaining = m_period - m_elapsed;
    return remaining <= m_step && remaining < m_step - remaining;
}

bool CConfigurableTimeSource::EndRepetition()
{
    ++m_repsCompleted;
    // An endless source stays at -1, so the test for 0 below never ends it.
    if (m_repsRemaining >= 1) --m_repsRemaining;
    if (m_repsRemaining == 0) {
        // Pinned to the period so that a finished source reports no time remaining.
        m_elapsed = m_period;
        return true;
    }
    // An early expiry leaves a negative elapsed: the next repetition is longer by
    // the time taken early.
    if (m_elapsed >= m_period) m_elapsed %= m_period;
    else m_elapsed -= m_period;
    return false;
}

void CConfigurableTimeSource::HandleExpiry()
{
    // The state is settled before the callback runs, so a callback that starts or reconfigures its
    // own source has the last word.
    if (EndRepetition()) m_state = TIMESOURCE_STATE_STOPPED;
    RunCallback();
}

void CConfigurableTimeSource::RunCallback()
{
    // Unlocks also when the callback raises a runtime error.
    struct Lock {
        CConfigurableTimeSource* source;
        explicit Lock(CConfigurableTimeSource* s) : source(s) { source->m_locked = true; }
        ~Lock()
        {
            // The lock is declared before the copies in this function, so it is destroyed after
            // them: the retired objects are let go only when the callee copy is gone.
            source->m_locked = false;
            source->ReleaseRetired();
        }
    } lock(this);
    // The callback may reconfigure its own source: call through copies.
    QFRValue callee;
    callee = *static_cast<QFRValue*>(&m_callback);
    QFRValue result;
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    QFTWS_CallMethod(global, global, result, m_argCount, callee, reinterpret_cast<QFRValue**>(m_argPointers));
}

double CConfigurableTimeSource::GetPeriod() const
{
    return m_units == TIMESOURCE_UNITS_SECONDS ? double(m_period) / 1000000.0 : double(m_period);
}

// An overdue source gives 0. After an early expiry the answer can exceed the period: an elapsed
// time of -5000 µs with a period of one second gives 1.005.
double CConfigurableTimeSource::GetTimeRemaining() const
{
    const int64_t remaining = m_period > m_elapsed ? m_period - m_elapsed : 0;
    return m_units == TIMESOURCE_UNITS_SECONDS ? double(remaining) / 1000000.0 : double(remaining);
}

// ---------------------------------------------------------------- CSelfDestructingTimeSource

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parent, double period, eTimeSourceUnits units,
                                                       RValue* callback, bool loop)
    : CConfigurableTimeSource(parent, period, units, callback, nullptr, loop ? -1 : 1, TIMESOURCE_EXPIRY_AFTER)
{
    m_type = TIMESOURCE_SELF_DESTRUCTING;
    // Has to follow the base constructor, whose Configure ends in Reset and leaves the state
    // initial.
    m_state = TIMESOURCE_STATE_ACTIVE;
}

void CSelfDestructingTimeSource::HandleExpiry()
{
    // After its last call the check that ran it removes it.
    if (EndRepetition()) m_markedForDestruction = true;
    RunCallback();
}

// ---------------------------------------------------------------- TSCallback_GCProxy

TSCallback_GCProxy::TSCallback_GCProxy(CConfigurableTimeSource* source, QFObjectBase* method)
    : GCProxy(source), m_method(method)
{
    if (method != nullptr) DeterminePotentialRoot(this, method);
}

bool TSCallback_GCProxy::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // The source is not a collected object, so this is the path by which the collector reaches the
    // method. Without it the method could be collected while m_callback still points to it.
    if (m_method != nullptr) AddGCRefObj(m_method, false, this);
    return true;
}

void TSCallback_GCProxy::ReleaseOwner(CConfigurableTimeSource* source)
{
    source->m_proxy = nullptr;
    // Unset rather than freed, because for a method the slot only borrows the pointer.
    SetUnset(&source->m_callback);
}

// ---------------------------------------------------------------- start-up and shut-down

void INITIALIZE_Time_Main()
{
    // The roots must be made in ascending order of id, since the constructor asserts that an id is
    // not below the counter. The null tests let a repeated call keep the roots that exist.
    if (g_pGlobalTimeSource == nullptr) g_pGlobalTimeSource = new CTimeSource(0);
    if (g_pGameTimeSource == nullptr) g_pGameTimeSource = new CStatefulTimeSource(1);
    if (g_pSDTimeSourceParent == nullptr) g_pSDTimeSourceParent = new CTimeSource(2);
    TimeSourceIds_Make(g_pGlobalTimeSource, g_pGameTimeSource);
}

void FINALIZE_Time_Main()
{
    delete g_pGlobalTimeSource;
    delete g_pGameTimeSource;
    delete g_pSDTimeSourceParent;
    g_pGlobalTimeSource = nullptr;
    g_pGameTimeSource = nullptr;
    g_pSDTimeSourceParent = nullptr;
    // Comes last: the destructor of every configurable source under the roots still calls
    // TimeSourceIds_Forget.
    TimeSourceIds_Free();
}
