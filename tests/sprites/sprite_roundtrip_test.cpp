// Sprites written by the game-data writer and read back by the loader: sizes, origins,
// boxes in each mode, playback, and masks that equal the frames' alpha over the box,
// one per frame or one shared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/sprite.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "runner/loaded_game.h"

namespace {

// A w x h frame whose pixel (x, y) has alpha 255 where opaque(x, y) holds.
template <class F>
gamedata::Image Frame(int w, int h, F opaque)
{
    gamedata::Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Pixel(x, y);
            // The colours differ from pixel to pixel, and at these sizes stay within a byte (11 *
            // 20 = 220), but the expected masks depend on alpha alone.
            p[0] = uint8_t(x * 20);
            p[1] = uint8_t(y * 20);
            p[3] = opaque(x, y) ? 255 : 0;
        }
    return image;
}

bool MaskBit(const CSprite* s, int frame, int x, int y)
{
    // The caller must pass a frame that has a mask and a pixel inside the sprite's box, since
    // neither is checked here.
    const uint8_t* m = s->GetMaskData(frame);
    // The box's right edge is inclusive, hence the + 1, and each row is padded to whole bytes: a
    // box from 1 to 10 is 10 pixels wide and takes 2 bytes a row.
    const int rowBytes = (int(s->i_bbox.right) - int(s->i_bbox.left) + 1 + 7) / 8;
    const int dx = x - int(s->i_bbox.left), dy = y - int(s->i_bbox.top);
    // The leftmost pixel is the highest bit. With the box's left at 1, x = 10 gives dx = 9, which
    // is bit 6 of the row's second byte.
    return (m[dy * rowBytes + (dx >> 3)] >> (7 - (dx & 7))) & 1;
}

TEST(SpriteRoundTrip, WriterAndLoaderAgree)
{
    // A filled disc of radius 3 around (5, 4), so its middle is opaque too.
    const auto ring = [](int x, int y) { return (x - 5) * (x - 5) + (y - 4) * (y - 4) <= 9; };
    const auto bar = [](int x, int y) { return y == 2 && x >= 1 && x <= 10; };
    gamedata::Game game;
    game.name = "Sprites";
    gamedata::Sprite separate;
    separate.name = "spr_separate";
    separate.frames = {Frame(12, 9, ring), Frame(12, 9, bar)};
    separate.originX = 5;
    separate.originY = 4;
    separate.playbackSpeed = 12.0f;
    separate.playbackSpeedType = 1;
    // Copied after the origin and playback are set, so this sprite differs from the first only in
    // its name and in sharing one mask.
    gamedata::Sprite shared = separate;
    shared.name = "spr_shared";
    shared.separateMasks = false;
    gamedata::Sprite manual = separate;
    manual.name = "spr_manual";
    manual.bboxMode = 2;
    manual.bboxLeft = 2, manual.bboxTop = 1, manual.bboxRight = 6, manual.bboxBottom = 7;
    // With this kind the loaded sprite is expected to have no mask data at all, as checked at the
    // end.
    manual.collisionKind = 0;
    game.sprites = {separate, shared, manual};
    game.rooms.push_back(gamedata::Room{});
    game.rooms.back().name = "rm_start";
    LoadedGame loaded(gamedata::WriteGameData(game));
    ASSERT_TRUE(loaded.Loaded()) << loaded.Error();

    ASSERT_EQ(g_NumberOfSprites, 3);
    const CSprite* s = Sprite_Data(Sprite_Find("spr_separate"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->i_width, 12);
    EXPECT_EQ(s->i_height, 9);
    EXPECT_EQ(s->i_xorig, 5);
    EXPECT_EQ(s->i_numb, 2);
    EXPECT_EQ(s->i_playbackspeed, 12.0f);
    EXPECT_EQ(s->i_playbackspeedtype, 1);
    EXPECT_EQ(s->i_colkind, COLKIND_PRECISE);
    // The automatic box: the ring 2..8 x 1..7 and the bar 1..10 x 2.
    EXPECT_EQ(s->i_bbox.left, 1.0f);
    EXPECT_EQ(s->i_bbox.top, 1.0f);
    EXPECT_EQ(s->i_bbox.right, 10.0f);
    EXPECT_EQ(s->i_bbox.bottom, 7.0f);
    ASSERT_EQ(s->i_tpe.size(), 2u);
    EXPECT_NE(s->i_tpe[0], nullptr);
    EXPECT_EQ(s->i_cullradius, 9);   // to the corner (12, 9) from (5, 4): ceil(sqrt(49 + 25))

    const CSprite* h = Sprite_Data(Sprite_Find("spr_shared"));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->i_sepmasks);
    // These ranges are exactly the automatic box, the only pixels MaskBit can look up.
    for (int y = 1; y <= 7; ++y)
        for (int x = 1; x <= 10; ++x) {
            EXPECT_EQ(MaskBit(s, 0, x, y), ring(x, y)) << x << "," << y;
            EXPECT_EQ(MaskBit(s, 1, x, y), bar(x, y)) << x << "," << y;
            // Frame 1 holds just the bar, yet its shared mask must include the disc from frame 0:
            // (5, 4) is set here but clear in frame 1 of the separate masks.
            EXPECT_EQ(MaskBit(h, 1, x, y), ring(x, y) || bar(x, y)) << x << "," << y;
        }

    const CSprite* m = Sprite_Data(Sprite_Find("spr_manual"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->i_bboxmode, BBOX_MANUAL);
    EXPECT_EQ(m->i_bbox.left, 2.0f);
    EXPECT_EQ(m->i_bbox.bottom, 7.0f);
    EXPECT_EQ(m->GetMaskData(0), nullptr);
    // Runs after the last read through s, h and m, which were looked up in the loaded sprites.
    FINALIZE_Sprite_Main();
}

}  // namespace
