// The font rows on a font opened from a font file: the distance-field switch and
// spread, the effect settings with their ranges and colour spellings, and caching a
// glyph on request.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/object_base.h"
#include "draw_builtin_call.h"
#include "fonts/font_fixtures.h"
#include "runner/room_main.h"

// A DejaVu font is opened from its file for each test, changed through the font rows, and then
// checked both through the getters and in the CFontTW object itself. Opening happens with the
// sandbox option switched off, and since that option is global its old value is saved and restored
// around each test. The tests cover the distance field and its effect on glyph width, the effect
// settings, and the placing of a glyph on the cache texture.
extern bool option_disablesandbox;

namespace {

class FreeTypeRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterDrawingRows(); }
    void SetUp() override
    {
        MakeGlobalRoot();
        ResetFontState();
        GR_Texture_Init();
        // Saved before anything here can fail: TearDown runs even after a fatal failure in SetUp,
        // and it writes this value back.
        m_sandbox = option_disablesandbox;
        option_disablesandbox = true;
        m_id = Font_Add(kDejaVuFile, 12.0f, false, false, 32, 127);
        ASSERT_GE(m_id, 0);
        m_font = Font_Data(m_id);
    }
    void TearDown() override
    {
        ResetFontState();
        GR_Texture_Free_All();
        option_disablesandbox = m_sandbox;
        FreeEveryObject();
    }
    // Builds a script struct from name and number pairs. The object is created inside the value s,
    // and its members are added through the returned pointer.
    static QFRValue Struct(const std::vector<std::pair<const char*, double>>& members)
    {
        QFRValue s;
        QFObjectBase* obj = QFSetInstance(&s);
        for (const auto& [name, value] : members) obj->Add(name, value, 0);
        return s;
    }

    ErrorCapture errors;
    int32_t m_id = -1;
    CFontTW* m_font = nullptr;
    bool m_sandbox = false;
};

TEST_F(FreeTypeRows, DistanceFieldSwitchAndSpreadApplyToFontsFromFiles)
{
    EXPECT_EQ(errors.During([&] { Call("font_enable_sdf", {R(m_id), R(1)}); }), "");
    EXPECT_EQ(Call("font_get_sdf_enabled", {R(m_id)}).val, 1.0);
    struct Case {
        int spread, after;
    };
    // The starting spread is read, not assumed, because the first case is refused and must leave
    // it as it was.
    const int start = m_font->m_SDFSpread;
    // The cases build on one another. Spreads of 2 to 32 are taken and others are ignored, not
    // clamped: -4 leaves the earlier 32 in place where clamping would give 2. The closing 12 is
    // the spread the glyph check below relies on.
    const Case cases[] = {{1, start}, {2, 2}, {32, 32}, {33, 32}, {-4, 32}, {12, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(errors.During([&] { Call("font_sdf_spread", {R(m_id), R(c.spread)}); }), "") << c.spread;
        EXPECT_EQ(Call("font_get_sdf_spread", {R(m_id)}).val, double(c.after)) << c.spread;
    }
    // The glyph cache renders at the new spread: the field is the glyph plus 12 on each side.
    const int plain = [&] {
        Call("font_enable_sdf", {R(m_id), R(0)});
        return int(m_font->GetGlyph('I', true)->width);
    }();
    Call("font_enable_sdf", {R(m_id), R(1)});
    EXPECT_EQ(Call("font_get_sdf_enabled", {R(m_id)}).val, 1.0);
    Font_Start_Rendering_SDF(m_font, false, nullptr);   // hands the spread to FreeType; no shaders here
    // The field adds the spread on both sides, so a glyph 3 pixels wide would come out 27 wide.
    EXPECT_EQ(m_font->GetGlyph('I', true)->width, plain + 2 * 12);
    Font_End_Rendering_SDF();
}

TEST_F(FreeTypeRows, EffectSettingsKeepTheirRangesAndBothColourSpellings)
{
    // The values are chosen to cross the limits: glowStart falls from 100 to 64, thickness rises
    // from -40 to -32, outlineAlpha falls to 1 and glowEnd rises to 0. The shadow offset of -500
    // has no such limit and is kept. One colour key uses each spelling, and the unknown key must
    // do no harm.
    const QFRValue settings = Struct({{"glowStart", 100}, {"thickness", -40}, {"coreColor", double(0x123456)},
                                      {"outlineAlpha", 2}, {"dropShadowOffsetX", -500}, {"glowEnd", -3},
                                      {"dropShadowColour", double(0xFF00FF00u)}, {"unknownKey", 7}});
    Call("font_enable_effects", {R(m_id), R(1), settings});
    // A reference, not a copy, so the checks after the later call see the changed settings.
    const FontEffectParams& p = m_font->m_EffectParams;
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.glowStart, 64.0f);
    EXPECT_EQ(p.thickness, -32.0f);
    EXPECT_EQ(p.coreColour, 0x123456u);
    EXPECT_EQ(p.outlineAlpha, 1.0f);
    EXPECT_EQ(p.dropShadowOffsetX, -500.0f);
    EXPECT_EQ(p.glowEnd, 0.0f);
    EXPECT_EQ(p.dropShadowColour, 0xFF00FF00u);
    EXPECT_EQ(p.glowColour, 0xFFFFFFFFu);         // absent keys keep their values
    EXPECT_EQ(p.outlineColour, 0xFFFFFFFFu);      // a cleared font's outline is white
    EXPECT_EQ(p.outlineDistance, 1.0f);

    // Switching the effects off without a settings struct clears only the flag; the values stay
    // for the next time they are enabled.
    Call("font_enable_effects", {R(m_id), R(0)});
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.glowStart, 64.0f);

    // The settings read back as a struct carry every value to another font.
    QFRValue back;
    m_font->GetEffectParams(back);
    ASSERT_EQ(back.Kind(), unsigned(VALUE_OBJECT));
    const int32_t other = Font_Add(kDejaVuFile, 10.0f, false, false, 32, 127);
    Font_Data(other)->SetEffectParams(back.pObj);
    // Lists the settings that must survive the round trip. The enabled flag is left out of the
    // comparison, so a new setting has to be added here to be covered.
    const auto fields = [](const FontEffectParams& e) {
        return std::make_tuple(e.thickness, e.coreColour, e.coreAlpha, e.glowEnable, e.glowStart, e.glowEnd,
                               e.glowColour, e.glowAlpha, e.outlineEnable, e.outlineDistance, e.outlineColour,
                               e.outlineAlpha, e.dropShadowEnable, e.dropShadowSoftness, e.dropShadowOffsetX,
                               e.dropShadowOffsetY, e.dropShadowColour, e.dropShadowAlpha);
    };
    EXPECT_TRUE(fields(Font_Data(other)->m_EffectParams) == fields(p));
    EXPECT_NE(errors.During([&] { Call("font_enable_effects", {R(other + 1), R(1)}); })
                  .find("font_enable_effects() - font not found"),
              std::string::npos);
}

TEST_F(FreeTypeRows, CachingAGlyphPutsItOnTheCacheTexture)
{
    const QFRValue place = Call("font_cache_glyph", {R(m_id), R('Q')});
    ASSERT_EQ(place.Kind(), unsigned(VALUE_OBJECT));
    const QFGlyph2* g = m_font->GetGlyph('Q');
    // A glyph needs a real place on the texture before its coordinates mean anything, so the test
    // stops here if x is negative.
    ASSERT_GE(g->x, 0);
    EXPECT_EQ(place.pObj->FindValue("x")->val, double(g->x));
    EXPECT_EQ(place.pObj->FindValue("y")->val, double(g->y));
    // The texture comes back as a whole 64-bit value, so it is compared through v64 and not as a
    // real.
    EXPECT_EQ(Call("font_get_texture", {R(m_id)}).v64, m_font->m_TextureID);
}

}  // namespace
