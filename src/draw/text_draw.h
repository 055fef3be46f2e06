// Text layout and drawing in the current font, colour and alignment: the current font
// and alignments, the built-in default font, splitting a text into lines (at line
// breaks, and optionally word-wrapped), measuring, and drawing blocks plain,
// transformed and with a four-corner gradient per line; the laid-out blocks of text
// elements with character, line and paragraph spacing, frames and justification.
// Blocks in distance-field fonts draw under the distance-field shaders, with a
// drop-shadow pass first when the font's effects ask for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontTW;
struct FontEffectParams;

// One line of a split: its code points in the list's buffer, terminated there.
struct TStringLine {
    int32_t start = 0;                            // index of its first code point in the buffer
    float x = 0.0f, y = 0.0f;                     // offsets within the block
    float spaceExtra = 0.0f;                      // extra width at each space (justification)
    float width = 0.0f;
    bool lastOfParagraph = false;
    int32_t words = 0;
};

struct TStringList {
    std::vector<TStringLine> lines;
    std::vector<uint32_t> buffer;                 // code points, every line 0-terminated
    const uint32_t* Text(const TStringLine& line) const { return buffer.data() + line.start; }
};

size_t qfwcslen(const uint32_t* text);            // code points before the terminating 0
bool IsBreakableCharacter(uint32_t code);

// ---- state
void GR_Text_Set_Font(int32_t id);                // an id that names no font selects -1, the built-in font
int32_t GR_Text_Get_Font();
void GR_Text_Set_HAlign(int32_t align);           // 0 left, 1 centre, 2 right
void GR_Text_Set_VAlign(int32_t align);           // 0 top, 1 middle, 2 bottom
int32_t GR_Text_Get_HAlign();
int32_t GR_Text_Get_VAlign();
CFontTW* SetFont();                               // the font the next operation uses
void MakeDefaultFont();
void GR_Text_ResetToDefault();                    // font -1, alignments 0, colour opaque black
// FINALIZE_Graphics_Text (in font_pages.h, beside the font list's) deletes the built-in font.

// ---- blocks of UTF-8 text; separation < 0: the font's height; wrapWidth < 0: no wrapping
void GR_Text_Draw(float x, float y, const char* text, int separation, int wrapWidth);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                              float yscale, float angle);
// Colours top-left, top-right, bottom-right, bottom-left; each line carries the gradient.
void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int wrapWidth, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha);
void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                                    float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                    float alpha);
// The widest line of the block; separation is not used.
int GR_Text_Width(const char* text, int separation, int wrapWidth, float spacing);
int GR_Text_Height(const char* text, int separation, int wrapWidth);
// How many of the first count code points fit in width (at least 1); out: their width.
int MaxCharsToFitWidth(const uint32_t* text, int count, float width, const CFontTW* font, float spacing,
                       float& outWidth);

// Plain splitting in the current font (SetFont first); wrapWidth < 0: no wrapping.
void Split_TextBlock(const char* text, int wrapWidth, TStringList& list);

// ---- text elements
// Lays the text out in a frame (alignment: low byte 0 left, 1 centre, 2 right,
// 3 justify; next byte 0 top, 1 middle, 2 bottom); wrapMode 1 breaks words wider than
// the frame. Out: the widest line and the block's height.
void Split_TextBlock_IDEstyle(const char* text, TStringList& list, float frameWidth, float frameHeight,
                              int32_t alignment, bool wrap, int32_t wrapMode, float charSpacing, float lineSpacing,
                              float paragraphSpacing, float& outWidth, float& outHeight);
// Draws a laid-out block with the given effects (null: the font's own); the two
// spacings after charSpacing are passed on to the line drawer, which does not read them.
void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList& list, float charSpacing, float spacing2,
                                 float spacing3, const FontEffectParams* effects, bool ascender);
void GR_Text_Measure_IDEStyle(const char* text, int32_t font, float charSpacing, float lineSpacing,
                              float paragraphSpacing, float& outWidth, float& outHeight);
void GR_Text_Measure_IDEStyleW(const char* text, int32_t font, float wrapWidth, bool wrap, int32_t wrapMode,
                               float charSpacing, float lineSpacing, float paragraphSpacing, float& outWidth,
                               float& outHeight);
