// The seasonal dates, the track's hidden extras and the sky events of the booted game,
// with the calendar fixed through the runner's clock: the date windows (and the holiday
// cheat over them), the extras placed on real track builds by their rules, and the sky
// event's timeline as properties over many random seeds.
#include <cmath>
#include <set>
#include <string>

#include "persist_fixture.h"
#include "platform/shell.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

// Checks date-dependent behaviour by fixing the day, seeding the random numbers and then stepping
// the game's scripts by hand. Sky events pass through the global sky record: reset draws a wait,
// update runs it down and starts, moves and ends the event, and draw is where the event is booked
// as seen. The hidden extras are read back from the sprites of the built road, where the egg field
// tells them from ordinary scenery. As positions and waits are random, most checks give ranges and
// repeat over seeds or builds.
GameFunc f_random_set_seed{"random_set_seed"}, f_random{"random"}, f_array_length{"array_length"},
    f_room_goto{"room_goto"}, f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_free{"surface_free"}, f_instanceof{"instanceof"},
    f_struct_get_names{"variable_struct_get_names"};

GameVar v_sky{"sky"}, v_kind{"kind"}, v_t{"t"}, v_dur{"dur"}, v_delay{"delay"}, v_x{"x"}, v_y{"y"}, v_vx{"vx"},
    v_next{"next"}, v_bursts{"bursts"}, v_sc{"sc"}, v_col{"col"}, v_theme{"theme"}, v_water{"water"},
    v_feature{"feature"}, v_segs{"segs"}, v_sprites{"sprites"}, v_spr{"spr"}, v_frm{"frm"}, v_off{"off"},
    v_egg{"egg"}, v_goal_seg{"goal_seg"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"},
    v_eggs_seen{"eggs_seen"};

// The length of one step in seconds. Counted steps times this give the times measured below.
constexpr double kDt = 1.0 / 60;

class Easter : public PersistFixture {
protected:
    // A stand-alone stage record with just the theme, the feature and the water side. The scripts
    // called with it here decide by these fields, so no track has to be built.
    static QFRValue Stage(const char* theme, const char* feature, int water)
    {
        QFRValue st = NewEmptyStruct(Self(), Self());
        SetMember(st, v_theme, Str(theme));
        SetMember(st, v_feature, Str(feature));
        SetMember(st, v_water, water);
        return st;
    }
    // Looks the global up afresh on each call, so a value read after a reset comes from the
    // current record.
    static double Sky(const GameVar& field) { return Num(Member(Global(v_sky), field)); }
    static double Length(const QFRValue& array) { return Num(Call(Self(), Self(), f_array_length, array)); }
    // The same seed gives the same draws, so a failing pass can be repeated from the number in its
    // trace.
    static void Seed(int seed) { Call(Self(), Self(), f_random_set_seed, seed); }

    // One sprite of the road with the segment it stands on. A negative egg marks ordinary scenery,
    // 0 to 3 the extras beside water and 4 the Christmas sprites in snow.
    struct Sprite {
        int seg, spr;
        double frm, off, egg;
    };
    // Walks all segments of the current road and lists their sprites in road order. It copies
    // plain numbers, so the result stays valid when the next build replaces the road.
    static std::vector<Sprite> RoadSprites()
    {
        std::vector<Sprite> out;
        const QFRValue segs = Global(v_segs);
        const int n = int(Length(segs));
        for (int i = 0; i < n; ++i) {
            const QFRValue sprites = Member(Index(segs, i), v_sprites);
            for (int k = 0; k < int(Length(sprites)); ++k) {
                const QFRValue r = Index(sprites, k);
                const QFRValue spr = Member(r, v_spr);
                // The sprite is stored as an asset reference. Its low 24 bits are the sprite's
                // number, and the mask drops the bits above so that it compares with plain numbers
                // such as 41.
                out.push_back({i, int(uint32_t(spr.v64) & 0xFFFFFF), Num(Member(r, v_frm)), Num(Member(r, v_off)),
                               Num(Member(r, v_egg))});
            }
        }
        return out;
    }
    // The first stage of the cups whose record passes the test, as (cup, stage).
    template <class Test>
    static std::pair<int, int> FindStage(Test test)
    {
        // The search changes the game's chosen cup and leaves it on the last one tried, so a
        // caller selects the cup it wants again before building. With no match the result is (-1,
        // -1).
        for (int cup = 0; cup < 4; ++cup) {
            Script(tws_Script_track_use_cup, cup);
            for (int s = 0; s < 15; ++s)
                if (test(Script(tws_Script_stage_get, s))) return {cup, s};
        }
        return {-1, -1};
    }
};

TEST_F(Easter, TheDateWindowsAndTheHolidayCheat)
{
    NoFile();
    struct Case {
        int year, month, day;
        bool xmas, newyear;
    };
    // Days on both sides of each edge: Christmas time runs from 5 to 27 December inclusive, and
    // the New Year window is 31 December alone, with 1 January already outside.
    const Case cases[] = {
        {2026, 12, 4, false, false}, {2026, 12, 5, true, false},  {2026, 12, 10, true, false},
        {2026, 12, 27, true, false}, {2026, 12, 28, false, false}, {2026, 12, 30, false, false},
        {2026, 12, 31, false, true}, {2027, 1, 1, false, false},   {2026, 7, 5, false, false},
    };
    for (int cheat = 0; cheat < 3; ++cheat) {
        // 0: no cheat; 1: the holiday cheat found but off; 2: found and on.
        SetIndex(Global(v_cheat_found), 4, cheat > 0);
        // Row 4 is the holiday cheat. Found without being on must behave as if there were no
        // cheat.
        SetIndex(Global(v_cheat_on), 4, cheat > 1);
        for (const Case& c : cases) {
            FixDay(c.year, c.month, c.day);
            // With the cheat on, both windows are open at the same time and on any date of the
            // table, even 5 July.
            EXPECT_EQ(bool(Script(tws_Script_xmas_time)), c.xmas || cheat == 2) << c.month << "/" << c.day << " " << cheat;
            EXPECT_EQ(bool(Script(tws_Script_newyear_time)), c.newyear || cheat == 2) << c.month << "/" << c.day;
        }
    }
}

TEST_F(Easter, TheSkyEventAStageAllows)
{
    NoFile();
    struct Case {
        int day;
        const char *theme, *feature;
        int kind;
    };
    // Kind 1 is the crossing and needs snow in Christmas time; neon makes no difference to it.
    // Kind 2 is the fireworks and needs neon on 31 December, whatever the theme. Kind 0 means no
    // event, as for a city on the 10th or any stage listed for the 4th.
    for (const Case& c : {Case{10, "snow", "", 1}, Case{10, "snow", "neon", 1}, Case{10, "city", "neon", 0},
                          Case{31, "snow", "neon", 2}, Case{31, "city", "neon", 2}, Case{31, "city", "", 0},
                          Case{4, "snow", "neon", 0}}) {
        FixDay(2026, 12, c.day);
        EXPECT_EQ(Num(Script(tws_Script_sky_event_possible, Stage(c.theme, c.feature, 0))), c.kind)
            << c.day << " " << c.theme << " " << c.feature;
    }
}

TEST_F(Easter, CrossingsWaitFiveToNineteenSecondsAndTakeSevenAndAHalf)
{
    FixDay(2026, 12, 10);
    const QFRValue snow = Stage("snow", "", 0);
    std::set<double> directions;
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Seed(seed);
        Script(tws_Script_sky_event_reset);
        const double delay = Sky(v_delay);
        EXPECT_GE(delay, 5);
        EXPECT_LT(delay, 19);
        int steps = 0;
        // 2000 steps are about 33 seconds, well past the longest wait of 19, so the limit only
        // ends a loop whose event never starts.
        while (Sky(v_kind) == 0 && steps < 2000) {
            Script(tws_Script_sky_event_update, kDt, snow);
            ++steps;
        }
        ASSERT_EQ(Sky(v_kind), 1);
        // The event starts in the step that uses up the wait, so the measured time may differ from
        // the delay by up to one step.
        EXPECT_NEAR(steps * kDt, delay, kDt + 1e-9);
        // Read straight after the starting step, which sets the position but does not move it yet:
        // x is still exactly -80 or 400.
        const double x0 = Sky(v_x), vx = Sky(v_vx);
        // At 64 a second for 7.5 seconds a crossing covers 480, the distance from -80 to 400, so
        // it enters beyond one edge of the picture and ends beyond the other.
        EXPECT_TRUE((x0 == -80 && vx == 64) || (x0 == 400 && vx == -64)) << x0 << " " << vx;
        directions.insert(vx);
        EXPECT_GE(Sky(v_y), 16);
        EXPECT_LT(Sky(v_y), 46);
        int running = 0;
        while (Sky(v_kind) == 1 && running < 2000) {
            Script(tws_Script_sky_event_update, kDt, snow);
            ++running;
        }
        EXPECT_NEAR(running * kDt, 7.5, kDt + 1e-9);
        // The ending step moves it too, so the path matches the full number of running steps.
        EXPECT_NEAR(Sky(v_x), x0 + vx * running * kDt, 1e-6);
        // The wait between two events, 12 to 38 seconds, is longer than the first one after a
        // reset.
        EXPECT_GE(Sky(v_delay), 12);
        EXPECT_LT(Sky(v_delay), 38);
    }
    EXPECT_EQ(directions.size(), 2u) << "both directions over forty seeds";

    // A closing date window ends a running event at once and keeps the wait.
    Script(tws_Script_sky_event_start, 1);
    FixDay(2026, 12, 28);
    Script(tws_Script_sky_event_update, kDt, snow);
    EXPECT_EQ(Sky(v_kind), 0);
    // A fresh wait of at least 5 seconds. The 100 updates below would take about 1.7 seconds off
    // it if it ran.
    Script(tws_Script_sky_event_reset);
    const double delay = Sky(v_delay);
    for (int i = 0; i < 100; ++i) Script(tws_Script_sky_event_update, kDt, snow);
    EXPECT_EQ(Sky(v_kind), 0);
    EXPECT_EQ(Sky(v_delay), delay) << "no wait runs down on a day without events";
}

// The global sky is a sky_event_state and each burst a sky_burst, from their
// constructors, with their fields and no other.
TEST_F(Easter, TheSkyAndItsBurstsAreRecordsOfTheirConstructors)
{
    auto names = [](const QFRValue& record) {
        std::set<std::string> out;
        const QFRValue list = Call(Self(), Self(), f_struct_get_names, record);
        for (int i = 0; i < int(Length(list)); ++i) out.insert(Text(Index(list, i)));
        return out;
    };
    // The fireworks need this date: on another day the update below would end the event instead of
    // launching a burst.
    FixDay(2026, 12, 31);
    Seed(3);
    Script(tws_Script_sky_event_reset);
    const QFRValue sky = Global(v_sky);
    EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, sky)), "sky_event_state");
    EXPECT_EQ(names(sky), (std::set<std::string>{"kind", "t", "dur", "delay", "x", "y", "vx", "next", "bursts"}));
    EXPECT_EQ(Sky(v_kind), 0);
    EXPECT_GE(Sky(v_delay), 5);
    EXPECT_LT(Sky(v_delay), 19);
    EXPECT_EQ(Length(Member(sky, v_bursts)), 0);

    // The first burst is launched by the first update after the start, so one step is enough to
    // have a record to look at.
    Script(tws_Script_sky_event_start, 2);
    Script(tws_Script_sky_event_update, kDt, Stage("city", "neon", 0));
    const QFRValue bursts = Member(Global(v_sky), v_bursts);
    ASSERT_EQ(Length(bursts), 1);
    const QFRValue burst = Index(bursts, 0);
    EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, burst)), "sky_burst");
    EXPECT_EQ(names(burst), (std::set<std::string>{"x", "y", "t", "sc", "col"}));

    // The literals' own constructors make the same records.
    const LiteralConstructor skyBurst{tws_Script_sky_burst}, skyEventState{tws_Script_sky_event_state};
    // The arguments are x, y, sc and col. The age t is not among them and begins at 0.
    const QFRValue made = New(Self(), Self(), skyBurst, 1, 2, 0.75, 255);
    EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, made)), "sky_burst");
    EXPECT_EQ(Num(Member(made, v_t)), 0);
    EXPECT_EQ(Num(Member(made, v_col)), 255);
    EXPECT_EQ(Num(Member(New(Self(), Self(), skyEventState, 7), v_delay)), 7);
}

TEST_F(Easter, FireworksLaunchOnlyInTheFirstSixSecondsAndBurnOneSecond)
{
    FixDay(2026, 12, 31);
    const QFRValue neon = Stage("city", "neon", 0);
    // The five colours a burst may have, held as doubles because Num returns a double.
    const std::set<double> colours = {7895295, 16763000, 7922431, 16747710, 11206540};
    for (int seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        Seed(seed);
        Script(tws_Script_sky_event_reset);
        // Starts the show at once; the reset before it clears what the previous seed left.
        Script(tws_Script_sky_event_start, 2);
        EXPECT_EQ(Sky(v_dur), 7);
        int steps = 0, launches = 0;
        double lastLaunch = -1;
        while (Sky(v_kind) == 2 && steps < 1000) {
            // The time to the next launch falls from step to step and is drawn anew at a launch,
            // so a rise during the update means that a burst was added.
            const double before = Sky(v_next);
            Script(tws_Script_sky_event_update, kDt, neon);
            ++steps;
            const QFRValue bursts = Member(Global(v_sky), v_bursts);
            // The kind is checked as well, so that the step that ends the show is not taken for a
            // launch.
            if (Sky(v_kind) == 2 && Sky(v_next) > before) {
                ++launches;
                lastLaunch = Sky(v_t);
                EXPECT_LT(Sky(v_t), 6) << "no launch in the last second";
                // New bursts are appended, so the last one is the one just launched.
                const QFRValue b = Index(bursts, Length(bursts) - 1);
                EXPECT_DOUBLE_EQ(Num(Member(b, v_t)), kDt) << "a new burst ages in its own step";
                EXPECT_GE(Num(Member(b, v_x)), 20);
                EXPECT_LT(Num(Member(b, v_x)), 300);
                EXPECT_GE(Num(Member(b, v_y)), 12);
                EXPECT_LT(Num(Member(b, v_y)), 74);
                EXPECT_GE(Num(Member(b, v_sc)), 0.55);
                EXPECT_LT(Num(Member(b, v_sc)), 1.15);
                EXPECT_TRUE(colours.count(Num(Member(b, v_col))));
                const double gap = Sky(v_next);
                EXPECT_GE(gap, 0.22);
                EXPECT_LT(gap, 0.62);
            }
            // Gone once older than 1 by the runtime's comparison: sums of 1/60 may sit a hair above.
            for (int i = 0; i < int(Length(bursts)); ++i) EXPECT_LE(Num(Member(Index(bursts, i), v_t)), 1.0 + 1e-9);
        }
        EXPECT_NEAR(steps * kDt, 7, kDt + 1e-9);
        // A gap is below 0.62 seconds, at most 38 steps or 0.633 seconds. Nine such gaps fit into
        // the six seconds, so fewer than nine launches cannot happen.
        EXPECT_GE(launches, 9);
        // Launching goes on until second 6 with no gap above 0.633, so the last launch lies no
        // earlier than about 5.37.
        EXPECT_GT(lastLaunch, 5.3);
    }
}

TEST_F(Easter, ExtrasStandBesideTheDrivenRoadByTheirRules)
{
    NoFile();
    // The cups are searched for suitable stages rather than naming them, so a change to the stage
    // list does not break the test. Both searches move the chosen cup, which is why it is set
    // again before each build.
    const auto [waterCup, waterStage] = FindStage([](const QFRValue& st) { return Num(Member(st, v_water)) != 0; });
    const auto [snowCup, snowStage] = FindStage([](const QFRValue& st) { return Text(Member(st, v_theme)) == "snow"; });
    ASSERT_GE(waterCup, 0) << "no stage beside water";
    ASSERT_GE(snowCup, 0) << "no snow stage";
    struct Kind {
        int sprite;
        double base, range;
    };
    // Indexed by the egg number. The distance from the middle of the road starts at base and stays
    // below base plus range: for egg 0 that is 2.2 up to 4.0.
    const Kind kinds[4] = {{41, 2.2, 1.8}, {141, 3.2, 2.4}, {69, 1.9, 0.25}, {133, 2.8, 2.0}};

    // The day before Christmas time, so that the extras beside water are seen without the snow
    // sprites.
    FixDay(2026, 12, 4);
    Script(tws_Script_track_use_cup, waterCup);
    // The places are drawn at random, so several builds are looked at.
    for (int build = 0; build < 5; ++build) {
        const QFRValue st = Script(tws_Script_track_build, waterStage);
        // Read after the build, which sets the goal segment for the new road.
        const double water = Num(Member(st, v_water)), goal = Num(Global(v_goal_seg));
        int eggs = 0;
        for (const Sprite& s : RoadSprites()) {
            if (s.egg < 0) continue;
            ++eggs;
            ASSERT_GE(s.egg, 0);
            // Fatal, because the number is used as an index into the four kinds on the next line.
            ASSERT_LE(s.egg, 3) << "no Christmas sprites on 4 December";
            const Kind& k = kinds[int(s.egg)];
            EXPECT_EQ(s.spr, k.sprite);
            EXPECT_EQ(s.frm, 0);
            EXPECT_GE(std::fabs(s.off), k.base);
            EXPECT_LT(std::fabs(s.off), k.base + k.range);
            // The sign of water names the side it lies on, and the extras stand on that side: -1
            // asks for negative offsets, 1 for positive ones.
            if (water == -1) {
                EXPECT_LT(s.off, 0);
            }
            if (water == 1) {
                EXPECT_GT(s.off, 0);
            }
            EXPECT_GE(s.seg, 60);
            EXPECT_LE(s.seg, goal - 80) << "extras stand before the goal";
        }
        EXPECT_LE(eggs, 5);
    }

    // Inside Christmas time, so that a snow stage gets its sprites with egg 4. Other extras on the
    // same road are passed over below.
    FixDay(2026, 12, 10);
    Script(tws_Script_track_use_cup, snowCup);
    const QFRValue st = Script(tws_Script_track_build, snowStage);
    const double goal = Num(Global(v_goal_seg));
    int xmas = 0;
    for (const Sprite& s : RoadSprites()) {
        if (s.egg != 4) continue;
        ++xmas;
        // One sprite with three pictures, 0 to 2, placed close to the road at 1.2 to 1.5 on either
        // side.
        EXPECT_EQ(s.spr, 55);
        EXPECT_GE(s.frm, 0);
        EXPECT_LE(s.frm, 2);
        EXPECT_GE(std::fabs(s.off), 1.2);
        EXPECT_LT(std::fabs(s.off), 1.5);
        EXPECT_GE(s.seg, 60);
        EXPECT_LE(s.seg, goal - 80);
    }
    EXPECT_GE(xmas, 1);
    EXPECT_LE(xmas, 16);
}

// Every extra's segment is 60 plus a draw up to the larger of 1 and n - 140: on a road of
// 100 segments 60 or 61, so all of them stand; on one of 61 only those on 60; on one of 60
// or fewer none, every segment drawn lying outside the road.
TEST_F(Easter, OnAShortRoadTheExtrasStandOnSixtyOrSixtyOneOrNowhere)
{
    NoFile();
    FixDay(2026, 12, 10);                         // Christmas time: the snow sprites too
    // Snow and water together, so that both groups of extras are drawn.
    const QFRValue st = Stage("snow", "", 1);
    const struct {
        int segments;
        int last;                                 // the last segment an extra may stand on; -1 none
    } cases[] = {{100, 61}, {61, 60}, {60, -1}, {20, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        for (int seed = 1; seed <= 10; ++seed) {
            Seed(seed);
            // The road is emptied and filled by hand and the extras script is called directly, so
            // the length can be set exactly and no goal or scenery comes into it.
            Script(tws_Script_road_reset);
            for (int i = 0; i < c.segments; ++i) Script(tws_Script_road_add_segment, 0, 0);
            Script(tws_Script_track_easter_eggs, st, c.segments);
            int extras = 0;
            for (const Sprite& s : RoadSprites()) {
                if (s.egg < 0) continue;
                ++extras;
                EXPECT_GE(s.seg, 60);
                // Where last is -1, this fails for any extra at all.
                EXPECT_LE(s.seg, c.last);
            }
            // 2 to 4 water extras and 7 to 16 snow sprites are drawn each time.
            if (c.last == 61) {
                // 9 is the smallest total, 2 extras beside water and 7 in snow. It is asked for on
                // the road of 100 segments alone, since on the one of 61 those drawn for segment
                // 61 drop out.
                EXPECT_GE(extras, 9) << seed;
            }
            if (c.last < 0) {
                EXPECT_EQ(extras, 0) << seed;
            }
        }
    }
}

TEST_F(Easter, TheExtrasLeaveTheTrackAndTheLaterDrawsAsTheyWere)
{
    NoFile();
    FixDay(2026, 12, 10);
    // Any stage that gets extras on this day will do; without them the comparison would show
    // nothing.
    const auto [cup, stage] = FindStage([](const QFRValue& st) {
        return Num(Member(st, v_water)) != 0 || Text(Member(st, v_theme)) == "snow";
    });
    ASSERT_GE(cup, 0);
    Script(tws_Script_track_use_cup, cup);
    std::vector<std::vector<double>> scenery[2];
    double after[2];
    for (int build = 0; build < 2; ++build) {
        Script(tws_Script_track_build, stage);
        // Drawn right after the build, this number shows the state in which the build leaves the
        // random generator. It must be the same both times.
        after[build] = Num(Call(Self(), Self(), f_random, 1000));
        // The extras are left out, and the rest must match in segment, sprite, frame, offset and
        // order.
        for (const Sprite& s : RoadSprites())
            if (s.egg < 0) scenery[build].push_back({double(s.seg), double(s.spr), s.frm, s.off});
    }
    EXPECT_EQ(scenery[0], scenery[1]);
    EXPECT_EQ(after[0], after[1]);
}

// In the race room (its events are not written yet, so it stands still): the sky events
// drawn on the days that allow them book their extras, and the settings file holds them.
class RaceRoom : public Easter {
protected:
    void SetUp() override
    {
        // The base saves and prepares its state while the title room is still current; the room
        // changes after that.
        Easter::SetUp();
        GoTo(kRoomRace);
    }
    void TearDown() override
    {
        // Back to the title room before the base is torn down, because other tests count on
        // running there, such as the one where an extra in that room is not counted.
        GoTo(kRoomTitle);
        Easter::TearDown();
    }
    static void GoTo(int room)
    {
        // The call only requests the change. The room switches while frames are run, so the loop
        // below runs up to 20 of them and stops as soon as the race room or title room asked for
        // is current.
        Call(Self(), Self(), f_room_goto, AssetRef(kAssetRoom, room));
        for (int i = 0; i < 20 && Current_Room != room; ++i) {
            Shell_HandleEvents();
            timerFunc();
        }
        ASSERT_EQ(Current_Room, room);
    }
};

TEST_F(RaceRoom, SkyEventsBookTheirExtrasOnTheirDays)
{
    struct Case {
        int day;
        const char *theme, *feature;
        bool crossing, fireworks;                 // extras 5 and 6 afterwards
    };
    // On the 4th no event is possible, so the waiting loop runs through all its 1200 steps and the
    // picture stays without one.
    for (const Case& c : {Case{4, "snow", "neon", false, false}, Case{10, "snow", "", true, false},
                          Case{31, "city", "neon", false, true}}) {
        SCOPED_TRACE(c.day);
        NoFile();
        FixDay(2026, 12, c.day);
        const QFRValue st = Stage(c.theme, c.feature, 0);
        Script(tws_Script_sky_event_reset);
        // Past the longest wait, and far enough for a crossing to be on screen.
        for (int i = 0; i < 20 * 60 && Sky(v_kind) == 0; ++i) Script(tws_Script_sky_event_update, kDt, st);
        // One more second moves a crossing from -80 to -16, or from 400 to 336, which is inside
        // the range where it is booked.
        for (int i = 0; i < 60; ++i) Script(tws_Script_sky_event_update, kDt, st);
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        // The booking happens in the drawing, not in the update, so the test needs a surface to
        // draw on even though it never looks at the picture.
        Script(tws_Script_sky_event_draw);
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_free, surface);
        EXPECT_EQ(bool(Index(Global(v_eggs_seen), 5)), c.crossing);
        EXPECT_EQ(bool(Index(Global(v_eggs_seen), 6)), c.fireworks);
        const bool written = std::filesystem::exists(Ini());
        // The file appears only if something was booked, and it then lists the other event's extra
        // with 0.
        EXPECT_EQ(written, c.crossing || c.fireworks);
        if (written) {
            EXPECT_EQ(IniValue("eggs", "e5"), c.crossing ? "1.000000" : "0.000000");
            EXPECT_EQ(IniValue("eggs", "e6"), c.fireworks ? "1.000000" : "0.000000");
        }
    }
}

// A crossing is booked while its x lies strictly between -40 and 360, whichever way it flies.
TEST_F(RaceRoom, ACrossingIsBookedOnlyStrictlyInsideItsBounds)
{
    // The values sit directly on and just inside both limits: -40 and 360 do not count, -39.9 and
    // 359.9 do.
    const struct {
        double x, vx;
        bool booked;
    } cases[] = {{-40, 64, false}, {-39.9, 64, true}, {359.9, -64, true}, {360, -64, false}, {160, -64, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        NoFile();
        // Lowered for each case, so a true afterwards comes from this case's drawing.
        SetIndex(Global(v_eggs_seen), 5, false);
        Script(tws_Script_sky_event_start, 1);
        // Overwrites the start position and direction that the start chose. No update runs before
        // the drawing, so x is still exactly the value of the case.
        SetMember(Global(v_sky), v_x, c.x);
        SetMember(Global(v_sky), v_vx, c.vx);
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Script(tws_Script_sky_event_draw);
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_free, surface);
        EXPECT_EQ(bool(Index(Global(v_eggs_seen), 5)), c.booked);
    }
}

TEST_F(RaceRoom, AnExtraIsBookedOnce)
{
    NoFile();
    // The extras are numbered 0 to 6. The neighbours on both sides are ignored and write nothing.
    for (int e : {-1, 7}) Script(tws_Script_award_note_egg, e);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
    Script(tws_Script_award_note_egg, 3);
    EXPECT_EQ(IniValue("eggs", "e3"), "1.000000");
    // With the file removed, a second write for the same extra would show as a new file.
    std::filesystem::remove(Ini());
    Script(tws_Script_award_note_egg, 3);
    EXPECT_FALSE(std::filesystem::exists(Ini())) << "a second sight writes nothing";
}

}  // namespace
