// Data-structure calls for native code (see ds_extension_calls.h).
#include "data/ds_extension_calls.h"

#include <cstring>
#include <string>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "script/code_error.h"
#include "script/code_function.h"


namespace {

// Runs the named built-in with the arguments (owned by the caller) into result.
void Run(const char* name, RValue& result, int argc, RValue* args)
{
    // Releases the old content first, so result must already be a valid RValue; callers set a new
    // one to undefined. It then stays undefined if the lookup below fails.
    FREE_RValue(&result);
    SetUndefined(&result);
    int id = -1;
    // An unknown name or an index outside the function table returns quietly, leaving the
    // undefined result as the only sign.
    if (!Code_Function_Find(name, &id) || id < 0 || id >= the_numb) return;
    RunningFunction running(&the_functions[id]);
    CallRow(the_functions[id], result, nullptr, nullptr, argc, args);
}

RValue Real(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// Adds the key and value (temporaries, released here) to a live map.
bool AddToMap(int id, RValue key, RValue value)
{
    // The lock covers only the lookup and the add. The temporaries are released after it ends,
    // whether or not the map took its own copy, so a duplicate key or a dead id leaks nothing.
    bool added = false;
    {
        DS_AutoMutex lock;
        CDS_Map* map = GetDsMap(id);
        if (map != nullptr) added = map->Add(&key, &value);
    }
    FREE_RValue(&key);
    FREE_RValue(&value);
    return added;
}

// The string it makes belongs to the caller: AddToMap, MapAdd and ListAdd release what they are
// given.
RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    QFSetString(&v, text);
    return v;
}

// Takes over value: it becomes the third argument and is released in the loop with the key.
// Callers must not release it again.
void MapAdd(int map, const char* key, RValue value)
{
    RValue args[3] = {Real(map), Text(key), value};
    RValue result;
    SetUndefined(&result);
    Run("ds_map_add", result, 3, args);
    for (RValue& a : args) FREE_RValue(&a);
    FREE_RValue(&result);
}

int CreateByName(const char* name)
{
    RValue result;
    SetUndefined(&result);
    Run(name, result, 0, nullptr);
    // The built-in returns a handle, so the index is extracted from it, and this has to happen
    // before the result is released.
    const int id = RefIndexOf(result);
    FREE_RValue(&result);
    return id;
}

void OneIdCall(const char* name, int id)
{
    RValue arg = Real(id), result;
    SetUndefined(&result);
    Run(name, result, 1, &arg);
    FREE_RValue(&result);
}

// The live list of the id (validated as for scripts), or null after the report.
CDS_List* ListOf(int list)
{
    // Wraps the id as a script argument so that DSArgument validates and reports it as it would
    // for a script.
    RValue arg = Real(list);
    return DSArgument(&arg, 0, REF_DS_LIST, thelists);
}

void ListAdd(int list, RValue value)
{
    // The value is released below even when no list was found, so callers can pass a fresh string
    // without checking anything.
    if (CDS_List* l = ListOf(list)) l->Add(&value);
    FREE_RValue(&value);
}

// Keeps the text of the last string fetched alive for the caller.
thread_local RValue s_lastString = {{.v64 = 0}, 0, VALUE_UNDEFINED};

// Run releases the old content of result before the lookup, so the same RValue can be reused from
// call to call.
void FindValue(int list, int position, RValue& result)
{
    RValue args[2] = {Real(list), Real(position)};
    Run("ds_list_find_value", result, 2, args);
}

}  // namespace

int dsMapCreate() { return CreateByName("ds_map_create"); }
void dsMapClear(int map) { OneIdCall("ds_map_clear", map); }
void dsMapAddInt(int map, const char* key, int value) { MapAdd(map, key, Real(value)); }
void dsMapAddDouble(int map, const char* key, double value) { MapAdd(map, key, Real(value)); }

void dsMapAddInt64(int map, const char* key, int64_t value)
{
    RValue v;
    v.v64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    MapAdd(map, key, v);
}

void dsMapAddString(int map, const char* key, const char* value) { MapAdd(map, key, Text(value)); }

void dsMapAddPtr(int map, const char* key, void* value)
{
    RValue v;
    // Clears the full 64-bit payload first, so that where pointers are 32 bits wide the other half
    // holds no leftover bits.
    v.v64 = 0;
    v.ptr = value;
    v.flags = 0;
    v.kind = VALUE_PTR;
    MapAdd(map, key, v);
}

void dsMapAddList(int map, const char* key, int list)
{
    RValue args[3] = {Real(map), Text(key), Real(list)};
    RValue result;
    SetUndefined(&result);
    // The list goes in as a plain real; the built-in checks it and adds the list mark.
    Run("ds_map_add_list", result, 3, args);
    for (RValue& a : args) FREE_RValue(&a);
    FREE_RValue(&result);
}

void dsMapAddRValue(int map, const char* key, RValue* value)
{
    RValue copy;
    SetUndefined(&copy);
    // A null value is added as undefined. Otherwise a copy is made, because MapAdd releases what
    // it receives and the caller keeps its own.
    if (value != nullptr) COPY_RValue(&copy, value);
    MapAdd(map, key, copy);
}

int dsListCreate() { return CreateByName("ds_list_create"); }
void dsListClear(int list) { OneIdCall("ds_list_clear", list); }
void dsListAddInt(int list, int value) { ListAdd(list, Real(value)); }

void dsListAddInt64(int list, int64_t value)
{
    RValue v;
    v.v64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    ListAdd(list, v);
}

void dsListAddDouble(int list, double value) { ListAdd(list, Real(value)); }
void dsListAddString(int list, const char* value) { ListAdd(list, Text(value)); }

void dsListAddMap(int list, int map)
{
    // Held from the append to the mark, so the two go together with respect to other code that
    // takes this lock; the marking built-in takes none itself.
    DS_AutoMutex lock;
    CDS_List* l = ListOf(list);
    if (l == nullptr) return;
    RValue v = Real(map);
    l->Add(&v);
    // The new element is the last one: a list that held 2 elements now has size 3, so position 2
    // is marked.
    RValue args[2] = {Real(list), Real(l->Size() - 1)};
    RValue result;
    SetUndefined(&result);
    Run("ds_list_mark_as_map", result, 2, args);
    FREE_RValue(&result);
}

const char* dsListGetValueString(int list, int position)
{
    // Fetching replaces the string this thread held before, so use or copy an earlier returned
    // pointer before calling again.
    FindValue(list, position, s_lastString);
    return s_lastString.Kind() == VALUE_STRING ? QFGetString(&s_lastString, 0) : nullptr;
}

double dsListGetValueDouble(int list, int position)
{
    RValue result;
    SetUndefined(&result);
    FindValue(list, position, result);
    double d = 0;
    static_assert(sizeof d == sizeof result.v64);
    // Copies the payload's bits without converting them: a real 5.0 comes back as 5.0, but an
    // int64 5 would appear as about 2.5e-323.
    std::memcpy(&d, &result.v64, sizeof d);
    FREE_RValue(&result);
    return d;
}

int dsListGetSize(int list)
{
    CDS_List* l = thelists.Get(list);
    if (l == nullptr) {
        QFError("Data structure with index does not exist.");
        return 0;
    }
    return l->Size();
}

bool bufferGetContents(int buffer, void*, int* size)
{
    // The range is tested before GetIBuffer is called, so a negative or too large id ends as
    // false.
    IBuffer* b = buffer >= 0 && buffer < g_BufferCount ? GetIBuffer(buffer) : nullptr;
    if (b == nullptr) return false;
    // Only the size is reported. With a null size pointer the call just tells whether the buffer
    // exists.
    if (size != nullptr) *size = int(b->m_Size);
    return true;
}

bool bufferResize(int buffer, int size)
{
    IBuffer* b = buffer >= 0 && buffer < g_BufferCount ? GetIBuffer(buffer) : nullptr;
    // Only a grow buffer changes size; the others keep theirs.
    if (b == nullptr || size < 0 || b->m_Type != eBuffer_Format_Grow) return false;
    b->Resize(size);
    // Success is judged by the size the buffer has afterwards, not assumed from the call.
    return int(b->m_Size) == size;
}

// ---------------------------------------------------------------- map filling

bool F_DsMapAdd_Internal(int map, const char* key, double value) { return AddToMap(map, Text(key), Real(value)); }

// The unused bool only selects this overload; without it, an integer argument would have to choose
// between the double and int64 versions.
bool F_DsMapAdd_Internal(int map, const char* key, long long value, bool)
{
    RValue v;
    v.v64 = int64_t(value);
    v.flags = 0;
    v.kind = VALUE_INT64;
    return AddToMap(map, Text(key), v);
}

bool F_DsMapAdd_Internal(int map, const char* key, RValue* value)
{
    // Copied because AddToMap releases the value it is given, while the caller's own must survive.
    // Null becomes undefined.
    RValue copy;
    SetUndefined(&copy);
    if (value != nullptr) COPY_RValue(&copy, value);
    return AddToMap(map, Text(key), copy);
}

bool F_DsMapAdd_Internal(int map, const char* key, const char* value)
{
    return AddToMap(map, Text(key), Text(value));
}

bool F_DsMapAdd_Internal(int map, double key, double value) { return AddToMap(map, Real(key), Real(value)); }

bool F_DsMapAdd_Internal(int map, double key, char* value) { return AddToMap(map, Real(key), Text(value)); }
