// The LAN link: the senders write the frames Python's struct makes from the layouts; the
// receiver takes split, merged and odd deliveries and frames at the edges of the
// layouts; the link's timers; and whole lobbies against Python peers on loopback, as
// guest and as host, through to the race, the finish and the goodbye.
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "lan_fixture.h"
#include "race/race.h"
#include "road/road.h"
#include "runner/main_loop.h"

namespace {

GameFunc f_buffer_tell{"buffer_tell"}, f_array_length{"array_length"};
GameVar v_segs{"segs"};

class LanLink : public LanFixture {};

// ---------------------------------------------------------------- sending

TEST_F(LanLink, SendersWriteTheFramesOfTheLayouts)
{
    PairAsPeer();
    const QFRValue p = Global(s_pl);
    struct Case {
        const char* frame;
        std::function<void()> send;
    };
    const std::vector<Case> cases = {
        {"ready", [] { Script(tws_Script_net_send_ready); }},
        {"start_500000", [] {
             SetGlobal(s_net_seed, 500000);
             Script(tws_Script_net_send_start);
         }},
        {"hello_gast", [] {
             SetGlobal(s_profile_name, Str(""));
             SetGlobal(s_cup, 2);
             SetGlobal(s_net_stage, 7);
             SetGlobal(s_vehicle, 3);
             SetGlobal(s_net_seed, 500000);
             Script(tws_Script_net_send_hello);
         }},
        {"hello_long", [] {
             SetGlobal(s_profile_name, Str("ABCDEFGHIJKLMNOPQRST"));
             SetGlobal(s_cup, 0);
             SetGlobal(s_net_stage, 0);
             SetGlobal(s_vehicle, 0);
             SetGlobal(s_net_seed, 999999);
             Script(tws_Script_net_send_hello);
         }},
        {"hello_utf8", [] {
             SetGlobal(s_profile_name, Owned("J\xc3\x9cRGEN"));
             SetGlobal(s_cup, 1);
             SetGlobal(s_net_stage, 14);
             SetGlobal(s_vehicle, 5);
             SetGlobal(s_net_seed, 12);
             Script(tws_Script_net_send_hello);
         }},
        {"finish_83250", [] { Script(tws_Script_net_send_finish, 83250.9, 15400.2); }},
        {"bye", [] { Script(tws_Script_net_send_bye); }},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(Hex(PeerReads()), Hex(Frame(c.frame))) << c.frame;
    }
    SetGlobal(s_vehicle, 0);
    (void)p;
}

// The state message reads the player's car; the frame's sprite byte is the low byte of
// whatever frame the car shows, so the check takes it from the bytes the game sent.
TEST_F(LanLink, StateMessageScalesAndLimitsTheCar)
{
    PairAsPeer();
    struct Case {
        const char* frame;
        double pos, x, speed;
        bool brake, siren;
        double turbo, spin;
    };
    // Half a km/h above the shown figure, which the speed text floors.
    const double kmhUnit = double(Script(tws_Script_speed_kmh, 1e9).val) / 1e9;
    const Case cases[] = {
        {"state_worked", 1234.567, -0.25, 187.5 / kmhUnit, true, true, 0, 0},
        {"state_clamped", -5, 40, 1500.5 / kmhUnit, false, false, 1, 1},
        {"state_low_x", 0, -40, -50, false, false, 0, 0},
    };
    const QFRValue p = Global(s_pl);
    for (const Case& c : cases) {
        SetMember(p, s_pos, c.pos);
        SetMember(p, s_x, c.x);
        SetMember(p, s_speed, c.speed);
        SetMember(p, s_turbo, c.turbo);
        SetMember(p, s_spin, c.spin);
        SetGlobal(s_k_brake, c.brake);
        SetGlobal(s_siren_on, c.siren);
        Script(tws_Script_net_send_state);
        std::string got = PeerReads(), want = Frame(c.frame);
        ASSERT_EQ(got.size(), 13u) << c.frame;
        want[11] = got[11];  // the sprite frame
        EXPECT_EQ(Hex(got), Hex(want)) << c.frame;
    }
    SetGlobal(s_siren_on, false);
    SetGlobal(s_k_brake, false);
}

TEST_F(LanLink, WithoutAPeerNothingIsBuiltOrSent)
{
    SetGlobal(s_net_peer, -1);
    Script(tws_Script_net_send_begin, 4);  // leaves a state header in the send buffer
    for (PFUNC_TWS_SCRIPT send : {tws_Script_net_send_hello, tws_Script_net_send_ready, tws_Script_net_send_start,
                                  tws_Script_net_send_state, tws_Script_net_send_bye})
        Script(send);
    Script(tws_Script_net_send_finish, 1, 2);
    EXPECT_EQ(Num(Call(Self(), Self(), f_buffer_tell, Global(s_net_tx))), 3) << "the send buffer untouched";
}

// ---------------------------------------------------------------- receiving

TEST_F(LanLink, WorkedFramesReachTheRival)
{
    SetGlobal(s_net_host, true);
    SetGlobal(s_net_state, kLanWaiting);
    Deliver(Frame("state_worked"));
    EXPECT_DOUBLE_EQ(Num(Rival(s_pos)), 1234.56);
    EXPECT_DOUBLE_EQ(Num(Rival(s_x)), -0.25);
    EXPECT_EQ(Num(Rival(s_kmh)), 187);
    EXPECT_EQ(Num(Rival(s_frm)), 5);
    EXPECT_EQ(Num(Rival(s_flags)), 9);
    EXPECT_TRUE(bool(Rival(s_active)));
    Deliver(Frame("finish_83250"));
    EXPECT_TRUE(bool(Rival(s_finished)));
    EXPECT_EQ(Num(Rival(s_time_ms)), 83250);
    EXPECT_EQ(Num(Rival(s_score)), 15400);
    EXPECT_EQ(Num(Global(s_net_result)), 2) << "the rival finished first";
    Script(tws_Script_net_finish, 90000, 1);
    EXPECT_EQ(Num(Global(s_net_result)), 2) << "the own finish after it leaves the outcome";
    EXPECT_EQ(Num(Global(s_net_state)), kLanEnded);
}

TEST_F(LanLink, DeliveriesAreCutIntoFramesWhereverTheyBreak)
{
    struct Case {
        const char* name;
        std::vector<std::string> deliveries;
        double pos;         // the rival's position after the last delivery
        double left;        // bytes left unhandled
    };
    const std::string a = Frame("state_worked"), b = Frame("state_extra2"), f = Frame("finish_83250");
    const Case cases[] = {
        {"first byte, then the rest", {a.substr(0, 1), a.substr(1)}, 1234.56, 0},
        {"one byte handles nothing", {a.substr(0, 1)}, 0, 1},
        {"three in one", {b + f + a}, 1234.56, 0},
        {"a whole frame and a half", {a + b.substr(0, 5)}, 1234.56, 5},
        {"the half completed", {a + b.substr(0, 5), b.substr(5)}, 500, 0},
        {"extra payload bytes skipped", {b + Frame("ready")}, 500, 0},
        {"unknown kinds consumed", {Frame("kind0") + Frame("kind7") + a}, 1234.56, 0},
    };
    for (const Case& c : cases) {
        Script(tws_Script_net_close);
        SetGlobal(s_net_host, false);
        SetGlobal(s_net_state, kLanConnected);
        SetMember(Global(s_rival), s_pos, 0);
        for (const std::string& d : c.deliveries) Deliver(d);
        EXPECT_DOUBLE_EQ(Num(Rival(s_pos)), c.pos) << c.name;
        EXPECT_EQ(Num(Global(s_net_rx_len)), c.left) << c.name;
        EXPECT_EQ(Num(Global(s_net_state)), kLanConnected) << c.name;
    }
}

TEST_F(LanLink, AnEmptyDeliveryKeepsTheSilenceTimer)
{
    SetGlobal(s_net_quiet, 2.5);
    Deliver("");
    EXPECT_EQ(Num(Global(s_net_quiet)), 2.5);
    Deliver(Frame("kind7"));
    EXPECT_EQ(Num(Global(s_net_quiet)), 0);
}

// Frames at the edges of the layouts: each takes exactly its length off the store. A
// short one reads its missing fields from what follows it; a long one waits until it
// has all arrived, however long; a length of 0 stops the reading until the link closes.
TEST_F(LanLink, OddFramesFollowTheirLengths)
{
    // A state frame of the largest length: 65,534 bytes of payload after the car's ten.
    std::string biggest = Frame("state_worked");
    biggest[0] = char(0xff);
    biggest[1] = char(0xff);
    biggest += std::string(0xffff - 11, char(0xaa));
    struct Case {
        const char* name;
        std::vector<std::string> deliveries;
        double pos, x, kmh, frm;   // the rival after the last delivery
        double left;               // bytes left unhandled
    };
    const std::string ready = Frame("ready"), a = Frame("state_worked");
    std::vector<std::string> inPieces;
    for (size_t at = 0; at < biggest.size(); at += 4096) inPieces.push_back(biggest.substr(at, 4096));
    std::vector<std::string> waiting(inPieces.begin(), inPieces.end() - 1);
    inPieces.push_back(ready);
    const Case cases[] = {
        // fields 1 to 3 its own, the frame and flags the ready's first two bytes
        {"short: reads on into the next frame", {Frame("state_short") + ready}, 0.01, 0.002, 3, 1, 0},
        {"a header alone waits", {Frame("too_long").substr(0, 2)}, 0, 0, 0, 0, 2},
        {"the longest length waits for its last byte", waiting, 0, 0, 0, 0, double(biggest.size() - 1)},
        {"the longest length is handled whole", inPieces, 1234.56, -0.25, 187, 5, 0},
        {"a length of 0 stops all handling", {a + Frame("zero_length") + Frame("state_extra2")}, 1234.56, -0.25, 187, 5, 18},
        {"and holds what arrives behind it no more", {Frame("zero_length"), Frame("state_extra2"), a}, 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        Script(tws_Script_net_close);
        SetGlobal(s_net_host, false);
        SetGlobal(s_net_state, kLanConnected);
        for (const GameVar* field : {&s_pos, &s_x, &s_kmh, &s_frm}) SetMember(Global(s_rival), *field, 0);
        for (const std::string& d : c.deliveries) {
            SetGlobal(s_net_quiet, 1);
            Deliver(d);
            EXPECT_EQ(Num(Global(s_net_quiet)), 0) << c.name << ": every delivery counts as traffic";
        }
        EXPECT_DOUBLE_EQ(Num(Rival(s_pos)), c.pos) << c.name;
        EXPECT_DOUBLE_EQ(Num(Rival(s_x)), c.x) << c.name;
        EXPECT_EQ(Num(Rival(s_kmh)), c.kmh) << c.name;
        EXPECT_EQ(Num(Rival(s_frm)), c.frm) << c.name;
        EXPECT_EQ(Num(Global(s_net_rx_len)), c.left) << c.name;
        EXPECT_EQ(Num(Global(s_net_state)), kLanConnected) << c.name << ": the link goes on";
        EXPECT_EQ(Text(Global(s_net_msg)), "") << c.name;
    }
    // Closing the stopped link empties its store; the next link reads again.
    Script(tws_Script_net_close);
    SetGlobal(s_net_state, kLanConnected);
    Deliver(Frame("state_extra2"));
    EXPECT_DOUBLE_EQ(Num(Rival(s_pos)), 500);
}

TEST_F(LanLink, HellosOnEachSide)
{
    struct Case {
        const char* frame;
        bool host;
        const char* name;   // "" when the hello is refused
        double cup, stage, seed;
    };
    const Case cases[] = {
        {"hello_gast", true, "GAST", 0, 3, 11},          // the host keeps its own cup, stage and seed
        {"hello_gast", false, "GAST", 2, 7, 500000},     // the guest takes the host's
        // each byte one character: the two of a UTF-8 letter become two letters
        {"hello_utf8", false, "J\xc3\x83\xc2\x9c" "RGEN", 1, 14, 12},
        {"hello_v2", false, "", 0, 3, 11},
        {"hello_v2", true, "", 0, 3, 11},
        {"hello_far", true, "FERN", 0, 3, 11},         // the host ignores the guest's cup and stage
        {"hello_far", false, "", 0, 3, 11},            // a guest cannot race a cup it lacks
    };
    for (const Case& c : cases) {
        Script(tws_Script_net_close);
        Script(tws_Script_track_use_cup, 0);
        SetGlobal(s_cup, 0);
        SetGlobal(s_net_stage, 3);
        SetGlobal(s_net_seed, 11);
        SetGlobal(s_net_name, Str(""));
        SetGlobal(s_net_host, c.host);
        SetGlobal(s_net_state, c.host ? kLanWaiting : kLanDialing);
        Deliver(Frame(c.frame));
        const bool refused = std::string(c.name).empty();
        EXPECT_EQ(Num(Global(s_net_state)), refused ? kLanIdle : kLanConnected) << c.frame << c.host;
        EXPECT_EQ(Text(Global(s_net_name)), c.name) << c.frame << c.host;
        EXPECT_EQ(Num(Global(s_cup)), c.cup) << c.frame << c.host;
        EXPECT_EQ(Num(Global(s_net_stage)), c.stage) << c.frame << c.host;
        EXPECT_EQ(Num(Global(s_net_seed)), c.seed) << c.frame << c.host;
        // A refusal closes the link and empties its store: nothing is left, nor below nothing.
        EXPECT_EQ(Num(Global(s_net_rx_len)), 0) << c.frame << c.host;
        EXPECT_EQ(Text(Global(s_net_msg)), refused ? std::string("DIFFERENT PROTOCOL VERSION - USE THE SAME BUILD")
                                                   : std::string("CONNECTED ") + c.name)
            << c.frame << c.host;
        if (!refused) {
            EXPECT_EQ(Text(Rival(s_name)), c.name);
        }
    }
}

TEST_F(LanLink, ByeEndsTheLinkButKeepsItsSockets)
{
    for (int state : {kLanWaiting, kLanDialing, kLanConnected, kLanRacing}) {
        SetGlobal(s_net_state, state);
        SetMember(Global(s_rival), s_active, true);
        Deliver(Frame("bye"));
        EXPECT_EQ(Num(Global(s_net_state)), kLanEnded) << state;
        EXPECT_FALSE(bool(Rival(s_active))) << state;
        EXPECT_EQ(Text(Global(s_net_msg)), "THE OTHER SIDE LEFT") << state;
    }
}

// Networking events of sockets that are not the link's (a closed link's events still
// queued in the step, another game's socket) change nothing; the peer's own disconnect
// ends the race.
TEST_F(LanLink, EventsOfOtherSocketsChangeNothing)
{
    PairAsPeer();
    const int peer = int(Num(Global(s_net_peer)));
    SetGlobal(s_net_sock, peer);
    SetGlobal(s_net_host, false);
    const int other = peer + 7;
    struct Case {
        const char* what;
        std::vector<DsMapEntry> entries;
        bool ends;
    };
    const Case cases[] = {
        {"data of another socket", {{"type", 3, nullptr}, {"id", double(other), nullptr}, {"size", 4, nullptr}}, false},
        {"disconnect of another socket", {{"type", 2, nullptr}, {"socket", double(other), nullptr}}, false},
        {"connect of another socket", {{"type", 4, nullptr}, {"socket", double(other), nullptr}, {"succeeded", 0, nullptr}},
         false},
        {"the peer's disconnect", {{"type", 2, nullptr}, {"socket", double(peer), nullptr}}, true},
    };
    const int32_t saved = g_HTTP_AsyncLoad;
    for (const Case& c : cases) {
        SetGlobal(s_net_state, kLanRacing);
        SetGlobal(s_net_msg, Str(""));
        SetMember(Global(s_rival), s_active, true);
        g_HTTP_AsyncLoad = CreateDsMap(int(c.entries.size()), c.entries.data());
        tws_Object_obj_lan_Other_68(Self(), Self());
        DestroyDsMap(g_HTTP_AsyncLoad, true);
        g_HTTP_AsyncLoad = saved;
        EXPECT_EQ(Num(Global(s_net_state)), c.ends ? kLanEnded : kLanRacing) << c.what;
        EXPECT_EQ(bool(Rival(s_active)), !c.ends) << c.what;
        EXPECT_EQ(Text(Global(s_net_msg)), c.ends ? "THE OTHER SIDE LEFT" : "") << c.what;
    }
}

// Before the race the peer's disconnect ends the link altogether; only in the race does
// it leave the race going on alone.
TEST_F(LanLink, ThePeersDisconnectBeforeTheRaceClosesTheLink)
{
    for (int state : {kLanWaiting, kLanDialing, kLanConnected}) {
        PairAsPeer();
        const int peer = int(Num(Global(s_net_peer)));
        SetGlobal(s_net_sock, peer);
        SetGlobal(s_net_host, false);
        SetGlobal(s_net_state, state);
        SetGlobal(s_net_msg, Str(""));
        SetMember(Global(s_rival), s_active, true);
        const DsMapEntry entries[] = {{"type", 2, nullptr}, {"socket", double(peer), nullptr}};
        const int32_t saved = g_HTTP_AsyncLoad;
        g_HTTP_AsyncLoad = CreateDsMap(2, entries);
        tws_Object_obj_lan_Other_68(Self(), Self());
        DestroyDsMap(g_HTTP_AsyncLoad, true);
        g_HTTP_AsyncLoad = saved;
        EXPECT_EQ(Num(Global(s_net_state)), kLanIdle) << state;
        EXPECT_EQ(Num(Global(s_net_sock)), -1) << state;
        EXPECT_FALSE(bool(Rival(s_active))) << state;
        EXPECT_EQ(Text(Global(s_net_msg)), "THE OTHER SIDE LEFT") << state;
    }
}

// The link's port held by another program: hosting fails and says the game may be
// running twice; the link stays closed.
TEST_F(LanLink, HostingOnATakenPortSaysSo)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const int on = 1;   // the port may still linger from an earlier test's link
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(26550);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    EXPECT_FALSE(bool(Script(tws_Script_net_host_start)));
    close(holder);
    EXPECT_EQ(Num(Global(s_net_state)), kLanIdle);
    EXPECT_EQ(Num(Global(s_net_sock)), -1);
    EXPECT_EQ(Text(Global(s_net_msg)), "PORT IN USE - GAME RUNNING TWICE?");
}

// The rival's segment is where its car stands, a car's length of camera distance past
// the position it sends (as the player's car stands past the player's), cut to the road.
TEST_F(LanLink, TheRivalsSegmentHoldsItsCar)
{
    const QFRValue segs = Global(v_segs);
    const int count = int(Num(Call(Self(), Self(), f_array_length, segs)));
    ASSERT_GT(count, 100);
    const struct {
        bool active;
        double pos;
        double seg;
    } cases[] = {
        {false, 4000, -1},
        {true, -kCarAhead - 50, 0},
        {true, 0, std::floor(kCarAhead / 200)},
        {true, 4000 - kCarAhead, 20},
        {true, 4199 - kCarAhead, 20},
        {true, 1e9, double(count - 1)},
    };
    for (const auto& c : cases) {
        SetMember(Global(s_rival), s_active, c.active);
        SetMember(Global(s_rival), s_pos, c.pos);
        EXPECT_EQ(Num(Script(tws_Script_net_rival_seg)), c.seg) << c.active << " " << c.pos;
    }
    SetMember(Global(s_rival), s_active, true);
    SetGlobal(v_segs, Array(Self(), Self()));
    EXPECT_EQ(Num(Script(tws_Script_net_rival_seg)), -1) << "no road";
    SetGlobal(v_segs, segs);
    SetMember(Global(s_rival), s_active, false);
}

// ---------------------------------------------------------------- timers

TEST_F(LanLink, SilenceLimitsOnlyTheRace)
{
    struct Case {
        const char* name;
        int state;
        bool rivalFinished;
        int endsOnStep;     // 0: never within the steps counted
        int endState;
        const char* text;
    };
    const Case cases[] = {
        {"racing", kLanRacing, false, 361, kLanEnded, "CONNECTION LOST"},
        {"racing against a finished rival", kLanRacing, true, 361, kLanEnded, "CONNECTION LOST"},
        {"waiting for a guest", kLanWaiting, false, 0, kLanWaiting, ""},
        {"connected in the lobby", kLanConnected, false, 0, kLanConnected, ""},
        {"dialling with no hello", kLanDialing, false, 0, kLanDialing, ""},
    };
    for (const Case& c : cases) {
        Script(tws_Script_net_close);
        SetGlobal(s_net_msg, Str(""));
        SetGlobal(s_net_state, c.state);
        SetGlobal(s_net_quiet, 0);
        SetMember(Global(s_rival), s_active, true);
        SetMember(Global(s_rival), s_finished, c.rivalFinished);
        int ended = 0;
        for (int step = 1; step <= 1800 && ended == 0; ++step) {  // thirty seconds
            Script(tws_Script_net_update, 1.0 / 60.0);
            if (Global(s_net_state) != c.state) ended = step;
        }
        EXPECT_EQ(ended, c.endsOnStep) << c.name;
        EXPECT_EQ(Num(Global(s_net_state)), c.endState) << c.name;
        EXPECT_EQ(Text(Global(s_net_msg)), c.text) << c.name;
    }
}

// ---------------------------------------------------------------- with Python peers

// The game hosts; a Python guest joins, splits its hello over two deliveries and sends
// its ready in the same delivery as the hello's rest, takes the start, sends its car,
// its finish and then waits for twenty of the game's state frames before it says bye.
TEST_F(LanLink, HostRacesAPythonGuest)
{
    SetGlobal(s_net_stage, 4);
    SetGlobal(s_net_seed, 0);
    SetGlobal(s_profile_name, Str("HOSTY"));
    ASSERT_TRUE(bool(Script(tws_Script_net_host_start))) << Text(Global(s_net_msg));
    EXPECT_EQ(Num(Global(s_net_state)), kLanWaiting);
    auto peer = Python(PeerPrelude() + R"(
s = socket.create_connection(('127.0.0.1', 26550)); s.settimeout(20)
kind, p = read_frame(s)
ver, cup, stage, veh, seed, n = struct.unpack('<BBBBIB', p[:9])
print('hello', kind, ver, cup, stage, veh, seed, p[9:9 + n].decode())
h = hello(1, 3, 9, 2, 1, 'PY')
s.sendall(h[:1]); time.sleep(0.3); s.sendall(h[1:] + frame(2))
print('ready', *read_frame(s))
kind, p = read_frame(s)
print('start', kind, struct.unpack('<I', p)[0])
s.sendall(frame(4, struct.pack('<IhHBB', 50000, -120, 210, 3, 2)) + frame(5, struct.pack('<II', 61000, 777)))
states = 0
while states < 20:
    kind, p = read_frame(s)
    assert kind == 4 and len(p) == 10, (kind, p)
    states += 1
s.sendall(frame(6))
kinds = []
try:
    while True:
        kind, p = read_frame(s)
        kinds.append(kind)
        states += kind == 4
except (EOFError, ConnectionError):
    pass
print('states', states)
print('after', kinds[-1] if kinds else None)
)");
    ASSERT_TRUE(StepUntil([] { return Global(s_net_state) == kLanConnected || Global(s_net_state) == kLanRacing; }, 3000));
    EXPECT_EQ(Text(Global(s_net_name)), "PY");
    EXPECT_EQ(Num(Rival(s_veh)), 2);
    const double seed = Num(Global(s_net_seed));
    // The race: counted in steps where the link sends.
    int64_t first = -1;
    ASSERT_TRUE(StepUntil([&] {
        if (first < 0 && Global(s_net_state) == kLanRacing && Current_Room == kRoomRace) first = g_GlobalGameFrame;
        return Global(s_net_state) == kLanEnded;
    }, 3000));
    const int racing = int(g_GlobalGameFrame - first);
    EXPECT_EQ(Num(Global(s_mode)), kModeLan);
    EXPECT_EQ(Num(Global(s_net_stage)), 4) << "the host keeps its stage";
    EXPECT_EQ(Text(Global(s_net_msg)), "THE OTHER SIDE LEFT");
    EXPECT_TRUE(bool(Rival(s_finished)));
    EXPECT_EQ(Num(Rival(s_time_ms)), 61000);
    EXPECT_DOUBLE_EQ(Num(Rival(s_pos)), 500);
    EXPECT_DOUBLE_EQ(Num(Rival(s_x)), -0.12);
    EXPECT_EQ(Num(Global(s_net_result)), 2);
    Script(tws_Script_net_close);
    const std::string out = peer.get();
    char expect[256];
    std::snprintf(expect, sizeof expect, "hello 1 1 %d 4 %d %.0f HOSTY\nready 2 b''\nstart 3 %.0f\n",
                  int(Num(Global(s_cup))), int(Num(Global(s_vehicle))), seed, seed);
    EXPECT_EQ(out.substr(0, std::strlen(expect)), expect) << out;
    // One state frame on the first racing step and on every fourth after it; the step
    // that takes the bye may come before or after that step's send.
    const size_t at = out.find("states ");
    ASSERT_NE(at, std::string::npos) << out;
    const int states = std::atoi(out.c_str() + at + 7);
    EXPECT_GE(states, (racing + 2) / 4) << out << " racing steps " << racing;
    EXPECT_LE(states, (racing + 3) / 4) << out << " racing steps " << racing;
    EXPECT_NE(out.find("after 6\n"), std::string::npos) << "the link's close says bye: " << out;
}

// The game joins a Python host, which sends the worked hello, checks the guest's answer
// and starts the race; then it closes without a word: the runner raises nothing on the
// guest's own socket, and the guest learns of it through the silence limit.
TEST_F(LanLink, GuestJoinsAPythonHost)
{
    const std::string ready = SaveArea() + "/host_listening";
    std::remove(ready.c_str());
    SetGlobal(s_profile_name, Str("GUEST"));
    auto peer = Python(PeerPrelude() + R"(
l = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(('127.0.0.1', 26550)); l.listen(1); l.settimeout(20)
open(')" + ready + R"(', 'w').close()
s, _ = l.accept(); s.settimeout(20)
s.sendall(hello(1, 2, 7, 3, 500000, 'GAST'))
kind, p = read_frame(s)
ver, cup, stage, veh, seed, n = struct.unpack('<BBBBIB', p[:9])
print('hello', kind, ver, cup, stage, seed, p[9:9 + n].decode())
print('ready', read_frame(s)[0])
s.sendall(frame(3, struct.pack('<I', 424242)))
kind, p = read_frame(s)
print('state', kind, len(p))
s.close()
)");
    // A peer that ended before listening (its port still taken, say) says why at once.
    const auto ended = [&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    StepUntil([&] { return std::ifstream(ready).good() || ended(); }, 3000);
    ASSERT_TRUE(std::ifstream(ready).good()) << (ended() ? peer.get() : std::string("the peer is still starting"));
    ASSERT_TRUE(bool(Script(tws_Script_net_join, Str("127.0.0.1"))));
    EXPECT_EQ(Text(Global(s_net_msg)), "CONNECTING TO 127.0.0.1");
    EXPECT_EQ(Text(Global(s_net_ip)), "127.0.0.1");
    ASSERT_TRUE(StepUntil([] { return Global(s_net_state) == kLanRacing; }, 3000)) << Text(Global(s_net_msg));
    EXPECT_EQ(Num(Global(s_cup)), 2);
    EXPECT_EQ(Num(Global(s_net_stage)), 7);
    EXPECT_EQ(Num(Global(s_net_seed)), 424242);
    EXPECT_EQ(Text(Global(s_net_name)), "GAST");
    ASSERT_TRUE(StepUntil([] { return Global(s_net_state) == kLanEnded; }, 3000));
    EXPECT_EQ(Text(Global(s_net_msg)), "CONNECTION LOST") << "the host's going is seen by the guest";
    EXPECT_FALSE(bool(Rival(s_active)));
    EXPECT_EQ(peer.get(), "hello 1 1 2 7 500000 GUEST\nready 2\nstate 4 10\n");
}

// Once the race is set the host takes no guest: one who comes after the first has left
// is let in by the server and turned away by the link, which stays ended.
TEST_F(LanLink, ALateGuestIsTurnedAway)
{
    ASSERT_TRUE(bool(Script(tws_Script_net_host_start)));
    // The late guest comes once the host has seen the first leave (the marker file),
    // so that the server has a free slot and the link is what turns it away.
    const std::string left = SaveArea() + "/first_left";
    std::remove(left.c_str());
    auto peer = Python(PeerPrelude() + R"(
s = socket.create_connection(('127.0.0.1', 26550)); s.settimeout(20)
read_frame(s)
s.sendall(hello(1, 0, 0, 1, 0, 'FIRST') + frame(2))
read_frame(s); read_frame(s)
s.close()
for _ in range(1200):
    if os.path.exists(')" + left + R"('): break
    time.sleep(0.05)
late = socket.create_connection(('127.0.0.1', 26550)); late.settimeout(30)
print('late', late.recv(64))
)");
    ASSERT_TRUE(StepUntil([] { return Global(s_net_state) == kLanEnded; }, 3000));
    EXPECT_EQ(Text(Global(s_net_msg)), "THE OTHER SIDE LEFT");
    EXPECT_EQ(Num(Global(s_net_peer)), -1) << "the server freed the guest's slot";
    std::ofstream(left) << "";
    StepUntil([&] { return peer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 3000);
    EXPECT_EQ(peer.get(), "late b''\n");
    EXPECT_EQ(Num(Global(s_net_state)), kLanEnded);
    EXPECT_EQ(Num(Global(s_net_peer)), -1);
}

TEST_F(LanLink, RefusedDialSaysNoAnswer)
{
    ASSERT_TRUE(bool(Script(tws_Script_net_join, Str("127.0.0.1"))));
    ASSERT_TRUE(StepUntil([] { return Global(s_net_state) == kLanIdle; }, 600));
    EXPECT_EQ(Text(Global(s_net_msg)), "NO ANSWER - CHECK IP AND PORT");
    EXPECT_EQ(Num(Global(s_net_sock)), -1);
}

// An address that cannot resolve fails the dial at once: no connect event will come,
// so the join says so and closes the link rather than dial for ever.
TEST_F(LanLink, AnAddressThatDoesNotResolveSaysNoAnswerAtOnce)
{
    EXPECT_FALSE(bool(Script(tws_Script_net_join, Str("999.999.999.999"))));
    EXPECT_EQ(Num(Global(s_net_state)), kLanIdle);
    EXPECT_EQ(Text(Global(s_net_msg)), "NO ANSWER - CHECK IP AND PORT");
    EXPECT_EQ(Num(Global(s_net_sock)), -1);
}

TEST_F(LanLink, HostingTwiceReopensThePort)
{
    ASSERT_TRUE(bool(Script(tws_Script_net_host_start)));
    const double first = Num(Global(s_net_sock));
    ASSERT_TRUE(bool(Script(tws_Script_net_host_start))) << "the first server is closed before the second opens";
    EXPECT_EQ(Num(Global(s_net_sock)), first) << "in the slot the first one freed";
    EXPECT_EQ(Text(Global(s_net_msg)), "WAITING FOR PLAYER");
}

}  // namespace
