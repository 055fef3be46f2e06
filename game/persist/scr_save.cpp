// scr_save: the settings and progress file "pelmont.ini" and the local score tables.
// save_load reads every persisted global once at start-up, with its default and its
// clamp; save_store writes them all back after every change worth keeping (the runtime's
// INI close replaces the file whole, through a temporary file and a rename, and reports a
// failed write on the console). The key bindings are read and written last, by the
// controls' own functions, while the file is open. Each cup keeps its three best runs,
// best first, and five goal marks that are never cleared.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_score_entry);

namespace {

GameFunc f_ini_open{"ini_open"}, f_ini_close{"ini_close"}, f_ini_read_real{"ini_read_real"},
    f_ini_read_string{"ini_read_string"}, f_ini_write_real{"ini_write_real"},
    f_ini_write_string{"ini_write_string"}, f_clamp{"clamp"}, f_string{"string"},
    f_string_length{"string_length"}, f_array_push{"array_push"}, f_is_nan{"is_nan"},
    f_is_infinity{"is_infinity"};

GameVar v_scores{"scores"}, v_goals_seen{"goals_seen"}, v_awards{"awards"}, v_eggs_seen{"eggs_seen"},
    v_stages_driven{"stages_driven"}, v_cup_done{"cup_done"}, v_stat_crashes{"stat_crashes"},
    v_stat_full_t{"stat_full_t"}, v_stat_dist{"stat_dist"}, v_stat_races{"stat_races"}, v_stat_wins{"stat_wins"},
    v_stat_duels{"stat_duels"}, v_stat_risky{"stat_risky"}, v_profile_name{"profile_name"}, v_bm_url{"bm_url"},
    v_online_url{"online_url"}, v_online_key{"online_key"}, v_dev_mode{"dev_mode"}, v_custom_dir{"custom_dir"},
    v_lang{"lang"}, v_music_on{"music_on"}, v_music_choice{"music_choice"}, v_vol_music{"vol_music"},
    v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"}, v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"},
    v_filter{"filter"}, v_filter_amt{"filter_amt"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"},
    v_id{"id"}, v_cup{"cup"}, v_name{"name"}, v_score{"score"}, v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"},
    v_save_load{"save_load"}, v_save_store{"save_store"}, v_score_list{"score_list"}, v_score_rank{"score_rank"},
    v_score_insert{"score_insert"}, v_goal_mark{"goal_mark"};

const char* const kFile = "pelmont.ini";
// Deployment values: the game's page on the social network and the score service.
const char* const kSocialPage = "https://brellmark.example.net/flintop-vexra";
const char* const kServiceUrl = "https://scores.example.net/vexra/api.php";

// The statistics' keys of section "stats" and their globals, in file order.
struct Stat {
    const char* key;
    const GameVar& var;
};
const Stat kStats[] = {
    {"crashes", v_stat_crashes}, {"fulltime", v_stat_full_t}, {"dist", v_stat_dist}, {"races", v_stat_races},
    {"wins", v_stat_wins},       {"duels", v_stat_duels},     {"risky", v_stat_risky},
};

// Reads and writes for one open file, by the caller's self and other.
struct Ini {
    CInstance* self;
    CInstance* other;

    // Sections and keys are texts, given as literals or built values.
    // A hand-edited "nan" or "inf" reads as 0, as a word does: the volumes, statistics and
    // score entries are taken as they stand, and would carry it to the mixer and the
    // score lists, and be written back.
    template <class S, class K>
    QFRValue Real(const S& section, const K& key, const QFRValue& fallback) const
    {
        const QFRValue value = Ranged(section, key, fallback);
        return bool(Call(self, other, f_is_infinity, value)) ? QFRValue(0) : value;
    }
    // A setting brought into range after its read (clamped, or the language's fallback)
    // takes an infinity to its bound; only a NaN, which passes every comparison and
    // clamp, reads as 0.
    template <class S, class K>
    QFRValue Ranged(const S& section, const K& key, const QFRValue& fallback) const
    {
        const QFRValue value = Call(self, other, f_ini_read_real, section, key, fallback);
        return bool(Call(self, other, f_is_nan, value)) ? QFRValue(0) : value;
    }
    // A flag is true when the stored number is above 0 (0.5 and an infinity too; a word
    // and a NaN read as 0).
    template <class S, class K>
    QFRValue Flag(const S& section, const K& key, const QFRValue& fallback) const
    {
        return QFRValue(Ranged(section, key, fallback) > QFRValue(0));
    }
    template <class S, class K>
    QFRValue Text(const S& section, const K& key, const QFRValue& fallback) const
    {
        return Call(self, other, f_ini_read_string, section, key, fallback);
    }
    template <class S, class K>
    void WriteReal(const S& section, const K& key, const QFRValue& value) const
    {
        Call(self, other, f_ini_write_real, section, key, value);
    }
    template <class S, class K>
    void WriteFlag(const S& section, const K& key, const QFRValue& flag) const
    {
        Call(self, other, f_ini_write_real, section, key, bool(flag) ? 1 : 0);
    }
    template <class S, class K>
    void WriteText(const S& section, const K& key, const QFRValue& value) const
    {
        Call(self, other, f_ini_write_string, section, key, value);
    }
    // A name and an index in decimal: "name" + 2 is "name2".
    QFRValue Key(const char* name, const QFRValue& i) const { return Str(name) + Call(self, other, f_string, i); }
    // The sections of cups 1 and up carry the cup's index; cup 0's has none.
    QFRValue CupSection(const char* name, const QFRValue& c) const { return c == QFRValue(0) ? Str(name) : Key(name, c); }
    QFRValue GoalKey(const QFRValue& c, const QFRValue& g) const
    {
        return Key("c", c) + Str("g") + Call(self, other, f_string, g);
    }
};

// "LEER" for an empty text, else "gesetzt".
QFRValue SetOrEmpty(const QFRValue& text) { return Str(text == Str("") ? "LEER" : "gesetzt"); }

// The entry is a literal of save_load and score_insert: no global names its constructor.
const LiteralConstructor kScoreEntry{tws_Script_score_entry};

QFRValue ScoreEntry(CInstance* self, CInstance* other, const QFRValue& name, const QFRValue& score,
                    const QFRValue& datum, const QFRValue& goal, const QFRValue& veh)
{
    return New(self, other, kScoreEntry, name, score, datum, goal, veh);
}

}  // namespace

// One run of a cup's local list: driver name, score, date text, goal and vehicle.
QFRValue& tws_Script_score_entry(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_score_entry", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_score_entry));
    SetOwn(self, v_name, Arg(argc, args, 0));
    SetOwn(self, v_score, Arg(argc, args, 1));
    SetOwn(self, v_datum, Arg(argc, args, 2));
    SetOwn(self, v_goal, Arg(argc, args, 3));
    SetOwn(self, v_veh, Arg(argc, args, 4));
    return result;
}

// ---------------------------------------------------------------- the file

QFRValue& tws_Script_save_load(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_save_load", 1);
    const Ini ini{self, other};
    Call(self, other, f_ini_open, kFile);
    const QFRValue cups = Run(self, other, tws_Script_cup_count);
    frame.line = 2;
    // Cup 0's marks fall back on the older keys g0..g4, which are read and never written.
    SetGlobal(v_goals_seen, Array(self, other));
    for (QFRValue c = 0; c < cups; ++c) {
        QFRValue row = Array(self, other);
        for (QFRValue g = 0; g < kGoalsPerCup; ++g) {
            const QFRValue fallback = c == QFRValue(0) ? ini.Real("goals", ini.Key("g", g), 0) : QFRValue(0);
            Call(self, other, f_array_push, row, ini.Flag("goals", ini.GoalKey(c, g), fallback));
        }
        Call(self, other, f_array_push, Global(v_goals_seen), row);
    }
    frame.line = 3;
    SetGlobal(v_scores, Array(self, other));
    for (QFRValue c = 0; c < cups; ++c) {
        const QFRValue section = ini.CupSection("top", c);
        QFRValue list = Array(self, other);
        for (QFRValue i = 0; i < kScoreSlots; ++i)
            Call(self, other, f_array_push, list,
                 ScoreEntry(self, other, ini.Text(section, ini.Key("name", i), Str("")),
                            ini.Real(section, ini.Key("score", i), 0), ini.Text(section, ini.Key("date", i), Str("")),
                            ini.Real(section, ini.Key("goal", i), -1), ini.Real(section, ini.Key("veh", i), -1)));
        Call(self, other, f_array_push, Global(v_scores), list);
    }
    frame.line = 4;
    SetGlobal(v_awards, Array(self, other));
    for (QFRValue k = 0; k < kAwardCount; ++k)
        Call(self, other, f_array_push, Global(v_awards), ini.Flag("award", ini.Key("a", k), 0));
    frame.line = 5;
    SetGlobal(v_eggs_seen, Array(self, other));
    for (QFRValue k = 0; k < kEggCount; ++k)
        Call(self, other, f_array_push, Global(v_eggs_seen), ini.Flag("eggs", ini.Key("e", k), 0));
    frame.line = 6;
    SetGlobal(v_stages_driven, Array(self, other));
    for (QFRValue c = 0; c < cups; ++c) {
        const QFRValue section = ini.CupSection("driven", c);
        QFRValue row = Array(self, other);
        for (QFRValue s = 0; s < kStagesPerCup; ++s)
            Call(self, other, f_array_push, row, ini.Flag(section, ini.Key("s", s), 0));
        Call(self, other, f_array_push, Global(v_stages_driven), row);
    }
    frame.line = 7;
    SetGlobal(v_cup_done, Array(self, other));
    for (QFRValue c = 0; c < cups; ++c)
        Call(self, other, f_array_push, Global(v_cup_done), ini.Flag("done", ini.Key("c", c), 0));
    frame.line = 8;
    for (const Stat& stat : kStats) SetGlobal(stat.var, ini.Real("stats", Str(stat.key), 0));
    frame.line = 9;
    SetGlobal(v_profile_name, ini.Text("profile", "name", Str("")));
    SetGlobal(v_bm_url, ini.Text("social", "brellmark", Str(kSocialPage)));
    SetGlobal(v_online_url, ini.Text("online", "url", Str(kServiceUrl)));
    frame.line = 12;
    SetGlobal(v_online_key, ini.Text("online", "key", Str("")));
    if (Global(v_online_key) == Str("")) SetGlobal(v_online_key, Run(self, other, tws_Script_secret_api_key));
    frame.line = 13;
    SetGlobal(v_dev_mode, ini.Flag("options", "devmode", 0));
    SetGlobal(v_custom_dir, ini.Text("audio", "eigener_ordner", Str("")));
    Run(self, other, tws_Script_music_custom_scan);
    frame.line = 15;
    QFRValue line = Str("Spielstand geladen. online_url ") + SetOrEmpty(Global(v_online_url)) + Str(", online_key ");
    if (Global(v_online_key) == Str(""))
        line = line + Str("LEER");
    else
        line = line + Str("gesetzt (") +
               Call(self, other, f_string, Call(self, other, f_string_length, Global(v_online_key))) + Str(" Zeichen)");
    Run(self, other, tws_Script_dev_log, line);
    frame.line = 16;
    Run(self, other, tws_Script_track_use_cup, ini.Ranged("options", "cup", 0));
    frame.line = 17;
    const QFRValue lang = ini.Ranged("options", "lang", -1);
    SetGlobal(v_lang, lang < QFRValue(0) || lang >= QFRValue(3) ? Run(self, other, tws_Script_lang_from_system) : lang);
    frame.line = 18;
    SetGlobal(v_music_on, ini.Flag("options", "music", 1));
    SetGlobal(v_music_choice, ini.Ranged("options", "musicpick", 0));
    SetGlobal(v_vol_music, ini.Real("options", "volmusic", 0.8));
    SetGlobal(v_vol_sfx, ini.Real("options", "volsfx", 0.9));
    SetGlobal(v_sfx_on, ini.Flag("options", "sfx", 1));
    frame.line = 19;
    SetGlobal(v_win_scale, ini.Ranged("video", "scale", 3));
    SetGlobal(v_fullscreen, ini.Flag("video", "fullscreen", 0));
    SetGlobal(v_filter, ini.Ranged("video", "filter", 0));
    SetGlobal(v_filter_amt, ini.Ranged("video", "filteramt", 1));
    frame.line = 20;
    SetGlobal(v_win_scale, Call(self, other, f_clamp, Global(v_win_scale), 1, 5));
    SetGlobal(v_filter, Call(self, other, f_clamp, Global(v_filter), 0, 5));
    SetGlobal(v_filter_amt, Call(self, other, f_clamp, Global(v_filter_amt), 0.1, 1));
    SetGlobal(v_music_choice, Call(self, other, f_clamp, Global(v_music_choice), 0, 4));
    frame.line = 21;
    const QFRValue cheats = Run(self, other, tws_Script_cheat_defs);
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue k = 0; k < count; ++k) {
        const QFRValue id = Call(self, other, f_string, Member(Index(cheats, k), v_id));
        SetIndex(Global(v_cheat_found), k, ini.Flag("cheat", id, 0));
        SetIndex(Global(v_cheat_on), k, ini.Flag("cheat", id + Str("_on"), 0));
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
    const Ini ini{self, other};
    Call(self, other, f_ini_open, kFile);
    const QFRValue cups = Run(self, other, tws_Script_cup_count);
    frame.line = 2;
    for (QFRValue c = 0; c < cups; ++c) {
        const QFRValue section = ini.CupSection("top", c);
        const QFRValue list = Index(Global(v_scores), c);
        for (QFRValue i = 0; i < kScoreSlots; ++i) {
            const QFRValue entry = Index(list, i);
            ini.WriteText(section, ini.Key("name", i), Member(entry, v_name));
            ini.WriteReal(section, ini.Key("score", i), Member(entry, v_score));
            ini.WriteText(section, ini.Key("date", i), Member(entry, v_datum));
            ini.WriteReal(section, ini.Key("goal", i), Member(entry, v_goal));
            ini.WriteReal(section, ini.Key("veh", i), Member(entry, v_veh));
        }
    }
    frame.line = 3;
    for (QFRValue c = 0; c < cups; ++c) {
        const QFRValue row = Index(Global(v_goals_seen), c);
        for (QFRValue g = 0; g < kGoalsPerCup; ++g) ini.WriteFlag("goals", ini.GoalKey(c, g), Index(row, g));
    }
    frame.line = 4;
    for (QFRValue k = 0; k < kAwardCount; ++k) ini.WriteFlag("award", ini.Key("a", k), Index(Global(v_awards), k));
    for (QFRValue k = 0; k < kEggCount; ++k) ini.WriteFlag("eggs", ini.Key("e", k), Index(Global(v_eggs_seen), k));
    frame.line = 5;
    for (QFRValue c = 0; c < cups; ++c) {
        const QFRValue section = ini.CupSection("driven", c);
        const QFRValue row = Index(Global(v_stages_driven), c);
        for (QFRValue s = 0; s < kStagesPerCup; ++s) ini.WriteFlag(section, ini.Key("s", s), Index(row, s));
    }
    frame.line = 6;
    for (QFRValue c = 0; c < cups; ++c) ini.WriteFlag("done", ini.Key("c", c), Index(Global(v_cup_done), c));
    frame.line = 7;
    for (const Stat& stat : kStats) ini.WriteReal("stats", Str(stat.key), Global(stat.var));
    frame.line = 8;
    ini.WriteText("profile", "name", Global(v_profile_name));
    ini.WriteText("social", "brellmark", Global(v_bm_url));
    ini.WriteText("online", "url", Global(v_online_url));
    frame.line = 9;
    // The built-in key never goes to the file; a key line already there stays as it is.
    const QFRValue key = Global(v_online_key);
    if (key != Str("") && key != Run(self, other, tws_Script_secret_api_key)) ini.WriteText("online", "key", key);
    frame.line = 10;
    ini.WriteFlag("options", "devmode", Global(v_dev_mode));
    ini.WriteText("audio", "eigener_ordner", Global(v_custom_dir));
    frame.line = 11;
    ini.WriteReal("options", "lang", Global(v_lang));
    ini.WriteReal("options", "cup", Global(v_cup));
    ini.WriteFlag("options", "music", Global(v_music_on));
    ini.WriteReal("options", "musicpick", Global(v_music_choice));
    ini.WriteReal("options", "volmusic", Global(v_vol_music));
    ini.WriteReal("options", "volsfx", Global(v_vol_sfx));
    ini.WriteFlag("options", "sfx", Global(v_sfx_on));
    frame.line = 12;
    ini.WriteReal("video", "scale", Global(v_win_scale));
    ini.WriteFlag("video", "fullscreen", Global(v_fullscreen));
    ini.WriteReal("video", "filter", Global(v_filter));
    ini.WriteReal("video", "filteramt", Global(v_filter_amt));
    frame.line = 13;
    const QFRValue cheats = Run(self, other, tws_Script_cheat_defs);
    const QFRValue count = Run(self, other, tws_Script_cheat_count);
    for (QFRValue k = 0; k < count; ++k) {
        const QFRValue id = Call(self, other, f_string, Member(Index(cheats, k), v_id));
        ini.WriteFlag("cheat", id, Index(Global(v_cheat_found), k));
        ini.WriteFlag("cheat", id + Str("_on"), Index(Global(v_cheat_on), k));
    }
    frame.line = 14;
    Run(self, other, tws_Script_input_save_bindings);
    frame.line = 15;
    Call(self, other, f_ini_close);
    return result = Undefined();
}

// ---------------------------------------------------------------- scores and goals

// The list itself, so that changes through it change the table.
QFRValue& tws_Script_score_list(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_score_list", 1);
    QFRValue c = Arg(argc, args, 0);
    if (IsUndefined(c) || c < QFRValue(0)) c = Global(v_cup);
    return result = Index(Global(v_scores), c);
}

// A tie keeps the older entry ahead; a score of 0 or less never enters.
QFRValue& tws_Script_score_rank(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_score_rank", 1);
    const QFRValue score = Arg(argc, args, 0);
    const QFRValue list = Run(self, other, tws_Script_score_list);
    for (QFRValue i = 0; i < kScoreSlots; ++i)
        if (score > Member(Index(list, i), v_score)) return result = i;
    return result = QFRValue(-1);
}

QFRValue& tws_Script_score_insert(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_score_insert", 1);
    const QFRValue score = Arg(argc, args, 1);
    const QFRValue r = Run(self, other, tws_Script_score_rank, score);
    if (r < QFRValue(0)) return result = QFRValue(-1);
    frame.line = 2;
    QFRValue list = Run(self, other, tws_Script_score_list);
    for (QFRValue j = kScoreSlots - 1; j > r; --j) SetIndex(list, j, Index(list, j - 1));
    frame.line = 4;
    SetIndex(list, r,
             ScoreEntry(self, other, Arg(argc, args, 0), score, Run(self, other, tws_Script_fmt_date_today),
                        Arg(argc, args, 2), Arg(argc, args, 3)));
    frame.line = 5;
    Run(self, other, tws_Script_save_store);
    return result = r;
}

QFRValue& tws_Script_goal_mark(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_goal_mark", 1);
    const QFRValue g = Arg(argc, args, 0);
    if (g < QFRValue(0) || g > QFRValue(kGoalsPerCup - 1)) return result = Undefined();
    frame.line = 2;
    QFRValue row = Index(Global(v_goals_seen), Global(v_cup));
    SetIndex(row, g, true);
    frame.line = 3;
    Run(self, other, tws_Script_save_store);
    Run(self, other, tws_Script_award_check);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_save(SCRIPT_PARAMS)
{
    BindGlobal(v_save_load, tws_Script_save_load);
    BindGlobal(v_save_store, tws_Script_save_store);
    BindGlobal(v_score_list, tws_Script_score_list);
    BindGlobal(v_score_rank, tws_Script_score_rank);
    BindGlobal(v_score_insert, tws_Script_score_insert);
    BindGlobal(v_goal_mark, tws_Script_goal_mark);
    return result;
}
