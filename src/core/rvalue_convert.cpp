// Conversion of script values and the argument getters of built-ins.
#include "core/core_hooks.h"
#include "core/rvalue_convert.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/checksums.h"
#include "core/code_variable.h"
#include "core/function_object.h"
#include "core/instance.h"
#include "core/js_conversions.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/rvalue_array.h"
#include "core/script_hooks.h"
#include "core/text_nursery.h"

// While true, tryParseInt64 and tryParseDouble (and tryParseBool, which tries a number first)
// refuse a number with text left after it. Set to false, "12px" reads as 12. tryParseInt32 does
// not consult it and refuses leftovers either way.
bool g_strictStringNumberConversion = true;

// Addresses of the arrays and structs now being turned to text, sorted ascending for the binary
// search in VisitedFind. The list is global so that a conversion started from inside a script's
// toString still sees the containers its caller has open.
void** g_stringVisitedList = nullptr;
// Entries in use; at zero no container is being printed. The storage is kept for the next
// conversion.
int g_stringVisitedCurrent = 0;
int g_stringVisitedSize = 0;
// Depth of arrays being printed. Above zero, strings are written in double quotes; a struct's
// toString runs with it set to 0 and gets it restored afterwards.
int g_incQuotesSTRING_RValue = 0;

// ---------------------------------------------------------------- names

const char* KindName(const RValue& value)
{
    // An object is the one kind that needs a look at the value itself: a callable one is named
    // "method", the others "struct". The mask drops the bits above the kind, so flagged kinds get
    // the same names.
    switch (value.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return JS_IsCallable_Object(value.pObj) ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
    }
}

namespace {
// One row ties a reference's type id to its name. The ids starting 0x01 are the ones for which
// STRING_RValue asks for a resource name, passing the low 24 bits as the resource kind.
struct RefTypeName {
    int32_t id;
    const char* name;
};
// In this order: Name2Ref returns the first match.
constexpr RefTypeName kRefTypes[] = {
    {0x4000001, "instance"}, {0x2000001, "ds_list"}, {0x2000002, "ds_map"}, {0x2000004, "ds_grid"},
    {0x2000008, "ds_queue"}, {0x2000010, "ds_stack"}, {0x2000020, "ds_priority"}, {0x1000000, "object"},
    {0x1000001, "sprite"}, {0x1000002, "sound"}, {0x1000003, "room"}, {0x1000004, "path"},
    {0x1000005, "script"}, {0x1000006, "font"}, {0x1000007, "timeline"}, {0x1000008, "shader"},
    {0x1000009, "sequence"}, {0x100000A, "animcurve"}, {0x100000B, "particle_system_resource"}, {0x4000002, "dbgref"},
    {0x4000004, "particle_system_instance"}, {0x4000008, "particle_emitter"}, {0x4000010, "particle_type"}, {0x8000001, "buffer"},
    {0x8000002, "vertex_buffer"}, {0x8000003, "vertex_format"}, {0x8000004, "surface"}, {0x8000005, "time_source"},
    {0x8000006, "layer"}, {0x8000007, "flexpanel"}, {0x100000C, "tilemap"}, {0x100000D, "tileset"},
};
}

// An id outside the table gives "unknown", never null, so callers can hand the result straight to
// a "%s".
const char* RefName(int32_t id)
{
    for (const RefTypeName& t : kRefTypes)
        if (t.id == id) return t.name;
    return "unknown";
}

// The match is exact, case included. Null and unlisted names both give -1, which is no id in the
// table.
int32_t Name2Ref(const char* name)
{
    if (name == nullptr) return -1;
    for (const RefTypeName& t : kRefTypes)
        if (std::strcmp(t.name, name) == 0) return t.id;
    return -1;
}

// ---------------------------------------------------------------- saturating casts

int64_t RealToInt64(double d)
{
    // NaN fails every ordered comparison, so it would slip past both range tests below into a cast
    // that C++ leaves undefined.
    if (std::isnan(d)) return 0;
    // The upper bound is 2^63 itself, since INT64_MAX has no exact double. The lower bound is
    // strict because -2^63 does fit and converts as it is.
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return int64_t(d);
}

int32_t RealToInt32(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0) return INT32_MAX;
    // The cast truncates toward zero, so the limit lies one below INT32_MIN: -2147483648.5 still
    // becomes -2147483648, while -2147483649.0 is out of range and saturates.
    if (d <= -2147483649.0) return INT32_MIN;
    return int32_t(d);
}

// Negative values become 0 here. QFGetUint32, which wants -1 to give the all-ones pattern, sends
// negatives through RealToInt32 instead.
static uint32_t RealToUint32(double d)
{
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 4294967296.0) return UINT32_MAX;
    return uint32_t(d);
}

// Compares the whole kind, not the masked one, and checks for a null object, so a true answer
// means pObj can be dereferenced.
static bool IsInstance(const RValue& value)
{
    return value.kind == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_INSTANCE;
}

// The value must already be known to be a string, as pRefString is read without a kind test. An
// empty string is not null text: it goes on to the parsers, which find no digits and fail, whereas
// null text converts quietly to zero or false.
static bool NullText(const RValue& value)
{
    return value.pRefString == nullptr || value.pRefString->m_thing == nullptr;
}

// ---------------------------------------------------------------- conversions

double REAL_RValue_Ex(const RValue* value)
{
    // Numbers widen to double, instances give their id, and strings are parsed. Other structs,
    // arrays, undefined and pointers are reported, and 0 is the result if the report returns. An
    // int64 beyond 2^53 may be rounded, as a double cannot hold each such integer.
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->val;
    case VALUE_STRING: {
        if (NullText(*value)) return 0;
        double d = 0;
        // The parser stores what it read even when it fails, so if the report returns, "12px"
        // still yields 12 here, and text without a leading number yields 0.
        if (!tryParseDouble(value->pRefString->m_thing, &d)) QFError("unable to convert string \"%s\" to number", value->pRefString->m_thing);
        return d;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return double(value->v32);
    case VALUE_INT64:
        return double(value->v64);
    case VALUE_OBJECT:
        if (IsInstance(*value)) return double(InstanceId(value->pObj));
        QFError("REAL argument incorrect type %s", KindName(*value));
        return 0;
    case VALUE_UNSET:
        QFError("REAL argument is unset");
        return 0;
    default:
        QFError("REAL argument incorrect type %s", KindName(*value));
        return 0;
    }
}

int32_t INT32_RValue(const RValue* value)
{
    // Reals saturate but 64-bit integers are cut to their low 32 bits: the real 4294967297 gives
    // 2147483647, the int64 4294967297 gives 1.
    uint32_t kind = value->kind & MASK_KIND_RVALUE;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return RealToInt32(value->val);
    case VALUE_STRING: {
        if (NullText(*value)) return 0;
        int32_t v = 0;
        // tryParseInt32 reads digit groups, so "1_000" is 1000 here, while REAL_RValue_Ex refuses
        // the same text under strict conversion.
        if (!tryParseInt32(value->pRefString->m_thing, &v)) QFError("unable to convert string \"%s\" to integer", value->pRefString->m_thing);
        return v;
    }
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64:
    case VALUE_PTR:
        return int32_t(value->v64);
    case VALUE_OBJECT:
        if (IsInstance(*value)) return InstanceId(value->pObj);
        QFError("I32 argument incorrect type %d", int(kind));
        return 0;
    case VALUE_UNDEFINED:
        QFError("I32 argument is undefined");
        return 0;
    case VALUE_UNSET:
        QFError("I32 argument is unset");
        return 0;
    case VALUE_ARRAY:
        QFError("I32 argument is array");
        return 0;
    default:
        QFError("I32 argument incorrect type %d", int(kind));
        return 0;
    }
}

int64_t INT64_RValue(const RValue* value)
{
    // Int32 and reference values are widened from v32 with their sign, not read through v64, so
    // the result does not depend on what the upper half holds. Pointers are taken as their bits.
    uint32_t kind = value->kind & MASK_KIND_RVALUE;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return RealToInt64(value->val);
    case VALUE_STRING: {
        if (NullText(*value)) return 0;
        int64_t v = 0;
        if (!tryParseInt64(value->pRefString->m_thing, &v)) QFError("unable to convert string \"%s\" to int64", value->pRefString->m_thing);
        return v;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(value->v32);
    case VALUE_INT64:
    case VALUE_PTR:
        return value->v64;
    case VALUE_OBJECT:
        if (IsInstance(*value)) return InstanceId(value->pObj);
        QFError("I64 argument incorrect type %d", int(kind));
        return 0;
    case VALUE_UNDEFINED:
        QFError("I64 argument is undefined");
        return 0;
    case VALUE_UNSET:
        QFError("I64 argument is unset");
        return 0;
    case VALUE_ARRAY:
        QFError("INT64 argument is array");
        return 0;
    default:
        QFError("I64 argument incorrect type %d", int(kind));
        return 0;
    }
}

bool BOOL_RValue(const RValue* value)
{
    // Numbers are true above 0.5 and integers above 0, so 0.5 and negative numbers are false.
    // Objects and pointers are true when not null. Undefined is false without a report, unlike in
    // the numeric conversions.
    uint32_t kind = value->kind & MASK_KIND_RVALUE;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->val > 0.5;
    case VALUE_STRING: {
        if (NullText(*value)) return false;
        bool b = false;
        if (!tryParseBool(value->pRefString->m_thing, &b)) {
            QFError("unable to convert string \"%s\" to bool", value->pRefString->m_thing);
            return false;
        }
        return b;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return value->v32 > 0;
    case VALUE_INT64:
        return value->v64 > 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return value->ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_UNSET:
        QFError("bool argument is unset");
        return false;
    case VALUE_ARRAY:
        QFError("bool argument is array");
        return false;
    default:
        QFError("bool argument incorrect type %d", int(kind));
        return false;
    }
}

void* PTR_RValue(const RValue* value)
{
    // Strings are read as hexadecimal, so "ff" gives address 255; text with no hexadecimal digits
    // gives null without a report. Objects and arrays give the address of their record, not of
    // their contents.
    uint32_t kind = value->kind & MASK_KIND_RVALUE;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return reinterpret_cast<void*>(intptr_t(RealToInt64(value->val)));
    case VALUE_STRING:
        if (NullText(*value)) return nullptr;
        return reinterpret_cast<void*>(intptr_t(std::strtoll(value->pRefString->m_thing, nullptr, 16)));
    case VALUE_INT32:
    case VALUE_REF:
        return reinterpret_cast<void*>(intptr_t(value->v32));
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ARRAY:
        return value->ptr;
    case VALUE_UNDEFINED:
        QFError("PTR argument is undefined");
        return nullptr;
    case VALUE_UNSET:
        QFError("PTR argument is unset");
        return nullptr;
    default:
        QFError("PTR argument incorrect type %d", int(kind));
        return nullptr;
    }
}

double RValue::asReal() const { return REAL_RValue(this); }
int64_t RValue::asInt64() const { return INT64_RValue(this); }
bool RValue::asBool() const { return BOOL_RValue(this); }

// ---------------------------------------------------------------- hashes

int32_t HASH_RValue(const RValue* value)
{
    // The result is a hash, so different values may share one: reals are truncated first, and 1.2
    // and 1.9 both give 1. Null strings give 0 and undefined gives 1.
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
        return RealToInt32(value->val);
    case VALUE_STRING:
        return value->pRefString != nullptr ? int32_t(CalcCRC_string(value->pRefString->m_thing)) : 0;
    case VALUE_ARRAY:
        // The record, not its items block: the items move when the array grows, and the
        // identity must not.
        return int32_t(uintptr_t(value->pArray));
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_UNSET:
        QFError("HASH argument is unset");
        return 0;
    default:
        return int32_t(value->v64);
    }
}

int64_t HASH_RValue64(const RValue* value)
{
    // Reals fall to the default and hash by their bit pattern, so 1.2 and 1.9 differ here though
    // HASH_RValue gives them the same number. Int32 has its own case so that the upper half of v64
    // stays out of the hash.
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_STRING:
        return value->pRefString != nullptr ? int64_t(CalcCRC_string(value->pRefString->m_thing)) : 0;
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_INT32:
        return value->v32;
    case VALUE_UNSET:
        QFError("HASH argument is unset");
        return 0;
    default:
        return value->v64;
    }
}

// ---------------------------------------------------------------- text form

static void Append(char** cursor, char** buffer, int* capacity, const char* text, size_t len)
{
    // The offset is taken before the block can move, because the old cursor means nothing after a
    // reallocation. With no buffer yet the cursor is not read, so callers may start with a null
    // one.
    int64_t used = *buffer != nullptr ? *cursor - *buffer : 0;
    int64_t needed = used + int64_t(len) + 1;
    if (*buffer == nullptr || needed > *capacity) {
        // Doubling keeps a long run of small appends cheap; the second test covers text longer
        // than that. From nothing, "abc" needs 4 bytes and gets 5; adding "de" then needs 6 and
        // the block grows to 10.
        int64_t grown = int64_t(*capacity) * 2;
        if (needed + 1 > grown) grown = needed + 1;
        *buffer = static_cast<char*>(MemoryManager::ReAlloc(*buffer, size_t(grown), __FILE__, __LINE__, false));
        *capacity = int(grown);
        *cursor = *buffer + used;
    }
    // The text must not lie in the buffer being written, since a growth above may have released
    // it. The terminator is rewritten after each append, and the cursor stays on it so that the
    // next append overwrites it.
    std::memcpy(*cursor, text, len);
    *cursor += len;
    **cursor = '\0';
}

static void Append(char** cursor, char** buffer, int* capacity, const char* text)
{
    Append(cursor, buffer, capacity, text, std::strlen(text));
}

// Lower-bound search: returns the index of p when found, else the index where p has to go to keep
// the list sorted. With an empty list the loop does not run and the answer is 0.
static int VisitedFind(void* p, bool* found)
{
    int lo = 0, hi = g_stringVisitedCurrent;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (g_stringVisitedList[mid] < p) lo = mid + 1;
        else hi = mid;
    }
    *found = lo < g_stringVisitedCurrent && g_stringVisitedList[lo] == p;
    return lo;
}

// Enters p into the visited set; false when it is there already.
static bool VisitedEnter(void* p)
{
    bool found;
    int at = VisitedFind(p, &found);
    if (found) return false;
    if (g_stringVisitedCurrent == g_stringVisitedSize) {
        // Storage goes 10, 15, 22 and on by half. Growth comes before the shift below, which needs
        // one free slot at the end.
        int grown = g_stringVisitedSize == 0 ? 10 : g_stringVisitedSize + g_stringVisitedSize / 2;
        g_stringVisitedList = static_cast<void**>(MemoryManager::ReAlloc(g_stringVisitedList, sizeof(void*) * size_t(grown), __FILE__, __LINE__, false));
        g_stringVisitedSize = grown;
    }
    std::memmove(g_stringVisitedList + at + 1, g_stringVisitedList + at, sizeof(void*) * size_t(g_stringVisitedCurrent - at));
    g_stringVisitedList[at] = p;
    ++g_stringVisitedCurrent;
    return true;
}

// Undoes one successful VisitedEnter. Leaving matters as much as entering: an array held twice by
// the same parent prints in full both times, because only containers still open count as
// recursion.
static void VisitedLeave(void* p)
{
    bool found;
    int at = VisitedFind(p, &found);
    if (!found) return;
    std::memmove(g_stringVisitedList + at, g_stringVisitedList + at + 1, sizeof(void*) * size_t(g_stringVisitedCurrent - at - 1));
    --g_stringVisitedCurrent;
}

// Whole numbers print without decimals and the rest with two: 3.0 gives "3", 2.5 gives "2.50",
// 0.001 gives "0.00". The longest result is a sign, 309 digits, the point and two decimals, which
// the callers' 400 bytes hold.
static void RealText(char* out, size_t size, double d)
{
    if (std::isnan(d)) {
        std::snprintf(out, size, "NaN");
    } else if (std::isinf(d)) {
        std::snprintf(out, size, d < 0 ? "-inf" : "inf");
    } else if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(int64_t(d)) == d) {
        // 2^63 saturates to INT64_MAX, which rounds back to 2^63 as a double: tested that
        // way it would print one less than itself.
        std::snprintf(out, size, "%lld", static_cast<long long>(int64_t(d)));
    } else {
        std::snprintf(out, size, "%.2f", d);
    }
}

void STRING_RValue(char** cursor, char** buffer, int* capacity, const RValue* value)
{
    // Text is appended at the cursor, and buffer, cursor and capacity are updated together when
    // the block grows. The caller owns the block and has to free it, also when a script error
    // leaves through here as an exception.
    char small[64];
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL: {
        // "%.2f" of a huge real runs to hundreds of digits.
        char big[400];
        RealText(big, sizeof big, value->val);
        Append(cursor, buffer, capacity, big);
        return;
    }
    case VALUE_STRING:
        if (NullText(*value)) return;
        if (g_incQuotesSTRING_RValue > 0) Append(cursor, buffer, capacity, "\"");
        Append(cursor, buffer, capacity, value->pRefString->m_thing);
        if (g_incQuotesSTRING_RValue > 0) Append(cursor, buffer, capacity, "\"");
        return;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value->pArray;
        // The record's address identifies the array, so one that contains itself, directly or
        // through other containers, prints the warning at the inner occurrence and the recursion
        // stops there.
        if (array == nullptr || !VisitedEnter(array)) {
            Append(cursor, buffer, capacity, "\"Warning: recursive array found\"");
            return;
        }
        // The brackets carry their own spaces: the numbers 1 and 2.5 with the string a give [
        // 1,2.50,"a" ], and an empty array gives the brackets with two spaces between them.
        Append(cursor, buffer, capacity, "[ ");
        ++g_incQuotesSTRING_RValue;
        // The length is read again on each pass, because an element's toString or getter is script
        // code that may resize this very array.
        for (int i = 0; i < array->length; ++i) {
            if (i > 0) Append(cursor, buffer, capacity, ",");
            RValue element;
            SetUndefined(&element);
            // Reading through GET_RValue makes a property element give its getter's value, and the
            // copy keeps the element's value apart from its slot. It also has side effects: an
            // array without an owner gets the running code's stamp, and g_pArraySetContainer is
            // cleared.
            GET_RValue(&element, const_cast<RValue*>(value), nullptr, i, false, false);
            try {
                STRING_RValue(cursor, buffer, capacity, &element);
            } catch (...) {
                // An element's report may leave by an exception: the array is no
                // longer being printed, and the quoting depth goes back.
                FREE_RValue(&element);
                --g_incQuotesSTRING_RValue;
                VisitedLeave(array);
                throw;
            }
            FREE_RValue(&element);
        }
        --g_incQuotesSTRING_RValue;
        Append(cursor, buffer, capacity, " ]");
        VisitedLeave(array);
        return;
    }
    case VALUE_PTR:
        if (value->ptr == nullptr) {
            Append(cursor, buffer, capacity, "null");
        } else {
            std::snprintf(small, sizeof small, "%p", value->ptr);
            Append(cursor, buffer, capacity, small);
        }
        return;
    case VALUE_UNDEFINED:
        Append(cursor, buffer, capacity, "undefined");
        return;
    case VALUE_OBJECT:
        if (value->pObj == nullptr) {
            Append(cursor, buffer, capacity, "null");
            return;
        }
        // The struct stays entered while its toString runs, so a toString that converts its own
        // struct to text gets the warning instead of calling itself without end.
        if (!VisitedEnter(value->pObj)) {
            Append(cursor, buffer, capacity, "\"Warning: recursive struct found\"");
            return;
        }
        {
            // The object's toString, its own or inherited (plain structs reach the
            // shared prototype's, which lists their members); a string it gives is
            // the text. Its own texts are not quoted.
            QFObjectBase* obj = value->pObj;
            RValue method, text;
            SetUndefined(&method);
            SetUndefined(&text);
            const int savedQuotes = g_incQuotesSTRING_RValue;
            // Both ways out, normal and by exception, run these same steps, so the quoting depth,
            // the two values and the visited entry are put back whatever the script did.
            auto finish = [&] {
                g_incQuotesSTRING_RValue = savedQuotes;
                FREE_RValue(&text);
                FREE_RValue(&method);
                VisitedLeave(obj);
            };
            try {
                const int slot = Code_Variable_Find_Slot_From_Name(obj, "toString");
                if (slot >= 0) ScriptReadVariable(obj, slot, ARRAY_INDEX_NO_INDEX, &method, false, false);
                // Without a callable toString, or when it returns something other than a string,
                // the struct adds no text: an array of such a struct and the number 1 prints as [
                // ,1 ].
                if (method.Kind() == VALUE_OBJECT && JS_IsCallable_Object(method.pObj)) {
                    g_incQuotesSTRING_RValue = 0;
                    ScriptCallValue(reinterpret_cast<CInstance*>(obj), &text, &method, 0, nullptr);
                    g_incQuotesSTRING_RValue = savedQuotes;
                    if (text.Kind() == VALUE_STRING && !NullText(text)) Append(cursor, buffer, capacity, RValueText(text));
                }
            } catch (...) {
                finish();
                throw;
            }
            finish();
        }
        return;
    case VALUE_INT32:
        std::snprintf(small, sizeof small, "%d", value->v32);
        Append(cursor, buffer, capacity, small);
        return;
    case VALUE_INT64:
        std::snprintf(small, sizeof small, "%lld", static_cast<long long>(value->v64));
        Append(cursor, buffer, capacity, small);
        return;
    case VALUE_BOOL:
        Append(cursor, buffer, capacity, value->val == 0.0 ? "0" : "1");
        return;
    case VALUE_REF: {
        int32_t type = RefType(*value);
        int32_t index = RefIndex(*value);
        const char* name = nullptr;
        // Only ids whose top byte is 1 are looked up by name, with the low 24 bits as the kind:
        // 0x1000003 asks for kind 3. Other references, and resources without a name, print their
        // index, as in "ref ds_map 4".
        if ((uint32_t(type) >> 24) == 1 && index >= 0) name = CoreResourceName(index, type & 0xFFFFFF);
        char text[512];
        if (name != nullptr && std::strcmp(name, "<undefined>") != 0)
            std::snprintf(text, sizeof text, "ref %s %s", RefName(type), name);
        else
            std::snprintf(text, sizeof text, "ref %s %d", RefName(type), index);
        Append(cursor, buffer, capacity, text);
        return;
    }
    case VALUE_UNSET:
        QFError("STRING argument is unset");
        return;
    // The remaining kinds add nothing, not even a terminator. A caller that needs a C string in
    // every case has to append an empty text first, as ValueText does.
    default:
        return;
    }
}

ValueText::ValueText(const RValue& value)
{
    // A number's text, as STRING_RValue writes it, without a block.
    int inlineLength = -1;
    // These forms must match STRING_RValue's for the same kinds, or a value would read differently
    // depending on which of the two produced its text.
    switch (value.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL: {
        char big[400];
        RealText(big, sizeof big, value.val);
        const size_t n = std::strlen(big);
        // The strict comparison leaves room for the terminator. A longer real keeps inlineLength
        // at -1 and is written again into a block below.
        if (n < sizeof m_inline) {
            std::memcpy(m_inline, big, n + 1);
            inlineLength = int(n);
        }
        break;
    }
    case VALUE_INT32:
        inlineLength = std::snprintf(m_inline, sizeof m_inline, "%d", value.v32);
        break;
    case VALUE_INT64:
        inlineLength = std::snprintf(m_inline, sizeof m_inline, "%lld", static_cast<long long>(value.v64));
        break;
    case VALUE_BOOL:
        inlineLength = 1;
        std::memcpy(m_inline, value.val == 0.0 ? "0" : "1", 2);
        break;
    default:
        break;
    }
    if (inlineLength >= 0) {
        // m_text now points into this object itself, and the destructor compares the two addresses
        // to tell this case from an allocated block.
        m_text = m_inline;
        m_length = inlineLength;
        return;
    }
    char* cursor = nullptr;
    // Appending nothing still allocates and terminates the block and sets the cursor, so that
    // values which print as nothing yield an empty string and the length below subtracts valid
    // pointers.
    Append(&cursor, &m_text, &m_capacity, "");
    try {
        STRING_RValue(&cursor, &m_text, &m_capacity, &value);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the block has to be released here.
        MemoryManager::Free(m_text);
        throw;
    }
    m_length = int(cursor - m_text);
}

ValueText::~ValueText()
{
    if (m_text != m_inline) MemoryManager::Free(m_text);
}

// ---------------------------------------------------------------- argument getters

static const char* FunctionName() { return ScriptRunningBuiltinName(); }

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A string argument counts as a number when it starts with a digit (and, for
// QFGetFloat, with "-" and a digit).
static bool NumericText(const RValue& value, bool allowMinus)
{
    // Only the start is examined: "12abc" passes and is left to the conversion, while ".5", "+5"
    // and " 5" do not pass. Reading t[1] is within the text because t[0] is then "-" and not the
    // terminator.
    if (NullText(value)) return false;
    const char* t = value.pRefString->m_thing;
    return IsDigit(t[0]) || (allowMinus && t[0] == '-' && IsDigit(t[1]));
}

static void TypeError(int i, const RValue& value, const char* expecting)
{
    // Argument indices count from 0 in the code and from 1 in this message.
    QFError("%s argument %d incorrect type (%s) expecting a %s", FunctionName(), i + 1, KindName(value), expecting);
}

double QFGetReal(RValue* args, int i)
{
    const RValue& a = args[i];
    // The cases that cannot convert leave the switch and meet at the one report below. A string
    // needs a leading digit, so "-5" is a type error here although QFGetFloat takes it; instances
    // are refused here too.
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return a.val;
    case VALUE_INT32:
    case VALUE_REF:
        return double(a.v32);
    case VALUE_INT64:
        return double(a.v64);
    case VALUE_STRING:
        if (NumericText(a, false)) {
            RValue n;
            F_JS_ToNumber(n, a, false);
            return REAL_RValue(&n);
        }
        break;
    default:
        break;
    }
    TypeError(i, a, "Number (QFGR)");
    return 0;
}

float QFGetFloat(RValue* args, int i)
{
    const RValue& a = args[i];
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return float(a.val);
    case VALUE_INT32:
    case VALUE_REF:
        return float(a.v32);
    case VALUE_INT64:
        return float(a.v64);
    case VALUE_STRING:
        if (NumericText(a, true)) {
            RValue n;
            F_JS_ToNumber(n, a, false);
            return float(REAL_RValue(&n));
        }
        break;
    case VALUE_OBJECT:
        // An instance counts as its id, rounded when the id has more bits than a float's 24-bit
        // significand.
        if (IsInstance(a)) return float(InstanceId(a.pObj));
        break;
    default:
        break;
    }
    TypeError(i, a, "Number (QFGF)");
    return 0;
}

// A numeric string argument converted to a number value (real or int64).
static RValue TextNumber(const RValue& a, bool prefer64)
{
    RValue n;
    F_JS_ToNumber(n, a, prefer64);
    return n;
}

int32_t QFGetInt32(RValue* args, int i)
{
    // A real, as most arguments are, converts before the copy and the text test.
    if ((args[i].kind & MASK_KIND_RVALUE) == VALUE_REAL) return int32_t(RealToInt64(args[i].val));
    RValue a = args[i];
    if ((a.kind & MASK_KIND_RVALUE) == VALUE_STRING && NumericText(a, false)) a = TextNumber(args[i], false);
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return int32_t(RealToInt64(a.val));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return int32_t(a.v64);
    case VALUE_OBJECT:
        if (IsInstance(a)) return InstanceId(a.pObj);
        break;
    default:
        break;
    }
    // Names the argument as passed; a may by now hold the number made from a string.
    TypeError(i, args[i], "Number (QFGI32)");
    return 0;
}

uint32_t QFGetUint32(RValue* args, int i)
{
    RValue a = args[i];
    if ((a.kind & MASK_KIND_RVALUE) == VALUE_STRING && NumericText(a, false)) a = TextNumber(args[i], false);
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Negative reals keep their two's complement pattern, so -1 gives 4294967295, while
        // positive ones saturate: 5000000000 also gives 4294967295. Integers below simply keep
        // their low 32 bits.
        return a.val < 0 ? uint32_t(RealToInt32(a.val)) : RealToUint32(a.val);
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return uint32_t(a.v64);
    case VALUE_OBJECT:
        if (IsInstance(a)) return uint32_t(InstanceId(a.pObj));
        break;
    default:
        break;
    }
    TypeError(i, args[i], "Number (QFGU32)");
    return 0;
}

int64_t QFGetInt64(RValue* args, int i)
{
    RValue a = args[i];
    // Asks for a 64-bit result, unlike the two getters above, because a double holds whole numbers
    // exactly only up to 2^53.
    if ((a.kind & MASK_KIND_RVALUE) == VALUE_STRING && NumericText(a, false)) a = TextNumber(args[i], true);
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return RealToInt64(a.val);
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(a.v32);
    case VALUE_INT64:
        return a.v64;
    case VALUE_OBJECT:
        if (IsInstance(a)) return InstanceId(a.pObj);
        break;
    default:
        break;
    }
    TypeError(i, args[i], "Number");
    return 0;
}

bool QFGetBool(RValue* args, int i)
{
    const RValue& a = args[i];
    // Stricter than BOOL_RValue about strings: even "true" is a type error here. A bool is true
    // for anything but 0, a real only above 0.5.
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
        return a.val > 0.5;
    case VALUE_BOOL:
        return a.val != 0.0;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return a.ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_INT32:
    case VALUE_REF:
        return a.v32 > 0;
    case VALUE_INT64:
        return a.v64 > 0;
    default:
        break;
    }
    TypeError(i, a, "Boolean (QFGB)");
    return false;
}

void* QFGetPtr(RValue* args, int i)
{
    const RValue& a = args[i];
    if ((a.kind & MASK_KIND_RVALUE) == VALUE_PTR) return a.ptr;
    TypeError(i, a, "Pointer");
    return nullptr;
}

int64_t QFGetPtrOrInt(RValue* args, int i)
{
    const RValue& a = args[i];
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
        return RealToInt64(a.val);
    case VALUE_PTR:
    case VALUE_INT64:
        return a.v64;
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(a.v32);
    default:
        break;
    }
    TypeError(i, a, "Number or Pointer");
    // A null pointer comes back as 0, so -1 keeps a failed conversion apart from it; an integer
    // argument of -1 gives the same result, though.
    return -1;
}

const char* QFGetString(RValue* args, int i)
{
    const RValue& a = args[i];
    switch (a.kind & MASK_KIND_RVALUE) {
    case VALUE_STRING:
        // The argument's own text is handed out, not a copy, so it must not be written to or kept
        // longer than the string it belongs to.
        return RValueText(a);
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        const ValueText text(a);
        // The text object dies at the end of this block, and short numbers live inside it, so the
        // characters have to be copied out before returning.
        return NurseryStrDup(text.c_str(), size_t(text.length()));
    }
    default:
        TypeError(i, a, "String (QFGS)");
        return "";
    }
}

QFObjectBase* QFGetStruct(RValue* args, int i)
{
    const RValue& a = args[i];
    if (a.kind == VALUE_OBJECT && a.pObj != nullptr) {
        // Instances share the object kind with structs and are told apart only by m_kind; they get
        // their own message so that the report does not call them a wrong type.
        if (a.pObj->m_kind != OBJECT_KIND_INSTANCE) return a.pObj;
        QFError("%s argument %d cannot be an instance", FunctionName(), i + 1);
        return nullptr;
    }
    QFError("%s argument %d incorrect type (%s) needs to be a struct", FunctionName(), i + 1, KindName(a));
    return nullptr;
}

RefDynamicArrayOfRValue* QFGetArray(RValue* args, int i, bool forWriting)
{
    const RValue& a = args[i];
    if ((a.kind & MASK_KIND_RVALUE) != VALUE_ARRAY) {
        QFError("%s :: argument %d is not an array", FunctionName(), i);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = a.pArray;
    // The flag is tested here so that built-ins which write to the record directly respect
    // immutability too. The record returned is the value's own, with no copy-on-write copy made,
    // and may be null when the array value holds none.
    if (forWriting && array != nullptr && (array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) != 0) {
        QFError("%s :: argument %d cannot be an immutable array", FunctionName(), i);
        return nullptr;
    }
    return array;
}

RValue* QFGetMethod(RValue* args, int i, CInstance* self, CInstance* other)
{
    RValue& a = args[i];
    // Only callable values: a number must name a built-in, a script or an extension function.
    const bool callable = ScriptIsCallable(&a);
    // A callable object is returned in place, so the pointer stays good only as long as the
    // argument list. For numbers and script references a method value is made below.
    if (callable && (a.kind & MASK_KIND_RVALUE) == VALUE_OBJECT) return &a;
    uint32_t kind = a.kind & MASK_KIND_RVALUE;
    bool names = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                 (kind == VALUE_REF && RefType(a) == REF_SCRIPT);
    if (!callable || !names) {
        QFError("%s :: argument %d is neither a method or a function", FunctionName(), i);
        return nullptr;
    }
    RValue* method = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    SetUndefined(method);
    RValue methodArgs[2];
    SetUndefined(&methodArgs[0]);
    // The second argument is the function's number as a real: a reference gives its index alone,
    // without the type, and a real such as 12.9 is truncated to 12.
    SetReal(&methodArgs[1], double(kind == VALUE_REF ? RefIndex(a) : INT64_RValue(&a)));
    CoreMakeMethod(*method, self, other, 2, methodArgs);
    return method;
}

// ---------------------------------------------------------------- typed references

// The index of a reference argument, or -1 after a type report.
static int32_t RefArgument(RValue* args, int i, int32_t type, bool quiet)
{
    const RValue& a = args[i];
    uint32_t kind = a.kind & MASK_KIND_RVALUE;
    if (kind == VALUE_REF) {
        if (RefType(a) == type) return RefIndex(a);
        if (!quiet) QFError("%s argument %d incorrect type (%s) expecting a %s", FunctionName(), i + 1, RefName(RefType(a)), RefName(type));
        return -1;
    }
    // Objects are refused before the number path because QFGetInt32 would accept an instance and
    // return its id, which would then pass for an index of this type.
    if (kind == VALUE_UNDEFINED || kind == VALUE_OBJECT) {
        if (!quiet) QFError("%s argument %d incorrect type (%s) expecting a %s", FunctionName(), i + 1, KindName(a), RefName(type));
        return -1;
    }
    return QFGetInt32(args, i);
}

// The quiet flag silences the type report only, while unchecked drops the range test. The index is
// returned either way, so a caller that passes unchecked can receive -1 or an index past the table
// and has to test it.
int32_t QFGetRef(RValue* args, int i, int32_t type, int max, void* const* table, bool unchecked, bool quiet)
{
    int32_t index = RefArgument(args, i, type, quiet);
    // The order matters: the table is read only once the index is known to lie in 0 to max - 1. A
    // null table skips the slot test, a null slot counts as an invalid reference.
    if (!unchecked && (index < 0 || index >= max || (table != nullptr && table[index] == nullptr)))
        QFError("%s argument %d invalid reference to (%s) - requested %d max is %d", FunctionName(), i + 1, RefName(type), index, max);
    return index;
}

int32_t QFGetRef(RValue* args, int i, int32_t type, bool (*validator)(int32_t), bool unchecked, bool quiet)
{
    int32_t index = RefArgument(args, i, type, quiet);
    // For types without a plain table. The validator also receives the -1 of a failed type check
    // and must cope with it; a null validator accepts everything.
    if (!unchecked && validator != nullptr && !validator(index))
        QFError("%s argument %d invalid reference to (%s) - requested %d", FunctionName(), i + 1, RefName(type), index);
    return index;
}

void QFEnsureSelfInstance(QFObjectBase* self)
{
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) QFError("%s() must be called in an instance context", FunctionName());
}

// ---------------------------------------------------------------- number parsing

bool is_base_digit(char c, int base)
{
    if (base <= 10) return c >= '0' && c < '0' + base;
    // Letters count in upper case only: for base 16 the bound is "A" + 6, so "A" to "F" pass.
    if (base <= 36) return (c >= '0' && c <= '9') || (c >= 'A' && c < 'A' + base - 10);
    return false;
}

// Reads groups after "_" separators: value = value * base^digits + group.
template <typename T, typename Combine>
static T Separators(T value, char** end, int base, Combine combine)
{
    // For "1_000" strtol stops at the underscore with 1; the group has 3 digits and value 0,
    // giving 1 * 10^3 + 0 = 1000. The digit count is what keeps leading zeros: "1_05" is 105.
    // Several underscores in a row count as one, and trailing ones are skipped, so "5_" is 5.
    while (**end == '_') {
        char* p = *end;
        while (*p == '_') ++p;
        *end = p;
        // The digit test comes before strtoull because that would also take spaces or a sign, as
        // in "1_-2". On a break the end pointer is already past the underscores, so the caller
        // sees what stopped the number.
        if (*p == '\0' || base > 36 || !is_base_digit(*p, base)) break;
        char* groupEnd;
        errno = 0;
        unsigned long long group = std::strtoull(p, &groupEnd, base);
        value = combine(value, int(groupEnd - p), group);
        *end = groupEnd;
    }
    return value;
}

// strtol leaves the end pointer unset for a base it does not know.
static bool KnownBase(int base)
{
    return base == 0 || (base >= 2 && base <= 36);
}

// Past a base strtol does not know, a run of separators is only skipped.
static void SkipSeparators(const char* text, char** end)
{
    while (*text == '_') ++text;
    *end = const_cast<char*>(text);
}

long underbar_strtol(const char* text, char** end, int base)
{
    if (!KnownBase(base)) {
        SkipSeparators(text, end);
        return 0;
    }
    long value = std::strtol(text, end, base);
    // Separators apply even where strtol read nothing: "_5" reads as 5.
    // Combined in double precision and brought back to 32 bits.
    return Separators<long>(value, end, base, [base](long v, int digits, unsigned long long group) {
        // Each step saturates to 32 bits: "3_000_000_000" goes 3, 3000, 3000000 and then stops at
        // 2147483647.
        return long(RealToInt32(double(v) * std::pow(double(base), digits) + double(group)));
    });
}

long long underbar_strtoll(const char* text, char** end, int base)
{
    if (!KnownBase(base)) {
        SkipSeparators(text, end);
        return 0;
    }
    // Reading unsigned lets a full 64-bit pattern through: sixteen F digits in base 16 give -1,
    // where a signed read would stop at the largest int64. A leading minus still works, as
    // strtoull negates in unsigned arithmetic.
    long long value = static_cast<long long>(std::strtoull(text, end, base));
    return Separators<long long>(value, end, base, [base](long long v, int digits, unsigned long long group) {
        uint64_t power = 1;
        // Integer powers keep all 64 bits, which pow in double precision would not, and unsigned
        // multiplication wraps by definition. "FFFF_FFFF_FFFF_FFFF" in base 16 therefore also
        // gives -1.
        for (int k = 0; k < digits; ++k) power *= uint64_t(base);
        return static_cast<long long>(uint64_t(v) * power + group);
    });
}

// Base and start of the digits: "0x" hexadecimal, "0b" binary, else decimal.
static int Prefix(const char* text, const char** digits)
{
    // Only lower-case prefixes at the very start count, so a sign before them leaves the text
    // decimal. Reading text[1] is fine for any non-null text, because text[0] is then "0" and not
    // the terminator.
    if (text[0] == '0' && text[1] == 'x') {
        *digits = text + 2;
        return 16;
    }
    if (text[0] == '0' && text[1] == 'b') {
        *digits = text + 2;
        return 2;
    }
    *digits = text;
    return 10;
}

bool tryParseInt32(const char* text, int32_t* out)
{
    const char* digits;
    int base = Prefix(text, &digits);
    char* end;
    long value = underbar_strtol(digits, &end, base);
    *out = int32_t(value);
    // A number needs at least one character read after the prefix, so "0x" alone fails, and
    // nothing may follow it. The output is written in either case; callers must go by the result.
    return end != digits && *end == '\0';
}

bool tryParseInt64(const char* text, int64_t* out)
{
    const char* digits;
    int base = Prefix(text, &digits);
    char* end;
    long long value = underbar_strtoll(digits, &end, base);
    *out = value;
    // With strict conversion off, trailing text is accepted but an empty read still is not: "12px"
    // passes and "px" fails.
    return end != digits && (*end == '\0' || !g_strictStringNumberConversion);
}

bool tryParseDouble(const char* text, double* out)
{
    const char* digits;
    int base = Prefix(text, &digits);
    char* end;
    // Prefixed numbers are read as 64-bit integers, so "0b101" gives 5.0 and digit groups work
    // there. Decimal text goes to strtod, which knows no separators: "1_000" stops after the 1 and
    // fails while strict.
    if (base != 10) {
        *out = double(underbar_strtoll(digits, &end, base));
    } else {
        *out = std::strtod(digits, &end);
        // Accepts "ref " followed directly by a number, as in "ref 7". Moving digits along with
        // the text keeps the test for an empty read below valid. A form with a type name, such as
        // "ref room 7", still fails.
        if (end == digits && std::strncmp(text, "ref ", 4) == 0) {
            digits = text + 4;
            *out = std::strtod(digits, &end);
        }
    }
    return end != digits && (*end == '\0' || !g_strictStringNumberConversion);
}

bool tryParseBool(const char* text, bool* out)
{
    double d;
    // Numbers go first, so "1" is true and "0.5" is false; only text that is no number is compared
    // with the two words, in any letter case. On failure the output is false.
    if (tryParseDouble(text, &d)) {
        *out = d > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    *out = false;
    return strcasecmp(text, "false") == 0;
}

// The failed pointer must not be null; it is set before the report, so it holds even if the report
// leaves by an exception. The part read so far is returned on failure too: "12px" gives 12 with
// the flag set while conversion is strict.
double ConvertStringToDouble(const char* text, bool report, bool* failed)
{
    double d = 0;
    *failed = !tryParseDouble(text, &d);
    if (*failed && report) QFError("unable to convert string \"%s\" to float", text);
    return d;
}

int64_t ConvertStringToInt64(const char* text, bool report, bool* failed)
{
    int64_t v = 0;
    *failed = !tryParseInt64(text, &v);
    if (*failed && report) QFError("unable to convert string \"%s\" to int64", text);
    return v;
}

bool ConvertStringToBool(const char* text, bool report, bool* failed)
{
    bool b = false;
    *failed = !tryParseBool(text, &b);
    if (*failed) {
        if (report) QFError("unable to convert string \"%s\" to bool", text);
        // A failed conversion gives false, so only the flag tells it apart from text that means
        // false.
        return false;
    }
    return b;
}
