// Audio capture: the input-device list with stable indices, capture slots by
// handle, capture devices that convert what arrives to signed 16-bit mono at
// 16000 Hz into a ring buffer, and the QFAL_Input* entry points (qfal.h).
//
// Relies on: the core device (al_core.h), the platform's audio inputs
// (platform/os/audio_capture.h), host memory and mutexes (host.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/engine/al_core.h"
#include "audio/engine/host.h"

constexpr int32_t kCaptureRate = 16000;

// A byte ring of one writer (the input thread) and one reader (the host thread).
class QFRingBuffer {
public:
    explicit QFRingBuffer(size_t size);
    ~QFRingBuffer();
    QFRingBuffer(const QFRingBuffer&) = delete;
    QFRingBuffer& operator=(const QFRingBuffer&) = delete;

    // Stores what fits of bytes, in whole units of `unit` bytes; the count stored.
    size_t Write(const void* source, size_t bytes, size_t unit = 1);
    size_t Read(void* destination, size_t bytes);
    size_t LengthUsed();
    size_t LengthFree();

private:
    qfal::mutex m_lock;
    uint8_t* m_data;                              // qfal::malloc
    uint64_t m_size;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

// One callback's conversion to 16000 Hz: step is trunc(device rate / 16000 x 16384);
// writes at most capacity samples and returns how many it wrote.
int CaptureDecimate(const int16_t* input, int frames, int32_t step, int16_t* output, int capacity);

// A capture device over one platform input: a core device that records, so the core's
// device calls (qfalcGetIntegerv) reach it too. Closing its recording keeps it, ready
// to start again.
class ALCdevice_capture : public ALCdevice_struct {
public:
    explicit ALCdevice_capture(const std::string& name);
    ~ALCdevice_capture() override;
    ALCdevice_capture(const ALCdevice_capture&) = delete;
    ALCdevice_capture& operator=(const ALCdevice_capture&) = delete;

    void startRecording() override;
    void stopRecording() override;
    void getRecordingData(void* destination, int samples) override;
    int getRecordingDataLen() override;           // whole samples waiting
    bool IsInitialised() const { return m_platform != 0; }
    int32_t DeviceRate() const { return m_rate; }

    // Input thread: converts one block and stores it.
    void Capture(const int16_t* samples, int frames);

private:
    std::string m_name;
    uint32_t m_platform = 0;                      // platform device id, 0 when opening failed
    bool m_running = false;
    int32_t m_rate = 0;                           // the device's rate
    int32_t m_step = 0;                           // 14-bit fixed-point input frames per output sample
    int32_t m_blockFrames = 0;                    // the largest block converted in one pass
    int16_t* m_block = nullptr;                   // one pass's output, sized from m_blockFrames
    int32_t m_blockCapacity = 0;
    QFRingBuffer* m_ring = nullptr;
};

// The core capture calls.
const char* qfalcGetCaptureDeviceList();          // names, each zero-terminated, then one more zero
ALCdevice_capture* qfalcCaptureOpenDevice(const char* name, uint32_t rate, int format, int size);
void qfalcCaptureStart(ALCdevice_struct* device);
void qfalcCaptureStop(ALCdevice_struct* device);
// Stops the recording and closes it; the device stays (its owner deletes it). 1, or 0
// without a device.
int qfalcCaptureCloseDevice(ALCdevice_struct* device);
void qfalcCaptureSamples(ALCdevice_struct* device, void* destination, int samples);

// QFAL_Quit: closes every active slot's device and forgets every slot.
void Audio_CaptureShutdown();
