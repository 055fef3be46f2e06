// The built-ins of whole layers: finding, creating and destroying layers, their
// visibility, offsets, speeds, scripts and shader, instances on a layer, moving
// elements between layers, the room the layer built-ins act on and the forced depth.
//
// A layer of kind 2 or 4 made by a UI layer (through UILayerHooks) has its UI layer's
// offsets and is laid out again when it turns visible.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/growing_array.h"
#include "core/instance.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/transforms.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_builtins.h"
#include "layers/tilemap.h"
#include "layers/ui_layer_hooks.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

using Room = CRoom*;

// The room given here need not be Run_Room, which is why F_LayerAddInstance has one path for the
// current room and one for others. It can also be null, and LayerOf tests for that before it looks
// for a layer.
Room LayerTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

// Whether a built-in that warns of a missing layer also warns when there is no room.
enum class NoRoom { kSilent, kWarn };

// The layer of argument 0 after the preset and the count test; null (with `missing`
// warned when given) when there is none.
CLayer* LayerOf(const char* name, RValue& result, double preset, int argc, RValue* args, int expected,
                const char* missing = nullptr, const char* countMessage = nullptr, NoRoom noRoom = NoRoom::kSilent)
{
    // The preset is stored before anything can fail, so every early return leaves a defined
    // result. Callers overwrite it only once they hold a layer: layer_exists presets 0 and writes
    // 1 when the pointer is not null.
    SetResultReal(result, preset);
    if (!LayerArgCount(name, argc, expected, countMessage)) return nullptr;
    Room room = LayerTargetRoom();
    if (room == nullptr) {
        if (missing != nullptr && noRoom == NoRoom::kWarn) QFWarning("%s", missing);
        return nullptr;
    }
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr && missing != nullptr) QFWarning("%s", missing);
    return layer;
}

void SetArrayOfLayers(RValue& result, const std::vector<int32_t>& ids)
{
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Filling runs from the last index down, so the first store already reaches the array's full
    // length. Three ids are stored at 2, 1 and 0, and the order the script sees is still that of
    // the vector.
    for (size_t i = ids.size(); i-- > 0;) {
        RValue ref = MakeRef(REF_LAYER, ids[i]);
        SET_RValue_Array(&result, &ref, nullptr, int(i));
    }
}

void SetArrayOfReals(RValue& result, const std::vector<int32_t>& values)
{
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // An empty list makes no store that could fix the length, so it is set to 0 by hand and the
    // script gets an array with no entries.
    if (values.empty()) {
        result.pArray->length = 0;
        return;
    }
    for (size_t i = values.size(); i-- > 0;) {
        RValue v;
        SetReal(&v, double(values[i]));
        SET_RValue_Array(&result, &v, nullptr, int(i));
    }
}

// Null covers two cases: an element of another kind, and an instance element with no live
// instance, such as those F_LayerAddInstance records for a room that is not current. The walks
// below skip both in the same way.
CInstance* InstanceOfElement(CLayerElementBase* e)
{
    return e->m_type == eLayerElementType_Instance ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
}

// Either flag is enough. Such an instance can still be linked into its layer, so
// F_LayerGetAllElements has to ask before it lists the element.
bool MarkedForDeletion(const CInstance* i) { return (i->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED)) != 0; }

void AddChangedDepth(CInstance* instance)
{
    CInstanceChangeDepth& changes = g_InstanceChangeDepth;
    // The search keeps an instance from being listed twice, so two depth changes in a row leave
    // one entry. The price is a walk over the list for each instance added.
    for (int32_t i = 0; i < changes.m_Count; ++i)
        if (changes.m_pArray[i] == instance) return;
    AppendToArray(changes.m_pArray, changes.m_Count, changes.m_Capacity, instance);
}

bool RunnableScript(const RValue& value)
{
    // An object value is runnable only as a script reference. Anything else is read as a number,
    // where 0 and up name a script and a negative such as -1 means none. The copy is needed
    // because QFGetInt32 takes a pointer to a non-const value.
    if (value.Kind() == VALUE_OBJECT) return value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    RValue copy = value;
    return QFGetInt32(&copy, 0) >= 0;
}

void EnsureScriptInstance()
{
    // One instance, kept in the manager, serves the begin and end scripts of all layers. It is
    // created on first need, and later calls find the pointer set and do nothing.
    if (CLayerManager::m_pScriptInstance == nullptr)
        CLayerManager::m_pScriptInstance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
}

}  // namespace

// ---------------------------------------------------------------- finding layers

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Starting from a layer reference of -1 means that a missing room, a wrong count and an
    // unknown name all answer with a reference, never a plain number.
    SetResultRef(result, REF_LAYER, -1);
    Room room = LayerTargetRoom();
    // The room is tested before the count, so without a room even a wrong number of arguments
    // passes silently.
    if (room == nullptr) return;
    if (!LayerArgCount("layer_get_id", argc, 1, "layer_get_id() - takes a single argument")) return;
    CLayer* layer = CLayerManager::GetLayerFromName(room, QFGetString(args, 0));
    if (layer != nullptr) SetResultRef(result, REF_LAYER, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerArgCount("layer_get_id_at_depth", argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    std::vector<int32_t> ids;
    if (Room room = LayerTargetRoom()) {
        const int32_t depth = QFGetInt32(args, 0);
        // The whole list is walked because several layers can share a depth; their ids keep the
        // list's order. Dynamic layers are left out, as they are in F_LayerGetAll.
        for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
            if (l->m_depth == depth && !l->m_dynamic) ids.push_back(l->m_id);
    }
    // No match is answered with one layer reference of -1 and not with an empty array, so a script
    // must look at the first entry and not at the length.
    if (ids.empty()) ids.push_back(-1);
    SetArrayOfLayers(result, ids);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_get_depth", result, -1.0, argc, args, 1,
                            "layer_get_depth() - layer not found in current room\n", nullptr, NoRoom::kWarn);
    if (layer != nullptr) SetResultReal(result, layer->m_depth);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerOf("layer_exists", result, 0.0, argc, args, 1) != nullptr) SetResultReal(result, 1.0);
}

void F_LayerGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The same -1 stands for no argument and for no such layer. Neither is reported, and arguments
    // after the first are ignored.
    SetResultReal(result, -1.0);
    if (argc < 1) return;                         // nothing to read
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (layer != nullptr) SetResultReal(result, layer->m_type);
}

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_get_all", argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    Room room = LayerTargetRoom();
    if (room == nullptr) return;
    std::vector<int32_t> ids;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (!l->m_dynamic) ids.push_back(l->m_id);
    SetArrayOfLayers(result, ids);
    // SetArrayOfLayers stores nothing for an empty list and, unlike SetArrayOfReals, does not set
    // the length, so that is done here.
    if (ids.empty()) result.pArray->length = 0;
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_get_all_elements", result, -1.0, argc, args, 1,
                            "layer_get_all_elements() - can't find specified layer\n",
                            "layer_get_all_elements() - takes one argument");
    if (layer == nullptr) return;
    std::vector<int32_t> ids;
    // The layer's own element count caps the list, and a negative count is taken as 0. Only ids
    // that were kept count towards the cap; skipped instances do not use it up.
    const size_t capacity = size_t(std::max(layer->m_elements.m_Count, 0));
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr && ids.size() < capacity; e = e->m_pNext) {
        if (e->m_type == eLayerElementType_Tilemap) TilemapElementCells(static_cast<CLayerTilemapElement*>(e));
        if (CInstance* i = InstanceOfElement(e); i != nullptr && MarkedForDeletion(i)) continue;
        ids.push_back(e->m_id);
    }
    // Element ids go out as plain reals, while the lists of layers above hold references.
    SetArrayOfReals(result, ids);
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_get_name", result, -1.0, argc, args, 1,
                            "layer_get_name() - can't find specified layer\n",
                            "layer_get_name() - takes a layer name or ID");
    if (layer != nullptr) SetTextResult(result, layer->m_pName);
}

// ---------------------------------------------------------------- creating and destroying

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_LAYER, -1);
    if (argc < 1) {
        QFErrorC("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = QFGetInt32(args, 0);
    const char* name = argc > 1 ? QFGetString(args, 1) : nullptr;
    Room room = LayerTargetRoom();
    // The new id is one above the larger of the counter and the watermark: with 12 and 40 it
    // becomes 41. It therefore lies above both, and the counter moves on so that the next call
    // without a room gets 42.
    if (room == nullptr) {
        // The layer would join no room and never go back to its pool: only its id is taken.
        CLayerManager::m_CurrentLayerID =
            std::max(CLayerManager::m_CurrentLayerID, CLayerManager::m_LayerIDWatermark) + 1;
        SetResultRef(result, REF_LAYER, CLayerManager::m_CurrentLayerID);
        return;
    }
    CLayer* layer = CLayerManager::AddLayer(room, depth, name, LAYER_TYPE_ROOM);
    // The longer text must be tested first, because "gui_gui_layer" also contains "gui_layer" and
    // would otherwise always be taken for the second kind. The text may stand anywhere in the
    // name, and case matters.
    if (name != nullptr) {
        // After the insertion: the layer keeps a room layer's place.
        if (std::strstr(name, "gui_gui_layer") != nullptr) layer->m_type = LAYER_TYPE_UI_FLEX;
        else if (std::strstr(name, "gui_layer") != nullptr) layer->m_type = LAYER_TYPE_UI;
    } else {
        // Sixteen bytes are exactly enough: six for "_layer", one for the underscore, up to eight
        // hex digits and the closing null. Id 31 gives "_layer_1f". The name is built from the id,
        // so it can only be given once AddLayer has returned the layer.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s_%x", "_layer", unsigned(layer->m_id));
        CLayerManager::RenameLayer(layer, buffer);
    }
    SetResultRef(result, REF_LAYER, layer->m_id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_destroy", result, -1.0, argc, args, 1,
                            "layer_destroy() - layer not found in current room\n", nullptr, NoRoom::kWarn);
    // The result stays -1 after a successful removal too, so a script cannot tell from it whether
    // a layer was destroyed. The layer pointer must not be used after this call.
    if (layer != nullptr) CLayerManager::RemoveLayer(LayerTargetRoom(), layer->m_id, false);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_destroy_instances", result, -1.0, argc, args, 1,
                            "layer_destroy_instances() - can't find specified layer\n",
                            "layer_destroy_instances() - takes one argument");
    if (layer == nullptr) return;
    Room room = LayerTargetRoom();
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
        // The next element is fetched before the removal, because a removed element can no longer
        // be relied on to lead to its neighbour.
        CLayerElementBase* next = e->m_pNext;
        if (e->m_type == eLayerElementType_Instance) {
            // Removal goes by what the room finds under the id and not by the list pointer, so an
            // element the room no longer knows is passed over.
            CLayerElementBase* found = CLayerManager::GetElementFromID(room, e->m_id);
            if (found != nullptr) CLayerManager::RemoveElement(room, found->m_pLayer, found, true, true);
        }
        e = next;
    }
}

// ---------------------------------------------------------------- instances on a layer

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_add_instance", argc, 2)) return;
    Room room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        QFErrorC("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = QFGetInt32(args, 1);
    if (room == Run_Room) {
        // Negative ids skip the search and end in the same error as an id that is not found.
        CInstance* instance = id >= 0 ? CInstance::Find(id) : nullptr;
        if (instance == nullptr) {
            QFErrorC("layer_add_instance() - could not find specified instance");
            return;
        }
        // An instance belongs to one layer at a time, so it has to leave its present layer before
        // it joins the new one.
        if ((instance->m_Instflags & INSTFLAG_ON_LAYER) != 0) {
            CLayer* current = CLayerManager::GetLayerFromID(room, instance->m_nLayerID);
            if (current != nullptr) {
                CLayerManager::RemoveInstanceFromLayer(room, current, instance);
            } else {
                // The instance is flagged as being on a layer the room cannot find. There is no
                // list to unlink it from, so its layer id and layer flags are cleared by hand
                // before it is added again.
                instance->m_nLayerID = -1;
                instance->m_Instflags &= ~CLayerManager::kInstanceLayerFlags;
            }
        }
        CLayerManager::AddInstanceToLayer(room, layer, instance, 0);
        return;
    }
    // Another room: the instance need not exist; its id is recorded on the layer.
    if (CLayerInstanceElement** held = room->m_InstanceElementLookup.Find(id)) {
        // An id already recorded on a layer of this room is taken off first. Moving instance
        // 100005 from one layer to another thus leaves one record and not two. An old layer whose
        // id is -1 is not treated as a real one.
        CLayer* old = (*held)->m_pLayer;
        if (old != nullptr && old->m_id != -1)
            CLayerManager::RemoveStorageInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, old->m_id), id);
    }
    CLayerInstanceElement* element = CLayerManager::GetNewInstanceElement();
    element->m_instanceID = id;
    // The null pointer marks a recorded id with no live instance behind it, and InstanceOfElement
    // then makes the walks in this file skip the element.
    element->m_pInstance = nullptr;
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, false);
    if (!LayerArgCount("layer_has_instance", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (layer == nullptr) {
        QFWarning("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = QFGetInt32(args, 1);
    // One argument serves two meanings, split by size: 100000 and up is looked up as an instance
    // id, while 99999 and below is compared with object indexes.
    if (value > 99999) {
        CInstance* instance = CInstance::Find(value);
        if (instance == nullptr) {
            QFWarning("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The flag is tested along with the id, so a layer id held by an instance that is not
        // marked as on a layer does not count.
        SetBoolResult(result, (instance->m_Instflags & INSTFLAG_ON_LAYER) != 0 && instance->m_nLayerID == layer->m_id);
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        CInstance* instance = InstanceOfElement(e);
        if (instance == nullptr) continue;
        // An exact object match is tried first, then ancestry. With value 3, an instance of object
        // 7 matches when object 7 descends from object 3. Without the object hash only the exact
        // match is possible.
        bool match = instance->i_objectindex == value;
        if (!match && g_ObjectHash != nullptr) {
            const CObjectTW* object = g_ObjectHash->FindObject(instance->i_objectindex);
            match = object != nullptr && object->IsDecendentOf(value);
        }
        if (match) {
            SetBoolResult(result, true);
            return;
        }
    }
}

void F_LayerActivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("instance_activate_layer", result, 0.0, argc, args, 1);
    if (layer == nullptr) return;
    // Deactivated instances sit at the tail: the walk stops at the first active one.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e != nullptr; e = e->m_pPrev) {
        CInstance* instance = InstanceOfElement(e);
        // Elements that are not instances are skipped before the stop test, so a sprite or tilemap
        // between instances does not end the walk early.
        if (instance == nullptr) continue;
        if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) == 0) break;
        instance->SetDeactivated(false);
        // The instance is recorded as both key and value in a collection that F_LayerDeactivate
        // fills too. The entry tells that the instance was switched, not in which direction.
        g_InstanceActivateDeactive.Insert(instance, instance);
    }
}

void F_LayerDeactivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("instance_deactivate_layer", result, 0.0, argc, args, 1);
    if (layer == nullptr) return;
    // This mirrors F_LayerActivate from the other end and relies on active instances standing
    // before deactivated ones. With A and B active and C deactivated, A and B are switched and the
    // walk stops at C. Code that breaks this order would make both walks stop too soon.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        CInstance* instance = InstanceOfElement(e);
        if (instance == nullptr) continue;
        if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0) break;
        instance->SetDeactivated(true);
        g_InstanceActivateDeactive.Insert(instance, instance);
    }
}

// ---------------------------------------------------------------- visibility, offsets, speeds

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_set_visible", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (layer == nullptr) {
        QFWarning("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    const bool visible = QFGetBool(args, 1);
    // Setting the value the layer already has ends here, so the UI layer is not laid out again and
    // its instances are not activated or deactivated a second time.
    if (visible == layer->m_visible) return;
    layer->m_visible = visible;
    // For a room layer the flag is all that changes; its instances are left as they are. Only
    // layers of other types go on to switch their instances.
    if (layer->m_type == LAYER_TYPE_ROOM) return;
    // The UI layer is told before its instances are activated. Hiding has no matching call and
    // only deactivates them.
    if (visible) UILayerShown(layer);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        CInstance* instance = InstanceOfElement(e);
        if (instance == nullptr) continue;
        if (visible) instance->Activate();
        else instance->Deactivate();
    }
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_get_visible", result, 0.0, argc, args, 1,
                            "layer_get_visible() - could not find specified layer in current room\n", nullptr,
                            NoRoom::kWarn);
    if (layer != nullptr) SetResultReal(result, layer->m_visible ? 1.0 : 0.0);
}

namespace {

// The field is a member pointer fixed at compile time, so one body serves both speeds and each
// built-in supplies just its name and the member. The result stays -1 whether or not the value was
// stored.
template <float CLayer::*Field>
void SetLayerFloat(const char* name, RValue& result, int argc, RValue* args)
{
    CLayer* layer = LayerOf(name, result, -1.0, argc, args, 2);
    if (layer != nullptr) layer->*Field = QFGetFloat(args, 1);
}

// The preset is 0 here, so a missing layer reads the same as a layer that does not move.
template <float CLayer::*Field>
void GetLayerFloat(const char* name, RValue& result, int argc, RValue* args)
{
    CLayer* layer = LayerOf(name, result, 0.0, argc, args, 1);
    if (layer != nullptr) SetResultReal(result, double(layer->*Field));
}

}  // namespace

namespace {

// A UI layer's offsets are its UI layer's, which lays itself out again when moved.
void SetLayerOffset(const char* name, bool y, RValue& result, int argc, RValue* args)
{
    CLayer* layer = LayerOf(name, result, -1.0, argc, args, 2);
    if (layer == nullptr) return;
    const float value = QFGetFloat(args, 1);
    // True from UILayerSetOffset means the UI layer has taken the value, and the layer's own field
    // is then left alone. On false, and for room layers, the value goes into the layer's own
    // offset.
    if (layer->m_type != LAYER_TYPE_ROOM && UILayerSetOffset(layer, y, value)) return;
    (y ? layer->m_yoffset : layer->m_xoffset) = value;
}

void GetLayerOffset(const char* name, bool y, RValue& result, int argc, RValue* args)
{
    CLayer* layer = LayerOf(name, result, 0.0, argc, args, 1);
    if (layer == nullptr) return;
    // The layer's own offset is read first, so there is a defined value to return if
    // UILayerGetOffset writes nothing through the pointer.
    float value = y ? layer->m_yoffset : layer->m_xoffset;
    if (layer->m_type != LAYER_TYPE_ROOM) UILayerGetOffset(layer, y, &value);
    SetResultReal(result, double(value));
}

}  // namespace

// The flag picks the axis for all four offset built-ins: false is x and true is y.
void F_LayerX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetLayerOffset("layer_x", false, r, n, a); }
void F_LayerY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetLayerOffset("layer_y", true, r, n, a); }
void F_LayerGetX(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetLayerOffset("layer_get_x", false, r, n, a); }
void F_LayerGetY(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetLayerOffset("layer_get_y", true, r, n, a); }
void F_LayerHspeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetLayerFloat<&CLayer::m_hspeed>("layer_hspeed", r, n, a); }
void F_LayerVspeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { SetLayerFloat<&CLayer::m_vspeed>("layer_vspeed", r, n, a); }
void F_LayerGetHspeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetLayerFloat<&CLayer::m_hspeed>("layer_get_hspeed", r, n, a); }
void F_LayerGetVspeed(RValue& r, CInstance*, CInstance*, int n, RValue* a) { GetLayerFloat<&CLayer::m_vspeed>("layer_get_vspeed", r, n, a); }

// The search goes by name alone, without LayerArg or the target room, so a layer id is not
// accepted here as it is elsewhere. Without a name the result is undefined.
void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerArgCount("layer_get_flexpanel_node", argc, 1)) return;
    FREE_RValue(&result);
    SetUndefined(&result);
    const char* name = QFGetString(args, 0);
    if (name != nullptr) result = UILayerFlexpanelNodeByName(name);
}

// ---------------------------------------------------------------- scripts and shader

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_script_begin", result, -1.0, argc, args, 2);
    if (layer == nullptr) return;
    layer->SetBeginScript(&args[1]);
    // The test reads the field back and not args[1], so it judges what the layer now holds.
    // Storing -1 leaves no runnable script and so creates no instance.
    if (RunnableScript(layer->m_beginScript)) EnsureScriptInstance();
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_script_end", result, -1.0, argc, args, 2);
    if (layer == nullptr) return;
    layer->SetEndScript(&args[1]);
    // This is the same instance that begin scripts use; whichever of the two built-ins first
    // stores a runnable script creates it.
    if (RunnableScript(layer->m_endScript)) EnsureScriptInstance();
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_shader", result, -1.0, argc, args, 2);
    // The number is stored as given, and F_LayerGetShader later wraps it in a shader reference.
    if (layer != nullptr) layer->m_shaderId = QFGetInt32(args, 1);
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_SCRIPT, -1);
    if (!LayerArgCount("layer_get_script_begin", argc, 1)) return;
    // The value goes out in the form it was stored in, whether script reference or number. The -1
    // reference set above remains only when the count is wrong or no layer is found.
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) COPY_RValue(&result, &layer->m_beginScript);
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_SCRIPT, -1);
    if (!LayerArgCount("layer_get_script_end", argc, 1)) return;
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) COPY_RValue(&result, &layer->m_endScript);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultRef(result, REF_SHADER, -1);
    if (!LayerArgCount("layer_get_shader", argc, 1)) return;
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) SetResultRef(result, REF_SHADER, layer->m_shaderId);
}

// ---------------------------------------------------------------- target room, depth

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The padding gives QFGetInt32 a slot to read even when the script passes no argument.
    PaddedArgs<1> a(argc, args);
    // The choice is shared state: it holds for later layer calls from any script until it is set
    // again or reset to -1.
    CLayerManager::m_nTargetRoom = QFGetInt32(a.get(), 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_nTargetRoom);
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { CLayerManager::m_nTargetRoom = -1; }

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayer* layer = LayerOf("layer_depth", result, -1.0, argc, args, 2, "layer_depth() - can't find specified layer\n",
                            "layer_depth() - wrong number of parameters");
    if (layer == nullptr) return;
    const int32_t depth = QFGetInt32(args, 1);
    if (layer->m_type != LAYER_TYPE_ROOM) {
        // The layer and its instances keep their old depth after this error, as nothing has been
        // changed yet.
        QFErrorC("Can't set depth on a UI layer");
        return;
    }
    // An unchanged depth ends here, which spares the layer a move in the room and keeps its
    // instances off the changed-depth list.
    if (depth == layer->m_depth) return;
    CLayerManager::ChangeLayerDepth(LayerTargetRoom(), layer, depth, false);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        CInstance* instance = InstanceOfElement(e);
        if (instance == nullptr) continue;
        // Each instance carries a depth of its own, so it has to follow the layer: going from 100
        // to 50 sets 50 on all of them. Each is then queued in g_InstanceChangeDepth, while
        // elements of other kinds are skipped.
        instance->i_depth = float(depth);
        AddChangedDepth(instance);
    }
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerArgCount("layer_force_draw_depth", argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    CLayerManager::m_ForceDepth = QFGetBool(args, 0);
    // The depth passes through ClampDepth and is stored even when the flag is false, so
    // F_LayerGetForcedDepth answers with the last depth given whether or not forcing is on.
    CLayerManager::m_ForcedDepth = ClampDepth(float(QFGetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_ForceDepth ? 1.0 : 0.0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_ForcedDepth);
}

// ---------------------------------------------------------------- elements

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_get_element_layer", argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    Room room = LayerTargetRoom();
    if (room == nullptr) {
        QFWarning("layer_get_element_layer() - room is invalid\n");
        return;
    }
    // Ids are looked up in the target room alone, so an element of another room counts as not
    // found.
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, QFGetInt32(args, 0));
    if (element == nullptr) {
        QFWarning("layer_get_element_layer() - can't find specified element\n");
        return;
    }
    // The room can know an element that is on no layer, so this is tested before the layer's id is
    // read.
    if (element->m_pLayer == nullptr) {
        QFWarning("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    // The id goes out as a plain real, which the layer built-ins accept again as a layer argument.
    SetResultReal(result, element->m_pLayer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_get_element_type", argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    Room room = LayerTargetRoom();
    if (room == nullptr) {
        QFWarning("layer_get_element_type() - room is invalid\n");
        return;
    }
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, QFGetInt32(args, 0));
    if (element == nullptr) {
        QFWarning("layer_get_element_type() - can't find specified element\n");
        return;
    }
    // The whole type word goes out, so an element queued for removal does not answer with its
    // usual kind.
    SetResultReal(result, element->m_type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!LayerArgCount("layer_element_move", argc, 2, "layer_element_move() - takes two parameters")) return;
    Room room = LayerTargetRoom();
    if (room == nullptr) {
        QFWarning("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, QFGetInt32(args, 0));
    if (element == nullptr) {
        QFWarning("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target is looked up only after the element is found, so when both are wrong the script
    // gets just the element warning. It may be a name or an id, and it must be in the same room as
    // the element.
    CLayer* target = LayerArg(room, args, 1);
    if (target == nullptr) {
        QFWarning("layer_element_move() - can't find target layer\n");
        return;
    }
    // Success leaves the result at -1 as well, so only the warnings tell a failed move from a
    // completed one.
    CLayerManager::MoveElement(room, element, target);
}
