// What the layer built-ins ask of the UI layers above them (ui/ui_layers.h) for a room
// layer of kind 2 or 4 that a UI layer made, or an element of one. ui/ui_layers.cpp
// fills the table as the program starts. An empty entry stops the program with a
// message: built-ins that silently ignore UI layers would hide a program built
// without them.
#pragma once

#include "core/rvalue.h"

class CLayer;
class CLayerElementBase;

struct UILayerHooks {
    // A UI layer's offset on one axis; false (nothing done) for a room layer no UI
    // layer made. Setting lays the UI layer out again.
    bool (*getOffset)(const CLayer* layer, bool y, float* out);
    bool (*setOffset)(const CLayer* layer, bool y, float value);
    void (*layerShown)(const CLayer* layer);      // lays the UI layer of its name out
    // The script handle of the root node of the first UI layer of that name, or undefined.
    RValue (*flexpanelNodeByName)(const char* name);
    // An element's position, or a UI text item's own scale; false (nothing done) for
    // an element no UI layer made.
    bool (*moveElement)(CLayerElementBase* element, bool y, float value);
    bool (*scaleText)(CLayerElementBase* element, bool y, float value);
};
extern UILayerHooks g_UILayerHooks;

[[noreturn]] void UILayerHookMissing(const char* entry);   // stops the program, naming the entry

inline bool UILayerGetOffset(const CLayer* layer, bool y, float* out)
{
    if (g_UILayerHooks.getOffset == nullptr) UILayerHookMissing("getOffset");
    return g_UILayerHooks.getOffset(layer, y, out);
}
inline bool UILayerSetOffset(const CLayer* layer, bool y, float value)
{
    if (g_UILayerHooks.setOffset == nullptr) UILayerHookMissing("setOffset");
    return g_UILayerHooks.setOffset(layer, y, value);
}
inline void UILayerShown(const CLayer* layer)
{
    if (g_UILayerHooks.layerShown == nullptr) UILayerHookMissing("layerShown");
    g_UILayerHooks.layerShown(layer);
}
inline RValue UILayerFlexpanelNodeByName(const char* name)
{
    if (g_UILayerHooks.flexpanelNodeByName == nullptr) UILayerHookMissing("flexpanelNodeByName");
    return g_UILayerHooks.flexpanelNodeByName(name);
}
inline bool UILayerMoveElement(CLayerElementBase* element, bool y, float value)
{
    if (g_UILayerHooks.moveElement == nullptr) UILayerHookMissing("moveElement");
    return g_UILayerHooks.moveElement(element, y, value);
}
inline bool UILayerScaleText(CLayerElementBase* element, bool y, float value)
{
    if (g_UILayerHooks.scaleText == nullptr) UILayerHookMissing("scaleText");
    return g_UILayerHooks.scaleText(element, y, value);
}
