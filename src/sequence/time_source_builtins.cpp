// The time-source built-ins: they read the script arguments, call the engine layer
// (time_source_engine.cpp) and turn its answers into script values. Sources cross
// the script boundary as handles of type "time_source"; plain numbers are taken as
// ids as well.
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "sequence/time_source.h"

namespace {

// Argument i as a source id: handles and numbers; other kinds report (or, quiet, give -1).
int SourceArg(RValue* args, int i, bool quiet = false) { return QFGetRef(args, i, REF_TIME_SOURCE, nullptr, true, quiet); }

// An id of -1 from a failed creation is wrapped in a handle like any other.
void SetHandle(RValue& result, int id)
{
    FREE_RValue(&result);
    result = MakeRef(REF_TIME_SOURCE, id);
}

// The value -1 leaves the result without a number. A getter whose true answer is -1 cannot be told
// from a failed one and comes out the same way.
void SetRealOrUndefined(RValue& result, double value)
{
    FREE_RValue(&result);
    if (value != -1.0) SetReal(&result, value);
}

// The arguments create and reconfigure share: the source (or parent), period, units,
// callback, and the optional arguments array, repetitions and expiry type. False
// (after the error) for a count outside 4 to 7.
struct SourceSettings {
    // The first four fields have no initial value, so they may be read only after ReadSettings has
    // returned true.
    int id;
    double period;
    eTimeSourceUnits units;
    RValue* callback;
    RValue* args = nullptr;
    long long reps = 1;
    eTimeSourceExpiryType expiry = TIMESOURCE_EXPIRY_AFTER;
};

// The count is tested in two steps. Fewer than 3 arguments fail before anything is read. With
// exactly 3, or more than 7, the first three are converted first, so an error in one of them is
// reported ahead of the count. The return values matter when QFError comes back instead of ending
// the call.
bool ReadSettings(const char* countError, int argc, RValue* args, SourceSettings& s)
{
    if (argc < 3) {
        QFError("%s", countError);
        return false;
    }
    s.id = SourceArg(args, 0);
    s.period = QFGetReal(args, 1);
    // The cast accepts any integer; the range is checked later, in ValidateInputs. The same goes
    // for the expiry type.
    s.units = eTimeSourceUnits(QFGetInt32(args, 2));
    if (argc < 4 || argc > 7) {
        QFError("%s", countError);
        return false;
    }
    // Points into the caller's argument array, as args does, so the settings must not be kept
    // beyond this call.
    s.callback = &args[3];
    if (argc >= 5) s.args = &args[4];
    if (argc >= 6) s.reps = QFGetInt64(args, 5);
    if (argc >= 7) s.expiry = eTimeSourceExpiryType(QFGetInt32(args, 6));
    return true;
}

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SourceSettings s;
    if (!ReadSettings("time_source_create: 4-7 arguments are required", argc, args, s)) {
        FREE_RValue(&result);
        // A wrong argument count gives the plain number -1, not a handle.
        SetReal(&result, -1.0);
        return;
    }
    SetHandle(result, TimeSource_Create(s.id, s.period, s.units, s.callback, s.args, s.reps, s.expiry));
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SourceSettings s;
    if (!ReadSettings("time_source_reconfigure: 4-7 arguments are required", argc, args, s)) return;
    TimeSource_Reconfigure(s.id, s.period, s.units, s.callback, s.args, s.reps, s.expiry);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int id = SourceArg(a.get(), 0);
    // The optional second argument chooses the whole tree. It is read from args itself, so the
    // count has to be tested first.
    if (argc >= 2 && QFGetBool(args, 1)) TimeSource_DestroyTree(id);
    else TimeSource_Destroy(id);
}

// The built-ins that take one source and set no result.
template <void (*Operation)(int)>
void SourceOperation(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The engine function is a template parameter, so each instance is an ordinary function that
    // fits the registration table without any stored state.
    Operation(SourceArg(a.get(), 0));
}

// The getters: the engine's answer as a real, undefined for its -1.
template <typename T, T (*Getter)(int)>
void SourceGetter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Every answer passes through a double, so a 64-bit count above 2^53 may lose its last digits.
    SetRealOrUndefined(result, double(Getter(SourceArg(a.get(), 0))));
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(SourceArg(a.get(), 0));
    // An unknown source leaves the result untouched, whereas a source without children gives an
    // empty array.
    if (children == nullptr) return;
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Last first, so that the array grows once.
    for (size_t i = children->size(); i-- > 0;) {
        RValue id;
        // The children are given as plain id numbers, which SourceArg accepts just as it does
        // handles.
        SetReal(&id, double((*children)[i]->GetId()));
        // The index is the child's place in the list, so filling backwards does not reverse the
        // order: three children are written at 2, 1 and 0.
        SET_RValue_Array(&result, &id, nullptr, int(i));
    }
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Quiet, because asking about something that is not a source is a fair question here and
    // should not raise an error.
    SetBoolResult(result, TimeSource_Exists(SourceArg(a.get(), 0, true)));
}

template <double (*Convert)(double)>
void BPMConversion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Converted before the result is freed, and always stored as a real: -1 has no special meaning
    // here, unlike in the getters.
    const double value = Convert(QFGetReal(a.get(), 0));
    FREE_RValue(&result);
    SetReal(&result, value);
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const double period = QFGetReal(a.get(), 0);
    const eTimeSourceUnits units = eTimeSourceUnits(QFGetInt32(a.get(), 1));
    // The fourth argument is optional, and without it the call happens once.
    const bool loop = argc >= 4 && QFGetBool(args, 3);
    SetHandle(result, CallLater(period, units, &a.get()[2], loop));
}

// The built-ins that are instances of the templates above.
constexpr TRoutine F_TimeSourceStart = SourceOperation<TimeSource_Start>;
constexpr TRoutine F_TimeSourceStop = SourceOperation<TimeSource_Stop>;
constexpr TRoutine F_TimeSourcePause = SourceOperation<TimeSource_Pause>;
constexpr TRoutine F_TimeSourceResume = SourceOperation<TimeSource_Resume>;
constexpr TRoutine F_TimeSourceReset = SourceOperation<TimeSource_Reset>;
constexpr TRoutine F_CallCancel = SourceOperation<CallCancel>;
// The first template argument has to be the exact return type of the engine function. A function
// pointer does not convert its return type, so a mismatch fails to compile.
constexpr TRoutine F_TimeSourceGetPeriod = SourceGetter<double, TimeSource_GetPeriod>;
constexpr TRoutine F_TimeSourceGetRepsCompleted = SourceGetter<int64_t, TimeSource_GetRepsCompleted>;
constexpr TRoutine F_TimeSourceGetRepsRemaining = SourceGetter<int64_t, TimeSource_GetRepsRemaining>;
constexpr TRoutine F_TimeSourceGetUnits = SourceGetter<int, TimeSource_GetUnits>;
constexpr TRoutine F_TimeSourceGetTimeRemaining = SourceGetter<double, TimeSource_GetTimeRemaining>;
constexpr TRoutine F_TimeSourceGetState = SourceGetter<int, TimeSource_GetState>;
constexpr TRoutine F_TimeSourceGetParent = SourceGetter<int, TimeSource_GetParent>;
constexpr TRoutine F_TimeSecondsToBPM = BPMConversion<Time_SecondsToBPM>;
constexpr TRoutine F_TimeBPMToSeconds = BPMConversion<Time_BPMToSeconds>;

struct Row {
    const char* name;
    TRoutine routine;
    // The value -1 goes with the routines that deal with a varying argument count themselves; the
    // others take exactly one argument.
    int argnumb;
};

// The name is what scripts call. A new built-in needs a row here, or InitTimeFunctions will not
// register it.
constexpr Row kRows[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", F_TimeSourceStart, 1},
    {"time_source_stop", F_TimeSourceStop, 1},
    {"time_source_pause", F_TimeSourcePause, 1},
    {"time_source_resume", F_TimeSourceResume, 1},
    {"time_source_reset", F_TimeSourceReset, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_get_period", F_TimeSourceGetPeriod, 1},
    {"time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1},
    {"time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1},
    {"time_source_get_units", F_TimeSourceGetUnits, 1},
    {"time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1},
    {"time_source_get_state", F_TimeSourceGetState, 1},
    {"time_source_get_parent", F_TimeSourceGetParent, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_TimeSecondsToBPM, 1},
    {"time_bpm_to_seconds", F_TimeBPMToSeconds, 1},
    {"call_later", F_CallLater, -1},
    {"call_cancel", F_CallCancel, 1},
};

}  // namespace

void InitTimeFunctions()
{
    for (const Row& row : kRows) Function_Add(row.name, row.routine, row.argnumb, false);
}
