// Shaped variable maps: structs whose maps read their elements from a shape shared
// with the structs made before them must hold, find, walk, delete and release their
// variables exactly as a map with elements of its own does, whatever they do after
// the shape stops describing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "support/gc_support.h"

namespace {

// One step done to a struct: add (or overwrite) a name's value, delete it, or put a
// value slot of another's in its place.
struct Op {
    enum What { kSet, kDelete, kReplace } what;
    int name;         // index into the names below
    double value;
};

constexpr int kNames = 20;

class StructShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        for (int i = 0; i < kNames; ++i)
            slots_[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("shape_name_" + std::to_string(i)).c_str());
    }
    void TearDown() override
    {
        for (RValue* v : spare_) FreeRValue(v);
        FreeEveryObject();
    }

    // A rooted struct whose map has values own slots, on root when it is given.
    QFObjectBase* Make(int values, const StructShape* root)
    {
        QFObjectBase* obj = NewStruct();
        AddGlobalObject(obj);
        obj->ReserveVars(8, values, root);
        return obj;
    }

    void Apply(QFObjectBase* obj, const std::vector<Op>& ops)
    {
        for (const Op& op : ops) {
            const int slot = slots_[op.name];
            switch (op.what) {
            case Op::kSet:
                obj->Add(slot, op.value, 0);
                break;
            case Op::kDelete:
                obj->DeleteVar(slot);
                break;
            case Op::kReplace: {
                // As a deep copy puts a fresh cell in: the old one stays with its owner.
                RValue* cell = GetRValue();
                cell->val = op.value;
                cell->kind = VALUE_REAL;
                cell->flags = 0;
                RValue* old = obj->InternalReadQFVar(slot);
                obj->m_qfvarsMap->Insert(slot, cell);
                if (old != nullptr && !obj->m_qfvarsMap->OwnsValue(old)) spare_.push_back(old);
                break;
            }
            }
        }
    }

    // What a game can see of a struct's variables: names and values in walk order,
    // each name's value found by slot, and the element layout the walk follows.
    static std::vector<std::pair<int, double>> Walk(const QFObjectBase* obj)
    {
        std::vector<std::pair<int, double>> seen;
        if (obj->m_qfvarsMap != nullptr)
            obj->m_qfvarsMap->ForEach([&](int slot, RValue* value) { seen.emplace_back(slot, value->val); });
        return seen;
    }

    void ExpectSame(const QFObjectBase* shaped, const QFObjectBase* own)
    {
        EXPECT_EQ(Walk(shaped), Walk(own));
        ASSERT_NE(shaped->m_qfvarsMap, nullptr);
        ASSERT_NE(own->m_qfvarsMap, nullptr);
        EXPECT_EQ(shaped->m_qfvarsMap->m_curSize, own->m_qfvarsMap->m_curSize);
        EXPECT_EQ(shaped->m_qfvarsMap->m_numUsed, own->m_qfvarsMap->m_numUsed);
        for (int i = 0; i < kNames; ++i) {
            const RValue* a = shaped->m_qfvarsMap->FindNearHome(slots_[i]);
            const RValue* b = own->m_qfvarsMap->FindNearHome(slots_[i]);
            ASSERT_EQ(a == nullptr, b == nullptr) << "name " << i;
            if (a != nullptr) {
                EXPECT_EQ(a->val, b->val) << "name " << i;
            }
            // A reader's hint, kept over every struct the test makes (as compiled code
            // keeps one per name), finds the very value slot the search finds.
            for (const QFObjectBase* obj : {shaped, own, shaped})
                EXPECT_EQ(obj->m_qfvarsMap->FindHinted(slots_[i], hints_[i]), obj->m_qfvarsMap->FindNearHome(slots_[i]))
                    << "name " << i;
        }
    }

    int slots_[kNames] = {};
    StructVarsMap::ShapeHint hints_[kNames];
    std::vector<RValue*> spare_;   // cells taken out of a map, released at the end
};

std::vector<Op> Sets(std::initializer_list<int> names, double base)
{
    std::vector<Op> ops;
    for (int n : names) ops.push_back({Op::kSet, n, base + n});
    return ops;
}

std::vector<Op> Then(std::vector<Op> ops, std::initializer_list<Op> more)
{
    ops.insert(ops.end(), more);
    return ops;
}

TEST_F(StructShapeTest, ShapedStructsSeeWhatStructsWithTheirOwnElementsSee)
{
    const auto twelve = Sets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 100);
    struct Case {
        const char* name;
        int values;                  // own value slots
        std::vector<Op> first;       // the struct that lays the shapes down
        std::vector<Op> second;      // a later struct of the same constructor
    };
    const Case cases[] = {
        {"the same names in the same order, grown twice", 12, twelve, Sets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 200)},
        {"fewer names", 12, twelve, Sets({0, 1, 2, 3, 4}, 200)},
        {"a name more than the first", 12, twelve, Then(Sets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 200), {{Op::kSet, 15, 7}})},
        {"another order from the fourth name", 12, twelve, Sets({0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10, 11}, 200)},
        {"overwritten in place", 12, twelve, Then(Sets({0, 1, 2, 3}, 200), {{Op::kSet, 1, -1}, {Op::kSet, 4, 5}})},
        {"a name deleted, then added again", 12, twelve,
         Then(Sets({0, 1, 2, 3, 4, 5}, 200), {{Op::kDelete, 2, 0}, {Op::kSet, 6, 1}, {Op::kSet, 2, 3}})},
        {"an absent name deleted", 12, twelve, Then(Sets({0, 1, 2}, 200), {{Op::kDelete, 9, 0}, {Op::kSet, 3, 1}})},
        {"a value slot replaced", 12, twelve, Then(Sets({0, 1, 2, 3}, 200), {{Op::kReplace, 1, 42}, {Op::kSet, 4, 1}})},
        {"more names than own slots", 4, twelve, Sets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 200)},
        {"a branch the first never took", 12, Then(twelve, {{Op::kSet, 12, 1}}),
         Then(Sets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 200), {{Op::kSet, 13, 1}, {Op::kSet, 14, 2}})},
    };
    int maker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StructShape* root = StructShape::RootFor(&cases[maker++]);
        QFObjectBase* firstShaped = Make(c.values, root);
        QFObjectBase* firstOwn = Make(c.values, nullptr);
        Apply(firstShaped, c.first);
        Apply(firstOwn, c.first);
        ExpectSame(firstShaped, firstOwn);
        QFObjectBase* shaped = Make(c.values, root);
        QFObjectBase* own = Make(c.values, nullptr);
        Apply(shaped, c.second);
        Apply(own, c.second);
        ExpectSame(shaped, own);
        // The later struct's changes leave the first one, and the shapes, as they were.
        ExpectSame(firstShaped, firstOwn);
        EXPECT_EQ(shaped->m_qfvarsMap->ValuesInPlace(), own->m_qfvarsMap->ValuesInPlace());
    }
    // Everything above is still rooted: a collection keeps each value, and the heap
    // check reads every map.
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(StructShapeTest, ShapedStructsKeepWhatTheyHoldAndReleaseItWithThem)
{
    const StructShape* root = StructShape::RootFor(this);
    QFObjectBase* held[3] = {};
    QFObjectBase* holders[3] = {};
    for (int i = 0; i < 3; ++i) {
        holders[i] = Make(3, root);
        held[i] = NewStruct();
        holders[i]->Add(slots_[0], double(i), 0);
        holders[i]->Add(slots_[1], held[i], 0);
        holders[i]->Add(slots_[2], "text", 0);
    }
    CollectAcrossGenerations();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(IsLive(held[i])) << i;
        EXPECT_EQ(holders[i]->FindValue("shape_name_2")->Kind(), uint32_t(VALUE_STRING)) << i;
    }
    // The holders go: what they held goes with them, and the shapes stay for the next.
    for (QFObjectBase* holder : holders) RemoveGlobalObject(holder);
    DoFullGC();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(IsLive(held[i])) << i;
    QFObjectBase* again = Make(3, root);
    again->Add(slots_[0], 9.0, 0);
    EXPECT_EQ(again->m_qfvarsMap->m_shape, root->Next(slots_[0]));
    EXPECT_EQ(again->FindValue("shape_name_0")->val, 9.0);
}

TEST_F(StructShapeTest, APooledStructBringsItsShapedMapToAConstructorsStructOnly)
{
    // The collector gives a constructor's structs back to the pool with their shaped
    // maps emptied on their root. A constructor's next struct takes one up again and
    // holds what it is given; any other struct gets none, so that its names never grow
    // a constructor's shapes.
    const StructShape* root = StructShape::RootFor(this);
    constexpr int kDead = 4;
    std::vector<const StructVarsMap*> maps;
    QFObjectBase* held = NewStruct();
    for (int i = 0; i < kDead; ++i) {
        QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET);
        obj->ReserveVars(8, 3, root);
        obj->Add(slots_[0], double(i), 0);
        obj->Add(slots_[1], held, 0);
        obj->Add(slots_[2], "text", 0);
        maps.push_back(obj->m_qfvarsMap);
    }
    DoFullGC();
    EXPECT_FALSE(IsLive(held));

    int keptMaps = 0;
    for (int i = 0; i < kDead; ++i) {
        SCOPED_TRACE(i);
        QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET);
        AddGlobalObject(obj);
        const StructVarsMap* brought = obj->m_qfvarsMap;
        if (brought != nullptr) {
            ++keptMaps;
            EXPECT_NE(std::find(maps.begin(), maps.end(), brought), maps.end());
            EXPECT_EQ(brought->m_shape, root);
            EXPECT_EQ(brought->m_numUsed, 0);
        }
        obj->ReserveVars(8, 3, root);
        if (brought != nullptr) {
            EXPECT_EQ(obj->m_qfvarsMap, brought);
        }
        obj->Add(slots_[3], 7.0 + i, 0);
        EXPECT_EQ(obj->m_qfvarsMap->m_shape, root->Next(slots_[3]));
        EXPECT_EQ(obj->FindValue("shape_name_3")->val, 7.0 + i);
        EXPECT_EQ(obj->FindValue("shape_name_0"), nullptr);
        EXPECT_EQ(obj->FindValue("shape_name_1"), nullptr);
        RemoveGlobalObject(obj);
    }
    EXPECT_GT(keptMaps, 0) << "the dead structs' maps are taken up again";

    DoFullGC();
    for (int i = 0; i < 2 * kDead; ++i) {
        SCOPED_TRACE(i);
        QFObjectBase* obj = NewStruct();
        AddGlobalObject(obj);
        EXPECT_TRUE(obj->m_qfvarsMap == nullptr || obj->m_qfvarsMap->m_shape == nullptr);
        obj->Add(slots_[4], 1.0, 0);
        EXPECT_EQ(obj->m_qfvarsMap->m_shape, nullptr);
        EXPECT_EQ(obj->FindValue("shape_name_4")->val, 1.0);
    }
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(StructShapeTest, APooledStructsMapServesAConstructorOfAFewMoreNames)
{
    // A sprite's struct goes back to the pool and comes out as a point's: the map it
    // brings has room for the point's eight names past the sprite's six, and the point
    // holds them all in it.
    const StructShape* sprite = StructShape::RootFor(&slots_[0]);
    const StructShape* point = StructShape::RootFor(&slots_[1]);
    constexpr int kDead = 4, kSpriteNames = 6, kPointNames = 8;
    std::vector<const StructVarsMap*> maps;
    for (int i = 0; i < kDead; ++i) {
        QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET);
        obj->ReserveVars(8, kSpriteNames, sprite);
        for (int k = 0; k < kSpriteNames; ++k) obj->Add(slots_[k], double(k), 0);
        maps.push_back(obj->m_qfvarsMap);
    }
    DoFullGC();

    int keptMaps = 0;
    for (int i = 0; i < kDead; ++i) {
        SCOPED_TRACE(i);
        QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET);
        AddGlobalObject(obj);
        const StructVarsMap* brought = obj->m_qfvarsMap;
        obj->ReserveVars(8, kPointNames, point);
        if (brought != nullptr && obj->m_qfvarsMap == brought) {
            ++keptMaps;
            EXPECT_NE(std::find(maps.begin(), maps.end(), brought), maps.end());
        }
        for (int k = 0; k < kPointNames; ++k) obj->Add(slots_[10 + k], 100.0 + k, 0);
        EXPECT_EQ(obj->m_qfvarsMap->m_shape->m_root, point);
        for (int k = 0; k < kPointNames; ++k) {
            const RValue* value = obj->FindValue(("shape_name_" + std::to_string(10 + k)).c_str());
            ASSERT_NE(value, nullptr);
            EXPECT_TRUE(obj->m_qfvarsMap->OwnsValue(value));
            EXPECT_EQ(value->val, 100.0 + k);
        }
        EXPECT_EQ(obj->FindValue("shape_name_0"), nullptr);
        RemoveGlobalObject(obj);
    }
    EXPECT_GT(keptMaps, 0) << "the sprites' maps are taken up by the points";
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(StructShapeTest, ConstructorsOfDifferentSizesTakeThePooledMapsThatHoldTheirNames)
{
    // A road's points and segments die together and come back from the pool mixed:
    // each constructor's struct, told how many names its last held, is handed one
    // whose kept map holds them, from among the pool's first few, so that its map is
    // not made again, and every struct holds its own names alone.
    struct Maker {
        const StructShape* root;
        int names;
    };
    const Maker point{StructShape::RootFor(&slots_[0]), 8}, segment{StructShape::RootFor(&slots_[1]), 14};
    const Maker* const order[] = {&point, &point, &segment};
    constexpr int kRounds = 6;
    std::vector<const StructVarsMap*> maps;
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        std::vector<const StructVarsMap*> made;
        for (int i = 0; i < kRounds; ++i) {
            for (const Maker* maker : order) {
                SCOPED_TRACE(maker->names);
                QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET, life == 0 ? 0 : maker->names);
                AddGlobalObject(obj);
                obj->ReserveVars(8, maker->names, maker->root);
                for (int k = 0; k < maker->names; ++k) obj->Add(slots_[k], double(100 * i + k), 0);
                ASSERT_EQ(obj->m_qfvarsMap->m_shape->m_root, maker->root);
                for (int k = 0; k < kNames; ++k) {
                    const RValue* value = obj->FindValue(("shape_name_" + std::to_string(k)).c_str());
                    if (k >= maker->names) {
                        EXPECT_EQ(value, nullptr) << k;
                        continue;
                    }
                    ASSERT_NE(value, nullptr) << k;
                    EXPECT_TRUE(obj->m_qfvarsMap->OwnsValue(value)) << k;
                    EXPECT_EQ(value->val, double(100 * i + k));
                }
                made.push_back(obj->m_qfvarsMap);
                RemoveGlobalObject(obj);
            }
        }
        // The first point may take a segment's map, and the last segment then finds
        // none to take: every other struct takes up a map of the structs before.
        if (life == 1) {
            int madeAgain = 0;
            for (const StructVarsMap* map : made) madeAgain += std::find(maps.begin(), maps.end(), map) == maps.end();
            EXPECT_LE(madeAgain, 1);
        }
        maps = made;
        DoFullGC();
    }
    EXPECT_EQ(GCVerifyHeap(), 0);
}

}  // namespace
