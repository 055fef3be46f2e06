// The sprite, font and path resource built-ins over a small loaded game: queries of
// the loaded sprites, origin, box, mask and speed changes, copies and deletes, sprite
// fonts, paths made at run time, and how each takes (and refuses) its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/font_resource_builtins.h"
#include "builtins/resources.h"
#include "builtins/sprite_resource_builtins.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/rvalue_convert.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "runner/loaded_game.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_instance.h"
#include "support/borrowed_sequence.h"
#include "world/path.h"

namespace {

// The type that font references carry, as the sprite font test confirms. The sprite tests use it
// for references of the wrong type.
constexpr int32_t kFontRef = 0x01000006;

// Pixels are four bytes with alpha last: every fourth byte takes the given alpha and the others
// 200, so the frame is one even grey.
gamedata::Image Frame(int w, int h, uint8_t alpha)
{
    gamedata::Image image(w, h);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = (i % 4 == 3) ? alpha : 200;
    return image;
}

// Sprites are numbered in the order they are pushed, so digits is 0 and block is 1, and the first
// sprite made at run time becomes 2. Tests use these numbers directly; a new sprite belongs at the
// end, and the tests that expect 2 would need changing.
gamedata::Game FixtureGame()
{
    gamedata::Game game;
    game.name = "Resources";
    gamedata::Sprite digits;
    digits.name = "spr_digits";
    digits.frames = {Frame(6, 8, 255), Frame(6, 8, 255), Frame(6, 8, 255)};
    digits.originX = 2;
    digits.originY = 1;
    digits.bboxMode = 2;
    // The box edges differ from one another and from the origin and the 6 x 8 size, so a query
    // that reads the wrong field gives a wrong number.
    digits.bboxLeft = 1, digits.bboxTop = 2, digits.bboxRight = 4, digits.bboxBottom = 6;
    digits.playbackSpeed = 12.0f;
    digits.playbackSpeedType = 1;
    game.sprites.push_back(digits);
    gamedata::Sprite block;
    block.name = "spr_block";
    // Every other field of this sprite keeps its default. Being 16 x 4, it cannot be mistaken for
    // the first one in a size query.
    block.frames = {Frame(16, 4, 255)};
    game.sprites.push_back(block);
    gamedata::Room room;
    room.name = "rm_start";
    game.rooms.push_back(room);
    return game;
}

QFRValue Ref(int32_t type, int32_t index) { return V(MakeRef(type, index)); }

// The game is a member, so each test gets a newly loaded one and changes made to the sprites do
// not carry over. It is built before SetUp runs and destroyed after TearDown.
class ResourceBuiltins : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("sprite_get_width", &id)) InitResourceFunctions();
    }
    void SetUp() override
    {
        BuiltinTest::SetUp();
        ASSERT_TRUE(m_game.Loaded()) << m_game.Error();
        // Messages left from loading are taken out here, so that a later check for an empty report
        // concerns the test's own calls.
        errors.Take();
    }
    void TearDown() override
    {
        // Paths made by a test live outside the loaded game, so they are dropped here before the
        // base class cleans up.
        Path_Quit();
        BuiltinTest::TearDown();
    }
    // Reads val without looking at the kind, so it suits numeric answers. Where the kind matters,
    // as with references, a test uses Call and keeps the whole value.
    static double Num(const char* name, const std::vector<QFRValue>& args) { return Call(name, args).val; }

    // The fixture game is written out as game data and loaded again, so the built-ins see sprites
    // that went through the loader and not objects set up by hand.
    LoadedGame m_game{gamedata::WriteGameData(FixtureGame())};
};

TEST_F(ResourceBuiltins, SpriteQueriesReadTheLoadedSpritesAndTakeTheirArgumentsAsSpecified)
{
    const QFRValue digits = Ref(REF_SPRITE, 0);
    struct Case {
        const char* name;
        QFRValue sprite;
        double value;
    };
    // References and plain numbers are mixed on purpose, since both are accepted. The tail lists
    // the quiet queries: width and number give -1 for an index that does not exist, and
    // sprite_exists gives 0 even for text or a reference to a font.
    const std::vector<Case> cases = {
        {"sprite_get_number", digits, 3},      {"sprite_get_width", digits, 6},
        {"sprite_get_height", R(0), 8},        {"sprite_get_xoffset", digits, 2},
        {"sprite_get_yoffset", digits, 1},     {"sprite_get_bbox_mode", digits, 2},
        {"sprite_get_bbox_left", digits, 1},   {"sprite_get_bbox_top", digits, 2},
        {"sprite_get_bbox_right", digits, 4},  {"sprite_get_bbox_bottom", digits, 6},
        {"sprite_get_speed", digits, 12},      {"sprite_get_speed_type", digits, 1},
        {"sprite_get_width", R(1), 16},        {"sprite_exists", R(1), 1},
        // range-free and quiet ones answer for what is not there
        {"sprite_get_width", R(-5), -1},       {"sprite_get_number", R(99), -1},
        {"sprite_exists", S("abc"), 0},        {"sprite_exists", R(7), 0},
        {"sprite_exists", Ref(kFontRef, 0), 0},
    };
    for (const Case& c : cases) {
        // Starting from -999 keeps a call that produced no value apart from one that answered -1.
        double value = -999;
        EXPECT_EQ(errors.During([&] { value = Num(c.name, {c.sprite}); }), "") << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_EQ(TextOf(Call("sprite_get_name", {digits})), "spr_digits");
    EXPECT_EQ(TextOf(Call("sprite_get_name", {R(42)})), "<undefined>");

    // Strict ones refuse what is not a sprite, and give -1 when the error is suppressed.
    struct Refusal {
        const char* name;
        QFRValue sprite;
        const char* message;
    };
    // sprite_get_width appears here as well: it is quiet about an index out of range but still
    // refuses a reference to a path. Plain numbers fail on range, references on their type.
    const std::vector<Refusal> refusals = {
        {"sprite_get_height", R(-5), "invalid reference to"},
        {"sprite_get_xoffset", R(2), "invalid reference to"},
        {"sprite_get_speed", R(9), "invalid reference to"},
        {"sprite_get_bbox_left", Ref(kFontRef, 0), "incorrect type"},
        {"sprite_get_width", Ref(REF_PATH, 0), "incorrect type"},
    };
    for (const Refusal& r : refusals) {
        const std::string report = errors.During([&] { Call(r.name, {r.sprite}); });
        EXPECT_NE(report.find(r.message), std::string::npos) << r.name << ": " << report;
        QFRValue result;
        // The second call runs with the error suppressed. Suppressed returns true when there was
        // an error to suppress, and the result must then already hold -1.
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { result = Call(r.name, {r.sprite}); })) << r.name;
        EXPECT_EQ(result.val, -1) << r.name;
    }
    // Fewer arguments than the row reads are reported, never read past.
    EXPECT_NE(errors.During([&] { Call("sprite_set_bbox", {digits, R(1)}); }), "");
    EXPECT_NE(errors.During([&] { Call("sprite_collision_mask", {digits}); }), "");
}

TEST_F(ResourceBuiltins, SpriteChangesMoveTheOriginBoxMaskAndSpeed)
{
    const QFRValue digits = Ref(REF_SPRITE, 0);
    // The origin moves to the centre of the 6 x 8 frame, which makes the cull radius the distance
    // to a corner: the root of 9 + 16, which is 5.
    Call("sprite_set_offset", {digits, R(3), R(4)});
    EXPECT_EQ(Num("sprite_get_xoffset", {digits}), 3);
    EXPECT_EQ(Num("sprite_get_yoffset", {digits}), 4);
    EXPECT_EQ(Sprite_Data(0)->i_cullradius, 5);   // (3, 4) from either far corner

    Call("sprite_set_bbox", {digits, R(5), R(1), R(2), R(3)});   // taken as it comes
    // The right edge of 2 stays smaller than the left edge of 5. sprite_set_bbox does not order
    // the edges, unlike sprite_collision_mask below.
    EXPECT_EQ(Num("sprite_get_bbox_left", {digits}), 5);
    EXPECT_EQ(Num("sprite_get_bbox_right", {digits}), 2);

    // On a copy with frames of its own: left 10 and right 2 swap, as do top 3 and
    // bottom 1; kind 1 is the rectangle, any other the precise mask.
    const QFRValue copy = Call("sprite_duplicate", {R(1)});
    // After the sprite come the separate-masks flag, the box mode, left, top, right, bottom, the
    // kind and the tolerance. Mode 2 takes the box from the four edges given.
    Call("sprite_collision_mask", {copy, R(0), R(2), R(10), R(3), R(2), R(1), R(1), R(0)});
    EXPECT_EQ(Num("sprite_get_bbox_left", {copy}), 2);
    EXPECT_EQ(Num("sprite_get_bbox_right", {copy}), 10);
    EXPECT_EQ(Num("sprite_get_bbox_top", {copy}), 1);
    EXPECT_EQ(Num("sprite_get_bbox_bottom", {copy}), 3);
    EXPECT_EQ(Num("sprite_get_bbox_mode", {copy}), 2);
    EXPECT_EQ(Sprite_Data(RefIndex(copy))->i_colkind, COLKIND_BOX);
    // Mode 1 ignores the four zeros and uses the whole image, so the right edge of the 16-pixel
    // frame is 15: edges are inclusive.
    Call("sprite_collision_mask", {copy, R(1), R(1), R(0), R(0), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(Num("sprite_get_bbox_right", {copy}), 15);
    EXPECT_EQ(Sprite_Data(RefIndex(copy))->i_colkind, COLKIND_PRECISE);
    const std::string ostrel = errors.During([&] {
        // Kind 4 is the exception to the rule that other kinds mean the precise mask: for a bitmap
        // sprite it is refused with a message.
        Call("sprite_collision_mask", {copy, R(0), R(2), R(0), R(0), R(2), R(3), R(4), R(0)});
    });
    EXPECT_NE(ostrel.find("sprite_collision_mask: kind cannot be bboxkind_ostrel for bitmap sprites"),
              std::string::npos);

    Call("sprite_set_speed", {digits, R(0.5), R(0)});
    EXPECT_EQ(Num("sprite_get_speed", {digits}), 0.5);
    EXPECT_EQ(Num("sprite_get_speed_type", {digits}), 0);

    // A sprite that plays through its sequence reads and sets the speed there.
    auto* sequence = new CSequence();
    // With garbage collection on, an object that only this test holds could be collected, so it is
    // registered as a global one until the end.
    if (g_fGarbageCollection) AddGlobalObject(sequence);
    sequence->m_playbackSpeed = 20.0f;
    sequence->m_playbackSpeedType = 1;
    BorrowedSequence borrowed(0, sequence);
    // The sprite itself was just set to 0.5, so an answer of 20 can only come from the sequence.
    EXPECT_EQ(Num("sprite_get_speed", {digits}), 20);
    EXPECT_EQ(Num("sprite_get_speed_type", {digits}), 1);
    Call("sprite_set_speed", {digits, R(8), R(0)});
    EXPECT_EQ(sequence->m_playbackSpeed, 8.0f);
    EXPECT_EQ(sequence->m_playbackSpeedType, 0);
    // Setting the speed writes the sprite's own field as well as the sequence.
    EXPECT_EQ(Sprite_Data(0)->i_playbackspeed, 8.0f);
    EXPECT_EQ(Num("sprite_get_speed", {digits}), 8);
    EXPECT_EQ(Num("sprite_get_speed_type", {digits}), 0);
    // The sprite must let go of the sequence before it is released below, or sprite 0 would keep
    // pointing at freed memory. Under garbage collection the object is only unregistered; without
    // it, it is deleted directly.
    borrowed.GiveBack();
    if (g_fGarbageCollection) RemoveGlobalObject(sequence);
    else delete sequence;

    EXPECT_EQ(Num("sprite_set_cache_size", {digits, R(4)}), 0);
    EXPECT_EQ(Num("sprite_get_tpe", {digits, R(0)}), 0);
    EXPECT_NE(errors.During([&] { Call("sprite_get_tpe", {digits, S("x")}); })
                  .find("sprite_get_tpe argument 1 should be a Real!"),
              std::string::npos);
}

// The tolerance goes into the alpha byte of a 32-bit pixel (times 0x1000000, wrapping)
// and a pixel counts when its alpha, moved the same way, is greater: -1 lands on 255
// and counts none, 256 lands on 0 and counts every pixel with any alpha.
TEST_F(ResourceBuiltins, CollisionMaskToleranceIsTheAlphaByte)
{
    // Painting a duplicate keeps sprite 1 as it was loaded, because the copy has frames of its
    // own.
    const QFRValue copy = Call("sprite_duplicate", {R(1)});
    CSprite* sprite = Sprite_Data(RefIndex(copy));
    ASSERT_EQ(sprite->i_bitmaps.size(), 1u);
    CBitmap32* frame = sprite->i_bitmaps[0];
    ASSERT_EQ(frame->width, 16);
    // The frame starts fully transparent, so the three pixels set below are the only ones that can
    // count.
    for (int i = 0; i < 16 * 4; ++i) frame->pixels[i] = 0x00C8C8C8u;
    const struct {
        int x, y;
        uint32_t alpha;
    } pixels[] = {{2, 1, 100}, {9, 2, 200}, {13, 3, 255}};
    // A pixel sits at y * 16 + x, so (9, 2) is element 41. Its alpha goes into the top byte, above
    // the grey.
    for (const auto& p : pixels) frame->pixels[p.y * 16 + p.x] = (p.alpha << 24) | 0xC8C8C8u;
    const struct {
        int tolerance;
        std::vector<double> box;                  // left, top, right, bottom
        // For tolerance 128 the pixel of alpha 100 drops out, which leaves (9, 2) and (13, 3) and
        // the box 9, 2, 13, 3. 384 is 256 + 128 and wraps to the same result. When nothing counts,
        // the box is four zeros.
        int counted;
    } cases[] = {{-1, {0, 0, 0, 0}, 0},  {0, {2, 1, 13, 3}, 3},  {128, {9, 2, 13, 3}, 2},
                 {255, {0, 0, 0, 0}, 0}, {256, {2, 1, 13, 3}, 3}, {384, {9, 2, 13, 3}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance));
        // Mode 0 fits the box to the pixels that count, so the four zero edges passed here play no
        // part. Kind 0 asks for the precise mask.
        Call("sprite_collision_mask", {copy, R(1), R(0), R(0), R(0), R(0), R(0), R(0), R(c.tolerance)});
        EXPECT_EQ((std::vector<double>{Num("sprite_get_bbox_left", {copy}), Num("sprite_get_bbox_top", {copy}),
                                       Num("sprite_get_bbox_right", {copy}), Num("sprite_get_bbox_bottom", {copy})}),
                  c.box);
        ASSERT_EQ(sprite->i_masks.size(), 1u);
        int counted = 0;
        // The mask holds one bit per pixel, so the set bits added up over its bytes give the
        // number of counted pixels.
        for (uint8_t byte : sprite->i_masks[0].bits) counted += __builtin_popcount(byte);
        EXPECT_EQ(counted, c.counted);
    }
}

TEST_F(ResourceBuiltins, OnlySpritesMadeAtRunTimeAreDeleted)
{
    // Sprite 0 came with the game: deleting it answers -1 and leaves it in place. The copy made
    // below can be deleted and answers 1.
    EXPECT_EQ(Num("sprite_delete", {R(0)}), -1);
    EXPECT_EQ(Num("sprite_exists", {R(0)}), 1);
    const QFRValue copy = Call("sprite_duplicate", {R(1)});
    ASSERT_EQ(copy.Kind(), VALUE_REF);
    // The two loaded sprites hold 0 and 1, so the copy gets 2, and its generated name ends in that
    // index.
    ASSERT_EQ(RefIndex(copy), 2);
    EXPECT_EQ(Num("sprite_get_width", {copy}), 16);
    EXPECT_EQ(TextOf(Call("sprite_get_name", {copy})), "__newsprite2");
    EXPECT_EQ(Num("sprite_delete", {copy}), 1);
    EXPECT_EQ(Num("sprite_exists", {copy}), 0);
    // The reference still holds index 2 after the delete, but it no longer names a sprite. A
    // second delete and use as a destination are both reported.
    EXPECT_NE(errors.During([&] { Call("sprite_delete", {copy}); }).find("invalid reference to"), std::string::npos);
    EXPECT_NE(errors.During([&] { Call("sprite_assign", {copy, R(0)}); }), "");

    // The kind is overwritten for the length of one call to reach the refusal, then set back,
    // since the frames behind it are still those of a bitmap sprite.
    Sprite_Data(1)->i_kind = SPRITE_KIND_VECTOR;
    EXPECT_NE(errors.During([&] { Call("sprite_duplicate", {R(1)}); }).find("sprite_duplicate: not supported for vector sprites"),
              std::string::npos);
    Sprite_Data(1)->i_kind = SPRITE_KIND_BITMAP;

    // Assigning and merging refuse vector kinds before skeletons, the destination first.
    const struct {
        const char* builtin;
        int32_t destination, source;
        const char* message;
    } pairs[] = {
        {"sprite_assign", SPRITE_KIND_SWF, SPRITE_KIND_SKELETON,
         "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", SPRITE_KIND_SKELETON, SPRITE_KIND_VECTOR,
         "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", SPRITE_KIND_SKELETON, SPRITE_KIND_SKELETON,
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", SPRITE_KIND_BITMAP, SPRITE_KIND_SKELETON,
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", SPRITE_KIND_VECTOR, SPRITE_KIND_BITMAP,
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", SPRITE_KIND_SKELETON, SPRITE_KIND_SWF,
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", SPRITE_KIND_SKELETON, SPRITE_KIND_BITMAP,
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", SPRITE_KIND_BITMAP, SPRITE_KIND_SKELETON,
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    // A skeleton destination with a vector source gets the message about the vector source, so
    // both sprites are checked for vector kinds before either is checked for a skeleton. SWF
    // counts as a vector kind here.
    for (const auto& p : pairs) {
        Sprite_Data(0)->i_kind = p.destination;
        Sprite_Data(1)->i_kind = p.source;
        const std::string report = errors.During([&] { Call(p.builtin, {R(0), R(1)}); });
        // Both kinds return to bitmap before the report is checked, so that the next pair and the
        // teardown find the sprites as they were loaded.
        Sprite_Data(0)->i_kind = Sprite_Data(1)->i_kind = SPRITE_KIND_BITMAP;
        EXPECT_NE(report.find(p.message), std::string::npos) << p.message << ": " << report;
    }
}

TEST_F(ResourceBuiltins, SpriteFontsAreMadeQueriedReplacedAndDeleted)
{
    const QFRValue font = Call("font_add_sprite", {R(0), R(48), R(1), R(1)});
    ASSERT_EQ(font.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(font), kFontRef);
    EXPECT_GE(RefIndex(font), 0);
    EXPECT_EQ(Num("font_exists", {font}), 1);
    // A sprite font counts its glyphs (three frames and the added space) from 32.
    EXPECT_EQ(Num("font_get_first", {font}), 32);
    // The last value is the first plus the glyph count, 32 + 4 = 36. The 48 passed to
    // font_add_sprite does not show up in this range.
    EXPECT_EQ(Num("font_get_last", {font}), 36);
    EXPECT_EQ(Num("font_get_bold", {font}), 0);
    EXPECT_EQ(TextOf(Call("font_get_name", {font})), "__newfont" + std::to_string(RefIndex(font)));

    // Replacing keeps the font's reference valid and swaps what is behind it: one frame and the
    // space make 32 + 2 = 34.
    EXPECT_EQ(Num("font_replace_sprite_ext", {font, R(1), S("x"), R(0), R(0)}), 1);
    EXPECT_EQ(Num("font_get_last", {font}), 34);                // one frame and the space

    EXPECT_EQ(Num("font_exists", {S("abc")}), 0);
    EXPECT_NE(errors.During([&] { Call("font_add_sprite", {R(9), R(32), R(1), R(0)}); })
                  .find("Trying to create font from non-existing sprite."),
              std::string::npos);
    EXPECT_NE(errors.During([&] { Call("font_replace_sprite_ext", {font, R(9), S("a"), R(1), R(0)}); })
                  .find("Trying to replace font from non-existing sprite."),
              std::string::npos);

    const QFRValue missing = Call("font_add", {S("no_such_font.ttf"), R(12), R(0), R(0), R(32), R(127)});
    EXPECT_EQ(missing.Kind(), VALUE_REF);
    // A font file that cannot be loaded still gives a reference, but one with index -1. Testing
    // the kind alone would not reveal the failure.
    EXPECT_EQ(RefIndex(missing), -1);

    EXPECT_EQ(Num("font_delete", {font}), 1);
    // The queries answer quietly for a deleted font, while a second font_delete is an error.
    EXPECT_EQ(Num("font_get_first", {font}), -1);        // in range, deleted: missing
    EXPECT_EQ(Num("font_exists", {font}), 0);
    EXPECT_NE(errors.During([&] { Call("font_delete", {font}); }).find("Trying to delete non-existing font."),
              std::string::npos);

    // The antialias setting is a global, so it is saved here and restored at the end, because the
    // calls between change it both ways.
    const bool aa = g_FontAntialias;
    Call("font_add_enable_aa", {R(0)});
    EXPECT_EQ(Num("font_add_get_enable_aa", {}), 0);
    Call("font_add_enable_aa", {R(1)});
    EXPECT_EQ(Num("font_add_get_enable_aa", {}), 1);
    g_FontAntialias = aa;
}

TEST_F(ResourceBuiltins, PathsMadeAtRunTimeAnswerTheirQueries)
{
    const QFRValue path = Call("path_add", {});
    ASSERT_EQ(path.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(path), REF_PATH);
    // The path is left open so that its length is just the two legs. Closing it would add the way
    // back from (30, 40) to (0, 0), another 50.
    Call("path_set_closed", {path, R(0)});
    Call("path_add_point", {path, R(0), R(0), R(100)});
    Call("path_add_point", {path, R(30), R(0), R(50)});
    Call("path_add_point", {path, R(30), R(40), R(100)});
    EXPECT_EQ(Num("path_get_number", {path}), 3);
    // The legs measure 30 and 40, which makes 70. Position 0.5 is therefore 35 along, past the
    // corner by 5, which gives the point (30, 5).
    EXPECT_EQ(Num("path_get_length", {path}), 70);
    EXPECT_EQ(Num("path_get_x", {path, R(0.5)}), 30);
    EXPECT_EQ(Num("path_get_y", {path, R(0.5)}), 5);
    // 3 / 7 of 70 is 30, exactly the second point, so the speed is the 50 given there with nothing
    // blended in.
    EXPECT_EQ(Num("path_get_speed", {path, R(3.0 / 7.0)}), 50);
    EXPECT_EQ(Num("path_exists", {path}), 1);
    EXPECT_EQ(Num("path_exists", {S("p")}), 0);
    EXPECT_EQ(TextOf(Call("path_get_name", {path})), "__newpath" + std::to_string(RefIndex(path)));
    // The index just after the newest path belongs to no path, which gives the range error; a
    // sprite reference gives the type error instead.
    EXPECT_NE(errors.During([&] { Call("path_get_length", {R(RefIndex(path) + 1)}); }).find("invalid reference to"),
              std::string::npos);
    EXPECT_NE(errors.During([&] { Call("path_get_length", {Ref(REF_SPRITE, 0)}); }).find("incorrect type"),
              std::string::npos);
    // A point past the end reads as the waypoint at the origin with speed 1; a kind
    // other than 1 is straight; the precision stops at 8.
    EXPECT_EQ(Num("path_get_point_x", {path, R(99)}), 0);
    EXPECT_EQ(Num("path_get_point_speed", {path, R(99)}), 1);
    Call("path_set_kind", {path, R(5)});
    EXPECT_EQ(Num("path_get_kind", {path}), 0);
    Call("path_set_precision", {path, R(20)});
    EXPECT_EQ(Num("path_get_precision", {path}), 8);
    // The copy's id is a plain number, where path_add gives a reference.
    const QFRValue copy = Call("path_duplicate", {path});
    EXPECT_EQ(copy.Kind(), VALUE_REAL);
    EXPECT_EQ(Num("path_get_number", {copy}), 3);
    Call("path_delete", {copy});
}

}  // namespace

namespace {

// A texture entry that counts as uploaded (its GPU texture is never touched) of the
// given size, taken out of the table again with the scope.
class FakeTexture {
public:
    // The entry gets the address of a member as its texture: a non-null pointer that makes it look
    // uploaded but is not a real Texture. Nothing may follow it, so this suits code that reads
    // sizes and coordinates and does not draw.
    FakeTexture(int width, int height) : m_id(AllocTexture())
    {
        RTexture* e = tex_textures[m_id];
        e->inUse = 1;
        e->pTexture = reinterpret_cast<Texture*>(&m_stand);
        e->width = e->textureWidth = int16_t(width);
        e->height = e->textureHeight = int16_t(height);
        // For the 64 x 32 page the texel sizes are 1/64 and 1/32. Image size and texture size are
        // equal, so no padding enters the coordinates.
        e->texelW = 1.0f / float(width);
        e->texelH = 1.0f / float(height);
    }
    ~FakeTexture()
    {
        // The pointer refers to a member that dies with this object, so it is cleared before the
        // table slot is given up.
        tex_textures[m_id]->pTexture = nullptr;
        tex_textures[m_id]->inUse = 0;
    }
    int32_t Id() const { return m_id; }

private:
    int32_t m_id;
    int m_stand = 0;
};

// A value that is not an array gives an empty list, which cannot equal the four or eight numbers
// expected below.
std::vector<double> Reals(const QFRValue& array)
{
    std::vector<double> out;
    if (array.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < array.pArray->length; ++i) out.push_back(array.pArray->m_Array[i].val);
    return out;
}

// Calls a built-in by its function pointer, without a look-up by name. Self and other are null, so
// the call counts as coming from outside an instance. The arguments are taken by value because the
// built-in wants a pointer to values it may write to.
QFRValue Direct(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<QFRValue> args)
{
    QFRValue result;
    f(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

}  // namespace

TEST_F(ResourceBuiltins, FrameTexturesAndTheirCoordinatesInThePage)
{
    FakeTexture page(64, 32);
    // Four frames of a sprite made here; frame 2 has no entry, frame 3 lies on a texture
    // that does not exist.
    const int32_t index = Sprite_AddEmpty("spr_strip");
    CSprite* sprite = Sprite_Data(index);
    // The frame count is set by hand and must match the four page entries added below, since
    // frames are wrapped into it.
    sprite->i_numb = 4;
    sprite->i_localtpe = true;
    const int16_t missing = int16_t(page.Id() + 50);
    // Frame 0 lies at (16, 8) with size 32 x 16, so on the 64 x 32 page it runs from 0.25 to 0.75
    // both ways. 2 and 3 are its offsets, and the last two results are 30 / 40 and 12 / 16, both
    // 0.75.
    sprite->i_tpe = {new QFTPageEntry{16, 8, 32, 16, 2, 3, 30, 12, 40, 16, int16_t(page.Id())},
                     new QFTPageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, int16_t(page.Id())}, nullptr,
                     new QFTPageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, missing}};
    const QFRValue strip = Ref(REF_SPRITE, index);

    struct Case {
        double frame;
        std::vector<double> uvs;
    };
    // Fractions are cut, so 1.9 is frame 1, and 5 wraps over four frames to 1. A missing entry and
    // a missing texture both fall back to the whole page with no error reported.
    const Case cases[] = {
        {0, {0.25, 0.25, 0.75, 0.75, 2, 3, 0.75, 0.75}},
        {1.9, {0, 0, 1, 1, 0, 0, 1, 1}},   // frame 1: the whole page
        {5, {0, 0, 1, 1, 0, 0, 1, 1}},     // wraps to frame 1
        {4, {0.25, 0.25, 0.75, 0.75, 2, 3, 0.75, 0.75}},   // wraps to frame 0
        {2, {0, 0, 1, 1, 0, 0, 1, 1}},     // no entry
        {3, {0, 0, 1, 1, 0, 0, 1, 1}},     // no texture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        QFRValue uvs;
        EXPECT_EQ(errors.During([&] { uvs = Direct(F_SpriteGetBaseUV, {strip, R(c.frame)}); }), "");
        EXPECT_EQ(Reals(uvs), c.uvs);
    }
    // The texture of a frame is its page entry, the frame wrapped into the count.
    for (auto [frame, expected] : {std::pair{5.0, 1}, std::pair{-1.0, 3}, std::pair{0.7, 0}}) {
        // Here -1 wraps to frame 3. The coordinate query refuses a negative frame when there is no
        // instance, as the first refusal below shows.
        const QFRValue texture = Direct(F_SpriteGetTexture, {strip, R(frame)});
        EXPECT_EQ(texture.Kind(), VALUE_PTR);
        EXPECT_EQ(texture.ptr, static_cast<void*>(sprite->i_tpe[size_t(expected)])) << frame;
    }

    struct Refusal {
        void (*f)(RValue&, CInstance*, CInstance*, int, RValue*);
        std::vector<QFRValue> args;
        const char* message;
    };
    // A font without a page entry covers its whole texture.
    const QFRValue font = Call("font_add_sprite", {R(0), R(48), R(1), R(1)});
    // The result has four numbers for a font, where a sprite's frame gives eight.
    EXPECT_EQ(Reals(Direct(F_FontGetBaseUV, {font, R(0)})), (std::vector<double>{0, 0, 1, 1}));
    Call("font_delete", {font});
    // The strip and the font are deleted before the refusals run, while strip and font still hold
    // the old references. That is what makes these references to things that no longer exist.
    Sprite_Delete(index);
    const Refusal refusals[] = {
        {F_SpriteGetBaseUV, {Ref(REF_SPRITE, 0), R(-1)},
         "sprite_get_uvs() can only be called with a negative index from an instance"},
        {F_SpriteGetBaseUV, {strip, R(0)}, "Trying to get texture from non-existing sprite."},
        {F_SpriteGetTexture, {strip, R(0)}, "Trying to get texture from non-existing sprite."},
        {F_FontGetBaseUV, {font, R(0)}, "trying to get texture from non-existing font"},
    };
    for (const Refusal& r : refusals) {
        const std::string report = errors.During([&] { Direct(r.f, r.args); });
        EXPECT_NE(report.find(r.message), std::string::npos) << report;
    }
}

TEST_F(ResourceBuiltins, InfoStructsDescribeSpritesAndFonts)
{
    const QFRValue info = Direct(F_SpriteGetInfo, {Ref(REF_SPRITE, 0)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    struct Field {
        const char* key;
        double value;
    };
    for (const Field& f : {Field{"width", 6}, Field{"height", 8}, Field{"xoffset", 2}, Field{"yoffset", 1},
                           Field{"type", 0}, Field{"bbox_left", 1}, Field{"bbox_top", 2}, Field{"bbox_right", 4},
                           Field{"bbox_bottom", 6}, Field{"num_subimages", 3}, Field{"frame_speed", 12},
                           Field{"frame_type", 1}}) {
        const RValue* v = info.pObj->FindValue(f.key);
        // The pointer is checked first, so a missing key ends the test with its name instead of a
        // crash on the next line.
        ASSERT_NE(v, nullptr) << f.key;
        EXPECT_EQ(v->val, f.value) << f.key;
    }
    EXPECT_EQ(TextOf(V(*info.pObj->FindValue("name"))), "spr_digits");
    const RValue* frames = info.pObj->FindValue("frames");
    ASSERT_EQ(frames->kind, VALUE_ARRAY);
    ASSERT_EQ(frames->pArray->length, 3);
    // Each frame names its place in the page: the original 6 x 8 image.
    const QFObjectBase* frame = frames->pArray->m_Array[2].pObj;
    EXPECT_EQ(frame->FindValue("original_width")->val, 6);
    EXPECT_EQ(frame->FindValue("original_height")->val, 8);
    // Without a sequence both of its lists are undefined; there is no nine-slice.
    for (const char* key : {"messages", "frame_info", "nineslice"})
        EXPECT_EQ(info.pObj->FindValue(key)->kind, VALUE_UNDEFINED) << key;

    // A bitmap sprite without page entries has no frames to describe.
    const int32_t empty = Sprite_AddEmpty("spr_empty");
    // The sprite claims two frames but has no page entries, and the struct then says 0. Its frames
    // field is the number 0, not an empty array, so a reader has to check the kind before taking a
    // length.
    Sprite_Data(empty)->i_numb = 2;
    const QFRValue bare = Direct(F_SpriteGetInfo, {Ref(REF_SPRITE, empty)});
    EXPECT_EQ(bare.pObj->FindValue("num_subimages")->val, 0);
    EXPECT_EQ(bare.pObj->FindValue("frames")->kind, VALUE_REAL);
    EXPECT_EQ(bare.pObj->FindValue("frames")->val, 0);
    Sprite_Delete(empty);
    // A sprite that no longer exists gives no struct at all: the result stays unset.
    EXPECT_EQ(Direct(F_SpriteGetInfo, {Ref(REF_SPRITE, empty)}).Kind(), VALUE_UNSET);

    // A skeleton sprite lists its atlas pages and has no frames.
    CSkeletonSprite skeleton;
    skeleton.m_atlasTextures = {3, 5};
    const int32_t rig = Sprite_AddEmpty("spr_rig");
    Sprite_Data(rig)->i_kind = SPRITE_KIND_SKELETON;
    // The sprite points at a local object, so the sprite has to be deleted before this test ends,
    // as happens below.
    Sprite_Data(rig)->i_skeleton = &skeleton;
    const QFRValue rigInfo = Direct(F_SpriteGetInfo, {Ref(REF_SPRITE, rig)});
    EXPECT_EQ(rigInfo.pObj->FindValue("num_atlas")->val, 2);
    const RValue* atlas = rigInfo.pObj->FindValue("atlas_textures");
    ASSERT_EQ(atlas->kind, VALUE_ARRAY);
    EXPECT_EQ(atlas->pArray->m_Array[1].val, 5);
    // The frames key is missing altogether here, unlike the bitmap sprite without entries, which
    // has it with the value 0.
    EXPECT_EQ(rigInfo.pObj->FindValue("frames"), nullptr);
    Sprite_Delete(rig);

    // A sprite font's glyphs name only the frame that draws them.
    const QFRValue font = Call("font_add_sprite_ext", {R(0), S("A\xC3\xA9z"), R(1), R(1)});
    const QFRValue fontInfo = Direct(F_FontGetInfo, {font});
    ASSERT_EQ(fontInfo.Kind(), VALUE_OBJECT);
    EXPECT_EQ(RefIndex(*fontInfo.pObj->FindValue("spriteIndex")), 0);
    const RValue* glyphs = fontInfo.pObj->FindValue("glyphs");
    ASSERT_NE(glyphs, nullptr);
    // The middle character takes two bytes in UTF-8, yet z is frame 2 and not 3: glyphs are
    // counted by character. The glyph struct is keyed by the character itself.
    for (auto [name, frameIndex] : {std::pair{"A", 0}, std::pair{"\xC3\xA9", 1}, std::pair{"z", 2}}) {
        const RValue* glyph = glyphs->pObj->FindValue(name);
        ASSERT_NE(glyph, nullptr) << name;
        EXPECT_EQ(glyph->pObj->FindValue("char")->val, frameIndex) << name;
        EXPECT_EQ(glyph->pObj->FindValue("x"), nullptr) << name;
    }
    EXPECT_EQ(fontInfo.pObj->FindValue("freetype")->kind, VALUE_BOOL);
    Call("font_delete", {font});
    // A deleted font gives an unset result, just as a deleted sprite does.
    EXPECT_EQ(Direct(F_FontGetInfo, {font}).Kind(), VALUE_UNSET);
}
