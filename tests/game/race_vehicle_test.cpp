// The vehicle catalogue and its unlocking in the booted game: index limits, the
// records' fields and texts, the open list by completed cups, the guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "game_fixture.h"
#include "race/race.h"

namespace {

// Checks the list of vehicle records in veh_all and the two globals that hold the choice, the
// index vehicle and its record veh. vehicle_get hands out the shared records of the list,
// vehicle_set changes both globals, and vehicle_make builds a separate record. A language change
// replaces the list, and the completed cups in cup_done decide which entries are open. The tests
// write these globals directly, so the fixture puts the cups, the language and the choice back
// after each one.
GameFunc f_variable_struct_exists{"variable_struct_exists"}, f_array_length{"array_length"};

GameVar v_veh_all{"veh_all"}, v_vehicle{"vehicle"}, v_veh{"veh"}, v_cup_done{"cup_done"}, v_name{"name"},
    v_tag{"tag"}, v_desc{"desc"}, v_img{"img"}, v_img_lamp{"img_lamp"}, v_size{"size"}, v_accel{"accel"},
    v_steer{"steer"}, v_top{"top"}, v_spin{"spin"}, v_siren{"siren"}, v_gesture{"gesture"}, v_warp{"warp"},
    v_lock_cup{"lock_cup"}, v_lock_cheat{"lock_cheat"};

// A std::string must not be built from a null pointer, so a value that gives no text becomes a
// marker that shows up readably in a failed comparison.
std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

std::vector<int> List(const QFRValue& array)
{
    std::vector<int> out;
    for (int i = 0; i < int(Call(nullptr, nullptr, f_array_length, array).val); ++i) out.push_back(int(Index(array, i).val));
    return out;
}

class Vehicles : public GameFixture {
protected:
    // Kept in a global of the test's own: a value held here is no root of the collector's.
    void SetUp() override { SetGlobal(v_saved_cup_done, Global(v_cup_done)); }
    // The language comes before the vehicle because applying it rebuilds the list; vehicle_set
    // then takes its record from the final one.
    void TearDown() override
    {
        SetGlobal(v_cup_done, Global(v_saved_cup_done));
        Script(tws_Script_lang_apply, 1);
        Script(tws_Script_vehicle_set, 0);
    }
    static void CupsDone(bool first, bool second)
    {
        // Puts a new array into the global instead of writing into the old one, because the saved
        // global still refers to that one. The last two cups stay open in every case.
        SetGlobal(v_cup_done, Array(Self(), Self(), first, second, false, false));
    }
    // Asks for the field itself, so a record without it can be told from one where it holds false
    // or an empty text.
    static bool Has(const QFRValue& record, const char* field)
    {
        return bool(Call(Self(), Self(), f_variable_struct_exists, record, field));
    }
    static inline GameVar v_saved_cup_done{"race_test_cup_done"};
};

TEST_F(Vehicles, TheSixRecordsHoldTheirFactorsSpritesAndHornActions)
{
    // The order of the rows is the index of the vehicle. A null name stands for the one name that
    // is not looked up in the language texts, and a lockCup of -1 for a record without lock
    // fields.
    struct Row {
        const char *name, *tag, *desc;
        int img, lamp;
        double size, accel, steer, top, spin;
        bool siren, gesture, warp;
        int lockCup;
        const char* lockCheat;
    } rows[] = {
        {"veh_sport", "tag_sport", "veh_sport_d", 28, 27, 0.8, 1, 1, 1, 1, false, false, false, -1, ""},
        {"veh_green", "tag_green", "veh_green_d", 30, 29, 0.8, 1, 1, 1, 1, false, false, false, -1, ""},
        {"veh_police", "tag_police", "veh_police_d", 32, 31, 0.8, 0.94, 0.98, 0.95, 0.96, true, false, false, 1, "harvestmoonly"},
        {"veh_bike", "tag_bike", "veh_bike_d", 19, 18, 0.75, 1.12, 1.22, 0.94, 1.5, false, true, false, -1, ""},
        {nullptr, "tag_dmc", "veh_dmc_d", 40, 39, 0.8, 0.92, 0.86, 1.1, 0.96, false, false, true, 0, "dcooudfcb"},
        {"veh_v12", "tag_v12", "veh_v12_d", 62, 61, 0.8, 1.12, 1.1, 1.09, 1.14, false, false, false, -1, ""},
    };
    // Builds the list again so that its texts are in the language that L answers in below.
    Script(tws_Script_vehicle_build);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Row& r = rows[i];
        const QFRValue v = Index(Global(v_veh_all), i);
        EXPECT_EQ(Text(Member(v, v_name)), r.name ? Text(Script(tws_Script_L, r.name)) : "TIME MACHINE");
        EXPECT_EQ(Text(Member(v, v_tag)), Text(Script(tws_Script_L, r.tag)));
        EXPECT_EQ(Text(Member(v, v_desc)), Text(Script(tws_Script_L, r.desc)));
        EXPECT_EQ(Member(v, v_img), AssetRef(kAssetSprite, r.img));
        EXPECT_EQ(Member(v, v_img_lamp), AssetRef(kAssetSprite, r.lamp));
        EXPECT_EQ(double(Member(v, v_size).val), r.size);
        EXPECT_EQ(double(Member(v, v_accel).val), r.accel);
        EXPECT_EQ(double(Member(v, v_steer).val), r.steer);
        EXPECT_EQ(double(Member(v, v_top).val), r.top);
        EXPECT_EQ(double(Member(v, v_spin).val), r.spin);
        EXPECT_EQ(bool(Member(v, v_siren)), r.siren);
        EXPECT_EQ(bool(Member(v, v_gesture)), r.gesture);
        EXPECT_EQ(bool(Member(v, v_warp)), r.warp);
        EXPECT_EQ(Has(v, "lock_cup"), r.lockCup >= 0) << "open vehicles have no lock fields at all";
        EXPECT_EQ(Has(v, "lock_cheat"), r.lockCup >= 0);
        if (r.lockCup >= 0) {
            EXPECT_EQ(double(Member(v, v_lock_cup).val), r.lockCup);
            EXPECT_EQ(Text(Member(v, v_lock_cheat)), r.lockCheat);
        }
    }
}

TEST_F(Vehicles, IndicesAreLimitedAndTheFallbackIsTheSportsCar)
{
    // The index is limited to 0 to 5 and its fraction cut off, not rounded: 4.999 gives record 4.
    struct Case {
        double index;
        int expected;
    } gets[] = {{-3, 0}, {7, 5}, {2.9, 2}, {0, 0}, {5, 5}, {4.999, 4}};
    for (const Case& c : gets) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Script(tws_Script_vehicle_get, c.index), Index(Global(v_veh_all), c.expected)) << "the shared record";
    }
    // vehicle_set limits the index but keeps its fraction: 2.5 stays 2.5 in the global vehicle,
    // while veh is record 2. Code that reads vehicle cannot count on a whole number.
    struct SetCase {
        double index, vehicle;
        int record;
    } sets[] = {{9, 5, 5}, {-1, 0, 0}, {3, 3, 3}, {2.5, 2.5, 2}};
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.index);
        const QFRValue got = Script(tws_Script_vehicle_set, c.index);
        EXPECT_EQ(double(Global(v_vehicle).val), c.vehicle);
        EXPECT_EQ(Global(v_veh), Index(Global(v_veh_all), c.record));
        EXPECT_EQ(got, Global(v_veh));
    }
    // Any index but 1 to 5 makes a new sports car; two calls make two records.
    const std::string sport = Text(Script(tws_Script_L, "veh_sport"));
    // Unlike vehicle_get, vehicle_make neither limits nor cuts the index: 2.5 gives the sports car
    // and not record 2.
    for (const QFRValue& index : {QFRValue(0), QFRValue(6), QFRValue(-2), QFRValue(2.5), Undefined()}) {
        const QFRValue a = Script(tws_Script_vehicle_make, index), b = Script(tws_Script_vehicle_make, index);
        EXPECT_EQ(Text(Member(a, v_name)), sport);
        EXPECT_NE(a, b);
        EXPECT_EQ(Text(Member(b, v_name)), sport);
    }
    EXPECT_EQ(Text(Member(Script(tws_Script_vehicle_make), v_name)), sport) << "no argument at all";
}

TEST_F(Vehicles, TagsFramesAndTheLargestTopFactor)
{
    // A tag outside the list is a dash, where vehicle_get would give the first or last record.
    // Fractions are cut here too, so 3.7 is the tag of vehicle 3.
    EXPECT_EQ(Text(Script(tws_Script_vehicle_tag, -1)), "-");
    EXPECT_EQ(Text(Script(tws_Script_vehicle_tag, 6)), "-");
    EXPECT_EQ(Text(Script(tws_Script_vehicle_tag, 3)), Text(Script(tws_Script_L, "tag_bike")));
    EXPECT_EQ(Text(Script(tws_Script_vehicle_tag, 3.7)), Text(Script(tws_Script_L, "tag_bike")));
    // The frame is pose * 2 + phase: pose 3 with phase 1 gives 7, and pose 6 with phase 1 gives
    // 13.
    struct Case {
        int pose, phase, frame;
    } frames[] = {{3, 1, 7}, {0, 0, 0}, {6, 1, 13}, {3, 0, 6}};
    for (const Case& c : frames) EXPECT_EQ(double(Script(tws_Script_vehicle_frame, c.pose, c.phase).val), c.frame);
    // This is vehicle 4, just ahead of the 1.09 of vehicle 5.
    EXPECT_EQ(double(Script(tws_Script_vehicle_top_max).val), 1.1);
}

TEST_F(Vehicles, ALanguageChangeRebuildsTheTexts)
{
    Script(tws_Script_lang_apply, 0);
    // The record is fetched after the change of language, as one taken before would belong to the
    // old list.
    EXPECT_EQ(Text(Member(Script(tws_Script_vehicle_get, 0), v_name)), "SPORTWAGEN");
    EXPECT_EQ(Text(Member(Script(tws_Script_vehicle_get, 4), v_name)), "TIME MACHINE");
    Script(tws_Script_lang_apply, 2);
    EXPECT_EQ(Text(Member(Script(tws_Script_vehicle_get, 0), v_name)), "SPORTIVE");
    EXPECT_EQ(Text(Member(Script(tws_Script_vehicle_get, 4), v_name)), "TIME MACHINE");
}

// The selected vehicle's record is taken anew from the rebuilt list, so the selection
// screen shows its name in the new language at once.
TEST_F(Vehicles, TheSelectedVehicleFollowsALanguageChange)
{
    Script(tws_Script_vehicle_set, 3);
    Script(tws_Script_lang_apply, 0);
    EXPECT_EQ(Text(Member(Global(v_veh), v_name)), "MOTORRAD");
    Script(tws_Script_lang_apply, 2);
    EXPECT_EQ(Text(Member(Global(v_veh), v_name)), "MOTO");
    // Comparing a factor as well shows that veh is still the record of vehicle 3 and not just one
    // with the right name.
    EXPECT_EQ(Member(Global(v_veh), v_accel), Member(Script(tws_Script_vehicle_get, 3), v_accel));
}

TEST_F(Vehicles, CompletedCupsOpenTheLockedVehicles)
{
    // Cup 0 opens vehicle 4 and cup 1 opens vehicle 2, each without the other. The list runs by
    // index and not by the order of unlocking, so vehicle 2 stands before 3 even when it was
    // opened last.
    struct Case {
        bool first, second;
        std::vector<int> open;
    } cases[] = {{false, false, {0, 1, 3, 5}}, {true, false, {0, 1, 3, 4, 5}}, {false, true, {0, 1, 2, 3, 5}},
                 {true, true, {0, 1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        CupsDone(c.first, c.second);
        EXPECT_EQ(List(Script(tws_Script_vehicle_open_list)), c.open);
    }
    EXPECT_EQ(double(Script(tws_Script_vehicle_unlocked_by, 0).val), 4);
    EXPECT_EQ(double(Script(tws_Script_vehicle_unlocked_by, 1).val), 2);
    // The cup has to match exactly: 0.5 is not cut to cup 0, and a cup that opens nothing gives
    // -1.
    for (double cup : {2.0, 3.0, -1.0, 0.5, 9.0}) EXPECT_EQ(double(Script(tws_Script_vehicle_unlocked_by, cup).val), -1);
}

TEST_F(Vehicles, TheGuardTakesBackALockedChoiceOnly)
{
    CupsDone(false, false);
    // vehicle_set accepts a locked vehicle; it is the guard that puts the choice back to 0, index
    // and record together.
    Script(tws_Script_vehicle_set, 2);
    Script(tws_Script_vehicle_guard);
    EXPECT_EQ(double(Global(v_vehicle).val), 0);
    EXPECT_EQ(Global(v_veh), Index(Global(v_veh_all), 0));
    CupsDone(false, true);
    const QFRValue patrol = Script(tws_Script_vehicle_set, 2);
    Script(tws_Script_vehicle_guard);
    EXPECT_EQ(double(Global(v_vehicle).val), 2);
    EXPECT_EQ(Global(v_veh), patrol);
    Script(tws_Script_vehicle_set, 3);
    // The cups are taken away after the choice, so the guard judges by their present state and has
    // to leave a vehicle without a lock alone.
    CupsDone(false, false);
    Script(tws_Script_vehicle_guard);
    EXPECT_EQ(double(Global(v_vehicle).val), 3) << "the motorcycle is always open";
}

}  // namespace
