// The debug overlay's frame and window list.
#include "debug/debug_overlay.h"

#include <imgui.h>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "debug/debug_console.h"
#include "debug/debug_gui.h"
#include "debug/debug_view.h"
#include "debug/debug_windows.h"
#include "debug/graphics_perf.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/option_main.h"

#include <cstring>

// Brackets each runner frame with a GUI frame, through hooks registered at program start. The
// begin hook creates the GUI and the window list on its first call, then opens a GUI frame unless
// one is still open. The end hook copies the display flags into the windows, draws the menu bar
// and the open windows, submits the result and copies the windows' state back. Between frames the
// GraphicsPerf flags therefore decide what is shown, while m_open holds the answer during drawing.
TWDebugWindowBase* g_pDebugWindows = nullptr;
// 1 from ImGui::NewFrame until the end hook has rendered that frame, otherwise 0.
int32_t g_Imgui_NewFrameCount = 0;

// ---------------------------------------------------------------- window base

TWDebugWindowBase::TWDebugWindowBase(const char* name, uint32_t bit) : m_pName(QFStrDup(name)), m_bit(bit) {}

// The name is the duplicate made by the constructor, so m_pName must not be pointed at a literal
// or a shared string.
TWDebugWindowBase::~TWDebugWindowBase() { MemoryManager::Free(m_pName); }

void TWDebugWindowBase::BeginRender()
{
    // A window without a bit keeps its own m_open from frame to frame.
    if (m_bit != 0) m_open = (GraphicsPerf::ms_DisplayFlags & m_bit & ~GraphicsPerf::kOverlayOpen) != 0;
}

void TWDebugWindowBase::PreRender()
{
    // Imposed every frame, so a collapse by the user lasts only if UpdateWindowState records it in
    // the flags. Both settings here apply to the next window begun, so this has to run before
    // Render.
    ImGui::SetNextWindowCollapsed((GraphicsPerf::ms_MinimisedFlags & m_bit) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(GraphicsPerf::ms_debugAlpha);
}

// Call between the window's Begin and End, because the collapsed test reads the current GUI
// window.
void TWDebugWindowBase::UpdateWindowState()
{
    const uint32_t bit = m_bit & ~GraphicsPerf::kOverlayOpen;
    if (ImGui::IsWindowCollapsed()) GraphicsPerf::ms_MinimisedFlags |= bit;
    else GraphicsPerf::ms_MinimisedFlags &= ~bit;
}

void TWDebugWindowBase::EndRender()
{
    if (m_bit == 0) return;
    const uint32_t bit = m_bit & ~GraphicsPerf::kOverlayOpen;
    if (m_open) GraphicsPerf::ms_DisplayFlags |= bit;
    else GraphicsPerf::ms_DisplayFlags &= ~bit;
}

// ---------------------------------------------------------------- frame

namespace {

void MakeWindows()
{
    TWDebugWindowBase* windows[] = {
        g_pFPS = new TWFPSWindow(),
        g_pLog = new TWLogWindow(),
        g_pAudio = new TWAudioWindow(),
        g_pGCView = new TWMemoryView(),
        g_pTextureGroupView = new TWTextureGroupView(),
        g_pTextureView = new TWTextureView(),
        g_pFlexPanelView = new TWFlexPanelView(),
        g_pDebugView != nullptr ? g_pDebugView : (g_pDebugView = new TWDebugViewControl()),
    };
    constexpr int n = sizeof windows / sizeof windows[0];
    // Stops one short of the end: eight windows take seven links.
    for (int i = 0; i + 1 < n; ++i) windows[i]->m_pNext = windows[i + 1];
    g_pDebugWindows = windows[0];
}

void MenuBar()
{
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("Debug")) {
        for (TWDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext)
            ImGui::MenuItem(w->m_pName, nullptr, &w->m_open);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        // A ticked entry writes straight to the view's m_visible, with no flag word in between.
        if (g_pDebugView != nullptr)
            for (DBGView* v = g_pDebugView->m_pFirst; v != nullptr; v = static_cast<DBGView*>(v->m_pNext))
                ImGui::MenuItem(v->m_pName, nullptr, &v->m_visible);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        float& scale = GraphicsPerf::ms_frameScale;
        if (ImGui::BeginMenu("Scale")) {
            // Ticked for anything up to 0.5, while the other entries need an exact match, so a
            // scale of 1.5 ticks none.
            if (ImGui::MenuItem("x0.5", nullptr, scale <= 0.5f)) scale = 0.5f;
            static constexpr float kScales[] = {1.0f, 2.0f, 3.0f, 4.0f};
            static constexpr const char* kNames[] = {"x1", "x2", "x3", "x4"};
            for (int i = 0; i < 4; ++i)
                if (ImGui::MenuItem(kNames[i], nullptr, scale == kScales[i])) scale = kScales[i];
            ImGui::EndMenu();
        }
        float& alpha = GraphicsPerf::ms_debugAlpha;
        if (ImGui::BeginMenu("Alpha")) {
            if (ImGui::MenuItem("0.5", nullptr, alpha <= 0.5f)) alpha = 0.5f;
            if (ImGui::MenuItem("0.8", nullptr, alpha == 0.8f)) alpha = 0.8f;
            if (ImGui::MenuItem("1.0", nullptr, alpha == 1.0f)) alpha = 1.0f;
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    // The offset counts from the bar's left edge: in a bar 1280 units wide the version starts at
    // 880.
    ImGui::SameLine(ImGui::GetWindowWidth() - 400.0f);
    ImGui::Text("Tarnwick v%d.%d.%d.%d", kRunnerVersion[0], kRunnerVersion[1], kRunnerVersion[2], kRunnerVersion[3]);
    if (g_wadVersion != 0 && g_pGameDisplayName != nullptr) {
        ImGui::SameLine();
        ImGui::Text(" - v%d.%d.%d.%d %s", g_GameVersionMajor, g_GameVersionMinor, g_GameVersionRevision,
                    g_GameVersionBuild, g_pGameDisplayName);
    }
    ImGui::EndMainMenuBar();
}

bool OverlayOpen() { return (GraphicsPerf::ms_DisplayFlags & GraphicsPerf::kOverlayOpen) != 0; }

// The same state switch as a debug-draw bracket, so a frame ends with the default
// stage unbound.
void CloseDebugDraw()
{
    GraphicsPerf::BeginDebugDraw();
    GraphicsPerf::EndDebugDraw();
}

}  // namespace

void DebugOverlay_BeginFrame()
{
    if (g_pDebugWindows == nullptr) {
        ImGui_DoInit();
        MakeWindows();
    }
    if (g_Imgui_Inited && g_Imgui_NewFrameCount == 0) {
        // Pending fonts go in before NewFrame, as the GUI locks its font atlas while a frame is
        // open.
        ActionFontInfo();
        ImGui_ImplTW_NewFrame();
        if (!ImGui_ImplTWGFX_HasFontsTexture()) ImGui_ImplTWGFX_CreateFontsTexture();
        ImGui::NewFrame();
        g_Imgui_NewFrameCount = 1;
    }
}

void DebugOverlay_EndFrame()
{
    // Returning here leaves the count at 1, so the begin hook keeps the open GUI frame instead of
    // calling NewFrame twice without a Render.
    if (!g_Imgui_Inited || !OverlayOpen() || !Draw_Automatic) return;
    // Undoes the division made when input was fed: at scale 2, 1920 pixels became 960 units and
    // are drawn as 1920 again. Set before the menu bar, so a scale picked there waits for the next
    // GUI frame.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(GraphicsPerf::ms_frameScale, GraphicsPerf::ms_frameScale);
    // Must precede the menu bar, whose entries toggle m_open; loading the flags afterwards would
    // discard the click.
    for (TWDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) w->BeginRender();
    MenuBar();
    for (TWDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) {
        if (!w->m_open) continue;
        w->PreRender();
        w->Render();
        w->PostRender();
    }
    ImGui::Render();
    ImGui_ImplTWGFX_RenderDrawData(ImGui::GetDrawData());
    g_Imgui_NewFrameCount = 0;
    // Saves closes and menu toggles; without it the next BeginRender would bring back the old
    // state.
    for (TWDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext) w->EndRender();
}

// The initialised test comes first because GetIO needs a context. With the overlay closed no new
// GUI frame refreshes the capture flag, so it is ignored.
bool DebugOverlay_WantsMouse() { return g_Imgui_Inited && OverlayOpen() && ImGui::GetIO().WantCaptureMouse; }

bool DebugOverlay_WantsKeyboard() { return g_Imgui_Inited && OverlayOpen() && ImGui::GetIO().WantCaptureKeyboard; }

// Matches the exact name, case included. Gives null before the first begin hook, when the list is
// still empty.
TWDebugWindowBase* DebugOverlay_FindWindow(const char* name)
{
    for (TWDebugWindowBase* w = g_pDebugWindows; w != nullptr; w = w->m_pNext)
        if (std::strcmp(w->m_pName, name) == 0) return w;
    return nullptr;
}

namespace {
// Filled as the program starts, so that every program linking the overlay draws it
// with the frame.
const bool g_frameHooksFilled =
    (g_FrameTimingHooks = FrameTimingHooks{DebugOverlay_BeginFrame, DebugOverlay_EndFrame, CloseDebugDraw}, true);
}  // namespace
