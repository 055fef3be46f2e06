// The sound, audio group and audio data chunks (Audio_WADLoadAssets,
// Audio_WADLoadGroups, Audio_WADLoadAudioDataForGroup) from outside bytes, as the
// second walk hands them to the audio layer. The input is the game data image; its
// first word says where the chunk body starts (one past the image: at byte 4), and the
// body runs to the image's end. The body is read as each of the three chunks in turn,
// each held to its chunk's memory budget; a chunk refused by its budget makes no
// sound or group, and the engine's end drops whatever the input made.
#include <cstdint>

#include "audio/audio_load.h"
#include "audio/engine/qfal.h"
#include "core/game_chunk.h"
#include "support/game_file_image.h"
#include "support/harness.h"

namespace {

int32_t Sounds()
{
    int32_t count = 0;
    QFAL_AudioGetCount(&count);
    return count;
}

int32_t Groups()
{
    int32_t count = 0;
    QFAL_GroupGetCount(&count);
    return count;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 24)) return 0;
    fuzz::QuietRuntime();
    fuzz::GameFileImage image(data, size);
    const uint32_t length = image.BodySize();
    const uint32_t fileSize = uint32_t(size);
    {
        const fuzz::MemoryBudget budget(fuzz::ChunkLength{length});
        GameData_ClearError();
        const int32_t before = Sounds();
        {
            ChunkBudget account("SOND", length);   // as the walk opens it
            Audio_WADLoadAssets(image.Body(), length, image.Base(), fileSize);
        }
        if (GameData_Refused()) fuzz::Check(Sounds() == before, "a refused sound chunk makes no sound");
    }
    {
        const fuzz::MemoryBudget budget(fuzz::ChunkLength{length});
        GameData_ClearError();
        const int32_t before = Groups();
        {
            ChunkBudget account("AGRP", length);
            Audio_WADLoadGroups(image.Body(), length, image.Base(), fileSize);
        }
        if (GameData_Refused()) fuzz::Check(Groups() == before, "a refused group chunk makes no group");
    }
    {
        const fuzz::MemoryBudget budget(fuzz::ChunkLength{length});
        ChunkBudget account("AUDO", length);
        Audio_WADLoadAudioDataForGroup(image.Body(), length, image.Base(), fileSize, 0);
    }
    QFAL_Quit();
    GameData_ClearError();
    return 0;
}
