// The online score client against a score service of our own (Python's http.server,
// hashlib and json, tests/data/game/score_service.py) on 127.0.0.1, through the real
// runner: submissions byte for byte with the signature checked by hashlib, list
// requests, every kind of reply driving the cup's list state, and the score tables
// screen asking only for the shown page's cups in state 0 or 3, only in the online
// view. The game's requests reach obj_net's HTTP event as the runner steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "screens_fixture.h"
#include "support/python_peer.h"
#include "support/save_area.h"
#include "support/suite_paths.h"


namespace {

GameFunc f_ds_map_size{"ds_map_size"}, f_ds_map_clear{"ds_map_clear"}, f_ds_map_set{"ds_map_set"},
    f_http_set_connect_timeout{"http_set_connect_timeout"}, f_array_length{"array_length"},
    f_json_parse{"json_parse"}, f_is_undefined{"is_undefined"},
    f_variable_struct_names_count{"variable_struct_names_count"};

GameVar v_online_url{"online_url"}, v_online_key{"online_key"}, v_online_reqs{"online_reqs"},
    v_online_top{"online_top"}, v_online_state{"online_state"}, v_run_time{"run_time"}, v_run_dist{"run_dist"},
    v_crashes{"crashes"}, v_cheat_on{"cheat_on"}, v_cheat_found{"cheat_found"}, v_dev_mode{"dev_mode"}, v_dev_file{"dev_file"},
    v_online_view{"online_view"}, v_page{"page"}, v_profile_name{"profile_name"}, v_goals_seen{"goals_seen"},
    v_stat_races{"stat_races"}, v_stat_wins{"stat_wins"}, v_stat_duels{"stat_duels"}, v_stat_dist{"stat_dist"},
    v_stat_crashes{"stat_crashes"}, v_stat_full_t{"stat_full_t"}, v_stat_risky{"stat_risky"}, v_awards{"awards"};

// The score client's request record, as online_submit and online_fetch make it.
const LiteralConstructor kOnlineRequest{tws_Script_online_request};

const char* const kKey = "testkey";
GameVar s_name_mode{"name_mode"};

class OnlineScores : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ASSERT_GT(m_service.Port(), 0);
        std::remove(m_log.c_str());
        m_url = Global(v_online_url);
        m_key = Global(v_online_key);
        m_runTime = Global(v_run_time);
        m_runDist = Global(v_run_dist);
        m_crashes = Global(v_crashes);
        SetGlobal(v_online_key, Str(kKey));
        Use("ok");
        Call(Self(), Self(), f_http_set_connect_timeout, 60000);
        // An earlier test of the process may have left a request waiting: a cup run
        // through the name entry submits to the game's own service, whose failure
        // comes back late on a loaded machine. Its reply, if any, finds no entry.
        Call(Self(), Self(), f_ds_map_clear, Global(v_online_reqs));
    }
    void TearDown() override
    {
        Settle();
        SetGlobal(v_online_url, m_url);
        SetGlobal(v_online_key, m_key);
        SetGlobal(v_run_time, m_runTime);
        SetGlobal(v_run_dist, m_runDist);
        SetGlobal(v_crashes, m_crashes);
        Call(Self(), Self(), f_http_set_connect_timeout, 60000);
        g_httpReplyLimit = 67108864;
        Call(Self(), Self(), f_ds_map_clear, Global(v_online_reqs));
        for (int c = 0; c < 4; ++c) {
            SetIndex(Global(v_online_state), c, QFRValue(0));
            SetIndex(Global(v_online_top), c, Array(Self(), Self()));
        }
        ScreenFixture::TearDown();
    }

    // Points the client at the service in one of its modes.
    void Use(const std::string& mode)
    {
        m_address = m_service.Url("/" + mode + "/api.php");
        QFRValue url;
        QFSetString(&url, m_address.c_str());
        SetGlobal(v_online_url, url);
    }
    static int Pending() { return int(Num(Call(Self(), Self(), f_ds_map_size, Global(v_online_reqs)))); }
    // Steps the game until no score request is pending (at most 25 seconds, well
    // under the slow service's silence).
    static void Settle()
    {
        const auto start = std::chrono::steady_clock::now();
        while (Pending() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(25)) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static int State(int cup) { return int(Num(Index(Global(v_online_state), QFRValue(cup)))); }

    std::string m_log = SaveArea() + "/score_service.log";
    PythonPeer m_service{std::string(TW_TEST_DATA) + "/game/score_service.py", {m_log, kKey}};
    std::string m_address;
    QFRValue m_url, m_key, m_runTime, m_runDist, m_crashes;
};

TEST_F(OnlineScores, SubmissionsAreSignedFormsOfTheRun)
{
    SetGlobal(v_run_time, 95.7);
    SetGlobal(v_run_dist, 2000000);
    SetGlobal(v_crashes, 3);
    // The body carries the name exactly as given, and the service, decoding the form,
    // signs what it reads. Every letter of the name entry's alphabet passes a form as it
    // is; a name holding the form's own marks (only a hand-edited settings file gives
    // one) still goes out unchanged, and the service can no longer read it.
    const struct {
        const char* name;
        const char* sig;                         // when known beforehand (hashlib)
        const char* logged;                      // the name as the service's log shows it (JSON)
        bool readable;                           // the service reads the name back and the signature holds
    } cases[] = {
        {"ANNA", "5b1c89cc4ac35419a2b36153b311d68100c25dc4", "ANNA", true},
        {"NO NAME", "0483f6affce5bd6d87fa8ad2803659845a057fd9", "NO NAME", true},
        {" A.B-C!? ", nullptr, " A.B-C!? ", true},
        {"\xC3\x84RGER", nullptr, "\\u00c4RGER", true},
        {"A&B=C+%", nullptr, "A&B=C+%", false},
    };
    for (const auto& c : cases) {
        std::remove(m_log.c_str());
        Script(tws_Script_online_submit, 0, Str(c.name), 1234.9, 2, 1);
        EXPECT_EQ(Pending(), 1) << c.name;
        Settle();
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), 1u) << c.name;
        const std::string body = std::string("cup=0&name=") + c.logged +
                                 "&score=1234&goal=2&veh=1&version=0.2.0&build=58&zeit=95&km=14&unfaelle=3&sig=";
        EXPECT_NE(log[0].find("\"method\": \"POST\""), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("\"query\": \"action=submit\""), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("\"content_type\": \"application/x-www-form-urlencoded\""), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("\"body\": \"" + body + (c.sig != nullptr ? c.sig : "")), std::string::npos) << log[0];
        if (!c.readable) continue;
        EXPECT_NE(log[0].find("\"sig_ok\": true"), std::string::npos) << c.name << ": " << log[0];
        EXPECT_NE(log[0].find("\"name\": \"" + std::string(c.logged) + "\""), std::string::npos) << log[0];
    }
}

TEST_F(OnlineScores, NothingIsSentWithoutAServiceOrWithACheat)
{
    SetGlobal(v_online_url, Str(""));
    Script(tws_Script_online_submit, 0, Str("ANNA"), 10, 0, 0);
    Script(tws_Script_online_fetch, 0);
    EXPECT_EQ(State(0), 0);
    Use("ok");
    SetGlobal(v_online_key, Str(""));
    EXPECT_FALSE(bool(Script(tws_Script_online_on)));
    Script(tws_Script_online_submit, 0, Str("ANNA"), 10, 0, 0);
    SetGlobal(v_online_key, Str(kKey));
    const QFRValue found = Index(Global(v_cheat_found), QFRValue(0)), on = Index(Global(v_cheat_on), QFRValue(0));
    SetIndex(Global(v_cheat_found), 0, true);
    SetIndex(Global(v_cheat_on), 0, true);
    ASSERT_TRUE(bool(Script(tws_Script_cheat_any)));
    Script(tws_Script_online_submit, 0, Str("ANNA"), 10, 0, 0);
    SetIndex(Global(v_cheat_found), 0, found);
    SetIndex(Global(v_cheat_on), 0, on);
    EXPECT_EQ(Pending(), 0);
    Steps(5);
    EXPECT_TRUE(Log().empty()) << "no request went out";
}

// A submission skipped for want of a service or for a cheat says why in the developer log.
TEST_F(OnlineScores, ASkippedSubmissionSaysWhyInTheDeveloperLog)
{
    SetGlobal(v_dev_mode, true);
    SetGlobal(v_dev_file, Str(""));
    SetGlobal(v_online_url, Str(""));
    Script(tws_Script_online_submit, 0, Str("ANNA"), 10, 0, 0);
    Use("ok");
    const QFRValue found = Index(Global(v_cheat_found), QFRValue(0)), on = Index(Global(v_cheat_on), QFRValue(0));
    SetIndex(Global(v_cheat_found), 0, true);
    SetIndex(Global(v_cheat_on), 0, true);
    Script(tws_Script_online_submit, 0, Str("ANNA"), 10, 0, 0);
    SetIndex(Global(v_cheat_found), 0, found);
    SetIndex(Global(v_cheat_on), 0, on);
    const QFRValue named = Global(v_dev_file);
    const char* name = named;
    const std::string file = name != nullptr ? name : "";
    SetGlobal(v_dev_mode, false);
    SetGlobal(v_dev_file, Str(""));
    ASSERT_FALSE(file.empty());
    const std::string log = ReadAll(SaveArea() + "/" + file);
    const size_t none = log.find("  online_submit: url/key fehlt, keine Meldung\r\n");
    const size_t cheat = log.find("  online_submit: Cheat aktiv, keine Meldung\r\n");
    EXPECT_NE(none, std::string::npos) << log;
    EXPECT_NE(cheat, std::string::npos) << log;
    EXPECT_LT(none, cheat) << log;
    EXPECT_EQ(Pending(), 0);
}

TEST_F(OnlineScores, RepliesDriveTheCupsListState)
{
    const struct {
        const char* mode;
        int state;
        int entries;                             // -1: no list (undefined)
    } cases[] = {
        {"ok", 2, 4},      {"short", 2, 1},   {"noliste", 2, -1}, {"404", 3, 0},   {"notjson", 3, 0},
        {"okfalse", 3, 0}, {"array", 3, 0},   {"badentry", 3, 0}, {"reset", 3, 0},
    };
    for (const auto& c : cases) {
        std::remove(m_log.c_str());
        SetIndex(Global(v_online_state), 1, QFRValue(0));
        SetIndex(Global(v_online_top), 1, Array(Self(), Self()));
        Use(c.mode);
        Script(tws_Script_online_fetch, 1);
        EXPECT_EQ(State(1), 1) << c.mode;
        Script(tws_Script_online_fetch, 1);
        EXPECT_EQ(Pending(), 1) << c.mode << ": a second fetch while loading asks nothing";
        Settle();
        EXPECT_EQ(State(1), c.state) << c.mode;
        // (libcurl sends a request again once when a reused connection was reset.)
        const std::vector<std::string> log = Log();
        ASSERT_FALSE(log.empty()) << c.mode;
        for (const std::string& line : log) {
            EXPECT_NE(line.find("\"method\": \"GET\""), std::string::npos) << line;
            EXPECT_NE(line.find("\"query\": \"action=top&cup=1&version=0.2.0\""), std::string::npos) << line;
        }
        const QFRValue list = Index(Global(v_online_top), QFRValue(1));
        if (c.entries < 0) EXPECT_TRUE(bool(Call(Self(), Self(), f_is_undefined, list))) << c.mode;
        else if (c.state == 2) EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, list)), c.entries) << c.mode;
        else EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, list)), 0) << c.mode << ": the earlier list stays";
    }
}

// The score reader's bound is the HTTP reply limit: a list reply of 4 MiB fails the
// cup's list under a limit of 1 MiB (the earlier list stays), is taken under the one
// at start, and the next request after a failure is served.
TEST_F(OnlineScores, AReplyPastTheReplyLimitFailsTheList)
{
    Use("big");
    g_httpReplyLimit = 1048576;
    Script(tws_Script_online_fetch, 2);
    Settle();
    EXPECT_EQ(State(2), 3);
    EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, Index(Global(v_online_top), QFRValue(2)))), 0) << "the earlier list stays";
    g_httpReplyLimit = 67108864;
    Script(tws_Script_online_fetch, 2);
    Settle();
    EXPECT_EQ(State(2), 2);
    EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, Index(Global(v_online_top), QFRValue(2)))), 4);
    Use("ok");
    g_httpReplyLimit = 1048576;
    Script(tws_Script_online_fetch, 1);
    Settle();
    EXPECT_EQ(State(1), 2) << "a small reply under the small limit";
}

TEST_F(OnlineScores, ASilentServiceFailsAfterTheTimeOutInWholeSeconds)
{
    Use("slow");
    Call(Self(), Self(), f_http_set_connect_timeout, 1);
    const auto start = std::chrono::steady_clock::now();
    Script(tws_Script_online_fetch, 2);
    Settle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(State(2), 3);
    // The service stays silent for 40 s, so a failure inside Settle's 25 s can only
    // be the time-out; how late the step sees it depends on the machine's load.
    EXPECT_GE(seconds, 0.9) << "1 ms is a time-out of one second, not none";
    EXPECT_LT(seconds, 25.0) << "the request ended by the time-out, not by the service's answer";
}

TEST_F(OnlineScores, ProgressAndStrangersLeaveTheRequestsAlone)
{
    Use("ok");
    Script(tws_Script_online_fetch, 3);
    ASSERT_EQ(Pending(), 1);
    Script(tws_Script_online_result, 123456, 0, 200, Str("{\"ok\":true,\"liste\":[]}"));
    EXPECT_EQ(Pending(), 1) << "an id of no score request";
    Settle();
    EXPECT_EQ(State(3), 2);
    SetIndex(Global(v_online_state), 3, QFRValue(1));
    Call(Self(), Self(), f_ds_map_set, Global(v_online_reqs), 77, New(Self(), Self(), kOnlineRequest, Str("top"), 3));
    Script(tws_Script_online_result, 77, 1, 200, Str(""));
    EXPECT_EQ(Pending(), 1) << "a progress notice";
    Script(tws_Script_online_result, 77, -1, 500, Str("connection reset"));
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(State(3), 3);
}

// A reply whose "ok" the truth test cannot judge is a failed list, not a script error
// that stops the game; what the test can judge (a number, the text "true", a struct)
// is judged as any script would. So is a list with an entry the score screen cannot read.
TEST_F(OnlineScores, AnOkOfAnotherKindIsJudgedOrFailsTheList)
{
    const std::string whole = "{\"name\":\"A\",\"score\":5,\"datum\":\"\",\"goal\":1,\"veh\":0}";
    const struct {
        std::string reply;
        int state;
    } cases[] = {
        {"{\"ok\":\"\"}", 3}, {"{\"ok\":[]}", 3},          {"{\"ok\":null}", 3},
        {"{\"ok\":1,\"liste\":[]}", 2}, {"{\"ok\":\"true\"}", 2}, {"{\"ok\":{}}", 2},
        // An entry the score screen could not show fails the list; a whole one is taken.
        {"{\"ok\":true,\"liste\":[{\"name\":\"A\"}]}", 3},
        {"{\"ok\":true,\"liste\":[7]}", 3},
        {"{\"ok\":true,\"liste\":[{\"name\":\"A\",\"score\":5,\"datum\":\"\",\"goal\":1,\"veh\":0}]}", 2},
        // The screen shows the first three entries: only those must be readable.
        {"{\"ok\":true,\"liste\":[" + whole + "," + whole + "," + whole + ",{\"name\":\"D\"},7]}", 2},
        {"{\"ok\":true,\"liste\":[" + whole + "," + whole + ",{\"name\":\"C\"}," + whole + "]}", 3},
    };
    for (const auto& c : cases) {
        SetIndex(Global(v_online_state), 3, QFRValue(1));
        Call(Self(), Self(), f_ds_map_set, Global(v_online_reqs), 78, New(Self(), Self(), kOnlineRequest, Str("top"), 3));
        QFRValue reply;
        QFSetString(&reply, c.reply.c_str());
        EXPECT_NO_THROW(Script(tws_Script_online_result, 78, 0, 200, reply)) << c.reply;
        EXPECT_EQ(Pending(), 0) << c.reply;
        EXPECT_EQ(State(3), c.state) << c.reply;
    }
}

// A list request under way keeps its cup in state 1 for as long as no final reply
// comes, however long past the HTTP time-out, on the score screen too: the client has no
// clock of its own. The request's record holds what it is and its cup, nothing more. The
// HTTP layer's final reply, a failure at its time-out, frees the cup to be asked again.
TEST_F(OnlineScores, AListRequestUnderWayWaitsForItsFinalReply)
{
    Call(Self(), Self(), f_http_set_connect_timeout, 1);
    SetIndex(Global(v_online_state), 0, QFRValue(1));
    const QFRValue req = New(Self(), Self(), kOnlineRequest, Str("top"), 0);
    EXPECT_EQ(Num(Call(Self(), Self(), f_variable_struct_names_count, req)), 2);
    Call(Self(), Self(), f_ds_map_set, Global(v_online_reqs), 88, req);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Script(tws_Script_online_fetch, 0);
    EXPECT_EQ(State(0), 1);
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    SetOwn(screen, v_online_view, true);
    Steps(3);
    EXPECT_EQ(State(0), 1) << "the screen leaves a pending list alone";
    EXPECT_EQ(Pending(), 1);
    EXPECT_TRUE(Log().empty()) << "nothing asked again";
    Script(tws_Script_online_result, 88, -1, 500, Str("Timeout was reached"));
    EXPECT_EQ(State(0), 3);
    Call(Self(), Self(), f_http_set_connect_timeout, 60000);
    Script(tws_Script_online_fetch, 0);
    EXPECT_EQ(State(0), 1) << "asked anew";
    Settle();
    EXPECT_EQ(State(0), 2);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(OnlineScores, TheScoreScreenAsksForTheShownPageOnlyInTheOnlineView)
{
    SetIndex(Global(v_online_state), 1, QFRValue(2));   // loaded on an earlier visit
    SetIndex(Global(v_online_state), 2, QFRValue(3));   // failed
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    Tap(kRight);
    Tap(kLeft);
    Steps(3);
    EXPECT_TRUE(Log().empty()) << "paging in the local view asks nothing";
    Tap(kUp);
    EXPECT_TRUE(bool(Own(screen, v_online_view)));
    EXPECT_NE(State(0), 0) << "asked for";
    EXPECT_EQ(State(1), 2);
    Settle();
    Tap(kRight);
    Settle();
    Tap(kDown);
    Tap(kRight);
    Settle();
    // Cup 0 (never asked) on page 1; on page 2 cup 2 (failed) and cup 3 (never asked),
    // at once; cup 1 was loaded and is not asked again; the local view asks nothing.
    std::vector<std::string> cups;
    for (const std::string& line : Log()) {
        const size_t at = line.find("action=top&cup=");
        cups.push_back(at == std::string::npos ? line : line.substr(at + 15, 1));
    }
    ASSERT_EQ(cups.size(), 3u);
    EXPECT_EQ(cups[0], "0");
    std::sort(cups.begin() + 1, cups.end());
    EXPECT_EQ(cups, (std::vector<std::string>{"0", "2", "3"}));
    EXPECT_EQ(s_sounds, (std::vector<int>{30, 30, 30, 30, 30, 30}));
}

// Up and start in one step: the view switches first, and asks for its lists, then the
// screen leaves for the title with the confirm sound.
TEST_F(OnlineScores, UpAndStartInOneStepSwitchTheViewThenLeave)
{
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    s_sounds.clear();
    Tap({kUp, kEnter});
    EXPECT_TRUE(bool(Own(screen, v_online_view)));
    EXPECT_EQ(State(0), 1) << "asked for";
    EXPECT_EQ(State(1), 1);
    EXPECT_EQ(s_sounds, (std::vector<int>{30, 33}));
    Steps(2);
    EXPECT_EQ(Current_Room, kRoomTitle);
}

// The texts of the online view for a canned reply, as "x,y text colour".
TEST_F(OnlineScores, TheOnlineViewShowsTheServicesRowsAndNotes)
{
    Use("short");
    SetIndex(Global(v_online_state), 1, QFRValue(3));
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    SetOwn(screen, v_online_view, true);
    Script(tws_Script_online_fetch, 0);
    Settle();
    // Box 0 (cup 0) at y0 26 with the service's one entry and two empty rows; box 1
    // (cup 1, whose request failed) with its note instead of rows.
    const std::string driven = std::to_string(int(Num(Script(tws_Script_award_stages_driven, 0))));
    const std::vector<std::string> want = {
        "160,2 HIGH SCORES 78E2FF",
        "8,6 ONLINE 96FF78",
        "312,6 PAGE 1/2 C3A596",
        "12,30 USA 78E2FF",
        "310,30 STAGES " + driven + "/15 B4988C",
        "24,42 GOAL FFDC78",
        "54,42 NAME FFDC78",
        "156,42 VEHICLE FFDC78",
        "261,42 SCORE FFDC78",
        "312,42 DATE FFDC78",
        "12,56 1 78E2FF",
        "54,56 ANNA FFFFFF",
        "24,56 ZC F0C8A0",
        "156,56 BOLT 78C8FF",
        "261,56 0012345 FFFFFF",
        "312,56  5. 3.26 F0D7C8",
        "12,69 2 648C96",
        "54,69 - - - 91786E",
        "12,82 3 648C96",
        "54,82 - - - 91786E",
        "12,110 GERMANY 78E2FF",
        "310,110 STAGES " + std::to_string(int(Num(Script(tws_Script_award_stages_driven, 1)))) + "/15 B4988C",
        "24,122 GOAL FFDC78",
        "54,122 NAME FFDC78",
        "156,122 VEHICLE FFDC78",
        "261,122 SCORE FFDC78",
        "312,122 DATE FFDC78",
        "160,148 NO CONNECTION C8ACA0",
        "160,192 THE THREE BEST RUNS COUNT PER CUP A88A7E",
        "160,213 UP/DOWN: LOCAL/ONLINE   LEFT/RIGHT: PAGE DCC3B4",
    };
    EXPECT_EQ(TextsDrawn(tws_Object_obj_scores_Draw_0, screen), want);
}

// A row's goal column shows the goal's letter, or the section text for an entry without a
// goal (-1); its date column a dash for an entry without a date.
TEST_F(OnlineScores, RowsWithoutAGoalOrADateShowTheSectionAndADash)
{
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    SetOwn(screen, v_online_view, true);
    SetIndex(Global(v_online_state), 0, QFRValue(2));
    SetIndex(Global(v_online_top), 0,
             Call(Self(), Self(), f_json_parse,
                  Str(R"([{"name":"ANNA","score":12345,"datum":"","goal":-1,"veh":0},)"
                      R"({"name":"BEN","score":7,"datum":"x","goal":4,"veh":0}])")));
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_scores_Draw_0, screen);
    for (const char* want : {"24,56 SS F0C8A0", "312,56 - F0D7C8", "261,56 0012345 FFFFFF", "24,69 ZE F0C8A0",
                             "312,69 x F0D7C8"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << "\n"
                                                                           << ::testing::PrintToString(texts);
}

// Without a network the service's real address cannot be reached (the tests send it to
// a closed port): the lists fail and show as such; without an address or key the
// online view says the service is not configured.
TEST_F(OnlineScores, OfflineTheOnlineViewSaysSo)
{
    SetGlobal(v_online_url, m_url);
    ASSERT_EQ(Text(m_url).rfind("https://", 0), 0u);
    GoTo(kRoomHighScores);
    CInstance* screen = Find("obj_scores");
    ASSERT_NE(screen, nullptr);
    Tap(kUp);
    Settle();
    EXPECT_EQ(State(0), 3);
    EXPECT_EQ(State(1), 3);
    const struct {
        const char* url;
        const char* note;
    } cases[] = {{nullptr, "160,68 NO CONNECTION C8ACA0"}, {"", "160,68 NOT CONFIGURED C8ACA0"}};
    for (const auto& c : cases) {
        if (c.url != nullptr) SetGlobal(v_online_url, Str(c.url));
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_scores_Draw_0, screen);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.note), texts.end()) << c.note;
        for (const std::string& t : texts) EXPECT_EQ(t.find("- - -"), std::string::npos) << "no rows under a note";
    }
}

// The profile screen's texts for a driver with a few goals and statistics.
class ProfileScreen : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        for (const GameVar* v : {&v_stat_races, &v_stat_wins, &v_stat_duels, &v_stat_dist, &v_stat_crashes,
                                 &v_stat_full_t, &v_stat_risky, &v_profile_name})
            m_kept.push_back(Global(*v));
        for (int c = 0; c < 4; ++c)
            for (int g = 0; g < 5; ++g) m_goals.push_back(Index(Index(Global(v_goals_seen), QFRValue(c)), QFRValue(g)));
        for (int i = 0; i < 8; ++i) m_awards.push_back(Index(Global(v_awards), QFRValue(i)));
    }
    void TearDown() override
    {
        int k = 0;
        for (const GameVar* v : {&v_stat_races, &v_stat_wins, &v_stat_duels, &v_stat_dist, &v_stat_crashes,
                                 &v_stat_full_t, &v_stat_risky, &v_profile_name})
            SetGlobal(*v, m_kept[size_t(k++)]);
        for (int c = 0; c < 4; ++c)
            for (int g = 0; g < 5; ++g) Mark(c, g, m_goals[size_t(c * 5 + g)]);
        for (int i = 0; i < 8; ++i) SetIndex(Global(v_awards), i, m_awards[size_t(i)]);
        ScreenFixture::TearDown();
    }
    static void Mark(int cup, int goal, const QFRValue& seen)
    {
        QFRValue row = Index(Global(v_goals_seen), QFRValue(cup));
        SetIndex(row, goal, seen);
    }
    static void Driver(const char* name, bool allGoals)
    {
        SetGlobal(v_profile_name, Str(name));
        SetGlobal(v_stat_races, 12);
        SetGlobal(v_stat_wins, 0);
        SetGlobal(v_stat_duels, 0);
        SetGlobal(v_stat_dist, 2000000);                 // 14.12 km
        SetGlobal(v_stat_crashes, 7);
        SetGlobal(v_stat_full_t, 125.37);
        SetGlobal(v_stat_risky, 3);
        for (int c = 0; c < 4; ++c)
            for (int g = 0; g < 5; ++g) Mark(c, g, QFRValue(allGoals || (c == 1 && g == 2)));
        for (int i = 0; i < 8; ++i) SetIndex(Global(v_awards), i, i == 2 || i == 5);
    }

private:
    std::vector<QFRValue> m_kept, m_goals, m_awards;
};

TEST_F(ProfileScreen, ShowsTheNameGoalsAndStatistics)
{
    Driver("", false);
    GoTo(kRoomProfile);
    CInstance* screen = Find("obj_profile");
    ASSERT_NE(screen, nullptr);
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_profile_Draw_0, screen);
    auto has = [&](const std::string& want) { return std::find(texts.begin(), texts.end(), want) != texts.end(); };
    // Colours 0xBBGGRR: the screen's colour table in hexadecimal.
    for (const char* want : {"14,54 GOALS FOUND   FFDC78", "306,54 1/20 F0D7C8", "14,67 USA C3A596", "191,67 A 91766E",
                             "243,81 C A0F0FF", "14,127 STATISTICS FFDC78", "14,138 RACES DRIVEN C3A596",
                             "156,138 12 FFFFFF", "156,149 0/0 FFFFFF", "156,160 14 KM FFFFFF", "156,171 7 FFFFFF",
                             "170,138 FLAT OUT C3A596", "312,138 2:05,3 FFFFFF", "312,149 2/8 FFFFFF",
                             "312,160 3 FFFFFF"})
        EXPECT_TRUE(has(want)) << want << "\n" << ::testing::PrintToString(texts);
    bool noName = false;
    for (const std::string& t : texts) noName |= t.find("NO NAME SET FFDC8C") != std::string::npos;
    EXPECT_TRUE(noName) << "an empty name shows the no-name text in the name colour";
    Driver("ANNA B", true);
    const std::vector<std::string> all = TextsDrawn(tws_Object_obj_profile_Draw_0, screen);
    EXPECT_NE(std::find(all.begin(), all.end(), "306,54 20/20 96FF78"), all.end());
    bool named = false;
    for (const std::string& t : all) named |= t.find("ANNA B FFDC8C") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(ProfileScreen, TheNameRowOpensTheNameEntryAndBackGoesToTheOptions)
{
    GameVar& nameMode = s_name_mode;
    const struct {
        std::vector<int> keys;
        int room;
        int nameMode;
        std::vector<int> sounds;
    } cases[] = {
        {{kEnter}, kRoomNameEntry, 1, {33}},
        {{kDown, kEnter}, kRoomOptions, 0, {30, 33}},
        {{kEscape}, kRoomOptions, 0, {}},
        {{kDown, kEscape}, kRoomOptions, 0, {30}},
    };
    for (const auto& c : cases) {
        GoTo(kRoomProfile);
        SetGlobal(nameMode, 0);
        s_sounds.clear();
        for (int key : c.keys) Tap(key);
        Steps(2);
        EXPECT_EQ(Current_Room, c.room);
        EXPECT_EQ(Num(Global(nameMode)), c.nameMode);
        EXPECT_EQ(s_sounds, c.sounds);
    }
    SetGlobal(nameMode, 0);
}

TEST_F(ProfileScreen, TheScoreScreenLeavesToTheTitleWithTheConfirmSound)
{
    for (int key : {kEnter, kEscape}) {
        GoTo(kRoomHighScores);
        s_sounds.clear();
        Tap(key);
        Steps(2);
        EXPECT_EQ(Current_Room, kRoomTitle) << key;
        EXPECT_EQ(s_sounds, std::vector<int>{33}) << key;
    }
}

}  // namespace
