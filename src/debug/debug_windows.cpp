// The overlay's FPS, audio, memory, texture, texture-group and flex-panel windows.
#include "debug/debug_windows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "audio/engine/qfal.h"
#include "core/debug_memory.h"
#include "core/gc.h"
#include "core/gc_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "data/json_encode.h"
#include "debug/debug_plot.h"
#include "debug/graphics_perf.h"
#include "gfx/render_state.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "platform/os/display_size.h"
#include "script/script_exception.h"
#include "ui/flex/flex_layout.h"
#include "ui/flex_panel_nodes.h"

// The window pointers all start out null, so code that may run before a window is made has to test
// them.
TWFPSWindow* g_pFPS = nullptr;
TWDebugWindowBase* g_pLog = nullptr;
TWAudioWindow* g_pAudio = nullptr;
TWMemoryView* g_pGCView = nullptr;
TWTextureGroupView* g_pTextureGroupView = nullptr;
TWTextureView* g_pTextureView = nullptr;
TWFlexPanelView* g_pFlexPanelView = nullptr;

// ---------------------------------------------------------------- FPS

void ScrollingBuffer::AddPoint(float x, float y)
{
    // The ring grows until it holds maxSize points, then overwrites the oldest one and moves
    // offset to the next oldest. With room for three, the points a, b, c, d end up stored as d, b,
    // c with offset 1. Both vectors change together and keep the same length.
    if (int32_t(xs.size()) < maxSize) {
        xs.push_back(x);
        ys.push_back(y);
    } else {
        xs[size_t(offset)] = x;
        ys[size_t(offset)] = y;
        offset = (offset + 1) % maxSize;
    }
}

namespace {

// A ring's points oldest first.
DebugPlotLine LineOf(const char* label, const ScrollingBuffer& b, uint32_t colour)
{
    DebugPlotLine line{label, {}, {}, colour};
    const size_t n = b.xs.size();
    for (size_t k = 0; k < n; ++k) {
        // Reading starts at offset and wraps, so the stored order d, b, c with offset 1 comes out
        // as b, c, d. An empty ring never reaches the modulo by zero, as the loop does not run.
        const size_t i = (size_t(b.offset) + k) % n;
        line.xs.push_back(b.xs[i]);
        line.ys.push_back(b.ys[i]);
    }
    return line;
}

// Block times are in microseconds, so a difference of 16667 gives about 0.0167 seconds.
double BlockSeconds(int i)
{
    const GraphicsPerf::TimingBlock& b = GraphicsPerf::TimingData[i];
    return double(b.end - b.start) / 1000000.0;
}

}  // namespace

void TWFPSWindow::Render()
{
    // While frames are being skipped nothing is sampled or drawn, so the history and its clock
    // stand still too.
    if (m_framesToSkip > 0) {
        --m_framesToSkip;
        return;
    }
    // Block 0 is plotted as the whole frame time, and the blocks from 1 up are its parts.
    const int n = g_PerfCurrentBlock;
    // A changed number of blocks throws away all the history, because the old rings no longer
    // match the blocks by index.
    if (m_buffers.empty() || n != m_blockCount) {
        m_buffers.assign(size_t(std::max(n, 0)), ScrollingBuffer());
        m_blockCount = n;
        // The colours are taken once and kept when the rings are rebuilt. Four blocks give five
        // entries: white, three block colours, white. If the count later grows, indexes past the
        // end fall back to white where the lines are built.
        if (m_colormap.empty()) {
            m_colormap.push_back(0xffffffff);
            for (int j = 1; j < n; ++j) m_colormap.push_back(GraphicsPerf::TimingData[j].colour);
            m_colormap.push_back(0xffffffff);
        }
    }
    m_elapsed += ImGui::GetIO().DeltaTime;
    if (n > 0) m_buffers[0].AddPoint(m_elapsed, float(BlockSeconds(0)));
    double sum = 0.0;
    // Each ring stores the running total, not the block's own time, which is what makes the lines
    // stack. Parts of 2 ms and 3 ms are stored as 0.002 and 0.005, so the last line is the sum of
    // them all.
    for (int j = 1; j < n; ++j) {
        sum += BlockSeconds(j);
        m_buffers[size_t(j)].AddPoint(m_elapsed, float(sum));
    }
    // The axis grows to the next power of ten and never shrinks here: a sum of 0.012 s gives 0.1,
    // and 0.005 s gives 0.01. Frames whose sum reaches 1/30 s are left out, so a single stall does
    // not flatten the plot. A sum of zero yields 0 from the power, which leaves the maximum alone.
    if (n >= 2 && sum < 1.0 / 30.0) m_yMax = std::max(m_yMax, std::pow(10.0, std::ceil(std::log10(sum))));

    // ImGui reads a height of 0 as fit to content. The condition applies the size just when the
    // window has no remembered one, so a user's resizing is kept.
    ImGui::SetNextWindowSize(ImVec2(0.8f * float(g_DeviceWidth), 0), ImGuiCond_FirstUseEver);
    char title[256];
    // ImGui derives the window's identity from the part after "###" alone, so the counters can
    // change each frame without the window losing its place and state.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", g_numTextureSwaps,
                  g_numVertexBatches, int(g_curRoomFPS), m_pName);
    const bool open = ImGui::Begin(title, &m_open);

    // The frame's blocks as a bar in the title, 1/15 s across, drawn even when collapsed.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // The last argument stops the rectangle from being cut by the current clip area, which would
    // exclude the title bar.
    draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
    const ImVec2 text = ImGui::CalcTextSize(title);
    const float H = std::floor(text.y), y = pos.y + ImGui::GetStyle().FramePadding.y;
    // The bar starts at a multiple of 75 pixels past the title text, so it does not jitter when a
    // counter gains a digit. A title 310 pixels wide gives 375, and in a window 1000 wide the bar
    // is then 1000 - 75 - 375 = 550 pixels long.
    const float w = 75.0f * (std::floor(text.x / 75.0f) + 1.0f);
    const float x0 = pos.x + w;
    const float W = float(int(size.x - 75.0f - w));
    for (int j = 1; j < n; ++j) {
        const GraphicsPerf::TimingBlock& b = GraphicsPerf::TimingData[j];
        // Block times are measured from ms_Time and scaled by ms_Resolution. With a bar of 550
        // pixels, a block that starts a quarter of the resolution after ms_Time begins 137.5
        // pixels along it.
        const float a = x0 + float(b.start - GraphicsPerf::ms_Time) / GraphicsPerf::ms_Resolution * W;
        const float e = x0 + float(b.end - GraphicsPerf::ms_Time) / GraphicsPerf::ms_Resolution * W;
        draw->AddRectFilled(ImVec2(a, y), ImVec2(e, y + H), b.colour);
    }
    // Five marks split the bar into quarters, so each quarter is 1/60 s. A width of 550 puts them
    // at 0, 137, 274, 411 and 548, because the step is a whole number.
    const int q = int(W) / 4;
    for (int k = 0; k < 5; ++k) draw->AddLine(ImVec2(x0 + float(k * q), y), ImVec2(x0 + float(k * q), y + H), 0xffffffff, 1.0f);
    draw->PopClipRect();

    // Begin returns false for a collapsed window, so the widgets are skipped then, but End below
    // has to run either way.
    if (open) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &m_stacked);
        ImGui::SameLine();
        ImGui::TextUnformatted("       ");
        ImGui::SameLine();
        ImGui::SliderFloat("History", &m_history, 1.0f, 30.0f, "%.1f s");
        ImGui::EndGroup();
        std::vector<DebugPlotLine> lines;
        if (m_stacked)
            for (int j = 1; j < n; ++j)
                lines.push_back(LineOf(GraphicsPerf::TimingData[j].name, m_buffers[size_t(j)],
                                       size_t(j) < m_colormap.size() ? m_colormap[size_t(j)] : 0xffffffff));
        if (n > 0) lines.push_back(LineOf("FrameTime", m_buffers[0], 0xffffffff));
        // The visible range slides with the clock: it ends at the current time and starts
        // m_history seconds earlier. Raising the slider brings back older points that are still in
        // the rings.
        DebugPlot("##Scrolling", -1, 200, m_elapsed - m_history, m_elapsed, 0.0, m_yMax, lines,
                  GraphicsPerf::ms_debugAlpha, 0.5f);
    }
    // This call stays between Begin and End, as in the other windows of the overlay here, so that
    // it runs while this window is ImGui's current one.
    UpdateWindowState();
    ImGui::End();
}

// ---------------------------------------------------------------- audio

TWAudioWindow::PlotPoint TWAudioWindow::SampleGetter(int index, SampleState* state)
{
    // Samples are interleaved by channel: frame 3 of channel 1 in a stereo signal is element 1 + 3
    // * 2 = 7. Besides returning the point, each call widens the running extremes, so the state's
    // samples, channel and channel count must be set before it.
    const double sample = state->samples[state->channel + index * state->channels];
    state->minimum = std::min(state->minimum, sample);
    state->maximum = std::max(state->maximum, sample);
    return PlotPoint{double(index), sample};
}

TWAudioWindow::PlotLimits TWAudioWindow::MixPlotLimits(double minimum, double maximum, int32_t count)
{
    // Half of the span is added on each side: extremes of -0.2 and 0.6 give a range from -0.6 to
    // 1.0. A nearly flat signal gets a margin of 0.5 instead, so 0.1 throughout is shown from -0.4
    // to 0.6.
    const double d = maximum - minimum;
    const double m = d > 0.000001 ? d * 0.5 : 0.5;
    // Before any sample the running extremes are still inverted (and the count may be
    // 0): the plot gets a unit range rather than an empty or reversed one its scale
    // would divide by.
    if (minimum > maximum) return {double(std::max(count, 1)), -0.5, 0.5};
    return {double(std::max(count, 1)), minimum - m, maximum + m};
}

void TWAudioWindow::Render()
{
    // The state outlives the call, so the extremes gather over all frames and the plot's range
    // widens without narrowing again.
    static SampleState state;
    static bool debugModeOn = false;
    ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Audio", &m_open)) {
        // ImGui requires EndChild whatever BeginChild returned, just like End, while EndTable
        // further down belongs inside the branch where BeginTable succeeded.
        if (ImGui::BeginChild("##Audio")) {
            if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) {
                // Debug mode is switched on the first time this header is seen open, and the
                // static flag keeps the call from being repeated each frame.
                if (!debugModeOn) {
                    // The engine's switch alone: the script-facing one also rewrites
                    // which overlay windows are open.
                    CheckQFAL(QFAL_EngineSetDebugMode(true));
                    debugModeOn = true;
                }
                // The plot's range is set before this frame's lines are read: the
                // extremes seen up to the last frame, and its count of samples.
                const double minimum = state.minimum, maximum = state.maximum;
                const int32_t count = state.count;
                // The signal is read between acquire and release. The loop copies each sample into
                // the lines, so the plot can be drawn after the release without touching the
                // engine's buffer.
                const QFAL_DebugSignal signal = Audio_EngineAcquireDebugSignal();
                std::vector<DebugPlotLine> lines;
                // Static storage keeps the names valid for as long as the lines refer to them. The
                // loop stops at 16 channels to match this table, and a signal without samples
                // gives no lines.
                static char labels[16][16];
                state.samples = signal.samples;
                state.count = signal.frames;
                state.channels = signal.channels;
                for (int c = 0; c < signal.channels && c < 16 && signal.samples != nullptr; ++c) {
                    std::snprintf(labels[c], sizeof labels[c], "ch%d", c);
                    DebugPlotLine line{labels[c], {}, {}, DebugPlotColour(c)};
                    // SampleGetter picks its channel from the state, so this has to be set before
                    // the inner loop.
                    state.channel = c;
                    for (int i = 0; i < signal.frames; ++i) {
                        const PlotPoint p = SampleGetter(i, &state);
                        line.xs.push_back(float(p.x));
                        line.ys.push_back(float(p.y));
                    }
                    lines.push_back(std::move(line));
                }
                Audio_EngineReleaseDebugSignal();
                const PlotLimits limits = MixPlotLimits(minimum, maximum, count);
                DebugPlot("##MainMix", -1, 200, 0.0, limits.xMax, limits.yMin, limits.yMax, lines,
                          GraphicsPerf::ms_debugAlpha, 0.5f);
            }
            if (ImGui::BeginTable("Sources", 8)) {
                static constexpr const char* kHeadings[] = {"source", "buffer", "syncSource", "numQueued",
                                                            "gain", "name", "pos", ""};
                static constexpr float kWidths[] = {45, 45, 70, 65, 40, 100, 80, 0};
                // Columns with a width are fixed, and the last one, with 0, is left to the table's
                // default sizing.
                for (int c = 0; c < 8; ++c)
                    ImGui::TableSetupColumn(kHeadings[c], kWidths[c] > 0 ? ImGuiTableColumnFlags_WidthFixed : 0, kWidths[c]);
                ImGui::TableHeadersRow();
                int32_t count = 0;
                // The returned array belongs to this function, which frees it once the rows are
                // written. It may be null, so both the loop and the free test for that.
                QFAL_SourceDebugInfo* records = Audio_EngineGetDebugInfo(count);
                static constexpr uint32_t kStateColours[] = {0, 0xffff00ff, 0xffffffff, 0xff00ffff, 0xffffff00, 0xff0000ff};
                for (int32_t i = 0; i < count && records != nullptr; ++i) {
                    const QFAL_SourceDebugInfo& r = records[i];
                    // States 1 to 5 are shown, which also keeps the index within the six colours
                    // above. The test comes before a row is begun, so a skipped source leaves no
                    // blank line.
                    if (r.state < 1 || r.state > 5) continue;
                    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(kStateColours[r.state]);
                    ImGui::TableNextRow();
                    // The values follow the order of the first five headings, and the name and
                    // position fill the next two. The eighth column gets no text.
                    const int values[] = {r.sourceId, r.bufferId, r.syncSourceId, r.queued, r.gain};
                    for (int c = 0; c < 5; ++c) {
                        ImGui::TableNextColumn();
                        ImGui::TextColored(colour, "%d", values[c]);
                    }
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%-10s", r.name != nullptr ? r.name : "");
                    ImGui::TableNextColumn();
                    ImGui::TextColored(colour, "%08x", r.sampleOffset);
                }
                if (records != nullptr) MemoryManager::Free(records);
                ImGui::EndTable();
            }
        }
        ImGui::EndChild();
    }
    UpdateWindowState();
    ImGui::End();
}

// ---------------------------------------------------------------- memory

TWMemoryView::TWMemoryView() : TWDebugWindowBase("Memory", 0x200)
{
    // Room is set aside up front so that the histories do not reallocate as they grow. The
    // trimming in Render and Push keeps each at kCapacity - 1 entries at most.
    m_allocated.reserve(kCapacity);
    m_free.reserve(kCapacity);
    m_touched.reserve(kCapacity);
    m_collected.reserve(kCapacity);
}

namespace {

template <class T>
void Push(std::vector<T>& history, T value, int32_t capacity)
{
    // The oldest entry is dropped before the new one goes in, so the length settles at capacity -
    // 1: a capacity of 5 holds at most 4 values. Each erase moves all the remaining entries down
    // by one.
    if (int32_t(history.size()) >= capacity - 1) history.erase(history.begin());
    history.push_back(value);
}

template <class T>
DebugPlotLine HistoryLine(const char* label, const std::vector<T>& values, int32_t start, uint32_t colour)
{
    // The horizontal positions are frame numbers, counted up from start, not times.
    DebugPlotLine line{label, {}, {}, colour};
    for (size_t i = 0; i < values.size(); ++i) {
        line.xs.push_back(float(start + int32_t(i)));
        line.ys.push_back(float(values[i]));
    }
    return line;
}

// A plot whose x limits are forced and whose y axis fits its lines.
void FittedPlot(const char* id, int32_t s, int32_t capacity, const std::vector<DebugPlotLine>& lines,
                const char* xLabel, const char* yLabel)
{
    double lo = 0.0, hi = 1.0;
    DebugPlotFitY(lines, &lo, &hi);
    DebugPlot(id, -1, 200, s, s + capacity, lo, hi, lines, GraphicsPerf::ms_debugAlpha, 0.5f, xLabel, yLabel);
}

}  // namespace

void TWMemoryView::Render()
{
    // Sampling happens before the window is begun, so the histories go on growing while it is
    // collapsed.
    int64_t inUse = 0, freeBytes = 0, peak = 0;
    Debug_QueryHeapMem(&inUse, &freeBytes, &peak);
    constexpr double kMB = 1024.0 * 1024.0;
    // Both vectors are trimmed and extended together, so the same index means the same frame in
    // each.
    if (int32_t(m_allocated.size()) >= kCapacity - 1) {
        m_allocated.erase(m_allocated.begin());
        m_free.erase(m_free.begin());
    }
    m_allocated.push_back(double(inUse) / kMB);
    m_free.push_back(double(freeBytes) / kMB);
    // The generation is used as an index into five entries, so it is checked against 0 to 4. When
    // no collection was done gen is null and zeros are recorded, which keeps these histories in
    // step with the two above.
    const bool valid = g_fDidGC && g_LastGenCollected >= 0 && g_LastGenCollected < 5;
    const CGCGeneration* gen = valid ? &g_GCGens[g_LastGenCollected] : nullptr;
    Push(m_touched, gen != nullptr ? int32_t(gen->m_touched) : 0, kCapacity);
    Push(m_collected, gen != nullptr ? int32_t(gen->m_freed) : 0, kCapacity);

    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Memory", &m_open)) {
        // The left edge of the plots stays at 0 until kCapacity frames have passed, then moves
        // along. With a capacity of 100 and 250 frames drawn the axis would run from 150 to 250.
        const int32_t s = std::max(0, m_framesDrawn - kCapacity);
        ImGui::Columns(1);
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            // Cells are filled from left to right, so each label and each value needs its own
            // NextColumn, and a missing one would shift everything after it. Going back to one
            // column before the plot gives it the full width.
            ImGui::Columns(2);
            ImGui::TextUnformatted("Allocated memory");
            ImGui::NextColumn();
            // The hexadecimal form is padded to eight digits: 1572864 bytes read as 0x00180000 and
            // 1.50MB.
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)inUse, (unsigned long long)inUse, double(inUse) / kMB);
            ImGui::NextColumn();
            ImGui::TextUnformatted("Free memory");
            ImGui::NextColumn();
            ImGui::Text("%lld (0x%08llx) bytes %.2fMB", (long long)freeBytes, (unsigned long long)freeBytes,
                        double(freeBytes) / kMB);
            ImGui::NextColumn();
            ImGui::Columns(1);
            FittedPlot("Memory Graph", s, kCapacity,
                       {HistoryLine("alloc", m_allocated, s, 0), HistoryLine("free", m_free, s, 0)}, "frames", "MB");
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            if (ImGui::Button("Force Collection")) {
                // The button leaves a request in these two globals and does no collecting itself.
                g_fForceSingleGC = 1;
                g_GenToCollect = 3;
            }
            ImGui::SameLine();
            if (ImGui::Button("Toggle GC")) g_fDoGC = g_fDoGC != 0 ? 0 : 1;
            int32_t counts[5] = {};
            int seen = 0;
            // The scan ends early once all the used slots were met: with three objects in slots 2,
            // 5 and 9 it stops after slot 9, whatever the capacity. Slots marked as used but
            // holding null are passed over without being counted.
            for (int slot = 0; slot < g_slotObjects.m_capacity && seen < g_slotObjects.m_used; ++slot) {
                if (!g_slotObjects.isUsed(slot) || g_slotObjects.m_slots[slot] == nullptr) continue;
                ++seen;
                const int g = g_slotObjects.m_slots[slot]->m_gcgen;
                // An object whose generation lies outside 0 to 4 is left out of the table, which
                // keeps the index within counts.
                if (g >= 0 && g <= 4) ++counts[g];
            }
            ImGui::Columns(2);
            // The helper writes the label and moves to the value column. The caller writes the
            // value and must then call NextColumn itself.
            auto row = [](const char* label) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
            };
            row("GC Enabled");
            ImGui::TextUnformatted(g_fDoGC != 0 ? "true" : "false");
            ImGui::NextColumn();
            row("Objects Touched");
            // Reading the last entry is valid because Push added one to this history earlier in
            // the same call.
            ImGui::Text("%d", m_touched.back());
            ImGui::NextColumn();
            row("Objects Collected");
            ImGui::Text("%d", m_collected.back());
            ImGui::NextColumn();
            row("Traversal Time");
            ImGui::Text("%lld", gen != nullptr ? (long long)gen->m_executionTime : 0LL);
            ImGui::NextColumn();
            row("Collection Time");
            ImGui::Text("%d", int(g_GCThreadExecutionTime));
            ImGui::NextColumn();
            row("GC Frame");
            ImGui::Text("%d", g_GCframe);
            ImGui::NextColumn();
            row("Generation Collected");
            ImGui::Text("%d", g_LastGenCollected);
            ImGui::NextColumn();
            for (int g = 0; g < 5; ++g) {
                ImGui::Text("Generation %d", g);
                ImGui::NextColumn();
                ImGui::Text("%d", counts[g]);
                ImGui::NextColumn();
            }
            ImGui::Columns(1);
            FittedPlot("GC graph", s, kCapacity,
                       {HistoryLine("touched", m_touched, s, 0), HistoryLine("collected", m_collected, s, 0)},
                       "frames", "num objects");
        }
    }
    UpdateWindowState();
    ImGui::End();
    // The count goes up after drawing, and also when the window is collapsed, so it keeps pace
    // with the histories that were extended above.
    ++m_framesDrawn;
}

// ---------------------------------------------------------------- texture groups

void TWTextureGroupView::Render()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    // Without a texture manager the window appears empty. The state update and End stay outside
    // the branch because they are needed in that case too.
    if (ImGui::Begin("TextureGroup", &m_open) && g_pTexLoadMan != nullptr) {
        TextureLoadManager& manager = *g_pTexLoadMan;
        ImGui::Checkbox("Autoload textures", &manager.m_autoLoad);
        ImGui::Checkbox("Async textures", &manager.m_async);
        ImGui::Text("Default Sprite : %d", manager.m_placeholderSprite);
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_BordersOuterH |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit;
        if (ImGui::BeginTable("Texture Groups", 4, flags)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableSetupColumn("");
            ImGui::TableSetupColumn("");
            ImGui::TableHeadersRow();
            // The choices are kept by group index. When the number of groups changes, new entries
            // start with prefetch on, and existing ones keep what the user chose.
            if (int32_t(m_prefetch.size()) != g_NumTextureGroupInfo) m_prefetch.resize(size_t(std::max(g_NumTextureGroupInfo, 0)), 1);
            static constexpr const char* kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
            for (int32_t i = 0; i < g_NumTextureGroupInfo; ++i) {
                const STextureGroupInfo& group = g_TextureGroupInfo[i];
                // Groups that are unused, unnamed or whose name starts with "__QF__" in upper or
                // lower case are hidden. The name is tested for null before it is compared, and
                // the skip comes before PushID, so pushes and pops stay balanced.
                if (!group.inUse || group.name == nullptr || strncasecmp(group.name, "__QF__", 6) == 0) continue;
                // The rows repeat the same widget labels, and ImGui tells widgets apart by label.
                // The group index makes them distinct, so a click on "Load" reaches its own row.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%s", group.name);
                const int32_t status = TextureGroupInfo_GetStatus(i);
                ImGui::TableNextColumn();
                ImGui::Text("%s", status >= 0 && status <= 3 ? kStatus[status] : "Unknown");
                ImGui::TableNextColumn();
                // The checkbox needs a bool to write to, so the stored 0 or 1 passes through a
                // local and is written back when it changes.
                bool prefetch = m_prefetch[size_t(i)] != 0;
                if (ImGui::Checkbox("prefetch", &prefetch)) m_prefetch[size_t(i)] = prefetch ? 1 : 0;
                ImGui::TableNextColumn();
                // The button depends on the status: "Loaded" and "Fetched" can be unloaded,
                // "Unloaded" can be loaded, and a group that is still "Loading" shows no button
                // until it has settled.
                if (status == 2 || status == 3) {
                    if (ImGui::Button("Unload")) manager.UnloadGroup(i);
                } else if (status == 0) {
                    if (ImGui::Button("Load")) manager.LoadGroup(i, m_prefetch[size_t(i)] != 0, manager.m_async);
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    UpdateWindowState();
    ImGui::End();
}

// ---------------------------------------------------------------- texture

namespace {

// The draw callbacks get their window through the pointer that Render passes to AddCallback. They
// run when the draw list is rendered, after Render has returned, so the window must still exist at
// that time.
TWTextureView* ViewOf(const ImDrawCmd* cmd) { return static_cast<TWTextureView*>(cmd->UserCallbackData); }

void Checkerboard(ImDrawList* draw, ImVec2 origin, float w, float h, float cell, uint32_t light, uint32_t dark)
{
    // The colour flips along each row, and each row starts with the opposite of the one above. The
    // cell size must be positive, or the loops would not advance.
    bool rowStartLight = true;
    for (float y = 0; y < h; y += cell) {
        bool isLight = rowStartLight;
        for (float x = 0; x < w; x += cell) {
            draw->AddRectFilled(ImVec2(origin.x + x, origin.y + y), ImVec2(origin.x + x + cell, origin.y + y + cell),
                                isLight ? light : dark);
            isLight = !isLight;
        }
        rowStartLight = !rowStartLight;
    }
}

// Red goes into the lowest byte and alpha is always full: 1, 0.5 and 0 give 255, 127 and 0, packed
// as 0xff007fff. The channels are expected to lie between 0 and 1.
uint32_t Packed(const float c[3])
{
    return 0xff000000u | uint32_t(int(c[0] * 255)) | (uint32_t(int(c[1] * 255)) << 8) | (uint32_t(int(c[2] * 255)) << 16);
}

}  // namespace

// Both filters of sampler 0 are saved before they are set to 0. There is one place to save them
// per window, so each use must be followed by restoreTexFilter before the next one begins. The
// image and its tooltip therefore run their pairs one after the other.
void TWTextureView::setNoTexFilter(const ImDrawList*, const ImDrawCmd* cmd)
{
    TWTextureView* v = ViewOf(cmd);
    v->m_filter[0] = g_States.GetSamplerState(0, eSS_MinFilter);
    v->m_filter[1] = g_States.GetSamplerState(0, eSS_MagFilter);
    g_States.SetSamplerState(0, eSS_MinFilter, 0);
    g_States.SetSamplerState(0, eSS_MagFilter, 0);
}

// The four factors are saved in the order source, source alpha, destination, destination alpha,
// and restoreDrawAlphaBlend reads them back in that same order.
void TWTextureView::storeDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    TWTextureView* v = ViewOf(cmd);
    v->m_blend[0] = g_States.GetRenderState(eRS_SrcBlend);
    v->m_blend[1] = g_States.GetRenderState(eRS_SrcBlendAlpha);
    v->m_blend[2] = g_States.GetRenderState(eRS_DestBlend);
    v->m_blend[3] = g_States.GetRenderState(eRS_DestBlendAlpha);
}

// This changes exactly the four states that storeDrawAlphaBlend saves, so that callback must be
// queued before it, or the restore would write back old values.
void TWTextureView::setDrawAlphaBlend(const ImDrawList*, const ImDrawCmd*)
{
    g_States.SetRenderState(eRS_SrcBlend, 1);
    g_States.SetRenderState(eRS_SrcBlendAlpha, 1);
    g_States.SetRenderState(eRS_DestBlend, 5);
    g_States.SetRenderState(eRS_DestBlendAlpha, 2);
}

// This is queued even when the alpha view is off. It then writes back the same values that were
// saved a moment before, which changes nothing.
void TWTextureView::restoreDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    TWTextureView* v = ViewOf(cmd);
    g_States.SetRenderState(eRS_SrcBlend, v->m_blend[0]);
    g_States.SetRenderState(eRS_SrcBlendAlpha, v->m_blend[1]);
    g_States.SetRenderState(eRS_DestBlend, v->m_blend[2]);
    g_States.SetRenderState(eRS_DestBlendAlpha, v->m_blend[3]);
}

void TWTextureView::restoreTexFilter(const ImDrawList*, const ImDrawCmd* cmd)
{
    TWTextureView* v = ViewOf(cmd);
    g_States.SetSamplerState(0, eSS_MinFilter, v->m_filter[0]);
    g_States.SetSamplerState(0, eSS_MagFilter, v->m_filter[1]);
}

// The width is half of the smallest power of two that is not below cw, so it fits the column with
// space to spare: 500 gives 256, 512 gives 256 and 513 gives 512. The height keeps the
// proportions: a 1024 by 512 texture at width 256 is 128 high. A cw of 1 or less gives 0 by 0, and
// a texture of zero width gets height 0.
void TextureView_ImageSize(int cw, int w, int h, int* k, int* l)
{
    int p = 1;
    while (p < cw) p <<= 1;
    *k = p / 2;
    *l = w > 0 ? h * *k / w : 0;
}

void TWTextureView::Render()
{
    // Automatic loading is switched off while this method runs and put back on its last line. An
    // early return in between would leave the manager's setting changed.
    const bool autoLoad = g_pTexLoadMan != nullptr && g_pTexLoadMan->m_autoLoad;
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->m_autoLoad = false;
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Textures", &m_open)) {
        ImGui::Columns(2);
        // The entry is fetched before the slider can change the index, so the details and the
        // image of one frame belong to the same texture. A new index takes effect in the next
        // frame.
        RTexture* entry = GR_Texture_Get(m_textureId, false, false, false, false);
        ImGui::TextUnformatted("Texture Index");
        ImGui::NextColumn();
        // ImGui does not show the text after "##", but it still tells this slider from the zoom
        // slider below. The upper end stays at 0 when there are no textures.
        ImGui::SliderInt("##1", &m_textureId, 0, std::max(GR_Texture_Count() - 1, 0), "%d");
        ImGui::NextColumn();
        const bool usable = entry != nullptr && entry->pTexture != nullptr;
        if (!usable) {
            ImGui::TextUnformatted("texture is NULL");
        } else {
            // The group number is checked before it indexes the table, and a group that passes may
            // still have no name, so the name is tested again where it is printed.
            const bool groupKnown = entry->group >= 0 && entry->group < g_NumTextureGroupInfo &&
                                    g_TextureGroupInfo[entry->group].inUse;
            auto row = [](const char* label) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
            };
            row("width");
            ImGui::Text("%d", int(entry->width));
            ImGui::NextColumn();
            row("height");
            ImGui::Text("%d", int(entry->height));
            ImGui::NextColumn();
            row("group");
            ImGui::Text("%s", groupKnown && g_TextureGroupInfo[entry->group].name != nullptr
                                  ? g_TextureGroupInfo[entry->group].name : "<unknown>");
            ImGui::NextColumn();
            row("index in group");
            ImGui::Text("%d", entry->indexInGroup);
            ImGui::NextColumn();
            row("num mips");
            ImGui::Text("%d", entry->mipCount);
            ImGui::NextColumn();
        }
        ImGui::Columns(1);
        ImGui::Checkbox("Grid Enable", &m_grid);
        ImGui::SameLine();
        ImGui::ColorEdit3("dark", m_dark, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::ColorEdit3("light", m_light, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::Checkbox("Draw Alpha Enable", &m_drawAlpha);
        ImGui::SameLine();
        ImGui::Checkbox("Tooltip Zoom Enable", &m_tooltipZoom);
        ImGui::TextUnformatted("zoom");
        ImGui::SameLine();
        ImGui::SliderInt("##2", &m_zoom, 1, 5, "%d");
        if (usable) {
            int K = 0, L = 0;
            TextureView_ImageSize(int(ImGui::GetContentRegionAvail().x), entry->width, entry->height, &K, &L);
            // The draw list works in screen coordinates, so the cursor is taken in those as well,
            // which also lets the mouse position be compared directly.
            const ImVec2 o = ImGui::GetCursorScreenPos();
            m_imageRect[0] = o.x;
            m_imageRect[1] = o.y;
            m_imageRect[2] = o.x + float(K);
            m_imageRect[3] = o.y + float(L);
            ImDrawList* draw = ImGui::GetWindowDrawList();
            // The order of the queued commands matters: filters off, blending saved, grid, then
            // the image, then blending and filters restored. The callbacks take effect at
            // rendering time, between the shapes queued around them.
            draw->AddCallback(setNoTexFilter, this);
            draw->AddCallback(storeDrawAlphaBlend, this);
            if (m_grid && K > 0 && L > 0)
                Checkerboard(draw, o, float(K), float(L), 32.0f, Packed(m_light), Packed(m_dark));
            if (m_drawAlpha) {
                // The white backing goes over the grid and is queued before the blending changes,
                // so the new factors apply to the image alone.
                draw->AddRectFilled(o, ImVec2(o.x + K, o.y + L), 0xffffffff);
                draw->AddCallback(setDrawAlphaBlend, this);
            }
            draw->AddImage(static_cast<ImTextureID>(entry->pTexture), o, ImVec2(o.x + K, o.y + L));
            draw->AddCallback(restoreDrawAlphaBlend, this);
            draw->AddCallback(restoreTexFilter, this);
            // Drawing through the draw list does not move ImGui's cursor, so the space of the
            // image is reserved here for the layout and scrolling.
            ImGui::Dummy(ImVec2(float(K), float(L)));
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            // The far edges are excluded, so an image of zero width or height never contains the
            // mouse, and the divisions by K and L below cannot meet a zero.
            if (m_tooltipZoom && mouse.x >= o.x && mouse.y >= o.y && mouse.x < o.x + K && mouse.y < o.y + L) {
                // A higher zoom samples a smaller square: zoom 1 shows 64 pixels of the image at
                // size 128, twice as large, and zoom 2 shows 32 pixels at size 256, eight times as
                // large. From there the tooltip stays at 256 and just the sampled square shrinks.
                const float R = float(1 << m_zoom), S = 128.0f / R;
                // The square is centred on the mouse but held inside the image. With K 256 and S
                // 32, a mouse 5 pixels in gives 0, and one 250 pixels in gives 224 instead of 234.
                // The inner maximum keeps the upper bound from dropping below zero when the image
                // is smaller than the square, as std::clamp requires.
                const float u = std::clamp(mouse.x - o.x - S / 2, 0.0f, std::max(0.0f, K - S));
                const float v = std::clamp(mouse.y - o.y - S / 2, 0.0f, std::max(0.0f, L - S));
                const float P = std::min(64.0f * R, 256.0f);
                ImGui::BeginTooltip();
                // The tooltip is a window of its own with its own draw list, so the whole sequence
                // of callbacks is queued again there.
                ImDrawList* tip = ImGui::GetWindowDrawList();
                const ImVec2 t = ImGui::GetCursorScreenPos();
                tip->AddCallback(setNoTexFilter, this);
                tip->AddCallback(storeDrawAlphaBlend, this);
                if (m_grid) Checkerboard(tip, t, P, P, 16.0f, Packed(m_light), Packed(m_dark));
                if (m_drawAlpha) {
                    tip->AddRectFilled(t, ImVec2(t.x + P, t.y + P), 0xffffffff);
                    tip->AddCallback(setDrawAlphaBlend, this);
                }
                // Image adds to the tooltip's current draw list, so it falls between the
                // callbacks, and it also gives the tooltip its size. Texture coordinates are
                // fractions of the shown image: 224 of 256 becomes 0.875.
                ImGui::Image(static_cast<ImTextureID>(entry->pTexture), ImVec2(P, P), ImVec2(u / K, v / L),
                             ImVec2((u + S) / K, (v + S) / L));
                tip->AddCallback(restoreDrawAlphaBlend, this);
                tip->AddCallback(restoreTexFilter, this);
                ImGui::EndTooltip();
            }
        }
    }
    UpdateWindowState();
    ImGui::End();
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->m_autoLoad = autoLoad;
}

// ---------------------------------------------------------------- flex panel

namespace {

constexpr uint32_t g_colours[14] = {0xff808080, 0xff000080, 0xff008000, 0xff800000, 0xff008080,
                                    0xff808000, 0xff800080, 0xffc0c0c0, 0xff0000c0, 0xff00c000,
                                    0xffc00000, 0xff00c0c0, 0xffc0c000, 0xffc000c0};

// This is the starting text of the editor, and it has to stay below the 16383 characters that the
// constructor copies.
constexpr const char* kDefaultLayout =
    "{\r\n  \"width\" : 250,\r\n  \"height\" : 475,\r\n  \"padding\" : 10,\r\n  \"nodes\" : [\r\n    {\r\n"
    "      \"flex\":1,\r\n      \"rowGap\" : 10,\r\n      \"nodes\" : [\r\n        { \"height\": 60 },\r\n"
    "        { \"flex\": 1, \"marginInline\" : 10 },\r\n        { \"flex\": 2, \"marginInline\" : 10 },\r\n"
    "        {\r\n          \"position\": \"absolute\",\r\n          \"width\": \"100%\",\r\n"
    "          \"bottom\": 0,\r\n          \"height\": 64,\r\n          \"flexDirection\": \"row\",\r\n"
    "          \"alignItems\": \"center\",\r\n          \"justifyContent\": \"space-around\",\r\n"
    "          \"nodes\" : [\r\n            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 }\r\n          ]\r\n        }\r\n      ]\r\n    }\r\n  ]\r\n}\r\n";

}  // namespace

void TWFlexPanelView::GetFlexPanelChildMaxContentXY(YGNodeRef node, float ox, float oy, int* mx, int* my, bool root)
{
    if (!root) {
        *mx = std::max(*mx, int(ox + YGNodeLayoutGetLeft(node) + YGNodeLayoutGetWidth(node)));
        *my = std::max(*my, int(oy + YGNodeLayoutGetTop(node) + YGNodeLayoutGetHeight(node)));
    }
    // Yoga reports positions relative to the parent, so each level adds its own offset before
    // going down. A child at left 10 with width 100, inside a node at left 20, ends at 130. The
    // root's own size is not counted, so a root without children leaves the caller's starting
    // values as they were.
    const float cx = ox + YGNodeLayoutGetLeft(node), cy = oy + YGNodeLayoutGetTop(node);
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i)
        GetFlexPanelChildMaxContentXY(YGNodeGetChild(node, i), cx, cy, mx, my, false);
}

// Parents are drawn before their children, which therefore appear on top. The offset within the
// parent is scaled, while x and y are already screen positions: a parent at 100 and a left of 10
// at scale 0.5 give 105.
void TWFlexPanelView::DrawFlexPanel(YGNodeRef node, ImDrawList* draw, int* counter, float x, float y, float scale)
{
    const float x1 = x + YGNodeLayoutGetLeft(node) * scale, y1 = y + YGNodeLayoutGetTop(node) * scale;
    const ImVec2 a(x1, y1), b(x1 + YGNodeLayoutGetWidth(node) * scale, y1 + YGNodeLayoutGetHeight(node) * scale);
    // The counter is shared by the whole recursion, so colours follow the order of drawing, and
    // the fifteenth panel takes the first colour again.
    draw->AddRectFilled(a, b, g_colours[*counter % 14]);
    draw->AddRect(a, b, 0xff000000, 0.0f, 0, 1.0f);
    ++*counter;
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i)
        DrawFlexPanel(YGNodeGetChild(node, i), draw, counter, x1, y1, scale);
}

TWFlexPanelView::TWFlexPanelView()
    : TWDebugWindowBase("FlexPanel", 0x1000),
      m_pBuffer(static_cast<char*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, true)))
{
    // The layout text is shorter than the limit, so strncpy fills the remainder with zeros and the
    // buffer is terminated. The editor receives m_bufferSize as its limit, which must not exceed
    // the 16384 bytes allocated here.
    std::strncpy(m_pBuffer, kDefaultLayout, 16383);
}

TWFlexPanelView::~TWFlexPanelView() { MemoryManager::Free(m_pBuffer); }

// The answer is true on failure, not on success. The root node is made once and filled again by
// later conversions. Text that is not valid JSON does not touch it, so the last layout stays on
// screen below the new error.
bool TWFlexPanelView::ConvertJSONToFLEXPANEL()
{
    if (m_pRoot == nullptr) m_pRoot = FLEXPANEL_Create_Node(nullptr);
    bool failed = false;
    std::string error;
    RValue value{};
    value.kind = VALUE_UNDEFINED;
    if (JsonParse(&value, m_pBuffer)) {
        // The reader raises its runtime errors (a "data" that is no struct, "nodes" that
        // is no array) where it meets them; out of any script that raise would end
        // the game from inside the GUI frame, so the window shows its text instead. The
        // unknown-key text is cleared first: one left by an earlier conversion is stale.
        g_FLEXPANEL_InitError = nullptr;
        try {
            // A false return takes its text from the global that was cleared above. Without one
            // the error is an empty string, as a null pointer cannot be assigned to it.
            if (m_pRoot != nullptr && !FLEXPANEL_Init_From_Struct(m_pRoot, &value)) {
                failed = true;
                error = g_FLEXPANEL_InitError != nullptr ? g_FLEXPANEL_InitError : "";
            }
        } catch (const QFTWSException& e) {
            // The raised value is expected to be a struct with a string called message. Any other
            // shape still counts as a failure, just with an empty text.
            const RValue* message = e.m_value.Kind() == VALUE_OBJECT && e.m_value.pObj != nullptr
                                        ? e.m_value.pObj->FindValue("message")
                                        : nullptr;
            failed = true;
            error = message != nullptr && message->Kind() == VALUE_STRING ? RValueText(*message) : "";
        }
        // The parsed value is released after the try block, so that this happens when the
        // conversion raised as well.
        FREE_RValue(&value);
    } else {
        failed = true;
        error = g_pJsonParseError != nullptr ? g_pJsonParseError : "";
    }
    // Shown every frame until the next edit, the text is the window's own copy: the
    // unknown-key text lives in the nursery until the next tick, and the parse error
    // until the next parse anywhere fails.
    m_errorText = std::move(error);
    // The pointer refers to the text inside m_errorText, so it is set after the move and must be
    // set again whenever that string changes. A failure without a text gives a pointer to an empty
    // string, which Render shows as a blank line and not as "ok".
    m_pError = failed ? m_errorText.c_str() : nullptr;
    return failed;
}

void TWFlexPanelView::Render()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("FlexPanel", &m_open)) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        // If a conversion is already pending on entry, the editor is left out for this frame and
        // the text is converted first. An edit made in this frame sets the flag and is converted
        // right below.
        if (!m_needsConversion) {
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            // The call returns true in a frame where the text changed, so the layout follows the
            // typing. One line of height is kept free for the status text beneath the editor.
            if (ImGui::InputTextMultiline("##flexpanelsource", m_pBuffer, size_t(m_bufferSize),
                                          ImVec2(-1, avail.y - ImGui::GetTextLineHeight()),
                                          ImGuiInputTextFlags_AllowTabInput))
                m_needsConversion = true;
        }
        if (m_needsConversion) {
            ConvertJSONToFLEXPANEL();
            m_needsConversion = false;
        }
        // The message goes through "%s" because it can contain parts of the user's text, and a
        // percent sign in it must not be read as a format.
        ImGui::Text("%s", m_pError != nullptr ? m_pError : "ok");
        ImGui::EndGroup();
        ImGui::NextColumn();
        if (m_pRoot != nullptr) {
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            // The layout is computed before any position is read, in a space of 1920 by 1080 that
            // does not depend on the window's size. The drawing is scaled afterwards.
            YGNodeCalculateLayout(m_pRoot, 1920.0f, 1080.0f, YGDirectionLTR);
            // The -1 remains when the root has no children, and the scale then stays at 1.
            int mx = -1, my = -1;
            GetFlexPanelChildMaxContentXY(m_pRoot, 0, 0, &mx, &my, true);
            // Each factor can shrink the drawing but never enlarge it. Content 500 wide in a space
            // of 250 gives 0.5, and content 500 high in 400 gives 0.8. Their product, 0.4, is used
            // for both directions, so the proportions hold and the content fits either way.
            const float sx = mx > 0 && avail.x < float(mx) ? avail.x / float(mx) : 1.0f;
            const float sy = my > 0 && avail.y < float(my) ? avail.y / float(my) : 1.0f;
            int counter = 0;
            const ImVec2 at = ImGui::GetCursorScreenPos();
            DrawFlexPanel(m_pRoot, ImGui::GetWindowDrawList(), &counter, at.x, at.y, sx * sy);
        }
        ImGui::Columns(1);
    }
    UpdateWindowState();
    ImGui::End();
}
