// The flex-panel built-ins, in their registration order.
#include "ui/flex_panel_builtins.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"
#include "layers/layer_builtin_args.h"  // REF_FLEXPANEL
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"
#include "ui/ui_layers.h"

namespace {

using Args = RValue*;

// A node argument: a flexpanel reference or its index, naming a live node.
YGNodeRef NodeArg(Args args, int i)
{
    // QFGetRef turns the argument into an index, whether it came as a reference or as a plain
    // number, and FLEXPANEL_Node_At turns the index into a node.
    const int32_t index =
        QFGetRef(args, i, REF_FLEXPANEL, g_flexpanelCount, reinterpret_cast<void* const*>(g_flexpanelArray), false, false);
    YGNodeRef node = FLEXPANEL_Node_At(index);
    // After the report the null node is still returned, so each caller has to test for it before
    // using the node. Built-ins with a result then return with that result untouched.
    if (node == nullptr) QFError("invalid flexpanel node at argument %d", i);
    return node;
}

// Puts a node reference into a result slot. What the slot held is released first. A null node
// becomes undefined, which lets a caller pass on a failed search or the missing parent of a root
// without a test of its own.
void SetNodeResult(RValue& result, YGNodeRef node)
{
    FREE_RValue(&result);
    if (node == nullptr) SetUndefined(&result);
    else result = FLEXPANEL_Handle(node);
}

// Replaces the result with a new, empty script struct and returns a pointer to it for adding
// members. The slot is set to undefined before QFSetInstance and the constructor work on it. The
// pointer is the object held in the result, so callers add to it and do not free it.
QFObjectBase* NewResultStruct(RValue& result)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    QFSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    return result.pObj;
}

// A length goes back to script as a struct with two members, the number and its unit. The number
// alone would not tell 50 points from 50 percent.
void SetLengthResult(RValue& result, YGValue v)
{
    QFObjectBase* s = NewResultStruct(result);
    s->Add("value", double(v.value), 0);
    s->Add("unit", double(v.unit), 0);
}

// Depth-first search that tests the node itself before its children, so the start node can be the
// answer. With children B and D under A, where D and B's child C share a name, the search returns
// C, because B's whole subtree is walked before D.
YGNodeRef FindByName(YGNodeRef node, const char* name)
{
    const QFContext* ctx = FLEXPANEL_Get_Context(node);
    // A node may have no name. The null test has to come first, since strcmp must not be given a
    // null pointer.
    if (ctx->name != nullptr && std::strcmp(ctx->name, name) == 0) return node;
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i)
        if (YGNodeRef found = FindByName(YGNodeGetChild(node, i), name)) return found;
    return nullptr;
}

// The same walk as FindByName, comparing the stored name hash in place of the text. The first node
// in that order with an equal hash wins.
YGNodeRef FindByHash(YGNodeRef node, int32_t hash)
{
    if (FLEXPANEL_Get_Context(node)->nameHash == hash) return node;
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i)
        if (YGNodeRef found = FindByHash(YGNodeGetChild(node, i), hash)) return found;
    return nullptr;
}

// Marks the childless nodes below a root that have a measure function, so that the next layout
// asks those functions again. What a script function answers can change without any style change,
// and the sizes remembered in the node would otherwise still be used.
void MarkMeasuredLeaves(YGNodeRef node)
{
    const uint32_t count = YGNodeGetChildCount(node);
    if (count == 0) {
        // A node without a parent is passed over, so a layout started on a single measured node
        // marks nothing here.
        if (YGNodeGetParent(node) != nullptr && FLEXPANEL_NodeHasMeasureFunc(node)) YGNodeMarkDirty(node);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) MarkMeasuredLeaves(YGNodeGetChild(node, i));
}

// ---------------------------------------------------------------- tree and nodes

void F_FlexpanelCreateNode(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // The node is created with default style and its reference stored first. A struct argument is
    // then applied on top. A missing or undefined argument leaves the defaults, and args[0] is
    // read only after argc has shown that it exists.
    YGNodeRef node = FLEXPANEL_Create_Node(nullptr);
    SetNodeResult(result, node);
    if (node != nullptr && argc > 0 && args[0].Kind() != VALUE_UNDEFINED) FLEXPANEL_Handle_Struct(node, &args[0]);
}

// A measure function runs inside a layout pass, which walks the nodes and their child
// lists: a node deleted, a child list changed or a second layout begun under it would
// leave the pass reading freed or moved nodes. Refused while one runs.
bool TreeChangeable(const char* name)
{
    // Callers ask this before they read any argument or touch the tree, and return at once on
    // false. The name is used only in the message.
    if (!FLEXPANEL_Measuring()) return true;
    QFError("%s :: the node tree cannot be changed while a measure function runs", name);
    return false;
}

// Deletes one node or, with a true second argument, its subtree too. The checks run in a fixed
// order: no measure function running, the node still alive, and not the root of a UI layer. A
// refusal at any of them leaves the tree and the result as they were.
void F_FlexpanelDeleteNode(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    if (!TreeChangeable("flexpanel_delete_node")) return;
    PaddedArgs<1> a(argc, args);
    // NodeArg is not used here, so that a node which is already gone gets the message below and
    // not the general one about an invalid argument.
    const int32_t index = QFGetRef(a.get(), 0, REF_FLEXPANEL, g_flexpanelCount, nullptr, true, false);
    YGNodeRef node = FLEXPANEL_Node_At(index);
    if (node == nullptr) {
        QFError("Flexpanel node has already been deleted");
        return;
    }
    if (UILayers_IsLayer(FLEXPANEL_Get_UILayer_Container(node))) {
        QFError("The root node of a UI layer cannot be deleted");
        return;
    }
    // The flag is read from args under its own argc test, because the padded copy is made for one
    // argument only. Without the flag the delete is not recursive.
    const bool recursive = argc > 1 && BOOL_RValue(&args[1]);
    FLEXPANEL_Delete_Node(node, recursive);
    FREE_RValue(&result);
    SetUndefined(&result);
}

// Every check comes before the first change, so a refused insert leaves both nodes as they were.
// Only after the last one does the parent lose its measure function and gain the child.
void F_FlexpanelNodeInsertChild(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    if (!TreeChangeable("flexpanel_node_insert_child")) return;
    PaddedArgs<3> a(argc, args);
    YGNodeRef parent = NodeArg(a.get(), 0);
    YGNodeRef child = NodeArg(a.get(), 1);
    const int32_t index = QFGetInt32(a.get(), 2);
    if (parent == nullptr || child == nullptr) return;
    // A child has one parent at a time. To move a node, a script first removes it from its old
    // parent and then inserts it.
    if (YGNodeGetParent(child) != nullptr) {
        QFError("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // A layer's root under another node would be freed by a recursive delete of that
    // node, which never asks for the root's refusal, while the layer still lays it out.
    if (UILayers_IsLayer(FLEXPANEL_Get_UILayer_Container(child))) {
        QFError("The root node of a UI layer cannot be inserted into another flexpanel node");
        return;
    }
    // The count is made signed so that it compares properly with a negative index. An index equal
    // to the count appends: with 3 children, 0 to 3 are accepted, while -1 and 4 are refused.
    const int32_t count = int32_t(YGNodeGetChildCount(parent));
    if (index < 0 || index > count) {
        QFError("cannot insert child at index %d, only %d children in this node", index, count);
        return;
    }
    // A node inside its own subtree would make a cycle.
    for (YGNodeRef up = parent; up != nullptr; up = YGNodeGetParent(up)) {
        // The child is known to have no parent at this point, so a match means that it is the
        // parent itself or the root of the tree the parent is in.
        if (up == child) {
            QFError("cannot insert child that is already added to another flexpanel node");
            return;
        }
    }
    // A measure function belongs to a node without children, and set_measure_function refuses a
    // node that has some. Inserting a child therefore drops the function, and the console line
    // tells the script author why it is no longer called.
    if (FLEXPANEL_NodeHasMeasureFunc(parent)) {
        const char* name = FLEXPANEL_Get_Context(parent)->name;
        rel_csol->Output("flexpanel_node_insert_child :: removing measure function from node %s\n", name != nullptr ? name : "");
    }
    // This has to stay ahead of the insert, so that the node does not hold a child and a measure
    // function together.
    FLEXPANEL_SetMeasureFunc(parent, nullptr);
    YGNodeInsertChild(parent, child, uint32_t(index));
    // The UI layers are told once the child is in the list, so they see the tree in its new shape.
    UILayers_ChildInserted(parent, child);
}

void F_FlexpanelNodeRemoveChild(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    if (!TreeChangeable("flexpanel_node_remove_child")) return;
    PaddedArgs<2> a(argc, args);
    YGNodeRef parent = NodeArg(a.get(), 0);
    YGNodeRef child = NodeArg(a.get(), 1);
    if (parent == nullptr || child == nullptr) return;
    // Only a direct child can be removed. A grandchild or a node from another tree is refused, and
    // so is a node without a parent.
    if (YGNodeGetParent(child) != parent) {
        QFError("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    YGNodeRemoveChild(parent, child);
}

void F_FlexpanelNodeRemoveAllChildren(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    if (!TreeChangeable("flexpanel_node_remove_all_children")) return;
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) YGNodeRemoveAllChildren(node);
}

// The count covers direct children only, not deeper descendants.
void F_FlexpanelNodeGetNumChildren(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) SetResultReal(result, YGNodeGetChildCount(node));
}

// The second argument picks the kind of lookup. A string searches the node and its whole subtree
// by name, while a number is an index into the direct children. Both give undefined when nothing
// matches.
void F_FlexpanelNodeGetChild(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const RValue& which = a.get()[1];
    if (which.Kind() == VALUE_STRING) {
        SetNodeResult(result, FindByName(node, RValueText(which)));
        return;
    }
    // The index is read as 64 bits and checked before it is narrowed. A value of -1 cast straight
    // to uint32_t would become 4294967295, and 4294967296 would become 0 and pick the first child.
    const int64_t i = QFGetInt64(a.get(), 1);
    SetNodeResult(result, i >= 0 && i < int64_t(YGNodeGetChildCount(node)) ? YGNodeGetChild(node, uint32_t(i)) : nullptr);
}

void F_FlexpanelNodeGetChildHash(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const RValue& which = a.get()[1];
    // A number is a name hash here, not a child index as in F_FlexpanelNodeGetChild. Both branches
    // search the node itself and everything under it.
    if (which.Kind() == VALUE_STRING) SetNodeResult(result, FindByName(node, RValueText(which)));
    else SetNodeResult(result, FindByHash(node, QFGetInt32(a.get(), 1)));
}

void F_FlexpanelNodeGetStruct(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) FLEXPANEL_GetStruct(node, &result);
}

// A root has no parent, and the null that comes back for it reaches the script as undefined.
void F_FlexpanelNodeGetParent(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) SetNodeResult(result, YGNodeGetParent(node));
}

void F_FlexpanelNodeGetName(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    // The result is made undefined first and overwritten only if there is a name, so an unnamed
    // node gives undefined and not an empty string.
    FREE_RValue(&result);
    SetUndefined(&result);
    if (const char* name = FLEXPANEL_Get_Context(node)->name) QFSetString(&result, name);
}

void F_FlexpanelNodeSetName(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    // A value that is not a string is named by its text form. The converted text is a local, so
    // the pointer from c_str stays valid until FLEXPANEL_Set_Name has returned.
    ValueText text(a.get()[1]);
    FLEXPANEL_Set_Name(node, a.get()[1].Kind() == VALUE_STRING ? RValueText(a.get()[1]) : text.c_str());
}

void F_FlexpanelNodeGetData(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    QFContext* ctx = FLEXPANEL_Get_Context(node);
    // The data struct is made on the first request and kept in the node's context. Later calls
    // then return the same struct, and members a script adds to it are still there.
    if (ctx->data == nullptr) {
        RValue fresh;
        SetUndefined(&fresh);
        QFSetInstance(&fresh);
        JS_GenericObjectConstructor(fresh, nullptr, nullptr, 0, nullptr);
        ctx->SetData(fresh.pObj);
        // Releases only this function's own hold on the new struct. From here on it is reached
        // through ctx->data.
        FREE_RValue(&fresh);
    }
    SetObjectResult(result, ctx->data);
}

void F_FlexpanelNodeSetData(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    const RValue& v = a.get()[1];
    // Anything but a struct is ignored without an error, and the old data stays. The pointer is
    // tested before m_kind is read through it.
    if (node == nullptr || v.Kind() != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_kind != OBJECT_KIND_STRUCT) return;
    FLEXPANEL_Get_Context(node)->SetData(v.pObj);
}

void F_FlexpanelNodeGetMeasureFunction(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    FREE_RValue(&result);
    // Undefined is the answer for a node without a measure function. Otherwise the stored function
    // value is copied over it.
    SetUndefined(&result);
    if (const RValue* f = FLEXPANEL_MeasureFunc(node)) COPY_RValue(&result, f);
}

void F_FlexpanelNodeSetMeasureFunction(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const RValue& v = a.get()[1];
    const bool undefined = v.Kind() == VALUE_UNDEFINED;
    // A node with children is refused whatever the value is, even undefined. On a childless node,
    // undefined passes without the callable test and is handed on to clear the function.
    if (YGNodeGetChildCount(node) > 0 || (!undefined && !RValue_IsCallable(&v))) {
        QFError("Unable to set measure function on flexpanel node");
        return;
    }
    FLEXPANEL_SetMeasureFunc(node, &v);
}

// Lays out the tree under a node for a given width, height and direction. Stale measured leaves
// are marked before the pass begins, since marking them afterwards would affect only the next one.
void F_FlexpanelCalculateLayout(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    if (!TreeChangeable("flexpanel_calculate_layout")) return;
    // The count is tested before padding, because the padded copy would hide that no node was
    // passed and NodeArg would then report a different error.
    if (argc < 1) {
        QFError("flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
        return;
    }
    PaddedArgs<4> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    // An omitted or undefined size becomes NAN, the same value as the engine's kFlexUndefined, so
    // that dimension is left open. It is not read as 0, which would be a real size.
    auto size = [&](int i) {
        const RValue& v = a.get()[i];
        return (v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET) ? NAN : QFGetFloat(a.get(), i);
    };
    const float width = size(1), height = size(2);
    // Without a direction the layout runs left to right.
    const YGDirection direction = argc >= 4 ? YGDirection(QFGetInt32(a.get(), 3)) : YGDirectionLTR;
    // Measured leaves are marked unless a fifth argument is given and is false. Four arguments, or
    // a true fifth, mark them. An explicit false lets the pass reuse remembered sizes, which saves
    // calls into script when the measured content has not changed.
    if (!(argc >= 5 && !BOOL_RValue(&args[4]))) MarkMeasuredLeaves(node);
    YGNodeCalculateLayout(node, width, height, direction);
}

// A node of a UI layer that was never laid out is laid out with its layer; any other
// node answers with the values it has.
void LayOutBeforeQuery(YGNodeRef node)
{
    // A NAN width is the sign of a node that no layout has reached. Any other width returns at
    // once, even if a style was changed since, so the query can answer with older values.
    if (!std::isnan(YGNodeLayoutGetWidth(node))) return;
    // The walk starts at the node itself and stops at the first container that is a UI layer.
    // Other containers are passed over. If the root is reached without finding one, nothing is
    // laid out and the query reads the node as it is.
    for (YGNodeRef up = node; up != nullptr; up = YGNodeGetParent(up)) {
        CUILayerContainer* c = FLEXPANEL_Get_UILayer_Container(up);
        // The kind is tested before the cast, because a static_cast to the wrong class would not
        // be noticed at run time.
        if (c != nullptr && c->is_ui_layer()) {
            static_cast<tw::uilayer::UILayer*>(c)->layout_for_query();
            return;
        }
    }
}

void F_FlexpanelNodeLayoutGetPosition(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    // This may run a layout, so it has to come before any of the layout values are read.
    LayOutBeforeQuery(node);
    double ox = 0, oy = 0;
    // Positions are relative to the parent unless a second argument is given and is false. An
    // undefined one counts as not given.
    if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED && !BOOL_RValue(&args[1])) {
        // Sums the offsets of the ancestors, starting at the parent, since the node's own offset
        // is added below. For a node at left 10 in a parent at 20 in a root at 5, ox is 25 and the
        // reported left is 35.
        for (YGNodeRef up = YGNodeGetParent(node); up != nullptr; up = YGNodeGetParent(up)) {
            ox += YGNodeLayoutGetLeft(up);
            oy += YGNodeLayoutGetTop(up);
        }
    }
    QFObjectBase* s = NewResultStruct(result);
    s->Add("left", ox + YGNodeLayoutGetLeft(node), 0);
    s->Add("top", oy + YGNodeLayoutGetTop(node), 0);
    s->Add("width", double(YGNodeLayoutGetWidth(node)), 0);
    s->Add("height", double(YGNodeLayoutGetHeight(node)), 0);
    s->Add("bottom", oy + YGNodeLayoutGetBottom(node), 0);
    s->Add("right", ox + YGNodeLayoutGetRight(node), 0);
    s->Add("hadOverflow", YGNodeLayoutGetHadOverflow(node), 0);
    s->Add("direction", double(YGNodeLayoutGetDirection(node)), 0);
    s->Add("paddingLeft", double(YGNodeLayoutGetPadding(node, YGEdgeLeft)), 0);
    s->Add("paddingRight", double(YGNodeLayoutGetPadding(node, YGEdgeRight)), 0);
    s->Add("paddingTop", double(YGNodeLayoutGetPadding(node, YGEdgeTop)), 0);
    s->Add("paddingBottom", double(YGNodeLayoutGetPadding(node, YGEdgeBottom)), 0);
    s->Add("marginLeft", double(YGNodeLayoutGetMargin(node, YGEdgeLeft)), 0);
    s->Add("marginRight", double(YGNodeLayoutGetMargin(node, YGEdgeRight)), 0);
    s->Add("marginTop", double(YGNodeLayoutGetMargin(node, YGEdgeTop)), 0);
    s->Add("marginBottom", double(YGNodeLayoutGetMargin(node, YGEdgeBottom)), 0);
}

void F_FlexpanelSetRoundingScale(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    const double scale = QFGetReal(a.get(), 0);
    // NaN and infinity are caught by isfinite, and zero is let through because it turns rounding
    // off. A scale of 2 rounds to steps of 0.5.
    if (!std::isfinite(scale) || scale < 0) {
        QFError("rounding scale factor must be a finite non-negative number");
        return;
    }
    // The scale goes into the shared flex-panel configuration and does not belong to one node or
    // one layer.
    YGConfigSetPointScaleFactor(g_flexpanelConfig, float(scale));
}

void F_FlexpanelGetRoundingScale(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetResultReal(result, YGConfigGetPointScaleFactor(g_flexpanelConfig));
}

// ---------------------------------------------------------------- style getters

template <typename T, T (*Get)(YGNodeConstRef)>
void GetNumber(RValue& result, int argc, Args args)
{
    // The style getter is a template argument, so one body serves every plain number and enum. An
    // enum reaches the script as its numeric value.
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) SetResultReal(result, double(Get(node)));
}
// The counterpart of GetNumber for styles that carry a unit. The script receives the struct built
// by SetLengthResult.
template <YGValue (*Get)(YGNodeConstRef)>
void GetLength(RValue& result, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    if (YGNodeRef node = NodeArg(a.get(), 0)) SetLengthResult(result, Get(node));
}
// For styles kept per edge or per gutter. E is the index type of the wrapped getter and T what it
// returns, which decides whether the script gets a number or a value and unit struct.
template <typename E, typename T, T (*Get)(YGNodeConstRef, E)>
void GetEdgeNumber(RValue& result, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const int32_t e = QFGetInt32(a.get(), 1);
    // The choice has to be made at compile time. A YGValue cannot be converted to double, so an
    // ordinary if would fail to compile for margin, padding and position.
    if constexpr (std::is_same_v<T, YGValue>) SetLengthResult(result, Get(node, E(e)));
    else SetResultReal(result, double(Get(node, E(e))));
}

// Gives a getter body the full signature that the table rows need, dropping the two instance
// arguments, which the bodies do not use.
#define TW_FLEX_GETTER(fn, body) \
    void fn(RValue& result, CInstance*, CInstance*, int argc, Args args) { body(result, argc, args); }

// The second argument stands in its own parentheses because the preprocessor does not know
// template brackets. Without them the comma in GetNumber<A, B> would split it into two macro
// arguments.
TW_FLEX_GETTER(F_GetAlignContent, (GetNumber<YGAlign, YGNodeStyleGetAlignContent>))
TW_FLEX_GETTER(F_GetAlignItems, (GetNumber<YGAlign, YGNodeStyleGetAlignItems>))
TW_FLEX_GETTER(F_GetAlignSelf, (GetNumber<YGAlign, YGNodeStyleGetAlignSelf>))
TW_FLEX_GETTER(F_GetAspectRatio, (GetNumber<float, YGNodeStyleGetAspectRatio>))
TW_FLEX_GETTER(F_GetFlex, (GetNumber<float, YGNodeStyleGetFlex>))
TW_FLEX_GETTER(F_GetFlexGrow, (GetNumber<float, YGNodeStyleGetFlexGrow>))
TW_FLEX_GETTER(F_GetFlexShrink, (GetNumber<float, YGNodeStyleGetFlexShrink>))
TW_FLEX_GETTER(F_GetDisplay, (GetNumber<YGDisplay, YGNodeStyleGetDisplay>))
TW_FLEX_GETTER(F_GetFlexDirection, (GetNumber<YGFlexDirection, YGNodeStyleGetFlexDirection>))
TW_FLEX_GETTER(F_GetFlexWrap, (GetNumber<YGWrap, YGNodeStyleGetFlexWrap>))
TW_FLEX_GETTER(F_GetJustifyContent, (GetNumber<YGJustify, YGNodeStyleGetJustifyContent>))
TW_FLEX_GETTER(F_GetDirection, (GetNumber<YGDirection, YGNodeStyleGetDirection>))
TW_FLEX_GETTER(F_GetPositionType, (GetNumber<YGPositionType, YGNodeStyleGetPositionType>))
TW_FLEX_GETTER(F_GetGap, (GetEdgeNumber<YGGutter, float, YGNodeStyleGetGap>))
TW_FLEX_GETTER(F_GetBorder, (GetEdgeNumber<YGEdge, float, YGNodeStyleGetBorder>))
TW_FLEX_GETTER(F_GetMargin, (GetEdgeNumber<YGEdge, YGValue, YGNodeStyleGetMargin>))
TW_FLEX_GETTER(F_GetPadding, (GetEdgeNumber<YGEdge, YGValue, YGNodeStyleGetPadding>))
TW_FLEX_GETTER(F_GetPosition, (GetEdgeNumber<YGEdge, YGValue, YGNodeStyleGetPosition>))
TW_FLEX_GETTER(F_GetFlexBasis, (GetLength<YGNodeStyleGetFlexBasis>))
TW_FLEX_GETTER(F_GetMinWidth, (GetLength<YGNodeStyleGetMinWidth>))
TW_FLEX_GETTER(F_GetMaxWidth, (GetLength<YGNodeStyleGetMaxWidth>))
TW_FLEX_GETTER(F_GetMinHeight, (GetLength<YGNodeStyleGetMinHeight>))
TW_FLEX_GETTER(F_GetMaxHeight, (GetLength<YGNodeStyleGetMaxHeight>))
TW_FLEX_GETTER(F_GetWidth, (GetLength<YGNodeStyleGetWidth>))
TW_FLEX_GETTER(F_GetHeight, (GetLength<YGNodeStyleGetHeight>))

// ---------------------------------------------------------------- style setters

template <typename E, void (*Set)(YGNodeRef, E)>
void SetEnum(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    // The setter templates have the full built-in signature already, so the table names their
    // instances directly and they need no macro like the getters.
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node != nullptr) Set(node, E(QFGetInt32(a.get(), 1)));
}
template <void (*Set)(YGNodeRef, float)>
void SetNumber(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node != nullptr) Set(node, QFGetFloat(a.get(), 1));
}

void F_SetDisplay(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const int32_t display = QFGetInt32(a.get(), 1);
    YGNodeStyleSetDisplay(node, YGDisplay(display));
    // A node can be without a container, and then only the style changes. With one, its visibility
    // follows the style: YGDisplayNone hides it and any other value shows it.
    if (CUILayerContainer* container = FLEXPANEL_Get_UILayer_Container(node)) container->set_visibility(display != YGDisplayNone);
}

void F_SetGap(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node != nullptr) YGNodeStyleSetGap(node, YGGutter(QFGetInt32(a.get(), 1)), QFGetFloat(a.get(), 2));
}

void F_SetBorder(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node != nullptr) YGNodeStyleSetBorder(node, YGEdge(QFGetInt32(a.get(), 1)), QFGetFloat(a.get(), 2));
}

// A unit argument; an undefined value reads as 0.
int32_t UnitArg(Args args, int i)
{
    // What the 0 then means is up to the caller: flex basis ignores it, width and height become
    // auto, and a position edge is cleared. SetLimit has to tell undefined from a real 0 and tests
    // for that itself.
    return args[i].Kind() == VALUE_UNDEFINED ? 0 : QFGetInt32(args, i);
}

void F_SetFlexBasis(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const float v = QFGetFloat(a.get(), 1);
    // Unit 3 sets auto and ignores the number. An undefined unit reads as 0 and, like any other
    // unit not listed, leaves the basis unchanged.
    switch (UnitArg(a.get(), 2)) {
    case 1: YGNodeStyleSetFlexBasis(node, v); break;
    case 2: YGNodeStyleSetFlexBasisPercent(node, v); break;
    case 3: YGNodeStyleSetFlexBasisAuto(node); break;
    default: break;
    }
}

template <void (*Points)(YGNodeRef, float), void (*Percent)(YGNodeRef, float), void (*Auto)(YGNodeRef)>
void SetSize(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const float v = float(QFGetReal(a.get(), 1));
    // Every unit other than 1 and 2 means auto, an undefined one included. A width of 50 with unit
    // 2 is 50 percent, but 50 with an undefined unit becomes auto and the number is dropped.
    switch (UnitArg(a.get(), 2)) {
    case 1: Points(node, v); break;
    case 2: Percent(node, v); break;
    default: Auto(node); break;
    }
}

// A limit: unit 0 clears it (unless zeroClears is off), 1 points, 2 percent.
template <void (*Points)(YGNodeRef, float), void (*Percent)(YGNodeRef, float), bool zeroClears>
void SetLimit(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const float v = float(QFGetReal(a.get(), 1));
    // This is noted before UnitArg turns undefined into 0. Minimum width needs the difference: an
    // undefined unit clears it, while an explicit 0 does not.
    const bool undefinedUnit = a.get()[2].Kind() == VALUE_UNDEFINED;
    const int32_t unit = UnitArg(a.get(), 2);
    // A limit is cleared by setting it to NAN points. Units other than 0, 1 and 2 match no branch
    // and leave the limit as it was.
    if (undefinedUnit || (zeroClears && unit == 0)) Points(node, NAN);
    else if (unit == 1) Points(node, v);
    else if (unit == 2) Percent(node, v);
}

void F_SetPosition(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<4> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const YGEdge edge = YGEdge(QFGetInt32(a.get(), 1));
    const float v = QFGetFloat(a.get(), 2);
    // Unit 0 or an undefined unit clears the edge by storing NAN. There is no auto for a position,
    // so 3 changes nothing, and no error is raised.
    switch (UnitArg(a.get(), 3)) {
    case 0: YGNodeStyleSetPosition(node, edge, NAN); break;
    case 1: YGNodeStyleSetPosition(node, edge, v); break;
    case 2: YGNodeStyleSetPositionPercent(node, edge, v); break;
    default: break;
    }
}

void F_SetMargin(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const int32_t edge = QFGetInt32(a.get(), 1);
    const float v = QFGetFloat(a.get(), 2);
    // The unit is optional and means points when left out. It is read from args under its own argc
    // test, since the padded copy is made for three arguments.
    const int32_t unit = argc >= 4 ? QFGetInt32(args, 3) : 1;
    // A negative edge is no edge either: it would index before the node's edges.
    if (edge < 0 || edge > 8) {
        // The accepted values 0 to 8 are the nine slots of the margin array in YGStyle. Returning
        // here keeps a bad edge from reaching any of the setters below.
        QFError("flexpanel_node_style_set_margin() - invalid edge parameter value");
        return;
    }
    // Unlike the size, limit and position setters, this one reports an unknown unit. A unit of 0
    // is unknown too, so it does not clear the margin.
    switch (unit) {
    case 1: YGNodeStyleSetMargin(node, YGEdge(edge), v); break;
    case 2: YGNodeStyleSetMarginPercent(node, YGEdge(edge), v); break;
    case 3: YGNodeStyleSetMarginAuto(node, YGEdge(edge)); break;
    default: QFError("flexpanel_node_style_set_margin() - invalid unit parameter value"); break;
    }
}

void F_SetPadding(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<3> a(argc, args);
    YGNodeRef node = NodeArg(a.get(), 0);
    if (node == nullptr) return;
    const int32_t edge = QFGetInt32(a.get(), 1);
    const float v = QFGetFloat(a.get(), 2);
    const int32_t unit = argc >= 4 ? QFGetInt32(args, 3) : 1;
    // A negative edge is no edge either: it would index before the node's edges.
    if (edge < 0 || edge > 8) {
        QFError("flexpanel_node_style_set_padding() - invalid edge parameter value");
        return;
    }
    // Padding has no auto, so unit 3, which is valid for a margin, is reported here as an error.
    switch (unit) {
    case 1: YGNodeStyleSetPadding(node, YGEdge(edge), v); break;
    case 2: YGNodeStyleSetPaddingPercent(node, YGEdge(edge), v); break;
    default: QFError("flexpanel_node_style_set_padding() - invalid unit parameter value"); break;
    }
}

// ---------------------------------------------------------------- the registration order

constexpr BuiltinRow kRows[] = {
    {"flexpanel_create_node", F_FlexpanelCreateNode, -1},
    {"flexpanel_delete_node", F_FlexpanelDeleteNode, -1},
    {"flexpanel_node_insert_child", F_FlexpanelNodeInsertChild, 3},
    {"flexpanel_node_remove_child", F_FlexpanelNodeRemoveChild, 2},
    {"flexpanel_node_remove_all_children", F_FlexpanelNodeRemoveAllChildren, 1},
    {"flexpanel_node_get_num_children", F_FlexpanelNodeGetNumChildren, 1},
    {"flexpanel_node_get_child", F_FlexpanelNodeGetChild, 2},
    {"flexpanel_node_get_child_hash", F_FlexpanelNodeGetChildHash, 2},
    {"flexpanel_node_get_struct", F_FlexpanelNodeGetStruct, 1},
    {"flexpanel_node_get_parent", F_FlexpanelNodeGetParent, 1},
    {"flexpanel_node_get_name", F_FlexpanelNodeGetName, 1},
    {"flexpanel_node_set_name", F_FlexpanelNodeSetName, 2},
    {"flexpanel_node_get_data", F_FlexpanelNodeGetData, 1},
    {"flexpanel_node_set_data", F_FlexpanelNodeSetData, 2},
    {"flexpanel_node_get_measure_function", F_FlexpanelNodeGetMeasureFunction, 1},
    {"flexpanel_node_set_measure_function", F_FlexpanelNodeSetMeasureFunction, 2},
    {"flexpanel_calculate_layout", F_FlexpanelCalculateLayout, 4},
    {"flexpanel_node_layout_get_position", F_FlexpanelNodeLayoutGetPosition, -1},
    {"flexpanel_set_rounding_scale", F_FlexpanelSetRoundingScale, 1},
    {"flexpanel_get_rounding_scale", F_FlexpanelGetRoundingScale, 0},
    {"flexpanel_node_style_get_align_content", F_GetAlignContent, 1},
    {"flexpanel_node_style_get_align_items", F_GetAlignItems, 1},
    {"flexpanel_node_style_get_align_self", F_GetAlignSelf, 1},
    {"flexpanel_node_style_get_aspect_ratio", F_GetAspectRatio, 1},
    {"flexpanel_node_style_get_flex", F_GetFlex, 1},
    {"flexpanel_node_style_get_flex_grow", F_GetFlexGrow, 1},
    {"flexpanel_node_style_get_flex_shrink", F_GetFlexShrink, 1},
    {"flexpanel_node_style_get_display", F_GetDisplay, 1},
    {"flexpanel_node_style_get_flex_direction", F_GetFlexDirection, 1},
    {"flexpanel_node_style_get_flex_wrap", F_GetFlexWrap, 1},
    {"flexpanel_node_style_get_justify_content", F_GetJustifyContent, 1},
    {"flexpanel_node_style_get_direction", F_GetDirection, 1},
    {"flexpanel_node_style_get_position_type", F_GetPositionType, 1},
    {"flexpanel_node_style_get_gap", F_GetGap, 2},
    {"flexpanel_node_style_get_border", F_GetBorder, 2},
    {"flexpanel_node_style_get_margin", F_GetMargin, 2},
    {"flexpanel_node_style_get_padding", F_GetPadding, 2},
    {"flexpanel_node_style_get_position", F_GetPosition, 2},
    {"flexpanel_node_style_get_flex_basis", F_GetFlexBasis, 1},
    {"flexpanel_node_style_get_min_width", F_GetMinWidth, 1},
    {"flexpanel_node_style_get_max_width", F_GetMaxWidth, 1},
    {"flexpanel_node_style_get_min_height", F_GetMinHeight, 1},
    {"flexpanel_node_style_get_max_height", F_GetMaxHeight, 1},
    {"flexpanel_node_style_get_width", F_GetWidth, 1},
    {"flexpanel_node_style_get_height", F_GetHeight, 1},
    {"flexpanel_node_style_set_align_content", SetEnum<YGAlign, YGNodeStyleSetAlignContent>, 2},
    {"flexpanel_node_style_set_align_items", SetEnum<YGAlign, YGNodeStyleSetAlignItems>, 2},
    {"flexpanel_node_style_set_align_self", SetEnum<YGAlign, YGNodeStyleSetAlignSelf>, 2},
    {"flexpanel_node_style_set_flex_direction", SetEnum<YGFlexDirection, YGNodeStyleSetFlexDirection>, 2},
    {"flexpanel_node_style_set_flex_wrap", SetEnum<YGWrap, YGNodeStyleSetFlexWrap>, 2},
    {"flexpanel_node_style_set_justify_content", SetEnum<YGJustify, YGNodeStyleSetJustifyContent>, 2},
    {"flexpanel_node_style_set_direction", SetEnum<YGDirection, YGNodeStyleSetDirection>, 2},
    {"flexpanel_node_style_set_position_type", SetEnum<YGPositionType, YGNodeStyleSetPositionType>, 2},
    {"flexpanel_node_style_set_display", F_SetDisplay, 2},
    {"flexpanel_node_style_set_aspect_ratio", SetNumber<YGNodeStyleSetAspectRatio>, 2},
    {"flexpanel_node_style_set_flex", SetNumber<YGNodeStyleSetFlex>, 2},
    {"flexpanel_node_style_set_flex_grow", SetNumber<YGNodeStyleSetFlexGrow>, 2},
    {"flexpanel_node_style_set_flex_shrink", SetNumber<YGNodeStyleSetFlexShrink>, 2},
    {"flexpanel_node_style_set_gap", F_SetGap, 3},
    {"flexpanel_node_style_set_border", F_SetBorder, 3},
    {"flexpanel_node_style_set_flex_basis", F_SetFlexBasis, 3},
    {"flexpanel_node_style_set_width", SetSize<YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto>, 3},
    {"flexpanel_node_style_set_height", SetSize<YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto>, 3},
    {"flexpanel_node_style_set_min_height", SetLimit<YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, true>, 3},
    {"flexpanel_node_style_set_max_width", SetLimit<YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, true>, 3},
    {"flexpanel_node_style_set_max_height", SetLimit<YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, true>, 3},
    // Unit 0 leaves the minimum width as it is, unlike the other limits.
    {"flexpanel_node_style_set_min_width", SetLimit<YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, false>, 3},
    {"flexpanel_node_style_set_position", F_SetPosition, 4},
    {"flexpanel_node_style_set_margin", F_SetMargin, 3},
    {"flexpanel_node_style_set_padding", F_SetPadding, 3},
};
// The array size divided by the size of one row is the number of rows. A row added to or dropped
// from the table stops the build here until the count is changed with it.
static_assert(sizeof kRows / sizeof kRows[0] == 70, "seventy flex-panel built-ins");

}  // namespace

// The table and the functions in it are in an unnamed namespace, so other code reaches them
// through this registration and cannot link to them by name.
void InitYogaFunctions() { RegisterRows(kRows); }

#undef TW_FLEX_GETTER
