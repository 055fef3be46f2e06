// Every settings and info screen drawn by its own draw event into a 320 x 224 surface,
// saved as PNG by the runner and read back: a few pixels that the layout fixes (the
// background bands, the selection bars, panels and bars at their places) are checked
// exactly, and the whole picture is compared with the committed one within a tolerance
// that allows for a different rasteriser (TW_UPDATE_GOLDEN=1 rewrites the pictures).
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>

#include "controls/controls.h"
#include "gfx/gl_device.h"
#include "net/net.h"
#include "persist/persist.h"
#include "race/race.h"
#include "screens_fixture.h"
#include "track/track.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"}, f_draw_set_alpha{"draw_set_alpha"};

GameVar v_music_on{"music_on"}, v_music_choice{"music_choice"}, v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"},
    v_sfx_on{"sfx_on"}, v_profile_name{"profile_name"}, v_dev_mode{"dev_mode"}, v_filter{"filter"},
    v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg_t{"cheat_msg_t"}, v_awards{"awards"},
    v_cup_done{"cup_done"}, v_pad_ok{"pad_ok"}, v_scroll{"scroll"}, v_sel{"sel"}, v_entry{"entry"},
    v_blink{"blink"}, v_goals_seen{"goals_seen"}, v_stat_races{"stat_races"}, v_stat_wins{"stat_wins"},
    v_stat_duels{"stat_duels"}, v_stat_dist{"stat_dist"}, v_stat_crashes{"stat_crashes"}, v_stat_full_t{"stat_full_t"},
    v_stat_risky{"stat_risky"};
GameVar v_scores{"scores"}, v_stages_driven{"stages_driven"};
GameVar v_cup{"cup"}, v_net_msg{"net_msg"}, v_net_ip{"net_ip"}, v_net_stage{"net_stage"};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    int At(int x, int y) const                     // 0xBBGGRR
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
};

Picture ReadPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    Picture picture;
    if (!png.ok) return picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.rgba = png.rgba;
    return picture;
}

class ScreenPictures : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        Script(tws_Script_lang_apply, 1);
        Script(tws_Script_input_defaults);
        SetGlobal(v_music_on, true);
        SetGlobal(v_music_choice, 0);
        SetGlobal(v_vol_music, 0.7);
        SetGlobal(v_vol_sfx, 0.5);
        SetGlobal(v_profile_name, Str(""));
        SetGlobal(v_dev_mode, false);
        SetGlobal(v_filter, 0);
        SetGlobal(v_pad_ok, false);
        SetGlobal(v_cheat_msg_t, 0);
        for (int i = 0; i < 5; ++i) {
            SetIndex(Global(v_cheat_found), i, i == 3);
            SetIndex(Global(v_cheat_on), i, false);
        }
        for (int i = 0; i < 8; ++i) SetIndex(Global(v_awards), i, i == 2 || i == 5);
        for (int i = 0; i < 4; ++i) SetIndex(Global(v_cup_done), i, false);
        Script(tws_Script_vehicle_set, 0);
    }

    // The screen's draw event into a surface, saved and read back.
    static Picture Draw(void (*event)(CInstance*, CInstance*), CInstance* screen, const std::string& name)
    {
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Call(Self(), Self(), f_draw_clear, 0);
        Call(Self(), Self(), f_draw_set_alpha, 1);
        event(screen, screen);
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_save, surface, Str((name + ".png").c_str()));
        Call(Self(), Self(), f_surface_free, surface);
        return ReadPng(SaveArea() + "/" + name + ".png");
    }

    // Within the tolerance: no channel off by more than 40 in more than 0.5% of the
    // pixels (edges of the scaled sprites and of the ellipses may fall differently).
    static void ExpectGolden(const Picture& picture, const std::string& name)
    {
        const std::string golden = std::string(TW_TEST_DATA) + "/game/screens/" + name + ".png";
        if (std::getenv("TW_UPDATE_GOLDEN") != nullptr)
            std::filesystem::copy_file(SaveArea() + "/" + name + ".png", golden,
                                       std::filesystem::copy_options::overwrite_existing);
        const Picture want = ReadPng(golden);
        ASSERT_EQ(want.width, 320) << golden;
        ASSERT_EQ(want.height, 224) << golden;
        int off = 0;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 320; ++x) {
                const int a = picture.At(x, y), b = want.At(x, y);
                for (int shift : {0, 8, 16})
                    if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 40) {
                        ++off;
                        break;
                    }
            }
        EXPECT_LE(off, 320 * 224 / 200) << name << ": " << off << " pixels differ";
    }
};

struct Shot {
    const char* name;
    int room;
    const char* object;
    void (*draw)(CInstance*, CInstance*);
    // Pixels the layout fixes: (x, y, colour).
    std::vector<std::array<int, 3>> pixels;
};

TEST_F(ScreenPictures, EveryScreenAsCommitted)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const Shot shots[] = {
        // The options' first row (y 30) selected: its bar from y 26 to 42.
        {"options", kRoomOptions, "obj_options", tws_Object_obj_options_Draw_0,
         {{0, 0, 0x341612}, {8, 26, 0x683826}, {311, 41, 0x4C261C}, {0, 223, 0x4E1E30}}},
        {"audio", kRoomAudio, "obj_audio", tws_Object_obj_audio_Draw_0,
         {{8, 30, 0x683826}, {311, 45, 0x4C261C}}},
        // The controls' first action row (y 32): its bar from y 31 to 41.
        {"controls", kRoomControls, "obj_controls", tws_Object_obj_controls_Draw_0,
         {{8, 31, 0x683826}, {311, 40, 0x4C261C}}},
        // The help's page dots: the first lit, the others dim, from x 147.
        {"help", kRoomHelp, "obj_help", tws_Object_obj_help_Draw_0,
         {{147, 190, 0x5AD2FF}, {152, 193, 0x5AD2FF}, {157, 190, 0x60443C}, {167, 193, 0x60443C}}},
        // The garage's first cell framed, the sports car's bars: black backs, green
        // fills of 16 pixels for the reference figures.
        {"garage", kRoomGarageScreen, "obj_garage", tws_Object_obj_garage_Draw_0,
         {{8, 22, 0x5AD2FF}, {105, 65, 0x5AD2FF}, {77, 154, 0x96EB78}, {92, 157, 0x96EB78}, {93, 155, 0},
          {76, 153, 0}}},
        {"credits", kRoomCredits, "obj_credits", tws_Object_obj_credits_Draw_0, {}},
        // The cheats' code field and the back row under the one found cheat.
        {"cheats", kRoomCheats, "obj_cheats", tws_Object_obj_cheats_Draw_0,
         {{8, 30, 0x683826}, {300, 31, 0x221210}}},
        {"chasemenu", kRoomChaseMenu, "obj_chasemenu", tws_Object_obj_chasemenu_Draw_0,
         {{8, 30, 0x683826}, {311, 45, 0x4C261C}}},
        {"awards", kRoomAwards, "obj_awards", tws_Object_obj_awards_Draw_0, {{6, 61, 0x5AD2FF}, {313, 133, 0x5AD2FF}}},
        // The host row selected (y 34): its bar from y 30 to 46.
        {"lanmenu", kRoomLanMenu, "obj_lanmenu", tws_Object_obj_lanmenu_Draw_0, {{8, 30, 0x683826}, {311, 45, 0x4C261C}}},
        // The score tables' local view: the first band and both cup boxes' outlines
        // (rectangle outlines land a pixel up and left of their corners).
        {"scores", kRoomHighScores, "obj_scores", tws_Object_obj_scores_Draw_0,
         {{0, 0, 0x341612}, {5, 40, 0x966046}, {100, 93, 0x966046}, {5, 120, 0x966046}}},
        // The profile's goal grid: cells' outlines dim, the one found goal's lit.
        {"profile", kRoomProfile, "obj_profile", tws_Object_obj_profile_Draw_0,
         {{179, 70, 0x684E46}, {190, 64, 0x684E46}, {242, 78, 0x5AD2FF}}},
    };
    const QFRValue cup = Global(v_cup);
    for (const Shot& shot : shots) {
        // The LAN menu as a first visit shows it: no link, no address dialled, stage 1 of cup 1.
        if (shot.room == kRoomLanMenu) {
            Script(tws_Script_net_close);
            SetGlobal(v_net_msg, Str(""));
            SetGlobal(v_net_ip, Str(""));
            SetGlobal(v_net_stage, 0);
            Script(tws_Script_track_use_cup, 0);
        }
        GoTo(shot.room);
        CInstance* screen = Find(shot.object);
        ASSERT_NE(screen, nullptr) << shot.object;
        if (shot.room == kRoomCredits) SetOwn(screen, v_scroll, 200);
        if (shot.room == kRoomProfile) {
            // Only cup 2's goal C found; the statistics of a short career (the settings
            // file, put back after the test, restores both).
            for (int c = 0; c < 4; ++c) {
                QFRValue row = Index(Global(v_goals_seen), QFRValue(c));
                for (int g = 0; g < 5; ++g) SetIndex(row, g, c == 1 && g == 2);
            }
            const std::pair<GameVar*, double> stats[] = {{&v_stat_races, 12}, {&v_stat_wins, 1},  {&v_stat_duels, 3},
                                                         {&v_stat_dist, 2000000}, {&v_stat_crashes, 7},
                                                         {&v_stat_full_t, 125.37}, {&v_stat_risky, 2}};
            for (const auto& [var, value] : stats) SetGlobal(*var, value);
        }
        if (shot.room == kRoomHighScores) {
            // No run stored and no stage driven, whatever earlier tests left (the
            // settings file, put back after the test, restores both).
            for (int c = 0; c < 4; ++c) {
                SetIndex(Global(v_scores), c, Array(Self(), Self()));
                QFRValue row = Index(Global(v_stages_driven), QFRValue(c));
                for (int st = 0; st < kStagesPerCup; ++st) SetIndex(row, st, false);
            }
        }
        if (shot.room == kRoomCheats) {
            SetOwn(screen, v_entry, Str("ABC-1 X"));
            SetOwn(screen, v_blink, 0.1);
        }
        const Picture picture = Draw(shot.draw, screen, std::string("screen_") + shot.name);
        ASSERT_EQ(picture.width, 320) << shot.name;
        for (const auto& [x, y, colour] : shot.pixels)
            EXPECT_EQ(picture.At(x, y), colour) << shot.name << " at " << x << "," << y << std::hex << " got "
                                                << picture.At(x, y);
        ExpectGolden(picture, std::string("screen_") + shot.name);
        GoTo(kRoomTitle);
    }
    Script(tws_Script_track_use_cup, cup);
}

}  // namespace
