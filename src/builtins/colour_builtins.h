// Colour and drawing-state built-ins: the drawing colour and alpha, colours from
// red, green and blue or from hue, saturation and value, their channels, blends, and
// clears of the current target.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

void InitColourFunctions();

// Direct entries of compiled code.
int64_t QFTWS_make_color_rgb(int64_t red, int64_t green, int64_t blue);
int64_t QFTWS_color_get_red(int64_t colour);
int64_t QFTWS_color_get_green(int64_t colour);
int64_t QFTWS_color_get_blue(int64_t colour);
// merge_colour of three reals, converted as its built-in converts them (the colours
// truncated to 32 bits, the amount a float). Compiled code calls it only while the
// table holds F_MergeColor, the built-in's own routine.
double QFTWS_merge_colour(double c1, double c2, double amount);
void F_MergeColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
