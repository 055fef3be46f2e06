// Time sources: trees of timers that the runner ticks every step. Three roots live
// for the whole run: the global root (real time), the game root (the game's frame
// time) and the parent of the delayed calls (real time). Scripts hang configurable
// sources under the global root, the game root or another configurable source; each
// counts seconds or frames while active and calls a script callback whenever its
// period is reached. Self-destructing sources serve the delayed calls (call_later)
// and delete themselves when done.
//
// Once per main-loop pass the loop adds the real time to the global root and the
// delayed-call parent (Tick); once per game step the step ticks every tree
// (TickChildren, and Tick then TickChildren on the game root) and then checks them
// (CheckChildren), callbacks running during the check. Everything here runs on the
// main thread.
//
// A source whose callback runs is locked: the destroying operations only mark it,
// and the check that ran the callback deletes it right after the callback returns.
//
// The engine layer (TimeSource_*, CallLater, CallCancel) finds sources by id; the
// script built-ins over it are registered by InitTimeFunctions
// (time_source_builtins.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/gc_proxy.h"
#include "core/object_base.h"
#include "core/rvalue.h"

class CConfigurableTimeSource;
class CSelfDestructingTimeSource;
class TSCallback_GCProxy;

enum eTimeSource : int32_t {
    TIMESOURCE_STATELESS = 0,                     // the global root and the delayed-call parent
    TIMESOURCE_GAME = 1,
    TIMESOURCE_CONFIGURABLE = 2,
    TIMESOURCE_SELF_DESTRUCTING = 3,
};

enum eTimeSourceState : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,                 // not yet started
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};

enum eTimeSourceUnits : int32_t {
    TIMESOURCE_UNITS_SECONDS = 0,
    TIMESOURCE_UNITS_FRAMES = 1,
};

enum eTimeSourceExpiryType : int32_t {
    TIMESOURCE_EXPIRY_NEAREST = 0,                // seconds: may fire on the tick nearest the deadline
    TIMESOURCE_EXPIRY_AFTER = 1,                  // fires on the first check at or after the deadline
};

constexpr int32_t REF_TIME_SOURCE = 0x08000005;   // reference type of a time source handle

// ---------------------------------------------------------------- the sources

class CTimeSource {
public:
    CTimeSource();                                // next free id, type stateless
    explicit CTimeSource(int32_t id);             // a root: asserts id >= idCtr
    virtual ~CTimeSource();                       // deletes every child
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // source == this: drops every child (a locked subtree is marked instead);
    // otherwise deletes source when it is a child. Anything else is ignored.
    virtual void Destroy(CTimeSource* source);
    virtual CTimeSource* GetDestroyingSource();   // who deletes this source: itself (a root)
    virtual void Tick(long long step);            // adds step (µs) to the accumulated step
    virtual CConfigurableTimeSource* FindLockedSource();
    virtual void MarkForDestruction(bool recursive);

    CConfigurableTimeSource* AddChild(double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                                      long long reps, eTimeSourceExpiryType expiry);
    CSelfDestructingTimeSource* AddChild(double period, eTimeSourceUnits units, RValue* callback, bool loop);

    void TickChildren();                          // hands the accumulated step to the children
    void CheckChildren();                         // runs the expiries of the children

    std::vector<CConfigurableTimeSource*>& GetChildren() { return m_children; }
    int GetNumChildren() const { return int(m_children.size()); }
    int32_t GetId() const { return m_id; }
    eTimeSource GetType() const { return m_type; }
    CTimeSource* FindSourceWithId(int32_t id);    // this source or a descendant, depth first

    static int32_t idCtr;                         // next free id; ids are never reused

    int64_t m_step = 0;                           // µs: a root's since its children were ticked,
                                                  // a configurable source's latest tick
    std::vector<CConfigurableTimeSource*> m_children;   // owned, in the order added
    eTimeSource m_type = TIMESOURCE_STATELESS;
    int32_t m_id;

protected:
    void RemoveChild(CConfigurableTimeSource* child);   // deletes it when it is still a child
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource();                        // next free id, type game, active
    explicit CStatefulTimeSource(int32_t id);     // a root

    virtual void Start();
    void Pause();
    void Resume();
    void PropagateState(eTimeSourceState state);  // this source and every descendant
    eTimeSourceState GetState() const { return m_state; }

    eTimeSourceState m_state = TIMESOURCE_STATE_ACTIVE;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // Validates (a runtime error ends the construction), converts the period and
    // attaches the callback and a copy of the arguments; state initial.
    CConfigurableTimeSource(CTimeSource* parent, double period, eTimeSourceUnits units, RValue* callback,
                            RValue* args, long long reps, eTimeSourceExpiryType expiry);
    ~CConfigurableTimeSource() override;

    void Destroy(CTimeSource* source) override;   // only a child
    CTimeSource* GetDestroyingSource() override { return m_parent; }
    void Tick(long long step) override;
    CConfigurableTimeSource* FindLockedSource() override;
    void MarkForDestruction(bool recursive) override;
    void Start() override;

    void Stop();
    void Reset();
    void Reconfigure(double period, eTimeSourceUnits units, RValue* callback, RValue* args, long long reps,
                     eTimeSourceExpiryType expiry);
    virtual void HandleExpiry();

    double GetPeriod() const;                     // seconds or frames
    eTimeSourceUnits GetUnits() const { return m_units; }
    int64_t GetRepsCompleted() const { return m_repsCompleted; }
    int64_t GetRepsRemaining() const { return m_repsRemaining; }
    double GetTimeRemaining() const;              // seconds or frames, not below 0
    CTimeSource* GetParent() const { return m_parent; }
    bool IsLocked() const { return m_locked; }
    bool IsMarkedForDestruction() const { return m_markedForDestruction; }
    bool HasExpired() const;                      // due to fire on this check

    static void ValidateInputs(double period, eTimeSourceUnits units, RValue* callback, RValue* args, long long reps,
                               eTimeSourceExpiryType expiry);
    static int64_t ConvertPeriod(double period, eTimeSourceUnits units);   // µs or frames, at least 1

    int64_t m_elapsed = 0;                        // µs or ticks in this repetition; negative after an early expiry
    int64_t m_period = 1;                         // µs or ticks
    bool m_markedForDestruction = false;
    CTimeSource* m_parent;                        // not owned
    TSCallback_GCProxy* m_proxy = nullptr;        // keeps a method callback alive, or null
    RValue m_callback;                            // unset until attached
    RefDynamicArrayOfRValue* m_argArray = nullptr;   // copy of the callback arguments, a global object
    RValue** m_argPointers = nullptr;             // memory-manager block, one per argument, or null
    int32_t m_argCount = 0;
    eTimeSourceUnits m_units = TIMESOURCE_UNITS_SECONDS;
    int64_t m_reps = 0;                           // per run; -1 endless
    int64_t m_repsRemaining = 0;
    int64_t m_repsCompleted = 0;
    eTimeSourceExpiryType m_expiryType = TIMESOURCE_EXPIRY_AFTER;
    bool m_locked = false;                        // true exactly while the callback runs

protected:
    void Configure(double period, eTimeSourceUnits units, RValue* callback, RValue* args, long long reps,
                   eTimeSourceExpiryType expiry);
    void AttachCallback(RValue* callback);
    void AttachArguments(RValue* args);
    bool EndRepetition();                         // counts an expiry; true after the last repetition
    void RunCallback();
    void ReleaseRetired();

private:
    // What a reconfiguration replaced while the callback ran: kept alive until it returns.
    std::vector<QFObjectBase*> m_retiredObjects;
    std::vector<RValue**> m_retiredPointers;
};

class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    // Repetitions -1 when loop, else 1; expiry after; no arguments; active at once.
    CSelfDestructingTimeSource(CTimeSource* parent, double period, eTimeSourceUnits units, RValue* callback,
                               bool loop);
    ~CSelfDestructingTimeSource() override = default;

    void HandleExpiry() override;                 // marks itself after its last repetition
};

// The collected object that keeps a method callback alive: a global object whose
// marking reaches the method. Its owner is null once detached, and also while it
// waits retired for the running call to return.
class TSCallback_GCProxy : public GCProxy<CConfigurableTimeSource> {
public:
    TSCallback_GCProxy(CConfigurableTimeSource* source, QFObjectBase* method);

    bool Mark4GC(uint32_t* map, int count) override;

    QFObjectBase* m_method;                       // the CScriptRef of the callback

protected:
    void ReleaseOwner(CConfigurableTimeSource* source) override;   // the callback went with it
};

extern CTimeSource* g_pGlobalTimeSource;          // advances with real time; null when absent
extern CTimeSource* g_pGameTimeSource;            // a CStatefulTimeSource: advances with the game's frame time; null when absent
extern CTimeSource* g_pSDTimeSourceParent;        // parent of the delayed calls; null when absent

void INITIALIZE_Time_Main();                      // makes the roots and the id map
void FINALIZE_Time_Main();                        // frees the roots and the id map

// ---------------------------------------------------------------- engine layer
// Ids that are not in the id map, built-in sources and sources with children are
// reported on the debug console and change nothing; getters then give -1.

int TimeSource_Create(int parent, double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                      long long reps, eTimeSourceExpiryType expiry);   // id, or -1
void TimeSource_Destroy(int id);
void TimeSource_DestroyTree(int id);
void TimeSource_Start(int id);
void TimeSource_Stop(int id);
void TimeSource_Pause(int id);
void TimeSource_Resume(int id);
void TimeSource_Reset(int id);
void TimeSource_Reconfigure(int id, double period, eTimeSourceUnits units, RValue* callback, RValue* args,
                            long long reps, eTimeSourceExpiryType expiry);
double TimeSource_GetPeriod(int id);
int64_t TimeSource_GetRepsCompleted(int id);
int64_t TimeSource_GetRepsRemaining(int id);
int TimeSource_GetUnits(int id);
int TimeSource_GetState(int id);
int TimeSource_GetParent(int id);
double TimeSource_GetTimeRemaining(int id);
std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int id);   // null when unknown
bool TimeSource_Exists(int id);
int CallLater(double period, eTimeSourceUnits units, RValue* callback, bool loop);   // id, or -1
void CallCancel(int id);
int CountTimeSources();                           // script-made sources, delayed calls included
double Time_SecondsToBPM(double seconds);
double Time_BPMToSeconds(double bpm);

void InitTimeFunctions();                         // registers the time-source built-ins
