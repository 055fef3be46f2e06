// UI layers as the chunk walk, the room start, the game end and the room drawing
// call them: the "UILR" chunk is kept for reloads and read into the list of UI
// layers, which are made into room layers once per game and laid out every frame.
//
// Not done yet: the room layers of kinds 2 and 4 and their elements (see
// ui/ui_layer_tree.h); the layers are read, kept and laid out without them.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"
#include "core/qf_rect.h"
#include "ui/flex_panel_nodes.h"  // FINALIZE_Yoga, called at shut-down

extern GameDataChunk g_UILayerChunk;              // the kept chunk (g_pUILayers_wad and its length)
extern int32_t g_next_element_creation_order;     // starts at 10
extern int32_t g_UILayerCount;                    // UI layers in the list

bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void UILayers_Reload();                           // again from the kept chunk (a restart)
void UILayers_Create();                           // once per game, at the first room start
void UILayers_Destroy();                          // at the game end
void UILayers_Layout(const tagQFRECT& rect, int mode);
bool UILayers_IsLayer(const CUILayerContainer* container);  // a UI layer rather than one of its panels
// The script handle of the root node of the first UI layer of that name, or undefined.
RValue UILayers_FlexpanelNodeByName(const char* name);
