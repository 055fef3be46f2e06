// Random object graphs against the collector. Each run makes structs, arrays
// and weak references, links and unlinks them through the paths that run the
// write barrier, and interleaves collection steps of every budget, so that
// collections span steps and stores land while marking. The test keeps its own
// model of the graph and touches only what the model still reaches. At the end
// a complete collection must leave exactly the objects a plain walk of the
// real heap reaches from the global struct, the model's objects among them with
// the references the test made, and weak references to dead structs cleared.
// Relies on gc_support.h for the root and the shut-down. Instances, method
// values and dispose methods are not generated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "support/gc_support.h"

namespace {

constexpr int kFields = 6;      // variables a struct may use
constexpr int kMaxElements = 16;// elements an array may grow to
constexpr int kGlobal = 0;      // the model id of g_pGlobal

struct FuzzCase {
    uint32_t seed;
    int operations;
    bool gcThread;   // free through the collector thread, as the runner does
};

void PrintTo(const FuzzCase& c, std::ostream* os)
{
    *os << "seed " << c.seed << ", " << c.operations << " operations" << (c.gcThread ? ", collector thread" : "");
}

const FuzzCase kCases[] = {
    {1, 3000, false},
    {7, 3000, false},
    {2024, 3000, true},
    {90210, 4000, true},
};

// ---------------------------------------------------------------- the model

enum class NodeKind { Struct, Array, Weak };

struct Node {
    QFObjectBase* obj;
    NodeKind kind;
    std::vector<int> refs;   // struct: one per field; array: one per element; -1 holds no object
    int target = -1;         // weak reference: its target's id, -1 once the target died
    bool alive = true;
};

// ---------------------------------------------------------------- real heap helpers

// A value referring to the array that holder owns, without a reference of its own.
RValue ArrayView(QFObjectBase* holder)
{
    RValue v;
    v.pArray = static_cast<GCArrayThing*>(holder)->m_Array;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

// The object a value keeps alive, as the walk and the model see it.
QFObjectBase* TargetOf(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR: return v.pObj;
    case VALUE_ARRAY: return v.pArray != nullptr ? v.pArray->m_pOwner : nullptr;
    default: return nullptr;
    }
}

bool InSlotTable(QFObjectBase* obj)
{
    return obj->m_slot >= 0 && obj->m_slot < g_slotObjects.m_capacity && g_slotObjects.m_slots[obj->m_slot] == obj;
}

// What a tracing collector must keep: everything reached from the global struct
// through prototypes, variables, array elements, method values, the container's
// set and weak-reference lists; a weak reference's target is not followed.
// Objects reached but no longer in the slot table are returned in freed and not
// walked further.
std::unordered_set<QFObjectBase*> ReachableFromGlobal(std::vector<QFObjectBase*>& freed)
{
    std::unordered_set<QFObjectBase*> seen;
    std::vector<QFObjectBase*> stack;
    auto push = [&](QFObjectBase* obj) {
        if (obj != nullptr && seen.insert(obj).second) stack.push_back(obj);
    };
    push(g_pGlobal);
    while (!stack.empty()) {
        QFObjectBase* obj = stack.back();
        stack.pop_back();
        if (!InSlotTable(obj)) {
            freed.push_back(obj);
            continue;
        }
        push(obj->m_pPrototype);
        if (obj->m_qfvarsMap != nullptr) obj->m_qfvarsMap->ForEach([&](int, RValue* v) { push(TargetOf(*v)); });
        for (uint32_t i = 0; i < obj->m_numWeakRefs; ++i) push(obj->m_pWeakRefs[i]);
        if (obj->m_kind == OBJECT_KIND_ARRAY) {
            const RefDynamicArrayOfRValue* array = static_cast<GCArrayThing*>(obj)->m_Array;
            for (int i = 0; array != nullptr && i < array->length; ++i) push(TargetOf(array->m_Array[i]));
        } else if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
            auto* method = static_cast<CScriptRef*>(obj);
            push(TargetOf(method->m_tag));
            push(TargetOf(method->m_boundThis));
            push(method->m_pStaticObject);
        } else if (auto* container = dynamic_cast<GCObjectContainer*>(obj)) {
            const auto* set = container->m_pObjects;
            for (int32_t i = 0; i < set->m_curSize; ++i)
                if (set->m_elements[i].hash != 0) push(set->m_elements[i].k);
        }
    }
    for (QFObjectBase* obj : freed) seen.erase(obj);
    return seen;
}

// ---------------------------------------------------------------- the fuzzer

class GCFuzzTest : public ::testing::TestWithParam<FuzzCase> {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        for (int i = 0; i < kFields; ++i) {
            const std::string name = "fuzz_field" + std::to_string(i);
            fields_[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name.c_str());
        }
        refSlot_ = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "ref");
        nodes_.push_back(Node{g_pGlobal, NodeKind::Struct, std::vector<int>(kFields, -1)});
        ids_[g_pGlobal] = kGlobal;
        if (GetParam().gcThread) StartGCThread();
    }
    void TearDown() override
    {
        g_GC_opt_targetframeexectime = 100;
        EndGCThread();
        FreeEveryObject();
    }

    int Random(int n) { return int(rng_() % uint32_t(n)); }

    std::vector<int> Alive(bool structs, bool arrays, bool weaks) const
    {
        std::vector<int> out;
        for (int id = 0; id < int(nodes_.size()); ++id) {
            const Node& n = nodes_[size_t(id)];
            if (!n.alive) continue;
            if ((n.kind == NodeKind::Struct && structs) || (n.kind == NodeKind::Array && arrays) ||
                (n.kind == NodeKind::Weak && weaks))
                out.push_back(id);
        }
        return out;
    }

    int Pick(const std::vector<int>& ids) { return ids[size_t(Random(int(ids.size())))]; }

    // A new object joins the model; its address must not belong to a live one.
    int Adopt(QFObjectBase* obj, NodeKind kind)
    {
        auto [it, fresh] = ids_.emplace(obj, int(nodes_.size()));
        EXPECT_TRUE(fresh) << "a new object reuses the address of live object " << it->second;
        nodes_.push_back(Node{obj, kind, kind == NodeKind::Struct ? std::vector<int>(kFields, -1) : std::vector<int>{}});
        return int(nodes_.size()) - 1;
    }

    // A place to store into: a struct's field or an array's element (at most
    // one past its end). Empty places are preferred three times in four, so
    // that stores grow the graph as often as they cut it.
    std::pair<int, int> PickPlace(bool structsOnly = false)
    {
        const std::vector<int> owners = Alive(true, !structsOnly, false);
        const bool preferEmpty = Random(4) != 0;
        std::pair<int, int> place;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int owner = Pick(owners);
            const Node& n = nodes_[size_t(owner)];
            const int places = n.kind == NodeKind::Struct ? kFields : std::min(int(n.refs.size()) + 1, kMaxElements);
            place = {owner, Random(places)};
            if (!preferEmpty || place.second >= int(n.refs.size()) || n.refs[size_t(place.second)] < 0) break;
        }
        return place;
    }

    // Stores value into the place through one of the paths that run the barrier.
    void Store(int owner, int index, RValue& value, int child)
    {
        Node& n = nodes_[size_t(owner)];
        if (n.kind == NodeKind::Array) {
            RValue view = ArrayView(n.obj);
            SET_RValue_Array(&view, &value, nullptr, index);
            if (index == int(n.refs.size())) n.refs.push_back(-1);
        } else {
            const int slot = fields_[index];
            switch (Random(3)) {
            case 0:
                n.obj->Add(slot, value, 0);
                break;
            case 1:
                PushContextStack(n.obj);
                COPY_RValue(n.obj->InternalGetQFVarRefL(slot), &value);
                PopContextStack();
                break;
            default:
                if (value.Kind() == VALUE_OBJECT)
                    n.obj->Add(slot, value.pObj, 0);
                else
                    n.obj->Add(slot, value, 0);
                break;
            }
        }
        n.refs[size_t(index)] = child;
    }

    void StoreNode(int owner, int index, int child)
    {
        const Node& c = nodes_[size_t(child)];
        RValue v = c.kind == NodeKind::Array ? ArrayView(c.obj) : ObjectValue(c.obj);
        Store(owner, index, v, child);
    }

    // ---- operations

    void NewStruct()
    {
        auto [owner, index] = PickPlace();
        QFObjectBase* obj = QFObjectBase::Alloc(unsigned(Random(4)), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        StoreNode(owner, index, Adopt(obj, NodeKind::Struct));
    }

    void NewArray()
    {
        auto [owner, index] = PickPlace();
        RValue array;
        SetUndefined(&array);
        MakeArrayValue(&array, nodes_[size_t(owner)].obj);
        const int id = Adopt(array.pArray->m_pOwner, NodeKind::Array);
        Store(owner, index, array, id);
        FREE_RValue(&array);
    }

    void Link()
    {
        auto [owner, index] = PickPlace();
        StoreNode(owner, index, Pick(Alive(true, true, true)));
    }

    void Drop()
    {
        std::vector<std::pair<int, int>> held;
        for (int id : Alive(true, true, false))
            for (int i = 0; i < int(nodes_[size_t(id)].refs.size()); ++i)
                if (nodes_[size_t(id)].refs[size_t(i)] >= 0) held.emplace_back(id, i);
        if (held.empty()) return;
        auto [owner, index] = held[size_t(Random(int(held.size())))];
        RValue v;
        if (Random(4) == 0)
            SetReal(&v, Random(100));
        else
            SetUndefined(&v);
        Store(owner, index, v, -1);
    }

    void NewWeakRef()
    {
        const int target = Pick(Alive(true, false, false));
        auto [owner, index] = PickPlace(true);
        auto* ref = new CWeakRef();
        ref->SetReference(nodes_[size_t(target)].obj);
        nodes_[size_t(target)].obj->AddWeakReference(ref);
        const int id = Adopt(ref, NodeKind::Weak);
        nodes_[size_t(id)].target = target;
        StoreNode(owner, index, id);
    }

    void Retarget()
    {
        std::vector<int> weaks = Alive(false, false, true);
        if (weaks.empty()) return;
        Node& w = nodes_[size_t(Pick(weaks))];
        const int target = Pick(Alive(true, false, false));
        if (target == w.target) return;   // registering twice is an assertion
        auto* ref = static_cast<CWeakRef*>(w.obj);
        ref->SetReference(nodes_[size_t(target)].obj);
        nodes_[size_t(target)].obj->AddWeakReference(ref);
        w.target = target;
    }

    void AddToContainer()
    {
        const int id = Pick(Alive(true, true, false));
        if (id == kGlobal) return;
        AddGlobalObject(nodes_[size_t(id)].obj);
        globals_.insert(id);
    }

    void RemoveFromContainer()
    {
        if (globals_.empty()) return;
        auto it = globals_.begin();
        std::advance(it, Random(int(globals_.size())));
        RemoveGlobalObject(nodes_[size_t(*it)].obj);
        globals_.erase(it);
    }

    void Step()
    {
        static const int kBudgets[] = {0, 1, 10, 100};
        g_GC_opt_targetframeexectime = kBudgets[Random(4)];
        DoGenerationalGC(-1);
    }

    // Marks dead what the model no longer reaches: from the global struct and
    // the container's set, then weak references whose target lives.
    void Prune()
    {
        std::vector<char> reached(nodes_.size(), 0);
        std::vector<int> stack{kGlobal};
        stack.insert(stack.end(), globals_.begin(), globals_.end());
        for (int id : stack) reached[size_t(id)] = 1;
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            for (int r : nodes_[size_t(id)].refs)
                if (r >= 0 && !reached[size_t(r)]) {
                    reached[size_t(r)] = 1;
                    stack.push_back(r);
                }
        }
        for (Node& n : nodes_)
            if (n.alive && n.kind == NodeKind::Weak && n.target >= 0 && reached[size_t(n.target)])
                reached[size_t(&n - nodes_.data())] = 1;
        for (size_t id = 0; id < nodes_.size(); ++id) {
            Node& n = nodes_[id];
            if (!n.alive || reached[id]) continue;
            n.alive = false;
            n.refs.clear();
            ids_.erase(n.obj);
        }
        for (Node& n : nodes_)
            if (n.kind == NodeKind::Weak && n.target >= 0 && !nodes_[size_t(n.target)].alive) n.target = -1;
    }

    // Every object the model holds is still where the slot table says, and
    // weak references to live structs still point at them.
    void CheckLiveObjectsHeld(int op)
    {
        for (const Node& n : nodes_) {
            if (!n.alive) continue;
            ASSERT_TRUE(InSlotTable(n.obj)) << "object " << (&n - nodes_.data()) << " freed before op " << op;
            if (n.kind != NodeKind::Weak || n.target < 0) continue;
            ASSERT_EQ(static_cast<CWeakRef*>(n.obj)->m_pTarget, nodes_[size_t(n.target)].obj) << "before op " << op;
        }
    }

    // The references the test made are the ones the heap holds.
    void CheckModelAgainstHeap(const std::unordered_set<QFObjectBase*>& reachable)
    {
        for (size_t id = 0; id < nodes_.size(); ++id) {
            const Node& n = nodes_[id];
            if (!n.alive) continue;
            SCOPED_TRACE("object " + std::to_string(id));
            ASSERT_TRUE(reachable.count(n.obj)) << "the model reaches an object the heap walk does not";
            auto expected = [&](int r) { return r >= 0 ? nodes_[size_t(r)].obj : nullptr; };
            if (n.kind == NodeKind::Struct) {
                for (int f = 0; f < kFields; ++f) {
                    const RValue* v = n.obj->InternalReadQFVar(fields_[f]);
                    EXPECT_EQ(v != nullptr ? TargetOf(*v) : nullptr, expected(n.refs[size_t(f)])) << "field " << f;
                }
            } else if (n.kind == NodeKind::Array) {
                const RefDynamicArrayOfRValue* array = static_cast<GCArrayThing*>(n.obj)->m_Array;
                ASSERT_EQ(array->length, int(n.refs.size()));
                for (int i = 0; i < array->length; ++i)
                    EXPECT_EQ(TargetOf(array->m_Array[i]), expected(n.refs[size_t(i)])) << "element " << i;
            } else {
                auto* ref = static_cast<CWeakRef*>(n.obj);
                const RValue* read = ref->InternalGetQFVarRef(refSlot_);
                ASSERT_NE(read, nullptr);
                if (n.target >= 0) {
                    EXPECT_EQ(ref->m_pTarget, nodes_[size_t(n.target)].obj);
                    EXPECT_EQ(read->Kind(), uint32_t(VALUE_OBJECT));
                    EXPECT_EQ(read->pObj, nodes_[size_t(n.target)].obj);
                } else {
                    EXPECT_EQ(ref->m_pTarget, nullptr) << "weak reference to a collected struct";
                    EXPECT_EQ(read->Kind(), uint32_t(VALUE_UNDEFINED));
                }
            }
        }
    }

    std::mt19937 rng_{GetParam().seed};
    std::vector<Node> nodes_;
    std::unordered_map<QFObjectBase*, int> ids_;   // live objects only
    std::set<int> globals_;                        // ids registered with AddGlobalObject
    int fields_[kFields] = {};
    int refSlot_ = -1;
};

TEST_P(GCFuzzTest, CompleteCollectionKeepsExactlyWhatIsReachable)
{
    const FuzzCase& c = GetParam();
    for (int op = 0; op < c.operations; ++op) {
        // Drops grow likelier with the heap, which holds it near two hundred objects.
        const int r = Random(95 + int(ids_.size()) / 8);
        if (r < 16) NewStruct();
        else if (r < 26) NewArray();
        else if (r < 50) Link();
        else if (r < 55) NewWeakRef();
        else if (r < 58) Retarget();
        else if (r < 61) AddToContainer();
        else if (r < 63) RemoveFromContainer();
        else if (r < 90) Step();
        else if (r < 93) DoGenerationalGC(Random(5));
        else Drop();
        Prune();
        if (op % 64 == 0) {
            CheckLiveObjectsHeld(op);
            if (HasFatalFailure()) return;
        }
    }

    DoGenerationalGC(4);

    std::vector<QFObjectBase*> freed;
    const std::unordered_set<QFObjectBase*> reachable = ReachableFromGlobal(freed);
    EXPECT_TRUE(freed.empty()) << freed.size() << " reachable objects were freed";
    std::unordered_set<QFObjectBase*> survivors;
    for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i)
        if (g_slotObjects.m_slots[i] != nullptr) survivors.insert(g_slotObjects.m_slots[i]);
    int garbage = 0;
    for (QFObjectBase* obj : survivors)
        if (!reachable.count(obj) && ++garbage <= 5)
            ADD_FAILURE() << "unreachable survivor: kind " << obj->m_kind << ", generation " << obj->m_gcgen
                          << ", slot " << obj->m_slot;
    EXPECT_EQ(garbage, 0);
    EXPECT_EQ(survivors.size(), reachable.size());

    CheckModelAgainstHeap(reachable);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

INSTANTIATE_TEST_SUITE_P(GCSeeds, GCFuzzTest, ::testing::ValuesIn(kCases));

}  // namespace
