// Text, font and texture built-ins: drawing and measuring text in the current font,
// the font and alignments, distance-field and effect switches of fonts, and texture
// queries (size, preloading, priority, the global scale, a page entry's coordinates).
#pragma once

#include <cstdint>

void InitTextFunctions();

// Direct entries of compiled code; the plain forms pass -1, -1 for separation and width.
void QFTWS_draw_set_font(int32_t font);
void QFTWS_draw_set_halign(int32_t value);
void QFTWS_draw_set_valign(int32_t value);
void QFTWS_draw_text(float x, float y, const char* text);
void QFTWS_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle);
void QFTWS_draw_text_color(float x, float y, const char* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha);
void QFTWS_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void QFTWS_draw_text_ext_color(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void QFTWS_draw_text_ext_transformed_color(float x, float y, const char* text, int32_t separation, int32_t width,
                                           float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                           uint32_t c3, uint32_t c4, float alpha);
