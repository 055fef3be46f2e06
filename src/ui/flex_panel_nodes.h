// Flex panels: the nodes of flexbox layout trees as scripts and UI layers hold them.
// Every node has a small index in a table that is never compacted (scripts keep
// nodes as references of type "flexpanel" to that index), a context record beside
// it (name, user data, index, the UI-layer container it lays out), an entry in the
// one script array of measure functions, and a struct form with CSS-like keys that
// reads and writes the whole subtree.
//
// Relies on the flex engine (ui/flex/flex_layout.h), the object model for structs,
// json-c through the runtime's JSON reader, and the variable table for key slots.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "ui/flex/flex_layout.h"

class QFObjectBase;
namespace tw::uilayer {
class UILayerContainer;
}
using CUILayerContainer = tw::uilayer::UILayerContainer;

struct QFContext {
    char* name = nullptr;                 // owned copy, or null
    QFObjectBase* data = nullptr;         // user struct, kept alive as a global object while attached
    int32_t nameHash = 0;                 // variable slot of the name, 0 without one
    int32_t index = 0;                    // position in the node table
    CUILayerContainer* container = nullptr;  // the UI-layer container this node lays out, or null

    void SetName(const char* text);
    void SetData(QFObjectBase* object);
};

struct SFLEXPANEL_constant {
    const char* name;
    int32_t value;
};

extern YGConfigRef g_flexpanelConfig;      // shared by every node; its point scale is the rounding scale
extern YGNodeRef* g_flexpanelArray;        // the node table; null entries for deleted nodes
extern int32_t g_flexpanelCount;           // indices handed out
extern int32_t g_flexpanelCapacity;
extern RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray;  // entry i: node i's measure function or undefined
extern RValue g_varFlexPanelMeasureFuncsArray;  // the script value of kind array that refers to it
extern int32_t g_hashNodes;                // the variable slot of the key "nodes"; -1 until the key slots are made
extern const char* g_FLEXPANEL_InitError;  // the last unknown-key message (nursery text)

extern const SFLEXPANEL_constant g_alignType[9];
extern const SFLEXPANEL_constant g_justifyType[6];
extern const SFLEXPANEL_constant g_flexDirectionType[4];
extern const SFLEXPANEL_constant g_wrapType[4];
extern const SFLEXPANEL_constant g_displayType[2];
extern const SFLEXPANEL_constant g_positionType[3];
extern const SFLEXPANEL_constant g_directionType[3];

// ---- nodes
YGNodeRef FLEXPANEL_Create_Node(CUILayerContainer* container);  // null when no node could be made
void FLEXPANEL_Delete_Node(YGNodeRef node, bool recursive);
QFContext* FLEXPANEL_Get_Context(YGNodeRef node);                // fatal without one
int32_t FLEXPANEL_Get_Index(YGNodeRef node);
CUILayerContainer* FLEXPANEL_Get_UILayer_Container(YGNodeRef node);
void FLEXPANEL_Set_Name(YGNodeRef node, const char* text);
YGNodeRef FLEXPANEL_Node_At(int64_t index);                      // null outside the table or deleted
RValue FLEXPANEL_Handle(YGNodeRef node);                         // the script reference (REF_FLEXPANEL) of a node

// ---- lengths: text "auto" (with an auto setter), "<n>%", points otherwise
void SetCSSValue(YGNodeRef node, const RValue* value, void (*setPoints)(YGNodeRef, float),
                 void (*setPercent)(YGNodeRef, float), void (*setAuto)(YGNodeRef));
void SetCSSValueEdge(YGNodeRef node, const RValue* value, YGEdge edge, void (*setPoints)(YGNodeRef, YGEdge, float),
                     void (*setPercent)(YGNodeRef, YGEdge, float));

// ---- the struct form
bool FLEXPANEL_Init_From_Struct(YGNodeRef node, RValue* value);
void FLEXPANEL_Handle_Struct(YGNodeRef node, RValue* value);
void FLEXPANEL_GetStruct(YGNodeRef node, RValue* out);
void FLEXPANEL_GetStructForNodeId(int32_t index, RValue* out);
int32_t FLEXPANEL_StringToEnum(const SFLEXPANEL_constant* table, int count, const RValue* value);
const char* FLEXPANEL_EnumToString(const SFLEXPANEL_constant* table, int count, int32_t value);
void FLEXPANEL_YGValue_ToStruct(QFObjectBase* object, const char* key, YGValue length);

// ---- measure functions
bool FLEXPANEL_NodeHasMeasureFunc(YGNodeRef node);
const RValue* FLEXPANEL_MeasureFunc(YGNodeRef node);  // the stored value, or null for undefined
void FLEXPANEL_SetMeasureFunc(YGNodeRef node, const RValue* value);  // undefined clears it
// Whether a measure function is running: it runs inside a layout pass, under the walk of
// the tree's nodes and child lists.
bool FLEXPANEL_Measuring();
YGSize FLEXPANEL_NodeMeasureFunc(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);

// Drops every node, the measure-function array and the key slots (a new variable
// table follows); the shared configuration stays.
void FLEXPANEL_Reset();
void FINALIZE_Yoga();
