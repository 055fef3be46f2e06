// The collector sees what data structures hold: structs and arrays stored in every kind
// of structure survive collections (stepwise and full, with the heap checked), and
// die once the structure is cleared or destroyed. Run again under TW_GC_STRESS and
// TW_GC_VERIFY (suite.cmake).
#include <functional>
#include <vector>

#include "core/gc.h"
#include "core/rvalue_array.h"
#include "ds_support.h"

namespace {

using DSCollector = DSTest;

QFObjectBase* Tagged(int n)
{
    QFObjectBase* obj = NewStruct();
    obj->Add("n", double(n), 0);
    return obj;
}

double TagOf(const RValue& v)
{
    if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr) return -1;
    const RValue* n = v.pObj->FindValue("n");
    return n != nullptr ? n->val : -1;
}

struct Kind {
    const char* name;
    std::function<void(int, QFObjectBase*)> store;     // stores the struct under its number
    std::function<double(int)> read;                   // the number of the struct read back
    std::function<void()> drop;                        // clears or destroys the structure
};

TEST_F(DSCollector, StoredStructsLiveAsLongAsTheirStructure)
{
    CDS_List list;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority prio;
    CDS_Grid grid(8, 8);
    const Kind kinds[] = {
        {"list", [&](int, QFObjectBase* o) { RValue v = ObjectValue(o); list.Add(&v); },
         [&](int i) { return TagOf(*list.GetValue(i)); }, [&] { list.Clear(); }},
        {"map", [&](int i, QFObjectBase* o) { RValue k = Real(i), v = ObjectValue(o); map.Add(&k, &v); },
         [&](int i) { RValue k = Real(i); return TagOf(map.Find(&k)->v); }, [&] { map.Clear(); }},
        {"stack", [&](int, QFObjectBase* o) { RValue v = ObjectValue(o); stack.Push(&v); },
         [&](int i) { return TagOf(stack.m_pItems[i]); }, [&] { stack.Clear(); }},
        {"queue", [&](int, QFObjectBase* o) { RValue v = ObjectValue(o); queue.Enqueue(&v); },
         [&](int i) { return TagOf(queue.m_pItems[i]); }, [&] { queue.Clear(); }},
        {"priority", [&](int i, QFObjectBase* o) { RValue v = ObjectValue(o), p = Real(i); prio.Add(&v, &p); },
         [&](int i) { return TagOf(prio.m_pValues[i]); }, [&] { prio.Clear(); }},
        {"grid", [&](int i, QFObjectBase* o) { RValue v = ObjectValue(o); grid.Set(i % 8, i / 8, &v); },
         [&](int i) { return TagOf(*grid.Cell(i % 8, i / 8)); }, [&] { grid.SetSize(8, 8); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<QFObjectBase*> stored;
        for (int i = 0; i < 40; ++i) {
            QFObjectBase* obj = Tagged(i);
            stored.push_back(obj);
            kind.store(i, obj);
            if (i % 10 == 0) CollectOnce();
        }
        CollectAcrossGenerations();
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(IsLive(stored[size_t(i)])) << i;
            EXPECT_EQ(kind.read(i), i);
        }
        kind.drop();
        CollectAcrossGenerations();
        for (QFObjectBase* obj : stored) EXPECT_FALSE(IsLive(obj));
    }
}

TEST_F(DSCollector, CopiesAndReadTextsKeepTheirValuesAlive)
{
    // a copied list has its own proxy; destroying the source leaves the copy's structs alive
    Owned a = Call("ds_list_create", F_DsListCreate, {});
    Owned b = Call("ds_list_create", F_DsListCreate, {});
    QFObjectBase* obj = Tagged(7);
    Call("ds_list_add", F_DsListAdd, {a.v, ObjectValue(obj)});
    Call("ds_list_copy", F_DsListCopy, {b.v, a.v});
    Call("ds_list_destroy", F_DsListDestroy, {a.v});
    CollectAcrossGenerations();
    ASSERT_TRUE(IsLive(obj));
    EXPECT_EQ(TagOf(*thelists.Get(RefIndex(b.v))->GetValue(0)), 7);

    // arrays read from a text form are kept by the structure that read them
    CDS_List source;
    Owned array;
    MakeArrayValue(&array.v, nullptr);
    Owned s = Str("inside");
    SET_RValue(&array.v, &s.v, nullptr, 0);
    source.Add(&array.v);
    char* text = source.WriteToString();
    CDS_Grid grid(1, 1);
    CDS_List read;
    ASSERT_TRUE(read.ReadFromString(text, false));
    MemoryManager::Free(text);
    FREE_RValue(&array.v);
    source.Clear();
    CollectAcrossGenerations();
    const RValue* back = read.GetValue(0);
    ASSERT_EQ(back->Kind(), VALUE_ARRAY);
    ASSERT_TRUE(IsLive(back->pArray->m_pOwner));
    EXPECT_EQ(RValueText(back->pArray->m_Array[0]), std::string("inside"));
}

} // namespace
