// The skeletal runtime's base: the hooks through which all of it allocates, draws
// random numbers and reads files; the typed growable arrays; the colour. The runtime
// is procedural (public records, sp<Type>_<operation> functions, create/dispose
// pairs) so that its parts read alike and its memory goes where the host says.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- hooks: process-wide, set once at start-up before anything is allocated.
void _spSetDebugMalloc(void* (*debugMalloc)(size_t size, const char* file, int line));
void _spSetMalloc(void* (*malloc)(size_t size));
void _spSetRealloc(void* (*realloc)(void* ptr, size_t size));
void _spSetFree(void (*free)(void* ptr));
void _spSetRandom(float (*random)());

// The debug hook with the allocating code's file and line when one is installed,
// else the plain allocation hook.
void* _spMalloc(size_t size, const char* file, int line);
// count × size bytes as _spMalloc gives them, zero-filled.
void* _spCalloc(size_t count, size_t size, const char* file, int line);
void* _spRealloc(void* ptr, size_t size);
void _spFree(void* ptr);
float _spRandom();
// rand() / 2^31 in single precision: [0, 1], the largest draws rounding to 1.
float _spInternalRandom();
// The whole file with one zero byte after it (not counted in *length); null when it
// cannot be opened, *length then untouched.
char* _spReadFile(const char* path, int* length);

// A copy of the text through the hooks; null for null.
char* _spStrdup(const char* text);

#define SP_MALLOC(TYPE, COUNT) (static_cast<TYPE*>(_spMalloc(sizeof(TYPE) * (COUNT), __FILE__, __LINE__)))
#define SP_CALLOC(TYPE, COUNT) (static_cast<TYPE*>(_spCalloc((COUNT), sizeof(TYPE), __FILE__, __LINE__)))
#define SP_FREE(PTR) _spFree((void*)(PTR))

// ---- colour: four floats, each nominally in [0, 1]. Clamping leaves NaN alone.
struct spColor {
    float r, g, b, a;
};

spColor* spColor_create();
void spColor_dispose(spColor* self);
void spColor_setFromFloats(spColor* self, float r, float g, float b, float a);
void spColor_setFromFloats3(spColor* self, float r, float g, float b);
void spColor_setFromColor(spColor* self, spColor* otherColor);
void spColor_setFromColor3(spColor* self, spColor* otherColor);
void spColor_addColor(spColor* self, spColor* otherColor);
void spColor_addFloats(spColor* self, float r, float g, float b, float a);
void spColor_addFloats3(spColor* self, float r, float g, float b);
void spColor_clamp(spColor* self);

// ---- typed arrays: size items in use of capacity; the array owns its storage,
// never what pointer items point to. Growing for n items takes max(8, (int)(n × 1.75)).
struct spBoneData;
struct spIkConstraintData;
struct spTransformConstraintData;
struct spPathConstraintData;
struct spTimeline;
struct spTrackEntry;
typedef uint64_t spPropertyId;

// An atlas region's extra entry: its name (owned) and up to five values.
struct spKeyValue {
    char* name;
    float values[5];
};

#define SP_ARRAY_DECLARE_COMMON(NAME, TYPE)                                                  \
    struct NAME {                                                                            \
        int32_t size;                                                                        \
        int32_t capacity;                                                                    \
        TYPE* items;                                                                         \
    };                                                                                       \
    NAME* NAME##_create(int32_t initialCapacity);                                            \
    void NAME##_dispose(NAME* self);                                                         \
    void NAME##_clear(NAME* self);                                                           \
    NAME* NAME##_setSize(NAME* self, int32_t newSize);                                       \
    void NAME##_ensureCapacity(NAME* self, int32_t newCapacity);                             \
    void NAME##_add(NAME* self, TYPE value);                                                 \
    void NAME##_addAll(NAME* self, NAME* other);                                             \
    void NAME##_addAllValues(NAME* self, TYPE* values, int32_t offset, int32_t count);       \
    int32_t NAME##_contains(NAME* self, TYPE value);                                         \
    TYPE NAME##_pop(NAME* self);                                                             \
    TYPE NAME##_peek(NAME* self);

#define SP_ARRAY_DECLARE(NAME, TYPE)     \
    SP_ARRAY_DECLARE_COMMON(NAME, TYPE)  \
    void NAME##_removeAt(NAME* self, int32_t index);

SP_ARRAY_DECLARE(spFloatArray, float)
SP_ARRAY_DECLARE(spIntArray, int32_t)
SP_ARRAY_DECLARE(spShortArray, int16_t)
SP_ARRAY_DECLARE(spUnsignedShortArray, uint16_t)
SP_ARRAY_DECLARE(spArrayFloatArray, spFloatArray*)
SP_ARRAY_DECLARE(spArrayShortArray, spShortArray*)
SP_ARRAY_DECLARE(spBoneDataArray, spBoneData*)
SP_ARRAY_DECLARE(spIkConstraintDataArray, spIkConstraintData*)
SP_ARRAY_DECLARE(spTransformConstraintDataArray, spTransformConstraintData*)
SP_ARRAY_DECLARE(spPathConstraintDataArray, spPathConstraintData*)
SP_ARRAY_DECLARE(spPropertyIdArray, spPropertyId)
SP_ARRAY_DECLARE(spTimelineArray, spTimeline*)
SP_ARRAY_DECLARE(spTrackEntryArray, spTrackEntry*)
SP_ARRAY_DECLARE_COMMON(spKeyValueArray, spKeyValue)   // contains compares names; no removeAt
