// What the writer needs to know of a sound file before embedding it: its kind code for
// the sound record and its length in seconds. WAV files are checked as the runner's
// loader reads them (PCM, one or two channels, 8 or 16 bits, "fmt " before "data"), so a
// file the runner would refuse is refused here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

constexpr int kSoundKindWav = 101;                // uncompressed WAV image in memory
constexpr int kSoundKindOgg = 102;                // Ogg Vorbis in memory, decoded while it plays
constexpr int kSoundKindOggWhole = 103;           // Ogg Vorbis decoded whole when prepared

struct SoundInfo {
    int kind = kSoundKindWav;
    float duration = -1.0f;                       // seconds; -1 when the file does not say
};

// Throws Error naming `what` for anything but a well-formed PCM WAV or an Ogg stream.
SoundInfo ProbeSound(const std::vector<uint8_t>& data, bool decodeWhole, const std::string& what);

}  // namespace gamedata
