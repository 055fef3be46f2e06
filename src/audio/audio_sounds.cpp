#include "audio/audio_sounds.h"

#include "audio/engine/qfal.h"

bool Audio_SoundExists(int32_t id)
{
    bool exists = false;
    QFAL_AudioExists(id, &exists);
    return exists;
}

const char* Audio_SoundGetName(int32_t id)
{
    const char* name = nullptr;
    QFAL_AudioGetName(id, &name);
    return name != nullptr ? name : "<undefined>";
}

int32_t Audio_Find(const char* name)
{
    int32_t index = -1;
    QFAL_AudioGetIdFromName(name, &index);
    return index;
}

void Audio_SoundList(std::vector<int32_t>& ids)
{
    int32_t count = 0;
    if (QFAL_AudioGetCount(&count) != QFAL_SUCCESS || count <= 0) return;
    if (ids.size() < size_t(count)) ids.resize(size_t(count), 0);
    QFAL_AudioGetIds(ids.data());
}
