// A small deterministic game that plays through a rollback session: each player
// moves a point by its input, points push each other, and a random generator kept in
// the state stirs the result. Everything it simulates lives in the saved state, so a
// sync test must never see a mismatch; `plant_at` adds state kept outside the save
// at one frame, which a sync test must report at exactly that frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rollback/rollback_session.h"
#include "rollback/rollback_sync.h"

namespace toy {

struct State {
    int32_t frame = 0;
    int32_t x[4] = {};
    int32_t y[4] = {};
    uint32_t rng = 12345;
    uint32_t input_hash = 0;
};

class Game : public Rollback::SessionListener {
public:
    Game(Rollback::Session& session, int num_players, int input_size)
        : session(session), num_players(num_players), input_size(input_size) {}
    // The session goes first: its saved frames go back through this listener.
    ~Game() override { session.close(); }

    Rollback::Session& session;
    int num_players;
    int input_size;
    State state;
    int plant_at = -1;        // frame whose step reads state kept outside the save
    int outside_calls = 0;    // that state: how often the step ran
    std::vector<Rollback::Event> events;
    std::vector<std::string> logged_states;
    int diffs = 0;
    int advances = 0;         // listener advance_frame calls (rollbacks, replays)
    int loads = 0;
    bool ready = true;
    int live_buffers = 0;
    std::map<int, uint32_t> saved_checksums;  // the last state saved for each frame
    unsigned compressed_size = 0;  // when set, every compressed state is this long

    // One frame as the runtime runs it: inputs, the step, the end of the frame.
    // False when the session refused the inputs.
    bool RunFrame()
    {
        std::vector<uint8_t> inputs(size_t(num_players * input_size));
        int flags = 0;
        if (session.synchronize_input(inputs.data(), int(inputs.size()), flags) != 0) return false;
        Step(inputs.data(), flags);
        session.advance_frame();
        return true;
    }

    void Step(const uint8_t* inputs, int flags)
    {
        (void)flags;  // a missing player's input reads as zero, which is what every side sees
        for (int p = 0; p < num_players; ++p) {
            int dx = 0, dy = 0;
            for (int i = 0; i < input_size; ++i) {
                const uint8_t b = inputs[p * input_size + i];
                dx += (b & 0x0F) - 7;
                dy += (b >> 4) - 7;
                state.input_hash = state.input_hash * 31u + b;
            }
            state.x[p] += dx;
            state.y[p] += dy;
        }
        state.rng = state.rng * 1103515245u + 12345u;
        state.x[0] ^= int32_t(state.rng >> 24);
        if (state.frame == plant_at) state.y[0] += ++outside_calls;
        ++state.frame;
    }

    bool save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extra_size) override
    {
        buf = allocate_buffer(sizeof(State));
        std::memcpy(buf, &state, sizeof(State));
        size = int(sizeof(State));
        saved_checksums[state.frame] = Rollback::fletcher32_checksum(&state, sizeof state);
        extra = nullptr;
        extra_size = 0;
        return true;
    }
    bool compress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out, unsigned& out_size) override
    {
        const unsigned size = compressed_size ? compressed_size : in_size;
        out = allocate_buffer(size);
        std::memset(out, 0, size);
        std::memcpy(out, in, std::min(in_size, size));
        out_size = size;
        return true;
    }
    bool load_game_state(unsigned char* buf, int size, unsigned char*, int) override
    {
        if (size != int(sizeof(State))) return false;
        std::memcpy(&state, buf, sizeof(State));
        ++loads;
        return true;
    }
    bool decompress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out, unsigned& out_size) override
    {
        return compress_game_state(in, in_size, out, out_size);
    }
    void log_game_state(const char* name, unsigned char*, int) override { logged_states.push_back(name); }
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override { ++diffs; }
    unsigned char* allocate_buffer(unsigned size) override
    {
        ++live_buffers;
        return static_cast<unsigned char*>(std::malloc(size ? size : 1));
    }
    void free_buffer(unsigned char* b) override
    {
        --live_buffers;
        std::free(b);
    }
    bool advance_frame() override
    {
        ++advances;
        return RunFrame();
    }
    bool on_event(const Rollback::Event& e) override
    {
        events.push_back(e);
        return true;
    }
    bool is_ready_to_start() override { return ready; }

    int Count(int code) const
    {
        int n = 0;
        for (const auto& e : events) n += e.code == code;
        return n;
    }
};

}  // namespace toy
