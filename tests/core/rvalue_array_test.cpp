// Script arrays: growth, copy-on-write between holders, element access with
// its out-of-range record, property objects, deep copies.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// Each test starts with copy-on-write on, owner 0 and no objects.
class Arrays : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are globals that the tests change, so they are set again before each test and not
        // inherited from the one before.
        g_fCopyOnWriteEnabled = true;
        g_CurrentArrayOwner = 0;
        g_fIndexOutOfRange = false;
    }
    void TearDown() override
    {
        // Values go first, so that none of them still refers to an object when FreeEveryObject
        // runs.
        for (RValue& v : values_) FREE_RValue(&v);
        FreeEveryObject();
        g_fCopyOnWriteEnabled = true;
        g_CurrentArrayOwner = 0;
    }
    // An undefined value that the fixture releases after the test.
    RValue& New()
    {
        values_.push_back(Undefined());
        return values_.back();
    }
    // A deque, because New hands out references and tests hold several at once. Its push_back
    // leaves references to existing elements valid, where a growing vector would move them.
    std::deque<RValue> values_;
};

TEST_F(Arrays, WritePastTheEndGrowsWithZeroElements)
{
    RValue& a = New();
    RValue seven = Real(7);
    // Writing to an undefined value turns it into an array. Index 5 gives length 6, and elements 0
    // to 4, which nobody wrote, become real 0.
    SET_RValue(&a, &seven, nullptr, 5);
    ASSERT_EQ(a.kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(a.pArray->length, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.pArray->m_Array[i].kind, uint32_t(VALUE_REAL));
        EXPECT_EQ(a.pArray->m_Array[i].val, 0.0);
    }
    EXPECT_EQ(a.pArray->m_Array[5].val, 7.0);
    // The holder and the array data point at each other, and the links must agree after growth.
    EXPECT_EQ(a.pArray->m_pOwner->m_Array, a.pArray);
}

TEST_F(Arrays, GrowByHalfFlag)
{
    // With the flag set, capacity becomes the larger of one and a half times the old one and what
    // the write needs. From 10, writing index 10 needs 11 and gets 15; writing index 20 needs 21,
    // more than 15, and gets 21.
    struct Case {
        int write;
        int capacity;
    } cases[] = {{10, 15}, {20, 21}};
    for (const Case& c : cases) {
        RValue& a = New();
        RValue one = Real(1);
        SET_RValue(&a, &one, nullptr, 9);
        // Without the flag the first write gets exactly the room it needs: index 9, capacity 10.
        ASSERT_EQ(a.pArray->m_capacity, 10);
        a.pArray->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF;
        SET_RValue(&a, &one, nullptr, c.write);
        EXPECT_EQ(a.pArray->m_capacity, c.capacity) << c.write;
        EXPECT_EQ(a.pArray->length, c.write + 1);
        FREE_RValue(&a);
    }
}

// A small array's items live in its holder's own block; growing past that room moves
// them to a block of their own and shrinking the storage brings them back, each move
// keeping every item (strings here, so a lost or doubled reference shows).
TEST_F(Arrays, ItemsMoveBetweenTheHoldersBlockAndTheirOwnKeepingEveryItem)
{
    RValue& a = New();
    // Item k is expected to hold k as decimal text, so a lost, swapped or repeated item is noticed
    // by its content.
    const auto expectItems = [&a](int count, const char* when) {
        for (int k = 0; k < count; ++k) {
            const RValue& item = a.pArray->m_Array[k];
            ASSERT_EQ(item.Kind(), uint32_t(VALUE_STRING)) << when << ", item " << k;
            EXPECT_EQ(std::string(RValueText(item)), std::to_string(k)) << when;
        }
    };
    // The array keeps its own reference to the string, so the temporary's is released here and the
    // array is left as the holder.
    const auto write = [&a](int i) {
        RValue text = Text(std::to_string(i).c_str());
        SET_RValue(&a, &text, nullptr, i);
        FREE_RValue(&text);
    };
    write(0);
    GCArrayThing* holder = a.pArray->m_pOwner;
    // Taken from the holder and not written as a number, so the test follows a change of the
    // built-in room. It must exceed 2 because the array is later shrunk to two items and grown
    // past room again.
    const int room = holder->m_ownItems;
    ASSERT_GT(room, 2);
    for (int i = 1; i < room + 3; ++i) {
        write(i);
        // After writing item i the length is i + 1, so the items still fit in the holder's block
        // while i < room. The loop runs three writes beyond that to cover growth of the separate
        // block as well.
        EXPECT_EQ(holder->HoldsItems(a.pArray->m_Array), i < room) << "after writing item " << i;
        expectItems(i + 1, "growing");
    }
    // Length first, then capacity: dropping the items beyond 2 lets the storage shrink to 2
    // without losing a live one.
    ResizeArray(a.pArray, 2);
    SetArrayCapacity(a.pArray, 2);
    EXPECT_TRUE(holder->HoldsItems(a.pArray->m_Array));
    expectItems(2, "shrunk");
    write(room + 1);
    EXPECT_FALSE(holder->HoldsItems(a.pArray->m_Array));
    expectItems(2, "grown again");
    // The write at room + 1 skipped these indices. They held strings before the shrink, so
    // anything but 0 here would be a leftover.
    for (int k = 2; k <= room; ++k) EXPECT_EQ(a.pArray->m_Array[k].val, 0.0) << "new items are real 0";
}

TEST_F(Arrays, WriteThroughSecondHolderCopiesWhenOwnerDiffers)
{
    RValue& a = New(); RValue& b = New();
    RValue one = Real(1), two = Real(2);
    g_CurrentArrayOwner = 1;
    SET_RValue(&a, &one, nullptr, 0);
    // With copy-on-write on, copying the value shares the array and counts the second holder.
    COPY_RValue(&b, &a);
    EXPECT_EQ(a.pArray->m_refCount, 2u);
    g_CurrentArrayOwner = 2;
    // The array belongs to owner 1 and is shared, so this write by owner 2 gives b an array of its
    // own with the new owner. Then a is the single holder of the old one, and its count falls back
    // to 1.
    SET_RValue(&b, &two, nullptr, 0);
    EXPECT_NE(a.pArray, b.pArray);
    EXPECT_EQ(a.pArray->m_Array[0].val, 1.0);
    EXPECT_EQ(b.pArray->m_Array[0].val, 2.0);
    EXPECT_EQ(b.pArray->m_Owner, 2);
    EXPECT_EQ(a.pArray->m_refCount, 1u);
}

TEST_F(Arrays, WithoutCopyOnWriteBothHoldersSeeTheWrite)
{
    g_fCopyOnWriteEnabled = false;
    RValue& a = New(); RValue& b = New();
    RValue one = Real(1), two = Real(2);
    g_CurrentArrayOwner = 1;
    SET_RValue(&a, &one, nullptr, 0);
    // With copy-on-write off a copy leaves the count alone, so the test compares against the count
    // from before the copy instead of a fixed number.
    uint32_t countBefore = a.pArray->m_refCount;
    COPY_RValue(&b, &a);
    EXPECT_EQ(a.pArray->m_refCount, countBefore);
    g_CurrentArrayOwner = 2;
    // The owner differs here as it does in the previous test, yet no copy is made and the write
    // shows through a.
    SET_RValue(&b, &two, nullptr, 0);
    EXPECT_EQ(a.pArray, b.pArray);
    EXPECT_EQ(a.pArray->m_Array[0].val, 2.0);
}

TEST_F(Arrays, PrepareAndGrowDoesNotLengthenTheOtherHolder)
{
    RValue& a = New(); RValue& b = New(); RValue& ref = New();
    RValue one = Real(1);
    g_CurrentArrayOwner = 1;
    SET_RValue(&a, &one, nullptr, 0);
    COPY_RValue(&b, &a);
    g_CurrentArrayOwner = 2;
    // The two trailing flags ask for an element that can be written and for growth up to it. The
    // copy has to come before the growth, or a would be lengthened to 4 along with b.
    ASSERT_TRUE(GET_RValue(&ref, &b, nullptr, 3, true, true));
    EXPECT_EQ(ref.kind, uint32_t(VALUE_PTR));
    EXPECT_EQ(ref.flags, g_flagBitPattern);
    EXPECT_EQ(b.pArray->length, 4);
    EXPECT_EQ(a.pArray->length, 1);
    // The result is a pointer to the element, not its value. It must lead into b's new array; one
    // taken before the copy would write into a's.
    EXPECT_EQ(static_cast<RValue*>(ref.ptr), &b.pArray->m_Array[3]);
    // The holder being written to is left in this global, and it too must be b's new one.
    EXPECT_EQ(g_pArraySetContainer, b.pArray->m_pOwner);
}

TEST_F(Arrays, ReadMissFillsTheOutOfRangeRecord)
{
    RValue& a = New(); RValue& dst = New();
    RValue one = Real(1);
    SET_RValue(&a, &one, nullptr, 2);
    struct Case {
        int index;
    } cases[] = {{-1}, {3}, {100}};
    for (const Case& c : cases) {
        g_fIndexOutOfRange = false;
        // Starts from 9, so the 0 checked below must have been written by the failed read itself.
        dst = Real(9);
        EXPECT_FALSE(GET_RValue(&dst, &a, nullptr, c.index, false, false));
        EXPECT_TRUE(g_fIndexOutOfRange);
        EXPECT_EQ(g_nIndexOutOfRange1, c.index);
        // On a miss the first range holds the array's length, 3, and the second is -1. The index
        // is recorded unchanged, even when negative.
        EXPECT_EQ(g_nMaxIndexRange1, 3);
        EXPECT_EQ(g_nMaxIndexRange2, -1);
        EXPECT_EQ(dst.kind, uint32_t(VALUE_REAL));
        EXPECT_EQ(dst.val, 0.0);
    }
    EXPECT_TRUE(GET_RValue(&dst, &a, nullptr, 2, false, false));
    EXPECT_EQ(dst.val, 1.0);
    // The pointer forms return null on a miss, so callers have to test the result before using it.
    EXPECT_EQ(ARRAY_RVAL_RValue(&a, 3), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&a, 2)->val, 1.0);
    EXPECT_EQ(ARRAY_LVAL_RValue(&a, -1), nullptr);
}

// The largest index has no length one past it: the write is a miss, not a wrapped length.
TEST_F(Arrays, WriteAtTheLargestIndexIsOutOfRange)
{
    RValue& a = New();
    RValue one = Real(1);
    SET_RValue(&a, &one, nullptr, 2);
    SET_RValue(&a, &one, nullptr, INT32_MAX);
    EXPECT_TRUE(g_fIndexOutOfRange);
    EXPECT_EQ(g_nIndexOutOfRange1, INT32_MAX);
    EXPECT_EQ(a.pArray->length, 3);
    // Cleared so that the second miss must raise the flag on its own.
    g_fIndexOutOfRange = false;
    EXPECT_EQ(ARRAY_LVAL_RValue(&a, INT32_MAX), nullptr);
    EXPECT_TRUE(g_fIndexOutOfRange);
    EXPECT_EQ(a.pArray->length, 3);
}

// A variable stored into an element of itself: the old text is what lands there.
TEST_F(Arrays, StoringAVariableIntoItsOwnElementKeepsItsOldValue)
{
    RValue& s = New();
    QFCreateString(&s, "text");
    // Source and destination are the same value. Making the destination an array replaces its
    // string, so the string must be secured before that happens.
    SET_RValue(&s, &s, nullptr, 1);
    ASSERT_EQ(s.kind, uint32_t(VALUE_ARRAY));
    ASSERT_EQ(s.pArray->length, 2);
    EXPECT_STREQ(RValueText(s.pArray->m_Array[1]), "text");
    // One reference is left, the element's, because the variable itself now holds the array.
    EXPECT_EQ(s.pArray->m_Array[1].pRefString->m_refCount, 1);
}

TEST_F(Arrays, IndexedWriteTurnsAStringIntoAnArray)
{
    RValue& s = New(); RValue& keep = New();
    QFCreateString(&s, "text");
    COPY_RValue(&keep, &s);
    // Saved now, because the write below replaces s.pRefString. The copy in keep holds the record
    // alive, so its count can still be read afterwards.
    RefString* record = s.pRefString;
    EXPECT_EQ(record->m_refCount, 2);
    RValue one = Real(1);
    SET_RValue(&s, &one, nullptr, 0);
    EXPECT_EQ(s.kind, uint32_t(VALUE_ARRAY));
    EXPECT_EQ(record->m_refCount, 1);
    FREE_RValue(&keep);
}

TEST_F(Arrays, StoringAnArrayIntoItselfKeepsTheSourceAlive)
{
    // The source lies inside the items block that the write reallocates.
    RValue& a = New();
    RValue& text = New();
    QFCreateString(&text, "x");
    SET_RValue(&a, &text, nullptr, 0);
    FREE_RValue(&text);
    // Growing from 1 to 1001 items needs new storage while the source pointer still refers to the
    // old, so the source has to be taken over before the old block goes.
    SET_RValue_Array(&a, &a.pArray->m_Array[0], nullptr, 1000);
    EXPECT_STREQ(RValueText(a.pArray->m_Array[1000]), "x");
    // Elements 0 and 1000 share the string; the reference held by text was released above.
    EXPECT_EQ(a.pArray->m_Array[0].pRefString->m_refCount, 2);
}

TEST_F(Arrays, DeepCopySharesInnerArrays)
{
    RValue& outer = New(); RValue& inner = New(); RValue& copy = New();
    RValue one = Real(1);
    SET_RValue(&inner, &one, nullptr, 0);
    SET_RValue(&outer, &inner, nullptr, 0);
    DEEP_COPY_RValue(&copy, &outer);
    EXPECT_NE(copy.pArray, outer.pArray);
    // Only the outer level is duplicated: the copied element still points at the same inner array.
    EXPECT_EQ(copy.pArray->m_Array[0].pArray, inner.pArray);
}

// A native property that counts its calls and keeps what it was set to.
struct PropertyLog {
    int gets = 0;
    int sets = 0;
    QFObjectBase* lastSelf = nullptr;
    double stored = 0;
} g_log;

// Native accessors receive the object they act on as first argument; recording it lets the tests
// see which object was bound.
void Getter(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    ++g_log.gets;
    g_log.lastSelf = self;
    SetReal(result, g_log.stored);
}

void Setter(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    ++g_log.sets;
    g_log.lastSelf = self;
    // The setter gets the new value as its single argument; with another count it logs the call
    // but keeps the stored value.
    if (argc == 1) g_log.stored = REAL_RValue(args[0]);
}

TEST_F(Arrays, PropertyCallsItsGetterAndSetter)
{
    g_log = {};
    QFObjectBase* target = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue& prop = New(); RValue& dst = New();
    RValue_AssignProperty(&prop, target, Getter, Setter);
    RValue five = Real(5);
    // ARRAY_INDEX_NO_INDEX addresses the value as a whole. On a property that means a setter call,
    // not an overwrite of the variable.
    SET_RValue(&prop, &five, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_log.sets, 1);
    EXPECT_EQ(g_log.lastSelf, target);
    EXPECT_TRUE(GET_RValue(&dst, &prop, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(g_log.gets, 1);
    EXPECT_EQ(dst.val, 5.0);
    EXPECT_EQ(prop.kind, uint32_t(VALUE_OBJECT));   // the property stays in place

    // Without a target the self argument is bound.
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue& unbound = New();
    RValue_AssignProperty(&unbound, nullptr, Getter, Setter);
    // The third argument is the self of the running code, used here because the property was made
    // without a target.
    GET_RValue(&dst, &unbound, self, ARRAY_INDEX_NO_INDEX, false, false);
    EXPECT_EQ(g_log.lastSelf, self);

    // Neither a target nor a self: reported, and neither accessor runs.
    ErrorCapture errors;
    // A snapshot, so that the counts can be compared after the two failing calls below.
    const PropertyLog before = g_log;
    const char* const noSelf = "Dynamically bound property called with NULL self";
    EXPECT_NE(errors.During([&] { GET_RValue(&dst, &unbound, nullptr, ARRAY_INDEX_NO_INDEX, false, false); }).find(noSelf),
              std::string::npos);
    EXPECT_NE(errors.During([&] { SET_RValue(&unbound, &five, nullptr, ARRAY_INDEX_NO_INDEX); }).find(noSelf),
              std::string::npos);
    EXPECT_EQ(g_log.gets, before.gets);
    EXPECT_EQ(g_log.sets, before.sets);
}

// A property without its accessor, and an unset value read as an array: each is
// reported, and nothing is read or called.
TEST_F(Arrays, MissingAccessorsAndUnsetArraysAreReported)
{
    g_log = {};
    QFObjectBase* target = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue& noGetter = New(); RValue& noSetter = New(); RValue& dst = New();
    // Each property lacks one accessor and has the other, so a call that fell through to the wrong
    // one would be counted in g_log.
    RValue_AssignProperty(&noGetter, target, nullptr, Setter);
    RValue_AssignProperty(&noSetter, target, Getter, nullptr);
    RValue five = Real(5);
    RValue unset = Unset();
    // Starts non-null, so the null found below proves that the call returned after its report and
    // gave null.
    RValue* element = &five;
    ErrorCapture errors;
    struct Case {
        const char* message;
        std::function<void()> run;
    } cases[] = {
        {"Unable to get property", [&] { GET_RValue(&dst, &noGetter, nullptr, ARRAY_INDEX_NO_INDEX, false, false); }},
        {"Unable to set property", [&] { SET_RValue(&noSetter, &five, nullptr, ARRAY_INDEX_NO_INDEX); }},
        {"ARRAY argument is unset", [&] { element = ARRAY_RVAL_RValue(&unset, 0); }},
    };
    for (const Case& c : cases)
        EXPECT_NE(errors.During(c.run).find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(g_log.gets, 0);
    EXPECT_EQ(g_log.sets, 0);
}

}
