// The mixer between the source mix and the output: growable float buffers,
// buses with eight effect slots and a gain stage, the main bus, the effect map,
// and the effect interface with its gain effect.
//
// Relies on: host services (host.h) for sample memory and the mixer's lock; the
// other effects are declared in effects.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/engine/host.h"
#include "audio/engine/qfal.h"

struct CEmitter;

class AudioBuffer {
public:
    AudioBuffer() = default;
    ~AudioBuffer() { Free(); }
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    virtual void ExpandToFit(int channels, int frames);
    void Resize(int channels, int frames);
    void Clear();
    void Free();
    float Read(int channel, int frame) const;
    void Write(int channel, int frame, float value);
    float* GetData() { return m_data; }
    const float* GetData() const { return m_data; }
    int GetNumChannels() const { return m_channels; }
    int GetNumFrames() const { return m_frames; }
    int GetCapacityChannels() const { return m_capacityChannels; }

private:
    float* m_data = nullptr;                      // qfal::malloc, owned
    int32_t m_capacityChannels = 0;
    int32_t m_capacityFrames = 0;
    int32_t m_channels = 0;                       // current shape
    int32_t m_frames = 0;
};

// ---- effects ------------------------------------------------------------------------

class DeviceDependent {
public:
    virtual void DeviceUpdated(const QFAL_DeviceProps& props) = 0;
    virtual ~DeviceDependent() = default;
};

class AudioEffect : public DeviceDependent {
public:
    AudioEffect();
    ~AudioEffect() override = default;
    virtual void Process(float* samples, int channels, int frames) = 0;
    virtual void UpdateParam(int index, double value) = 0;

    int32_t GetHandle() const { return m_handle; }
    void SetBypassState(double value);
    bool IsBypassed() const { return m_bypass.load(std::memory_order_relaxed); }

    // Null for a type outside the table.
    static std::shared_ptr<AudioEffect> Create(QFAL_EffectType type, double* params, const QFAL_DeviceProps& props);
    static std::atomic<int32_t> handleSrc;

protected:
    int32_t m_handle;
    std::atomic<bool> m_bypass{false};
};

// Clamps into [lo, hi]; NaN gives lo.
double ClampParam(double value, double lo, double hi);
constexpr double kUnbounded = std::numeric_limits<double>::max();   // hi of a parameter with no upper limit

// One-pole parameter smoother shared by the effects (constants fixed at 48 kHz).
struct ParamSmoother {
    static constexpr double b = 0.02584021599565367;
    static constexpr double a = 0.9741597840043463;
    std::atomic<double> target{0.0};
    double current = 0.0;                         // the render thread's own
    std::atomic<bool> snap{false};                // the next step jumps to the target
    void Step();
};

class GainEffect : public AudioEffect {
public:
    GainEffect();
    explicit GainEffect(double* params);
    void DeviceUpdated(const QFAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override;
    void UpdateParam(int index, double value) override;
    void SetGain(double value);
    double GetGain() const { return m_gain.target.load(); }

private:
    ParamSmoother m_gain;
};

// ---- buses and the mixer -------------------------------------------------------------

class AudioBus {
public:
    AudioBus();
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    int32_t GetHandle() const { return m_handle; }
    bool GetBypassState() const { return m_bypass.load(std::memory_order_relaxed); }
    void SetBypassState(bool bypass) { m_bypass.store(bypass, std::memory_order_relaxed); }
    double GetGain() const { return m_gainStage.GetGain(); }
    void SetGain(double gain) { m_gainStage.SetGain(gain); }
    std::shared_ptr<AudioEffect> GetEffect(int slot) const;
    void SetEffect(int slot, std::shared_ptr<AudioEffect> effect);
    std::shared_ptr<AudioEffect>* GetEffects() { return m_effects; }  // the eight slots
    AudioBuffer& GetMixBuffer() { return m_mixBuffer; }
    std::vector<CEmitter*>& GetLinkedEmitters() { return m_emitters; }
    void LinkEmitter(CEmitter* emitter);
    void UnlinkEmitter(CEmitter* emitter);
    void Process(int channels, int frames);

    static std::atomic<int32_t> handle_src;

private:
    int32_t m_handle;
    std::atomic<bool> m_bypass{false};
    GainEffect m_gainStage;
    std::shared_ptr<AudioEffect> m_effects[8];
    AudioBuffer m_mixBuffer;
    std::vector<CEmitter*> m_emitters;            // link order, not owned
};

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();

    AudioBus* GetMainBus() { return m_mainBus.get(); }
    AudioBuffer& GetTempMixBuffer() { return m_temp; }
    AudioBuffer& GetBypassBuffer() { return m_bypass; }
    int32_t CreateBus();
    void DestroyBus(AudioBus* bus);
    AudioBus* GetBusWithHandle(int32_t handle);
    const std::vector<AudioBus*>& GetBuses() const { return m_buses; }
    void LinkEmitterToBus(CEmitter* emitter, AudioBus* bus);
    void LinkEmitterToMainBus(CEmitter* emitter) { LinkEmitterToBus(emitter, m_mainBus.get()); }
    int32_t CreateEffect(QFAL_EffectType type, double* params);   // -1 when no effect is made
    void DestroyEffect(int32_t handle);
    std::shared_ptr<AudioEffect> GetFxWithHandle(int32_t handle);
    void ResizeAndClearBuffers(int maxSourceChannels, int deviceChannels, int frames);
    void Process(float* out, int channels, int frames);
    void ProcessBus(AudioBus* bus, float* out, int channels, int frames);
    void DeviceUpdated(const QFAL_DeviceProps& props);

    qfal::mutex lock;

private:
    std::unique_ptr<AudioBus> m_mainBus;
    std::vector<AudioBus*> m_buses;               // created buses, creation order, owned
    AudioBuffer m_temp;
    AudioBuffer m_bypass;
    std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> m_effects;   // host thread only, unlocked
};

extern std::atomic<AudioMixer*> g_pAudioMixer;
