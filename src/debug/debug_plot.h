// A small line plot over Dear ImGui's draw list, standing in for the plot library the
// overlay's windows would use: a framed area with fixed x and y limits, any number of
// lines from (x, y) points, each with a legend entry and an optional fill below it.
#pragma once

#include <cstdint>
#include <vector>

struct DebugPlotLine {
    const char* label;
    std::vector<float> xs, ys;                    // same length
    uint32_t colour;                              // red in the low byte
};

// Draws a plot of width w (-1: the rest of the row) and height h at the cursor.
// Background alpha as the overlay's; fill alpha 0..1 for the area under each line;
// the axes' labels (null: none) inside the frame, x along the bottom, y at the top left.
void DebugPlot(const char* id, float w, float h, double xMin, double xMax, double yMin, double yMax,
               const std::vector<DebugPlotLine>& lines, float backgroundAlpha, float fillAlpha,
               const char* xLabel = nullptr, const char* yLabel = nullptr);
// The y limits that fit every point of the lines: their lowest and highest value, half
// a unit either side of a single value, and 0 to 1 without points.
void DebugPlotFitY(const std::vector<DebugPlotLine>& lines, double* yMin, double* yMax);
// The plot's colour for line i, when a line has none of its own.
uint32_t DebugPlotColour(int i);
