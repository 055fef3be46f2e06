// Rendering 300 glyphs of DejaVu Sans at 12 points into an emptied glyph cache (load,
// render, slot bookkeeping, clearing the slot and copying the bitmap into the cache
// texture), on the CPU alone, against FreeType loading and rendering the same glyphs
// and nothing else (the floor any glyph cache pays), and a second pass over glyphs
// already in the cache against a plain binary search of the glyph table.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "draw/font.h"
#include "draw/font_pages.h"
#include "gfx/gl_device.h"
#include "gfx/texture_table.h"
#include "peer_ratio.h"

extern bool option_disablesandbox;

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<int> Codes()
{
    std::vector<int> codes;
    for (int c = 33; c < 127; ++c) codes.push_back(c);
    for (int c = 0xC0; c < 0x17F && codes.size() < 300; ++c) codes.push_back(c);
    return codes;
}

CFontTW* Font()
{
    static CFontTW* font = nullptr;
    if (font == nullptr) {
        g_GraphicsInitialised = false;           // records and CPU pixels only: nothing is uploaded
        option_disablesandbox = true;
        font = Font_Data(Font_Add(kDejaVu, 12.0f, false, false, 32, 127));
    }
    return font;
}

void BM_GlyphRender_Cache(benchmark::State& state)
{
    CFontTW* font = Font();
    const std::vector<int> codes = Codes();
    for (auto _ : state) {
        font->m_GlyphCache.BuildGlyphSlotList();  // every glyph leaves the cache
        for (int c : codes) benchmark::DoNotOptimize(font->GetGlyph(c, true));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_GlyphRender_Cache)->Name("BM_GlyphRender/Cache")->Unit(benchmark::kMicrosecond);

void BM_GlyphRender_FreeType(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVu, 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
    const std::vector<int> codes = Codes();
    for (auto _ : state)
        for (int c : codes)
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_DEFAULT) == 0)
                benchmark::DoNotOptimize(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_GlyphRender_FreeType)->Name("BM_GlyphRender/FreeType")->Unit(benchmark::kMicrosecond);

void BM_GlyphHit_Cache(benchmark::State& state)
{
    CFontTW* font = Font();
    const std::vector<int> codes = Codes();
    for (int c : codes) font->GetGlyph(c, true);
    for (auto _ : state)
        for (int c : codes) benchmark::DoNotOptimize(font->GetGlyph(c, true));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_GlyphHit_Cache)->Name("BM_GlyphHit/Cache")->Unit(benchmark::kMicrosecond);

void BM_GlyphHit_Search(benchmark::State& state)
{
    CFontTW* font = Font();
    const std::vector<int> codes = Codes();
    const auto byCode = [](const QFGlyph2* g, int c) { return int(g->code) < c; };
    for (auto _ : state)
        for (int c : codes)
            benchmark::DoNotOptimize(*std::lower_bound(font->m_pGlyphs, font->m_pGlyphs + font->m_NumGlyphs, c, byCode));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(codes.size()));
}
BENCHMARK(BM_GlyphHit_Search)->Name("BM_GlyphHit/Search")->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Cache", "/FreeType"}, PeerRule{"/Cache", "/Search"});
