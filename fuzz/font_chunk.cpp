// The font chunk (Font_LoadChunk) from outside bytes, read once in the record form of
// format versions above 16 and once in the older form. The input is a chunk image: its
// first word says where the chunk body starts, and the body runs to the image's end.
// An accepted chunk must give fonts whose glyphs and kerning pairs lie inside the
// image, in code order; a refused one must leave the list empty.
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/draw_chunks.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "support/harness.h"

namespace {

bool Inside(const void* p, size_t length, const uint8_t* begin, const uint8_t* end)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= begin && b <= end && length <= size_t(end - b);
}

void CheckFonts(const uint8_t* begin, const uint8_t* end)
{
    static const uint32_t kText[] = {'A', 'V', ' ', 0x25AF, 0x8001, 0xFFFF, 'a', 0};
    for (int32_t id = 0; id < Font_Number(); ++id) {
        CFontTW* font = Font_Data(id);
        if (font == nullptr) continue;
        for (int32_t i = 0; i < font->m_NumGlyphs; ++i) {
            const QFGlyph2* g = font->m_pGlyphs[i];
            fuzz::Check(g != nullptr, "the glyph table holds no null");
            fuzz::Check(Inside(g, sizeof(QFGlyph2) + 4 * size_t(g->pairCount), begin, end),
                        "a glyph and its pairs lie inside the image");
            fuzz::Check(i == 0 || font->m_pGlyphs[i - 1]->code <= g->code, "glyphs are in code order");
        }
        for (const uint32_t* c = kText; *c != 0; ++c) font->GetShiftWithKerning('A', int(*c));
        font->TextWidth(kText, 1.5f);
        font->TextWidthN(kText, 4, 0.0f);
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    std::vector<uint8_t> image(data, data + size);
    const uint32_t at = fuzz::ChunkBodyAt(image.data(), size);
    for (int32_t version : {17, 16}) {
        fuzz::MemoryBudget budget(fuzz::ChunkLength{size - at});
        if (Font_LoadChunk(image.data() + at, uint32_t(size - at), image.data(), size, version))
            CheckFonts(image.data(), image.data() + size);
        else
            fuzz::Check(Font_Number() == 0 && Font_Original_Number() == 0, "a refused chunk leaves no font");
        Font_Init();
    }
    return 0;
}
