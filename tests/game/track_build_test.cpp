// The road model and the track build of the booted game: segments, eased runs, the
// sprite rules of the water and the tunnels; whole stages built from the first stage of
// each cup (profiles and expected heights, curves and checkpoints made with numpy by
// make_track_profiles.py) and stages without a shape laid out from random pieces,
// their landmarks, props and markers, and the roadside sprite
// lists of those stages against the committed dumps (track_sprites_*.txt; rewritten
// when TW_UPDATE_GOLDEN is set).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "core/rvalue_convert.h"
#include "game_fixture.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_array_length{"array_length"}, f_random_set_seed{"random_set_seed"}, f_random{"random"},
    f_method_call{"method_call"}, f_variable_struct_remove{"variable_struct_remove"};

GameVar v_segs{"segs"}, v_build_water{"build_water"}, v_build_goal{"build_goal"}, v_cp_segs{"cp_segs"},
    v_fork_start{"fork_start"}, v_goal_seg{"goal_seg"}, v_stage_shapes{"stage_shapes"},
    v_step{"step"}, v_curves{"curves"}, v_slopes{"slopes"}, v_index{"index"}, v_p1{"p1"}, v_p2{"p2"},
    v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_curve{"curve"}, v_dark{"dark"}, v_sprites{"sprites"}, v_cars{"cars"},
    v_clip{"clip"}, v_fog{"fog"}, v_apron{"apron"}, v_tunnel{"tunnel"}, v_tclip{"tclip"}, v_txl{"txl"},
    v_txr{"txr"}, v_spr{"spr"}, v_frm{"frm"}, v_off{"off"}, v_scl{"scl"}, v_egg{"egg"}, v_anim{"anim"},
    v_water{"water"}, v_feature{"feature"};

constexpr int kCupUsa = 0, kCupGermany = 1, kCupNordics = 2, kCupEurope = 3;

CInstance* S() { return GameFixture::Self(); }

double Num(const QFRValue& value)
{
    QFRValue copy = value;
    return QFGetReal(&copy, 0);
}

double Length(const QFRValue& array) { return Num(Call(S(), S(), f_array_length, array)); }

int SpriteOf(const QFRValue& value)
{
    if (value.kind == VALUE_REF && (uint32_t(RefType(value)) >> 24) == kAssetSprite) return RefIndex(value);
    return -1000;
}

QFRValue Seg(int i) { return Index(Global(v_segs), i); }

// A stage shape of the given profile, its fields as the cups' shapes have them.
QFRValue Shape(const QFRValue& curves, const QFRValue& slopes)
{
    QFRValue shape = NewEmptyStruct(S(), S());
    SetMember(shape, v_step, QFRValue(25.0));
    SetMember(shape, v_curves, curves);
    SetMember(shape, v_slopes, slopes);
    return shape;
}
int SegCount() { return int(Length(Global(v_segs))); }

// ---------------------------------------------------------------- the profile table

struct Stage {
    int cup;
    std::string feature;
    int segments = 0;
    std::vector<double> curves, slopes;
    std::vector<int> checkpoints;
    std::map<int, std::vector<double>> samples;   // segment: curve, p1.wy, p2.wy
};

struct Profiles {
    std::vector<double> addRoad;                  // end heights of road_add_road(0, 4, 0, 0, 1)
    std::vector<Stage> stages;
};

const Profiles& ProfileTable()
{
    static const Profiles table = [] {
        Profiles p;
        std::ifstream in(std::string(TW_TEST_DATA) + "/game/track_profiles.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag;
            words >> tag;
            double x;
            if (tag == "add_road") {
                while (words >> x) p.addRoad.push_back(x);
            } else if (tag == "stage") {
                p.stages.emplace_back();
                words >> p.stages.back().cup >> p.stages.back().feature >> p.stages.back().segments;
            } else if (tag == "curves") {
                while (words >> x) p.stages.back().curves.push_back(x);
            } else if (tag == "slopes") {
                while (words >> x) p.stages.back().slopes.push_back(x);
            } else if (tag == "cp") {
                int c;
                while (words >> c) p.stages.back().checkpoints.push_back(c);
            } else if (tag == "seg") {
                int i;
                words >> i;
                std::vector<double>& v = p.stages.back().samples[i];
                while (words >> x) v.push_back(x);
            }
        }
        return p;
    }();
    return table;
}

const Stage& FirstStageOf(int cup)
{
    for (const Stage& s : ProfileTable().stages)
        if (s.cup == cup) return s;
    static Stage none;
    ADD_FAILURE() << "no profile for cup " << cup;
    return none;
}

QFRValue ArrayOf(const std::vector<double>& values)
{
    QFRValue array = Array(S(), S());
    for (size_t i = 0; i < values.size(); ++i) SetIndex(array, int(i), values[i]);
    return array;
}

// Builds stage s of a cup without a shape (random pieces); the cup's own shape is put
// back afterwards.
QFRValue BuildWithoutShape(int cup, int stage)
{
    GameFixture::Script(tws_Script_track_use_cup, cup);
    QFRValue& shapes = Global(v_stage_shapes);
    const QFRValue own = Index(shapes, stage);
    SetIndex(shapes, stage, Undefined());
    const QFRValue st = GameFixture::Script(tws_Script_track_build, stage);
    SetIndex(Global(v_stage_shapes), stage, own);
    return st;
}

// Builds stage s of a cup laid out from the profile of that cup's first stage; the cup's
// own shape is put back afterwards. Returns the stage record.
QFRValue BuildWithProfile(int cup, int stage, const Stage& profile)
{
    GameFixture::Script(tws_Script_track_use_cup, cup);
    QFRValue& shapes = Global(v_stage_shapes);
    const QFRValue own = Index(shapes, stage);
    SetIndex(shapes, stage, Shape(ArrayOf(profile.curves), ArrayOf(profile.slopes)));
    const QFRValue st = GameFixture::Script(tws_Script_track_build, stage);
    SetIndex(Global(v_stage_shapes), stage, own);
    return st;
}

// Every roadside sprite of the road, one line each: segment, sprite, frame, offset,
// scale, egg, animation. The hidden extras (egg 0 or more) are left out: they are placed
// from the clock, so they differ from build to build by design.
std::string SpriteDump()
{
    std::string out;
    char line[160];
    const int n = SegCount();
    for (int i = 0; i < n; ++i) {
        const QFRValue sprites = Member(Seg(i), v_sprites);
        const int count = int(Length(sprites));
        for (int k = 0; k < count; ++k) {
            const QFRValue r = Index(sprites, k);
            if (Num(Member(r, v_egg)) >= 0) continue;
            std::snprintf(line, sizeof line, "%d %d %.17g %.17g %.17g %.17g %.17g\n", i, SpriteOf(Member(r, v_spr)),
                          Num(Member(r, v_frm)), Num(Member(r, v_off)), Num(Member(r, v_scl)), Num(Member(r, v_egg)),
                          Num(Member(r, v_anim)));
            out += line;
        }
    }
    return out;
}

struct Placed {
    int seg, sprite;
    double frm, off, scl;
};

std::vector<Placed> Sprites(int sprite = -1)
{
    std::vector<Placed> out;
    const int n = SegCount();
    for (int i = 0; i < n; ++i) {
        const QFRValue sprites = Member(Seg(i), v_sprites);
        for (int k = 0; k < int(Length(sprites)); ++k) {
            const QFRValue r = Index(sprites, k);
            const int spr = SpriteOf(Member(r, v_spr));
            if (sprite < 0 || spr == sprite)
                out.push_back({i, spr, Num(Member(r, v_frm)), Num(Member(r, v_off)), Num(Member(r, v_scl))});
        }
    }
    return out;
}

// The landmarks of a built road on their own: every sprite list emptied, the stage's
// water in force, then track_landmarks from a fresh seed.
void LandmarksOnly(const QFRValue& st)
{
    for (int i = 0; i < SegCount(); ++i) SetMember(Seg(i), v_sprites, Array(S(), S()));
    SetGlobal(v_build_water, Member(st, v_water));
    Call(S(), S(), f_random_set_seed, 99);
    GameFixture::Script(tws_Script_track_landmarks, st, Global(v_goal_seg));
    SetGlobal(v_build_water, 0);
}

class TrackBuild : public GameFixture {};

// ---------------------------------------------------------------- the road model

TEST_F(TrackBuild, SegmentsAreAppendedWithTheirPointsAndStripes)
{
    Script(tws_Script_road_reset);
    EXPECT_EQ(Num(Script(tws_Script_road_last_y)), 0);
    for (int i = 0; i < 8; ++i) Script(tws_Script_road_add_segment, 0.5 * i, 10.0 * (i + 1));
    ASSERT_EQ(SegCount(), 8);
    EXPECT_EQ(Num(Script(tws_Script_road_last_y)), 80);
    const bool dark[] = {true, true, true, false, false, false, true, true};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QFRValue seg = Seg(i);
        EXPECT_EQ(Num(Member(seg, v_index)), i);
        EXPECT_EQ(Num(Member(Member(seg, v_p1), v_wz)), 200 * i);
        EXPECT_EQ(Num(Member(Member(seg, v_p2), v_wz)), 200 * (i + 1));
        EXPECT_EQ(Num(Member(Member(seg, v_p1), v_wy)), 10 * i);
        EXPECT_EQ(Num(Member(Member(seg, v_p2), v_wy)), 10 * (i + 1));
        EXPECT_EQ(Num(Member(Member(seg, v_p1), v_wx)), 0);
        EXPECT_EQ(Num(Member(seg, v_curve)), 0.5 * i);
        EXPECT_EQ(Num(Member(seg, v_dark)) > 0.5, dark[i]);
        EXPECT_EQ(Length(Member(seg, v_sprites)), 0);
        EXPECT_EQ(Length(Member(seg, v_cars)), 0);
        EXPECT_EQ(Num(Member(seg, v_clip)), 0);
        EXPECT_EQ(Num(Member(seg, v_fog)), 0);
        EXPECT_EQ(Num(Member(seg, v_apron)), 0);
        EXPECT_EQ(Num(Member(seg, v_tunnel)), 0);
        EXPECT_EQ(Num(Member(seg, v_tclip)), -16000);
        EXPECT_EQ(Num(Member(seg, v_txl)), -16000);
        EXPECT_EQ(Num(Member(seg, v_txr)), 16000);
    }
}

// Runs ease their height with k / total: the last segment ends short of the target
// height (170.71 of 200 at the end of the second row), and the next run starts there.
TEST_F(TrackBuild, RunsEaseTheirBendAndHeight)
{
    const std::vector<double>& rise = ProfileTable().addRoad;
    ASSERT_EQ(rise.size(), 4u);
    struct Case {
        double enter, hold, leave, curve, rise;
        std::vector<double> bends, heights;
        double last;    // the road's end height
    };
    const Case cases[] = {
        {0, 90, 0, 0, 0, std::vector<double>(90, 0), std::vector<double>(90, 0), 0},
        {0, 4, 0, 0, 1, {0, 0, 0, 0}, rise, rise[3]},
        {2, 0, 2, 5, 0, {0, 1.25, 5, 2.5}, {0, 0, 0, 0}, 0},
        // -200 eased to 2/3 of the way: 0.5 - 0.5 cos(2 pi / 3) = 0.75
        {1, 1, 1, 0, -1, {0, 0, 0}, {0, -50, -150}, -150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enter << " " << c.hold << " " << c.leave << " " << c.rise);
        Script(tws_Script_road_reset);
        Script(tws_Script_road_add_road, c.enter, c.hold, c.leave, c.curve, c.rise);
        ASSERT_EQ(SegCount(), int(c.bends.size()));
        for (int i = 0; i < SegCount(); ++i) {
            EXPECT_NEAR(Num(Member(Seg(i), v_curve)), c.bends[i], 1e-12) << i;
            EXPECT_NEAR(Num(Member(Member(Seg(i), v_p2), v_wy)), c.heights[i], 1e-9) << i;
        }
        EXPECT_NEAR(Num(Script(tws_Script_road_last_y)), c.last, 1e-9) << "the run ends short of its target";
    }
    // A second run starts where the first one ended.
    Script(tws_Script_road_reset);
    Script(tws_Script_road_add_road, 0, 4, 0, 0, 1);
    Script(tws_Script_road_add_road, 0, 4, 0, 0, 1);
    EXPECT_NEAR(Num(Member(Member(Seg(4), v_p1), v_wy)), rise[3], 1e-9);
    EXPECT_NEAR(Num(Member(Member(Seg(4), v_p2), v_wy)), rise[3], 1e-9);
    EXPECT_NEAR(Num(Member(Member(Seg(5), v_p2), v_wy)), rise[3] + rise[1], 1e-9);
    EXPECT_NEAR(Num(Script(tws_Script_road_last_y)), 2 * rise[3], 1e-9);
}

TEST_F(TrackBuild, SpritesFollowTheTunnelAndWaterRules)
{
    struct Case {
        const char* what;
        int water, seg, sprite;
        double off;
        int egg;
        bool kept;
        double stored;
    };
    // A road of 20 segments with its goal at 10 and a tunnel segment at 5.
    const Case cases[] = {
        {"before the road", 0, -1, 24, 0, -1, false, 0},
        {"past the road", 0, 20, 24, 0, -1, false, 0},
        {"land sprite in a tunnel", 0, 5, 24, 0, -1, false, 0},
        {"checkpoint banner in a tunnel", 0, 5, 33, 0, -1, true, 0},
        {"land over water on the right, before the goal", 1, 3, 24, 1.5, -1, true, -1.5},
        {"land over water, 4 past the goal", 1, 14, 24, 1.5, -1, true, -1.5},
        {"land over water, 5 past the goal", 1, 15, 24, 1.5, -1, false, 0},
        {"land on the land side", 1, 15, 24, -1.5, -1, true, -1.5},
        {"land at exactly 1.05", 1, 3, 24, 1.05, -1, true, 1.05},
        {"land right with water on both sides", 2, 3, 24, 1.5, -1, false, 0},
        {"land left with water on both sides", 2, 3, 24, -1.5, -1, false, 0},
        {"either medium with water on both sides", 2, 3, 83, 1.5, -1, true, 1.5},
        {"water sprite without water", 0, 3, 84, 2, -1, false, 0},
        {"water sprite moved to the left", -1, 3, 86, 2, -1, true, -2},
        {"water sprite with water on both sides", 2, 3, 84, 2, -1, true, 2},
        {"egg water sprite without water", 0, 3, 84, 2, 0, true, 2},
        {"egg land sprite over water", 2, 3, 24, 1.5, 3, true, 1.5},
    };
    // Each case twice: the segment as a real, the way the tests are made in plain reals,
    // and as a 64-bit integer, which takes the values' way through the same rules.
    for (const Case& c : cases)
        for (const bool real : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (real ? ", in reals" : ", as values"));
            Script(tws_Script_road_reset);
            Script(tws_Script_road_add_road, 0, 20, 0, 0, 0);
            SetMember(Seg(5), v_tunnel, 1);
            SetGlobal(v_build_goal, 10);
            SetGlobal(v_build_water, c.water);
            const QFRValue seg = real ? QFRValue(c.seg) : QFRValue(static_cast<long long>(c.seg));
            Script(tws_Script_road_add_sprite, seg, AssetRef(kAssetSprite, c.sprite), 2, c.off, 1, c.egg);
            const std::vector<Placed> placed = Sprites();
            ASSERT_EQ(placed.size(), c.kept ? 1u : 0u);
            if (c.kept) {
                EXPECT_EQ(placed[0].seg, c.seg);
                EXPECT_EQ(placed[0].sprite, c.sprite);
                EXPECT_EQ(placed[0].off, c.stored);
            }
        }
    SetGlobal(v_build_water, 0);
    // Scale, egg and animation default to 1, -1 and 0.
    Script(tws_Script_road_reset);
    Script(tws_Script_road_add_road, 0, 3, 0, 0, 0);
    Script(tws_Script_road_add_sprite, 1, AssetRef(kAssetSprite, 24), 3, 0.5);
    const QFRValue r = Index(Member(Seg(1), v_sprites), 0);
    EXPECT_EQ(Num(Member(r, v_frm)), 3);
    EXPECT_EQ(Num(Member(r, v_scl)), 1);
    EXPECT_EQ(Num(Member(r, v_egg)), -1);
    EXPECT_EQ(Num(Member(r, v_anim)), 0);
}

namespace {
GameVar v_roadside_sprite{"roadside_sprite"};
int g_recordsMade = 0;
QFRValue& CountedRoadsideSprite(SCRIPT_PARAMS)
{
    ++g_recordsMade;
    return tws_Script_roadside_sprite(self, other, result, argc, args);
}
}  // namespace

// A sprite's record is a literal of the road's own: a function a script stores under
// the record's name is not called, and the record placed is the road's.
TEST_F(TrackBuild, ASpritesRecordIsMadeByTheRoadsOwnConstructorWhateverItsNameHolds)
{
    Script(tws_Script_road_reset);
    Script(tws_Script_road_add_road, 0, 3, 0, 0, 0);
    SetGlobal(v_build_water, 0);
    BindGlobal(v_roadside_sprite, CountedRoadsideSprite);
    Global(v_roadside_sprite).pObj->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    g_recordsMade = 0;
    Script(tws_Script_road_add_sprite, 1, AssetRef(kAssetSprite, 24), 3, 0.5);
    Script(tws_Script_road_add_sprite, QFRValue(2LL), AssetRef(kAssetSprite, 24), 3, -0.5);
    // The stand-in goes again, as if never stored: the name is no global of the game's.
    QFRValue global;
    global.pObj = g_pGlobal;
    global.kind = VALUE_OBJECT;
    Call(S(), S(), f_variable_struct_remove, global, "roadside_sprite");
    EXPECT_EQ(g_recordsMade, 0);
    const std::vector<Placed> placed = Sprites();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].off, 0.5);
    EXPECT_EQ(placed[1].off, -0.5);
}

// A sprite's medium by what names it: a reference names its asset and type together,
// while a number compares with a reference's index, as == compares them.
TEST_F(TrackBuild, ASpritesMediumComesFromItsReference)
{
    struct Case {
        const char* what;
        QFRValue spr;
        double medium;                            // 0 land, 1 water, 2 either
    };
    const Case cases[] = {
        {"a land sprite", AssetRef(kAssetSprite, 24), 0},
        {"the first water sprite", AssetRef(kAssetSprite, 84), 1},
        {"the last water sprite", AssetRef(kAssetSprite, 86), 1},
        {"the first either sprite", AssetRef(kAssetSprite, 83), 2},
        {"the last either sprite", AssetRef(kAssetSprite, 63), 2},
        {"a sound with a water sprite's index", AssetRef(kAssetSound, 84), 0},
        {"an object with an either sprite's index", AssetRef(kAssetObject, 83), 0},
        {"a water sprite's index as a number", QFRValue(84), 1},
        {"an either sprite's index as an int32", QFRValue(35, false, false), 2},
        {"a land index as a number", QFRValue(24), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Num(Script(tws_Script_road_sprite_medium, c.spr)), c.medium);
    }
}

TEST_F(TrackBuild, APositionFindsTheSegmentUnderIt)
{
    Script(tws_Script_road_reset);
    Script(tws_Script_road_add_road, 0, 10, 0, 0, 0);
    const struct {
        double z;
        int seg;
    } cases[] = {{-5, 0}, {0, 0}, {199.9, 0}, {200, 1}, {399.9, 1}, {1999, 9}, {1e9, 9}};
    for (const auto& c : cases) {
        const QFRValue seg = Script(tws_Script_road_find_segment, c.z);
        EXPECT_EQ(Num(Member(seg, v_index)), c.seg) << c.z;
        EXPECT_EQ(seg.pObj, Seg(c.seg).pObj) << "the stored segment itself, at " << c.z;
    }
}

TEST_F(TrackBuild, TheTunnelDipEasesDownAndBackUp)
{
    const struct {
        double k, dip;
    } cases[] = {{-5, 0},     {0, 0},     {5, -1300}, {10, -2600}, {15, -2600},
                 {20, -2600}, {25, -1300}, {30, 0},   {40, 0},     {2.5, -1300 * (1 - std::cos(M_PI / 4))}};
    for (const auto& c : cases)
        EXPECT_NEAR(Num(Script(tws_Script_track_tunnel_dip, c.k, 0, 10, 20, 30)), c.dip, 1e-9) << c.k;
    // Flat at its breakpoints: a small step away changes it by a second-order amount.
    for (double k : {0.0, 10.0, 20.0, 30.0}) {
        const double at = Num(Script(tws_Script_track_tunnel_dip, k, 0, 10, 20, 30));
        const double near = Num(Script(tws_Script_track_tunnel_dip, k + 0.001, 0, 10, 20, 30));
        EXPECT_NEAR(at, near, 1e-3) << k;
    }
}

// ---------------------------------------------------------------- whole stages

TEST_F(TrackBuild, AStageFollowsItsProfileFromStartToRunOut)
{
    ASSERT_EQ(ProfileTable().stages.size(), 4u);
    for (const Stage& stage : ProfileTable().stages) {
        SCOPED_TRACE(stage.feature);
        const QFRValue st = BuildWithProfile(stage.cup, 0, stage);
        EXPECT_EQ(Member(st, v_feature), Str(stage.feature.c_str()));
        ASSERT_EQ(SegCount(), stage.segments);
        EXPECT_EQ(SegCount(), 4145);
        EXPECT_EQ(Num(Global(v_fork_start)), 3665);
        EXPECT_EQ(Num(Global(v_goal_seg)), 3885);
        EXPECT_EQ(Num(Global(v_build_goal)), 3885);
        EXPECT_EQ(Num(Global(v_build_water)), 0);
        const QFRValue cp = Global(v_cp_segs);
        ASSERT_EQ(Length(cp), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Num(Index(cp, i)), stage.checkpoints[i]) << i;
        EXPECT_EQ(Num(Member(Seg(90), v_curve)), stage.curves.front());
        EXPECT_EQ(Num(Member(Seg(3664), v_curve)), stage.curves.back());
        for (const auto& [i, expected] : stage.samples) {
            const QFRValue seg = Seg(i);
            EXPECT_NEAR(Num(Member(seg, v_curve)), expected[0], 1e-9) << i;
            EXPECT_NEAR(Num(Member(Member(seg, v_p1), v_wy)), expected[1], 1e-6) << i;
            EXPECT_NEAR(Num(Member(Member(seg, v_p2), v_wy)), expected[2], 1e-6) << i;
        }
        // Straight from the fork on, and level where no tunnel dips (up to 3820 on "oeresund").
        for (int i = 3665; i < 4145; ++i) {
            ASSERT_EQ(Num(Member(Seg(i), v_curve)), 0) << i;
            if (stage.feature != "oeresund" || i >= 3820) {
                ASSERT_EQ(Num(Member(Member(Seg(i), v_p2), v_wy)), Num(Member(Member(Seg(4144), v_p2), v_wy))) << i;
            }
        }
        EXPECT_NEAR(Num(Member(Member(Seg(4144), v_p2), v_wy)), stage.samples.at(4144)[2], 1e-6);
    }
}

// Counts the calls of lerp, each passed on to the built-in.
class CountLerps : public BuiltinHooks<CountLerps> {
public:
    static constexpr std::array<const char*, 1> kNames = {"lerp"};
    int calls = 0;

private:
    friend class BuiltinHooks<CountLerps>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int, RValue*) { ++calls; }
};

// The profile's points are read as plain reals where they are; points of another
// numeric kind take the values' way and lay the same road.
TEST_F(TrackBuild, AProfileOfWholeNumbersOfAnyKindLaysTheSameRoad)
{
    const std::vector<double> curves = {0, 2, -3, 1, 0}, slopes = {0, 1, -2, 0, 1};
    const auto road = [&](const std::function<QFRValue(double)>& box) {
        QFRValue c = Array(S(), S()), s = Array(S(), S());
        for (size_t i = 0; i < curves.size(); ++i) {
            SetIndex(c, int(i), box(curves[i]));
            SetIndex(s, int(i), box(slopes[i]));
        }
        Script(tws_Script_track_use_cup, kCupUsa);
        QFRValue& shapes = Global(v_stage_shapes);
        const QFRValue own = Index(shapes, 0);
        SetIndex(shapes, 0, Shape(c, s));
        Script(tws_Script_track_build, 0);
        SetIndex(Global(v_stage_shapes), 0, own);
        std::vector<double> out;
        for (int i = 0; i < SegCount(); ++i) {
            out.push_back(Num(Member(Seg(i), v_curve)));
            out.push_back(Num(Member(Member(Seg(i), v_p2), v_wy)));
        }
        return out;
    };
    const std::vector<double> asReals = road([](double x) { return QFRValue(x); });
    ASSERT_EQ(asReals.size(), 2u * 4145);
    EXPECT_NE(asReals[2 * 2000], 0) << "the profile bends the middle";
    const struct {
        const char* kind;
        std::function<QFRValue(double)> box;
    } kinds[] = {{"int64", [](double x) { return QFRValue(static_cast<long long>(x)); }},
                 {"int32", [](double x) { return QFRValue(int(x), true, true); }}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(road(k.box), asReals);
    }
    // A replaced lerp is called for the bend and the slope of every profiled segment,
    // as the script calls it, and lays the same road.
    CountLerps lerps;
    EXPECT_EQ(road([](double x) { return QFRValue(x); }), asReals);
    EXPECT_GE(lerps.calls, 2 * 2000);
}

// Random pieces keep the frame: the level straight, the fork stretch and the run-out,
// with the checkpoints at the sixths of their own goal, the same on every build.
TEST_F(TrackBuild, AStageWithoutAShapeIsLaidOutFromRandomPieces)
{
    for (int stage : {0, 7, 14}) {
        SCOPED_TRACE(stage);
        BuildWithoutShape(kCupUsa, stage);
        const int n = SegCount();
        const int fork = int(Num(Global(v_fork_start))), goal = int(Num(Global(v_goal_seg)));
        EXPECT_GE(fork, 3665);
        EXPECT_LT(fork, 3665 + 600);
        EXPECT_EQ(goal, fork + 220);
        EXPECT_EQ(n, goal + 260);
        EXPECT_EQ(Num(Global(v_build_goal)), goal);
        for (int i = 0; i < 90; ++i) {
            ASSERT_EQ(Num(Member(Seg(i), v_curve)), 0) << i;
            ASSERT_EQ(Num(Member(Member(Seg(i), v_p2), v_wy)), 0) << i;
        }
        const double level = Num(Member(Member(Seg(fork - 1), v_p2), v_wy));
        for (int i = fork; i < n; ++i) {
            ASSERT_EQ(Num(Member(Seg(i), v_curve)), 0) << i;
            ASSERT_NEAR(Num(Member(Member(Seg(i), v_p2), v_wy)), level, 1e-9) << i;
        }
        bool bends = false;
        for (int i = 90; i < fork; ++i) bends |= Num(Member(Seg(i), v_curve)) != 0;
        EXPECT_TRUE(bends);
        const QFRValue cp = Global(v_cp_segs);
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(Num(Index(cp, i - 1)), std::nearbyint(goal * i / 6.0)) << i;
        const std::string first = SpriteDump();
        std::vector<double> heights;
        for (int i = 0; i < n; ++i) heights.push_back(Num(Member(Member(Seg(i), v_p2), v_wy)));
        BuildWithoutShape(kCupUsa, stage);
        ASSERT_EQ(SegCount(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(Num(Member(Member(Seg(i), v_p2), v_wy)), heights[i]) << i;
        EXPECT_EQ(SpriteDump(), first);
    }
}

// A shape of fewer than two points has no interval to stretch over the middle: the
// stage is laid out from random pieces, as one without a shape, instead of reading
// before the start of its profile.
TEST_F(TrackBuild, AShapeWithoutTwoPointsIsLaidOutFromRandomPieces)
{
    for (int points : {0, 1}) {
        SCOPED_TRACE(points);
        QFRValue c = Array(S(), S()), s = Array(S(), S());
        for (int i = 0; i < points; ++i) {
            SetIndex(c, i, QFRValue(1.5));
            SetIndex(s, i, QFRValue(0.0));
        }
        Script(tws_Script_track_use_cup, kCupUsa);
        QFRValue& shapes = Global(v_stage_shapes);
        const QFRValue own = Index(shapes, 3);
        SetIndex(shapes, 3, Shape(c, s));
        Script(tws_Script_track_build, 3);
        SetIndex(Global(v_stage_shapes), 3, own);
        const int fork = int(Num(Global(v_fork_start))), goal = int(Num(Global(v_goal_seg)));
        EXPECT_GE(fork, 3665);
        EXPECT_LT(fork, 3665 + 600);
        EXPECT_EQ(goal, fork + 220);
        EXPECT_EQ(SegCount(), goal + 260);
    }
}

TEST_F(TrackBuild, BuildingAStageTwiceGivesTheSameRoad)
{
    for (const Stage& stage : ProfileTable().stages) {
        SCOPED_TRACE(stage.feature);
        BuildWithProfile(stage.cup, 0, stage);
        const std::string first = SpriteDump();
        std::vector<double> heights;
        for (int i = 0; i < SegCount(); ++i) heights.push_back(Num(Member(Member(Seg(i), v_p2), v_wy)));
        // Draws in between change nothing: the build seeds from the stage alone.
        Call(S(), S(), f_random, 1);
        BuildWithProfile(stage.cup, 0, stage);
        EXPECT_EQ(SpriteDump(), first);
        for (int i = 0; i < SegCount(); ++i) ASSERT_EQ(Num(Member(Member(Seg(i), v_p2), v_wy)), heights[i]) << i;

        const std::string golden = std::string(TW_TEST_DATA) + "/game/track_sprites_" + stage.feature + ".txt";
        if (std::getenv("TW_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << first;
        std::ifstream in(golden, std::ios::binary);
        std::stringstream committed;
        committed << in.rdbuf();
        EXPECT_TRUE(committed.str() == first) << golden << " differs";
    }
}

TEST_F(TrackBuild, MarkersHangOverStartCheckpointsAndGoal)
{
    for (const Stage& stage : ProfileTable().stages) {
        SCOPED_TRACE(stage.feature);
        BuildWithProfile(stage.cup, 0, stage);
        const std::vector<Placed> banners = Sprites(53);
        ASSERT_EQ(banners.size(), 2u);
        EXPECT_EQ(banners[0].seg, 14);
        EXPECT_EQ(banners[0].frm, 0);
        EXPECT_EQ(banners[0].scl, 1.3);
        EXPECT_EQ(banners[1].seg, 3885);
        EXPECT_EQ(banners[1].frm, 1);
        const std::vector<Placed> checkpoints = Sprites(33);
        ASSERT_EQ(checkpoints.size(), 5u) << "one banner each, also inside a tunnel";
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(checkpoints[i].seg, stage.checkpoints[i]);
            EXPECT_EQ(checkpoints[i].off, 0);
            EXPECT_EQ(checkpoints[i].scl, 1.4);
        }
        const struct {
            int after;
            double apron;
        } aprons[] = {{-1, 0}, {0, 1}, {12, 2.2}, {24, 3.4}, {190, 3.4}, {200, 2.8}, {230, 1}, {231, 0}};
        for (const auto& a : aprons) EXPECT_NEAR(Num(Member(Seg(3885 + a.after), v_apron)), a.apron, 1e-12) << a.after;
        const std::vector<Placed> row = Sprites(63);
        int onRow = 0;
        for (const Placed& p : row)
            if (p.seg >= 3885 + 16 && (p.seg - 3885 - 16) % 26 == 0 && p.off == -1.4) ++onRow;
        EXPECT_EQ(onRow, 9);
        const struct {
            int after, sprite, frame;
            double off;
        } goalArea[] = {{105, 38, 0, 2.35}, {82, 135, 1, 2.05}, {92, 135, 4, 2.65}, {116, 135, 3, 2.1}, {126, 136, 0, 2.85}};
        for (const auto& g : goalArea) {
            const QFRValue sprites = Member(Seg(3885 + g.after), v_sprites);
            bool found = false;
            for (int k = 0; k < int(Length(sprites)); ++k) {
                const QFRValue r = Index(sprites, k);
                found |= SpriteOf(Member(r, v_spr)) == g.sprite && Num(Member(r, v_frm)) == g.frame &&
                         Num(Member(r, v_off)) == g.off;
            }
            EXPECT_TRUE(found) << g.after;
        }
    }
}

// The cup sprite, the signs and the animated props of the first USA stage (water on the
// left: the land side is the right).
TEST_F(TrackBuild, TheRoadsideCarriesCupSpritesPropsAndSigns)
{
    BuildWithProfile(kCupUsa, 0, FirstStageOf(kCupUsa));
    std::vector<int> cupSegs, signSegs, propSegs;
    for (const Placed& p : Sprites(21))
        if (p.off == 1.9) cupSegs.push_back(p.seg);
    for (const Placed& p : Sprites(82)) {
        EXPECT_EQ(p.frm, 4);
        EXPECT_EQ(p.off, 1.4);
        signSegs.push_back(p.seg);
    }
    for (const Placed& p : Sprites(52)) {
        EXPECT_GE(p.off, 1.95);
        EXPECT_LT(p.off, 2.35);
        propSegs.push_back(p.seg);
    }
    std::vector<int> expectCup, expectSign, expectProp;
    for (int i = 40; i <= 3780; i += 110) expectCup.push_back(i);
    for (int i = 33; i < 3885 - 16; i += 121) expectSign.push_back(i);
    for (int i = 40; i < 3885 - 16; i += 176) expectProp.push_back(i);
    EXPECT_EQ(cupSegs, expectCup);
    EXPECT_EQ(signSegs, expectSign);
    EXPECT_EQ(propSegs, expectProp);
    // Nothing from the roadside pass on the first 24 segments but the start banner.
    for (const Placed& p : Sprites()) EXPECT_TRUE(p.seg >= 24 || (p.seg == 14 && p.sprite == 53)) << p.seg;
}

// Every stage of the four cups, built once, against the committed FNV-1a digest of its
// sprite dump (track_sprite_digests.txt).
TEST_F(TrackBuild, EveryStageIsDressedAsCommitted)
{
    std::string table;
    char line[96];
    for (int cup = 0; cup < 4; ++cup) {
        for (int stage = 0; stage < 15; ++stage) {
            SCOPED_TRACE(testing::Message() << "cup " << cup << " stage " << stage);
            Script(tws_Script_track_use_cup, cup);
            const QFRValue st = Script(tws_Script_track_build, stage);
            ASSERT_EQ(SegCount(), 4145);
            ASSERT_EQ(Num(Global(v_goal_seg)), 3885);
            uint64_t digest = 1469598103934665603ull;
            for (unsigned char c : SpriteDump()) digest = (digest ^ c) * 1099511628211ull;
            const QFRValue feature = Member(st, v_feature);
            QFRValue text = feature;
            std::snprintf(line, sizeof line, "%d %d %s %016llx\n", cup, stage, QFGetString(&text, 0),
                          static_cast<unsigned long long>(digest));
            table += line;
        }
    }
    const std::string golden = std::string(TW_TEST_DATA) + "/game/track_sprite_digests.txt";
    if (std::getenv("TW_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << table;
    std::ifstream in(golden, std::ios::binary);
    std::stringstream committed;
    committed << in.rdbuf();
    EXPECT_EQ(committed.str(), table);
}

struct LandmarkCase {
    const char* what;
    int cup, stage, sprite;
    std::vector<int> segs;                        // the first segments with that sprite
    int count;                                    // all of them
    std::vector<double> frames, offs;             // of the first segments, where given
};

TEST_F(TrackBuild, LandmarksRepeatAlongTheRoad)
{
    auto every = [](int from, int to, int step) {
        std::vector<int> v;
        for (int i = from; i <= to; i += step) v.push_back(i);
        return v;
    };
    const LandmarkCase cases[] = {
        {"ocean, sprite 84", kCupUsa, 2, 84, every(40, 3860, 20), 192, {}, {}},
        {"ocean, sprite 86", kCupUsa, 2, 86, every(120, 3840, 120), 32, {}, {}},
        {"beach, sprite 84 from 52", kCupUsa, 0, 84, {52, 78, 104}, 147, {}, {}},
        {"beach, sprite 65", kCupUsa, 0, 65, every(150, 3750, 150), 25, {}, {}},
        {"harbor, sprite 36", kCupUsa, 9, 36, {52, 92, 132}, 96, {}, {}},
        {"bergen, sprite 25", kCupNordics, 11, 25, {30, 36, 42, 48, 54, 240}, -1, {2, 0, 1, 2, 0, 1}, {}},
        {"glockner, sprite 130", kCupEurope, 4, 130, {32, 36, 40, 44, 48, 52, 56, 60}, -1, {}, {1.22, 1.22, 1.22, 1.22, 1.22, 1.22, 1.22, -1.22}},
        {"malmoe, sprite 59", kCupNordics, 2, 59, {110, 220}, -1, {3, 3}, {}},
        {"amsterdam, sprite 60", kCupEurope, 0, 60, {34, 48, 62}, -1, {1, 0, 2}, {}},
    };
    for (const LandmarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QFRValue st = BuildWithProfile(c.cup, c.stage, FirstStageOf(c.cup));
        LandmarksOnly(st);
        const std::vector<Placed> all = Sprites();
        ASSERT_FALSE(all.empty());
        if (c.what == std::string("beach, sprite 84 from 52")) {
            EXPECT_EQ(all.front().seg, 52);
        }
        const std::vector<Placed> placed = Sprites(c.sprite);
        if (c.count >= 0) {
            EXPECT_EQ(int(placed.size()), c.count);
        }
        ASSERT_GE(placed.size(), c.segs.size());
        for (size_t k = 0; k < c.segs.size(); ++k) {
            EXPECT_EQ(placed[k].seg, c.segs[k]) << k;
            if (!c.frames.empty()) {
                EXPECT_EQ(placed[k].frm, c.frames[k]) << k;
            }
            if (!c.offs.empty()) {
                EXPECT_EQ(placed[k].off, c.offs[k]) << k;
            }
        }
        if (c.sprite == 25) {
            for (const Placed& p : placed) EXPECT_FALSE(p.seg >= 60 && p.seg < 240) << p.seg;
        }
        // Sprite 130 changes sides every 60 segments.
        if (c.sprite == 130) {
            for (const Placed& p : placed) EXPECT_EQ(p.off, (p.seg / 60) % 2 == 0 ? 1.22 : -1.22) << p.seg;
        }
    }
}

// The roadside, landmark and prop passes count along the road in plain numbers while
// their bounds are reals; a goal of another numeric kind takes them the value's way,
// and the scenery is the same, draw for draw.
TEST_F(TrackBuild, TheSceneryIsTheSameWhateverKindOfNumberTheGoalIs)
{
    const QFRValue st = BuildWithProfile(kCupUsa, 0, FirstStageOf(kCupUsa));
    const int goal = int(Num(Global(v_goal_seg)));
    const auto dress = [&](const QFRValue& at) {
        for (int i = 0; i < SegCount(); ++i) SetMember(Seg(i), v_sprites, Array(S(), S()));
        SetGlobal(v_build_water, Member(st, v_water));
        Call(S(), S(), f_random_set_seed, 4711);
        GameFixture::Script(tws_Script_track_decorate, st, at);
        SetGlobal(v_build_water, 0);
        return SpriteDump();
    };
    const std::string asReal = dress(QFRValue(double(goal)));
    ASSERT_NE(asReal.find("\n"), std::string::npos);
    const struct {
        const char* kind;
        QFRValue goal;
    } kinds[] = {{"int64", QFRValue(static_cast<long long>(goal))}, {"int32", QFRValue(goal, true, true)}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(dress(k.goal), asReal);
    }
}

// A shaped stage draws no random number before its scenery: the scenery is what the
// stage's own seed gives when it is set just before the dressing (4711 for the first
// stage, 6629 for the last, in any cup); the markers after it draw none.
TEST_F(TrackBuild, AShapedStagesSceneryComesFromItsSeedAlone)
{
    const struct {
        int cup, stage;
        double seed;
    } cases[] = {{kCupUsa, 0, 4711}, {kCupUsa, 14, 6629}, {kCupNordics, 14, 6629}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cup) + " " + std::to_string(c.stage));
        const QFRValue st = BuildWithProfile(c.cup, c.stage, FirstStageOf(kCupUsa));
        const std::string built = SpriteDump();
        ASSERT_NE(built.find("\n"), std::string::npos);
        for (int i = 0; i < SegCount(); ++i) SetMember(Seg(i), v_sprites, Array(S(), S()));
        SetGlobal(v_build_water, Member(st, v_water));
        Call(S(), S(), f_random_set_seed, c.seed);
        GameFixture::Script(tws_Script_track_decorate, st, Global(v_goal_seg));
        GameFixture::Script(tws_Script_track_place_markers, st, Global(v_fork_start), Global(v_goal_seg));
        SetGlobal(v_build_water, 0);
        EXPECT_TRUE(SpriteDump() == built) << "the scenery differs from the build's";
    }
}

// The one tunnel: its stretch cleared of scenery, its segments marked, and the road
// dipping under its profile only there (heights against the table's dip).
TEST_F(TrackBuild, TheOeresundStageEndsInATunnel)
{
    const Stage& stage = FirstStageOf(kCupNordics);
    const QFRValue st = BuildWithProfile(kCupNordics, 0, stage);
    // From 12 segments before the tunnel the stretch is cleared, but only the tunnel's
    // own segments refuse the hidden extras placed afterwards from the clock.
    for (int i = 2652; i < 3830; ++i) {
        const QFRValue sprites = Member(Seg(i), v_sprites);
        int n = 0;
        for (int k = 0; k < int(Length(sprites)); ++k) {
            if (i >= 2664 || Num(Member(Index(sprites, k), v_egg)) < 0) ++n;
        }
        if (i == 3238) {
            EXPECT_EQ(n, 1) << "the checkpoint banner";
        }
        else ASSERT_EQ(n, 0) << i;
    }
    for (int i = 2600; i < 3900; ++i) {
        const int expected = i == 2664 ? 2 : (i > 2664 && i < 3830) ? 1 : 0;
        ASSERT_EQ(Num(Member(Seg(i), v_tunnel)), expected) << i;
    }
    LandmarksOnly(st);
    int last = 0;
    for (const Placed& p : Sprites()) last = p.seg;
    EXPECT_LE(last, 2651);
    EXPECT_GT(last, 2600);
}

}  // namespace
