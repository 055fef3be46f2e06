// The system's audio inputs over SDL2's capture devices (see audio_capture.h).
//
// Relies on: SDL2 (the audio subsystem is started with each open and stopped with
// each close; the device list starts and stops it around the query).
#include "platform/os/audio_capture.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

struct OpenInput {
    AudioCaptureCallback callback;
    void* user;
};

std::mutex s_captureLock;
std::unordered_map<uint32_t, OpenInput*> s_inputs;

void SDLCALL TakeBlock(void* userdata, Uint8* stream, int len)
{
    auto* input = static_cast<OpenInput*>(userdata);
    int frames = len / static_cast<int>(sizeof(int16_t));
    if (frames > 0) input->callback(input->user, reinterpret_cast<const int16_t*>(stream), frames);
}

} // namespace

std::vector<std::string> AudioCapture_DeviceNames()
{
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

uint32_t AudioCapture_Open(const char* name, int maxFrames, AudioCaptureCallback callback, void* user, int32_t* rate,
                           int32_t* blockFrames, const char** error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return 0;
    }
    int deviceRate = 48000;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* n = SDL_GetAudioDeviceName(i, 1);
        SDL_AudioSpec format{};
        if (n && name && std::string(n) == name && SDL_GetAudioDeviceSpec(i, 1, &format) == 0 && format.freq > 0) {
            deviceRate = format.freq;
            break;
        }
    }
    auto* input = new OpenInput{callback, user};
    SDL_AudioSpec want{};
    want.freq = deviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    // A power of two no larger than maxFrames: SDL rounds block sizes that way.
    Uint16 samples = 1;
    while (samples * 2 <= std::min(maxFrames, 4096)) samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = TakeBlock;
    want.userdata = input;
    SDL_AudioSpec have{};
    // The rate is the device's own: the engine converts to its capture rate itself.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (id == 0) {
        if (error) *error = SDL_GetError();
        delete input;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    *rate = have.freq;
    *blockFrames = have.samples;
    std::lock_guard<std::mutex> guard(s_captureLock);
    s_inputs[id] = input;
    return id;
}

void AudioCapture_Start(uint32_t device) { SDL_PauseAudioDevice(device, 0); }
void AudioCapture_Stop(uint32_t device) { SDL_PauseAudioDevice(device, 1); }

void AudioCapture_Close(uint32_t device)
{
    OpenInput* input = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_captureLock);
        auto it = s_inputs.find(device);
        if (it == s_inputs.end()) return;
        input = it->second;
        s_inputs.erase(it);
    }
    SDL_CloseAudioDevice(device);
    delete input;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
