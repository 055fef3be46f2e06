// Flex-panel nodes: the node table, contexts, measure functions and the struct form.
#include "ui/flex_panel_nodes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/text_nursery.h"
#include "core/tw_assert.h"
#include "data/json_encode.h"
#include "layers/layer_builtin_args.h"  // REF_FLEXPANEL
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/variable_main.h"
#include "ui/ui_layer_tree.h"
#include "ui/ui_layers.h"

// Keeps Yoga nodes in a growing table, each with a context that holds its index, name, data struct
// and UI-layer panel, and translates between nodes and script structs. A node is created into the
// next table slot, filled from a struct or JSON text key by key, and its "nodes" array recurses
// into child nodes; the struct writer walks the same tree the other way and leaves out values at
// their defaults. Script measure functions sit in a script array that shares the node table's
// indices, and Yoga calls them back during layout. The key slots must be looked up before a struct
// is read, and the context must be fetched before its node is freed.
YGConfigRef g_flexpanelConfig = YGConfigNew();
// Indexed by the context's index. A deleted node leaves a null entry, so code that walks the table
// has to test for null.
YGNodeRef* g_flexpanelArray = nullptr;
// Counts the slots handed out, deleted nodes included, and not the live nodes. It goes back to 0
// only in FLEXPANEL_Reset.
int32_t g_flexpanelCount = 0;
int32_t g_flexpanelCapacity = 0;
// A second pointer to the array held by g_varFlexPanelMeasureFuncsArray below; the two are set and
// cleared together.
RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray = nullptr;
RValue g_varFlexPanelMeasureFuncsArray = {{.v64 = 0}, 0, VALUE_UNDEFINED};
int32_t g_hashNodes = -1;
// Text for the last unknown key met. A later successful read does not clear it, so it has meaning
// only after InitFromStruct returned false.
const char* g_FLEXPANEL_InitError = nullptr;

// The numbers are Yoga's own enum values and are cast straight to YGAlign and the like. Where two
// names share a value, the first is the one written back: 4 becomes "stretch", not "initial". The
// call sites of this table and those below pass the row count as a literal, so a new row means
// changing those counts too.
const SFLEXPANEL_constant g_alignType[9] = {{"auto", 0}, {"stretch", 4}, {"center", 2}, {"flex-start", 1},
    {"flex-end", 3}, {"space-between", 6}, {"space-around", 7}, {"space-evenly", 8}, {"initial", 4}};
const SFLEXPANEL_constant g_justifyType[6] = {{"flex-start", 0}, {"flex-end", 2}, {"center", 1},
    {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const SFLEXPANEL_constant g_flexDirectionType[4] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
const SFLEXPANEL_constant g_wrapType[4] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const SFLEXPANEL_constant g_displayType[2] = {{"flex", 0}, {"none", 1}};
const SFLEXPANEL_constant g_positionType[3] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};
const SFLEXPANEL_constant g_directionType[3] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};

namespace {

// ---- key slots, in the order they are looked up
enum Key {
    // Each position here pairs with the same position in kKeyNames, so a key is added to both
    // lists at the same place.
    kAlignContent, kAlignItems, kAlignSelf, kAspectRatio, kDisplay, kFlex, kFlexGrow, kFlexBasis, kFlexShrink,
    kFlexDirection, kFlexWrap, kGapColumn, kGapRow, kRowGap, kGap, kJustifyContent, kDirection, kMarginLeft,
    kMarginRight, kMarginTop, kMarginBottom, kMarginStart, kMarginEnd, kMarginHorizontal, kMarginVertical, kMargin,
    kMarginInline, kPaddingLeft, kPaddingRight, kPaddingTop, kPaddingBottom, kPaddingStart, kPaddingEnd,
    kPaddingHorizontal, kPaddingVertical, kPadding, kBorderLeft, kBorderRight, kBorderTop, kBorderBottom,
    kBorderStart, kBorderEnd, kBorderHorizontal, kBorderVertical, kBorder, kBorderWidth, kLeft, kRight, kTop,
    kBottom, kStart, kEnd, kHorizontal, kVertical, kPosition, kPositionType, kMinWidth, kMaxWidth, kMinHeight,
    kMaxHeight, kWidth, kHeight, kNodes, kName, kData, kHadOverflow, kValue, kUnit, kLayerElements, kClipContent,
    kKeyCount
};
// The array is sized by kKeyCount, so one name too few would compile and leave a null pointer at
// the end for the slot lookup.
const char* const kKeyNames[kKeyCount] = {"alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex",
    "flexGrow", "flexBasis", "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap",
    "justifyContent", "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart",
    "marginEnd", "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight",
    "paddingTop", "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding",
    "borderLeft", "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal",
    "borderVertical", "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal",
    "vertical", "position", "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height",
    "nodes", "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent"};
// Holds the variable slot of each key name, indexed by Key and filled by FLEXPANEL_InitHashes.
int s_keySlot[kKeyCount];

// Once: g_hashNodes, the slot of "nodes", stays -1 until then.
void FLEXPANEL_InitHashes()
{
    // FLEXPANEL_Reset puts g_hashNodes back to -1, which makes the next call look the slots up
    // again.
    if (g_hashNodes != -1) return;
    for (int k = 0; k < kKeyCount; ++k) s_keySlot[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kKeyNames[k]);
    g_hashNodes = s_keySlot[kNodes];
}

// Turns a struct member's slot back into a Key by a linear search. The -1 for a foreign slot lands
// in the default case of InitFromStruct's switch, which reports the unknown key.
int KeyOfSlot(int slot)
{
    for (int k = 0; k < kKeyCount; ++k)
        if (s_keySlot[k] == slot) return k;
    return -1;
}

// Lets a null context through, which FLEXPANEL_Reset tests for; FLEXPANEL_Get_Context asserts
// instead.
QFContext* ContextOf(YGNodeConstRef node) { return static_cast<QFContext*>(YGNodeGetContext(node)); }

// Makes the measure array on first use and again after a reset. It is registered as a global
// object because the nodes refer to it only by index, which the collector cannot follow.
void EnsureMeasureArray()
{
    if (g_varFlexPanelMeasureFuncsArray.Kind() == VALUE_ARRAY) return;
    MakeArrayValue(&g_varFlexPanelMeasureFuncsArray, nullptr);
    g_varFlexPanelMeasureFuncsArray.pArray->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF;
    AddGlobalObject(g_varFlexPanelMeasureFuncsArray.pArray->m_pOwner);
    g_flexpanelMeasureFuncsArray = g_varFlexPanelMeasureFuncsArray.pArray;
}

// Writes the entry at a node's index, with null storing undefined, meaning no measure function.
// Creating a node writes one as well, which keeps this array in step with the node table.
void SetMeasureEntry(int32_t index, const RValue* value)
{
    EnsureMeasureArray();
    RValue v;
    SetUndefined(&v);
    if (value != nullptr) COPY_RValue(&v, value);
    SET_RValue_Array(&g_varFlexPanelMeasureFuncsArray, &v, nullptr, index);
    FREE_RValue(&v);
}

// ---- reading values

std::string TextOf(const RValue& value)
{
    if (value.Kind() == VALUE_STRING) return RValueText(value);
    ValueText t(value);
    return t.c_str();
}

double RealOf(const RValue& value) { return value.Kind() == VALUE_REAL ? value.val : REAL_RValue(&value); }

// A runtime error where it is met: it returns only when errors are suppressed, and
// then the walk goes on.
void Report(const char* text) { QFError("%s", text); }

bool InitFromStruct(YGNodeRef node, const RValue* value);

// A string ending its number in "%" reaches the percent setter and other values the points setter,
// through SetCSSValueEdge.
void ApplyEdgeLength(YGNodeRef node, const RValue& v, YGEdge edge, int kind)
{
    // kind 0 margin, 1 padding, 2 position inset. No automatic margin from a struct:
    // the text "auto" reads as 0 points.
    switch (kind) {
    case 0: SetCSSValueEdge(node, &v, edge, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent); break;
    case 1: SetCSSValueEdge(node, &v, edge, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent); break;
    default: SetCSSValueEdge(node, &v, edge, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent); break;
    }
}

// Applies a struct to a node and recurses into its "nodes". Known keys take effect even when
// another key is unknown; the result is false if an unknown key turned up anywhere in the subtree,
// and the caller decides whether that becomes an error.
bool InitFromStruct(YGNodeRef node, const RValue* value)
{
    // A value that is not a struct changes nothing and counts as success, so an entry such as 5 in
    // a "nodes" array yields a child with default style.
    if (value == nullptr || value->Kind() != VALUE_OBJECT || value->pObj == nullptr) return true;
    FLEXPANEL_InitHashes();
    QFObjectBase* obj = value->pObj;
    QFContext* ctx = FLEXPANEL_Get_Context(node);
    bool ok = true;
    const RValue* nodes = nullptr;
    const RValue* layerElements = nullptr;
    bool clipContent = false;
    bool hidden = false;   // this struct's "display" was "none"
    if (obj->m_qfvarsMap == nullptr) return true;
    // Members come in the map's order, not in the order of the switch. Work that depends on
    // several keys, or that creates nodes and panels, is therefore only noted here and done after
    // the walk.
    obj->m_qfvarsMap->ForEach([&](int slot, RValue* vp) {
        const RValue& v = *vp;
        const int key = KeyOfSlot(slot);
        auto alignSet = [&](void (*set)(YGNodeRef, YGAlign)) {
            // A word that is not in the table gives -1 and leaves the style as it was. Unlike an
            // unknown key, it does not make the read fail.
            const int32_t e = FLEXPANEL_StringToEnum(g_alignType, 9, &v);
            if (e >= 0) set(node, YGAlign(e));
        };
        switch (key) {
        case kAlignContent: alignSet(YGNodeStyleSetAlignContent); break;
        case kAlignItems: alignSet(YGNodeStyleSetAlignItems); break;
        case kAlignSelf: alignSet(YGNodeStyleSetAlignSelf); break;
        case kAspectRatio: YGNodeStyleSetAspectRatio(node, float(RealOf(v))); break;
        case kFlex: YGNodeStyleSetFlex(node, float(RealOf(v))); break;
        case kFlexGrow: YGNodeStyleSetFlexGrow(node, float(RealOf(v))); break;
        case kFlexShrink: YGNodeStyleSetFlexShrink(node, float(RealOf(v))); break;
        case kFlexBasis:
            SetCSSValue(node, &v, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto);
            break;
        case kWidth: SetCSSValue(node, &v, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto); break;
        case kHeight: SetCSSValue(node, &v, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto); break;
        // With no auto setter, the text "auto" is read as a number, finds none and sets 0 points.
        // The same holds for the other three limits.
        case kMinWidth: SetCSSValue(node, &v, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr); break;
        case kMaxWidth: SetCSSValue(node, &v, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr); break;
        case kMinHeight: SetCSSValue(node, &v, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr); break;
        case kMaxHeight: SetCSSValue(node, &v, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr); break;
        case kFlexDirection: {
            const int32_t e = FLEXPANEL_StringToEnum(g_flexDirectionType, 4, &v);
            if (e >= 0) YGNodeStyleSetFlexDirection(node, YGFlexDirection(e));
            break;
        }
        case kFlexWrap: {
            const int32_t e = FLEXPANEL_StringToEnum(g_wrapType, 4, &v);
            if (e >= 0) YGNodeStyleSetFlexWrap(node, YGWrap(e));
            break;
        }
        case kJustifyContent: {
            const int32_t e = FLEXPANEL_StringToEnum(g_justifyType, 6, &v);
            if (e >= 0) YGNodeStyleSetJustifyContent(node, YGJustify(e));
            break;
        }
        case kDirection: {
            const int32_t e = FLEXPANEL_StringToEnum(g_directionType, 3, &v);
            if (e >= 0) YGNodeStyleSetDirection(node, YGDirection(e));
            break;
        }
        case kPosition: {
            // A position type by name; a length is the all-edges inset, which is how
            // the struct form writes that inset (read as a type alone, a description
            // read back would lose it).
            const int32_t e = FLEXPANEL_StringToEnum(g_positionType, 3, &v);
            // Text that names no type is taken as a length only if its number is not zero or it
            // starts with the digit 0. So "10%" gives an inset of 10 percent on all edges, "0"
            // passes through its first character, and "sticky" is ignored because it parses to 0
            // and starts with "s".
            if (e >= 0) YGNodeStyleSetPositionType(node, YGPositionType(e));
            else if (v.Kind() != VALUE_STRING || std::strtod(RValueText(v), nullptr) != 0 || RValueText(v)[0] == '0')
                ApplyEdgeLength(node, v, YGEdgeAll, 2);
            break;
        }
        case kPositionType: {
            const int32_t e = FLEXPANEL_StringToEnum(g_positionType, 3, &v);
            if (e >= 0) YGNodeStyleSetPositionType(node, YGPositionType(e));
            break;
        }
        case kDisplay: {
            const int32_t e = FLEXPANEL_StringToEnum(g_displayType, 2, &v);
            if (e >= 0) YGNodeStyleSetDisplay(node, YGDisplay(e));
            if (e >= 0) hidden = e == YGDisplayNone;
            break;
        }
        case kGapColumn: YGNodeStyleSetGap(node, YGGutterColumn, float(RealOf(v))); break;
        // Both spellings set the same gutter, so if a struct has both, the one visited later wins.
        case kGapRow:
        case kRowGap: YGNodeStyleSetGap(node, YGGutterRow, float(RealOf(v))); break;
        case kGap: YGNodeStyleSetGap(node, YGGutterAll, float(RealOf(v))); break;
        case kMarginLeft: ApplyEdgeLength(node, v, YGEdgeLeft, 0); break;
        case kMarginTop: ApplyEdgeLength(node, v, YGEdgeTop, 0); break;
        case kMarginRight: ApplyEdgeLength(node, v, YGEdgeRight, 0); break;
        case kMarginBottom: ApplyEdgeLength(node, v, YGEdgeBottom, 0); break;
        case kMarginStart: ApplyEdgeLength(node, v, YGEdgeStart, 0); break;
        case kMarginEnd: ApplyEdgeLength(node, v, YGEdgeEnd, 0); break;
        case kMarginHorizontal: ApplyEdgeLength(node, v, YGEdgeHorizontal, 0); break;
        case kMarginVertical: ApplyEdgeLength(node, v, YGEdgeVertical, 0); break;
        case kMargin: ApplyEdgeLength(node, v, YGEdgeAll, 0); break;
        // Written to the left and right edges themselves, so it competes with "marginLeft" and
        // "marginRight" and the last one visited wins. "marginHorizontal" is a separate Yoga edge,
        // which a left or right margin overrides at layout whatever the order.
        case kMarginInline:
            ApplyEdgeLength(node, v, YGEdgeLeft, 0);
            ApplyEdgeLength(node, v, YGEdgeRight, 0);
            break;
        case kPaddingLeft: ApplyEdgeLength(node, v, YGEdgeLeft, 1); break;
        case kPaddingTop: ApplyEdgeLength(node, v, YGEdgeTop, 1); break;
        case kPaddingRight: ApplyEdgeLength(node, v, YGEdgeRight, 1); break;
        case kPaddingBottom: ApplyEdgeLength(node, v, YGEdgeBottom, 1); break;
        case kPaddingStart: ApplyEdgeLength(node, v, YGEdgeStart, 1); break;
        case kPaddingEnd: ApplyEdgeLength(node, v, YGEdgeEnd, 1); break;
        case kPaddingHorizontal: ApplyEdgeLength(node, v, YGEdgeHorizontal, 1); break;
        case kPaddingVertical: ApplyEdgeLength(node, v, YGEdgeVertical, 1); break;
        case kPadding: ApplyEdgeLength(node, v, YGEdgeAll, 1); break;
        case kBorderLeft: YGNodeStyleSetBorder(node, YGEdgeLeft, float(RealOf(v))); break;
        case kBorderTop: YGNodeStyleSetBorder(node, YGEdgeTop, float(RealOf(v))); break;
        case kBorderRight: YGNodeStyleSetBorder(node, YGEdgeRight, float(RealOf(v))); break;
        case kBorderBottom: YGNodeStyleSetBorder(node, YGEdgeBottom, float(RealOf(v))); break;
        case kBorderStart: YGNodeStyleSetBorder(node, YGEdgeStart, float(RealOf(v))); break;
        case kBorderEnd: YGNodeStyleSetBorder(node, YGEdgeEnd, float(RealOf(v))); break;
        case kBorderHorizontal: YGNodeStyleSetBorder(node, YGEdgeHorizontal, float(RealOf(v))); break;
        case kBorderVertical: YGNodeStyleSetBorder(node, YGEdgeVertical, float(RealOf(v))); break;
        case kBorder:
        case kBorderWidth: YGNodeStyleSetBorder(node, YGEdgeAll, float(RealOf(v))); break;
        case kLeft: ApplyEdgeLength(node, v, YGEdgeLeft, 2); break;
        case kTop: ApplyEdgeLength(node, v, YGEdgeTop, 2); break;
        case kRight: ApplyEdgeLength(node, v, YGEdgeRight, 2); break;
        case kBottom: ApplyEdgeLength(node, v, YGEdgeBottom, 2); break;
        case kStart: ApplyEdgeLength(node, v, YGEdgeStart, 2); break;
        case kEnd: ApplyEdgeLength(node, v, YGEdgeEnd, 2); break;
        case kHorizontal: ApplyEdgeLength(node, v, YGEdgeHorizontal, 2); break;
        case kVertical: ApplyEdgeLength(node, v, YGEdgeVertical, 2); break;
        case kName: ctx->SetName(TextOf(v).c_str()); break;
        case kData:
            // Only a plain struct is accepted, not another kind of object. SetData registers it as
            // a global object for as long as the context holds it.
            if (v.Kind() == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_STRUCT) ctx->SetData(v.pObj);
            else Report("flexpanel data must be a struct");
            break;
        case kNodes: nodes = vp; break;
        case kLayerElements: layerElements = vp; break;
        case kClipContent: clipContent = BOOL_RValue(&v); break;
        // Also reached by keys that have a slot but no case here, such as "unit" or "hadOverflow".
        // The walk goes on after it, so the remaining keys are still applied.
        default: {
            const std::string text = std::string("unknown flexpanel style key ") + Code_Variable_Find_Name(0, slot);
            dbg_csol->Output("%s\n", text.c_str());
            // The message has to outlive the local string, which ends with this case, because
            // FLEXPANEL_Handle_Struct reads it after the whole tree has been walked.
            char* kept = static_cast<char*>(NurseryAlloc(text.size() + 1));
            std::memcpy(kept, text.c_str(), text.size() + 1);
            g_FLEXPANEL_InitError = kept;
            ok = false;
            break;
        }
        }
    });
    // "clipContent" alone is enough to make a panel; a "layerElements" of the wrong type makes
    // none, even with "clipContent" set.
    if (layerElements != nullptr && layerElements->Kind() != VALUE_ARRAY) {
        Report("'layerElements' property in flexpanel data must be an array");
    } else if (layerElements != nullptr || clipContent) {
        // A panel of UI-layer elements over this node, in place of one made before. A
        // layer's panel from the game file stays: it owns the node and is held by its
        // layer's tree, so deleting it would free the node being set and leave the tree
        // pointing at a freed panel.
        CUILayerContainer* old = ctx->container;
        if (old == nullptr || !old->owns_node()) {
            // The new panel is stored before the old one is deleted, so the context does not point
            // at a deleted panel in between.
            ctx->container = tw::uilayer::UILayerFlexPanel::FromStructs(node, layerElements, clipContent);
            delete old;
        }
    }
    // Done after the walk because "display" may be visited before the panel exists. Without "none"
    // in this struct, the panel's visibility is left as it is.
    if (ctx->container != nullptr && hidden) ctx->container->set_visibility(false);
    if (nodes != nullptr) {
        if (nodes->Kind() != VALUE_ARRAY || nodes->pArray == nullptr) {
            Report("'nodes' property in flexpanel data must be an array");
        } else {
            // The array replaces the present children instead of adding to them. Removed nodes are
            // only detached: they keep their table slots, and their handles still resolve.
            YGNodeRemoveAllChildren(node);
            // The array may change under us only through our own reads: copy the values first.
            const int count = nodes->pArray->length;
            // The length is read again on every turn because reading a child can run other code.
            // If the array shrinks from 5 to 3 the loop ends at 3, and entries added past the
            // first count are not read.
            for (int i = 0; i < count && i < nodes->pArray->length; ++i) {
                YGNodeRef child = FLEXPANEL_Create_Node(nullptr);
                if (child == nullptr) break;
                YGNodeInsertChild(node, child, YGNodeGetChildCount(node));
                // The child is already in the tree, so it stays there even if its struct has an
                // unknown key. The loop goes on and only the final result turns false.
                if (!InitFromStruct(child, &nodes->pArray->m_Array[i])) ok = false;
            }
        }
    }
    return ok;
}

// A new plain struct in value (which is overwritten).
QFObjectBase* NewStructValue(RValue& value)
{
    // The returned pointer is borrowed: the struct is held by value, so value has to stay unfreed
    // while the pointer is in use.
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, nullptr, nullptr, 0, nullptr);
    return value.pObj;
}

void PutNodeText(QFObjectBase* obj, const char* key, const char* text)
{
    RValue v;
    SetUndefined(&v);
    QFSetString(&v, text);
    obj->Add(key, v, 0);
    FREE_RValue(&v);
}

// For example, Yoga's baseline alignment is 5, which g_alignType does not name, so it is written
// as the number 5.
void PutEnum(QFObjectBase* obj, const char* key, const SFLEXPANEL_constant* table, int count, int32_t value)
{
    const char* name = FLEXPANEL_EnumToString(table, count, value);
    if (name != nullptr) PutNodeText(obj, key, name);
    else obj->Add(key, double(value), 0);  // a value set through the numeric setters only
}

// Yoga marks an unset float with NaN, so an unset style leaves no key at all rather than a 0.
void PutReal(QFObjectBase* obj, const char* key, float value)
{
    if (!std::isnan(value)) obj->Add(key, double(value), 0);
}

// Builds the struct form of a node and, by recursion, of its children. The key names are those
// InitFromStruct reads, so a renamed key has to change in both. out must hold a valid value on
// entry, since it is freed before it is replaced.
void GetStruct(YGNodeRef node, RValue* out)
{
    FLEXPANEL_InitHashes();
    RValue value;
    QFObjectBase* s = NewStructValue(value);
    QFContext* ctx = FLEXPANEL_Get_Context(node);
    if (ctx->name != nullptr) PutNodeText(s, "name", ctx->name);
    if (ctx->data != nullptr) s->Add("data", ctx->data, 0);
    const YGAlign ac = YGNodeStyleGetAlignContent(node), ai = YGNodeStyleGetAlignItems(node), as = YGNodeStyleGetAlignSelf(node);
    // Defaults are left out here and below, which keeps the struct short; a new node starts with
    // them anyway.
    if (ac != YGAlignFlexStart) PutEnum(s, "alignContent", g_alignType, 9, ac);
    if (ai != YGAlignStretch) PutEnum(s, "alignItems", g_alignType, 9, ai);
    if (as != YGAlignAuto) PutEnum(s, "alignSelf", g_alignType, 9, as);
    PutReal(s, "aspectRatio", YGNodeStyleGetAspectRatio(node));
    PutReal(s, "flex", YGNodeStyleGetFlex(node));
    if (YGNodeStyleGetFlexGrow(node) != 0) s->Add("flexGrow", double(YGNodeStyleGetFlexGrow(node)), 0);
    if (YGNodeStyleGetFlexShrink(node) != 0) s->Add("flexShrink", double(YGNodeStyleGetFlexShrink(node)), 0);
    const YGValue basis = YGNodeStyleGetFlexBasis(node);
    // Yoga reports NaN for an automatic basis as well as an unset one. A new node's basis is
    // automatic, so leaving the key out reads back the same.
    if (!std::isnan(basis.value)) FLEXPANEL_YGValue_ToStruct(s, "flexBasis", basis);
    if (YGNodeStyleGetFlexDirection(node) != YGFlexDirectionColumn) PutEnum(s, "flexDirection", g_flexDirectionType, 4, YGNodeStyleGetFlexDirection(node));
    if (YGNodeStyleGetFlexWrap(node) != YGWrapNoWrap) PutEnum(s, "flexWrap", g_wrapType, 4, YGNodeStyleGetFlexWrap(node));
    if (YGNodeStyleGetDisplay(node) == YGDisplayNone) PutNodeText(s, "display", "none");
    PutReal(s, "gapColumn", YGNodeStyleGetGap(node, YGGutterColumn));
    PutReal(s, "gapRow", YGNodeStyleGetGap(node, YGGutterRow));
    PutReal(s, "gap", YGNodeStyleGetGap(node, YGGutterAll));
    if (YGNodeStyleGetJustifyContent(node) != YGJustifyFlexStart) PutEnum(s, "justifyContent", g_justifyType, 6, YGNodeStyleGetJustifyContent(node));
    if (YGNodeStyleGetDirection(node) != YGDirectionInherit) PutEnum(s, "direction", g_directionType, 3, YGNodeStyleGetDirection(node));
    // The four name tables below follow this edge order, so index 2 is the bottom edge in each:
    // "marginBottom", "paddingBottom", "bottom" and "borderBottom". The getters return what was
    // set on that one edge, so "margin" and "marginLeft" can both appear.
    static const YGEdge kOrder[9] = {YGEdgeLeft, YGEdgeRight, YGEdgeBottom, YGEdgeTop, YGEdgeStart, YGEdgeEnd,
                                     YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
    static const char* const kMargins[9] = {"marginLeft", "marginRight", "marginBottom", "marginTop", "marginStart",
                                            "marginEnd", "marginHorizontal", "marginVertical", "margin"};
    static const char* const kPaddings[9] = {"paddingLeft", "paddingRight", "paddingBottom", "paddingTop", "paddingStart",
                                             "paddingEnd", "paddingHorizontal", "paddingVertical", "padding"};
    static const char* const kInsets[9] = {"left", "right", "bottom", "top", "start", "end", "horizontal", "vertical", "position"};
    static const char* const kBorders[9] = {"borderLeft", "borderRight", "borderBottom", "borderTop", "borderStart",
                                            "borderEnd", "borderHorizontal", "borderVertical", "border"};
    for (int i = 0; i < 9; ++i) {
        const YGValue m = YGNodeStyleGetMargin(node, kOrder[i]);
        if (!std::isnan(m.value)) FLEXPANEL_YGValue_ToStruct(s, kMargins[i], m);
    }
    for (int i = 0; i < 9; ++i) {
        const YGValue p = YGNodeStyleGetPadding(node, kOrder[i]);
        if (!std::isnan(p.value)) FLEXPANEL_YGValue_ToStruct(s, kPaddings[i], p);
    }
    // The all-edges inset goes under "position", which reads a length back as that inset.
    for (int i = 0; i < 9; ++i) {
        const YGValue p = YGNodeStyleGetPosition(node, kOrder[i]);
        if (!std::isnan(p.value)) FLEXPANEL_YGValue_ToStruct(s, kInsets[i], p);
    }
    for (int i = 0; i < 9; ++i) PutReal(s, kBorders[i], YGNodeStyleGetBorder(node, kOrder[i]));
    // Uses "positionType" because "position" is already taken by the all-edges inset above;
    // writing both under one key would lose one of them.
    if (YGNodeStyleGetPositionType(node) != YGPositionTypeRelative) PutEnum(s, "positionType", g_positionType, 3, YGNodeStyleGetPositionType(node));
    const YGValue lengths[6] = {YGNodeStyleGetMinWidth(node), YGNodeStyleGetMaxWidth(node), YGNodeStyleGetMinHeight(node),
                                YGNodeStyleGetMaxHeight(node), YGNodeStyleGetWidth(node), YGNodeStyleGetHeight(node)};
    static const char* const kLengthNames[6] = {"minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height"};
    for (int i = 0; i < 6; ++i)
        if (!std::isnan(lengths[i].value)) FLEXPANEL_YGValue_ToStruct(s, kLengthNames[i], lengths[i]);
    const uint32_t count = YGNodeGetChildCount(node);
    // A leaf gets no "nodes" key, and InitFromStruct leaves a node's children alone when that key
    // is absent.
    if (count > 0) {
        RValue list;
        SetUndefined(&list);
        MakeArrayValue(&list, s);
        for (uint32_t i = 0; i < count; ++i) {
            RValue child;
            // GetStruct frees its output first, so child must be a valid value before the call.
            SetUndefined(&child);
            GetStruct(YGNodeGetChild(node, i), &child);
            SET_RValue_Array(&list, &child, s, int(i));
            FREE_RValue(&child);
        }
        s->Add("nodes", list, 0);
        FREE_RValue(&list);
    }
    if (ctx->container != nullptr) {
        RValue elements;
        SetUndefined(&elements);
        // Written for panels from the game file as well as for those made from structs, under the
        // same keys that InitFromStruct reads.
        ctx->container->serialise_elements(&elements);
        s->Add("layerElements", elements, 0);
        FREE_RValue(&elements);
        s->Add("clipContent", ctx->container->get_clip_content(), 0);
    }
    // The struct moves to the caller by plain assignment. value is not freed here, because its
    // reference now belongs to out.
    FREE_RValue(out);
    *out = value;
}

// Calls FLEXPANEL_Delete_Node for each child, which calls back here for the grandchildren, so a
// subtree goes from its leaves upwards.
void DeleteRecursive(YGNodeRef node)
{
    const uint32_t count = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t before = YGNodeGetChildCount(node);
        // Freeing a node takes it out of its parent, so the next child moves to position 0. With
        // three children the count goes 3, 2, 1, 0, and the assertion checks that each step
        // removes exactly one.
        FLEXPANEL_Delete_Node(YGNodeGetChild(node, 0), true);
        TW_ASSERT(YGNodeGetChildCount(node) + 1 == before);
    }
}

}  // namespace

// ---------------------------------------------------------------- contexts

void QFContext::SetName(const char* text)
{
    std::free(name);
    name = text != nullptr ? strdup(text) : nullptr;
    // The slot stands for the name, so equal names get equal hashes and can be compared as
    // integers. A node without a name has 0.
    nameHash = text != nullptr ? Code_Variable_FindAlloc_Slot_From_Name(nullptr, text) : 0;
}

void QFContext::SetData(QFObjectBase* object)
{
    // Setting the same object again returns early, so it is not taken off the global objects and
    // put back on.
    if (data == object) return;
    // The registration keeps the struct from being collected while only this context, which the
    // collector does not see, refers to it. Each add is paired with a remove when the data is
    // replaced or cleared.
    if (data != nullptr) RemoveGlobalObject(data);
    data = object;
    if (data != nullptr) AddGlobalObject(data);
}

// ---------------------------------------------------------------- nodes

YGNodeRef FLEXPANEL_Create_Node(CUILayerContainer* container)
{
    // Appends the node to the table and gives it a context with that index. Slots of deleted nodes
    // are not reused before a reset, so an old handle finds null rather than some newer node.
    // Returns null if Yoga or the table has no memory.
    FLEXPANEL_InitHashes();
    YGNodeRef node = YGNodeNewWithConfig(g_flexpanelConfig);
    if (node == nullptr) return nullptr;
    if (g_flexpanelCount >= g_flexpanelCapacity) {
        // Grows by half in integer arithmetic, with a floor of 10: the capacity goes 0, 10, 15,
        // 22, 33. The floor is needed to get away from 0.
        const int32_t grown = std::max(10, g_flexpanelCapacity * 3 / 2);
        void* block = QFRealloc(g_flexpanelArray, sizeof(YGNodeRef) * size_t(grown));
        // A failed reallocation leaves the old block valid, so only the new node is given back and
        // the table stays as it was.
        if (block == nullptr) {
            YGNodeFree(node);
            return nullptr;
        }
        g_flexpanelArray = static_cast<YGNodeRef*>(block);
        g_flexpanelCapacity = grown;
    }
    auto* ctx = new QFContext();
    ctx->index = g_flexpanelCount;
    ctx->container = container;
    // The context must be attached before the node is handed out, since nearly every function here
    // starts from it.
    YGNodeSetContext(node, ctx);
    g_flexpanelArray[g_flexpanelCount++] = node;
    SetMeasureEntry(ctx->index, nullptr);
    return node;
}

// Removes the node from Yoga, from the table and from the measure array, then its panel and
// context. Without recursive, Yoga detaches the children, which live on as roots with their own
// slots.
void FLEXPANEL_Delete_Node(YGNodeRef node, bool recursive)
{
    // Fetched first because the node can no longer be asked once it is freed, while its index and
    // panel are still needed below.
    QFContext* ctx = FLEXPANEL_Get_Context(node);
    if (recursive) DeleteRecursive(node);
    YGNodeFree(node);
    SetMeasureEntry(ctx->index, nullptr);
    g_flexpanelArray[ctx->index] = nullptr;
    // A panel goes with its node: one made over a script's node is the node's; one read
    // from the game file is its layer's, which must let go of it.
    if (ctx->container != nullptr && !ctx->container->owns_node()) delete ctx->container;
    else if (ctx->container != nullptr) UILayers_PanelNodeDeleted(ctx->container);
    // Clearing through the setters unregisters the data struct and frees the name before the
    // context goes.
    ctx->SetData(nullptr);
    ctx->SetName(nullptr);
    delete ctx;
}

QFContext* FLEXPANEL_Get_Context(YGNodeRef node)
{
    QFContext* ctx = ContextOf(node);
    if (ctx == nullptr) TWAssertFailed("pContext != NULL", __FILE__, __LINE__);
    return ctx;
}

int32_t FLEXPANEL_Get_Index(YGNodeRef node) { return FLEXPANEL_Get_Context(node)->index; }
CUILayerContainer* FLEXPANEL_Get_UILayer_Container(YGNodeRef node) { return FLEXPANEL_Get_Context(node)->container; }
void FLEXPANEL_Set_Name(YGNodeRef node, const char* text) { FLEXPANEL_Get_Context(node)->SetName(text); }

// Resolves the index a handle carries. The range is checked in 64 bits before the table is
// touched, and null means out of range or already deleted.
YGNodeRef FLEXPANEL_Node_At(int64_t index)
{
    if (index < 0 || index >= g_flexpanelCount) return nullptr;
    return g_flexpanelArray[index];
}

// The handle carries the table index and not the pointer, so a handle kept by a script after
// deletion can be recognised by FLEXPANEL_Node_At.
RValue FLEXPANEL_Handle(YGNodeRef node) { return MakeRef(REF_FLEXPANEL, FLEXPANEL_Get_Index(node)); }

// ---------------------------------------------------------------- lengths

// A length: "auto" (when an auto setter is given), a number followed by "%", or points
// (text after the number ignored, none gives 0); any other value as points.
void SetCSSValue(YGNodeRef node, const RValue* value, void (*setPoints)(YGNodeRef, float),
                 void (*setPercent)(YGNodeRef, float), void (*setAuto)(YGNodeRef))
{
    if (value->Kind() == VALUE_STRING) {
        const char* text = RValueText(*value);
        // Only the first four characters are compared, so longer text that begins with "auto"
        // counts as well.
        if (setAuto != nullptr && std::strncmp(text, "auto", 4) == 0) {
            setAuto(node);
            return;
        }
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        // The percent sign must follow the number directly: "50%" is 50 percent, while "50 %" and
        // "50px" are 50 points because parsing stops at the space or the "p".
        if (end != text && *end == '%') setPercent(node, float(number));
        else setPoints(node, end != text ? float(number) : 0.0f);
        return;
    }
    setPoints(node, float(RealOf(*value)));
}

// The same reading for styles set per edge, without a word for automatic lengths.
void SetCSSValueEdge(YGNodeRef node, const RValue* value, YGEdge edge, void (*setPoints)(YGNodeRef, YGEdge, float),
                     void (*setPercent)(YGNodeRef, YGEdge, float))
{
    if (value->Kind() == VALUE_STRING) {
        const char* text = RValueText(*value);
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        if (end != text && *end == '%') setPercent(node, edge, float(number));
        else setPoints(node, edge, end != text ? float(number) : 0.0f);
        return;
    }
    setPoints(node, edge, float(RealOf(*value)));
}

// ---------------------------------------------------------------- the struct form

bool FLEXPANEL_Init_From_Struct(YGNodeRef node, RValue* value)
{
    // Does not parse JSON and raises no error for an unknown key; a false result leaves that to
    // the caller.
    return InitFromStruct(node, value);
}

// Accepts a struct or JSON text. JSON whose top value is not an object, such as 5, changes no
// style and raises no error.
void FLEXPANEL_Handle_Struct(YGNodeRef node, RValue* value)
{
    RValue parsed;
    SetUndefined(&parsed);
    RValue* source = value;
    if (value->Kind() != VALUE_OBJECT) {
        const std::string text = TextOf(*value);
        if (!JsonParse(&parsed, text.c_str())) {
            // The parser's message may be null, and a null must not reach the "%s" format.
            QFError("json parsing error - %s", g_pJsonParseError != nullptr ? g_pJsonParseError : "");
            return;
        }
        source = &parsed;
    }
    bool ok;
    try {
        ok = InitFromStruct(node, source);
    } catch (...) {
        // Reading the struct can raise a script error as an exception, and the parsed tree would
        // leak if it were not freed on this path too.
        FREE_RValue(&parsed);
        throw;
    }
    FREE_RValue(&parsed);
    // Raised last, after the parsed value is freed, because this call may not return. By then the
    // known keys have been applied, so the error does not undo them.
    if (!ok) QFError("%s", g_FLEXPANEL_InitError != nullptr ? g_FLEXPANEL_InitError : "");
}

void FLEXPANEL_GetStruct(YGNodeRef node, RValue* out) { GetStruct(node, out); }

// An index with no live node leaves out unset, which the caller can tell apart from a struct.
void FLEXPANEL_GetStructForNodeId(int32_t index, RValue* out)
{
    FREE_RValue(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    YGNodeRef node = FLEXPANEL_Node_At(index);
    if (node != nullptr) GetStruct(node, out);
}

// Compares the value's text exactly, including case. Since -1 means no match, table values must
// not be negative.
int32_t FLEXPANEL_StringToEnum(const SFLEXPANEL_constant* table, int count, const RValue* value)
{
    const std::string text = TextOf(*value);
    for (int i = 0; i < count; ++i)
        if (text == table[i].name) return table[i].value;
    return -1;
}

// The first row with the value wins, so the preferred name has to come before its synonyms. The
// text belongs to the table and must not be freed.
const char* FLEXPANEL_EnumToString(const SFLEXPANEL_constant* table, int count, int32_t value)
{
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return nullptr;
}

// Writes a length so that SetCSSValue can read it back: points as a number, percent as text with
// the sign right after the digits. An undefined unit adds no key.
void FLEXPANEL_YGValue_ToStruct(QFObjectBase* object, const char* key, YGValue length)
{
    switch (length.unit) {
    case YGUnitPoint: object->Add(key, double(length.value), 0); break;
    case YGUnitPercent: {
        std::string text;
        const double v = length.value;
        // Whole percentages are printed as integers, so 33 gives "33%" and not a form with
        // decimals. The limit of 1e15 keeps the cast within int64 range; a value such as 12.5 uses
        // the runtime's own number text.
        if (v == std::floor(v) && std::fabs(v) < 1e15) {
            text = std::to_string(int64_t(v));
        } else {
            RValue r;
            SetReal(&r, v);
            ValueText t(r);
            text = t.c_str();
        }
        text += "%";
        PutNodeText(object, key, text.c_str());
        break;
    }
    case YGUnitAuto: PutNodeText(object, key, "auto"); break;
    default: break;
    }
}

// ---------------------------------------------------------------- measure functions

const RValue* FLEXPANEL_MeasureFunc(YGNodeRef node)
{
    // The pointer returned leads into the array itself and holds only while the array is
    // unchanged, which is why FLEXPANEL_NodeMeasureFunc copies the value before running script
    // code.
    if (g_varFlexPanelMeasureFuncsArray.Kind() != VALUE_ARRAY) return nullptr;
    const int32_t index = FLEXPANEL_Get_Index(node);
    const RefDynamicArrayOfRValue* a = g_varFlexPanelMeasureFuncsArray.pArray;
    if (index >= a->length) return nullptr;
    const RValue* v = &a->m_Array[index];
    return v->Kind() == VALUE_UNDEFINED || v->Kind() == VALUE_UNSET ? nullptr : v;
}

bool FLEXPANEL_NodeHasMeasureFunc(YGNodeRef node) { return FLEXPANEL_MeasureFunc(node) != nullptr; }

// Stores the script function first and then registers the shared callback, which finds it again
// through the node's index. Null or undefined clears both.
void FLEXPANEL_SetMeasureFunc(YGNodeRef node, const RValue* value)
{
    const bool clear = value == nullptr || value->Kind() == VALUE_UNDEFINED;
    SetMeasureEntry(FLEXPANEL_Get_Index(node), clear ? nullptr : value);
    YGNodeSetMeasureFunc(node, clear ? nullptr : FLEXPANEL_NodeMeasureFunc);
    // Makes a replaced function run again instead of the cached size being kept. Yoga accepts this
    // call only on a leaf with a measure function, so it comes after the registration and is
    // skipped when clearing.
    if (!clear) YGNodeMarkDirty(node);
}

namespace {
int32_t s_measuring = 0;   // measure functions running, one inside another's layout too
}  // namespace

// A count and not a flag, because a measure function may start another layout: it goes 1, 2, 1, 0,
// and the outer function still counts as running when the inner one ends.
bool FLEXPANEL_Measuring() { return s_measuring > 0; }

// Yoga's callback during layout. It passes width, width mode, height and height mode to the script
// function, the modes as Yoga's numbers (0 undefined, 1 exactly, 2 at most), and takes the size
// from the returned struct.
YGSize FLEXPANEL_NodeMeasureFunc(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode)
{
    // The offered size is the starting answer, so a missing function, a result that is no struct,
    // or a struct without "width" or "height" keeps the offered value for that part.
    YGSize size{width, height};
    const RValue* stored = FLEXPANEL_MeasureFunc(const_cast<YGNodeRef>(node));
    if (stored == nullptr) return size;
    RValue callee;
    SetUndefined(&callee);
    // The script may replace or clear its own measure function while it runs, so the callee is
    // held by a copy and not by the array entry.
    COPY_RValue(&callee, stored);
    RValue args[4];
    SetReal(&args[0], width);
    SetReal(&args[1], double(widthMode));
    SetReal(&args[2], height);
    SetReal(&args[3], double(heightMode));
    RValue answer;
    SetUndefined(&answer);
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    try {
        ++s_measuring;
        CALL_RValue(global, global, &answer, &callee, 4, args);
        --s_measuring;
    } catch (...) {
        // Without this an error in the script would leave the count above 0, and
        // FLEXPANEL_Measuring would stay true from then on.
        --s_measuring;
        FREE_RValue(&callee);
        FREE_RValue(&answer);
        throw;
    }
    if (answer.Kind() == VALUE_OBJECT && answer.pObj != nullptr && answer.pObj->m_qfvarsMap != nullptr) {
        FLEXPANEL_InitHashes();
        if (const RValue* w = answer.pObj->m_qfvarsMap->Find(s_keySlot[kWidth])) size.width = float(REAL_RValue(w));
        if (const RValue* h = answer.pObj->m_qfvarsMap->Find(s_keySlot[kHeight])) size.height = float(REAL_RValue(h));
    }
    FREE_RValue(&callee);
    FREE_RValue(&answer);
    return size;
}

// ---------------------------------------------------------------- lifetime

void FLEXPANEL_Reset()
{
    for (int32_t i = 0; i < g_flexpanelCount; ++i) {
        if (g_flexpanelArray[i] == nullptr) continue;
        QFContext* ctx = ContextOf(g_flexpanelArray[i]);
        // Freeing a node unlinks it from its parent and children, so the table can be walked in
        // index order without regard to the tree. The context was fetched just before, as it
        // cannot be read from a freed node.
        YGNodeFree(g_flexpanelArray[i]);
        // A panel that owns its node belongs to its layer's tree and is left to it; only panels
        // made over a script's node are deleted here.
        if (ctx != nullptr && ctx->container != nullptr && !ctx->container->owns_node()) delete ctx->container;
        if (ctx != nullptr) {
            std::free(ctx->name);
            delete ctx;
        }
    }
    QFFree(g_flexpanelArray);
    g_flexpanelArray = nullptr;
    g_flexpanelCount = g_flexpanelCapacity = 0;
    // Undefined is what EnsureMeasureArray tests for, so the next node created starts a new array
    // whose indices begin at 0 again, like the table's.
    g_varFlexPanelMeasureFuncsArray = RValue{{.v64 = 0}, 0, VALUE_UNDEFINED};
    g_flexpanelMeasureFuncsArray = nullptr;
    g_hashNodes = -1;
    g_FLEXPANEL_InitError = nullptr;
}

// Nodes keep a pointer to the shared config, so they have to be gone before this runs. The null
// test makes a second call do nothing.
void FINALIZE_Yoga()
{
    if (g_flexpanelConfig == nullptr) return;
    YGConfigFree(g_flexpanelConfig);
    g_flexpanelConfig = nullptr;
}
