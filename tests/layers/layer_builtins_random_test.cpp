// Thousands of random layer and element built-in calls, each checked against a plain
// reference model of the room: its layers by depth, each layer's elements in order
// (new and moved elements lead their layer), elements queued for removal until the
// frame's removal pass, and the values the setters stored.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/rvalue_convert.h"
#include "layer_fixture.h"
#include "runner/game_step.h"
#include "support/output_capture.h"

namespace {

// The kind is the very number layer_get_element_type answers, so Check compares it directly. The
// defaults of queued and xscale are those of a newly made element.
struct MElement {
    int32_t id;
    int32_t kind;                                 // 1 background, 4 sprite
    bool queued = false;
    double xscale = 1.0;
};
struct MLayer {
    int32_t id;
    int32_t depth;
    std::vector<MElement> elements;               // head first
};

class LayerBuiltinsRandom : public LayerRoom {
protected:
    // Registers the built-ins only when a lookup of one of them fails, since another suite in the
    // same process may have done so already.
    static void SetUpTestSuite()
    {
        int id = -1;
        if (!Code_Function_Find("layer_get_id", &id)) CLayerManager::InitLayerFunctions();
    }
    // Run_Room and the target room are static state shared by the built-ins, so each test points
    // them at its own room again, with -1 for no target.
    void SetUp() override
    {
        LayerRoom::SetUp();
        Run_Room = m_room;
        CLayerManager::m_nTargetRoom = -1;
    }

    static QFRValue L(int32_t id) { return V(MakeRef(REF_LAYER, id)); }
    // Accepts references and plain numbers alike. A result that is not an array gives an empty
    // list, because the loop condition tests the kind first.
    static std::vector<int32_t> Ids(const RValue& array)
    {
        std::vector<int32_t> out;
        for (int i = 0; array.Kind() == VALUE_ARRAY && i < array.pArray->length; ++i) {
            const RValue& v = array.pArray->m_Array[i];
            out.push_back(v.Kind() == VALUE_REF ? RefIndex(v) : int32_t(REAL_RValue(&v)));
        }
        return out;
    }

    std::vector<MLayer> model;

    // The pointers lead into the model's vectors and hold only until the next insert or erase
    // there. When the id is not found, owner is left unset.
    MElement* FindElement(int32_t id, MLayer** owner = nullptr)
    {
        for (MLayer& l : model)
            for (MElement& e : l.elements)
                if (e.id == id) {
                    if (owner != nullptr) *owner = &l;
                    return &e;
                }
        return nullptr;
    }

    // Keeps the model sorted by rising depth; the flag settles ties. With depths 10, 20, 20, 30, a
    // new 20 goes to index 1 when beforeEquals is true and to index 3 when it is false.
    void InsertLayer(const MLayer& l, bool beforeEquals)
    {
        size_t at = 0;
        while (at < model.size() && (beforeEquals ? model[at].depth < l.depth : model[at].depth <= l.depth)) ++at;
        model.insert(model.begin() + long(at), l);
    }

    // A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure before
    // it goes on.
    void Check(int step)
    {
        std::vector<int32_t> layers;
        for (const MLayer& l : model) layers.push_back(l.id);
        ASSERT_EQ(Ids(Call("layer_get_all", {})), layers) << "step " << step;
        for (const MLayer& l : model) {
            std::vector<int32_t> elements;
            for (const MElement& e : l.elements) elements.push_back(e.id);
            ASSERT_EQ(Ids(Call("layer_get_all_elements", {L(l.id)})), elements) << "step " << step;
            ASSERT_EQ(Call("layer_get_depth", {L(l.id)}).val, double(l.depth)) << "step " << step;
            for (const MElement& e : l.elements) {
                // A queued element stays in its layer's list and keeps its kind with 65536 added,
                // so a queued sprite answers 4 + 65536 = 65540.
                ASSERT_EQ(Call("layer_get_element_type", {R(e.id)}).val, double(e.kind + (e.queued ? 65536 : 0)))
                    << "step " << step;
                ASSERT_EQ(Call("layer_get_element_layer", {R(e.id)}).val, double(l.id)) << "step " << step;
                const char* getter = e.kind == 1 ? "layer_background_get_xscale" : "layer_sprite_get_xscale";
                // A queued element is absent to the typed built-ins: its absent value is 1.
                ASSERT_EQ(Call(getter, {R(e.id)}).val, e.queued ? 1.0 : e.xscale) << "step " << step;
            }
        }
    }
};

TEST_F(LayerBuiltinsRandom, BuiltInCallsAgreeWithTheReferenceModel)
{
    // The fixed seed repeats the same run on one standard library. The distribution's algorithm is
    // left to the library, so another one may draw other steps.
    std::mt19937 random(20261213);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    std::vector<int32_t> everyElement;            // ids ever made, some long gone
    ErrorCapture errors;                          // the warnings of missing things stay off the console
    for (int step = 0; step < 3000; ++step) {
        // A branch whose condition fails hands its number on. With three layers or fewer, 1
        // reaches the creation branch and makes a sprite; 5, 6 and 7 reach the name lookup while
        // no element was ever made. An empty model forces a creation, so the later picks have a
        // layer to choose from.
        const int op = pick(10);
        if (op == 0 || model.empty()) {
            const int32_t depth = 10 * pick(6);
            const int32_t id = RefIndex(Call("layer_create", {R(depth), S("L" + std::to_string(step))}));
            InsertLayer({id, depth, {}}, false);
        } else if (op == 1 && model.size() > 3) {
            const size_t i = size_t(pick(int(model.size())));
            Call("layer_destroy", {L(model[i].id)});
            model.erase(model.begin() + long(i));
        } else if (op == 2) {
            const size_t i = size_t(pick(int(model.size())));
            const int32_t depth = 10 * pick(6);
            Call("layer_depth", {L(model[i].id), R(depth)});
            // Setting the depth a layer already has must not move it among its equals. A real
            // change puts it before its equals when the depth falls, and after them when it grows.
            if (depth != model[i].depth) {
                MLayer l = model[i];
                const bool rising = depth < l.depth;
                l.depth = depth;
                model.erase(model.begin() + long(i));
                InsertLayer(l, rising);
            }
        } else if (op <= 4) {
            MLayer& l = model[size_t(pick(int(model.size())))];
            const bool background = op == 3;
            const int32_t id = int32_t(background ? Call("layer_background_create", {L(l.id), R(0)}).val
                                                  : Call("layer_sprite_create", {L(l.id), R(0), R(0), R(0)}).val);
            l.elements.insert(l.elements.begin(), MElement{id, background ? 1 : 4});
            everyElement.push_back(id);
        } else if (op == 5 && !everyElement.empty()) {
            const int32_t id = everyElement[size_t(pick(int(everyElement.size())))];
            Call(pick(2) == 0 ? "layer_sprite_destroy" : "layer_background_destroy", {R(id)});
            // Ids of elements long gone are drawn too; for those the call must change nothing.
            // Queuing an element twice equals queuing it once.
            if (MElement* e = FindElement(id)) e->queued = true;
        } else if (op == 6 && !everyElement.empty()) {
            const int32_t id = everyElement[size_t(pick(int(everyElement.size())))];
            MLayer& target = model[size_t(pick(int(model.size())))];
            Call("layer_element_move", {R(id), L(target.id)});
            MLayer* owner = nullptr;
            if (MElement* e = FindElement(id, &owner); e != nullptr && owner != &target) {
                // Copied before the erase, since e points into the vector being changed. The
                // queued flag travels with the copy, and a move to the element's own layer is
                // skipped because it keeps its place.
                const MElement moved = *e;
                owner->elements.erase(owner->elements.begin() + (e - owner->elements.data()));
                target.elements.insert(target.elements.begin(), moved);
            }
        } else if (op == 7 && !everyElement.empty()) {
            const int32_t id = everyElement[size_t(pick(int(everyElement.size())))];
            // Quarters from 0 to 24.75 are exact in binary, so the getter can be compared for
            // equality.
            const double value = pick(100) / 4.0;
            const bool spriteSetter = pick(2) == 0;
            Call(spriteSetter ? "layer_sprite_xscale" : "layer_background_xscale", {R(id), R(value)});
            // Only the setter of the element's own kind, and not once it is queued.
            MElement* e = FindElement(id);
            if (e != nullptr && !e->queued && (e->kind == 4) == spriteSetter) e->xscale = value;
        } else if (op == 8) {
            ProcessLayerElementDeletedList();
            for (MLayer& l : model)
                l.elements.erase(std::remove_if(l.elements.begin(), l.elements.end(), [](const MElement& e) { return e.queued; }),
                                 l.elements.end());
        } else {
            // A lookup by name finds the layer nearest the head.
            const MLayer& l = model[size_t(pick(int(model.size())))];
            // Names carry the step number and are therefore unique, so the lookup must return this
            // very layer.
            ASSERT_EQ(RefIndex(Call("layer_get_id", {V(Call("layer_get_name", {L(l.id)}))})), l.id);
        }
        Check(step);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
