// Text elements as the writer puts them into a room's asset layer, read back by the
// room loader: every field of the record lands in its own member (a field written one
// slot off would swap two of them), the text stays in the file, a missing font is the
// default font, and the manifest's words for alignment, wrap mode and anchor become
// the numbers the drawer reads (bad words: manifest_build_test).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "layers/layer_manager.h"
#include "runner/loaded_game.h"
#include "support/temp_folder.h"

namespace {

// One room with one asset layer holding two texts: "full" sets the fields under test to values of
// its own, while "plain" gives only a name and a text, so that the defaults can be checked after
// the round trip.
gamedata::Game TextGame()
{
    gamedata::Game g;
    // Two fonts are needed: "full" uses the second, so its index 1 cannot be mistaken for a zero
    // left in the field. Each strip is 2 pixels wide for two characters, one pixel each.
    g.fonts = {gamedata::Font{.name = "fnt_a", .strip = testbytes::Pattern(2, 2, 1), .characters = {'a', 'b'}},
               gamedata::Font{.name = "fnt_b", .strip = testbytes::Pattern(2, 2, 2), .characters = {'c', 'd'}}};
    gamedata::Layer assets{.name = "A", .kind = gamedata::LayerKind::kAssets};
    // Every value distinct, so that two fields read from each other's slots show.
    assets.texts = {gamedata::TextElement{.name = "full", .font = "fnt_b", .text = "Wrapped words", .x = -3, .y = 7,
                                          .scaleX = 1.5f, .scaleY = 2.5f, .angle = 30.0f, .colour = 0x80123456,
                                          .originX = 4.5f, .originY = 5.5f, .halign = 2, .valign = 1,
                                          .charSpacing = 1.25f, .lineSpacing = 2.25f, .paragraphSpacing = 3.25f,
                                          .frameWidth = 64.0f, .frameHeight = 20.0f, .wrap = true, .wrapMode = 1,
                                          .origin = 4},
                    gamedata::TextElement{.name = "plain", .text = "x"}};
    g.rooms = {gamedata::Room{.name = "r", .layers = {assets}}};
    return g;
}

// Looks in room 0 of the game loaded at the time. The cast checks nothing, so callers test for
// null and then look at m_type before relying on the other members.
CLayerTextElement* TextNamed(const char* name)
{
    return static_cast<CLayerTextElement*>(CLayerManager::GetElementFromName(Room_Data(0), name));
}

}  // namespace

TEST(TextElementRoundTrip, TheLoaderReadsEveryFieldTheWriterWrote)
{
    // Declared before the game and therefore destroyed after it.
    GameSpeedScope speed;
    LoadedGame game(gamedata::WriteGameData(TextGame()));
    ASSERT_TRUE(game.Loaded()) << game.Error();

    CLayerTextElement* full = TextNamed("full");
    ASSERT_NE(full, nullptr);
    // The element type of a text; a different number would mean that the cast in TextNamed was
    // wrong and the members below meaningless.
    EXPECT_EQ(full->m_type, 9);
    EXPECT_STREQ(full->m_pText, "Wrapped words");
    // The pointer must lie inside the loaded bytes, which means the text is not copied and is
    // valid only as long as those bytes are.
    EXPECT_TRUE(full->m_pText > reinterpret_cast<const char*>(game.Bytes().data()) &&
                full->m_pText < reinterpret_cast<const char*>(game.Bytes().data() + game.Bytes().size()))
        << "the text is used in place";
    EXPECT_EQ(full->m_fontIndex, 1);
    EXPECT_EQ(full->m_x, -3.0f);
    EXPECT_EQ(full->m_y, 7.0f);
    EXPECT_EQ(full->m_xscale, 1.5f);
    EXPECT_EQ(full->m_yscale, 2.5f);
    EXPECT_EQ(full->m_angle, 30.0f);
    // The stored colour 0x80123456 is split in two: the low 24 bits become the blend colour, and
    // the top byte becomes the alpha, 0x80 = 128 and 128 / 255 = about 0.5.
    EXPECT_EQ(full->m_blend, 0x123456u);
    EXPECT_FLOAT_EQ(full->m_alpha, 128 / 255.0f);
    EXPECT_EQ(full->m_xorigin, 4.5f);
    EXPECT_EQ(full->m_yorigin, 5.5f);
    EXPECT_EQ(full->m_halign, 2);
    EXPECT_EQ(full->m_valign, 1);
    EXPECT_EQ(full->m_charSpacing, 1.25f);
    EXPECT_EQ(full->m_lineSpacing, 2.25f);
    EXPECT_EQ(full->m_paragraphSpacing, 3.25f);
    EXPECT_EQ(full->m_frameW, 64.0f);
    EXPECT_EQ(full->m_frameH, 20.0f);
    EXPECT_TRUE(full->m_wrap);
    EXPECT_EQ(full->m_wrapMode, 1);
    EXPECT_EQ(full->m_origin, 4);

    CLayerTextElement* plain = TextNamed("plain");
    ASSERT_NE(plain, nullptr);
    // -1 and not 0, because 0 is a real font here, fnt_a.
    EXPECT_EQ(plain->m_fontIndex, -1) << "no font: the default font";
    // With no colour given the text is opaque white: all 24 colour bits set and alpha 1.
    EXPECT_EQ(plain->m_blend, 0xFFFFFFu);
    EXPECT_EQ(plain->m_alpha, 1.0f);
    EXPECT_EQ(plain->m_xscale, 1.0f);
    EXPECT_FALSE(plain->m_wrap);
    EXPECT_EQ(plain->m_origin, 0);
}

TEST(TextElementRoundTrip, ManifestWordsBecomeTheDrawersNumbers)
{
    const std::string dir = ProcessTempFolder("tw_textelement_");
    // The manifest's font has the characters "ab", so a strip 2 pixels wide divides into two cells
    // of one pixel.
    ASSERT_TRUE(testbytes::WritePngFile(dir + "/f.png", testbytes::Pattern(2, 1, 1)));
    // Wraps one text element, given as JSON, in the smallest manifest that can hold it and loads
    // that. Each call overwrites the same game.json, which works because the loaded Game is
    // returned by value before the next call.
    auto manifest = [&](const std::string& text) {
        const std::string path = dir + "/game.json";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(("{\"fonts\": [{\"name\": \"f\", \"image\": \"f.png\", \"characters\": \"ab\"}], \"rooms\": "
                    "[{\"name\": \"r\", \"layers\": [{\"name\": \"A\", \"type\": \"assets\", \"texts\": [" +
                    text + "]}]}]}")
                       .c_str(),
                   f);
        std::fclose(f);
        return gamedata::LoadManifest(path);
    };
    // The first case gives none of the words, so each number must fall back to 0. The anchors fit
    // 3 x row + column: MiddleCentre is 3 + 1 = 4 and BottomRight is 6 + 2 = 8, with Custom
    // following as 9. Alignments count from 0 for left, through centre 1 and right 2, to justify
    // 3.
    const struct {
        const char* words;
        int halign, valign, wrapMode, origin;
    } cases[] = {
        {R"("text": "t")", 0, 0, 0, 0},
        {R"("text": "t", "halign": "centre", "valign": "bottom", "wrap_mode": "cut_words", "origin": "BottomRight")",
         1, 2, 1, 8},
        {R"("text": "t", "halign": "justify", "valign": "middle", "origin": "Custom")", 3, 1, 0, 9},
        {R"("text": "t", "halign": "right", "origin": "MiddleCentre")", 2, 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // The words are bare key and value pairs, so the braces and the font are added here.
        const gamedata::Game g = manifest(std::string("{") + c.words + ", \"font\": \"f\"}");
        // at() throws if the room, layer or text is absent, where plain indexing would read past
        // the end.
        const gamedata::TextElement& e = g.rooms.at(0).layers.at(0).texts.at(0);
        EXPECT_EQ(e.halign, c.halign);
        EXPECT_EQ(e.valign, c.valign);
        EXPECT_EQ(e.wrapMode, c.wrapMode);
        EXPECT_EQ(e.origin, c.origin);
        // In the Game the font is still a name; the index seen in the test above appears only
        // after writing and loading.
        EXPECT_EQ(e.font, "f");
    }
}
