// Boxes, masks and precise collision: masks of the ImageMagick page's frame against
// Pillow's alpha > tolerance (tests/data/sprites/masks.txt), the box modes and mask
// kinds, masks kept inside their layout when the box changes, and the precise tests'
// sampling rules at their edges.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/gc.h"
#include "core/instance.h"
#include "core/profiler_hooks.h"
#include "draw/sprite.h"
#include "draw/vector_data.h"
#include "gfx/bitmap32.h"
#include "support/gc_support.h"
#include "support/nineslice_support.h"
#include "support/suite_paths.h"

namespace {

const std::string kMaskData = std::string(TW_TEST_DATA) + "/sprites/";

// A bitmap of w x h pixels, each set by the function (0xAABBGGRR).
template <class F>
CBitmap32* Bitmap(int w, int h, F pixel)
{
    CBitmap32* b = new CBitmap32(w, h, 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->pixels[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
    return b;
}

// A run-time bitmap sprite over the given frames.
void SetFrames(CSprite& s, std::vector<CBitmap32*> frames)
{
    s.i_width = frames[0]->width;
    s.i_height = frames[0]->height;
    s.i_bitmaps = std::move(frames);
    s.i_numb = int(s.i_bitmaps.size());
}

bool Bit(const CSprite& s, int frame, int x, int y)
{
    size_t length = 0;
    tagQFRECT layout;
    const uint8_t* m = s.GetMaskData(frame, &length, &layout);
    if (m == nullptr) return false;
    const int rowBytes = (int(layout.right) - int(layout.left) + 1 + 7) / 8;
    const size_t at = size_t((y - int(layout.top)) * rowBytes + ((x - int(layout.left)) >> 3));
    return at < length && (m[at] >> (7 - ((x - int(layout.left)) & 7))) & 1;
}


// One bit set most significant first, in the row of its y; a byte past the length stays.
TEST(SpriteMasks, SetColMaskBitSetsOnlyItsPixel)
{
    struct Case {
        int x, y;
        size_t byte;
        uint8_t bit;
    };
    const Case cases[] = {{0, 0, 0, 0x80}, {7, 0, 0, 0x01}, {8, 0, 1, 0x80}, {3, 1, 2, 0x10}, {9, 2, 5, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint8_t bits[6] = {};
        CSprite::SetColMaskBit(c.x, c.y, 2, bits, sizeof bits);
        for (size_t i = 0; i < sizeof bits; ++i) EXPECT_EQ(bits[i], i == c.byte ? c.bit : 0) << i;
    }
    uint8_t bits[6] = {};
    CSprite::SetColMaskBit(0, 3, 2, bits, sizeof bits);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(bits), std::end(bits)), std::vector<uint8_t>(6, 0));
}

TEST(SpriteMasks, PreciseMasksEqualPillowsAlphaAboveTheTolerance)
{
    std::ifstream in(kMaskData + "crop.rgba", std::ios::binary);
    const std::vector<uint8_t> crop{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(crop.size(), size_t(12 * 10 * 4));
    std::ifstream table(kMaskData + "masks.txt");
    int checked = 0;
    int tolerance, l, t, r, b;
    while (table >> tolerance >> l >> t >> r >> b) {
        SCOPED_TRACE("tolerance " + std::to_string(tolerance));
        std::vector<std::string> rows(10);
        for (std::string& row : rows) table >> row;
        CSprite s;
        SetFrames(s, {Bitmap(12, 10, [&](int x, int y) {
                          uint32_t p;
                          std::memcpy(&p, &crop[size_t(y * 12 + x) * 4], 4);
                          return p;
                      })});
        s.ComputeMask(true, BBOX_AUTOMATIC, {}, MASK_PRECISE, tolerance);
        bool any = false;
        for (const std::string& row : rows) any |= row.find('#') != std::string::npos;
        if (any) {
            EXPECT_EQ(s.i_bbox.left, float(l));
            EXPECT_EQ(s.i_bbox.top, float(t));
            EXPECT_EQ(s.i_bbox.right, float(r));
            EXPECT_EQ(s.i_bbox.bottom, float(b));
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inBox = x >= s.i_bbox.left && x <= s.i_bbox.right && y >= s.i_bbox.top && y <= s.i_bbox.bottom;
                ASSERT_EQ(inBox && Bit(s, 0, x, y), rows[size_t(y)][size_t(x)] == '#') << x << "," << y;
            }
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(SpriteMasks, BoxModesAndMaskKinds)
{
    // Frame 0 opaque at 3..5 x 4..9, frame 1 at 10 x 2: the automatic box is 3, 2, 10, 9.
    CSprite s;
    SetFrames(s, {Bitmap(16, 16, [](int x, int y) { return x >= 3 && x <= 5 && y >= 4 && y <= 9 ? 0xFF0000FFu : 0u; }),
                  Bitmap(16, 16, [](int x, int y) { return x == 10 && y == 2 ? 0x800000FFu : 0u; })});
    s.ComputeBoundingBox();
    EXPECT_EQ(s.i_bbox.left, 3.0f);
    EXPECT_EQ(s.i_bbox.top, 2.0f);
    EXPECT_EQ(s.i_bbox.right, 10.0f);
    EXPECT_EQ(s.i_bbox.bottom, 9.0f);
    // A frame with no opaque pixel pulls the box to 0, 0.
    s.i_bitmaps.push_back(Bitmap(16, 16, [](int, int) { return 0u; }));
    s.i_numb = 3;
    s.ComputeBoundingBox();
    EXPECT_EQ(s.i_bbox.left, 0.0f);
    EXPECT_EQ(s.i_bbox.top, 0.0f);
    // Outside manual mode a box is not taken; modes outside 0..2 are ignored.
    s.SetBoundingBox({1, 1, 2, 2});
    EXPECT_EQ(s.i_bbox.right, 10.0f);
    s.SetBoundingBoxMode(7);
    EXPECT_EQ(s.i_bboxmode, BBOX_AUTOMATIC);
    s.SetBoundingBoxMode(BBOX_FULL);
    EXPECT_EQ(s.i_bbox.right, 15.0f);

    // Manual boxes are clamped to the frame, except for ellipses and diamonds.
    CSprite big;
    SetFrames(big, {new CBitmap32(32, 32, 0xFFFFFFu)});
    big.ComputeMask(true, BBOX_MANUAL, {-5, -5, 100, 100}, MASK_PRECISE, 0);
    EXPECT_EQ(big.i_bbox.left, 0.0f);
    EXPECT_EQ(big.i_bbox.right, 31.0f);
    EXPECT_EQ(big.i_bbox.bottom, 31.0f);
    big.ComputeMask(true, BBOX_MANUAL, {-5, -5, 100, 100}, MASK_ELLIPSE, 0);
    EXPECT_EQ(big.i_bbox.left, -5.0f);
    EXPECT_EQ(big.i_bbox.right, 100.0f);
    // A manual box wider or higher than 32,768 pixels gets no mask, rather than one
    // that a script's box could make gigabytes long; one at the bound still gets one.
    for (const auto& [box, masked] : {std::pair{tagQFRECT{0, 0, 32767, 3}, true},
                                      std::pair{tagQFRECT{0, 0, 32768, 3}, false},
                                      std::pair{tagQFRECT{-1, -3, 2, 32765}, false}}) {
        big.ComputeMask(true, BBOX_MANUAL, box, MASK_ELLIPSE, 0);
        EXPECT_EQ(big.GetMaskData(0) != nullptr, masked) << box.right << " x " << box.bottom;
    }
    // Rectangles have no mask.
    big.ComputeMask(true, BBOX_FULL, {}, MASK_RECTANGLE, 0);
    EXPECT_EQ(big.GetMaskData(0), nullptr);

    // An ellipse over a 4 x 4 box sets all but the corners; a diamond keeps the middle four.
    CSprite e;
    SetFrames(e, {new CBitmap32(4, 4, 0xFFFFFFu)});
    const char* ellipse[4] = {".##.", "####", "####", ".##."};
    e.ComputeMask(true, BBOX_MANUAL, {0, 0, 3, 3}, MASK_ELLIPSE, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Bit(e, 0, x, y), ellipse[y][x] == '#') << "ellipse " << x << "," << y;
    e.ComputeMask(true, BBOX_MANUAL, {0, 0, 3, 3}, MASK_DIAMOND, 0);
    const char* diamond[4] = {"....", ".##.", ".##.", "...."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Bit(e, 0, x, y), diamond[y][x] == '#') << "diamond " << x << "," << y;
    // Tolerance 255 counts no pixel: an empty box and a clear mask.
    e.ComputeMask(true, BBOX_AUTOMATIC, {}, MASK_PRECISE, 255);
    EXPECT_EQ(e.i_bbox.right, 0.0f);
    EXPECT_FALSE(Bit(e, 0, 0, 0));
}

TEST(SpriteMasks, VectorAndSwfSpritesTakeTheirArtworksBoundsInEveryMode)
{
    auto box = [](const CSprite& s) {
        return std::vector<float>{s.i_bbox.left, s.i_bbox.top, s.i_bbox.right, s.i_bbox.bottom};
    };
    // Two shapes of a 40 x 30 vector sprite whose union is 5, 6, 25, 20.
    CSprite vector;
    vector.i_kind = SPRITE_KIND_VECTOR;
    vector.i_width = 40;
    vector.i_height = 30;
    vector.i_numb = 2;
    vector.i_vectorshapes.resize(2);
    vector.i_vectorshapes[0].minX = 5, vector.i_vectorshapes[0].maxX = 12;
    vector.i_vectorshapes[0].minY = 9, vector.i_vectorshapes[0].maxY = 20;
    vector.i_vectorshapes[1].minX = 8, vector.i_vectorshapes[1].maxX = 25;
    vector.i_vectorshapes[1].minY = 6, vector.i_vectorshapes[1].maxY = 14;
    vector.i_vectorframes = {0, 1};
    // An SWF sprite's box is its timeline's bounds.
    CSprite swf;
    swf.i_kind = SPRITE_KIND_SWF;
    swf.i_width = 50;
    swf.i_height = 40;
    swf.i_numb = 1;
    swf.i_swf = new SWFSpriteData;
    swf.i_swf->minX = 2, swf.i_swf->maxX = 33, swf.i_swf->minY = 4, swf.i_swf->maxY = 35;
    swf.i_swf->frames.resize(1);

    const struct {
        CSprite* sprite;
        std::vector<float> expected;
    } cases[] = {{&vector, {5, 6, 25, 20}}, {&swf, {2, 4, 33, 35}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sprite->i_kind);
        for (int mode : {BBOX_FULL, BBOX_AUTOMATIC}) {
            c.sprite->SetBoundingBoxMode(mode);
            EXPECT_EQ(box(*c.sprite), c.expected) << "mode " << mode;
        }
        // A manual box stays as set, and leaving manual mode brings the bounds back.
        c.sprite->SetBoundingBoxMode(BBOX_MANUAL);
        c.sprite->SetBoundingBox({1, 1, 3, 3});
        EXPECT_EQ(box(*c.sprite), (std::vector<float>{1, 1, 3, 3}));
        c.sprite->SetBoundingBoxMode(BBOX_AUTOMATIC);
        EXPECT_EQ(box(*c.sprite), c.expected);
    }

    // A skeleton sprite with no frames gets the empty box.
    CSprite skeleton;
    skeleton.i_kind = SPRITE_KIND_SKELETON;
    skeleton.i_numb = 0;
    skeleton.i_bbox = {3, 3, 9, 9};
    skeleton.SetBoundingBoxMode(BBOX_FULL);
    EXPECT_EQ(box(skeleton), (std::vector<float>{0, 0, 0, 0}));
}

TEST(SpriteMasks, SharedMasksJoinEveryFrameWithTheFirst)
{
    // A pixel opaque only in frame 2 hits on frame 2 alone; one only in frame 0 hits on all.
    CSprite s;
    SetFrames(s, {Bitmap(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 0xFF000000u : 0u; }),
                  Bitmap(4, 4, [](int x, int y) { return x == 3 && y == 3 ? 0xFF000000u : 0u; }),
                  Bitmap(4, 4, [](int x, int y) { return x == 2 && y == 1 ? 0xFF000000u : 0u; })});
    s.ComputeMask(false, BBOX_FULL, {}, MASK_PRECISE, 0);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(Bit(s, f, 0, 0)) << f;
        EXPECT_EQ(Bit(s, f, 2, 1), f == 2) << f;
    }
}

TEST(SpriteMasks, ScaledBoxes)
{
    const bool compat = g_Collision_Compatibility_Mode;
    CSprite s;
    s.i_width = s.i_height = 10;
    s.i_bbox = {0, 0, 9, 9};
    g_Collision_Compatibility_Mode = false;
    const tagQFRECT a = s.GetScaledBoundingBox(-1, 1);
    EXPECT_EQ(a.left, -10.0f);
    EXPECT_EQ(a.top, 0.0f);
    EXPECT_EQ(a.right, 0.0f);
    EXPECT_EQ(a.bottom, 10.0f);
    g_Collision_Compatibility_Mode = true;
    const tagQFRECT b = s.GetScaledBoundingBox(2, 2);
    EXPECT_EQ(b.right, 19.0f);
    g_Collision_Compatibility_Mode = compat;
}

TEST(SpriteMasks, MasksStayInsideTheirLayoutWhenTheBoxChanges)
{
    // Stored masks: a 8 x 4 box over a 16 x 16 frame, one byte a row, all set.
    const std::vector<uint8_t> stored(4, 0xFF);
    auto* bits = new uint8_t[4];                  // exactly the mask: a read past it is caught
    std::memcpy(bits, stored.data(), 4);
    CSprite s;
    s.i_width = s.i_height = 16;
    s.i_numb = 1;
    s.i_bbox = s.i_databbox = {0, 0, 7, 3};
    s.i_maskdata = bits;
    s.i_numdatamasks = 1;
    s.i_datamasksize = 4;
    const tagQFRECT room = {0, 0, 16, 16};
    EXPECT_TRUE(s.PreciseCollisionPoint(0, room, 0, 0, 1, 1, 0, 7.5f, 3.5f));
    // The box grows past the masks' layout: pixels beyond it do not collide.
    s.i_bbox = {0, 0, 15, 15};
    EXPECT_FALSE(s.PreciseCollisionPoint(0, room, 0, 0, 1, 1, 0, 15.5f, 15.5f));
    EXPECT_FALSE(s.PreciseCollisionPoint(0, room, 0, 0, 1, 1, 0, 8.5f, 0.5f));
    EXPECT_TRUE(s.PreciseCollisionPoint(0, room, 0, 0, 1, 1, 0, 7.5f, 0.5f));
    EXPECT_FALSE(s.PreciseCollisionRectangle(0, room, 0, 0, 1, 1, 0, {8, 4, 16, 16}));
    s.i_maskdata = nullptr;
    delete[] bits;

    // Run-time masks are rebuilt for the new box.
    CSprite r;
    SetFrames(r, {new CBitmap32(16, 16, 0xFFFFFFu)});
    r.ComputeMask(true, BBOX_MANUAL, {0, 0, 3, 3}, MASK_PRECISE, 0);
    r.SetBoundingBox({0, 0, 15, 15});
    EXPECT_TRUE(r.PreciseCollisionPoint(0, room, 0, 0, 1, 1, 0, 15.5f, 15.5f));
}

// ---------------------------------------------------------------- precise collision

// An opaque w x h sprite with a precise mask over its whole frame.
void Opaque(CSprite& s, int w, int h)
{
    SetFrames(s, {new CBitmap32(w, h, 0xFFFFFFu)});
    s.i_colkind = COLKIND_PRECISE;
    s.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
}

TEST(SpriteCollision, SamplesAtPixelCentres)
{
    CSprite a, b;
    Opaque(a, 8, 8);
    Opaque(b, 8, 8);
    const tagQFRECT boxA = {0, 0, 8, 8};
    const struct {
        float x;
        bool hit;
    } cases[] = {{7.6f, false}, {7.4f, true}, {8.0f, false}, {0.0f, true}};
    for (const auto& c : cases) {
        const tagQFRECT boxB = {c.x, 0, c.x + 8, 8};
        EXPECT_EQ(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, c.x, 0, 1, 1, 0), c.hit) << c.x;
        EXPECT_EQ(b.PreciseCollision(0, boxB, c.x, 0, 1, 1, 0, &a, 0, boxA, 0, 0, 1, 1, 0), c.hit) << c.x;
        // Turned by a whole turn, the same pixels meet.
        EXPECT_EQ(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 360, &b, 0, boxB, c.x, 0, 1, 1, 0), c.hit) << c.x;
    }
    // A zero scale on either side never collides.
    EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 0, 1, 0, &b, 0, boxA, 0, 0, 1, 1, 0));
    EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxA, 0, 0, 1, 0, 0));
    EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, nullptr, 0, boxA, 0, 0, 1, 1, 0));
    // A point on the right edge, past the last pixel, misses.
    EXPECT_TRUE(a.PreciseCollisionPoint(0, boxA, 0, 0, 1, 1, 0, 7.99f, 4));
    EXPECT_FALSE(a.PreciseCollisionPoint(0, boxA, 0, 0, 1, 1, 0, 8.0f, 4));
    EXPECT_FALSE(a.PreciseCollisionPoint(0, boxA, 0, 0, 0, 1, 0, 4, 4)) << "a zero scale";
}

// The marks a test opens while profiling is on, as (kind, id) pairs.
std::vector<std::pair<int, int>> g_marks;

// Every precise test of sprites against sprites and tile maps is a PreciseCollision
// block (engine tag 3) in the profiler's tree, whether it hits or not.
TEST(SpriteCollision, PreciseTestsAreProfiledAsPreciseCollision)
{
    CSprite a, b;
    Opaque(a, 8, 8);
    Opaque(b, 8, 8);
    const tagQFRECT box = {0, 0, 8, 8}, away = {20, 0, 28, 8};
    const ColVertPos pos = {{0, 4, 4, 0}, {0, 0, 4, 4}};
    const ColVertTex tex = {{0, 4, 4, 0}, {0, 0, 4, 4}};
    const struct {
        const char* name;
        std::function<bool()> test;
    } cases[] = {
        {"sprite on sprite", [&] { return a.PreciseCollision(0, box, 0, 0, 1, 1, 0, &b, 0, box, 0, 0, 1, 1, 0); }},
        {"sprite beside sprite", [&] { return a.PreciseCollision(0, box, 0, 0, 1, 1, 0, &b, 0, away, 20, 0, 1, 1, 0); }},
        {"compatibility mode", [&] { return a.OrigPreciseCollision(0, box, 0, 0, 1, 1, 0, &b, 0, box, 0, 0, 1, 1, 0); }},
        {"sprite on tile", [&] { return a.PreciseCollisionTilemap(0, box, 0, 0, 1, 1, 0, pos, tex, nullptr, &b); }},
        {"rectangle on tile mask", [&] { return b.PreciseCollisionTilemapRect(nullptr, pos, tex, 0, 0, 2, 2); }},
        {"ellipse on tile mask", [&] { return b.PreciseCollisionTilemapEllipse(nullptr, pos, tex, 0, 0, 2, 2); }},
        {"line on tile mask", [&] { return b.PreciseCollisionTilemapLine(nullptr, pos, tex, 0, 0, 2, 2); }},
        {"ellipse on tile", [&] { return CSprite::CollisionTilemapEllipse(pos, 0, 0, 2, 2); }},
        {"line on tile", [&] { return CSprite::CollisionTilemapLine(pos, 0, 0, 2, 2); }},
    };
    const ProfilerHooks saved = g_ProfilerHooks;
    g_ProfilerHooks = {[](int kind, int id) { g_marks.emplace_back(kind, id); }, [] {}};
    for (const auto& c : cases) {
        g_marks.clear();
        g_bProfile = true;
        c.test();
        g_bProfile = false;
        EXPECT_EQ(g_marks, (std::vector<std::pair<int, int>>{{PROFILE_ENGINE, PROFILE_ENGINE_PRECISE_COLLISION}}))
            << c.name;
    }
    g_ProfilerHooks = saved;
}

TEST(SpriteCollision, ShapesAgainstAFrameWithoutAMaskHitOnTheBox)
{
    CSprite s;
    s.i_numb = 1;
    s.i_width = s.i_height = 8;
    s.i_bbox = {0, 0, 7, 7};
    const tagQFRECT box = {0, 0, 8, 8};
    EXPECT_TRUE(s.PreciseCollisionRectangle(0, box, 0, 0, 1, 1, 0, {1, 1, 2, 2}));
    EXPECT_TRUE(s.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, {1, 1, 3, 3}));
    EXPECT_TRUE(s.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 1, 1, 5, 2));
    EXPECT_TRUE(s.OrigPreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 1, 1, 5, 2));
}

TEST(SpriteCollision, NineSliceHiddenCentreNeverCollides)
{
    MakeGlobalRoot();                             // holds the prototypes the nine-slice data makes
    {
        CSprite s;
        Opaque(s, 12, 12);
        s.Set_NineSliceData(NewNineSlice(4, 4, 4, 4, true, {0, 0, 0, 0, 4}));
        const tagQFRECT box = {0, 0, 12, 12};
        EXPECT_FALSE(s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 6.5f, 6.5f));
        EXPECT_TRUE(s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 2.5f, 6.5f));
        // Stretched twice as wide, the centre still spans the middle.
        EXPECT_FALSE(s.PreciseCollisionPoint(0, {0, 0, 24, 12}, 0, 0, 2, 1, 0, 12.5f, 6.5f));
    }
    FreeEveryObject();                            // the settings the sprite left, and the root
}

TEST(SpriteCollision, CompatibilityModeMovesMirroredSpritesAPixel)
{
    // Only pixel (0, 0) is set; mirrored at x = 10 it covers the room's pixel 9.
    CSprite s, dot;
    SetFrames(s, {Bitmap(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 0xFF000000u : 0u; })});
    s.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
    Opaque(dot, 1, 1);
    const tagQFRECT box = {6, 0, 9, 3};
    EXPECT_TRUE(s.OrigPreciseCollision(0, box, 10, 0, -1, 1, 0, &dot, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0));
    EXPECT_FALSE(s.OrigPreciseCollision(0, box, 10, 0, -1, 1, 0, &dot, 0, {8, 0, 8, 0}, 8, 0, 1, 1, 0));
    // Unscaled and unturned, whole pixels are compared as they are.
    EXPECT_TRUE(s.OrigPreciseCollision(0, {10, 0, 13, 3}, 10, 0, 1, 1, 0, &dot, 0, {10, 0, 10, 0}, 10, 0, 1, 1, 0));
    EXPECT_FALSE(s.OrigPreciseCollision(0, {10, 0, 13, 3}, 10, 0, 1, 1, 0, &dot, 0, {11, 0, 11, 0}, 11, 0, 1, 1, 0));
}

TEST(SpriteCollision, CompatibilityModeRoundsPositionsOnlyForPlainSprites)
{
    // Only pixel 0 of a 2 x 1 sprite is set; a 1 x 1 dot stands on room pixel 2.
    CSprite s, dot;
    SetFrames(s, {Bitmap(2, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0u; })});
    s.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
    Opaque(dot, 1, 1);
    struct Case {
        const char* name;
        float x, xscale;
        bool hit;
    };
    const Case cases[] = {
        // Twice as wide from 0.4, room pixel 2 maps to u = 0.8: still the set pixel.
        // Mapped from the rounded 0 it would be u = 1.
        {"scaled at 0.4", 0.4f, 2.0f, true},
        {"scaled at 0", 0.0f, 2.0f, false},
        // Unscaled, the position is rounded first: 1.6 stands at 2, 1.4 at 1.
        {"plain at 1.6", 1.6f, 1.0f, true},
        {"plain at 1.4", 1.4f, 1.0f, false},
        {"plain at 2.5 (ties to even)", 2.5f, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.OrigPreciseCollision(0, {0, 0, 4, 0}, c.x, 0, c.xscale, 1, 0, &dot, 0, {2, 0, 2, 0}, 2, 0, 1, 1, 0),
                  c.hit)
            << c.name;
}

// Scaled or turned, the compatibility test maps room points by multiplying by 1 / scale.
// At scale 0.6 room pixel 9 maps to 9 * (1 / 0.6) = 15 exactly, where 9 / 0.6 falls just
// short, on pixel 14.
TEST(SpriteCollision, CompatibilityModeMultipliesByTheReciprocalScale)
{
    CSprite dot;
    Opaque(dot, 1, 1);
    struct Case {
        int column;
        float angle;
        bool hit;
    };
    const Case cases[] = {
        {15, 0.0f, true},
        {14, 0.0f, false},
        {15, 0.001f, true},                       // turned a little: the rotating branch
        {14, 0.001f, false},
    };
    for (const Case& c : cases) {
        CSprite s;
        SetFrames(s, {Bitmap(16, 1, [&](int x, int) { return x == c.column ? 0xFF000000u : 0u; })});
        s.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
        EXPECT_EQ(s.OrigPreciseCollision(0, {0, 0, 9, 0}, 0, 0, 0.6f, 1, c.angle, &dot, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0),
                  c.hit)
            << "column " << c.column << " angle " << c.angle;
    }
}

// A sprite without frames, and so without mask data, collides with a tile wherever a
// sample lies in its box; a zero scale never collides.
TEST(SpriteCollision, FramelessSpriteAgainstATileHitsOnItsBox)
{
    CSprite s, tileSprite;
    s.i_numb = 0;
    s.i_width = s.i_height = 4;
    s.i_bbox = {0, 0, 3, 3};
    const ColVertPos pos = {{0, 4, 4, 0}, {0, 0, 4, 4}};
    const ColVertTex tex = {{0, 4, 4, 0}, {0, 0, 4, 4}};
    const tagQFRECT box = {0, 0, 4, 4};
    struct Case {
        const char* name;
        float x, xscale;
        bool hit;
    } cases[] = {
        {"over the tile", 0, 1, true},
        {"beside the tile", 10, 1, false},
        {"zero scale", 0, 0, false},
    };
    for (const Case& c : cases) {
        const tagQFRECT at = {box.left + c.x, box.top, box.right + c.x, box.bottom};
        EXPECT_EQ(s.PreciseCollisionTilemap(0, at, c.x, 0, c.xscale, 1, 0, pos, tex, nullptr, &tileSprite), c.hit)
            << c.name;
    }
}

// A 4 x 4 tile whose only set pixel is (0, 0), standing at room (10, 20) to (14, 24),
// read plainly and mirrored (its set pixel then at room pixel (13, 20)).
TEST(SpriteCollision, TilesAgainstShapesAndInstances)
{
    CSprite tile;
    SetFrames(tile, {Bitmap(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 0xFF000000u : 0u; })});
    tile.ComputeMask(true, BBOX_FULL, {}, MASK_PRECISE, 0);
    const uint8_t* mask = tile.GetMaskData(0);
    ASSERT_NE(mask, nullptr);
    const ColVertPos pos = {{10, 14, 14, 10}, {20, 20, 24, 24}};
    const ColVertTex plain = {{0, 4, 4, 0}, {0, 0, 4, 4}};
    const ColVertTex mirrored = {{4, 0, 0, 4}, {0, 0, 4, 4}};
    struct Case {
        const char* shape;
        const ColVertTex* tex;
        float x1, y1, x2, y2;
        bool hit;
    };
    const Case cases[] = {
        {"rect", &plain, 10, 20, 11, 21, true},       {"rect", &plain, 12, 22, 14, 24, false},
        {"rect", &mirrored, 13, 20, 14, 21, true},    {"rect", &mirrored, 10, 20, 11, 21, false},
        {"ellipse", &plain, 9, 19, 12, 22, true},     {"ellipse", &plain, 11, 21, 14, 24, false},
        {"ellipse", &mirrored, 12, 19, 15, 22, true}, {"line", &plain, 9, 20.5f, 14, 20.5f, true},
        {"line", &plain, 9, 23, 14, 23, false},       {"line", &plain, 10.5f, 20.5f, 10.5f, 20.5f, true},
        {"line", &plain, 10.5f, 25, 10.5f, 18, true}, {"line", &mirrored, 12, 20.5f, 14, 20.5f, true},
        {"line", &mirrored, 9, 20.5f, 12.5f, 20.5f, false},
        // A step on the set pixel's left edge reads that pixel, not the one its backwards
        // texture coordinate would truncate to.
        {"line", &mirrored, 12, 20.5f, 13.5f, 20.5f, true},
    };
    for (const Case& c : cases) {
        const std::string shape = c.shape;
        bool hit;
        if (shape == "rect") hit = tile.PreciseCollisionTilemapRect(mask, pos, *c.tex, c.x1, c.y1, c.x2, c.y2);
        else if (shape == "ellipse") hit = tile.PreciseCollisionTilemapEllipse(mask, pos, *c.tex, c.x1, c.y1, c.x2, c.y2);
        else hit = tile.PreciseCollisionTilemapLine(mask, pos, *c.tex, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(hit, c.hit) << shape << " " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2
                              << (c.tex == &mirrored ? " mirrored" : "");
    }
    // Without a mask the tile's quad: corners inside, right and bottom edges outside for a point.
    EXPECT_TRUE(CSprite::CollisionTilemapEllipse(pos, 8, 18, 11, 21));
    EXPECT_FALSE(CSprite::CollisionTilemapEllipse(pos, 0, 0, 5, 5));
    EXPECT_TRUE(CSprite::CollisionTilemapLine(pos, 0, 22, 20, 22));
    EXPECT_TRUE(CSprite::CollisionTilemapLine(pos, 12, 0, 13, 30));
    EXPECT_FALSE(CSprite::CollisionTilemapLine(pos, 0, 30, 20, 31));
    EXPECT_TRUE(CSprite::CollisionTilemapLine(pos, 10, 20, 10, 20));
    EXPECT_FALSE(CSprite::CollisionTilemapLine(pos, 14, 20, 14, 20));

    // An opaque 2 x 2 instance: over the set pixel, over clear ones, and over a tile
    // without a mask.
    CSprite inst;
    Opaque(inst, 2, 2);
    const auto at = [&](float x, float y, float xs, const uint8_t* tileMask) {
        return inst.PreciseCollisionTilemap(0, {x, y, x + 2 * xs, y + 2}, x, y, xs, 1, 0, pos, plain, tileMask, &tile);
    };
    EXPECT_TRUE(at(10, 20, 1, mask));
    EXPECT_FALSE(at(12, 22, 1, mask));
    EXPECT_TRUE(at(12, 22, 1, nullptr));
    EXPECT_FALSE(at(10, 20, 0, mask)) << "a zero scale";
    EXPECT_FALSE(at(20, 20, 1, nullptr)) << "beside the tile";
}

}  // namespace
