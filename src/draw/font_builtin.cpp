// The built-in font's record: 96 monospaced glyphs for characters 32 to 127 on the
// image that make_builtin_font (assets/builtin_font) draws at build time and hands over
// as a PNG, with the cell layout, in builtin_font_image.h.
#include <array>
#include <cstddef>

#include "builtin_font_image.h"
#include "draw/font.h"

namespace {

constexpr std::array<QFEmbeddedGlyph, kBuiltinFontCount> MakeGlyphs()
{
    std::array<QFEmbeddedGlyph, kBuiltinFontCount> glyphs{};
    for (int i = 0; i < kBuiltinFontCount; ++i)
        glyphs[size_t(i)] = QFEmbeddedGlyph{uint16_t(32 + i),
                                            uint16_t(i % kBuiltinFontColumns * kBuiltinFontCellW),
                                            uint16_t(i / kBuiltinFontColumns * kBuiltinFontCellH),
                                            kBuiltinFontCellW,
                                            kBuiltinFontCellH,
                                            kBuiltinFontCellW,
                                            0,
                                            0,
                                            nullptr};
    return glyphs;
}

constexpr auto kGlyphs = MakeGlyphs();

}  // namespace

const QFEmbeddedFont Font_builtin = {
    "builtin", "Pelmont Mono", 11, 1, 0, 32u | 1u << 16 | 3u << 24, 127, 1.0f, 1.0f,
    kBuiltinFontCount, kGlyphs.data(), 0, int32_t(sizeof(kBuiltinFontPng)), kBuiltinFontPng,
};
