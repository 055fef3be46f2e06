// Sound files as the writer probes them: the WAV forms the runner plays (with their
// lengths) and the ones it would refuse, and Ogg streams with and without a known length.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gamedata/error.h"
#include "gamedata/sound_file.h"

using namespace gamedata;

// The expected length is data bytes / (rate x channels x bytes per sample). For the stereo case a
// second takes 44100 x 2 x 2 = 44100 x 4 bytes, hence 1.0 s.
TEST(SoundProbe, WavFilesThatPlayGiveKindAndDuration)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        float duration;
    };
    // RIFF chunks are padded to an even length. The reader has to step over the pad byte to find
    // the data chunk after an odd one, and must not count it as sound: 801 bytes stay 801 samples.
    const Case cases[] = {
        {"16-bit stereo", testbytes::Wav(1, 2, 44100, 16, 44100 * 4), 1.0f},
        {"8-bit mono", testbytes::Wav(1, 1, 8000, 8, 4000), 0.5f},
        {"odd chunk before data", testbytes::Wav(1, 1, 8000, 8, 800, true), 0.1f},
        {"odd data length", testbytes::Wav(1, 1, 8000, 8, 801), static_cast<float>(801.0 / 8000.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundInfo info = ProbeSound(c.data, false, "sound");
        EXPECT_EQ(info.kind, kSoundKindWav);
        // Compared with a small tolerance, as lengths such as 0.1 s have no exact float form.
        EXPECT_FLOAT_EQ(info.duration, c.duration);
    }
}

TEST(SoundProbe, FilesTheRunnerWouldRefuseAreErrorsNamingTheSound)
{
    std::vector<uint8_t> truncated = testbytes::Wav(1, 1, 8000, 8, 100);
    // The header still promises 100 data bytes, but the last 10 are gone.
    truncated.resize(truncated.size() - 10);
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"float samples", testbytes::Wav(3, 1, 8000, 32, 16), "not PCM"},
        {"data before fmt", testbytes::Wav(1, 1, 8000, 8, 16, false, true), "before any \"fmt \""},
        {"24-bit", testbytes::Wav(1, 1, 8000, 24, 18), "24 bits"},
        {"three channels", testbytes::Wav(1, 3, 8000, 16, 18), "3 channels"},
        {"data past the end", truncated, "past the end"},
        {"not a sound", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "neither a WAV"},
        {"empty", {}, "neither a WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The label is passed in by the caller and must come back in the message, since the
            // probe sees only bytes and has no other way to tell which sound is bad.
            ProbeSound(c.data, false, "sound \"snd_x\"");
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("sound \"snd_x\""), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SoundProbe, OggKindFollowsDecodeWholeAndDurationComesFromTheLastGranule)
{
    // 33075 samples at 22050 Hz are 1.5 s.
    const std::vector<uint8_t> ogg = testbytes::Ogg(22050, 33075);
    // The same bytes give either Ogg kind; only the second argument decides which.
    EXPECT_EQ(ProbeSound(ogg, false, "s").kind, kSoundKindOgg);
    const SoundInfo whole = ProbeSound(ogg, true, "s");
    EXPECT_EQ(whole.kind, kSoundKindOggWhole);
    EXPECT_FLOAT_EQ(whole.duration, 1.5f);
    // A stream cut inside its first page says nothing of its length.
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 20);
    // An Ogg page header takes at least 27 bytes, so 20 bytes hold no complete page. The stream is
    // still accepted, with -1 standing for an unknown length.
    EXPECT_EQ(ProbeSound(cut, false, "s").duration, -1.0f);
    // Decoding whole applies to Ogg data only, so asking for it with a WAV is an error and is not
    // ignored.
    EXPECT_THROW(ProbeSound(testbytes::Wav(1, 1, 8000, 8, 8), true, "s"), Error);
}
