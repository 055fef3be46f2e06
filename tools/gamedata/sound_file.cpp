// WAV chunk walk and Ogg page scan for the sound record's kind and duration.
#include "gamedata/sound_file.h"

#include <cstring>

#include "gamedata/error.h"

namespace gamedata {

namespace {

// Works byte by byte, so neither alignment nor the host's byte order matters: 44 AC 00 00 gives
// 44100. The top byte is widened first because shifting an int by 24 could overflow it. The caller
// must have four bytes at p.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

SoundInfo ProbeWav(const std::vector<uint8_t>& data, const std::string& what)
{
    const size_t size = data.size();
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = &data[at];
        const uint32_t length = Le32(chunk + 4);
        // The loop condition keeps size - at - 8 from wrapping below zero.
        if (length > size - at - 8) {
            throw Error(what + ": WAV chunk at byte " + std::to_string(at) + " runs past the end of the file");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read, bits, ends 24 bytes into the chunk: 8 of header and 16 of
            // content.
            if (length < 16) {
                throw Error(what + ": WAV \"fmt \" chunk shorter than 16 bytes");
            }
            if (Le16(chunk + 8) != 1) {
                throw Error(what + ": WAV data is not PCM (format " + std::to_string(Le16(chunk + 8)) + ")");
            }
            channels = Le16(chunk + 10);
            rate = Le32(chunk + 12);
            bits = Le16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                throw Error(what + ": WAV \"data\" chunk before any \"fmt \" chunk");
            }
            // Also guards the division below: past this test channels, bits / 8 and rate are
            // non-zero.
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0) {
                throw Error(what + ": WAV of " + std::to_string(channels) + " channels, " + std::to_string(bits) +
                            " bits at " + std::to_string(rate) +
                            " Hz; the runner plays 1 or 2 channels of 8 or 16 bits");
            }
            SoundInfo info;
            info.kind = kSoundKindWav;
            // 176400 bytes of 16-bit stereo at 44100 Hz give 176400 / (2 * 2 * 44100) = 1 second.
            info.duration = static_cast<float>(static_cast<double>(length) / (double(channels) * (bits / 8) * rate));
            return info;
        }
        // Chunks are padded to an even size that the length field leaves out: 5 bytes of content
        // advance by 14.
        at += 8 + length + (length & 1);
    }
    throw Error(what + ": WAV file without a \"data\" chunk");
}

// Sample rate from the Vorbis identification header, sample count from the granule
// position of the last page; a stream that does not show both has no known duration.
float OggDuration(const std::vector<uint8_t>& data)
{
    uint32_t rate = 0;
    int64_t lastGranule = -1;
    size_t at = 0;
    // A page header has 27 fixed bytes, the last being the number of segment lengths that follow.
    // A missing signature or a page cut short ends the scan, and what earlier pages gave still
    // counts.
    while (at + 27 <= data.size() && std::memcmp(&data[at], "OggS", 4) == 0) {
        const uint8_t* page = &data[at];
        const int segments = page[26];
        if (at + 27 + segments > data.size()) {
            break;
        }
        size_t body = 0;
        for (int i = 0; i < segments; i++) {
            body += page[27 + i];
        }
        const size_t bodyAt = at + 27 + segments;
        if (bodyAt + body > data.size()) {
            break;
        }
        // The rate sits at bytes 12 to 15 of the identification packet, hence the 16.
        if (rate == 0 && body >= 16 && data[bodyAt] == 1 && std::memcmp(&data[bodyAt + 1], "vorbis", 6) == 0) {
            rate = Le32(&data[bodyAt + 12]);
        }
        uint64_t granule = 0;
        for (int i = 7; i >= 0; i--) {
            granule = granule << 8 | page[6 + i];
        }
        // All bits set means that no packet ends on this page, so the earlier position stands.
        if (granule != UINT64_MAX) {
            lastGranule = static_cast<int64_t>(granule);
        }
        at = bodyAt + body;
    }
    if (rate == 0 || lastGranule < 0) {
        return -1.0f;
    }
    return static_cast<float>(static_cast<double>(lastGranule) / rate);
}

}  // namespace

// The leading bytes decide the type, and the size is tested before they are compared. An Ogg file
// without a readable duration is still accepted, with -1.
SoundInfo ProbeSound(const std::vector<uint8_t>& data, bool decodeWhole, const std::string& what)
{
    if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(&data[8], "WAVE", 4) == 0) {
        if (decodeWhole) {
            throw Error(what + ": decode_whole applies to Ogg Vorbis sounds only");
        }
        return ProbeWav(data, what);
    }
    if (data.size() >= 4 && std::memcmp(data.data(), "OggS", 4) == 0) {
        SoundInfo info;
        info.kind = decodeWhole ? kSoundKindOggWhole : kSoundKindOgg;
        info.duration = OggDuration(data);
        return info;
    }
    throw Error(what + ": neither a WAV (RIFF/WAVE) nor an Ogg file");
}

}  // namespace gamedata
