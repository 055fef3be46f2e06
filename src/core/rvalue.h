// The script value, RValue: its kinds, the shared string record and the copy
// and release rules every other part of the runtime relies on.
//
// A value owns one reference of its string record and, while copy-on-write is
// on, one reference of its array; objects belong to the collector, and a value
// only makes them reachable (copies run the write barrier). Everything here
// runs on the main thread except the string reference counts, which take the
// value mutex.
#pragma once

#include <cstddef>
#include <cstdint>

class QFObjectBase;
class IBuffer;
struct RefDynamicArrayOfRValue;

// ---------------------------------------------------------------- kinds

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0xFFFFFF,
};

constexpr uint32_t MASK_KIND_RVALUE = 0xFFFFFF;     // kind code bits of the kind word
constexpr uint32_t KIND_SHARED_MASK = 0x46;         // bit per kind: string, array, object
constexpr uint32_t RVALUE_FLAG_OWNED = 8;           // pointer value owns its object
constexpr int32_t ARRAY_INDEX_NO_INDEX = INT32_MIN; // the variable itself, not an element

// Copy and release need work exactly for strings, arrays and objects. The
// whole kind word's low five bits select the bit, so unset (0xFFFFFF) is not
// shared.
inline bool KIND_NEEDS_REF(uint32_t kindWord) { return ((KIND_SHARED_MASK >> (kindWord & 31)) & 1) != 0; }

// ---------------------------------------------------------------- shared strings

template <typename T> struct _RefThing;

// The shared text record. size bit 31 marks constant text, never freed.
template <> struct _RefThing<char const*> {
    const char* m_thing;    // zero-terminated UTF-8, or null
    int32_t m_refCount;     // starts at 1
    uint32_t m_size;        // byte length without terminator; bit 31 = constant

    static constexpr uint32_t CONSTANT = 0x80000000u;

    explicit _RefThing(const char* text);     // copies the text
    constexpr _RefThing(const char* text, uint32_t size, int32_t refCount)
        : m_thing(text), m_refCount(refCount), m_size(size)
    {
    }

    void inc();
    void dec();                               // deletes the record at zero
    const char* get() const { return m_thing; }
    uint32_t length() const { return m_size & ~CONSTANT; }

    // A record of one reference whose text of length bytes follows it in the same block,
    // terminated; *text is where the caller writes the bytes. A made string is then one
    // allocation instead of two.
    static _RefThing* MakeJoined(uint32_t length, char** text);
    // A joined record's text starts one byte past the record: no block of its own can
    // start there, every block being aligned, so no other record's text is taken for it.
    const char* JoinedText() const { return reinterpret_cast<const char*>(this + 1) + 1; }

    static _RefThing* assign(_RefThing* record);  // takes a reference, returns record
    static _RefThing* remove(_RefThing* record);  // drops a reference, returns null
};
using RefString = _RefThing<char const*>;

// The longest text a repeat makes (the * operator on a text, string_repeat), in bytes:
// a string's length is kept in 31 bits. The fuzz harnesses lower it to their memory.
extern uint32_t g_MaxRepeatedText;

template <typename T> struct _RefFactory;
template <> struct _RefFactory<char const*> {
    static const char* Destroy(const char* text);  // frees the text, returns null
};

// ---------------------------------------------------------------- the value

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pArray;
        QFObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;      // low 24 bits: the kind code; stored and copied whole

    uint32_t Kind() const { return kind & MASK_KIND_RVALUE; }

    double asReal() const;      // REAL_RValue
    int64_t asInt64() const;    // INT64_RValue
    bool asBool() const;        // BOOL_RValue

    // The saved-value form in a buffer (data/rvalue_serialise.cpp).
    void Serialise(IBuffer* buffer) const;
    bool DeSerialise(IBuffer* buffer);    // false (value left undefined) on bad data
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue layout");

// ---------------------------------------------------------------- globals

extern bool g_fCopyOnWriteEnabled;      // arrays copy before a write through a second holder
extern int64_t g_CurrentArrayOwner;     // owner stamp of the code now running

// The recursive value mutex ("MemoryManagerMutex"): serialises the string
// reference operations that may run while the collector thread works. Made on
// first use; start-up makes it early with CREATE_RVALUE_MUTEX.
void CREATE_RVALUE_MUTEX();
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();

// ---------------------------------------------------------------- copy and release

void FREE_RValue__Pre(RValue* value);   // drops what the value holds; kind and flags stay
void COPY_RValue_do__Post(RValue* dst, const RValue* src);
void COPY_RValue(RValue* dst, const RValue* src);

inline void FREE_RValue(RValue* value)
{
    if (KIND_NEEDS_REF(value->kind)) FREE_RValue__Pre(value);
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
    value->v64 = 0;
}

// ---------------------------------------------------------------- makers

void QFCreateString(RValue* value, const char* text);     // releases old contents, flags 0
void QFSetString(RValue* value, const char* text);        // for fresh storage
void QFConstString(RValue* value, const char* text);      // shares the text, never frees it
void QFCreateString(RValue* value, RefString* record);    // new record sharing record's text
void QFSetString(RValue* value, RefString* record);

// The text of a string value: the empty text for a null record or text.
const char* RValueText(const RValue& value);

// value becomes a string whose new record owns text (a memory-manager block of
// length bytes plus terminator); the old contents are released, flags kept.
void QFAdoptString(RValue* value, char* text, uint32_t length);
// value becomes a string of record, which holds one reference for it (a record that
// MakeJoined made); the old contents are released, flags kept.
void QFAdoptRecord(RValue* value, RefString* record);

char* QFTWS_AddString(const char* a, const char* b);      // memory-manager block; caller frees
// a becomes a new string of a's text then b's (both taken as strings).
void QFTWS_AddString(RValue& a, const RValue& b);
char* QFStrDup(const char* text);
void QFStrFree(const char* text);
void* QFAlloc(size_t size);
void* QFRealloc(void* block, size_t size);
void QFFree(void* block);
size_t QFstrnlen(const char* text, size_t max);
char* qfitoa(int value, char* buffer, int radix);   // the runtime's _itoa

// Object makers: the old contents are overwritten without release.
QFObjectBase* QFSetInstance(RValue* value);
QFObjectBase* QFAllocLocalStackNew(int n);

inline void SetUndefined(RValue* value) { value->v64 = 0; value->flags = 0; value->kind = VALUE_UNDEFINED; }
inline void SetReal(RValue* value, double d) { value->val = d; value->flags = 0; value->kind = VALUE_REAL; }
// A built-in's result becomes an object value of obj (null: one without an object);
// what it held is released first.
inline void SetObjectResult(RValue& result, QFObjectBase* obj)
{
    FREE_RValue(&result);
    result.pObj = obj;
    result.kind = VALUE_OBJECT;
}
