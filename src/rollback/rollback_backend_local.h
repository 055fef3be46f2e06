// The two backends that need no network: single player (the local input is
// confirmed at once, nothing rolls back) and the sync test (every frame is run a
// second time from the previous frame's saved state, and the two checksums must
// agree, so a game that is not deterministic is caught at the frame it diverges).
#pragma once

#include <vector>

#include "rollback/rollback_game_input.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_sync.h"

namespace Rollback {

class SinglePlayerBackend : public Backend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manual_start, bool prefs_required);

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int SyncOnFrame(bool) override { return kResultOk; }
    int StartGame() override;
    int SendChatMsg(const char* text, int to) override;
    int SetPlayerPrefs(char* data, unsigned size) override;
    using Backend::SetPlayerPrefs;
    int GetLastConfirmedFrame() override { return _frame; }

private:
    SessionListener* _callbacks;
    bool _running = false;
    int _frame = -1;
    GameInput _input;            // OR of the frame's local inputs
    bool _manual_start;
    bool _prefs_required;
    bool _prefs_set = false;
    bool _start_requested = false;
};

class SyncTestBackend : public Backend {
public:
    SyncTestBackend(SessionListener* listener, int num_players, int input_size, bool manual_start,
                    bool prefs_required);
    ~SyncTestBackend() override;

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int UseRandomInput(bool on) override;
    int SyncOnFrame(bool) override;
    int StartGame() override;
    int SendChatMsg(const char* text, int to) override;
    int SetPlayerPrefs(char* data, unsigned size) override;
    int SetPlayerPrefs(char* data, unsigned size, unsigned player) override;
    int GetLastConfirmedFrame() override;

private:
    struct SavedInfo {
        std::vector<GameInput> inputs;
        int frame = -1;
        uint32_t checksum = 0;
        std::vector<unsigned char> buf;  // a copy of the frame's saved state
    };

    SessionListener* _callbacks;
    ConnectStatus _connect_status[kMaxPlayers];  // never disconnected: the queues are unused
    Sync _sync;
    int _num_players;
    int _input_size;
    int _last_verified = 0;
    int _sync_on_frame = -1;
    bool _rollingback = false;
    bool _running = false;
    bool _random_input = true;
    bool _manual_start;
    bool _prefs_required;
    bool _start_requested = false;
    bool _prefs_set = false;
    std::vector<GameInput> _current_inputs;
    SavedInfo _saved_frame;
    std::vector<GameInput> _last_inputs;
};

}  // namespace Rollback
