// UI layers as the chunk walk, the room start, the game end and the room drawing
// call them: the "UILR" chunk is kept for reloads and read into the list of UI
// layers, which are made into room layers once per game and laid out every frame.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"
#include "core/qf_rect.h"
#include "core/rvalue.h"
#include "ui/flex_panel_nodes.h"  // FINALIZE_Yoga, called at shut-down

class CLayer;
class CLayerElementBase;
class IBuffer;

extern GameDataChunk g_UILayerChunk;              // the kept chunk (g_pUILayers_wad and its length)
extern int32_t g_next_element_creation_order;     // starts at 10
extern int32_t g_UILayerCount;                    // UI layers in the list

bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void UILayers_Reload();                           // again from the kept chunk (a restart)
void UILayers_Create();                           // once per game, at the first room start
void UILayers_Destroy();                          // at the game end
void UILayers_Layout(const tagQFRECT& rect, int mode);
// (0, 0, w, h) of the first visible view (its camera's view, else its surface, else
// its port), or of the room without one: the area a view-space layer first fills.
tagQFRECT UILayers_Calculate_Initial_View_Rect();
bool UILayers_IsLayer(const CUILayerContainer* container);  // a UI layer rather than one of its panels
bool UILayers_OwnsNode(const CUILayerContainer* container); // read from the game file, not made over a script's node
// A panel read from the game file whose node was deleted: the panel, its elements and
// their room elements go too.
void UILayers_PanelNodeDeleted(CUILayerContainer* container);
// The script handle of the root node of the first UI layer of that name, or undefined.
RValue UILayers_FlexpanelNodeByName(const char* name);

// The debugger's table of the UI layers' instance creation code, at the buffer's
// position: a u32 count, then per instance element (of a layer or its panels) that
// has an object and creation code: u32 code index, u64 bytecode address, its name
// (u32 length with the terminator, the text, a zero; "<null>": the game has no
// instance-name table) and u32 object index. A u32 0 without a kept chunk.
void UILayers_WriteInstCreationCodeDebugData(IBuffer* buffer, int32_t firstName);

// The layer built-ins' hooks, for a room layer of kind 2 or 4; false (and nothing
// done) when no UI layer made that room layer.
bool UILayers_GetOffset(const CLayer* layer, bool y, float* out);
bool UILayers_SetOffset(const CLayer* layer, bool y, float value);  // and lays it out again
void UILayers_LayerShown(const CLayer* layer);   // lays the UI layer of its name out over its space
// "layer_sprite_x"/"layer_sprite_y" and "layer_text_x"/"layer_text_y" on an element a
// UI layer made: the layer is laid out again, then the UI element's offset moves by
// the value less the element's position (which the next pass brings there).
// "layer_text_xscale"/"layer_text_yscale": the UI text item's own scale. False (and
// nothing done) for an element no UI layer made.
bool UILayers_MoveElement(CLayerElementBase* element, bool y, float value);
bool UILayers_ScaleText(CLayerElementBase* element, bool y, float value);
