// The skeletal runtime's hooks, typed arrays and colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "skeleton/skeletal_base.h"

namespace {

// Counts reallocations while it lives, through the runtime's hooks.
struct ReallocCounter {
    // Static, so that the hook below, which captures nothing, can reach it. The list outlives any
    // one counter, so the constructor has to empty it.
    static inline std::vector<size_t> sizes;
    ReallocCounter()
    {
        sizes.clear();
        // Notes the requested size in bytes, then passes the call on, so the arrays under test
        // still get real storage.
        _spSetRealloc([](void* p, size_t size) {
            sizes.push_back(size);
            return std::realloc(p, size);
        });
    }
    // The hook is global: without this reset, later tests would go on recording into the list.
    ~ReallocCounter() { _spSetRealloc(std::realloc); }
};

TEST(SkeletalBase, ArraysGrowByThreeQuartersAndNeverBelowEight)
{
    ReallocCounter counter;
    spFloatArray* a = spFloatArray_create(0);
    for (int i = 0; i < 9; ++i) spFloatArray_add(a, float(i));
    EXPECT_EQ(a->size, 9);
    EXPECT_EQ(a->capacity, 14);
    // Two requests in all, so creating with capacity 0 asks nothing of this hook. The first add
    // takes the minimum of 8, since three quarters more than nothing is still nothing. The ninth
    // finds 8 full and asks for 8 * 1.75 = 14.
    EXPECT_EQ(ReallocCounter::sizes, (std::vector<size_t>{8 * sizeof(float), 14 * sizeof(float)}));
    spFloatArray_dispose(a);

    struct Case {
        int32_t capacity, setSize, wantCapacity;
    };
    // Growth is reckoned from the size asked for, not from the old capacity: 40 * 1.75 = 70 and 24
    // * 1.75 = 42, while 5 * 1.75 = 8.75 ends as 8. A size of 3 fits into 20, so nothing changes
    // there.
    for (const Case& c : {Case{2, 5, 8}, Case{8, 40, 70}, Case{14, 24, 42}, Case{20, 3, 20}}) {
        spIntArray* b = spIntArray_create(c.capacity);
        // Kept to show that a size within the capacity leaves the items where they are, so
        // pointers into them stay valid.
        int32_t* storage = b->items;
        spIntArray_setSize(b, c.setSize);
        EXPECT_EQ(b->size, c.setSize);
        EXPECT_EQ(b->capacity, c.wantCapacity) << c.capacity << " -> " << c.setSize;
        if (c.setSize <= c.capacity) {
            EXPECT_EQ(b->items, storage);
        }
        spIntArray_dispose(b);
    }
    spShortArray* s = spShortArray_create(8);
    // Unlike setSize, this takes the number as it is, with no extra room, and a smaller request
    // never shrinks the storage.
    spShortArray_ensureCapacity(s, 100);
    EXPECT_EQ(s->capacity, 100);
    spShortArray_ensureCapacity(s, 50);
    EXPECT_EQ(s->capacity, 100);
    spShortArray_dispose(s);
}

TEST(SkeletalBase, ArrayOperations)
{
    spIntArray* a = spIntArray_create(2);
    EXPECT_EQ(a->items[0], 0);   // zero-filled storage
    const int32_t values[] = {5, 6, 7, 8};
    // Offset 1 and count 3 append 6, 7, 8; the call after it, with a count of 0, adds nothing.
    spIntArray_addAllValues(a, const_cast<int32_t*>(values), 1, 3);
    spIntArray_addAllValues(a, const_cast<int32_t*>(values), 0, 0);
    ASSERT_EQ(a->size, 3);
    spIntArray_removeAt(a, 2);   // the last: only the size drops
    EXPECT_EQ(a->size, 2);
    spIntArray_add(a, 9);
    // The items are now 6, 7, 9. Removing the first moves the others down and keeps their order.
    spIntArray_removeAt(a, 0);
    EXPECT_EQ(std::vector<int32_t>(a->items, a->items + a->size), (std::vector<int32_t>{7, 9}));
    // Found is -1 and not found is 0, so test the result against zero, never against 1.
    EXPECT_EQ(spIntArray_contains(a, 9), -1);
    EXPECT_EQ(spIntArray_contains(a, 6), 0);
    EXPECT_EQ(spIntArray_peek(a), 9);
    EXPECT_EQ(spIntArray_pop(a), 9);
    EXPECT_EQ(a->size, 1);
    spIntArray* b = spIntArray_create(0);
    spIntArray_addAll(b, a);
    spIntArray_addAll(b, a);
    EXPECT_EQ(std::vector<int32_t>(b->items, b->items + b->size), (std::vector<int32_t>{7, 7}));
    spIntArray_clear(b);
    EXPECT_EQ(b->size, 0);
    spIntArray_dispose(a);
    spIntArray_dispose(b);

    // Pointer items compare by identity; key-value items by name.
    spFloatArray* x = spFloatArray_create(1);
    spFloatArray* y = spFloatArray_create(1);
    spArrayFloatArray* arrays = spArrayFloatArray_create(0);
    spArrayFloatArray_add(arrays, x);
    EXPECT_EQ(spArrayFloatArray_contains(arrays, x), -1);
    EXPECT_EQ(spArrayFloatArray_contains(arrays, y), 0);
    // The outer array goes first and its items are disposed one by one afterwards: it holds the
    // pointers without owning them.
    spArrayFloatArray_dispose(arrays);
    spFloatArray_dispose(x);
    spFloatArray_dispose(y);
    // Two buffers with equal text, so a match can only come from comparing characters. The values
    // differ too, which shows they play no part.
    char name[] = "pad", other[] = "pad";
    spKeyValueArray* kv = spKeyValueArray_create(0);
    spKeyValueArray_add(kv, spKeyValue{name, {1, 2, 3, 4, 5}});
    EXPECT_EQ(spKeyValueArray_contains(kv, spKeyValue{other, {}}), -1);
    EXPECT_EQ(kv->items[0].values[4], 5.0f);
    spKeyValueArray_dispose(kv);
}

TEST(SkeletalBase, ColoursClampAndLeaveNaN)
{
    spColor c{};
    spColor_setFromFloats(&c, -0.5f, 0.25f, 1.5f, 1);
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{0, 0.25f, 1, 1}));
    c = {0.5f, 0.5f, 0.5f, 3};
    // Alpha is not added to here, yet it is clamped as well: the 3 set directly above comes out as
    // 1.
    spColor_addFloats3(&c, 0.25f, 0.75f, -1);
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{0.75f, 1, 0, 1}));
    c = {0.5f, NAN, 0.5f, 0.5f};
    spColor_addFloats(&c, 1, 1, 0, -1);
    EXPECT_EQ(c.r, 1);
    EXPECT_TRUE(std::isnan(c.g));
    EXPECT_EQ(c.a, 0);
    spColor d{0.1f, 0.2f, 0.3f, 0.4f};
    spColor_setFromColor3(&c, &d);
    // Only the three colour channels were copied; alpha is still the 0 left by the clamped
    // addition.
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.b, 0.3f);
    spColor* owned = spColor_create();
    spColor_setFromColor(owned, &d);
    EXPECT_EQ(owned->a, 0.4f);
    spColor_dispose(owned);
    spColor_dispose(nullptr);
}

TEST(SkeletalBase, RandomAndFileHooks)
{
    srand(1);
    for (int i = 0; i < 1000; ++i) {
        const float r = _spInternalRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
    // A float has 24 significant bits, so 2147483647 rounds up to 2147483648 and the quotient is
    // exactly 1. Callers must therefore expect 1.0 itself.
    EXPECT_EQ(static_cast<float>(RAND_MAX) / 2147483648.0f, 1.0f);   // the largest draw
    _spSetRandom([] { return 0.25f; });
    EXPECT_EQ(_spRandom(), 0.25f);
    _spSetRandom(_spInternalRandom);

    const std::string path = testing::TempDir() + "skeletal_read.txt";
    // An empty file and one with a zero byte inside. The explicit count of 10 keeps the bytes
    // after the zero, and only the reported length can tell a reader they are there.
    for (const std::string& body : {std::string(), std::string("atlas\0page", 10)}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        int length = -1;
        char* data = _spReadFile(path.c_str(), &length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, int(body.size()));
        EXPECT_EQ(std::string(data, size_t(length)), body);
        // A terminator follows the content without being counted, so text can be used as a C
        // string even when the file is empty.
        EXPECT_EQ(data[length], 0);
        _spFree(data);
    }
    std::remove(path.c_str());
    // On failure the length is left alone, so callers must look at the returned pointer first.
    int untouched = 7;
    EXPECT_EQ(_spReadFile(path.c_str(), &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
    // A directory opens, but its size is no file's: nothing is read.
    EXPECT_EQ(_spReadFile(testing::TempDir().c_str(), &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
    // A kernel file claims a page and holds a line: the length is what was read.
    const char* const shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (FILE* f = std::fopen(shortFile, "rb")) {
        char line[4096];
        const size_t held = std::fread(line, 1, sizeof line, f);
        std::fclose(f);
        int length = -1;
        char* data = _spReadFile(shortFile, &length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, int(held));
        EXPECT_EQ(data[length], 0);
        _spFree(data);
    }

    // With a debug hook every allocation goes there with its file and line.
    static int calls = 0;
    _spSetDebugMalloc([](size_t size, const char* file, int line) {
        ++calls;
        EXPECT_NE(file, nullptr);
        EXPECT_GT(line, 0);
        return std::malloc(size);
    });
    // The hook hands out plain malloc memory, which is not cleared, so the zeros must come from
    // _spCalloc itself.
    unsigned char* zeroed = static_cast<unsigned char*>(_spCalloc(4, 3, __FILE__, __LINE__));
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(zeroed[i], 0);
    _spFree(zeroed);
    _spSetDebugMalloc(nullptr);
}

}  // namespace
