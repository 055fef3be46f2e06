// Two runner processes play the script game peer to peer through the relay written in
// Python from the relay protocol (tests/data/rollback/relay.py), each pressing its own
// keys, so that predictions fail and frames are rolled back; both report checksums of
// confirmed frames to the relay, which must all agree. Scripts cannot create a networked game
// here, so each process sets its session up as rollback_create_game would where one
// may be made. Each peer is this program started again with one test selected.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "draw/sprite.h"
#include "platform/input/io_state.h"
#include "script_game.h"
#include "support/python_peer.h"
#include "support/suite_paths.h"

using namespace game;

namespace {

const char* kTokens[] = {"00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000002"};
constexpr int kFrames = 600;

class RelayPeer : public ScriptGame {};

// One peer's half, run only when RelayGame starts this program for it.
TEST_F(RelayPeer, PlaysThroughTheRelay)
{
    const char* port = std::getenv("TW_RELAY_PORT");
    const char* peer = std::getenv("TW_RELAY_PEER");
    if (port == nullptr || peer == nullptr) GTEST_SKIP() << "started by RelayGame.TwoRunnerProcessesPlayThroughTheRelay";
    const int index = std::atoi(peer);
    g_record.create = false;
    Start();
    Rollback::MultiplayerVars& mv = Rollback::multiplayerVars;
    g_enableManagedObjects = true;
    Runner_StartRollbackMultiplayerGame();
    mv.game_created = true;
    mv.session_type = Rollback::kNetworked;
    Rollback::MakeDefaultInputDefinition();
    // The players' records, as the rollback service would give them, with avatars that
    // have arrived (no GL device here draws the placeholder).
    for (int p = 0; p < 2; ++p) {
        Rollback::set_player_info(unsigned(p), false);
        CSprite* avatar = Sprite_Data(mv.player_infos[p].avatar_sprite);
        ASSERT_NE(avatar, nullptr);
        avatar->i_width = avatar->i_height = 64;
    }
    Rollback::multiplayer = new Rollback::Session();
    ASSERT_EQ(Rollback::multiplayer->start_relay(Rollback::multiplayerGetSessionListener(), "tarnwick",
                                                 Rollback::GetInputSize(), 7, "127.0.0.1", uint16_t(std::atoi(port)), 1,
                                                 kTokens[index], false, false),
              0);
    Rollback::multiplayer->set_report_checksum(true);
    SetStepFunction(Rollback::Multiplayer_Step);
    SetInRollbackMultiplayer(true);

    const int keys[] = {37, 39, 32};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end) {
        // Each peer holds its own pattern of keys, changing every few frames.
        const int64_t f = Rollback::current_frame;
        for (int k = 0; k < 3; ++k) {
            if (((f / (3 + index) + k + index) % 3) == 0) FakeKeyDown(keys[k]);
            else FakeKeyUp(keys[k]);
        }
        DoAStep();
        if (Rollback::current_frame >= kFrames && GetConfirmedRollbackFrame() >= kFrames - 10) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int k : keys) FakeKeyUp(k);
    EXPECT_GE(Rollback::current_frame, kFrames);
    EXPECT_TRUE(mv.connected);
    // The relay places players in the order they arrive.
    EXPECT_TRUE(mv.local_player == 0 || mv.local_player == 1);
    EXPECT_EQ(mv.num_players, 2);
    EXPECT_EQ(Of(PlayerObject).size(), 2u);
    ASSERT_EQ(g_record.started.size(), 1u);
    EXPECT_EQ(g_record.started[0].param,
              "num_players=2 player_id=" + std::to_string(mv.local_player) + " first_start=1 late_join=0");
    // The relay's events reached the scripts: connected to the other player, and the server's placement.
    bool placed = false, connected = false;
    for (const Received& r : g_record.events) {
        placed |= r.id == 1009;
        connected |= r.id == 1000;
    }
    EXPECT_TRUE(placed);
    EXPECT_TRUE(connected);
    EXPECT_GT(Rollback::multiplayer->stats().total_rollback_frames, 0);
    // A few more steps, so that the last checksums reach the relay.
    for (int i = 0; i < 30; ++i) {
        DoAStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

pid_t StartPeer(int index, int port)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TW_RELAY_PORT", std::to_string(port).c_str(), 1);
        setenv("TW_RELAY_PEER", std::to_string(index).c_str(), 1);
        // Each side's inputs reach the other 20 ms late, dozens of frames at this pace: the
        // other side runs ahead on predictions, and the changing keys make it roll back,
        // however fast or loaded the machine.
        setenv("rollback_network_delay", "20", 1);
        execl("/proc/self/exe", "rollback_runtime_tests", "--gtest_filter=RelayPeer.PlaysThroughTheRelay", nullptr);
        _exit(127);
    }
    return pid;
}

TEST(RelayGame, TwoRunnerProcessesPlayThroughTheRelay)
{
    const std::string report = testing::TempDir() + "rollback_runtime_relay.json";
    std::remove(report.c_str());
    {
        PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                         {"--room", "2", "--players", "2", "--report", report, "--seconds", "150"});
        ASSERT_GT(relay.Port(), 0);
        const pid_t peers[2] = {StartPeer(0, relay.Port()), StartPeer(1, relay.Port())};
        for (pid_t pid : peers) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer exit status " << status;
        }
    }
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // Both peers reported checksums of the same confirmed frames, up to the last, and
    // they agree although each peer's own player object alone is local.
    EXPECT_EQ(json.find("\"compared\": 0,"), std::string::npos) << json.substr(0, 400);
    EXPECT_NE(json.find("\"mismatches\": []"), std::string::npos) << json.substr(0, 400);
    EXPECT_NE(json.find("\"max_frame\": 6"), std::string::npos) << json.substr(0, 400);
}

}  // namespace
