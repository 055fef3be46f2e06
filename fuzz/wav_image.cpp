// Fuzzes the in-memory WAV reader of sound assets: any bytes either become a core
// buffer inside the image or are refused; the buffer is then mixed once.
#include <cstdint>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/mixer.h"
#include "audio/engine/sounds.h"
#include "support/harness.h"

namespace {

void Quiet(int, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qfal_log_fns_t log = {Quiet};
    QFAL_SetLogFunctions(&log);
    // A context and mixer without an output device: the harness mixes itself.
    qfalcMakeContextCurrent(qfalcCreateContext(nullptr, nullptr));
    g_pAudioMixer = new AudioMixer();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (!g_pCurrentContext) LLVMFuzzerInitialize(nullptr, nullptr);
    uint32_t buffer = alutCreateBufferFromFileImage(data, static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    if (buffer == 0) return 0;
    uint32_t source = 0;
    qfalGenSources(1, &source);
    qfalSourcei(source, AL_BUFFER, static_cast<int>(buffer));
    qfalSourcei(source, AL_LOOPING, 1);
    qfalSourcePlay(source);
    ALCdevice_struct device;
    device.initPanning();
    std::vector<int16_t> out(2 * 256);
    for (int i = 0; i < 3; ++i) {
        aluMixData(&device, out.data(), 256, true);
        aluAdvanceSource(&device, 256);
    }
    qfalSourceStop(source);
    qfalDeleteSources(1, &source);
    qfalDeleteBuffers(1, &buffer);
    return 0;
}
