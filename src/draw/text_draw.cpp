// Text layout and drawing. Every operation resolves the current font first; splits
// work on a list the operation owns.
#include "draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/rvalue_convert.h"
#include "core/utf8.h"
#include "draw/draw_state.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "gfx/frame_timing.h"
#include "script/debug_callstack.h"

namespace Graphics_Text {
int32_t fontid = -1;                              // -1: the built-in font
CFontTW* deffont = nullptr;                       // the built-in font, made on first need
CFontTW* thefont = nullptr;                       // the font of the operation in progress
int32_t halign = 0;
int32_t valign = 0;
}  // namespace Graphics_Text

namespace {

constexpr int kNoWrap = 10000000;
constexpr uint32_t CR = 13, LF = 10;

bool IsBreak(uint32_t c) { return c == CR || c == LF; }

// The lines of the block being drawn: one list serves every draw and keeps its room, so
// a drawn text allocates nothing. Drawing a block never draws another within it.
TStringList& DrawnLines()
{
    static TStringList lines;
    return lines;
}

void Decode(const char* text, TStringList& list)
{
    list.lines.clear();
    list.buffer.clear();
    // A code point per byte at most, and the terminator: one allocation, not one per doubling.
    list.buffer.reserve((text != nullptr ? std::strlen(text) : 0) + 1);
    for (const char* p = text != nullptr ? text : ""; *p != 0;) list.buffer.push_back(uint32_t(utf8_extract_char(p)));
    list.buffer.push_back(0);
}

void AddLine(TStringList& list, size_t start, size_t end)
{
    list.buffer[end] = 0;
    TStringLine line;
    line.start = int32_t(start);
    list.lines.push_back(line);
}

// Lines are laid out and drawn with their x shifted for the horizontal alignment; a
// left-aligned line is not measured, its width moving nothing.
float AlignShift(const CFontTW* font, const uint32_t* line)
{
    if (Graphics_Text::halign == 1) return float(font->TextWidth(line, 0.0f) / -2);
    if (Graphics_Text::halign == 2) return -float(font->TextWidth(line, 0.0f));
    return 0.0f;
}

// The y of the first line of a plain block: its first line's half height and its
// other lines' separations.
float FirstLineY(float y, int height, int separation, int count)
{
    const int64_t lines = int64_t(separation) * (count - 1);   // wide: separations come from scripts
    if (Graphics_Text::valign == 1) return y - float(height / 2 + lines / 2);
    if (Graphics_Text::valign == 2) return y - float(height + lines);
    return y;
}

// A coloured block moves by whole separations, one per line, not by the font's height.
float FirstColouredLineY(float y, int, int separation, int count)
{
    const int64_t lines = int64_t(separation) * count;
    if (Graphics_Text::valign == 1) return y - float(lines / 2);
    if (Graphics_Text::valign == 2) return y - float(lines);
    return y;
}

// The start of transformed blocks: a bottom block starts back by all its lines' steps.
void TransformedStart(float& x, float& y, float sx, float sy, int count)
{
    float lines = 0.0f;
    if (Graphics_Text::valign == 1) lines = 0.5f * float(count);
    else if (Graphics_Text::valign == 2) lines = float(count);
    x -= lines * sx;
    y -= lines * sy;
}

}  // namespace

size_t qfwcslen(const uint32_t* text)
{
    size_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    return n;
}

bool IsBreakableCharacter(uint32_t c)
{
    return c == 0 || (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

// ---------------------------------------------------------------- state

void MakeDefaultFont()
{
    if (Graphics_Text::deffont == nullptr) Graphics_Text::deffont = new CFontTW(&Font_builtin);
}

void GR_Text_Set_Font(int32_t id)
{
    if (!Font_Exists(id)) {
        id = -1;
        MakeDefaultFont();
    }
    Graphics_Text::fontid = id;
}

int32_t GR_Text_Get_Font() { return Graphics_Text::fontid; }
void GR_Text_Set_HAlign(int32_t align) { Graphics_Text::halign = align == 1 || align == 2 ? align : 0; }
void GR_Text_Set_VAlign(int32_t align) { Graphics_Text::valign = align == 1 || align == 2 ? align : 0; }
int32_t GR_Text_Get_HAlign() { return Graphics_Text::halign; }
int32_t GR_Text_Get_VAlign() { return Graphics_Text::valign; }

CFontTW* SetFont()
{
    CFontTW* font = Font_Data(Graphics_Text::fontid);
    if (font == nullptr) {
        MakeDefaultFont();
        font = Graphics_Text::deffont;
    }
    Graphics_Text::thefont = font;
    return font;
}

void GR_Text_ResetToDefault()
{
    Graphics_Text::fontid = -1;
    Graphics_Text::halign = Graphics_Text::valign = 0;
    Draw_Alpha = 255;
    Draw_Color = 0xFF000000u;
}

void FINALIZE_Graphics_Text()
{
    delete Graphics_Text::deffont;
    Graphics_Text::deffont = nullptr;
    Graphics_Text::thefont = nullptr;
    // Forgotten, not freed: its texture goes with the device, and the next start loads
    // it anew.
    g_pDebugFont = nullptr;
    GR_Text_ResetToDefault();
}

// ---------------------------------------------------------------- plain splitting

void Split_TextBlock(const char* text, int wrapWidth, TStringList& list)
{
    Decode(text, list);
    std::vector<uint32_t>& b = list.buffer;
    const size_t n = b.size() - 1;
    if (n == 0) return;
    const int W = wrapWidth < 0 ? kNoWrap : wrapWidth;
    if (W == kNoWrap) {
        for (size_t i = 0; i < n;) {
            size_t e = i;
            while (e < n && !IsBreak(b[e])) ++e;
            size_t next = e + 1;
            if (e + 1 < n && IsBreak(b[e + 1]) && b[e + 1] != b[e]) ++next;   // CR LF or LF CR: one break
            AddLine(list, i, e);
            i = next;
        }
        return;
    }
    const CFontTW* font = Graphics_Text::thefont != nullptr ? Graphics_Text::thefont : SetFont();
    uint32_t endedAt = 0;                         // the break character that ended the last line
    for (size_t i = 0; i < n;) {
        if ((endedAt == CR && b[i] == LF) || (endedAt == LF && b[i] == CR)) {
            ++i;
            endedAt = 0;
            continue;
        }
        size_t e = i;
        int f = 0;
        if (W != 0 && b[e] == ' ') {
            f = font->GetShiftWithKerning(-1, ' ');
            for (++e; e < n && f < W && b[e] == ' '; ++e) f += font->GetShiftWithKerning(' ', ' ');
        }
        if (e < n && f < W) {
            int previous = -1;
            while (e < n && !IsBreak(b[e])) {
                f += font->GetShiftWithKerning(previous, int(b[e]));
                previous = int(b[e]);
                ++e;
                if (f >= W) break;
            }
        }
        const size_t last = f > W ? e - 1 : e;
        if (last < n && IsBreak(b[last])) {
            endedAt = b[last];
            AddLine(list, i, last);
            i = last + 1;
            continue;
        }
        if (last == i) {
            dbg_csol->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W, vmGetCallStack());
            return;
        }
        size_t brk = last;
        if (last != n && !IsBreakableCharacter(b[last])) {
            brk = last;
            while (brk > i + 1 && !IsBreakableCharacter(b[brk - 1])) --brk;
            if (brk > i + 1) {
                --brk;
            } else {
                brk = last;                       // a word wider than the width overflows it whole
                while (!IsBreakableCharacter(b[brk])) ++brk;
            }
        }
        endedAt = brk < n && IsBreak(b[brk]) ? b[brk] : 0;
        size_t end = brk;
        while (end > i && IsBreakableCharacter(b[end - 1])) --end;
        AddLine(list, i, end);
        i = brk + 1;
    }
}

// ---------------------------------------------------------------- blocks

namespace {

// A block is drawn by pass(dx, dy): for a distance-field font with a drop shadow first
// as the shadow pass moved by (dx, dy), then in place; each pass of a distance-field
// font under its shader.
template <class Pass>
void DrawPasses(CFontTW* font, const FontEffectParams* params, float dx, float dy, Pass pass)
{
    const auto run = [&](bool shadow, float x, float y) {
        if (font->m_SDF) Font_Start_Rendering_SDF(font, shadow, params);
        pass(x, y);
        if (font->m_SDF) Font_End_Rendering_SDF();
    };
    if (Font_Should_Render_Drop_Shadow(font, params)) run(true, dx, dy);
    run(false, 0.0f, 0.0f);
}

// Both untransformed forms: lines a separation apart, each shifted for the alignment
// and drawn by draw(font, line, x, y).
template <class DrawLine>
void DrawBlock(float x, float y, const char* text, int separation, int wrapWidth, bool coloured, DrawLine draw)
{
    CFontTW* font = SetFont();
    TStringList& list = DrawnLines();
    Split_TextBlock(text, wrapWidth, list);
    const int h = font->TextHeight();
    if (separation < 0) separation = h;
    y = (coloured ? FirstColouredLineY : FirstLineY)(y, h, separation, int(list.lines.size()));
    const FontEffectParams& e = font->m_EffectParams;
    DrawPasses(font, nullptr, e.dropShadowOffsetX, e.dropShadowOffsetY, [&](float dx, float dy) {
        for (size_t i = 0; i < list.lines.size(); ++i) {
            const uint32_t* line = list.Text(list.lines[i]);
            if (*line != 0)
                draw(font, line, x + dx + AlignShift(font, line),
                     y + dy + float(i) * float(separation));
        }
    });
}

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int separation, int wrapWidth)
{
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    DrawBlock(x, y, text, separation, wrapWidth, false, [&](CFontTW* font, const uint32_t* line, float lx, float ly) {
        font->Draw_String(lx, ly, line, colour, alpha);
    });
}

void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int wrapWidth, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha)
{
    DrawBlock(x, y, text, separation, wrapWidth, true, [&](CFontTW* font, const uint32_t* line, float lx, float ly) {
        font->Draw_String_Color(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

namespace {

// Both transformed forms: lines step along the rotated y axis; each is aligned along
// its rotated baseline and drawn by draw(line, x, y, xscale, yscale).
// The coloured form moves its shadow pass by the x scales on both axes.
template <class DrawLine>
void DrawTransformedBlock(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                          float yscale, float angle, bool coloured, DrawLine draw)
{
    CFontTW* font = SetFont();
    TStringList& list = DrawnLines();
    Split_TextBlock(text, wrapWidth, list);
    if (separation < 0) separation = font->TextHeight();
    const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
    const float stepX = s * yscale * float(separation), stepY = c * yscale * float(separation);
    TransformedStart(x, y, stepX, stepY, int(list.lines.size()));
    const FontEffectParams& e = font->m_EffectParams;
    const float ox = font->m_ScaleX * xscale * e.dropShadowOffsetX;
    const float oy = (coloured ? font->m_ScaleX * xscale : font->m_ScaleY * yscale) * e.dropShadowOffsetY;
    DrawPasses(font, nullptr, c * ox + s * oy, -s * ox + c * oy, [&](float dx, float dy) {
        for (size_t i = 0; i < list.lines.size(); ++i) {
            const uint32_t* line = list.Text(list.lines[i]);
            if (*line == 0) continue;
            // As AlignShift, along the rotated baseline, but of the scaled width, halved
            // exactly rather than as a whole number of unscaled pixels.
            const int halign = Graphics_Text::halign;
            const float w = halign == 1 || halign == 2 ? float(font->TextWidth(line, 0.0f)) * xscale : 0.0f;
            const float d = halign == 2 ? -w : halign == 1 ? -w / 2.0f : 0.0f;
            const float lx = x + dx + float(i) * stepX + c * d, ly = y + dy + float(i) * stepY - s * d;
            draw(font, line, lx, ly, font->m_ScaleX * xscale, font->m_ScaleY * yscale);
        }
    });
}

}  // namespace

void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                              float yscale, float angle)
{
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    DrawTransformedBlock(x, y, text, separation, wrapWidth, xscale, yscale, angle, false,
                         [&](CFontTW* font, const uint32_t* line, float lx, float ly, float sx, float sy) {
                             font->Draw_String_Transformed(lx, ly, line, sx, sy, angle, colour, alpha);
                         });
}

void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int wrapWidth, float xscale,
                                    float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                    float alpha)
{
    DrawTransformedBlock(x, y, text, separation, wrapWidth, xscale, yscale, angle, true,
                         [&](CFontTW* font, const uint32_t* line, float lx, float ly, float sx, float sy) {
                             font->Draw_String_Transformed_Color(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                         });
}

int GR_Text_Width(const char* text, int, int wrapWidth, float spacing)
{
    CFontTW* font = SetFont();
    TStringList list;
    Split_TextBlock(text, wrapWidth, list);
    int widest = 0;
    for (const TStringLine& line : list.lines) widest = std::max(widest, font->TextWidth(list.Text(line), spacing));
    return widest;
}

int GR_Text_Height(const char* text, int separation, int wrapWidth)
{
    CFontTW* font = SetFont();
    TStringList list;
    Split_TextBlock(text, wrapWidth, list);
    if (list.lines.empty()) return 0;
    const int h = font->TextHeight();
    if (separation < 0) separation = h;
    return RealToInt32(double(h + int64_t(separation) * (int64_t(list.lines.size()) - 1)));
}

int MaxCharsToFitWidth(const uint32_t* text, int count, float width, const CFontTW* font, float spacing,
                       float& outWidth)
{
    float sum = 0.0f;
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        const float a = float(font->GetShiftWithKerning(previous, int(text[i]))) * font->m_ScaleX +
                        (text[i] != 0 ? spacing : 0.0f);
        if (sum + a > width) {
            if (i == 0) {                         // at least one character, however wide
                outWidth = a;
                return 1;
            }
            outWidth = sum;
            return i;
        }
        sum += a;
        previous = int(text[i]);
    }
    outWidth = sum;
    return count;
}

// ---------------------------------------------------------------- text elements

namespace {

struct Paragraph {
    size_t start, length;
};

// The paragraphs of the buffer; their break characters become terminators.
std::vector<Paragraph> Paragraphs(std::vector<uint32_t>& b)
{
    std::vector<Paragraph> out;
    const size_t n = b.size() - 1;
    size_t start = 0;
    for (size_t i = 0; i < n;) {
        if (!IsBreak(b[i])) {
            ++i;
            continue;
        }
        out.push_back({start, i - start});
        const bool pair = i + 1 < n && IsBreak(b[i + 1]) && b[i + 1] != b[i];
        b[i] = 0;
        if (pair) b[++i] = 0;
        start = ++i;
    }
    if (start < n) out.push_back({start, n - start});
    return out;
}

// The text-element layout of one wrapped paragraph.
class ParagraphWrap {
public:
    ParagraphWrap(TStringList& list, std::vector<Paragraph>& paragraphs, size_t index, const CFontTW& font,
                  float frameWidth, int32_t wrapMode, float cs, float ls, float& y)
        : m_list(list), m_paras(paragraphs), m_index(index), m_font(font), m_Fw(frameWidth), m_mode(wrapMode),
          m_cs(cs), m_ls(ls), m_y(y), m_E(float(font.m_LineHeight)),
          m_space(float(font.GetShift(' ')) * font.m_ScaleX)
    {
    }

    // False when the paragraph holds nothing but spaces: it adds no line.
    bool Run()
    {
        std::vector<uint32_t>& b = m_list.buffer;
        size_t pos = Start();
        while (pos < End() && b[pos] == ' ') ++pos;
        if (pos == End()) return false;
        size_t lineStart = pos, previousEnd = pos;
        float J = 0.0f;
        int k = 0;
        while (pos < End()) {
            size_t wordEnd = pos;
            while (wordEnd < End() && b[wordEnd] != ' ') ++wordEnd;
            const float w = m_font.TextWidthN(&b[pos], int(wordEnd - pos), m_cs);
            if (J + w + (k > 0 ? m_space : 0.0f) <= m_Fw) {
                J += w + (k > 0 ? m_space + m_cs : 0.0f);
                ++k;
            } else if (m_mode == 1 && w > m_Fw) {
                if (k > 0) Close(lineStart, previousEnd, J, k);
                wordEnd = CutWord(pos, wordEnd, lineStart, J, k);
            } else if (k > 0) {
                Close(lineStart, previousEnd, J, k);
                lineStart = pos;
                J = w;
                k = 1;
            } else {
                Close(pos, wordEnd, w, 1);        // alone and too wide: kept whole
                lineStart = wordEnd + 1;
                J = 0.0f;
                k = 0;
            }
            previousEnd = wordEnd;
            CollapseSpaces(wordEnd);
            pos = wordEnd < End() ? wordEnd + 1 : End();
        }
        if (k > 0 && lineStart < End()) {
            const size_t end = End();
            Record(lineStart, end, m_font.TextWidthN(&b[lineStart], int(end - lineStart), m_cs), k);
            m_list.lines.back().lastOfParagraph = true;
            m_y += m_E + m_ls;
        } else if (!m_list.lines.empty()) {
            m_list.lines.back().lastOfParagraph = true;
        }
        return true;
    }

private:
    size_t Start() const { return m_paras[m_index].start; }
    size_t End() const { return m_paras[m_index].start + m_paras[m_index].length; }

    void Record(size_t start, size_t end, float width, int words)
    {
        m_list.buffer[end] = 0;
        TStringLine line;
        line.start = int32_t(start);
        line.y = m_y;
        line.width = width;
        line.words = words;
        m_list.lines.push_back(line);
    }
    void Close(size_t start, size_t end, float width, int words)
    {
        Record(start, end, width, words);
        m_y += m_E + m_ls;
    }

    // Moves the buffer from at on by delta (a terminator in, or spaces out); later
    // paragraphs move with it.
    void Shift(size_t at, long delta)
    {
        std::vector<uint32_t>& b = m_list.buffer;
        if (delta > 0) b.insert(b.begin() + long(at), size_t(delta), 0u);
        else b.erase(b.begin() + long(at), b.begin() + long(at) - delta);
        m_paras[m_index].length = size_t(long(m_paras[m_index].length) + delta);
        for (size_t p = m_index + 1; p < m_paras.size(); ++p) m_paras[p].start = size_t(long(m_paras[p].start) + delta);
    }

    // Breaks a word wider than the frame into lines of as many characters as fit (at
    // least one); the rest, once it fits, starts the next line. Returns the word's end.
    size_t CutWord(size_t pos, size_t wordEnd, size_t& lineStart, float& J, int& k)
    {
        std::vector<uint32_t>& b = m_list.buffer;
        for (;;) {
            const float rest = m_font.TextWidthN(&b[pos], int(wordEnd - pos), m_cs);
            if (rest <= m_Fw) {
                lineStart = pos;
                J = rest;
                k = 1;
                return wordEnd;
            }
            // Against a negative width even nothing is too wide: a word used up ends the
            // cut with nothing on the line, where the cut added empty lines without end.
            if (pos >= wordEnd) {
                lineStart = wordEnd + 1;
                J = 0.0f;
                k = 0;
                return wordEnd;
            }
            float sum = 0.0f;
            size_t take = 0;
            int previous = -1;
            while (pos + take < wordEnd) {
                const uint32_t c = b[pos + take];
                const float a = float(m_font.GetShiftWithKerning(previous, int(c))) * m_font.m_ScaleX +
                                (c != 0 ? float(RealToInt32(m_cs)) : 0.0f);
                if (take > 0 && sum + a > m_Fw) break;
                sum += a;
                previous = int(c);
                ++take;
            }
            Shift(pos + take, 1);
            Close(pos, pos + take, sum, 1);
            pos += take + 1;
            ++wordEnd;
        }
    }

    // Runs of spaces after a word shrink to one.
    void CollapseSpaces(size_t wordEnd)
    {
        std::vector<uint32_t>& b = m_list.buffer;
        size_t run = 0;
        while (wordEnd + 1 + run < End() && b[wordEnd + 1 + run] == ' ') ++run;
        if (run > 0 && wordEnd < End()) Shift(wordEnd + 1, -long(run));
    }

    TStringList& m_list;
    std::vector<Paragraph>& m_paras;
    size_t m_index;
    const CFontTW& m_font;
    float m_Fw;
    int32_t m_mode;
    float m_cs, m_ls;
    float& m_y;
    float m_E, m_space;
};

}  // namespace

void Split_TextBlock_IDEstyle(const char* text, TStringList& list, float frameWidth, float frameHeight,
                              int32_t alignment, bool wrap, int32_t wrapMode, float cs, float ls, float ps,
                              float& outWidth, float& outHeight)
{
    const CFontTW* font = SetFont();
    Decode(text, list);
    std::vector<Paragraph> paragraphs = Paragraphs(list.buffer);
    const float E = float(font->m_LineHeight);
    float y = 0.0f;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (!wrap) {
            TStringLine line;
            line.start = int32_t(paragraphs[p].start);
            line.y = y;
            line.width = float(font->TextWidth(list.Text(line), cs));
            line.lastOfParagraph = p + 1 == paragraphs.size();
            list.lines.push_back(line);
            y += E + ls + (line.lastOfParagraph ? ps : 0.0f);
            continue;
        }
        ParagraphWrap run(list, paragraphs, p, *font, frameWidth, wrapMode, cs, ls, y);
        if (run.Run()) y += ps;
        else y += E + ls + ps;
    }
    float M = 0.0f;
    for (const TStringLine& line : list.lines) M = std::max(M, line.width);
    const float H = y - ls - ps;
    if (wrap) {
        const int v = alignment >> 8 & 0xFF;
        const float d = v == 2 ? frameHeight - H : v == 1 ? (frameHeight - H) * 0.5f : 0.0f;
        if (d != 0.0f)
            for (TStringLine& line : list.lines) line.y += d;
    }
    const float R = wrap ? frameWidth : M;
    const int h = alignment & 0xFF;
    for (TStringLine& line : list.lines) {
        if (h == 1) line.x = (R - line.width) * 0.5f;
        else if (h == 2) line.x = R - line.width;
        else if (h == 3 && !line.lastOfParagraph && line.words >= 2) line.spaceExtra = (R - line.width) / float(line.words - 1);
    }
    outWidth = M;
    outHeight = H;
}

void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList& list, float charSpacing, float spacing2,
                                 float spacing3, const FontEffectParams* effects, bool ascender)
{
    CFontTW* font = Graphics_Text::thefont != nullptr ? Graphics_Text::thefont : SetFont();
    const FontEffectParams& e = effects != nullptr ? *effects : font->m_EffectParams;
    DrawPasses(font, effects, e.dropShadowOffsetX, e.dropShadowOffsetY, [&](float dx, float dy) {
        for (const TStringLine& line : list.lines) {
            const uint32_t* text = list.Text(line);
            if (*text == 0) continue;
            font->Draw_String_IDEstyle(x + dx + line.x, y + dy + line.y, text, GR_Draw_Get_Color(),
                                       GR_Draw_Get_Alpha(), charSpacing, line.spaceExtra, spacing2, spacing3,
                                       effects, ascender);
        }
    });
}

namespace {

// Measures in the given font, leaving the current font as it was (or -1 when it has
// meanwhile stopped existing).
template <class Split>
void MeasureInFont(int32_t font, Split split)
{
    const int32_t saved = Graphics_Text::fontid;
    GR_Text_Set_Font(font);
    split();
    Graphics_Text::fontid = Font_Exists(saved) ? saved : -1;
}

}  // namespace

void GR_Text_Measure_IDEStyle(const char* text, int32_t font, float cs, float ls, float ps, float& outWidth,
                              float& outHeight)
{
    MeasureInFont(font, [&] {
        TStringList list;
        Split_TextBlock_IDEstyle(text, list, 2147483647.0f, 2147483647.0f, 0, false, 0, cs, ls, ps, outWidth,
                                 outHeight);
    });
}

void GR_Text_Measure_IDEStyleW(const char* text, int32_t font, float wrapWidth, bool wrap, int32_t wrapMode,
                               float cs, float ls, float ps, float& outWidth, float& outHeight)
{
    MeasureInFont(font, [&] {
        TStringList list;
        Split_TextBlock_IDEstyle(text, list, wrapWidth, 2147483647.0f, 0, wrap, wrapMode, cs, ls, ps, outWidth,
                                 outHeight);
    });
}
