// Lists, stacks, queues and priority queues: growth, the queue's compaction, list
// search with the data-structure precision, sorts against Python's sorted(), marks,
// set/insert/replace/delete bounds and the priority queue's tie rules.
#include <algorithm>
#include <vector>

#include "ds_support.h"

namespace {

#include "data/ds_vectors.inc"

using DSContainers = DSTest;

std::vector<double> Reals(const CDS_List& list)
{
    std::vector<double> out;
    for (int i = 0; i < list.Size(); ++i) out.push_back(list.GetValue(i)->val);
    return out;
}

TEST_F(DSContainers, ListGrowthAndPositions)
{
    CDS_List list;
    RValue v = Real(1);
    for (int i = 0; i < 17; ++i) list.Add(&v);
    EXPECT_EQ(list.m_capacity, 32);
    while (list.m_capacity < 144) list.Add(&v);
    while (list.Size() < list.m_capacity) list.Add(&v);
    list.Add(&v);
    EXPECT_EQ(list.m_capacity, 162);

    CDS_List l;
    RValue a = Real(10), b = Real(20);
    l.Insert(0, &a);                              // index count appends
    l.Insert(2, &b);                              // count + 1: nothing
    l.Insert(-1, &b);
    EXPECT_EQ(Reals(l), std::vector<double>({10}));
    l.Set(5, &b);
    EXPECT_EQ(Reals(l), std::vector<double>({10, 0, 0, 0, 0, 20}));
    l.Delete(6);                                  // index count: nothing
    l.Delete(0);
    EXPECT_EQ(Reals(l), std::vector<double>({0, 0, 0, 0, 20}));
    EXPECT_NE(errors_.During([&] { l.Set(-1, &a); }).find("DS_LIST index is negative (-1)"), std::string::npos);
    EXPECT_NE(errors_.During([&] { l.Replace(5, &a); }).find("ds_list_replace :: Trying to access an out-of-bounds index [| 5]"),
              std::string::npos);
    EXPECT_EQ(l.Size(), 5);
    // an item of the list itself may be added while the list grows
    CDS_List self;
    Owned s = Str("x");
    self.Add(&s.v);
    for (int i = 0; i < 40; ++i) self.Add(self.GetValue(0));
    EXPECT_EQ(RValueText(*self.GetValue(40)), std::string("x"));
}

TEST_F(DSContainers, ListFindAndSort)
{
    CDS_List list;
    RValue r03 = Real(0.3), two = Real(2), sum = Real(0.1 + 0.2), i2 = Int32(2);
    list.Add(&r03);
    list.Add(&two);
    EXPECT_EQ(list.Find(&sum), 0);
    EXPECT_EQ(list.Find(&i2), 1);
    EXPECT_EQ(list.Find(Str("2").p()), 1);
    RValue absent = Real(7);
    EXPECT_EQ(list.Find(&absent), -1);

    CDS_List sorted;
    for (double d : kSortInput) {
        RValue v = Real(d);
        sorted.Add(&v);
    }
    sorted.Sort(true);
    EXPECT_EQ(Reals(sorted), std::vector<double>(std::begin(kSortAscending), std::end(kSortAscending)));
    sorted.Sort(false);
    EXPECT_EQ(Reals(sorted), std::vector<double>(std::rbegin(kSortAscending), std::rend(kSortAscending)));
    // a shuffle keeps the items
    sorted.Shuffle();
    std::vector<double> after = Reals(sorted);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, std::vector<double>(std::begin(kSortAscending), std::end(kSortAscending)));
}

TEST_F(DSContainers, ListBuiltInsAndMarks)
{
    Owned l = Call("ds_list_create", F_DsListCreate, {});
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_list_add", F_DsListAdd, {l.v, Real(1), Real(2), Real(3), Real(4)});
    EXPECT_EQ(Call("ds_list_size", F_DsListSize, {l.v}).Real(), 4);
    Call("ds_list_add", F_DsListAdd, {l.v});
    EXPECT_EQ(Call("ds_list_size", F_DsListSize, {l.v}).Real(), 4);
    EXPECT_EQ(Call("ds_list_find_value", F_DsListFindValue, {l.v, Real(-1)})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_value", F_DsListFindValue, {l.v, Real(4)})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_set_post", F_DsListSetPost, {l.v, Real(0), Real(9)}).Real(), 1);
    EXPECT_EQ(Call("ds_list_set_pre", F_DsListSetPre, {l.v, Real(0), Real(8)}).Real(), 8);
    // the list's warning for a negative position, and no change
    OutputCapture::Clear();
    Call("ds_list_set", F_DsListSet, {l.v, Real(-1), Real(5)});
    EXPECT_NE(OutputCapture::Text().find("LIST 0 index is negative (-1)"), std::string::npos);
    Call("ds_list_set", F_DsListSet, {l.v, Real(4), Real(5)});
    EXPECT_EQ(Call("ds_list_size", F_DsListSize, {l.v}).Real(), 5);
    // marks: outside the list -1; both marks may be set; values come back unmarked
    EXPECT_EQ(Call("ds_list_mark_as_map", F_DsListMarkAsMap, {l.v, Real(9)}).Real(), -1);
    Call("ds_list_set", F_DsListSet, {l.v, Real(1), m.v});
    Call("ds_list_mark_as_list", F_DsListMarkAsList, {l.v, Real(1)});
    Owned marked = Call("ds_list_mark_as_map", F_DsListMarkAsMap, {l.v, Real(1)});
    EXPECT_EQ(marked->kind, VALUE_REF);
    EXPECT_EQ(Call("ds_list_is_map", F_DsListIsMap, {l.v, Real(1)}).Real(), 1);
    EXPECT_EQ(Call("ds_list_is_list", F_DsListIsList, {l.v, Real(1)}).Real(), 1);
    EXPECT_EQ(Call("ds_list_is_list", F_DsListIsList, {l.v, Real(7)})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_find_value", F_DsListFindValue, {l.v, Real(1)})->kind, VALUE_REF);
    // a clear destroys the map the item names and keeps the capacity
    const int capacity = thelists.Get(0)->m_capacity;
    Call("ds_list_clear", F_DsListClear, {l.v});
    EXPECT_EQ(themaps.Get(RefIndex(m.v)), nullptr);
    EXPECT_EQ(thelists.Get(0)->m_capacity, capacity);
    EXPECT_EQ(thelists.Get(0)->Size(), 0);
}

TEST_F(DSContainers, StackAndQueue)
{
    Owned s = Call("ds_stack_create", F_DsStackCreate, {});
    Call("ds_stack_push", F_DsStackPush, {s.v, Real(1), Real(2), Real(3)});
    EXPECT_EQ(Call("ds_stack_top", F_DsStackTop, {s.v}).Real(), 3);
    for (double expected : {3.0, 2.0, 1.0}) EXPECT_EQ(Call("ds_stack_pop", F_DsStackPop, {s.v}).Real(), expected);
    EXPECT_EQ(Call("ds_stack_pop", F_DsStackPop, {s.v})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_stack_top", F_DsStackTop, {s.v})->Kind(), VALUE_UNDEFINED);
    CDS_Stack stack;
    RValue one = Real(1);
    for (int i = 0; i < 17; ++i) stack.Push(&one);
    EXPECT_EQ(stack.m_capacity, 32);

    Owned q = Call("ds_queue_create", F_DsQueueCreate, {});
    Call("ds_queue_enqueue", F_DsQueueEnqueue, {q.v, Real(1), Real(2), Real(3)});
    EXPECT_EQ(Call("ds_queue_head", F_DsQueueHead, {q.v}).Real(), 1);
    EXPECT_EQ(Call("ds_queue_tail", F_DsQueueTail, {q.v}).Real(), 3);
    EXPECT_EQ(Call("ds_queue_dequeue", F_DsQueueDequeue, {q.v}).Real(), 1);
    EXPECT_EQ(Call("ds_queue_size", F_DsQueueSize, {q.v}).Real(), 2);

    // 40 in, 20 out: no compaction yet; the 21st moves the 19 left to the front
    CDS_Queue queue;
    for (int i = 1; i <= 40; ++i) {
        RValue v = Real(i);
        queue.Enqueue(&v);
    }
    for (int i = 0; i < 20; ++i) queue.Dequeue();
    EXPECT_EQ(queue.m_head, 20);
    EXPECT_EQ(queue.Dequeue()->val, 21);
    EXPECT_EQ(queue.m_head, 0);
    EXPECT_EQ(queue.m_tail, 19);
    EXPECT_EQ(queue.Head()->val, 22);
    EXPECT_EQ(queue.Tail()->val, 40);
    // a popped string is owned by the result alone
    Owned text = Str("held once");
    Call("ds_stack_push", F_DsStackPush, {s.v, text.v});
    const int refs = text->pRefString->m_refCount;
    {
        Owned popped = Call("ds_stack_pop", F_DsStackPop, {s.v});
        EXPECT_EQ(text->pRefString->m_refCount, refs);
    }
    EXPECT_EQ(text->pRefString->m_refCount, refs - 1);
}

// A cleared queue keeps its array with its slots undefined, so the slots past the tail
// after the next enqueue are written as undefined records, not as real 0. The texts
// were made with Python's struct: '<iiii' 203, tail, head 0, 16 slots, then '<id' 0, 7
// and 15 times '<i' 5 (a fresh queue: 15 times '<id' 0, 0.0).
// Taking from or looking into an empty structure gives undefined, and raises nothing.
TEST_F(DSContainers, EmptyStructuresGiveUndefined)
{
    Owned s = Call("ds_stack_create", F_DsStackCreate, {});
    Owned q = Call("ds_queue_create", F_DsQueueCreate, {});
    Owned p = Call("ds_priority_create", F_DsPriorityCreate, {});
    using Builtin = decltype(&F_DsQueueHead);
    const struct {
        const char* name;
        Builtin f;
        const RValue* handle;
    } cases[] = {
        {"ds_stack_pop", F_DsStackPop, &s.v},           {"ds_stack_top", F_DsStackTop, &s.v},
        {"ds_queue_dequeue", F_DsQueueDequeue, &q.v},   {"ds_queue_head", F_DsQueueHead, &q.v},
        {"ds_queue_tail", F_DsQueueTail, &q.v},         {"ds_priority_find_min", F_DsPriorityFindMin, &p.v},
        {"ds_priority_find_max", F_DsPriorityFindMax, &p.v},
    };
    for (const auto& c : cases) {
        const std::string report = errors_.During([&] { EXPECT_EQ(Call(c.name, c.f, {*c.handle})->Kind(), VALUE_UNDEFINED) << c.name; });
        EXPECT_EQ(report, "") << c.name;
    }
    // A queue emptied by taking from it is empty again.
    Call("ds_queue_enqueue", F_DsQueueEnqueue, {q.v, Real(1)});
    EXPECT_EQ(Call("ds_queue_dequeue", F_DsQueueDequeue, {q.v}).Real(), 1);
    EXPECT_EQ(Call("ds_queue_dequeue", F_DsQueueDequeue, {q.v})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_queue_head", F_DsQueueHead, {q.v})->Kind(), VALUE_UNDEFINED);
}

TEST_F(DSContainers, ClearedQueueReusesItsUndefinedSlots)
{
    const std::string undefinedSlots = [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "05000000";
        return s;
    }();
    const std::string zeroSlots = [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "000000000000000000000000";
        return s;
    }();
    const std::string head = "CB000000010000000000000010000000000000000000000000001C40";
    const struct {
        const char* name;
        int before;                                // values enqueued and cleared first
        std::string text;
    } cases[] = {
        {"fresh queue", 0, head + zeroSlots},
        {"cleared after three", 3, head + undefinedSlots},
        {"cleared after forty", 40, head + undefinedSlots},
    };
    for (const auto& c : cases) {
        Owned q = Call("ds_queue_create", F_DsQueueCreate, {});
        for (int i = 0; i < c.before; ++i) Call("ds_queue_enqueue", F_DsQueueEnqueue, {q.v, Real(i + 1)});
        if (c.before > 0) Call("ds_queue_clear", F_DsQueueClear, {q.v});
        EXPECT_EQ(Call("ds_queue_size", F_DsQueueSize, {q.v}).Real(), 0) << c.name;
        Call("ds_queue_enqueue", F_DsQueueEnqueue, {q.v, Real(7)});
        EXPECT_EQ(Call("ds_queue_write", F_DsQueueWrite, {q.v}).Text(), c.text) << c.name;
        EXPECT_EQ(Call("ds_queue_dequeue", F_DsQueueDequeue, {q.v}).Real(), 7) << c.name;
        Call("ds_queue_destroy", F_DsQueueDestroy, {q.v});
    }
}

TEST_F(DSContainers, PriorityTiesAndDeletion)
{
    CDS_Priority p;
    Owned a = Str("a"), b = Str("b"), c = Str("c");
    RValue five = Real(5), one = Real(1), oneish = Real(1.000000001);
    p.Add(&a.v, &five);
    p.Add(&b.v, &one);
    p.Add(&c.v, &oneish);                          // ties with 1 at the default precision
    EXPECT_EQ(RValueText(*p.FindMin()), std::string("b"));
    Owned out;
    p.DeleteMin(&out.v);
    EXPECT_EQ(out.Text(), "b");
    EXPECT_EQ(RValueText(p.m_pValues[0]), std::string("a"));
    EXPECT_EQ(RValueText(p.m_pValues[1]), std::string("c"));
    EXPECT_EQ(RValueText(*p.FindMin()), std::string("c"));
    CDS_Priority q;
    q.Add(&a.v, &five);
    q.Add(&b.v, &five);
    EXPECT_EQ(RValueText(*q.FindMax()), std::string("a"));
    q.Change(Str("zz").p(), &one);                 // absent: nothing
    q.Delete(Str("zz").p());
    EXPECT_EQ(q.Size(), 2);
    q.Delete(&b.v);                               // the last entry itself
    EXPECT_EQ(q.Size(), 1);
    EXPECT_EQ(RValueText(q.m_pValues[0]), std::string("a"));
    CDS_Priority empty;
    Owned zero = Str("x");
    empty.DeleteMax(&zero.v);
    EXPECT_EQ(zero->kind, VALUE_REAL);
    EXPECT_EQ(zero.Real(), 0);
    Owned pq = Call("ds_priority_create", F_DsPriorityCreate, {});
    EXPECT_EQ(Call("ds_priority_find_min", F_DsPriorityFindMin, {pq.v})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_priority_find_priority", F_DsPriorityFindPriority, {pq.v, Real(3)})->Kind(), VALUE_UNDEFINED);
    Call("ds_priority_add", F_DsPriorityAdd, {pq.v, Real(3), Real(30)});
    EXPECT_EQ(Call("ds_priority_find_priority", F_DsPriorityFindPriority, {pq.v, Real(3)}).Real(), 30);
}

} // namespace
