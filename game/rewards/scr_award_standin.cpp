// Stand-ins for the awards, sky events and the cheat query until the rewards land. The
// stage's note also gives the progress counters the race adds to a start value while
// the settings do not load them yet.
#include "race/race_services.h"

namespace {

GameFunc f_array_create{"array_create"}, f_array_length{"array_length"};

GameVar v_stat_dist{"stat_dist"}, v_stat_races{"stat_races"}, v_stat_duels{"stat_duels"}, v_stat_wins{"stat_wins"},
    v_cup_done{"cup_done"}, v_cheat_all{"cheat_all"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"},
    v_id{"id"};

void StartValue(const GameVar& var, const QFRValue& value)
{
    if (IsUndefined(Global(var))) SetGlobal(var, value);
}

}  // namespace

QFRValue& tws_Script_award_note_stage(SCRIPT_PARAMS)
{
    StartValue(v_stat_dist, 0);
    StartValue(v_stat_races, 0);
    StartValue(v_stat_duels, 0);
    StartValue(v_stat_wins, 0);
    StartValue(v_cup_done, Call(self, other, f_array_create, 4, false));
    return result = Undefined();
}
QFRValue& tws_Script_award_note_speed(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_award_note_crash(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_award_note_goal(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_award_toast_update(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_award_toast_draw(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_sky_event_update(SCRIPT_PARAMS) { return result = Undefined(); }
// Found and switched on; an id no cheat has is off.
QFRValue& tws_Script_cheat_on(SCRIPT_PARAMS)
{
    const QFRValue id = Arg(argc, args, 0), cheats = Global(v_cheat_all);
    for (QFRValue k = 0; k < Call(self, other, f_array_length, cheats); ++k)
        if (Member(Index(cheats, k), v_id) == id)
            return result = QFRValue(bool(Index(Global(v_cheat_found), k)) && bool(Index(Global(v_cheat_on), k)));
    return result = false;
}
