// The debug overlay's GUI back end over Dear ImGui 1.86: input in, draw lists out
// through the runner's batch, the font texture and merged script fonts.
#include "debug/debug_gui.h"

#include <imgui.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "debug/debug_console.h"
#include "debug/graphics_perf.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/qf_matrix.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "platform/os/backend.h"
#include "platform/os/console_output.h"
#include "platform/os/display_size.h"
#include "runner/main_loop.h"

// ---------------------------------------------------------------- types and state

bool g_Imgui_Inited = false;
DebugFontInfo* g_pFontInfo = nullptr;

namespace {

struct RendererData {
    Texture* fontTexture = nullptr;               // not owned: never freed, as the atlas may still name it
};

// The saved state of one device-pixel bracket.
struct SavedDeviceState {
    uint32_t zEnable = 0, cullMode = 0, lighting = 0, fogEnable = 0;
    float view[16] = {}, projection[16] = {};
};
SavedDeviceState s_saved;

RendererData* Renderer()
{
    return ImGui::GetCurrentContext() != nullptr ? static_cast<RendererData*>(ImGui::GetIO().BackendRendererUserData)
                                                 : nullptr;
}

// Runner key code -> GUI key number. The 1.86 GUI reads keys through its key map, so a
// code's GUI key is the code itself where the GUI has a named key for it.
struct KeyRow {
    int32_t code;
    int32_t guiKey;                               // ImGuiKey_ of 1.86, or -1 when the GUI names none
};
constexpr KeyRow kNamedKeys[] = {
    {9, ImGuiKey_Tab},         {37, ImGuiKey_LeftArrow}, {39, ImGuiKey_RightArrow}, {38, ImGuiKey_UpArrow},
    {40, ImGuiKey_DownArrow},  {33, ImGuiKey_PageUp},    {34, ImGuiKey_PageDown},   {36, ImGuiKey_Home},
    {35, ImGuiKey_End},        {45, ImGuiKey_Insert},    {46, ImGuiKey_Delete},     {8, ImGuiKey_Backspace},
    {32, ImGuiKey_Space},      {13, ImGuiKey_Enter},     {27, ImGuiKey_Escape},     {65, ImGuiKey_A},
    {67, ImGuiKey_C},          {86, ImGuiKey_V},         {88, ImGuiKey_X},          {89, ImGuiKey_Y},
    {90, ImGuiKey_Z},
};

// Whether a runner key code has a key in the back end's table.
bool CodeHasGuiKey(int32_t k)
{
    return k == 8 || k == 9 || k == 13 || k == 19 || k == 27 || k == 32 || (k >= 33 && k <= 40) ||
           (k >= 44 && k <= 46) || (k >= 48 && k <= 57) || (k >= 65 && k <= 90) || k == 91 || k == 92 ||
           (k >= 96 && k <= 107) || (k >= 109 && k <= 123) || (k >= 160 && k <= 165) || (k >= 186 && k <= 192) ||
           (k >= 219 && k <= 222);
}

const ImWchar* RangesOf(int32_t kind)
{
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    switch (kind) {
    case 0: return fonts->GetGlyphRangesDefault();   // 1.86 has no Greek set of its own: see GreekRanges
    case 1: return fonts->GetGlyphRangesKorean();
    case 2: return fonts->GetGlyphRangesJapanese();
    case 3: return fonts->GetGlyphRangesChineseFull();
    case 4: return fonts->GetGlyphRangesChineseSimplifiedCommon();
    case 5: return fonts->GetGlyphRangesCyrillic();
    case 6: return fonts->GetGlyphRangesThai();
    case 7: return fonts->GetGlyphRangesVietnamese();
    default: return fonts->GetGlyphRangesDefault();
    }
}

// Basic Latin, Latin-1 and Greek with Coptic, as later GUI versions define the Greek set.
constexpr ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

void SetClipboard(void*, const char* text) { Backend::SetClipboardText(text); }

const char* GetClipboard(void*)
{
    static std::string text;
    if (!Backend::GetClipboardText(&text)) text.clear();
    return text.c_str();
}

}  // namespace

// ---------------------------------------------------------------- set-up

void ImGui_DoInit()
{
    if (g_Imgui_Inited) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    ImGui_ImplTW_Init();
    ImGui_ImplTWGFX_Init();
    g_Imgui_Inited = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    // On this platform the library's own clipboard lives inside the process, where the
    // log's Copy would reach no other program: it and the text fields go through the
    // platform's clipboard, the one a section's Copy and Paste use.
    io.SetClipboardTextFn = SetClipboard;
    io.GetClipboardTextFn = GetClipboard;
    DebugConsole_InstallOutputHook();
}

bool ImGui_ImplTW_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    IM_ASSERT(io.BackendPlatformUserData == nullptr && "a platform back end is already initialised");
    io.BackendPlatformUserData = IM_ALLOC(1);
    *static_cast<uint8_t*>(io.BackendPlatformUserData) = 0;
    io.BackendPlatformName = "imgui_impl_TW";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    for (const KeyRow& row : kNamedKeys) io.KeyMap[row.guiKey] = row.code;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 13;
    return true;
}

bool ImGui_ImplTWGFX_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    IM_ASSERT(io.BackendRendererUserData == nullptr && "a renderer back end is already initialised");
    io.BackendRendererUserData = IM_NEW(RendererData)();
    io.BackendRendererName = "imgui_impl_tw_gfx";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

// ---------------------------------------------------------------- input

int32_t DebugGui_KeyOfCode(int32_t code) { return code >= 0 && code < 256 && CodeHasGuiKey(code) ? code : -1; }

void ImGui_ImplTW_NewFrame()
{
    IM_ASSERT(ImGui::GetCurrentContext() != nullptr && "no GUI context");
    ImGuiIO& io = ImGui::GetIO();
    IM_ASSERT(io.BackendPlatformUserData != nullptr && "no platform back end");
    const float s = GraphicsPerf::ms_frameScale;
    io.DisplaySize = ImVec2(float(g_DeviceWidth) / s, float(g_DeviceHeight) / s);
    io.DeltaTime = float(g_TWS_DeltaTime / 1000000.0);
    if (io.DeltaTime <= 0.0f) io.DeltaTime = 1.0f / 60.0f;   // the GUI refuses a frame of no time
    io.MousePos = ImVec2(float(GetRawMouseX(0)) / s, float(GetRawMouseY(0)) / s);
    io.MouseDown[0] = IO_Button_Down(1, 0);
    io.MouseDown[1] = IO_Button_Down(2, 0);
    io.MouseDown[2] = IO_Button_Down(3, 0);
    io.MouseWheelH = IO_Wheel_X(0);
    io.MouseWheel = IO_Wheel_Y(0);

    // The modifiers are taken every frame, not only in a frame with some key down: kept
    // from the last such frame, a Ctrl let go on its own stayed held for the GUI.
    io.KeyCtrl = IO_Key_Down(17);
    io.KeyShift = IO_Key_Down(16);
    io.KeyAlt = IO_Key_Down(18);
    io.KeySuper = IO_Key_Down(91) || IO_Key_Down(92);
    for (int32_t k = 0; k < 256; ++k)
        if (CodeHasGuiKey(k)) io.KeysDown[k] = IO_Key_Down(k);

    std::memset(io.NavInputs, 0, sizeof io.NavInputs);
    if (!GraphicsPerf::ms_debugGamepadEnable) return;
    TWGamePad* pad = nullptr;
    int slot = -1;
    if (GraphicsPerf::ms_debugGamepadIndex == -1) {
        for (int i = 0; i < TWGamePad::msGamePadCount && pad == nullptr; ++i) {
            TWGamePad* p = TWGamePad::Slot(i);
            if (p != nullptr && p->Connected()) pad = p, slot = i;
        }
    } else {
        TWGamePad* p = TWGamePad::Slot(GraphicsPerf::ms_debugGamepadIndex);
        if (p != nullptr && p->Connected()) pad = p, slot = GraphicsPerf::ms_debugGamepadIndex;
    }
    if (pad == nullptr) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    // 1.86 takes the pad through navigation inputs rather than gamepad keys, and has
    // none for start, select and the stick presses: they take the inputs nearest their
    // use (start the menu, select the cancel, the presses the slow and fast tweaks),
    // and the right stick scrolls as the left does.
    struct PadRow {
        int32_t button;
        ImGuiNavInput input;
    };
    static constexpr PadRow kPad[] = {
        {32769, ImGuiNavInput_Activate},  {32770, ImGuiNavInput_Cancel},    {32771, ImGuiNavInput_Menu},
        {32772, ImGuiNavInput_Input},     {32783, ImGuiNavInput_DpadLeft},  {32784, ImGuiNavInput_DpadRight},
        {32781, ImGuiNavInput_DpadUp},    {32782, ImGuiNavInput_DpadDown},  {32773, ImGuiNavInput_FocusPrev},
        {32774, ImGuiNavInput_FocusNext}, {32775, ImGuiNavInput_TweakSlow}, {32776, ImGuiNavInput_TweakFast},
        {32778, ImGuiNavInput_Menu},      {32777, ImGuiNavInput_Cancel},    {32779, ImGuiNavInput_TweakSlow},
        {32780, ImGuiNavInput_TweakFast},
    };
    // The standard codes name the pad's own buttons and axes through its slot.
    for (const PadRow& row : kPad)
        if (pad->ButtonDown(TranslateGamepadButtonM(slot, row.button))) io.NavInputs[row.input] = 1.0f;
    auto axis = [&](int code) {
        const float v = pad->AxisValue(TranslateGamepadAxisM(slot, code));
        return std::fabs(v) <= 0.1f ? 0.0f : v;
    };
    for (const int horizontal : {32785, 32787}) {
        const float x = axis(horizontal), y = axis(horizontal + 1);
        if (x < 0) io.NavInputs[ImGuiNavInput_LStickLeft] = 1.0f;
        if (x > 0) io.NavInputs[ImGuiNavInput_LStickRight] = 1.0f;
        if (y < 0) io.NavInputs[ImGuiNavInput_LStickUp] = 1.0f;
        if (y > 0) io.NavInputs[ImGuiNavInput_LStickDown] = 1.0f;
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

void ImGui_ImplTW_AddChar(uint32_t code)
{
    if (!g_Imgui_Inited) return;
    ImGui::GetIO().AddInputCharacter(code);
}

// ---------------------------------------------------------------- font texture

bool ImGui_ImplTWGFX_CreateFontsTexture()
{
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImageInfo info;
    Texture* t = Graphics::CreateTextureFromData(pixels, unsigned(width * height * 4), width, height, &info,
                                                 eTextureFormat_RGBA8, eTextureFlags_None);
    Renderer()->fontTexture = t;
    io.Fonts->SetTexID(static_cast<ImTextureID>(t));
    return true;
}

void ImGui_ImplTWGFX_DestroyFontsTexture()
{
    RendererData* r = Renderer();
    if (r == nullptr || r->fontTexture == nullptr) return;
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    // Freed, not only forgotten: every merged font makes the texture anew, and each one
    // replaced would otherwise stay among the runner's textures for the rest of the run.
    // It goes between frames, when no draw list still names it.
    Graphics::FreeTexture(r->fontTexture);
    r->fontTexture = nullptr;
}

bool ImGui_ImplTWGFX_CreateDeviceObjects() { return ImGui_ImplTWGFX_CreateFontsTexture(); }
void ImGui_ImplTWGFX_DestroyDeviceObjects() { ImGui_ImplTWGFX_DestroyFontsTexture(); }

bool ImGui_ImplTWGFX_HasFontsTexture()
{
    RendererData* r = Renderer();
    return r != nullptr && r->fontTexture != nullptr;
}

void ImGui_ImplTWGFX_NewFrame()
{
    IM_ASSERT(ImGui::GetCurrentContext() != nullptr && "no GUI context");
    IM_ASSERT(Renderer() != nullptr && "no renderer back end");
    if (!ImGui_ImplTWGFX_HasFontsTexture()) ImGui_ImplTWGFX_CreateDeviceObjects();
}

DebugFontInfo* Debug_AddFont(uint8_t* data, uint32_t size, int32_t pixelSize, int32_t rangeKind)
{
    auto* info = static_cast<DebugFontInfo*>(MemoryManager::Alloc(sizeof(DebugFontInfo), __FILE__, __LINE__, true));
    *info = {g_pFontInfo, data, size, pixelSize, rangeKind};
    g_pFontInfo = info;
    return info;
}

void ActionFontInfo()
{
    while (g_pFontInfo != nullptr) {
        DebugFontInfo* info = g_pFontInfo;
        g_pFontInfo = info->next;
        ImFontConfig config;
        config.MergeMode = true;
        config.FontDataOwnedByAtlas = false;      // the atlas rebuilds from every font merged so far
        const ImWchar* ranges = info->rangeKind == 0 ? kGreekRanges : RangesOf(info->rangeKind);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        // The default font must be in the atlas before anything can merge into it.
        if (atlas->Fonts.empty()) atlas->AddFontDefault();
        atlas->AddFontFromMemoryTTF(info->data, int(info->size), float(info->pixelSize), &config, ranges);
        atlas->Build();
        ImGui_ImplTWGFX_DestroyFontsTexture();
        ImGui_ImplTWGFX_CreateFontsTexture();
        MemoryManager::Free(info);
    }
}

// ---------------------------------------------------------------- drawing

void DebugGui_SetupDeviceState()
{
    g_States.SaveStates();
    s_saved.zEnable = g_States.GetRenderState(eRS_ZEnable);
    s_saved.cullMode = g_States.GetRenderState(eRS_CullMode);
    s_saved.lighting = g_States.GetRenderState(eRS_Lighting);
    s_saved.fogEnable = g_States.GetRenderState(eRS_FogEnable);
    Graphics::GetMatrix(eMatrix_View, s_saved.view);
    Graphics::GetMatrix(eMatrix_Projection, s_saved.projection);
    const int w = g_DeviceWidth > 0 ? g_DeviceWidth : 1, h = g_DeviceHeight > 0 ? g_DeviceHeight : 1;
    qfMatrix world = qfMatrix::Identity(), view = qfMatrix::Identity(), projection;
    view.m[12] = -float(w / 2) - 1.0f / float(w);
    view.m[13] = -float(h / 2) + 1.0f / float(h);
    view.m[14] = 16000.0f;
    qfMatrix::OrthoLH(projection, float(w), -float(h), 1.0f, 32000.0f);
    Graphics::SetMatrices(world.m, view.m, projection.m);
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
}

void DebugGui_RestoreDeviceState()
{
    g_States.SetRenderState(eRS_CullMode, s_saved.cullMode);
    g_States.SetRenderState(eRS_ZEnable, s_saved.zEnable);
    g_States.SetRenderState(eRS_Lighting, s_saved.lighting);
    g_States.SetRenderState(eRS_FogEnable, s_saved.fogEnable);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    // The world stays the identity set up above.
    Graphics::SetMatrix(eMatrix_View, s_saved.view);
    Graphics::SetMatrix(eMatrix_Projection, s_saved.projection);
    g_States.RestoreStates(false);
    if (g_GraphicsInitialised) Graphics::Flush();
}

void ImGui_ImplTWGFX_RenderDrawData(ImDrawData* drawData)
{
    const ImVec2 scale = drawData->FramebufferScale;
    if (int(drawData->DisplaySize.x * scale.x) == 0 || int(drawData->DisplaySize.y * scale.y) == 0) return;
    DebugGui_SetupDeviceState();
    const ImVec2 origin = drawData->DisplayPos;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    // Put back first: set up again over the GUI's own state, the matrices
                    // restored at the end would be the GUI's instead of the game's.
                    DebugGui_RestoreDeviceState();
                    DebugGui_SetupDeviceState();
                } else {
                    cmd.UserCallback(list, &cmd);
                }
                continue;
            }
            const float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
            if (x0 >= x1 || y0 >= y1 || cmd.ElemCount == 0) continue;
            Graphics::Flush();
            Graphics::ScissorRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
            auto* out = static_cast<TexturedVertex*>(Graphics::AllocVerts(
                ePT_TriangleList, static_cast<Texture*>(cmd.GetTexID()), 24, int(cmd.ElemCount)));
            const ImDrawVert* vertices = list->VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                const ImDrawVert& v = vertices[indices[k]];
                out[k] = {v.pos.x * scale.x, v.pos.y * scale.y, 0.0f, v.col, v.uv.x, v.uv.y};
            }
        }
    }
    DebugGui_RestoreDeviceState();
    Graphics::Flush();
    Graphics::ScissorRect(0, 0, g_DeviceWidth, g_DeviceHeight);
}
