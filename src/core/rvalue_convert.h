// Conversion of script values: kind and reference names, the numeric, boolean,
// pointer and text conversions, hashes, the argument getters of built-ins with
// their error texts, and number parsing with digit separators.
//
// Errors go to QFError; when it returns (errors suppressed) each routine gives
// the fallback its comment names.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class QFObjectBase;

extern bool g_strictStringNumberConversion;    // text must be a number to its end

// Text-conversion state: the visited set of arrays and objects (sorted by
// address) and the nesting depth that switches quoting on.
extern void** g_stringVisitedList;
extern int g_stringVisitedCurrent;
extern int g_stringVisitedSize;
extern int g_incQuotesSTRING_RValue;

// ---------------------------------------------------------------- names

const char* KindName(const RValue& value);
const char* RefName(int32_t id);                // "unknown" when not in the table
int32_t Name2Ref(const char* name);             // -1 when not in the table

// Reference type ids: the high 32 bits of a reference's payload. Assets are
// 0x01000000 plus the asset type.
constexpr int32_t REF_ASSET = 0x01000000;         // the asset-reference bit of a reference type id
constexpr int32_t REF_OBJECT = 0x01000000;
constexpr int32_t REF_SPRITE = 0x01000001;
constexpr int32_t REF_ROOM = 0x01000003;
constexpr int32_t REF_PATH = 0x01000004;
constexpr int32_t REF_SCRIPT = 0x01000005;
constexpr int32_t REF_TIMELINE = 0x01000007;
constexpr int32_t REF_DS_MAP = 0x02000002;
constexpr int32_t REF_INSTANCE = 0x04000001;
constexpr int32_t REF_SURFACE = 0x08000004;
constexpr int32_t REF_LAYER = 0x08000006;

inline RValue MakeRef(int32_t typeId, int32_t index)
{
    RValue v;
    v.v64 = int64_t(uint64_t(uint32_t(typeId)) << 32 | uint32_t(index));
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
}
inline RValue MakeUndefined()
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}
inline int32_t RefType(const RValue& value) { return int32_t(uint64_t(value.v64) >> 32); }
inline int32_t RefIndex(const RValue& value) { return value.v32; }

// ---------------------------------------------------------------- conversions

double REAL_RValue_Ex(const RValue* value);     // 0 on error (strings: what was parsed)
// A real's payload, else REAL_RValue_Ex. Inline: compiled code calls it for
// every numeric use of a value.
inline double REAL_RValue(const RValue* value)
{
    return (value->kind & MASK_KIND_RVALUE) == VALUE_REAL ? value->val : REAL_RValue_Ex(value);
}
int32_t INT32_RValue(const RValue* value);
int64_t INT64_RValue(const RValue* value);
bool BOOL_RValue(const RValue* value);
void* PTR_RValue(const RValue* value);

int32_t HASH_RValue(const RValue* value);
int64_t HASH_RValue64(const RValue* value);

// Appends the value's text at *cursor in the growable block *buffer of
// *capacity bytes (memory manager), keeping it terminated.
void STRING_RValue(char** cursor, char** buffer, int* capacity, const RValue* value);

// A value's text as STRING_RValue makes it, in a block of its own that is freed also
// when a report leaves by an exception. A number's text is short and is kept in the
// object itself: string() and the INI writes make thousands of them a save.
class ValueText {
public:
    explicit ValueText(const RValue& value);
    ~ValueText();
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;

    const char* c_str() const { return m_text != nullptr ? m_text : ""; }
    int length() const { return m_length; }

private:
    char* m_text = nullptr;
    int m_capacity = 0;
    int m_length = 0;
    char m_inline[48];
};

// Saturating conversions of a real (NaN gives 0).
int64_t RealToInt64(double d);
int32_t RealToInt32(double d);

// ---------------------------------------------------------------- argument getters

double QFGetReal(RValue* args, int i);
float QFGetFloat(RValue* args, int i);
int32_t QFGetInt32(RValue* args, int i);
uint32_t QFGetUint32(RValue* args, int i);
int64_t QFGetInt64(RValue* args, int i);
bool QFGetBool(RValue* args, int i);
void* QFGetPtr(RValue* args, int i);
int64_t QFGetPtrOrInt(RValue* args, int i);       // -1 on error
const char* QFGetString(RValue* args, int i);     // nursery text for converted kinds
QFObjectBase* QFGetStruct(RValue* args, int i);
RefDynamicArrayOfRValue* QFGetArray(RValue* args, int i, bool forWriting);
RValue* QFGetMethod(RValue* args, int i, CInstance* self, CInstance* other);

// An index of reference type `type` (a Name2Ref id). Unless unchecked, the index
// must be below max and, with a table, name a non-null entry.
int32_t QFGetRef(RValue* args, int i, int32_t type, int max, void* const* table, bool unchecked, bool quiet);
int32_t QFGetRef(RValue* args, int i, int32_t type, bool (*validator)(int32_t), bool unchecked, bool quiet);
void QFEnsureSelfInstance(QFObjectBase* self);

// ---------------------------------------------------------------- number parsing

bool tryParseInt32(const char* text, int32_t* out);
bool tryParseInt64(const char* text, int64_t* out);
bool tryParseDouble(const char* text, double* out);
bool tryParseBool(const char* text, bool* out);
double ConvertStringToDouble(const char* text, bool report, bool* failed);
int64_t ConvertStringToInt64(const char* text, bool report, bool* failed);
bool ConvertStringToBool(const char* text, bool report, bool* failed);

long underbar_strtol(const char* text, char** end, int base);
long long underbar_strtoll(const char* text, char** end, int base);
bool is_base_digit(char c, int base);
