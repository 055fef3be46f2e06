// The rollback session library's front door: the records a game and the library
// exchange (players, events, statistics), the listener the runtime implements to
// save, load and advance its state, the backend interface every kind of session
// implements, and the Session that owns one backend at a time.
//
// Everything here runs on the game thread. The library never calls the runtime's
// console or error reporting; it reaches the runtime only through SessionListener.
#pragma once

#include <cstdint>

namespace Rollback {

// ---------------------------------------------------------------- result codes

enum Result : int {
    kResultLostInput = -1,        // a spectator's input of the frame is gone
    kResultOk = 0,
    kResultNoBackend = 1,
    kResultPlayerOutOfRange = 3,
    kResultPredictionBarrier = 4, // also: a spectator's input has not arrived yet
    kResultNotSupported = 5,
    kResultNotSynchronized = 6,
    kResultInRollback = 7,
    kResultPlayerDisconnected = 9,
    kResultTooManySpectators = 10,
    kResultInvalidRequest = 11,
    kResultSyncOnFrameNotReached = 12,
    kResultInvalidToken = 13,
    kResultPrefsTooLong = 14,
};

constexpr int kMaxSpectators = 32;
constexpr int kMaxPlayerPrefs = 800;  // bytes of player preferences
constexpr int kMaxEventText = 256;    // characters of an end-game or version text
constexpr int kMaxChatText = 128;     // characters of a chat message

// ---------------------------------------------------------------- records

enum PlayerType : int { kPlayerLocal = 0, kPlayerRemote = 1, kPlayerSpectator = 2 };

struct Player {
    int type;          // PlayerType
    int player_num;    // 1-based
    uint32_t ip;       // IPv4 address in network order, as ParseAddress gives it
    uint16_t port;     // host order
};

enum EventCode : int32_t {
    kEventConnected = 1000,
    kEventSynchronizing = 1001,
    kEventSynchronized = 1002,
    kEventRunning = 1003,
    kEventDisconnected = 1004,     // a host's spectators are 1000 + index; a spectator's host is 0
    kEventTimeSync = 1005,
    kEventInterrupted = 1006,
    kEventResumed = 1007,
    kEventRoomFull = 1008,
    kEventRelayConnected = 1009,
    kEventRelayRejected = 1010,
    kEventUnsupportedVersion = 1011,
    kEventGameEnded = 1012,
    kEventChat = 1013,
    kEventPlayerPrefs = 1014,
    kEventHighLatency = 1015,
    kEventPlayerJoined = 1016,     // raised as the frame before the join frame ends
};

// One session event: the code, then that code's payload.
struct Event {
    int32_t code;
    union {
        struct { int player; } player;                                // 1000, 1002, 1004, 1007
        struct { int player, count, total; } synchronizing;           // 1001
        struct { int frames; } timesync;                              // 1005
        struct { int player, ms_left; } interrupted;                  // 1006
        struct { int local_player, num_players, late_join_frame; } relay_connected;  // 1009; frame -1 = from the start
        struct { uint8_t reason; char text[kMaxEventText + 1]; } unsupported_version;  // 1011
        struct { char text[kMaxEventText + 1]; } game_ended;          // 1012
        struct { int sender, to; char text[kMaxChatText + 1]; } chat; // 1013; to -1 = everyone
        struct { int player, length; uint8_t data[kMaxPlayerPrefs]; } prefs;  // 1014
        struct { int player, frame; } joined;                        // 1016
    } u;
};

struct NetworkStats {
    int send_queue_len;
    int recv_queue_len;          // always 0
    int ping;                    // round trip, ms
    int kbps_sent;
    int local_frame_advantage;
};

struct PeerStats {
    int handle;
    int local_frame_advantage;
    int ping;                    // ms
    int frame_rate;              // the peer's
    int frame_delay;             // the peer's
};

struct Stats {
    uint32_t send_kbps;
    uint32_t recv_kbps;
    uint32_t packets_sent_per_sec;
    uint32_t packets_recv_per_sec;
    int average_frame_rate;      // mean of the last ten samples
    int total_rollback_frames;   // frames re-simulated so far
    int local_frame_delay;       // 0 without a local player
    int total_wait_frames;       // waiting recommended by time sync so far
    int rejected_inputs;         // local inputs refused at the prediction barrier
    int relay_ping;              // ms, truncated
    int local_handle;            // -1 when none
    int num_peers;               // players less one
    int instance_bytes;          // filled by the runtime after each state save
    int instance_count;          // filled by the runtime after each state save
    PeerStats* peers = nullptr;  // num_peers entries, owned; reallocated when the count changes

    Stats() : send_kbps(0), recv_kbps(0), packets_sent_per_sec(0), packets_recv_per_sec(0),
              average_frame_rate(0), total_rollback_frames(0), local_frame_delay(0),
              total_wait_frames(0), rejected_inputs(0), relay_ping(0), local_handle(-1),
              num_peers(0), instance_bytes(0), instance_count(0) {}
    ~Stats() { delete[] peers; }
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;
    void ResizePeers(int n);     // keeps `peers` at n entries (zeroed when reallocated)
};

// ---------------------------------------------------------------- the runtime's side

// Implemented by the runtime. Buffers handed to the library come from allocate_buffer
// (or save_game_state / compress_game_state) and go back through free_buffer.
class SessionListener {
public:
    virtual bool save_game_state(unsigned char*& state, int& state_size, unsigned char*& extra,
                                 int& extra_size) = 0;
    virtual bool compress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out,
                                     unsigned& out_size) = 0;
    virtual bool load_game_state(unsigned char* state, int state_size, unsigned char* extra,
                                 int extra_size) = 0;
    virtual bool decompress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out,
                                       unsigned& out_size) = 0;
    virtual void log_game_state(const char* file_name, unsigned char* state, int size) = 0;
    virtual void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) = 0;
    virtual unsigned char* allocate_buffer(unsigned size) = 0;
    virtual void free_buffer(unsigned char* buffer) = 0;
    // Runs one game frame, which reads inputs with Session::synchronize_input and ends
    // with Session::advance_frame.
    virtual bool advance_frame() = 0;
    virtual bool on_event(const Event& event) = 0;
    virtual bool is_ready_to_start() = 0;
    virtual ~SessionListener() = default;
};

// ---------------------------------------------------------------- backends

// One kind of session. Operations a backend does not support answer 5.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int DoPoll() = 0;
    virtual int AddPlayer(Player& player, int& handle) = 0;
    virtual int AddLocalInput(int handle, void* values, int size) = 0;
    virtual int SyncInput(void* values, int size, int& disconnect_flags) = 0;
    virtual int IncrementFrame() = 0;
    virtual int DisconnectPlayer(int) { return kResultOk; }
    virtual int GetNetworkStats(NetworkStats&, int) { return kResultOk; }
    virtual int SetFrameDelay(int) { return kResultNotSupported; }
    virtual int SetDisconnectTimeout(int) { return kResultNotSupported; }
    virtual int SetDisconnectNotifyStart(int) { return kResultNotSupported; }
    virtual int SetReportChecksum(bool) { return kResultNotSupported; }
    virtual int UseRandomInput(bool) { return kResultNotSupported; }
    virtual int SyncOnFrame(bool) { return kResultNotSupported; }
    virtual int StartGame() { return kResultNotSupported; }
    virtual int SendChatMsg(const char*, int) { return kResultNotSupported; }
    virtual int SetPlayerPrefs(char*, unsigned) { return kResultNotSupported; }
    virtual int SetPlayerPrefs(char*, unsigned, unsigned) { return kResultNotSupported; }
    virtual int SetPlayerToken(const char*) { return kResultNotSupported; }
    virtual int SetExtraNetworkLatency(int) { return kResultNotSupported; }
    virtual int GetLastConfirmedFrame() { return -1; }
    virtual void UpdateStats(Stats&) {}
};

// ---------------------------------------------------------------- the session

// The runtime owns one at a time. Each frame: idle, add_local_input,
// synchronize_input, run the frame, advance_frame. During a rollback the library
// calls the listener's advance_frame itself for each re-simulated frame.
class Session {
public:
    Session() = default;
    ~Session() { delete backend; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int start_singleplayer(SessionListener* listener, bool manual_start, bool prefs_required);
    int start_synctest(SessionListener* listener, const char* game_name, int num_players,
                       int input_size, bool manual_start, bool prefs_required);
    int start_relay(SessionListener* listener, const char* game_name, int input_size,
                    unsigned game_id, const char* relay_host, unsigned short relay_port,
                    long long room_id, const char* player_token, bool manual_start,
                    bool prefs_required);
    int start_spectating(SessionListener* listener, const char* game_name, int num_players,
                         int input_size, unsigned short local_port, char* host_address,
                         unsigned short host_port);

    int add_player(Player& player, int& handle);
    int add_local_input(int handle, void* values, int size);
    int synchronize_input(void* values, int size, int& disconnect_flags);
    int disconnect_player(int handle);
    int advance_frame();
    int get_network_stats(int handle, NetworkStats& stats);
    int set_frame_delay(int frames);
    int set_disconnect_timeout(int ms);
    int set_disconnect_notify_start(int ms);
    int set_report_checksum(bool on);
    int use_random_input(bool on);
    int sync_on_frame(bool new_generation);
    int get_last_confirmed_frame();
    int start_game();
    int send_chat_message(const char* text, int to);
    int set_player_prefs(char* data, unsigned size);
    int set_player_prefs(char* data, unsigned size, unsigned player);
    int set_extra_network_latency(int ms);
    int idle();
    int close();

    const Stats& stats() const { return stats_; }
    Stats& stats() { return stats_; }
    Backend* backend_for_tests() const { return backend; }

private:
    void Replace(Backend* next);

    Backend* backend = nullptr;  // owned; null until a start operation ran
    Stats stats_;                // refreshed by idle
};

}  // namespace Rollback
