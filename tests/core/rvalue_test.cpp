// Script values: copy and release rules, shared and constant strings, and
// reference-count storms over strings and arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "support/gc_support.h"
#include "support/value_support.h"

namespace {

RValue String(const char* text)
{
    RValue v = Undefined();
    QFCreateString(&v, text);
    return v;
}

TEST(RValueKinds, SharedKindsAreStringArrayAndObject)
{
    for (uint32_t kind : {0u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 0xFFFFFFu})
        EXPECT_FALSE(KIND_NEEDS_REF(kind)) << kind;
    for (uint32_t kind : {1u, 2u, 6u}) EXPECT_TRUE(KIND_NEEDS_REF(kind)) << kind;
    // The test reads the whole word's low five bits.
    EXPECT_TRUE(KIND_NEEDS_REF(0x01000001u));
}

TEST(RValueStrings, TwoCopiesFreeTheTextOnceAfterTheLastRelease)
{
    RValue a = String("shared");
    RefString* record = a.pRefString;
    RValue b = Undefined(), c = Undefined();
    COPY_RValue(&b, &a);
    COPY_RValue(&c, &a);
    EXPECT_EQ(record->m_refCount, 3);
    EXPECT_EQ(b.pRefString, record);
    FREE_RValue(&a);
    FREE_RValue(&b);
    EXPECT_EQ(record->m_refCount, 1);
    EXPECT_STREQ(RValueText(c), "shared");
    FREE_RValue(&c);   // frees record and text; ASan catches a second free
}

TEST(RValueStrings, ConstantTextIsNeverFreed)
{
    static const char text[] = "constant";
    RValue a = Undefined();
    QFConstString(&a, text);
    EXPECT_EQ(a.pRefString->m_size, uint32_t(std::strlen(text)) | RefString::CONSTANT);
    EXPECT_EQ(a.pRefString->get(), text);
    RValue b = Undefined();
    QFCreateString(&b, a.pRefString);   // a second record over the same text
    EXPECT_NE(b.pRefString, a.pRefString);
    EXPECT_EQ(b.pRefString->get(), text);
    // The copy's count is its own, whatever the record it copies is held by.
    RValue held = Undefined();
    COPY_RValue(&held, &a);
    RValue c = Undefined();
    QFCreateString(&c, a.pRefString);
    EXPECT_EQ(c.pRefString->m_refCount, 1);
    EXPECT_EQ(c.pRefString->m_size, a.pRefString->m_size);
    FREE_RValue(&c);
    FREE_RValue(&held);
    FREE_RValue(&a);
    FREE_RValue(&b);
    EXPECT_STREQ(text, "constant");

    RValue none = Undefined();
    QFConstString(&none, nullptr);
    EXPECT_EQ(none.pRefString->m_size, 0u);
    FREE_RValue(&none);
}

TEST(RValueStrings, NullRecordCopiesAndReadsAsEmpty)
{
    RValue a;
    a.pRefString = nullptr;
    a.flags = 0;
    a.kind = VALUE_STRING;
    RValue b = Undefined();
    COPY_RValue(&b, &a);
    EXPECT_STREQ(RValueText(b), "");
    FREE_RValue(&a);
    FREE_RValue(&b);
}

TEST(RValueStrings, CreateStringReleasesTheOldRecordAndClearsFlags)
{
    RValue a = String("one");
    RValue keep = Undefined();
    COPY_RValue(&keep, &a);
    a.flags = 0x20;
    QFCreateString(&a, "two");
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    EXPECT_STREQ(RValueText(a), "two");
    FREE_RValue(&a);
    FREE_RValue(&keep);
}

TEST(RValueStrings, AddStringJoinsTexts)
{
    char* joined = QFTWS_AddString("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    QFStrFree(joined);
    char* one = QFTWS_AddString(nullptr, "cd");
    EXPECT_STREQ(one, "cd");
    QFStrFree(one);
    EXPECT_EQ(QFTWS_AddString(nullptr, nullptr), nullptr);

    RValue a = String("ab"), b = String("cd"), keep = Undefined();
    COPY_RValue(&keep, &a);
    RefString* old = a.pRefString;
    QFTWS_AddString(a, b);
    EXPECT_STREQ(RValueText(a), "abcd");
    EXPECT_EQ(a.pRefString->m_size, 4u);
    EXPECT_EQ(old->m_refCount, 1);
    QFTWS_AddString(a, a);   // both sides one value
    EXPECT_STREQ(RValueText(a), "abcdabcd");
    FREE_RValue(&a);
    FREE_RValue(&b);
    FREE_RValue(&keep);
}

// A made string is one block, its text behind the record: texts of every length read
// back whole and are freed with their record (ASan catches a text freed on its own or
// left behind), also when a join's result replaces one of its own sides.
TEST(RValueStrings, MadeTextsReadWholeAndGoWithTheirRecord)
{
    FREE_RValue(std::make_unique<RValue>(String("warm")).get());   // the value mutex comes on first use
    const int64_t before = MemoryManager::m_InUse;
    for (const std::string& text : {std::string(), std::string("a"), std::string(15, 'x'), std::string(16, 'y'),
                                    std::string(1000, 'z')}) {
        RValue a = String(text.c_str());
        EXPECT_EQ(RValueText(a), text);
        EXPECT_EQ(a.pRefString->length(), text.size());
        RValue copy = Undefined();
        COPY_RValue(&copy, &a);
        QFTWS_AddString(a, copy);   // a's old record is held by the copy and by b's side
        EXPECT_EQ(RValueText(a), text + text);
        EXPECT_EQ(copy.pRefString->m_refCount, 1);
        EXPECT_EQ(RValueText(copy), text);
        FREE_RValue(&copy);
        FREE_RValue(&a);
    }
    EXPECT_EQ(MemoryManager::m_InUse, before) << "every record took its text with it";
}

// Values of one constant text share a record, counted like any: dropping some leaves
// the others' text, and the text made again after all are gone reads the same.
TEST(RValueStrings, ConstantTextsShareOneRecordPerAddress)
{
    static const char text[] = "shared literal";
    RValue a = Undefined(), b = Undefined();
    QFConstString(&a, text);
    QFConstString(&b, text);
    ASSERT_EQ(a.pRefString, b.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 2);
    FREE_RValue(&a);
    EXPECT_STREQ(RValueText(b), "shared literal");
    EXPECT_EQ(b.pRefString->m_refCount, 1);
    FREE_RValue(&b);
    RValue again = Undefined();
    QFConstString(&again, text);
    EXPECT_STREQ(RValueText(again), "shared literal");
    EXPECT_EQ(again.pRefString->length(), std::strlen(text));
    FREE_RValue(&again);

    // A text whose length changed at the same address is not the record of the old one.
    static char changing[] = "four";
    RValue before = Undefined(), after = Undefined();
    QFConstString(&before, changing);
    changing[2] = '\0';
    QFConstString(&after, changing);
    EXPECT_EQ(after.pRefString->length(), 2u);
    EXPECT_EQ(before.pRefString->length(), 4u);
    FREE_RValue(&before);
    FREE_RValue(&after);
}

TEST(RValueCopy, UnsetIsNeitherSharedNorReleased)
{
    RValue unset;
    unset.v64 = 0x1234;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    RValue dst = String("gone");
    COPY_RValue(&dst, &unset);
    EXPECT_EQ(dst.kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(dst.v64, 0x1234);
}

TEST(RValueCopy, OwnedPointerIsDestroyedOnlyOnDirectRelease)
{
    struct Counted : CInstanceBase {
        int* deaths;
        explicit Counted(int* d) : deaths(d) {}
        ~Counted() override { ++*deaths; }
    };
    int deaths = 0;
    RValue p;
    p.ptr = new Counted(&deaths);
    p.flags = RVALUE_FLAG_OWNED;
    p.kind = VALUE_PTR;
    RValue copy = Undefined();
    COPY_RValue(&copy, &p);     // plain copy: no ownership taken
    COPY_RValue(&copy, &p);     // overwriting a pointer releases nothing
    EXPECT_EQ(deaths, 0);
    FREE_RValue__Pre(&p);
    EXPECT_EQ(deaths, 1);
}

// Random copies, overwrites and releases over a pool of string and array
// values: at the end every string record and text is gone, so the memory
// manager's in-use figure is back where it started.
TEST(RValueStorm, ReferenceCountsBalance)
{
    std::mt19937 rng(1234);
    {   // first uses make lasting state: the value mutex, the slot table, and the
        // collector's list of string references to drop, as long as the storm needs
        RValue warm = String("warm");
        SET_RValue(&warm, &warm, nullptr, 0);
        FREE_RValue(&warm);
        for (int i = 0; i < 20000; ++i) {
            RValue array = Undefined();
            RValue text = String("warm");
            SET_RValue(&array, &text, nullptr, 0);
            FREE_RValue(&text);
            FREE_RValue(&array);
        }
        FreeEveryObject();
    }
    int64_t startInUse = MemoryManager::m_InUse;
    {
        std::vector<RValue> pool(64, Undefined());
        std::vector<std::string> texts;
        for (int i = 0; i < 16; ++i) texts.push_back("text " + std::to_string(i));
        for (int step = 0; step < 20000; ++step) {
            RValue& dst = pool[rng() % pool.size()];
            RValue& src = pool[rng() % pool.size()];
            switch (rng() % 6) {
            case 0: QFCreateString(&dst, texts[rng() % texts.size()].c_str()); break;
            case 1:
            case 2:
                if (&dst != &src) COPY_RValue(&dst, &src);
                break;
            case 3: FREE_RValue(&dst); break;
            case 4: {
                RValue element = String(texts[rng() % texts.size()].c_str());
                SET_RValue(&dst, &element, nullptr, int(rng() % 4));
                FREE_RValue(&element);
                break;
            }
            default: {
                RValue real;
                SetReal(&real, 1.5);
                COPY_RValue(&dst, &real);
                break;
            }
            }
        }
        for (RValue& v : pool) FREE_RValue(&v);
        FreeEveryObject();
    }
    EXPECT_EQ(MemoryManager::m_InUse, startInUse);
}

}
