// Mouse devices 1 to 9 held, moved and lifted for the input steps to come, through the
// one way they change: the input sink's playback of a recording of all ten devices, as
// debug_input_record(2) makes one. Stage() loads a recording of the devices as they are
// now: its first frame has the presses and releases since the last Stage(), and the
// frames after it hold the same state without edges, so that steps nobody staged (a
// room change's) keep it. Device 0 goes into the frames as the latch takes it from the
// window's records (g_MouseX, g_MouseY, g_DoMouseButton; no wheel), so a played frame
// leaves it as it was. The recording's header carries the random generator's state of
// the moment, which loading it puts back: the game draws the same numbers.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "data/buffer_manager.h"
#include "platform/input/input_recording.h"
#include "platform/input/io_state.h"

class DevicePlayback {
public:
    DevicePlayback() { Reset(); }
    ~DevicePlayback() { Reset(); }
    DevicePlayback(const DevicePlayback&) = delete;
    DevicePlayback& operator=(const DevicePlayback&) = delete;

    // Device 1 to 9 at (x, y) in window pixels with the buttons of the mask held (bit
    // b - 1 for button b; the left one by default).
    void Hold(int device, int32_t x, int32_t y, int32_t buttons = 1)
    {
        if (device >= 1 && device < MAX_MOUSE_DEVICES) m_now[size_t(device)] = {x, y, buttons};
    }
    void Lift(int device)                         // its position stays
    {
        if (device >= 1 && device < MAX_MOUSE_DEVICES) m_now[size_t(device)].buttons = 0;
    }
    void LiftAll()
    {
        for (int d = 1; d < MAX_MOUSE_DEVICES; ++d) Lift(d);
    }

    // The recording of the devices as they are now, playing from the next input step.
    void Stage()
    {
        m_now[0] = {g_MouseX, g_MouseY, g_DoMouseButton & 31};
        m_bytes.clear();
        RndState rnd;
        GetRndState(rnd);
        Put(uint32_t(INPUT_RECORDING_VERSION));
        Put(uint32_t(rnd.seed));
        Put(rnd.index);
        for (uint32_t w : rnd.state) Put(w);
        Put(0);                                   // reserved
        Put(uint32_t(1 + kHoldFrames));
        Put(uint32_t(INPUT_RECORD_ALL_MICE));
        m_bytes.push_back(0x04);                  // no name, as the recorder writes it
        m_bytes.push_back(0x00);
        for (int f = 0; f <= kHoldFrames; ++f) {
            for (size_t d = 0; d < m_now.size(); ++d) {
                const Device& now = m_now[d];
                const int32_t was = f == 0 ? m_staged[d].buttons : now.buttons;
                Put(uint32_t(now.x));
                Put(uint32_t(now.y));
                Put(uint32_t(f == 0 ? Highest(m_staged[d].buttons) : Highest(now.buttons)));   // last button
                Put(uint32_t(Highest(now.buttons)));
                for (int b = 0; b < IO_BUTTON_COUNT; ++b) {
                    const bool held = (now.buttons >> b) & 1, before = (was >> b) & 1;
                    Put(held);
                    Put(before && !held);         // released
                    Put(held && !before);         // pressed
                }
                Put(0);                           // wheel up, down
                Put(0);
            }
        }
        m_staged = m_now;
        std::vector<uint8_t> packed(compressBound(uLong(m_bytes.size())));
        uLongf size = uLongf(packed.size());
        if (compress(packed.data(), &size, m_bytes.data(), uLong(m_bytes.size())) != Z_OK) return;
        Reset();
        // The sink reports every load on the console: a line a step says nothing here.
        tagIConsole* console = dbg_csol;
        dbg_csol = &g_dummyConsole;
        if (g_pInputSink->LoadPlaybackBytes(packed.data(), size_t(size))) g_pInputSink->StartPlayback();
        dbg_csol = console;
    }

private:
    static constexpr int kHoldFrames = 120;
    struct Device {
        int32_t x = 0, y = 0, buttons = 0;
    };
    static int32_t Highest(int32_t buttons)
    {
        int32_t highest = 0;
        for (int b = 1; b <= IO_BUTTON_COUNT; ++b)
            if ((buttons >> (b - 1)) & 1) highest = b;
        return highest;
    }
    void Put(uint32_t w)
    {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(w >> (8 * i)));
    }
    // The sink idle with no recording loaded, as at start-up.
    static void Reset()
    {
        if (g_pInputSink->PlayBuffer() >= 0) FreeIBuffer(g_pInputSink->PlayBuffer());
        *g_pInputSink = cInputSink{};
    }

    std::array<Device, MAX_MOUSE_DEVICES> m_now{}, m_staged{};
    std::vector<uint8_t> m_bytes;
};
