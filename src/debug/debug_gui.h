// The debug overlay's GUI back end: the Dear ImGui context, a platform side that feeds
// it the runner's display size, frame time, mouse, keys, typed characters and one
// gamepad, and a renderer side that draws its output through the runner's vertex batch.
// Also the GUI font texture and fonts that scripts add for extra glyph ranges.
//
// Relies on the platform's input state (platform/input/io_state.h), the GL device and batch
// (gfx/). The library is Debian's Dear ImGui 1.86, the plain branch: no docking and no
// plot library (the overlay's plots are our own, debug_plot.h).
#pragma once

#include <cstdint>

struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;

extern bool g_Imgui_Inited;                       // the context and both back ends exist

// One pending font, newest first.
struct DebugFontInfo {
    DebugFontInfo* next;
    uint8_t* data;                                // owned (memory manager); kept for the atlas
    uint32_t size;                                // bytes
    int32_t pixelSize;
    int32_t rangeKind;                            // 0 Greek ... 7 Vietnamese; other: default
};
extern DebugFontInfo* g_pFontInfo;

void ImGui_DoInit();                              // once; later calls do nothing
bool ImGui_ImplTW_Init();
bool ImGui_ImplTWGFX_Init();
void ImGui_ImplTW_NewFrame();                     // feeds this frame's input
void ImGui_ImplTWGFX_NewFrame();                  // makes the font texture when there is none
bool ImGui_ImplTWGFX_CreateFontsTexture();
void ImGui_ImplTWGFX_DestroyFontsTexture();       // frees it and forgets it
bool ImGui_ImplTWGFX_CreateDeviceObjects();
void ImGui_ImplTWGFX_DestroyDeviceObjects();
bool ImGui_ImplTWGFX_HasFontsTexture();
void ImGui_ImplTWGFX_RenderDrawData(ImDrawData* drawData);
void ImGui_ImplTW_AddChar(uint32_t code);         // dropped before the GUI exists

// Takes ownership of data (allocated through MemoryManager).
DebugFontInfo* Debug_AddFont(uint8_t* data, uint32_t size, int32_t pixelSize, int32_t rangeKind);
void ActionFontInfo();                            // merges every pending font into the GUI font

// The GUI key of a runner key code, -1 for none (the table of the back end).
int32_t DebugGui_KeyOfCode(int32_t code);

// The 2-D device-pixel state the GUI and the debug draw share: saves the current
// states and matrices, sets an orthographic device-pixel view with no culling, depth,
// lighting or fog and with blending on; Restore puts everything back.
void DebugGui_SetupDeviceState();
void DebugGui_RestoreDeviceState();
