// The text forms: the fixed hex vectors, write then read for all six kinds, the
// older map form, the legacy flag, damaged texts refused (the structure left as it
// was, the map empty), and texts that end early read as zeros.
#include <functional>
#include <string>

#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "ds_support.h"

namespace {

using DSTextForm = DSTest;

template <class T> std::string Written(const T& s)
{
    char* text = s.WriteToString();
    std::string out = text;
    MemoryManager::Free(text);
    return out;
}

TEST_F(DSTextForm, FixedVectors)
{
    CDS_List list;
    EXPECT_EQ(Written(list), "2F01000000000000");
    RValue one = Real(1);
    list.Add(&one);
    EXPECT_EQ(Written(list), "2F0100000100000000000000000000000000F03F");
    EXPECT_TRUE(list.ReadFromString("2F01000000000000", false));
    EXPECT_EQ(list.Size(), 0);

    // a grid is written column by column
    CDS_Grid wide(2, 1), tall(1, 2);
    RValue two = Real(2);
    wide.Set(0, 0, &one);
    wide.Set(1, 0, &two);
    tall.Set(0, 0, &one);
    tall.Set(0, 1, &two);
    const std::string w = Written(wide), t = Written(tall);
    EXPECT_EQ(w.substr(0, 24), "5B0200000200000001000000");
    EXPECT_EQ(t.substr(0, 24), "5B0200000100000002000000");
    EXPECT_EQ(w.substr(24), t.substr(24));

    // a marked item is written as its plain number and the nested map is not written
    CDS_List marked;
    RValue id = Real(3);
    id.kind |= DS_MARK_MAP;
    marked.Add(&id);
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(Written(marked).c_str(), false));
    EXPECT_EQ(back.GetValue(0)->kind, VALUE_REAL);
}

// A chain of nested arrays, the innermost holding 7.
Owned NestedArrays(int arrays)
{
    Owned value(Real(7));
    for (int i = 0; i < arrays; ++i) {
        Owned outer;
        MakeArrayValue(&outer.v, nullptr);
        SetArrayCapacity(outer->pArray, 1);
        outer->pArray->length = 1;
        COPY_RValue(&outer->pArray->m_Array[0], &value.v);
        value = outer;
    }
    return value;
}

// What a list holds is written at any depth; arrays nested up to 1,024 deep read back,
// deeper ones are refused and the list read into keeps what it had.
TEST_F(DSTextForm, NestedArraysReadBackUpToTheBound)
{
    for (const auto& [arrays, reads] : {std::pair{65, true}, std::pair{1024, true}, std::pair{1025, false}}) {
        SCOPED_TRACE(arrays);
        CDS_List written;
        Owned nested = NestedArrays(arrays);
        written.Add(&nested.v);
        const std::string text = Written(written);
        CDS_List back;
        RValue kept = Real(3);
        back.Add(&kept);
        ASSERT_EQ(back.ReadFromString(text.c_str(), false), reads);
        ASSERT_EQ(back.Size(), 1);
        const RValue* v = back.GetValue(0);
        if (!reads) {
            EXPECT_EQ(v->val, 3);
            continue;
        }
        int depth = 0;
        for (; v->Kind() == VALUE_ARRAY; ++depth) {
            ASSERT_EQ(v->pArray->length, 1);
            v = &v->pArray->m_Array[0];
        }
        EXPECT_EQ(depth, arrays);
        EXPECT_EQ(v->val, 7);
    }
}

TEST_F(DSTextForm, OlderMapFormAndRepeatedKeys)
{
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("1:6B:4142", false));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(Str("k").p())->v.val, 2359296.0);
    ASSERT_TRUE(map.ReadFromString("3:6B:4142", false));
    EXPECT_EQ(RValueText(map.Find(Str("k").p())->v), std::string("AB"));
    // header 403, count 2, the key "a" twice: the first value stays
    ASSERT_TRUE(map.ReadFromString("9301000002000000"
                                   "010000000100000061" "00000000000000000000F03F"
                                   "010000000100000061" "000000000000000000000040",
                                   false));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(Str("a").p())->v.val, 1.0);
}

// Each kind filled with a mix of values, written, read into a fresh one and written again.
TEST_F(DSTextForm, RoundTripsForAllKinds)
{
    Owned text = Str("text");
    Owned empty = Str("");
    const RValue values[] = {Real(1.5), text.v, Int32(-3), Int64(1LL << 40), Bool(true), Undefined(), empty.v, Real(-0.0)};

    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Map map;
    CDS_Priority prio;
    CDS_Grid grid(3, 3);
    int i = 0;
    for (const RValue& v : values) {
        stack.Push(&v);
        queue.Enqueue(&v);
        list.Add(&v);
        RValue key = Real(i);
        map.Add(&key, &v);
        prio.Add(&v, &key);
        grid.Set(i % 3, i / 3, &v);
        ++i;
    }
    queue.Dequeue();

    auto roundTrip = [](auto& original, auto& copy) {
        const std::string first = Written(original);
        ASSERT_TRUE(copy.ReadFromString(first.c_str(), false)) << first;
        EXPECT_EQ(Written(copy), first);
        // either letter case reads
        std::string lower = first;
        for (char& c : lower) c = char(std::tolower(c));
        ASSERT_TRUE(copy.ReadFromString(lower.c_str(), false));
        EXPECT_EQ(Written(copy), first);
    };
    CDS_Stack s2;
    CDS_Queue q2;
    CDS_List l2;
    CDS_Map m2;
    CDS_Priority p2;
    CDS_Grid g2(0, 0);
    roundTrip(stack, s2);
    roundTrip(queue, q2);
    roundTrip(list, l2);
    roundTrip(map, m2);
    roundTrip(prio, p2);
    roundTrip(grid, g2);
    EXPECT_EQ(q2.Size(), queue.Size());
    EXPECT_EQ(RValueText(*q2.Head()), std::string("text"));
    EXPECT_EQ(g2.m_width, 3);
    // a text of one kind is refused by every other kind
    EXPECT_FALSE(s2.ReadFromString(Written(list).c_str(), false));
    EXPECT_FALSE(m2.ReadFromString(Written(grid).c_str(), false));
}

TEST_F(DSTextForm, LegacyFlagReadsLegacyRecords)
{
    // header 303, count 1, then a legacy record: kind 1, a double, the string "hi"
    const char* text = "2F01000001000000" "01000000" "0000000000000000" "02000000" "6869";
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(text, true));
    EXPECT_EQ(RValueText(*list.GetValue(0)), std::string("hi"));
    ASSERT_TRUE(list.ReadFromString(text, false));   // as the current form: an empty string
    EXPECT_EQ(RValueText(*list.GetValue(0)), std::string(""));
}

// Refused texts: an unknown header, or counters that are negative, past what the
// rest can hold by more than a million values (a few bytes must not make us fill
// gigabytes), or a queue's head and tail out of order. Every kind, the map too, is
// left as it was.
TEST_F(DSTextForm, RefusedTextsLeaveTheStructureAsItWas)
{
    CDS_List list;
    CDS_Map map;
    CDS_Grid grid(2, 2);
    CDS_Queue queue;
    CDS_Stack stack;
    CDS_Priority prio;
    RValue seven = Real(7);
    list.Add(&seven);
    grid.Set(1, 1, &seven);
    queue.Enqueue(&seven);
    stack.Push(&seven);
    prio.Add(&seven, &seven);
    const std::string before[] = {Written(list), Written(grid), Written(queue), Written(stack), Written(prio)};

    const char* refused[] = {
        "ZZ", "", "2F010000FFFFFFFF", "2F010000010000000100000010000000414243",
        "93010000FFFFFF7F", "5B020000FFFFFFFF01000000", "5B02000000400000004000000000",
        "CB000000050000000100000001000000", "CB000000010000000500000001000000", "F7010000FFFFFFFF",
        // 2^20 + 1 values (1025 x 1024 cells) that the text does not hold
        "2F01000001001000", "9301000001001000", "6700000001001000", "CB000000000000000000000001001000",
        "F701000001001000", "5B0200000104000000040000",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        map.Add(&seven, &seven);
        const std::string mapBefore = Written(map);
        EXPECT_FALSE(list.ReadFromString(text, false));
        EXPECT_FALSE(map.ReadFromString(text, false));
        EXPECT_FALSE(grid.ReadFromString(text, false));
        EXPECT_FALSE(queue.ReadFromString(text, false));
        EXPECT_FALSE(stack.ReadFromString(text, false));
        EXPECT_FALSE(prio.ReadFromString(text, false));
        const std::string after[] = {Written(list), Written(grid), Written(queue), Written(stack), Written(prio)};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
        EXPECT_EQ(Written(map), mapBefore);
    }
}

// A text that ends early reads zeros for the numbers it lacks (the bytes it has are
// kept), so it gives shorter or zero-filled contents, not an error.
TEST_F(DSTextForm, ATextThatEndsEarlyReadsZeros)
{
    struct Case {
        const char* what;
        const char* text;
        const char* written;                      // the structure's text once read
    };
    const Case lists[] = {
        {"a header cut short, no count", "2F01", "2F01000000000000"},
        {"a real without its eight bytes", "2F0100000100000000000000", "2F01000001000000000000000000000000000000"},
        {"a text without its length", "2F0100000100000001000000", "2F010000010000000100000000000000"},
        {"an int32 of two bytes", "2F01000001000000070000000500", "2F010000010000000700000005000000"},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.what);
        CDS_List list;
        RValue seven = Real(7);
        list.Add(&seven);
        ASSERT_TRUE(list.ReadFromString(c.text, false));
        EXPECT_EQ(Written(list), c.written);
    }
    const Case others[] = {
        {"stack: a real of six bytes, the second value missing", "67000000020000000000000000000000F03F",
         "6700000002000000" "0000000000000000F03F0000" "000000000000000000000000"},
        {"queue: header only", "CB000000", "CB000000000000000000000000000000"},
        {"grid: header only", "5B020000", "5B0200000000000000000000"},
        {"map: key and value without their reals", "930100000100000000000000",
         "9301000001000000" "000000000000000000000000" "000000000000000000000000"},
        {"priority: a priority of four bytes", "F7010000010000000000000000000000",
         "F701000001000000" "000000000000000000000000" "000000000000000000000000"},
    };
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Grid grid(2, 2);
    CDS_Map map;
    CDS_Priority prio;
    const std::function<std::string(const char*)> reads[] = {
        [&](const char* t) { return stack.ReadFromString(t, false) ? Written(stack) : "refused"; },
        [&](const char* t) { return queue.ReadFromString(t, false) ? Written(queue) : "refused"; },
        [&](const char* t) { return grid.ReadFromString(t, false) ? Written(grid) : "refused"; },
        [&](const char* t) { return map.ReadFromString(t, false) ? Written(map) : "refused"; },
        [&](const char* t) { return prio.ReadFromString(t, false) ? Written(prio) : "refused"; },
    };
    for (size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(others[i].what);
        EXPECT_EQ(reads[i](others[i].text), others[i].written);
    }
}

// A count the text does not hold the values for is read all the same: the missing
// values are real 0 (a real 0 is written as kind 0 and eight zero bytes).
TEST_F(DSTextForm, ACountTheTextDoesNotHoldReadsRealZeros)
{
    auto zeros = [](int n) {
        std::string z;
        for (int i = 0; i < n; ++i) z += "00000000" "0000000000000000";
        return z;
    };
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Grid grid(2, 2);
    CDS_Map map;
    CDS_Priority prio;
    RValue seven = Real(7);
    list.Add(&seven);
    stack.Push(&seven);
    const std::function<std::string(const char*)> reads[] = {
        [&](const char* t) { return list.ReadFromString(t, false) ? Written(list) : "refused"; },
        [&](const char* t) { return stack.ReadFromString(t, false) ? Written(stack) : "refused"; },
        [&](const char* t) { return queue.ReadFromString(t, false) ? Written(queue) : "refused"; },
        [&](const char* t) { return grid.ReadFromString(t, false) ? Written(grid) : "refused"; },
        [&](const char* t) { return map.ReadFromString(t, false) ? Written(map) : "refused"; },
        [&](const char* t) { return prio.ReadFromString(t, false) ? Written(prio) : "refused"; },
    };
    const struct {
        const char* what;
        int kind;                                 // index into reads
        const char* text;
        std::string written;
    } cases[] = {
        {"list of five, nothing after", 0, "2F01000005000000", "2F01000005000000" + zeros(5)},
        {"list of two, the first there", 0, "2F0100000200000000000000000000000000F03F",
         "2F0100000200000000000000000000000000F03F" + zeros(1)},
        {"stack of three", 1, "6700000003000000", "6700000003000000" + zeros(3)},
        {"queue: tail 2, head 1, three slots", 2, "CB000000020000000100000003000000",
         "CB000000020000000100000003000000" + zeros(3)},
        {"grid 2 x 3", 3, "5B0200000200000003000000", "5B0200000200000003000000" + zeros(6)},
        {"map of two pairs: the same key 0 twice keeps one", 4, "9301000002000000", "9301000001000000" + zeros(2)},
        {"priority queue of two", 5, "F701000002000000", "F701000002000000" + zeros(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reads[c.kind](c.text), c.written);
    }

    // Up to 2^20 values the text lacks are filled; past that, a count the text holds
    // (here undefined values of one kind word each) still reads whole.
    ASSERT_TRUE(list.ReadFromString("2F01000000001000", false));
    EXPECT_EQ(list.Size(), 1 << 20);
    std::string held = "2F01000001001000";
    for (int i = 0; i < (1 << 20) + 1; ++i) held += "05000000";
    ASSERT_TRUE(list.ReadFromString(held.c_str(), false));
    EXPECT_EQ(list.Size(), (1 << 20) + 1);
}

TEST_F(DSTextForm, BuiltInsWriteAndRead)
{
    Owned a = Call("ds_map_create", F_DsMapCreate, {});
    Owned b = Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_map_add", F_DsMapAdd, {a.v, Str("k").v, Real(4)});
    Owned text = Call("ds_map_write", F_DsMapWrite, {a.v});
    Call("ds_map_read", F_DsMapRead, {b.v, text.v});
    EXPECT_EQ(Call("ds_map_find_value", F_DsMapFindValue, {b.v, Str("k").v}).Real(), 4);

    // The map's legacy flag is read as a real: 0.5 is a flag like 1, and a third
    // argument that is no number is reported as a real argument would be.
    for (const double flag : {0.5, 1.0, 0.0}) {
        Owned c = Call("ds_map_create", F_DsMapCreate, {});
        Call("ds_map_read", F_DsMapRead, {c.v, text.v, Real(flag)});
        EXPECT_EQ(Call("ds_map_find_value", F_DsMapFindValue, {c.v, Str("k").v}).Real(), 4) << flag;
    }
    {
        ErrorCapture errors;
        const std::string report = errors.During([&] { Call("ds_map_read", F_DsMapRead, {b.v, text.v, Str("x").v}); });
        EXPECT_NE(report.find("ds_map_read argument 3 incorrect type (string) expecting a Number (QFGR)"),
                  std::string::npos)
            << report;
    }

    Owned s = Call("ds_stack_create", F_DsStackCreate, {});
    Owned t = Call("ds_stack_create", F_DsStackCreate, {});
    Call("ds_stack_push", F_DsStackPush, {s.v, Str("hi").v});
    Owned st = Call("ds_stack_write", F_DsStackWrite, {s.v});
    Call("ds_stack_read", F_DsStackRead, {t.v, st.v, Real(0.5)});  // 0.5 as an integer is 0: not legacy
    EXPECT_EQ(Call("ds_stack_top", F_DsStackTop, {t.v}).Text(), "hi");

    // The list's flag is any third argument above 0: 0.5 reads the legacy record.
    const char* legacyText = "2F01000001000000" "01000000" "0000000000000000" "02000000" "6869";
    const struct { double flag; const char* first; } reads[] = {{0.5, "hi"}, {1, "hi"}, {0, ""}, {-0.5, ""}};
    for (const auto& r : reads) {
        Owned l = Call("ds_list_create", F_DsListCreate, {});
        Call("ds_list_read", F_DsListRead, {l.v, Str(legacyText).v, Real(r.flag)});
        EXPECT_EQ(Call("ds_list_find_value", F_DsListFindValue, {l.v, Real(0)}).Text(), r.first) << r.flag;
    }
}

} // namespace
