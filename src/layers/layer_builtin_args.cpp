// The shared rules of the layer built-ins (layer_builtin_args.h).
#include "layers/layer_builtin_args.h"

#include "core/instance.h"
#include "core/room.h"
#include "core/rvalue_convert.h"
#include "draw/transforms.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

// Checks argument counts, turns script arguments into layers and elements of a given room, and
// puts script-made elements on a layer or takes them off. The lookups answer null for something
// the room does not hold, which leaves the wording of any warning to the calling built-in. Joining
// and leaving both compare the room with Run_Room, because the current room needs extra work or a
// delay that other rooms do not.
bool LayerArgCount(const char* name, int argc, int expected, const char* message)
{
    if (argc == expected) return true;
    if (message != nullptr) QFErrorC(message);
    else QFError("%s() - wrong number of arguments", name);
    return false;
}

int32_t LayerIdArg(RValue* args, int i) { return QFGetRef(args, i, REF_LAYER, -1, nullptr, true, false); }

CLayer* LayerArg(CRoom* room, RValue* args, int i)
{
    if (args[i].Kind() == VALUE_STRING) return CLayerManager::GetLayerFromName(room, QFGetString(args, i));
    // The id is read before the room is tested, so a wrong argument type is still reported when
    // there is no room.
    const int32_t id = LayerIdArg(args, i);
    return room != nullptr ? CLayerManager::GetLayerFromID(room, id) : nullptr;
}

CLayerElementBase* ElementArg(CRoom* room, RValue* args, int i, int32_t kind)
{
    if (room == nullptr) return nullptr;
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, QFGetInt32(args, i));
    if (element == nullptr || (kind != 0 && element->m_type != kind)) return nullptr;
    return element;
}

int32_t AddScriptElement(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    // The counter belongs to the manager and not to the room, so rooms share one sequence: at 50,
    // this element gets 50 and the next one 51.
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
    if (room == Run_Room) CLayerManager::BuildElementRuntimeData(room, layer, element);
    return element->m_id;
}

void DestroyScriptElement(CRoom* room, int32_t id)
{
    if (room == Run_Room) {
        CLayerElementBase* element = CLayerManager::GetElementFromID(room, id);
        if (element != nullptr) CLayerManager::MarkElementForRemoval(element);
        return;
    }
    CLayerManager::RemoveElement(room, id, true, false, true);
}

void SetResultRef(RValue& result, int32_t type, int32_t index)
{
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

float GetInstanceDepth(QFObjectBase* obj)
{
    // The kind is tested before the static_cast because not every QFObjectBase is a CInstance.
    // Null takes the GR_Depth path too.
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(obj)->i_depth;
    return GR_Depth;
}
