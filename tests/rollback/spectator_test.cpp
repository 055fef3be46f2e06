// The spectator backend against a bare host endpoint on loopback: the host's confirmed
// frame leaps 200 frames at once, far past the spectator's ring of 64, and every frame
// still reaches the game once, in order, with its bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "rollback/rollback_peer.h"
#include "rollback/rollback_spectator.h"
#include "rollback/rollback_udp.h"

using namespace Rollback;

namespace {

constexpr int kPlayers = 2;
constexpr int kToyInputSize = 2;

// A spectator's game never saves or loads: it only hears events.
struct Viewer : SessionListener {
    std::vector<int> events;
    bool save_game_state(unsigned char*&, int&, unsigned char*&, int&) override { return false; }
    bool compress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override { return false; }
    bool load_game_state(unsigned char*, int, unsigned char*, int) override { return false; }
    bool decompress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override { return false; }
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    unsigned char* allocate_buffer(unsigned size) override { return new unsigned char[size]; }
    void free_buffer(unsigned char* buffer) override { delete[] buffer; }
    bool advance_frame() override { return true; }
    bool on_event(const Event& e) override
    {
        events.push_back(e.code);
        return true;
    }
    bool is_ready_to_start() override { return true; }
};

// The host's side of the link: the endpoint a peer-to-peer host keeps per spectator.
struct Host : Udp::Callbacks {
    Poll poll;
    Udp udp;
    UdpProtocol endpoint;
    ConnectStatus status[kMaxPlayers];
    Host() { udp.InitSocket(0, &poll, this); }
    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override
    {
        if (endpoint.HandlesMsg(from, msg)) endpoint.OnMsg(msg, length);
    }
    void Pump()
    {
        poll.Pump();
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) {
        }
    }
};

std::vector<uint8_t> FrameBytes(int frame)
{
    // Frames 64 apart differ, so one taking another's place shows.
    return {uint8_t(frame), uint8_t(frame * 3 + 1), uint8_t(frame >> 2), 0x5A};
}

bool PumpUntil(Host& host, SpectatorBackend& spectator, const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        host.Pump();
        spectator.DoPoll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

TEST(RollbackSpectator, AConfirmedFrameLeaping200FramesLosesNoInput)
{
    constexpr int kLeap = 200;
    Viewer viewer;
    Host host;
    char address[] = "127.0.0.1";
    SpectatorBackend spectator(&viewer, "toy", 0, kPlayers, kToyInputSize, address, host.udp.BoundPort());
    host.endpoint.Init(&host.udp, host.poll, 1000, htonl(INADDR_LOOPBACK), spectator.LocalPort(), host.status,
                       nullptr, 0);
    host.endpoint.Synchronize();
    uint8_t values[kPlayers * kToyInputSize] = {};
    int flags = -1;
    ASSERT_TRUE(PumpUntil(
        host, spectator,
        [&] { return host.endpoint.IsRunning() && spectator.SyncInput(values, sizeof values, flags) != kResultNotSynchronized; },
        20000));
    EXPECT_EQ(viewer.events, (std::vector<int>{kEventConnected, kEventSynchronizing, kEventSynchronizing,
                                               kEventSynchronizing, kEventSynchronizing, kEventSynchronized,
                                               kEventRunning}));

    // The confirmed frame jumps from nothing to 199: every frame goes out at once.
    for (int f = 0; f < kLeap; ++f) {
        const std::vector<uint8_t> bytes = FrameBytes(f);
        GameInput input;
        input.init(bytes.data(), int(bytes.size()));
        input.generation = 0;
        input.frame = f;
        host.endpoint.SendInput(input);
    }
    // Long enough for every message the host would send to arrive before the game reads.
    PumpUntil(host, spectator, [] { return false; }, 600);

    std::vector<int> results;
    for (int f = 0; f < kLeap; ++f) {
        int result = kResultPredictionBarrier;
        PumpUntil(
            host, spectator,
            [&] {
                result = spectator.SyncInput(values, sizeof values, flags);
                return result != kResultPredictionBarrier;
            },
            5000);
        results.push_back(result);
        if (result != kResultOk) break;
        EXPECT_EQ(std::vector<uint8_t>(values, values + sizeof values), FrameBytes(f)) << "frame " << f;
        EXPECT_EQ(flags, 0);
        spectator.IncrementFrame();
    }
    EXPECT_EQ(results, std::vector<int>(kLeap, kResultOk));
    // Everything the host sent was acknowledged once handed out; the next frame is not there yet.
    EXPECT_TRUE(PumpUntil(host, spectator, [&] { return host.endpoint.PendingOutput() == 0; }, 5000));
    EXPECT_EQ(spectator.SyncInput(values, sizeof values, flags), kResultPredictionBarrier);
}

// The game hands over a buffer for every player's input; a shorter one is the caller's
// fault and stops at the check.
TEST(RollbackSpectatorDeath, AShortBufferStopsAtTheCheck)
{
    EXPECT_EXIT(
        {
            Viewer viewer;
            Host host;
            char address[] = "127.0.0.1";
            SpectatorBackend spectator(&viewer, "toy", 0, kPlayers, kToyInputSize, address, host.udp.BoundPort());
            host.endpoint.Init(&host.udp, host.poll, 1000, htonl(INADDR_LOOPBACK), spectator.LocalPort(),
                               host.status, nullptr, 0);
            host.endpoint.Synchronize();
            uint8_t values[kPlayers * kToyInputSize] = {};
            int flags = -1;
            if (!PumpUntil(host, spectator, [&] { return host.endpoint.IsRunning() && spectator.SyncInput(values, sizeof values, flags) != kResultNotSynchronized; }, 20000))
                _exit(3);
            const std::vector<uint8_t> bytes = FrameBytes(0);
            GameInput input;
            input.init(bytes.data(), int(bytes.size()));
            input.generation = 0;
            input.frame = 0;
            host.endpoint.SendInput(input);
            int result = kResultPredictionBarrier;
            PumpUntil(host, spectator, [&] {
                    result = spectator.SyncInput(values, sizeof values - 1, flags);
                    return result != kResultPredictionBarrier;
                }, 5000);
            _exit(10 + result);
        },
        testing::KilledBySignal(SIGABRT), "Assertion: size >= _input_size \\* _num_players @");
}

}  // namespace
