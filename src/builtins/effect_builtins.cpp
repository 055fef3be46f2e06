// Effect and layer-effect built-ins over the effects manager (draw/effects_manager.h)
// and the layers of the room that layer built-ins act on.
#include "builtins/effect_builtins.h"

#include <algorithm>

#include "builtins/string_steps.h"
#include "core/gc.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/effect_defs.h"
#include "draw/effect_instance.h"
#include "draw/effects_manager.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// The cast is valid only because the manager has first confirmed that the value holds an effect;
// every other value becomes null. There is no count test here, so the caller must know that args
// has an entry i.
EffectInstance* EffectArg(RValue* args, int i)
{
    return g_EffectsManager.IsRValueAnEffect(&args[i]) ? static_cast<EffectInstance*>(args[i].pObj) : nullptr;
}

// The effect of argument 0 after the count test; the messages name the built-in.
EffectInstance* Effect(const char* name, int argc, RValue* args, int expected, const char* which = "parameter")
{
    // The count must match exactly and is tested before args[0] is read, so a call without
    // arguments ends here. fx_set_parameter takes an open-ended list and therefore does its own
    // tests.
    if (argc != expected) {
        QFError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    EffectInstance* effect = EffectArg(args, 0);
    // Both failures report and give null. The caller then returns, and the script gets the default
    // result that was set before this call.
    if (effect == nullptr) QFError("%s() - %s should be an FX object", name, which);
    return effect;
}

// The room is handed back as well as the layer, because setting or clearing an effect must also
// update that room's list of effect layers. It is written even when no layer is found, so callers
// test the layer.
CLayer* LayerOfRoom(RValue* args, CRoom** room)
{
    *room = CLayerManager::GetTargetRoomObj();
    return LayerArg(*room, args, 0);
}

}  // namespace

void F_FXCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFErrorC("fx_create() - wrong number of arguments");
        return;
    }
    // A null instance leaves the -1 in place, so a failed creation gives the script the same value
    // as a wrong argument count.
    if (EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance(QFGetString(args, 0), false)) SetObjectResult(result, effect);
}

void F_FXGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    EffectInstance* effect = Effect("fx_get_name", argc, args, 1);
    if (effect == nullptr) return;
    // The info pointer is tested before the name is read through it; without info, a null name is
    // passed on to SetTextResult.
    const char* name = effect->m_pInfo != nullptr ? effect->m_pInfo->m_pName : nullptr;
    SetTextResult(result, name);
}

void F_FXGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // The effect fills result itself, so the -1 set above is what the script gets when the
    // argument tests fail.
    if (EffectInstance* effect = Effect("fx_get_parameter_names", argc, args, 1)) effect->GetParamNames(result);
}

void F_FXGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    EffectInstance* effect = Effect("fx_get_parameter", argc, args, 2, "first parameter");
    if (effect == nullptr) return;
    // An unknown name gives null and the -1 stays, so a script cannot tell it from a parameter
    // whose value is -1.
    if (RValue* value = effect->GetParamVar(QFGetString(args, 1))) COPY_RValue(&result, value);
}

void F_FXGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    EffectInstance* effect = Effect("fx_get_parameters", argc, args, 1);
    if (effect == nullptr) return;
    if (QFObjectBase* params = effect->GetParamVars()) SetObjectResult(result, params);
}

void F_FXGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The default is 0 here, not -1, so a bad call reads as false. It becomes 1 only when the
    // effect has the variable and its value is true.
    SetResultReal(result, 0.0);
    EffectInstance* effect = Effect("fx_get_single_layer", argc, args, 1);
    if (effect == nullptr) return;
    RValue* flag = effect->GetVar("twAffectsSingleLayerOnly");
    if (flag != nullptr && QFGetBool(flag, 0)) SetResultReal(result, 1.0);
}

void F_FXSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // Only a minimum is tested: effect, name and at least one value. Further arguments are more
    // components of the same parameter.
    if (argc < 3) {
        QFErrorC("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* effect = EffectArg(args, 0);
    if (effect == nullptr) {
        QFErrorC("fx_set_parameter() - first parameter should be an FX object");
        return;
    }
    const char* name = QFGetString(args, 1);
    // A single value is passed on as it is, not wrapped in an array of one.
    if (argc == 3) {
        effect->SetParamVar(name, &args[2]);
        return;
    }
    RValue array;
    SetUndefined(&array);
    MakeArrayValue(&array, nullptr);
    // Components start at argument 2, so index i lands in slot i - 2. With argc 5, args[4] goes to
    // slot 2 first, then args[3] to slot 1 and args[2] to slot 0. Going down from the end means
    // the highest slot is written first.
    for (int i = argc - 1; i >= 2; --i) SET_RValue_Array(&array, &args[i], nullptr, i - 2);
    effect->SetParamVar(name, &array);
    // The local value must be released by hand, and only after SetParamVar has read it.
    FREE_RValue(&array);
}

void F_FXSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    EffectInstance* effect = Effect("fx_set_parameters", argc, args, 2, "first parameter");
    if (effect == nullptr) return;
    // The kind is tested before the pointer, since pObj means an object only for a value of object
    // kind.
    if (args[1].Kind() != VALUE_OBJECT || args[1].pObj == nullptr) {
        QFErrorC("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    effect->SetParamVars(args[1].pObj);
}

void F_FXSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    EffectInstance* effect = Effect("fx_set_single_layer", argc, args, 2, "first parameter");
    if (effect == nullptr) return;
    // Whatever the script passed is reduced to one byte, 0 or 1, because SetParam gets the address
    // of the data. fx_get_single_layer reads the same variable back by its name.
    const uint8_t flag = QFGetBool(args, 1) ? 1 : 0;
    effect->SetParam("twAffectsSingleLayerOnly", 3, 1, &flag);
}

void F_LayerSetFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 2) {
        QFErrorC("layer_set_fx() - wrong number of arguments");
        return;
    }
    // The effect is checked before the layer is looked up, so a bad effect leaves both layer and
    // room untouched.
    if (!g_EffectsManager.IsRValueAnEffect(&args[1])) {
        QFErrorC("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerOfRoom(args, &room);
    if (layer == nullptr) return;
    layer->SetEffect(&args[1]);
    // The room's list has to follow the layer's effect: the ID is added here and taken out again
    // by layer_clear_fx.
    room->AddEffectLayerID(layer->m_id);
}

void F_LayerGetFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFErrorC("layer_get_fx() - wrong number of arguments");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerOfRoom(args, &room);
    // A cleared layer holds undefined in m_effect, so the value is tested before it is copied;
    // without an effect the result stays -1.
    if (layer != nullptr && g_EffectsManager.IsRValueAnEffect(&layer->m_effect)) COPY_RValue(&result, &layer->m_effect);
}

void F_LayerClearFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFErrorC("layer_clear_fx() - wrong number of arguments");
        return;
    }
    CRoom* room = nullptr;
    CLayer* layer = LayerOfRoom(args, &room);
    if (layer == nullptr) return;
    RValue undefined;
    SetUndefined(&undefined);
    // Clearing is setting undefined through the same SetEffect call, after which the layer's ID
    // leaves the room's list.
    layer->SetEffect(&undefined);
    room->RemoveEffectLayerID(layer->m_id);
}

void F_LayerEnableFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 2) {
        QFErrorC("layer_enable_fx() - wrong number of arguments");
        return;
    }
    CRoom* room = nullptr;
    // Only the flag changes. The effect value stays on the layer, and the flag can be set on a
    // layer that has none.
    if (CLayer* layer = LayerOfRoom(args, &room)) layer->m_effectToBeEnabled = QFGetBool(args, 1);
}

void F_LayerFXIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The default is 1, so a wrong count or a layer that is not found reads as enabled. Otherwise
    // the answer is the flag set by layer_enable_fx, whether or not the layer holds an effect.
    SetResultReal(result, 1.0);
    if (argc != 1) {
        QFErrorC("layer_fx_is_enabled() - wrong number of arguments");
        return;
    }
    CRoom* room = nullptr;
    if (CLayer* layer = LayerOfRoom(args, &room)) SetResultReal(result, layer->m_effectToBeEnabled ? 1.0 : 0.0);
}
