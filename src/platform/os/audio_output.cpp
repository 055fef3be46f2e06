// The default audio output over SDL2's audio devices (see audio_output.h).
//
// Relies on: SDL2 (the audio subsystem is started on first open and stopped with
// the last close).
#include "platform/os/audio_output.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct OpenOutput {
    AudioOutputCallback callback;
    void* user;
    int channels;
};

std::mutex s_outputLock;
std::unordered_map<uint32_t, OpenOutput*> s_outputs;
std::atomic<void (*)()> s_lost{nullptr};
std::atomic<bool> s_watching{false};              // the event watch is installed; changed outside s_outputLock

// SDL calls this for every event as it is queued, from the thread that queues it.
int SDLCALL WatchEvents(void*, SDL_Event* event)
{
    if (event->type != SDL_AUDIODEVICEREMOVED || event->adevice.iscapture) return 0;
    bool ours = false;
    {
        std::lock_guard<std::mutex> guard(s_outputLock);
        ours = s_outputs.count(event->adevice.which) != 0;
    }
    if (ours)
        if (void (*lost)() = s_lost.load()) lost();
    return 0;
}

void SDLCALL FillBlock(void* userdata, Uint8* stream, int len)
{
    auto* output = static_cast<OpenOutput*>(userdata);
    // SDL hands over an uninitialised block; whatever the engine does not write must be silence.
    std::memset(stream, 0, static_cast<size_t>(len));
    int frames = len / static_cast<int>(sizeof(float) * output->channels);
    if (frames > 0) output->callback(output->user, reinterpret_cast<float*>(stream), frames);
}

bool StartSubsystem(const char** error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

} // namespace

bool AudioOutput_QueryDefault(AudioOutputFormat* format, const char** error)
{
    if (!StartSubsystem(error)) return false;
    SDL_AudioSpec wanted{};
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &wanted, 0) == 0 && wanted.freq > 0 && wanted.channels > 0) {
        format->frequency = wanted.freq;
        format->channels = wanted.channels;
    } else {
        // Drivers without a device list (dummy, disk) have no preference: the engine's default.
        format->frequency = 48000;
        format->channels = 2;
    }
    SDL_free(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

uint32_t AudioOutput_Open(const AudioOutputFormat& wanted, AudioOutputCallback callback, void* user,
                          AudioOutputFormat* obtained, const char** error)
{
    if (!StartSubsystem(error)) return 0;
    auto* output = new OpenOutput{callback, user, wanted.channels};
    SDL_AudioSpec want{};
    want.freq = wanted.frequency;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = 512;
    want.callback = FillBlock;
    want.userdata = output;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        if (error) *error = SDL_GetError();
        delete output;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    obtained->frequency = have.freq;
    obtained->channels = have.channels;
    {
        std::lock_guard<std::mutex> guard(s_outputLock);
        s_outputs[id] = output;
    }
    // Outside s_outputLock: SDL calls the watch under its own lock, and the watch takes s_outputLock.
    if (!s_watching.exchange(true)) SDL_AddEventWatch(WatchEvents, nullptr);
    return id;
}

void AudioOutput_SetLostCallback(void (*lost)()) { s_lost.store(lost); }

void AudioOutput_Start(uint32_t device) { SDL_PauseAudioDevice(device, 0); }
void AudioOutput_Stop(uint32_t device) { SDL_PauseAudioDevice(device, 1); }

void AudioOutput_Close(uint32_t device)
{
    OpenOutput* output = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_outputLock);
        auto it = s_outputs.find(device);
        if (it == s_outputs.end()) return;
        output = it->second;
        s_outputs.erase(it);
    }
    SDL_CloseAudioDevice(device);
    delete output;
    bool none = false;
    {
        std::lock_guard<std::mutex> guard(s_outputLock);
        none = s_outputs.empty();
    }
    if (none && s_watching.exchange(false)) SDL_DelEventWatch(WatchEvents, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
