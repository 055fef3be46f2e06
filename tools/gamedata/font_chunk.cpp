// FONT: fonts cut from a strip image of equal cells, one page entry per font, in the
// record form of format versions above 16; glyphs sorted by code, without kerning.
#include <algorithm>

#include "gamedata/write_context.h"

namespace gamedata {

void WriteFontChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "FONT", [&] {
        out.U32(static_cast<uint32_t>(game.fonts.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.fonts.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.fonts.size(); i++) {
            const Font& font = game.fonts[i];
            const int count = static_cast<int>(font.characters.size());
            // The font needs at least one character, for this division and for front() and back()
            // below. A strip 160 pixels wide with 10 characters gives cells of 16.
            const int cell = font.cellWidth > 0 ? font.cellWidth : font.strip.width / count;
            // Sorting by code loses the strip order, so each code carries its cell along. A strip
            // of "BA" starts as (66, 0), (65, 1) and sorts to (65, 1), (66, 0), and A is still cut
            // from cell 1.
            std::vector<std::pair<uint32_t, int>> glyphs;  // code, cell
            for (int c = 0; c < count; c++) {
                glyphs.emplace_back(font.characters[static_cast<size_t>(c)], c);
            }
            std::sort(glyphs.begin(), glyphs.end());

            out.Place(records[i]);
            out.Ref(out.String(font.name));
            out.Ref(out.String(font.face.empty() ? font.name : font.face));
            out.F32(font.size);
            out.U32(font.bold ? 1 : 0);
            out.U32(font.italic ? 1 : 0);
            out.U32(glyphs.front().first);        // first character; charset and antialias left at 0
            out.U32(glyphs.back().first);
            // fontEntries runs parallel to game.fonts and gives the index of this font's page
            // entry; the reference is resolved once that entry's label is placed.
            out.Ref(context.entries[static_cast<size_t>(context.fontEntries[i])].label);
            out.F32(1.0f);
            out.F32(1.0f);
            out.S32(font.ascenderOffset);
            out.S32(font.ascender);
            out.S32(0);                           // no distance-field spread
            out.S32(font.lineHeight > 0 ? font.lineHeight : font.strip.height);
            out.S32(count);
            // The offsets of all glyphs come before the first glyph record, so they go through
            // labels that the next loop places in sorted order.
            std::vector<Label> glyphLabels;
            for (int c = 0; c < count; c++) {
                glyphLabels.push_back(out.NewLabel());
                out.Ref(glyphLabels.back());
            }
            for (int g = 0; g < count; g++) {
                out.Place(glyphLabels[static_cast<size_t>(g)]);
                out.U16(static_cast<uint16_t>(glyphs[static_cast<size_t>(g)].first));
                // The glyph's left edge within the strip: cell 3 of width 16 starts at 48. The top
                // edge is 0, as the strip has a single row.
                out.S16(static_cast<int16_t>(glyphs[static_cast<size_t>(g)].second * cell));
                out.S16(0);
                out.S16(static_cast<int16_t>(cell));
                out.S16(static_cast<int16_t>(font.strip.height));
                out.S16(static_cast<int16_t>(font.advance > 0 ? font.advance : cell));
                out.S16(0);
                out.S16(0);
                out.S16(0);                       // no kerning pairs
            }
            // A glyph record is nine 16-bit fields, 18 bytes, so an odd count ends two bytes off a
            // four-byte boundary; the padding keeps the next font's record aligned.
            out.Align(4);
        }
    });
}

}  // namespace gamedata
