// scr_online: the online score client. Finished cup runs go to the score service as a
// signed form (POST "?action=submit"); each cup's top list comes back from a GET
// ("?action=top&cup=C&version=V") as a JSON object {"ok": true, "liste": [...]}.
// Pending requests are kept by request id in online_reqs; obj_net hands every HTTP
// reply to online_result.
//
// The form carries every value as it is, the name too (the name entry's letters need
// no escaping), and the signature covers the same values. A
// reply that is no JSON, or whose list holds an entry among its first three (the places
// shown) without its five fields of the right kinds, counts as a failed fetch. The client keeps no clock of its own: the HTTP
// layer's time-out ends a request that is never answered.
#include <algorithm>

#include "foundation/foundation.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "track/track.h"

#include "script/script_exception.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_online_request);

namespace {

GameFunc f_string{"string"}, f_floor{"floor"}, f_sha1_string_utf8{"sha1_string_utf8"},
    f_http_post_string{"http_post_string"}, f_http_get{"http_get"}, f_ds_map_exists{"ds_map_exists"},
    f_ds_map_find_value{"ds_map_find_value"}, f_ds_map_delete{"ds_map_delete"}, f_ds_map_set{"ds_map_set"},
    f_json_parse{"json_parse"}, f_is_struct{"is_struct"}, f_is_array{"is_array"}, f_is_string{"is_string"},
    f_is_numeric{"is_numeric"}, f_array_length{"array_length"};

GameVar v_online_url{"online_url"}, v_online_key{"online_key"}, v_online_reqs{"online_reqs"},
    v_online_top{"online_top"}, v_online_state{"online_state"}, v_run_time{"run_time"}, v_run_dist{"run_dist"},
    v_crashes{"crashes"}, v_art{"art"}, v_cup{"cup"}, v_ok{"ok"},
    v_liste{"liste"}, v_name{"name"}, v_score{"score"}, v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"},
    v_online_on{"online_on"}, v_online_sig{"online_sig"},
    v_online_submit{"online_submit"}, v_online_fetch{"online_fetch"}, v_online_result{"online_result"};

const char* const kVersion = "0.2.0";
const char* const kBuild = "58";
constexpr int kStateLoading = 1, kStateLoaded = 2, kStateFailed = 3;
constexpr int kShownPlaces = 3;                 // the places the score screen shows

QFRValue AsText(CInstance* self, CInstance* other, const QFRValue& value) { return Call(self, other, f_string, value); }

void Log(CInstance* self, CInstance* other, const QFRValue& line) { Run(self, other, tws_Script_dev_log, line); }

QFRValue StateOf(const QFRValue& cup) { return Index(Global(v_online_state), cup); }

void SetState(const QFRValue& cup, int state) { SetIndex(Global(v_online_state), cup, QFRValue(state)); }

// The JSON value of a reply, or undefined when the text is no JSON.
QFRValue ParseReply(CInstance* self, CInstance* other, const QFRValue& text)
{
    try {
        return Call(self, other, f_json_parse, AsText(self, other, text));
    } catch (const QFTWSException&) {
        return Undefined();
    }
}

// The struct's field, or undefined when it has none (reading a missing one raises).
QFRValue Field(const QFRValue& holder, const GameVar& field)
{
    try {
        return Member(holder, field);
    } catch (const QFTWSException&) {
        return Undefined();
    }
}

// The runtime's truth test, where a value it cannot judge (text, an array, a struct)
// is not true: a service answering "ok" with such a value has failed the request, and
// the test's error must not escape into the game.
bool IsTrue(const QFRValue& value)
{
    try {
        return bool(value);
    } catch (const QFTWSException&) {
        return false;
    }
}

bool FieldIs(CInstance* self, CInstance* other, const QFRValue& entry, const GameVar& field, const GameFunc& test)
{
    return bool(Call(self, other, test, Field(entry, field)));
}

// A list the screen can show: no array at all (shown as empty rows), or an array whose
// first three entries (the places the screen shows) each carry name and datum as text
// and score, goal and veh as numbers. The score screen reads those five fields of every
// entry it shows; one it lacks, or of another kind, would raise a script error there,
// which ends the game. A list with such an entry fails the cup's list instead of being
// stored; entries past the shown places are never read, so they are stored as sent.
bool ListIsSound(CInstance* self, CInstance* other, const QFRValue& list)
{
    if (!bool(Call(self, other, f_is_array, list))) return true;
    const int count = std::min(int(Call(self, other, f_array_length, list)), kShownPlaces);
    for (int i = 0; i < count; ++i) {
        const QFRValue entry = Index(list, QFRValue(i));
        if (!bool(Call(self, other, f_is_struct, entry))) return false;
        if (!FieldIs(self, other, entry, v_name, f_is_string) || !FieldIs(self, other, entry, v_datum, f_is_string) ||
            !FieldIs(self, other, entry, v_score, f_is_numeric) || !FieldIs(self, other, entry, v_goal, f_is_numeric) ||
            !FieldIs(self, other, entry, v_veh, f_is_numeric))
            return false;
    }
    return true;
}

}  // namespace

// online_request(art, cup): one pending request.
QFRValue& tws_Script_online_request(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_request", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_online_request));
    SetOwn(self, v_art, Arg(argc, args, 0));
    SetOwn(self, v_cup, Arg(argc, args, 1));
    return result = Undefined();
}

namespace {
// The request is a literal of online_submit and online_fetch: no global names its constructor.
const LiteralConstructor kOnlineRequest{tws_Script_online_request};
}  // namespace

QFRValue& tws_Script_online_on(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_on", 1);
    return result = QFRValue(Global(v_online_url) != Str("") && Global(v_online_key) != Str(""));
}

QFRValue& tws_Script_online_sig(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_sig", 1);
    return result = Call(self, other, f_sha1_string_utf8, Arg(argc, args, 0) + Str("|") + Global(v_online_key));
}

QFRValue& tws_Script_online_submit(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_submit", 1);
    const QFRValue cup = Arg(argc, args, 0), name = Arg(argc, args, 1), score = Arg(argc, args, 2),
                   goal = Arg(argc, args, 3), veh = Arg(argc, args, 4);
    if (!bool(Run(self, other, tws_Script_online_on))) {
        Log(self, other, Str("online_submit: url/key fehlt, keine Meldung"));
        return result = Undefined();
    }
    frame.line = 2;
    if (bool(Run(self, other, tws_Script_cheat_any))) {
        Log(self, other, Str("online_submit: Cheat aktiv, keine Meldung"));
        return result = Undefined();
    }
    frame.line = 3;
    const QFRValue points = Call(self, other, f_floor, score);
    const QFRValue zeit = Call(self, other, f_floor, Global(v_run_time));
    const QFRValue km = Call(self, other, f_floor, Run(self, other, tws_Script_units_to_km, Global(v_run_dist)));
    const QFRValue unfaelle = Global(v_crashes);
    frame.line = 4;
    struct Field {
        const char* key;
        QFRValue value;
    };
    const Field fields[] = {{"cup", cup},     {"name", name},         {"score", points}, {"goal", goal},
                            {"veh", veh},     {"version", Str(kVersion)}, {"build", Str(kBuild)},
                            {"zeit", zeit},   {"km", km},             {"unfaelle", unfaelle}};
    QFRValue payload = Str("");
    QFRValue body = Str("");
    for (const Field& f : fields) {
        const QFRValue text = AsText(self, other, f.value);
        payload = f.key == fields[0].key ? text : payload + Str("|") + text;
        body = body + Str(f.key == fields[0].key ? "" : "&") + Str(f.key) + Str("=") + text;
    }
    body = body + Str("&sig=") + Run(self, other, tws_Script_online_sig, payload);
    frame.line = 5;
    const QFRValue id = Call(self, other, f_http_post_string, Global(v_online_url) + Str("?action=submit"), body);
    Call(self, other, f_ds_map_set, Global(v_online_reqs), id, New(self, other, kOnlineRequest, Str("submit"), cup));
    Log(self, other, Str("online_submit: Anfrage ") + AsText(self, other, id) + Str(" -> ") + body);
    return result = Undefined();
}

QFRValue& tws_Script_online_fetch(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_fetch", 1);
    const QFRValue cup = Arg(argc, args, 0);
    if (!bool(Run(self, other, tws_Script_online_on))) return result = Undefined();
    frame.line = 2;
    if (StateOf(cup) == kStateLoading) return result = Undefined();
    frame.line = 3;
    SetState(cup, kStateLoading);
    const QFRValue id = Call(self, other, f_http_get, Global(v_online_url) + Str("?action=top&cup=") +
                                                          AsText(self, other, cup) + Str("&version=") + Str(kVersion));
    Call(self, other, f_ds_map_set, Global(v_online_reqs), id, New(self, other, kOnlineRequest, Str("top"), cup));
    Log(self, other, Str("online_fetch: Anfrage ") + AsText(self, other, id) + Str(" Cup ") + AsText(self, other, cup));
    return result = Undefined();
}

QFRValue& tws_Script_online_result(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_result", 1);
    const QFRValue id = Arg(argc, args, 0), status = Arg(argc, args, 1), httpStatus = Arg(argc, args, 2),
                   reply = Arg(argc, args, 3);
    const QFRValue reqs = Global(v_online_reqs);
    if (!bool(Call(self, other, f_ds_map_exists, reqs, id))) return result = Undefined();
    if (status > QFRValue(0)) return result = Undefined();
    frame.line = 2;
    const QFRValue req = Call(self, other, f_ds_map_find_value, reqs, id);
    Call(self, other, f_ds_map_delete, reqs, id);
    Log(self, other, Str("online_result: Anfrage ") + AsText(self, other, id) + Str(" (") + Member(req, v_art) +
                         Str(") HTTP ") + AsText(self, other, httpStatus) + Str(" Status ") +
                         AsText(self, other, status) + Str(" Antwort: ") + AsText(self, other, reply));
    if (Member(req, v_art) != Str("top")) return result = Undefined();
    frame.line = 3;
    const QFRValue cup = Member(req, v_cup);
    if (httpStatus != QFRValue(200) || status < QFRValue(0)) {
        SetState(cup, kStateFailed);
        return result = Undefined();
    }
    frame.line = 4;
    const QFRValue value = ParseReply(self, other, reply);
    if (!bool(Call(self, other, f_is_struct, value)) || !IsTrue(Field(value, v_ok))) {
        SetState(cup, kStateFailed);
        return result = Undefined();
    }
    frame.line = 5;
    const QFRValue list = Field(value, v_liste);
    if (!ListIsSound(self, other, list)) {
        SetState(cup, kStateFailed);
        return result = Undefined();
    }
    SetIndex(Global(v_online_top), cup, list);
    SetState(cup, kStateLoaded);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_online(SCRIPT_PARAMS)
{
    BindGlobal(v_online_on, tws_Script_online_on);
    BindGlobal(v_online_sig, tws_Script_online_sig);
    BindGlobal(v_online_submit, tws_Script_online_submit);
    BindGlobal(v_online_fetch, tws_Script_online_fetch);
    BindGlobal(v_online_result, tws_Script_online_result);
    return result;
}
