// Thousands of random layer and element operations, each checked against a plain
// reference model of the order of the room's layers and of each layer's elements.
//
// The model states the order rules declaratively on vectors: UI layers first, then
// room layers, each group by ascending depth, new layers after their equals; on room
// layers active instances first, then other elements, then deactivated instances.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "layer_fixture.h"

namespace {

// The id is the one the layer manager gave the element, so the model never has to predict ids. The
// instance is the live object, not a copy.
struct MEl {
    int32_t id;
    CInstance* instance;                          // null for a sprite element
};
struct MLayer {
    int32_t id;
    int32_t depth;
    int32_t kind;
    // A dynamic layer goes away when the removal of an element empties it, and only dynamic layers
    // merge on a depth change.
    bool dynamic;
    // Head first, in the same order as the element list of the real layer.
    std::vector<MEl> els;
};

// Reads the flag from the live instance, so the answer changes as soon as the test flips it. The
// model keeps no activation state of its own.
bool Deactivated(const MEl& e) { return e.instance != nullptr && (e.instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0; }
bool ActiveInstance(const MEl& e) { return e.instance != nullptr && !Deactivated(e); }

// Index 0 is the head of the room's list. The methods only edit vectors and never call the layer
// manager, so a mistake there cannot leak into the expected order.
class Model {
public:
    std::vector<MLayer> layers;

    size_t IndexOf(int32_t id) const
    {
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].id == id) return i;
        // SIZE_MAX means not found. Callers index with the result at once, so they must pass an id
        // that the model holds.
        return SIZE_MAX;
    }

    void InsertLayer(const MLayer& l)
    {
        // Ends up one past the last layer that must stand before the new one. With UI 200, UI 300,
        // room -10 and room 5, a room layer of depth 0 gets index 3 and a UI layer of depth 300
        // gets index 2.
        size_t at = 0;
        if (l.kind == LAYER_TYPE_ROOM) {
            // After every UI layer and every room layer not deeper.
            for (size_t i = 0; i < layers.size(); ++i)
                if (layers[i].kind != LAYER_TYPE_ROOM || layers[i].depth <= l.depth) at = i + 1;
        } else {
            for (size_t i = 0; i < layers.size(); ++i)
                if (layers[i].kind != LAYER_TYPE_ROOM && layers[i].depth <= l.depth) at = i + 1;
        }
        layers.insert(layers.begin() + long(at), l);
    }

    // A non-instance element on a room layer goes after the active instances.
    static void AddElement(MLayer& l, const MEl& e, bool append)
    {
        // Layers of the UI kinds keep plain insertion order. A caller passes append for a
        // deactivated instance, which belongs at the end of a room layer too.
        if (append || l.kind != LAYER_TYPE_ROOM) {
            l.els.push_back(e);
        } else if (e.instance != nullptr) {
            l.els.insert(l.els.begin(), e);
        } else {
            // Stops at the first element that is not an active instance, so the newest sprite
            // leads the other sprites: A1, A2, S1, D1 becomes A1, A2, new, S1, D1.
            size_t at = 0;
            while (at < l.els.size() && ActiveInstance(l.els[at])) ++at;
            l.els.insert(l.els.begin() + long(at), e);
        }
    }

    // The id must be in the model and name a room layer, because the new place is searched among
    // the room layers only. When a merge happens this id disappears and the target layer keeps its
    // own.
    void ChangeDepth(int32_t id, int32_t depth, bool merge)
    {
        const size_t from = IndexOf(id);
        // A copy, since the entry is erased below and then put back elsewhere or dropped.
        MLayer l = layers[from];
        // An unchanged depth keeps the layer's place among its equals; going on would move it
        // behind them.
        if (l.depth == depth) return;
        const bool decreased = depth < l.depth;
        // Candidates of a merge: dynamic layers of the same kind at exactly that depth;
        // the one met first walking from the layer's place towards the new one.
        if (merge && l.dynamic) {
            long target = -1;
            for (size_t i = 0; i < layers.size(); ++i) {
                if (i == from || layers[i].kind != l.kind || !layers[i].dynamic || layers[i].depth != depth) continue;
                // Going down, later matches overwrite earlier ones, so the last one before the
                // layer wins. Going up, the first match after it is kept. Both are the match
                // nearest to the layer.
                if (decreased && i < from) target = long(i);                       // the nearest before
                if (!decreased && i > from && target < 0) target = long(i);       // the nearest after
            }
            if (target >= 0) {
                // Merge before erasing: the erase shifts later indices, and target would name
                // another layer when it lies after from.
                Merge(l, layers[size_t(target)]);
                layers.erase(layers.begin() + long(from));
                return;
            }
        }
        layers.erase(layers.begin() + long(from));
        l.depth = depth;
        // Room layers only: they stand together after the UI layers.
        size_t uiCount = 0;
        while (uiCount < layers.size() && layers[uiCount].kind != LAYER_TYPE_ROOM) ++uiCount;
        size_t at;
        if (decreased) {
            // Before every room layer at that depth or deeper.
            at = layers.size();
            // Walks back and keeps the lowest match, so a layer coming down lands ahead of its
            // equals. With rooms 0, 10, 10, 25, moving 25 to 10 gives index 1.
            for (size_t i = layers.size(); i-- > uiCount;)
                if (layers[i].depth >= depth) at = i;
        } else {
            // After every room layer not deeper.
            at = uiCount;
            // A layer going up lands behind its equals. With rooms 0, 10, 10, 25, moving 0 to 10
            // leaves 10, 10, 25 and gives index 2.
            for (size_t i = uiCount; i < layers.size(); ++i)
                if (layers[i].depth <= depth) at = i + 1;
        }
        layers.insert(layers.begin() + long(at), l);
    }

    // Splits both lists into active instances, other elements and deactivated instances, then
    // joins them group by group with the moved elements first. From A1, S1, D1 into A2, S2, D2
    // gives A1, A2, S1, S2, D1, D2. The split takes leading runs, so both lists must already be in
    // that group order.
    static void Merge(const MLayer& from, MLayer& into)
    {
        std::vector<MEl> a, m, d;
        size_t i = 0;
        for (; i < from.els.size() && ActiveInstance(from.els[i]); ++i) a.push_back(from.els[i]);
        for (; i < from.els.size() && !Deactivated(from.els[i]); ++i) m.push_back(from.els[i]);
        for (; i < from.els.size(); ++i) d.push_back(from.els[i]);
        std::vector<MEl> tActive, tMiddle, tDeact;
        size_t j = 0;
        for (; j < into.els.size() && ActiveInstance(into.els[j]); ++j) tActive.push_back(into.els[j]);
        for (; j < into.els.size() && !Deactivated(into.els[j]); ++j) tMiddle.push_back(into.els[j]);
        for (; j < into.els.size(); ++j) tDeact.push_back(into.els[j]);
        std::vector<MEl> out;
        for (auto* part : {&a, &tActive, &m, &tMiddle, &d, &tDeact}) out.insert(out.end(), part->begin(), part->end());
        into.els = out;
    }

    // The layer holding the element, and its place.
    bool Find(int32_t elementId, size_t* layer, size_t* at) const
    {
        for (size_t i = 0; i < layers.size(); ++i)
            for (size_t k = 0; k < layers[i].els.size(); ++k)
                if (layers[i].els[k].id == elementId) {
                    *layer = i;
                    *at = k;
                    return true;
                }
        return false;
    }
};

class LayerModelTest : public LayerRoom {
protected:
    // Walks the real lists and the model side by side, and also asks the id lookups, which could
    // disagree with the lists. An ASSERT here only leaves this method, so the caller has to test
    // for a fatal failure itself.
    void Check(const Model& model, const std::string& step)
    {
        ASSERT_EQ(m_room->m_Layers.m_Count, int32_t(model.layers.size())) << step;
        CLayer* l = m_room->m_Layers.m_pFirst;
        for (const MLayer& ml : model.layers) {
            ASSERT_NE(l, nullptr) << step;
            ASSERT_EQ(l->m_id, ml.id) << step;
            ASSERT_EQ(l->m_depth, ml.depth) << step << " layer " << ml.id;
            ASSERT_EQ(l->m_dynamic, ml.dynamic) << step << " layer " << ml.id;
            ASSERT_EQ(CLayerManager::GetLayerFromID(m_room, ml.id), l) << step;
            ASSERT_EQ(l->m_elements.m_Count, int32_t(ml.els.size())) << step << " layer " << ml.id;
            CLayerElementBase* e = l->m_elements.m_pFirst;
            for (const MEl& me : ml.els) {
                ASSERT_NE(e, nullptr) << step;
                ASSERT_EQ(e->m_id, me.id) << step << " layer " << ml.id;
                ASSERT_EQ(e->m_pLayer, l) << step;
                CLayer* found = nullptr;
                ASSERT_EQ(CLayerManager::GetElementFromID(m_room, me.id, &found), e) << step;
                ASSERT_EQ(found, l) << step;
                if (me.instance != nullptr) {
                    ASSERT_EQ(me.instance->m_nLayerID, ml.id) << step;
                    ASSERT_NE(me.instance->m_Instflags & INSTFLAG_ON_LAYER, 0u) << step;
                    ASSERT_EQ(CLayerManager::GetLayerIDForInstance(m_room, me.instance->i_id), ml.id) << step;
                }
                e = e->m_pNext;
            }
            // The chain must end where the model ends; the count compared above is a stored number
            // and would not show an extra link.
            ASSERT_EQ(e, nullptr) << step;
            ASSERT_FALSE(ElementsHaveLoop(&l->m_elements)) << step;
            l = l->m_pNext;
        }
        ASSERT_EQ(l, nullptr) << step;
    }
};

TEST_F(LayerModelTest, RandomOperationsKeepTheOrderOfTheReferenceModel)
{
    Model model;
    // The fixed seed repeats the same operations on each run, so a step number in a failure
    // message can be reached again.
    std::mt19937 rng(20261212);
    // Gives 0 to n - 1. n must not be 0, which is why the cases below leave early when they have
    // nothing to choose from.
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // 0 and 10 stand twice to make equal depths, and with them ties and merges, more frequent.
    const int32_t depths[] = {-100, -10, 0, 0, 5, 10, 10, 25, 40, 100, 500};
    const auto depth = [&] { return depths[pick(int(std::size(depths)))]; };
    std::vector<CInstance*> placed;               // instances on a layer
    std::vector<CInstance*> loose;                // instances on none
    for (int i = 0; i < 24; ++i) loose.push_back(MakeInstance(float(depth())));

    int merges = 0, moves = 0;
    // Stops at the first fatal failure in Check, as the model and the room no longer agree after
    // it.
    for (int step = 0; step < 6000 && !HasFatalFailure(); ++step) {
        std::string what;
        switch (pick(10)) {
        case 0: {   // a named room or UI layer
            const int32_t kind = pick(4) == 0 ? (pick(2) ? LAYER_TYPE_UI : LAYER_TYPE_UI_FLEX) : LAYER_TYPE_ROOM;
            const int32_t d = depth();
            CLayer* l = CLayerManager::AddLayer(m_room, d, "named", kind);
            // The real layer is made first because the model needs its id.
            model.InsertLayer({l->m_id, d, kind, false, {}});
            what = "add layer";
            break;
        }
        case 1: {   // a sprite element at a depth, on a dynamic layer or an existing one
            const int32_t d = depth();
            const bool dynamic = pick(2) == 0;
            CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
            // Where the model expects it: the first layer of that depth met from the head
            // before any deeper layer.
            long target = -1;
            // A deeper layer at the head ends the search even if it is a UI layer. With UI 500
            // ahead of a dynamic room layer at 0, a sprite for depth 0 finds no target. Instance
            // placement below differs: it passes over UI layers.
            for (size_t i = 0; i < model.layers.size() && model.layers[i].depth <= d; ++i)
                if (model.layers[i].depth == d && (!dynamic || model.layers[i].dynamic)) {
                    target = long(i);
                    break;
                }
            const int32_t id = CLayerManager::AddNewElementAtDepth(m_room, d, s, false, dynamic);
            if (target < 0 && !dynamic) {
                ASSERT_EQ(id, -1);
                // The element was not placed, so it still belongs to the test and goes back to the
                // pool.
                CLayerManager::m_SpriteElementPool.ReturnToPool(s);
                break;
            }
            if (target < 0) {
                model.InsertLayer({s->m_pLayer->m_id, d, LAYER_TYPE_ROOM, true, {}});
                // The index is looked up after the insertion, which decides where the new layer
                // stands.
                target = long(model.IndexOf(s->m_pLayer->m_id));
            }
            Model::AddElement(model.layers[size_t(target)], {id, nullptr}, false);
            what = "add sprite";
            break;
        }
        case 2: {   // remove a sprite element, dropping an emptied dynamic layer
            std::vector<int32_t> ids;
            for (const MLayer& l : model.layers)
                for (const MEl& e : l.els)
                    if (e.instance == nullptr) ids.push_back(e.id);
            if (ids.empty()) break;
            const int32_t id = ids[size_t(pick(int(ids.size())))];
            size_t li, at;
            ASSERT_TRUE(model.Find(id, &li, &at));
            CLayerManager::RemoveElement(m_room, id, true, false, false);
            model.layers[li].els.erase(model.layers[li].els.begin() + long(at));
            if (model.layers[li].dynamic && model.layers[li].els.empty())
                model.layers.erase(model.layers.begin() + long(li));
            EXPECT_EQ(CLayerManager::GetElementFromID(m_room, id), nullptr);
            what = "remove sprite";
            break;
        }
        case 3: {   // change a room layer's depth, merging dynamic layers
            std::vector<size_t> rooms;
            for (size_t i = 0; i < model.layers.size(); ++i)
                if (model.layers[i].kind == LAYER_TYPE_ROOM) rooms.push_back(i);
            if (rooms.empty()) break;
            const MLayer& l = model.layers[rooms[size_t(pick(int(rooms.size())))]];
            // Copied out now, because ChangeDepth edits the vector that l refers into.
            const int32_t id = l.id, d = depth();
            const bool merge = pick(2) == 0;
            const size_t before = model.layers.size();
            model.ChangeDepth(id, d, merge);
            CLayerManager::ChangeLayerDepth(m_room, id, d, merge);
            // A depth change shortens the model only by merging, so the comparison adds 1 for a
            // merge and 0 otherwise.
            merges += model.layers.size() < before;
            // Instances of a merged layer follow it.
            for (const MLayer& ml : model.layers) {
                for (const MEl& e : ml.els) {
                    if (e.instance != nullptr) {
                        ASSERT_EQ(e.instance->m_nLayerID, ml.id);
                    }
                }
            }
            what = "change depth";
            break;
        }
        case 4:
        case 5: {   // place a loose instance by its depth
            if (loose.empty()) break;
            const size_t k = size_t(pick(int(loose.size())));
            CInstance* inst = loose[k];
            inst->i_depth = float(depth()) + (pick(3) == 0 ? 0.5f : 0.0f);
            // The cast drops the fraction towards zero: 10.5 belongs to layer 10, but -10 plus 0.5
            // is -9.5 and belongs to layer -9.
            const int32_t d = int32_t(inst->i_depth);
            long target = -1;
            for (size_t i = 0; i < model.layers.size(); ++i)
                if (model.layers[i].kind == LAYER_TYPE_ROOM && model.layers[i].dynamic && model.layers[i].depth == d) {
                    target = long(i);
                    break;
                }
            CLayerManager::AddInstance(m_room, inst);
            if (target < 0) {
                model.InsertLayer({inst->m_nLayerID, d, LAYER_TYPE_ROOM, true, {}});
                target = long(model.IndexOf(inst->m_nLayerID));
            }
            CLayerElementBase* e = m_room->m_InstanceElementLookup.Find(inst->i_id) != nullptr
                                       ? *m_room->m_InstanceElementLookup.Find(inst->i_id)
                                       : nullptr;
            ASSERT_NE(e, nullptr);
            Model::AddElement(model.layers[size_t(target)], {e->m_id, inst},
                              (inst->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0);
            loose.erase(loose.begin() + long(k));
            placed.push_back(inst);
            what = "add instance";
            break;
        }
        case 6: {   // change a placed instance's depth
            if (placed.empty()) break;
            CInstance* inst = placed[size_t(pick(int(placed.size())))];
            size_t li, at;
            ASSERT_TRUE(model.Find(m_room->m_InstanceElementLookup.Find(inst->i_id)[0]->m_id, &li, &at));
            // Half the changes are near, -15 to 14, and half are wide, -100 to 99, measured from
            // the layer's depth. This feeds both branches below.
            const float newDepth = float(model.layers[li].depth + (pick(2) ? pick(30) - 15 : pick(200) - 100));
            inst->i_depth = newDepth;
            const int32_t d = int32_t(newDepth);
            MLayer& from = model.layers[li];
            if (from.depth != d) {
                // An instance alone on its dynamic layer takes the layer along when the change is
                // under 20, merging if it can. Otherwise the instance leaves and is placed anew.
                if (std::fabs(newDepth - float(from.depth)) < 20.0f && from.dynamic && from.els.size() == 1) {
                    model.ChangeDepth(from.id, d, true);
                    ++moves;
                } else {
                    const MEl el = from.els[at];
                    from.els.erase(from.els.begin() + long(at));
                    // After this erase, from and li must not be used again.
                    if (from.dynamic && from.els.empty()) model.layers.erase(model.layers.begin() + long(li));
                    long target = -1;
                    for (size_t i = 0; i < model.layers.size(); ++i)
                        if (model.layers[i].kind == LAYER_TYPE_ROOM && model.layers[i].dynamic &&
                            model.layers[i].depth == d) {
                            target = long(i);
                            break;
                        }
                    CLayerManager::ChangeInstanceDepth(m_room, inst);
                    if (target < 0) {
                        model.InsertLayer({inst->m_nLayerID, d, LAYER_TYPE_ROOM, true, {}});
                        target = long(model.IndexOf(inst->m_nLayerID));
                    }
                    // Read after the call, since placing the instance anew may give its element
                    // another id.
                    const int32_t newId = (*m_room->m_InstanceElementLookup.Find(inst->i_id))->m_id;
                    Model::AddElement(model.layers[size_t(target)], {newId, el.instance},
                                      (inst->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0);
                    what = "instance depth (re-placed)";
                    // Leaves the switch, so the call below does not run a second time for this
                    // instance.
                    break;
                }
            }
            CLayerManager::ChangeInstanceDepth(m_room, inst);
            what = "instance depth";
            break;
        }
        case 7: {   // activate or deactivate a placed instance
            if (placed.empty()) break;
            CInstance* inst = placed[size_t(pick(int(placed.size())))];
            // Both flags flip together: the model's groups go by the first, its append choice by
            // the second. This comes before the model and the manager react, as the model reads
            // the new state from the instance.
            inst->m_Instflags ^= INSTFLAG_DEACTIVATED | INSTFLAG_IN_DEACTIVE_LIST;
            size_t li, at;
            ASSERT_TRUE(model.Find(m_room->m_InstanceElementLookup.Find(inst->i_id)[0]->m_id, &li, &at));
            MLayer& l = model.layers[li];
            if (l.kind == LAYER_TYPE_ROOM) {
                const MEl el = l.els[at];
                l.els.erase(l.els.begin() + long(at));
                // The flag is already flipped, so this tests the new state: newly deactivated goes
                // to the end, newly active to the front.
                if (Deactivated(el)) l.els.push_back(el);
                else l.els.insert(l.els.begin(), el);
            }
            CLayerManager::UpdateInstanceActivation(m_room, inst);
            what = "activation";
            break;
        }
        case 8: {   // take an instance off its layer
            if (placed.empty()) break;
            const size_t k = size_t(pick(int(placed.size())));
            CInstance* inst = placed[k];
            size_t li, at;
            // The element id is read while the instance is still on its layer, before
            // RemoveInstance.
            ASSERT_TRUE(model.Find(m_room->m_InstanceElementLookup.Find(inst->i_id)[0]->m_id, &li, &at));
            model.layers[li].els.erase(model.layers[li].els.begin() + long(at));
            if (model.layers[li].dynamic && model.layers[li].els.empty())
                model.layers.erase(model.layers.begin() + long(li));
            CLayerManager::RemoveInstance(m_room, inst);
            EXPECT_EQ(inst->m_nLayerID, -1);
            EXPECT_EQ(inst->m_Instflags & INSTFLAG_ON_LAYER, 0u);
            placed.erase(placed.begin() + long(k));
            loose.push_back(inst);
            what = "remove instance";
            break;
        }
        case 9: {   // remove a layer that holds no instance
            std::vector<int32_t> ids;
            // Empty layers qualify as well. Removing a layer with an instance would leave that
            // instance in placed with no model layer holding it, and a later Find would fail.
            for (const MLayer& l : model.layers)
                if (std::none_of(l.els.begin(), l.els.end(), [](const MEl& e) { return e.instance != nullptr; }))
                    ids.push_back(l.id);
            if (ids.empty()) break;
            const int32_t id = ids[size_t(pick(int(ids.size())))];
            CLayerManager::RemoveLayer(m_room, id);
            model.layers.erase(model.layers.begin() + long(model.IndexOf(id)));
            what = "remove layer";
            break;
        }
        }
        // Runs after steps that changed nothing too; those show empty brackets in the message.
        Check(model, "step " + std::to_string(step) + " (" + what + ")");
    }
    // The run must have exercised the interesting paths.
    EXPECT_GT(merges, 10);
    // Counts layers moved by their single instance, merged ones included. After an early stop both
    // counts may be too low, so the first failure is the one to read.
    EXPECT_GT(moves, 10);
}

}  // namespace
