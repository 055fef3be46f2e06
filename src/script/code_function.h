// The built-in function table: every script built-in, registered once at start-up
// under its script name, its name index, and the resolution of a function name to an
// id across scripts, extension functions and built-ins.
// Relies on the memory manager, the runtime hash map, QFError for the duplicate
// report, and the script and extension name lookups.
//
// Function ids (one signed 32-bit space):
//   0 .. 99,999        a built-in: its index in the_functions
//   100,000 .. 499,999 a script: its index + 100,000
//   500,000 and up     an extension function: its id + 500,000
//   -1                 none
// The call paths take 500,000 itself as a script id and only ids above it as
// extension functions; Function_GetArguments counts 500,000 as an extension.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

struct RValue;
class CInstance;

typedef void (*TRoutine)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct RFunction {
    const char* f_name;     // script name, a literal that lives as long as the program
    TRoutine f_routine;
    int32_t f_argnumb;      // -1: any number
};

extern RFunction* g_pFunction;      // the running built-in, null for none

// Makes a built-in the running one for the length of its call, thrown out of or not.
class RunningFunction {
public:
    explicit RunningFunction(RFunction* function) : m_saved(g_pFunction) { g_pFunction = function; }
    ~RunningFunction() { g_pFunction = m_saved; }
    RunningFunction(const RunningFunction&) = delete;
    RunningFunction& operator=(const RunningFunction&) = delete;

private:
    RFunction* m_saved;
};

// ---------------------------------------------------------------- calling a row

// Nothing makes a caller pass a row's full argument count: a method value, script_execute
// or native code may pass fewer values (even none, with a null array) than a built-in
// reads. A routine with a fixed count above argc therefore gets a padded copy whose
// missing values are unset, which the argument fetchers report naming the built-in;
// argc stays what was passed. The copy's passed values are handed back afterwards,
// as a built-in may have released or replaced one in place.
constexpr int PADDED_ARGS_ON_STACK = 16;          // more go to the heap

void CallRoutinePadded(TRoutine routine, int count, RValue& result, CInstance* self, CInstance* other, int argc,
                       RValue* args);

// Calls routine, whose fixed argument count is count (-1: any), with argc arguments.
[[gnu::always_inline]] inline void CallRoutine(TRoutine routine, int count, RValue& result, CInstance* self,
                                               CInstance* other, int argc, RValue* args)
{
    if (count <= argc) routine(result, self, other, argc, args);
    else CallRoutinePadded(routine, count, result, self, other, argc, args);
}
[[gnu::always_inline]] inline void CallRow(const RFunction& row, RValue& result, CInstance* self, CInstance* other,
                                           int argc, RValue* args)
{
    CallRoutine(row.f_routine, row.f_argnumb, result, self, other, argc, args);
}

// ---------------------------------------------------------------- the table

constexpr int32_t FUNCTION_TABLE_STEP = 500;      // records added when the table is full

extern RFunction* the_functions;                  // registration order; memory manager block
extern int32_t the_numb;                          // records in use
extern int32_t the_functions_capacity;            // records allocated
// Name text (an owned QFStrDup copy) to record index.
extern CHashMap<const char*, int32_t, 3> the_functions_lookup;

// Appends a record and maps the name to it. The name is not copied into the record:
// pass text that lives as long as the table. A name registered twice is reported
// through QFError; the newer record then has the name, the older keeps its id.
// The flag is accepted and not stored.
void Function_Add(const char* name, TRoutine routine, int argnumb, bool flag);
// Gives the named built-in another routine; its name and argument count stay.
// Nothing happens for a name not registered.
void Function_Replace(const char* name, TRoutine routine);
// Counts the table's changes (a record added, a routine replaced, the table emptied),
// so a reader that keeps what the table held can tell when to look again.
extern uint32_t g_functionTableEdits;
// The largest fixed argument count of the rows whose routine this is; -1 when none
// has one (a routine no row holds included). A method value of a built-in keeps only
// the routine, so its calls are padded by this.
int Function_RoutineArguments(TRoutine routine);
// The declared argument count of a function id: -1 for any script (and for a built-in
// that takes any number), -100 for an unknown built-in or extension function.
int Function_GetArguments(int id);
// Resolves a name to a function id: a script first, then an extension function, then a
// built-in. False with -1 when none has the name (null and empty included).
bool Code_Function_Find(const char* name, int* id);
// Copies the three fields of record index to the outputs; leaves them untouched for
// an index outside the table.
void Code_Function_GET_the_function(int index, const char** name, TRoutine* routine, int* argnumb);
// Frees the table and empties the name index, so that no name finds a freed record.
void FINALIZE_Code_Function();

// The function's name, or "Unknown Function" for null.
const char* GetFunctionName(const RFunction* function);
