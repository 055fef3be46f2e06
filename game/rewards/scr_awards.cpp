// scr_awards: the award and cheat records with their texts in the current language,
// the cheats' found and on flags, and the sky event's reset, as the boot and the
// language selection use them. The award, cheat and sky-event logic is not built yet;
// the records carry their texts so that a language change rebuilds them.
#include "foundation/foundation.h"
#include "rewards/rewards.h"

namespace {

GameFunc f_array_length{"array_length"}, f_array_push{"array_push"}, f_random{"random"};

GameVar v_name{"name"}, v_desc{"desc"}, v_id{"id"}, v_code{"code"}, v_cheat_all{"cheat_all"},
    v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"},
    v_sky{"sky"}, v_kind{"kind"}, v_t{"t"}, v_dur{"dur"}, v_x{"x"}, v_y{"y"}, v_vx{"vx"}, v_next{"next"},
    v_delay{"delay"}, v_burst{"burst"}, v_award_defs_build{"award_defs_build"},
    v_cheat_defs_build{"cheat_defs_build"}, v_cheat_init{"cheat_init"}, v_sky_event_reset{"sky_event_reset"},
    v_sky_event_draw{"sky_event_draw"}, v_award_note_egg{"award_note_egg"};

const char* const kAwardKeys[][2] = {
    {"aw_crash", "aw_crash_d"}, {"aw_roam", "aw_roam_d"},   {"aw_lead", "aw_lead_d"},   {"aw_world", "aw_world_d"},
    {"aw_safe", "aw_safe_d"},   {"aw_staff", "aw_staff_d"}, {"aw_nordic", "aw_nordic_d"}, {"aw_grand", "aw_grand_d"},
};
const char* const kCheatKeys[][3] = {
    {"dmc", "cheat_dmc", "cheat_dmc_d"},     {"police", "cheat_police", "cheat_police_d"},
    {"ghost", "cheat_ghost", "cheat_ghost_d"}, {"turbo", "cheat_turbo", "cheat_turbo_d"},
    {"fest", "cheat_fest", "cheat_fest_d"},
};

}  // namespace

QFRValue& tws_Script_award_defs_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_defs_build", 1);
    result = Array(self, other);
    for (const auto& keys : kAwardKeys) {
        QFRValue award = NewEmptyStruct(self, other);
        SetMember(award, v_name, Run(self, other, tws_Script_L, keys[0]));
        SetMember(award, v_desc, Run(self, other, tws_Script_L, keys[1]));
        Call(self, other, f_array_push, result, award);
    }
    return result;
}

QFRValue& tws_Script_cheat_defs_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_defs_build", 1);
    result = Array(self, other);
    for (const auto& keys : kCheatKeys) {
        QFRValue cheat = NewEmptyStruct(self, other);
        SetMember(cheat, v_id, Str(keys[0]));
        SetMember(cheat, v_code, Str(""));
        SetMember(cheat, v_name, Run(self, other, tws_Script_L, keys[1]));
        SetMember(cheat, v_desc, Run(self, other, tws_Script_L, keys[2]));
        Call(self, other, f_array_push, result, cheat);
    }
    return result;
}

// One false "found" and one false "on" flag per cheat.
QFRValue& tws_Script_cheat_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_init", 1);
    SetGlobal(v_cheat_found, Array(self, other));
    SetGlobal(v_cheat_on, Array(self, other));
    const QFRValue count = Call(self, other, f_array_length, Global(v_cheat_all));
    for (QFRValue i = 0; i < count; ++i) {
        Call(self, other, f_array_push, Global(v_cheat_found), false);
        Call(self, other, f_array_push, Global(v_cheat_on), false);
    }
    frame.line = 2;
    SetGlobal(v_cheat_msg, Str(""));
    SetGlobal(v_cheat_msg_t, 0);
    return result;
}

QFRValue& tws_Script_sky_event_reset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_reset", 1);
    QFRValue sky = NewEmptyStruct(self, other);
    SetMember(sky, v_kind, 0);
    SetMember(sky, v_t, 0);
    SetMember(sky, v_dur, 0);
    SetMember(sky, v_x, 0);
    SetMember(sky, v_y, 0);
    SetMember(sky, v_vx, 0);
    SetMember(sky, v_next, 0);
    SetMember(sky, v_delay, QFRValue(5) + Call(self, other, f_random, 14));
    SetMember(sky, v_burst, Array(self, other));
    SetGlobal(v_sky, sky);
    return result;
}

// Stand-ins for the road renderer until the sky events and the awards are built: no
// sky event runs, and a spotted hidden extra is not recorded yet.
QFRValue& tws_Script_sky_event_draw(SCRIPT_PARAMS) { return result; }
QFRValue& tws_Script_award_note_egg(SCRIPT_PARAMS) { return result; }

QFRValue& tws_GlobalScript_scr_awards(SCRIPT_PARAMS)
{
    BindGlobal(v_award_defs_build, tws_Script_award_defs_build);
    BindGlobal(v_cheat_defs_build, tws_Script_cheat_defs_build);
    BindGlobal(v_cheat_init, tws_Script_cheat_init);
    BindGlobal(v_sky_event_reset, tws_Script_sky_event_reset);
    BindGlobal(v_sky_event_draw, tws_Script_sky_event_draw);
    BindGlobal(v_award_note_egg, tws_Script_award_note_egg);
    return result;
}
