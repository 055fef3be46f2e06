/*
 * Supplies the skeleton code with memory, random numbers, file reading, string copies, colours and
 * growable arrays. Memory and random requests pass through function pointers that the setters
 * replace. The allocator setters belong before the first allocation, since a block must be resized
 * and freed by functions that match the one that made it. The arrays share one template, ArrayOps,
 * and a macro generates the plain functions for each item type from it.
 */
#include "skeletal_base.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// When set, this takes over from g_malloc. Resizing and freeing still go through g_realloc and
// g_free, which therefore have to accept its blocks.
void* (*g_debugMalloc)(size_t, const char*, int) = nullptr;
void* (*g_malloc)(size_t) = std::malloc;
void* (*g_realloc)(void*, size_t) = std::realloc;
void (*g_free)(void*) = std::free;
float (*g_random)() = _spInternalRandom;

// Turns -0.2 into 0 and 1.7 into 1. NaN fails both comparisons and stays as it is.
void Clamp(float& c)
{
    if (c < 0) c = 0;
    else if (c > 1) c = 1;
}

int32_t GrowthFor(int32_t n)
{
    // The fraction is cut off: 8 grows to 14, 10 to 17. Small arrays jump straight to 8, which
    // also gets an array of capacity 0 started.
    const int32_t grown = static_cast<int32_t>(static_cast<float>(n) * 1.75f);
    return grown < 8 ? 8 : grown;
}

// The arrays' operations, once for every item type; Same says what contains compares.
template <class Array, class T>
struct ArrayOps {
    // A capacity of 0 is allowed, because the first Add then finds size equal to capacity and
    // grows the block. Up to the initial capacity the items start as zero.
    static Array* Create(int32_t initialCapacity)
    {
        Array* self = SP_CALLOC(Array, 1);
        self->size = 0;
        self->capacity = initialCapacity;
        self->items = SP_CALLOC(T, initialCapacity);
        return self;
    }
    static void Dispose(Array* self)
    {
        // The items go first, as their address is read from the array object. Where the items are
        // pointers, the objects they point to are not freed.
        SP_FREE(self->items);
        SP_FREE(self);
    }
    static void Resize(Array* self, int32_t capacity)
    {
        self->capacity = capacity;
        // The block may move, so pointers into items taken earlier are no longer valid. Unlike the
        // block from Create, the added part is not zeroed.
        self->items = static_cast<T*>(_spRealloc(self->items, sizeof(T) * size_t(capacity)));
    }
    static Array* SetSize(Array* self, int32_t newSize)
    {
        self->size = newSize;
        // Growth includes headroom: a size of 20 beyond the capacity allocates 35. Items gained
        // this way are not initialised, so the caller has to write them before reading. Shrinking
        // keeps the block.
        if (self->capacity < newSize) Resize(self, GrowthFor(newSize));
        return self;
    }
    static void EnsureCapacity(Array* self, int32_t newCapacity)
    {
        // Reserves exactly the capacity asked for, without headroom, and leaves the size alone. A
        // smaller request does nothing.
        if (self->capacity < newCapacity) Resize(self, newCapacity);
    }
    static void Add(Array* self, const T& value)
    {
        // Grows before the write, so the slot at size exists: a full array of 8 goes to 14 and the
        // value lands at index 8.
        if (self->size == self->capacity) Resize(self, GrowthFor(self->size));
        self->items[self->size++] = value;
    }
    static void AddAllValues(Array* self, const T* values, int32_t offset, int32_t count)
    {
        // offset is where reading in values starts, not a position in the array; the items go to
        // the end. A count of zero or less adds nothing.
        for (int32_t i = 0; i < count; ++i) Add(self, values[offset + i]);
    }
    static void RemoveAt(Array* self, int32_t index)
    {
        // The size drops first, so size - index is the number of items behind the removed one:
        // with 5 items and index 1, 4 - 1 = 3 items move down. The ranges overlap, hence memmove.
        // The order is kept, and index must lie within the old size.
        --self->size;
        std::memmove(self->items + index, self->items + index + 1, sizeof(T) * size_t(self->size - index));
    }
    template <class Same>
    static int32_t Contains(Array* self, const T& value, Same same)
    {
        // Found is -1 and not found is 0, so callers should test for nonzero rather than compare
        // with 1.
        for (int32_t i = 0; i < self->size; ++i)
            if (same(self->items[i], value)) return -1;
        return 0;
    }
};

bool SameName(const spKeyValue& a, const spKeyValue& b)
{
    // strcmp cannot take a null, so a missing name matches only another missing name. The rest of
    // the item is not compared: two entries with the same name count as equal whatever their
    // values.
    if (a.name == nullptr || b.name == nullptr) return a.name == b.name;
    return std::strcmp(a.name, b.name) == 0;
}

template <class T>
bool SameValue(const T& a, const T& b)
{
    // Pointers match by address, not by content, and a float NaN is never found.
    return a == b;
}

}  // namespace

// Passing null switches back to g_malloc. The functions given to the other setters are called
// without a test, so those must not be null.
void _spSetDebugMalloc(void* (*debugMalloc)(size_t, const char*, int)) { g_debugMalloc = debugMalloc; }
void _spSetMalloc(void* (*malloc)(size_t)) { g_malloc = malloc; }
void _spSetRealloc(void* (*realloc)(void*, size_t)) { g_realloc = realloc; }
void _spSetFree(void (*free)(void*)) { g_free = free; }
void _spSetRandom(float (*random)()) { g_random = random; }

void* _spMalloc(size_t size, const char* file, int line)
{
    // file and line serve the debug allocator alone; the plain one gets just the size.
    if (g_debugMalloc != nullptr) return g_debugMalloc(size, file, line);
    return g_malloc(size);
}

void* _spCalloc(size_t count, size_t size, const char* file, int line)
{
    const uint64_t bytes = uint64_t(count) * uint64_t(size);
    void* block = _spMalloc(size_t(bytes), file, line);
    // Cleared by hand because a replaced allocator need not return zeroed memory.
    if (block != nullptr) std::memset(block, 0, size_t(bytes));
    return block;
}

void* _spRealloc(void* ptr, size_t size) { return g_realloc(ptr, size); }
void _spFree(void* ptr) { g_free(ptr); }
float _spRandom() { return g_random(); }
// Where RAND_MAX is 2147483647 the result runs from 0 to 1. The largest values round up to
// 2147483648 as a float, so exactly 1 can occur.
float _spInternalRandom() { return static_cast<float>(std::rand()) / 2147483648.0f; }

char* _spReadFile(const char* path, int* length)
{
    // Binary mode keeps line ends unconverted, so the bytes read agree with the measured size.
    // When the file cannot be opened or measured, the result is null and length is left unwritten.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // A size the stream cannot tell (a pipe), or one no length can hold (a directory
    // reports the largest offset), has no block to allocate.
    if (size < 0 || size >= long(INT_MAX)) {
        std::fclose(file);
        return nullptr;
    }
    *length = static_cast<int>(size);
    // One byte more than the file, for a closing zero that lets the data be read as a string.
    // length does not count it, and the caller frees the block.
    char* data = static_cast<char*>(_spMalloc(size_t(size) + 1, __FILE__, __LINE__));
    if (data != nullptr) {
        const size_t got = std::fread(data, 1, size_t(size), file);
        // got is at most size, so the zero stays inside the block, and after a short read it sits
        // right behind the last byte read.
        data[got] = 0;
        // A short read counts only the bytes read: the rest of the block holds nothing.
        if (got < size_t(size)) *length = static_cast<int>(got);
    }
    std::fclose(file);
    return data;
}

char* _spStrdup(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(_spMalloc(length + 1, __FILE__, __LINE__));
    // The extra byte copies the terminating zero along. The caller owns the copy and releases it
    // through _spFree.
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// The channels have no set values yet. Fill all four first: even spColor_setFromFloats3 reads the
// alpha when it clamps.
spColor* spColor_create() { return SP_MALLOC(spColor, 1); }

void spColor_dispose(spColor* self)
{
    if (self != nullptr) SP_FREE(self);
}

void spColor_setFromFloats(spColor* self, float r, float g, float b, float a)
{
    self->r = r;
    self->g = g;
    self->b = b;
    self->a = a;
    spColor_clamp(self);
}

void spColor_setFromFloats3(spColor* self, float r, float g, float b)
{
    self->r = r;
    self->g = g;
    self->b = b;
    spColor_clamp(self);
}

// Copies all four channels as they are, without clamping.
void spColor_setFromColor(spColor* self, spColor* otherColor) { *self = *otherColor; }

void spColor_setFromColor3(spColor* self, spColor* otherColor)
{
    // The alpha of self stays, and nothing is clamped.
    self->r = otherColor->r;
    self->g = otherColor->g;
    self->b = otherColor->b;
}

void spColor_addColor(spColor* self, spColor* otherColor)
{
    spColor_addFloats(self, otherColor->r, otherColor->g, otherColor->b, otherColor->a);
}

void spColor_addFloats(spColor* self, float r, float g, float b, float a)
{
    // The alpha may pass 1 here for a moment, because spColor_addFloats3 clamps all four channels
    // at the end: 0.8 + 0.5 gives 1.3 and ends as 1.
    self->a += a;
    spColor_addFloats3(self, r, g, b);
}

void spColor_addFloats3(spColor* self, float r, float g, float b)
{
    self->r += r;
    self->g += g;
    self->b += b;
    spColor_clamp(self);
}

void spColor_clamp(spColor* self)
{
    Clamp(self->r);
    Clamp(self->g);
    Clamp(self->b);
    Clamp(self->a);
}

// SAME is the comparison that contains uses. Clear only resets the size and keeps the block for
// reuse. Pop and peek read the item at size - 1 without a test, so the array must not be empty.
#define SP_ARRAY_DEFINE_COMMON(NAME, TYPE, SAME)                                                       \
    NAME* NAME##_create(int32_t initialCapacity) { return ArrayOps<NAME, TYPE>::Create(initialCapacity); } \
    void NAME##_dispose(NAME* self) { ArrayOps<NAME, TYPE>::Dispose(self); }                           \
    void NAME##_clear(NAME* self) { self->size = 0; }                                                  \
    NAME* NAME##_setSize(NAME* self, int32_t newSize) { return ArrayOps<NAME, TYPE>::SetSize(self, newSize); } \
    void NAME##_ensureCapacity(NAME* self, int32_t newCapacity)                                        \
    {                                                                                                  \
        ArrayOps<NAME, TYPE>::EnsureCapacity(self, newCapacity);                                       \
    }                                                                                                  \
    void NAME##_add(NAME* self, TYPE value) { ArrayOps<NAME, TYPE>::Add(self, value); }                \
    void NAME##_addAll(NAME* self, NAME* other)                                                        \
    {                                                                                                  \
        for (int32_t i = 0; i < other->size; ++i) ArrayOps<NAME, TYPE>::Add(self, other->items[i]);    \
    }                                                                                                  \
    void NAME##_addAllValues(NAME* self, TYPE* values, int32_t offset, int32_t count)                  \
    {                                                                                                  \
        ArrayOps<NAME, TYPE>::AddAllValues(self, values, offset, count);                               \
    }                                                                                                  \
    int32_t NAME##_contains(NAME* self, TYPE value) { return ArrayOps<NAME, TYPE>::Contains(self, value, SAME); } \
    TYPE NAME##_pop(NAME* self) { return self->items[--self->size]; }                                  \
    TYPE NAME##_peek(NAME* self) { return self->items[self->size - 1]; }

// Adds removal by index to the common set. The key-value array is made from the common macro
// directly, so it has no removeAt and finds its items by name.
#define SP_ARRAY_DEFINE(NAME, TYPE)                                                                    \
    SP_ARRAY_DEFINE_COMMON(NAME, TYPE, SameValue<TYPE>)                                                \
    void NAME##_removeAt(NAME* self, int32_t index) { ArrayOps<NAME, TYPE>::RemoveAt(self, index); }

SP_ARRAY_DEFINE(spFloatArray, float)
SP_ARRAY_DEFINE(spIntArray, int32_t)
SP_ARRAY_DEFINE(spShortArray, int16_t)
SP_ARRAY_DEFINE(spUnsignedShortArray, uint16_t)
SP_ARRAY_DEFINE(spArrayFloatArray, spFloatArray*)
SP_ARRAY_DEFINE(spArrayShortArray, spShortArray*)
SP_ARRAY_DEFINE(spBoneDataArray, spBoneData*)
SP_ARRAY_DEFINE(spIkConstraintDataArray, spIkConstraintData*)
SP_ARRAY_DEFINE(spTransformConstraintDataArray, spTransformConstraintData*)
SP_ARRAY_DEFINE(spPathConstraintDataArray, spPathConstraintData*)
SP_ARRAY_DEFINE(spPropertyIdArray, spPropertyId)
SP_ARRAY_DEFINE(spTimelineArray, spTimeline*)
SP_ARRAY_DEFINE(spTrackEntryArray, spTrackEntry*)
SP_ARRAY_DEFINE_COMMON(spKeyValueArray, spKeyValue, SameName)

#undef SP_ARRAY_DEFINE
#undef SP_ARRAY_DEFINE_COMMON
