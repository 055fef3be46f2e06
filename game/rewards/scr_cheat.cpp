// scr_cheat: the five cheat codes, their found and on flags, the entry check of the
// cheats screen and the pause menu, and the summary of the cheats row. A cheat is
// active only while it is both found and switched on.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_cheat_def);

namespace {

GameFunc f_array_length{"array_length"}, f_array_push{"array_push"}, f_is_array{"is_array"},
    f_string_trim{"string_trim"}, f_string_upper{"string_upper"}, f_string{"string"};

GameVar v_id{"id"}, v_code{"code"}, v_name{"name"}, v_desc{"desc"}, v_cheat_all{"cheat_all"},
    v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"},
    v_cheat_defs_build{"cheat_defs_build"}, v_cheat_defs{"cheat_defs"}, v_cheat_count{"cheat_count"},
    v_cheat_init{"cheat_init"}, v_cheat_any{"cheat_any"}, v_cheat_summary{"cheat_summary"},
    v_cheat_try{"cheat_try"};

// id (the settings file's key and what features ask for), code, name and description keys.
const char* const kCheats[][4] = {
    {"dcooudfcb", "QUADRIXO", "cheat_dmc", "cheat_dmc_d"},
    {"harvestmoonly", "HARVESTMOONLY", "cheat_police", "cheat_police_d"},
    {"bluefoxtrot", "BLUEFOXTROT", "cheat_ghost", "cheat_ghost_d"},
    {"moltenclaw", "MOLTENCLAW", "cheat_turbo", "cheat_turbo_d"},
    {"granitepond", "GRANITEPOND", "cheat_fest", "cheat_fest_d"},
};

bool Active(const QFRValue& k)
{
    return bool(Index(Global(v_cheat_found), k)) && bool(Index(Global(v_cheat_on), k));
}

}  // namespace

// A cheat: its id, its code, and its name and description in the current language.
QFRValue& tws_Script_cheat_def(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_def", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_cheat_def));
    SetOwn(self, v_id, Arg(argc, args, 0));
    SetOwn(self, v_code, Arg(argc, args, 1));
    SetOwn(self, v_name, Arg(argc, args, 2));
    SetOwn(self, v_desc, Arg(argc, args, 3));
    return result;
}

namespace {
// The record is a literal of cheat_defs_build: no global names its constructor.
const LiteralConstructor kCheatDef{tws_Script_cheat_def};
}  // namespace

QFRValue& tws_Script_cheat_defs_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_defs_build", 1);
    result = Array(self, other);
    for (const auto& row : kCheats) {
        const QFRValue name = Run(self, other, tws_Script_L, row[2]);
        const QFRValue desc = Run(self, other, tws_Script_L, row[3]);
        Call(self, other, f_array_push, result, New(self, other, kCheatDef, Str(row[0]), Str(row[1]), name, desc));
    }
    return result;
}

QFRValue& tws_Script_cheat_defs(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_defs", 1);
    return result = Global(v_cheat_all);
}

QFRValue& tws_Script_cheat_count(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_count", 1);
    const QFRValue defs = Run(self, other, tws_Script_cheat_defs);
    if (!bool(Call(self, other, f_is_array, defs))) return result = QFRValue(0);
    return result = Call(self, other, f_array_length, defs);
}

// One false "found" and one false "on" flag per cheat.
QFRValue& tws_Script_cheat_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_init", 1);
    SetGlobal(v_cheat_found, Array(self, other));
    SetGlobal(v_cheat_on, Array(self, other));
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue i = 0; i < count; ++i) {
        Call(self, other, f_array_push, Global(v_cheat_found), false);
        Call(self, other, f_array_push, Global(v_cheat_on), false);
    }
    frame.line = 2;
    SetGlobal(v_cheat_msg, Str(""));
    SetGlobal(v_cheat_msg_t, 0);
    return result = Undefined();
}

// Answers for the first row with that id.
QFRValue& tws_Script_cheat_on(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_on", 1);
    const QFRValue id = Arg(argc, args, 0);
    const QFRValue defs = Run(self, other, tws_Script_cheat_defs);
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue k = 0; k < count; ++k)
        if (Member(Index(defs, k), v_id) == id) return result = QFRValue(Active(k));
    return result = QFRValue(false);
}

QFRValue& tws_Script_cheat_any(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_any", 1);
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue k = 0; k < count; ++k)
        if (Active(k)) return result = QFRValue(true);
    return result = QFRValue(false);
}

// "n VON m AKTIV" in every language: the two words are fixed.
QFRValue& tws_Script_cheat_summary(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_summary", 1);
    QFRValue found = 0, active = 0;
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue k = 0; k < count; ++k) {
        if (!bool(Index(Global(v_cheat_found), k))) continue;
        ++found;
        if (bool(Index(Global(v_cheat_on), k))) ++active;
    }
    frame.line = 2;
    if (found == QFRValue(0)) return result = Run(self, other, tws_Script_L, "cheat_enter");
    frame.line = 3;
    return result = Call(self, other, f_string, active) + Str(" VON ") + Call(self, other, f_string, found) +
                    Str(" AKTIV");
}

// The message for an entered text; the caller shows it for 3.5 seconds.
QFRValue& tws_Script_cheat_try(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cheat_try", 1);
    const QFRValue text =
        Call(self, other, f_string_upper, Call(self, other, f_string_trim, Arg(argc, args, 0)));
    frame.line = 2;
    if (text == Str("")) return result = Str("");
    frame.line = 3;
    const QFRValue defs = Run(self, other, tws_Script_cheat_defs);
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue row = Index(defs, i);
        if (Member(row, v_code) != text) continue;
        frame.line = 4;
        if (bool(Index(Global(v_cheat_found), i)))
            return result = Run(self, other, tws_Script_L, "cheat_already") + Member(row, v_name);
        SetIndex(Global(v_cheat_found), i, true);
        SetIndex(Global(v_cheat_on), i, true);
        Run(self, other, tws_Script_save_store);
        Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndAward), 9, false);
        return result = Run(self, other, tws_Script_L, "cheat_found") + Member(row, v_name);
    }
    frame.line = 5;
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndCheatUnknown), 8, false);
    return result = Run(self, other, tws_Script_L, "cheat_unknown");
}

// The global "cheat_on" is the array of on flags; the script of that name is called
// directly, never through the global, so it is the one function left unbound.
QFRValue& tws_GlobalScript_scr_cheat(SCRIPT_PARAMS)
{
    BindGlobal(v_cheat_defs_build, tws_Script_cheat_defs_build);
    BindGlobal(v_cheat_defs, tws_Script_cheat_defs);
    BindGlobal(v_cheat_count, tws_Script_cheat_count);
    BindGlobal(v_cheat_init, tws_Script_cheat_init);
    BindGlobal(v_cheat_any, tws_Script_cheat_any);
    BindGlobal(v_cheat_summary, tws_Script_cheat_summary);
    BindGlobal(v_cheat_try, tws_Script_cheat_try);
    return result;
}
