// The overlay's line plots, drawn on the window's draw list.
#include "debug/debug_plot.h"

#include <imgui.h>

#include <algorithm>

// Line plots are painted straight onto the current ImGui window's draw list, so a call belongs
// between that window's Begin and End. DebugPlotFitY can supply the y limits, which DebugPlot then
// uses to turn each point into pixels before painting the frame, fills, lines, legend and axis
// labels. A line whose colour is 0 takes its palette entry by its position in the vector. No state
// is kept between calls.
uint32_t DebugPlotColour(int i)
{
    static constexpr uint32_t kColours[] = {0xff3fb3ff, 0xff1a7fff, 0xff2ca02c, 0xff2827d6, 0xffbd6794,
                                            0xff4b568c, 0xffc277e3, 0xff7f7f7f, 0xff22bdbc, 0xffcfbe17};
    // The unsigned cast keeps a negative i inside the table: -1 becomes 4294967295 and picks entry
    // 5.
    return kColours[unsigned(i) % 10];
}

void DebugPlotFitY(const std::vector<DebugPlotLine>& lines, double* yMin, double* yMax)
{
    // The first point replaces the default limits instead of widening them: values 5 to 7 give 5
    // and 7, not 0 and 7.
    bool any = false;
    double lo = 0.0, hi = 1.0;
    for (const DebugPlotLine& line : lines)
        for (float y : line.ys) {
            lo = any ? std::min(lo, double(y)) : double(y);
            hi = any ? std::max(hi, double(y)) : double(y);
            any = true;
        }
    if (any && lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    *yMin = lo;
    *yMax = hi;
}

void DebugPlot(const char* id, float w, float h, double xMin, double xMax, double yMin, double yMax,
               const std::vector<DebugPlotLine>& lines, float backgroundAlpha, float fillAlpha,
               const char* xLabel, const char* yLabel)
{
    ImGui::PushID(id);
    if (w < 0) w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + w, p0.y + h);
    // Draw list calls do not move the layout cursor, so the Dummy item reserves the area.
    ImGui::Dummy(ImVec2(w, h));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p0, p1, ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, backgroundAlpha)));
    draw->AddRect(p0, p1, 0xff808080);
    // An empty range gets scale 0 instead of a division by zero; its points all land on the left
    // or bottom edge.
    const double xs = xMax > xMin ? (p1.x - p0.x) / (xMax - xMin) : 0.0;
    const double ys = yMax > yMin ? (p1.y - p0.y) / (yMax - yMin) : 0.0;
    draw->PushClipRect(p0, p1, true);
    float legendX = p1.x - 4.0f;
    for (size_t i = lines.size(); i-- > 0;) {
        const DebugPlotLine& line = lines[i];
        const uint32_t colour = line.colour != 0 ? line.colour : DebugPlotColour(int(i));
        const size_t n = std::min(line.xs.size(), line.ys.size());
        std::vector<ImVec2> points(n);
        // Screen y grows downwards, hence the subtraction from the bottom edge: with h 100 and
        // limits 0 to 50, a value of 10 lies 20 pixels above it.
        for (size_t k = 0; k < n; ++k)
            points[k] = ImVec2(float(p0.x + (line.xs[k] - xMin) * xs), float(p1.y - (line.ys[k] - yMin) * ys));
        if (fillAlpha > 0.0f) {
            // The fill keeps the line's colour channels and replaces its alpha byte; 0.25 becomes
            // 63.
            const uint32_t fill = (colour & 0x00ffffffu) | (uint32_t(fillAlpha * 255.0f) << 24);
            for (size_t k = 1; k < n; ++k) {
                if (points[k].x < points[k - 1].x) continue;   // a ring buffer's wrap
                draw->AddQuadFilled(points[k - 1], points[k], ImVec2(points[k].x, p1.y),
                                    ImVec2(points[k - 1].x, p1.y), fill);
            }
        }
        for (size_t k = 1; k < n; ++k)
            if (points[k].x >= points[k - 1].x) draw->AddLine(points[k - 1], points[k], colour, 1.0f);
        // Legend at the top right, entries side by side.
        const ImVec2 size = ImGui::CalcTextSize(line.label);
        // The 14 extra pixels hold the 8 pixel swatch, 3 before the text and 3 after it.
        legendX -= size.x + 14.0f;
        draw->AddRectFilled(ImVec2(legendX, p0.y + 6), ImVec2(legendX + 8, p0.y + 14), colour);
        draw->AddText(ImVec2(legendX + 11, p0.y + 2), 0xffffffff, line.label);
    }
    if (xLabel != nullptr) {
        const ImVec2 size = ImGui::CalcTextSize(xLabel);
        draw->AddText(ImVec2(p0.x + (w - size.x) * 0.5f, p1.y - size.y - 2.0f), 0xffffffff, xLabel);
    }
    if (yLabel != nullptr) draw->AddText(ImVec2(p0.x + 4.0f, p0.y + 2.0f), 0xffffffff, yLabel);
    draw->PopClipRect();
    ImGui::PopID();
}
