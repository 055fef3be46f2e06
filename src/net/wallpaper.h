// The live-wallpaper link: the settings a game offers its companion host and the live
// data it wants from it, the built-ins and variables through which scripts see them,
// and in "-wallpaper" mode the connection to the host on 127.0.0.1:38183, whose
// messages are a u32 little-endian length and JSON text.
//
// The current values are script objects held by the global container, so that every
// read of wallpaper_config or wallpaper_subscription_data gives the same struct.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qfSocket;
struct RValue;

namespace Wallpaper {

constexpr int kCompanionPort = 38183;
constexpr size_t kMessageLimit = 1 << 20;        // bytes of JSON text in one message, either way

class NetworkManager {
public:
    explicit NetworkManager(int port = kCompanionPort) : m_port(port) {}
    ~NetworkManager();
    void Process();                              // the ping, then every whole message received
    int Send(const std::string& text);           // the write's result, or -1 without a connection
    bool Connected() const { return m_socket != nullptr; }
    void InitSocket();                           // connects in the background unless connected
    // Handles every whole message the received bytes complete; false when a length
    // was refused and the link dropped.
    bool Receive(const uint8_t* data, size_t size);

private:
    void SendPing();
    void DropSocket();

    qfSocket* m_socket = nullptr;
    std::vector<uint8_t> m_store;                // received bytes not yet a whole message
    int64_t m_lastPing = 0;                      // microseconds of the last ping attempt: the first goes 10 s in
    std::string m_host = "localhost";
    int m_port;
    int64_t m_pingInterval = 10000000;           // microseconds
};

// Registers wallpaper_set_config and wallpaper_set_subscriptions.
void InitWallpaperFunctions();
// Registers the read-only built-ins wallpaper_config and wallpaper_subscription_data.
void InitWallpaperVariables();
// Once per step in wallpaper mode: serves the link that start-up opened.
void Wallpaper_ProcessNetworking();
NetworkManager* GetNetworkManager();             // null outside wallpaper mode
void InitNetworkManager(int port = kCompanionPort);  // once, at start-up in wallpaper mode; connects
void QuitNetworkManager();

// The updates the host's messages and the exported entry points make; false when
// the text or value was refused. The value forms store the given struct itself as the
// current values (nothing while no configuration or subscription is held; any other
// value raises an error); the text forms parse the JSON and apply it the same way.
bool WallpaperUpdateConfig(const RValue& value);
bool WallpaperUpdateConfig(const char* json);
bool WallpaperUpdateSubscriptionData(const RValue& value);
bool WallpaperUpdateSubscriptionData(const char* json);
bool WallpaperResetConfig();
// What the runner sends the host, each only once it exists (on "connected" all three).
void WallpaperSendCurrentConfigDefinition();
void WallpaperSendCurrentConfig();
void WallpaperSendCurrentSubscriptions();

// For tests: how often events 79 and 81 have run, and the stored texts.
int EventCount(int number);
std::string CurrentConfigJson();
std::string CurrentSubscriptionDataJson();

}  // namespace Wallpaper

extern bool g_bWallpaper;                         // "-wallpaper": the link to the host is live

extern "C" {
// For a host that drives the runner in-process.
bool wallpaper_update_config(const char* json);
bool wallpaper_reset_config();
bool wallpaper_update_subscription_data(const char* json);
}
