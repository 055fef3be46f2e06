// The tests' X server (tests/support/x_server.h) serves a client that connects just as
// the server's last other client leaves. An X server that resets at that moment closes
// the connections it has taken but not yet set up, and a runner started beside an
// xdotool run found no display. Two threads open connections as fast as they can, each
// sending the protocol's connection setup and reading the first byte of the answer
// (1: success), then closing it: every close may be the last client's.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/x_server.h"

namespace {

// The setup's answer's first byte on a new connection: 1 success, 0 failed, 2 asks
// for authentication; -1 when the server closed the connection without one.
int SetUpConnection(const std::string& number)
{
    const int fd = XServer::Connect(number);
    if (fd < 0) return -1;
    // Least significant byte first, protocol 11.0, no authorisation.
    const uint8_t request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t status = 0;
    const bool answered =
        send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request) && read(fd, &status, 1) == 1;
    close(fd);
    return answered ? status : -1;
}

TEST(TestXServer, ServesAClientThatConnectsAsTheLastOtherLeaves)
{
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    XServer server;
    std::string why;
    if (!server.Start(&why)) GTEST_SKIP() << why;

    // Against a server that resets, about a quarter of them were closed unanswered.
    constexpr int kConnections = 200;
    std::atomic<int> unanswered{0}, refused{0};
    const auto connectMany = [&] {
        for (int i = 0; i < kConnections; ++i) {
            const int status = SetUpConnection(server.Number());
            unanswered += status == -1;
            refused += status == 0 || status == 2;
        }
    };
    std::thread other(connectMany);
    connectMany();
    other.join();
    server.Stop();
    if (savedDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", savedDisplay.c_str(), 1);

    EXPECT_EQ(unanswered, 0) << "of " << 2 * kConnections << " connections";
    EXPECT_EQ(refused, 0) << "of " << 2 * kConnections << " connections";
}

}  // namespace
