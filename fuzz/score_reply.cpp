// A reply of the score service to a list request, as online_result gets it from the
// HTTP event: the game is booted once, and every input is the reply's body (the text
// up to its first zero byte, as the event carries it) to a pending request for cup 0.
// Whatever the bytes, the request is done with, the cup's state is 2 (loaded) or 3
// (failed), and a loaded list is either no array or an array of entries the score
// tables can show: name and date as text, score, goal and vehicle as numbers.
#include <string>

#include "persist/persist.h"
#include "script/script_exception.h"
#include "support/game_harness.h"

namespace {

GameFunc f_ds_map_set{"ds_map_set"}, f_ds_map_exists{"ds_map_exists"}, f_is_array{"is_array"},
    f_array_length{"array_length"}, f_is_struct{"is_struct"}, f_is_string{"is_string"}, f_is_numeric{"is_numeric"};
GameVar v_online_reqs{"online_reqs"}, v_online_state{"online_state"}, v_online_top{"online_top"},
    v_online_url{"online_url"}, v_online_key{"online_key"}, v_name{"name"},
    v_score{"score"}, v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"};

// The pending request, as online_fetch makes it: a literal no global names.
const LiteralConstructor kOnlineRequest{tws_Script_online_request};

constexpr int kId = 4242;

void Require(bool ok, const char* what)
{
    if (!ok) fuzz::Fail(what);
}

bool Is(CInstance* self, const GameFunc& test, const QFRValue& entry, const GameVar& field)
{
    return bool(Call(self, self, test, Member(entry, field)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::BootGameWithOwnSaveArea("fuzz_score_reply");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    CInstance* self = fuzz::GameSelf();
    SetGlobal(v_online_url, Str("http://127.0.0.1:9/api.php"));
    SetGlobal(v_online_key, Str("key"));
    Call(self, self, f_ds_map_set, Global(v_online_reqs), kId, New(self, self, kOnlineRequest, Str("top"), 0));
    SetIndex(Global(v_online_state), 0, QFRValue(1));
    SetIndex(Global(v_online_top), 0, Undefined());
    const std::string body(reinterpret_cast<const char*>(data), size);
    QFRValue text;
    QFSetString(&text, body.c_str());
    try {
        Run(self, self, tws_Script_online_result, kId, 0, 200, text);
    } catch (const QFTWSException&) {
        fuzz::Fail("a reply raised a script error");
    }
    Require(!bool(Call(self, self, f_ds_map_exists, Global(v_online_reqs), kId)), "the request is done with");
    const QFRValue state = Index(Global(v_online_state), QFRValue(0));
    Require(state == QFRValue(2) || state == QFRValue(3), "the cup's list is loaded or failed");
    if (state != QFRValue(2)) return 0;
    const QFRValue list = Index(Global(v_online_top), QFRValue(0));
    if (!bool(Call(self, self, f_is_array, list))) return 0;
    const int count = int(Call(self, self, f_array_length, list));
    for (int i = 0; i < count; ++i) {
        const QFRValue entry = Index(list, QFRValue(i));
        Require(bool(Call(self, self, f_is_struct, entry)), "every entry is an object");
        Require(Is(self, f_is_string, entry, v_name) && Is(self, f_is_string, entry, v_datum),
                "name and date are text");
        Require(Is(self, f_is_numeric, entry, v_score) && Is(self, f_is_numeric, entry, v_goal) &&
                    Is(self, f_is_numeric, entry, v_veh),
                "score, goal and vehicle are numbers");
    }
    return 0;
}
