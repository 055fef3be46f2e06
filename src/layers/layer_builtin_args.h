// What every layer, element, tilemap, tile and text built-in shares: the count test
// and its message, the layer argument (a name or a layer id), the element argument,
// references as results, and how script-made elements join and leave a layer.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "layers/layer_manager.h"

class CRoom;
class QFObjectBase;

constexpr int32_t REF_FLEXPANEL = 0x08000007;
constexpr int32_t REF_SHADER = 0x01000008;
constexpr int32_t REF_TILEMAP = 0x0100000C;

// True when argc is expected; otherwise reports "<name>() - wrong number of arguments"
// (or the message given) and gives false.
bool LayerArgCount(const char* name, int argc, int expected, const char* message = nullptr);

// The layer that args[i] names: a name (case-insensitive, first from the list's head)
// or a layer id; null when the room has none such.
CLayer* LayerArg(CRoom* room, RValue* args, int i);
// The layer id of args[i] as a layer reference or a number (type errors reported).
int32_t LayerIdArg(RValue* args, int i);

// The element of the id in args[i]; with a kind, only when its whole type word is
// that kind (an element queued for removal matches none).
CLayerElementBase* ElementArg(CRoom* room, RValue* args, int i, int32_t kind = 0);

// Gives the new element the next element id and links it into the layer; it gets its
// run-time data only in the current room. The id.
int32_t AddScriptElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
// Destroys the element of that id: queued for the frame's removal pass in the current
// room, removed at once (with its layer when dynamic and left empty) elsewhere.
void DestroyScriptElement(CRoom* room, int32_t id);

void SetResultRef(RValue& result, int32_t type, int32_t index);

// An instance's depth, or the current drawing depth for any other object.
float GetInstanceDepth(QFObjectBase* obj);
