// scr_save: the settings and progress file "pelmont.ini", as far as the boot and the
// options need it: the profile name, the online endpoint and key, developer mode, the
// music folder, the current cup, the language, the music and sound switches, the video
// settings and the cheats' flags. The score tables, goals, awards, extras, statistics
// are not stored yet: they come with the scores and rewards. The key bindings are read
// and written last, by the controls' own functions.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "persist/persist.h"
#include "track/track.h"

namespace {

GameFunc f_ini_open{"ini_open"}, f_ini_close{"ini_close"}, f_ini_read_real{"ini_read_real"},
    f_ini_read_string{"ini_read_string"}, f_ini_write_real{"ini_write_real"},
    f_ini_write_string{"ini_write_string"}, f_clamp{"clamp"}, f_round{"round"}, f_string{"string"},
    f_string_length{"string_length"}, f_array_length{"array_length"};

GameVar v_profile_name{"profile_name"}, v_online_url{"online_url"}, v_online_key{"online_key"},
    v_dev_mode{"dev_mode"}, v_custom_dir{"custom_dir"}, v_lang{"lang"}, v_music_on{"music_on"},
    v_music_choice{"music_choice"}, v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"},
    v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_cheat_all{"cheat_all"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_id{"id"}, v_cup{"cup"},
    v_profile_init{"profile_init"}, v_save_load{"save_load"}, v_save_store{"save_store"};

const char* const kFile = "pelmont.ini";

QFRValue ReadReal(CInstance* self, CInstance* other, const char* section, const char* key, double fallback)
{
    return Call(self, other, f_ini_read_real, section, key, fallback);
}
QFRValue ReadFlag(CInstance* self, CInstance* other, const char* section, const char* key, double fallback)
{
    return QFRValue(ReadReal(self, other, section, key, fallback) > QFRValue(0));
}
QFRValue ReadText(CInstance* self, CInstance* other, const char* section, const char* key)
{
    return Call(self, other, f_ini_read_string, section, key, "");
}
void WriteFlag(CInstance* self, CInstance* other, const char* section, const QFRValue& key, const QFRValue& flag)
{
    Call(self, other, f_ini_write_real, section, key, bool(flag) ? 1 : 0);
}

// "LEER" for an empty text, else "gesetzt".
QFRValue SetOrEmpty(const QFRValue& text) { return Str(text == Str("") ? "LEER" : "gesetzt"); }

}  // namespace

QFRValue& tws_Script_profile_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_profile_init", 1);
    SetGlobal(v_profile_name, Str(""));
    return result;
}

QFRValue& tws_Script_save_load(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_save_load", 1);
    Call(self, other, f_ini_open, kFile);
    frame.line = 9;
    SetGlobal(v_profile_name, ReadText(self, other, "profile", "name"));
    SetGlobal(v_online_url, ReadText(self, other, "online", "url"));
    SetGlobal(v_online_key, ReadText(self, other, "online", "key"));
    SetGlobal(v_dev_mode, ReadFlag(self, other, "options", "devmode", 0));
    SetGlobal(v_custom_dir, ReadText(self, other, "audio", "eigener_ordner"));
    frame.line = 15;
    QFRValue line = Str("Spielstand geladen. online_url ") + SetOrEmpty(Global(v_online_url)) + Str(", online_key ");
    if (Global(v_online_key) == Str(""))
        line = line + Str("LEER");
    else
        line = line + Str("gesetzt (") +
               Call(self, other, f_string, Call(self, other, f_string_length, Global(v_online_key))) + Str(" Zeichen)");
    Run(self, other, tws_Script_dev_log, line);
    frame.line = 16;
    Run(self, other, tws_Script_track_use_cup, ReadReal(self, other, "options", "cup", 0));
    frame.line = 17;
    const QFRValue lang = ReadReal(self, other, "options", "lang", -1);
    SetGlobal(v_lang, lang < QFRValue(0) || lang >= QFRValue(3) ? Run(self, other, tws_Script_lang_from_system) : lang);
    frame.line = 18;
    SetGlobal(v_music_on, ReadFlag(self, other, "options", "music", 1));
    SetGlobal(v_music_choice, ReadReal(self, other, "options", "musicpick", 0));
    SetGlobal(v_vol_music, ReadReal(self, other, "options", "volmusic", 0.8));
    SetGlobal(v_vol_sfx, ReadReal(self, other, "options", "volsfx", 0.9));
    SetGlobal(v_sfx_on, ReadFlag(self, other, "options", "sfx", 1));
    frame.line = 19;
    SetGlobal(v_win_scale, ReadReal(self, other, "video", "scale", 3));
    SetGlobal(v_fullscreen, ReadFlag(self, other, "video", "fullscreen", 0));
    SetGlobal(v_filter, ReadReal(self, other, "video", "filter", 0));
    SetGlobal(v_filter_amt, ReadReal(self, other, "video", "filteramt", 1));
    frame.line = 20;
    // A stored fractional scale would size the window between the screens' whole steps.
    SetGlobal(v_win_scale, Call(self, other, f_round, Call(self, other, f_clamp, Global(v_win_scale), 1, 5)));
    SetGlobal(v_filter, Call(self, other, f_clamp, Global(v_filter), 0, 5));
    SetGlobal(v_filter_amt, Call(self, other, f_clamp, Global(v_filter_amt), 0.1, 1));
    SetGlobal(v_music_choice, Call(self, other, f_clamp, Global(v_music_choice), 0, 4));
    frame.line = 21;
    const QFRValue cheats = Global(v_cheat_all);
    const QFRValue count = Call(self, other, f_array_length, cheats);
    for (QFRValue k = 0; k < count; ++k) {
        const QFRValue id = Call(self, other, f_string, Member(Index(cheats, k), v_id));
        SetIndex(Global(v_cheat_found), k, Call(self, other, f_ini_read_real, "cheat", id, 0) > QFRValue(0));
        SetIndex(Global(v_cheat_on), k, Call(self, other, f_ini_read_real, "cheat", id + Str("_on"), 0) > QFRValue(0));
    }
    frame.line = 22;
    Run(self, other, tws_Script_input_load_bindings);
    frame.line = 23;
    Call(self, other, f_ini_close);
    return result = Undefined();
}

QFRValue& tws_Script_save_store(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_save_store", 1);
    Call(self, other, f_ini_open, kFile);
    frame.line = 2;
    Call(self, other, f_ini_write_string, "profile", "name", Global(v_profile_name));
    Call(self, other, f_ini_write_string, "online", "url", Global(v_online_url));
    Call(self, other, f_ini_write_string, "online", "key", Global(v_online_key));
    WriteFlag(self, other, "options", Str("devmode"), Global(v_dev_mode));
    Call(self, other, f_ini_write_string, "audio", "eigener_ordner", Global(v_custom_dir));
    Call(self, other, f_ini_write_real, "options", "cup", Global(v_cup));
    Call(self, other, f_ini_write_real, "options", "lang", Global(v_lang));
    WriteFlag(self, other, "options", Str("music"), Global(v_music_on));
    Call(self, other, f_ini_write_real, "options", "musicpick", Global(v_music_choice));
    Call(self, other, f_ini_write_real, "options", "volmusic", Global(v_vol_music));
    Call(self, other, f_ini_write_real, "options", "volsfx", Global(v_vol_sfx));
    WriteFlag(self, other, "options", Str("sfx"), Global(v_sfx_on));
    frame.line = 3;
    Call(self, other, f_ini_write_real, "video", "scale", Global(v_win_scale));
    WriteFlag(self, other, "video", Str("fullscreen"), Global(v_fullscreen));
    Call(self, other, f_ini_write_real, "video", "filter", Global(v_filter));
    Call(self, other, f_ini_write_real, "video", "filteramt", Global(v_filter_amt));
    frame.line = 4;
    const QFRValue cheats = Global(v_cheat_all);
    const QFRValue count = Call(self, other, f_array_length, cheats);
    for (QFRValue k = 0; k < count; ++k) {
        const QFRValue id = Call(self, other, f_string, Member(Index(cheats, k), v_id));
        WriteFlag(self, other, "cheat", id, Index(Global(v_cheat_found), k));
        WriteFlag(self, other, "cheat", id + Str("_on"), Index(Global(v_cheat_on), k));
    }
    Run(self, other, tws_Script_input_save_bindings);
    frame.line = 5;
    Call(self, other, f_ini_close);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_save(SCRIPT_PARAMS)
{
    BindGlobal(v_profile_init, tws_Script_profile_init);
    BindGlobal(v_save_load, tws_Script_save_load);
    BindGlobal(v_save_store, tws_Script_save_store);
    return result;
}
