// Sounds, audio groups and their sample data, from the game file and group files.
#include "audio/audio_load.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_main.h"
#include "audio/engine/sounds.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "data/load_save.h"

namespace {

struct GroupRequest {
    GroupRequest* next = nullptr;
    const char* path = nullptr;                   // the engine's text
    int32_t state = 0;                            // 0 created, 2 read and waiting
    uint8_t* data = nullptr;                      // the file, owned until handed over
    int32_t size = 0;
    int32_t group = -1;
};

GroupRequest* g_pAudioGroupReq = nullptr;

// The offset table of a chunk: count, then count u32 entries, all inside length.
bool TableFits(const uint8_t* chunk, size_t length, uint32_t* count)
{
    const uint8_t* head = DataRange(chunk, length, 0, 4);
    if (head == nullptr) return false;
    *count = ReadU32(head);
    return DataRange(chunk, length, 4, uint64_t(*count) * 4) != nullptr;
}

// The text at a file offset; offset 0 means none.
const char* TextAt(const uint8_t* file, size_t fileSize, uint32_t offset)
{
    return offset != 0 ? DataString(file, fileSize, offset) : nullptr;
}

// What the engine keeps per sound and per group beyond their names (which are charged
// as their lengths): the asset or group record, its table and name-index entries.
constexpr uint64_t kSoundBytes = 320;
constexpr uint64_t kSoundRecordBytes = 40;        // a sound's record in the SOND chunk
constexpr uint64_t kGroupBytes = 160;

// Charges the chunk's account for what the slots of a sound or group table build, before
// anything is built: a record named by two slots is refused, as is a table that would
// cost more than the chunk's budget. cost(record) gives what one slot builds (a slot of 0,
// or outside the file, gets a null record and builds a stand-in).
template <class Cost>
bool WithinBudget(ChunkBudget& budget, const uint8_t* chunk, uint32_t count, const uint8_t* file, uint32_t fileSize,
                  const char* what, uint32_t recordLength, Cost cost)
{
    if (!budget.Distinct(chunk + 4, count, what)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * size_t(i));
        const uint8_t* record = offset != 0 ? DataRange(file, fileSize, offset, recordLength) : nullptr;
        if (budget.Over() || !budget.Make(cost(record))) return false;
    }
    return true;
}

// A text's bytes with its end, 0 when there is none.
uint64_t TextBytes(const uint8_t* file, uint32_t fileSize, uint32_t offset)
{
    const char* text = TextAt(file, fileSize, offset);
    return text != nullptr ? std::strlen(text) + 1 : 0;
}

void CreatePlaceholderSound()
{
    const QFAL_Asset record = {"unused", nullptr, 104, 1.0f, -1, -1, -1.0f};
    int32_t id = -1;
    CheckQFAL(QFAL_AudioCreate(&record, &id));
}

// Gives each sound of the group its block. Each block is charged to the account (when
// there is one) for the sound records the engine examined to find its sound; an
// account over its budget stops the attaching.
void AttachBlocks(int32_t group, const std::vector<const uint8_t*>& blocks, ChunkBudget* budget)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint64_t examined = g_AssetRecordsExamined;
        CheckQFAL(QFAL_WADLoadAssetAudioData(group, int32_t(i), blocks[i]));
        if (budget != nullptr && !budget->Read((g_AssetRecordsExamined - examined) * kSoundRecordBytes)) return;
    }
}

}  // namespace

// ---------------------------------------------------------------- readers

bool ReadAudioDataTable(const uint8_t* table, size_t tableLength, const uint8_t* base, size_t baseSize,
                        std::vector<const uint8_t*>& blocks, std::string& error)
{
    blocks.clear();
    uint32_t count = 0;
    // The table and each block are checked against the bytes there are: read as they
    // stand, a damaged file's offsets and lengths would be followed out of it.
    if (!TableFits(table, tableLength, &count)) {
        error = "the audio data table runs past its end";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(table + 4 + 4 * size_t(i));
        const uint8_t* head = offset != 0 ? DataRange(base, baseSize, offset, 4) : nullptr;
        const bool fits = head != nullptr && DataRange(base, baseSize, uint64_t(offset) + 4, ReadU32(head)) != nullptr;
        if (offset != 0 && !fits) dbg_csol->Output("audio data block %u runs past the end of its file\n", i);
        blocks.push_back(fits ? base + offset : nullptr);
    }
    return true;
}

bool ReadAudioGroupFile(const uint8_t* file, size_t size, const char* path, std::vector<const uint8_t*>& blocks,
                        std::string& error)
{
    blocks.clear();
    const uint8_t* tagAt = DataRange(file, size, 8, 4);
    const uint8_t* lengthAt = DataRange(file, size, 12, 4);
    const uint32_t tag = tagAt != nullptr ? ReadU32(tagAt) : 0;
    const uint32_t length = lengthAt != nullptr ? ReadU32(lengthAt) : 0;
    if (length == 0 || tag != 0x4F445541u) {
        char text[1200];
        std::snprintf(text, sizeof text, "Format error loading %s, id=%08x, size=%08x\n", path, tag, length);
        error = text;
        return false;
    }
    return ReadAudioDataTable(file + 16, size - 16, file, size, blocks, error);
}

// ---------------------------------------------------------------- chunk loaders

bool Audio_WADLoadAssets(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint32_t fileSize)
{
    if (g_fNoAudio) return false;
    uint32_t count = 0;
    if (!TableFits(chunk, length, &count)) {
        dbg_csol->Output("SOND: the sound table runs past the chunk's end\n");
        return true;
    }
    // A sound keeps its name three times: the asset, the name table, the name index.
    // The account is closed before the sounds are made, so the walk's account is charged
    // only once for the texts read again.
    const auto soundBytes = [&](const uint8_t* record) {
        if (record == nullptr) return kSoundBytes;
        const uint64_t path = ReadU32(record + 4) == 100 ? TextBytes(file, fileSize, ReadU32(record + 12)) : 0;
        return kSoundBytes + 3 * TextBytes(file, fileSize, ReadU32(record)) + path;
    };
    if (ChunkBudget budget("SOND", length); !WithinBudget(budget, chunk, count, file, fileSize, "sound", 40, soundBytes))
        return true;
    char path[1024];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * size_t(i));
        if (offset == 0) {
            CreatePlaceholderSound();
            continue;
        }
        const uint8_t* record = DataRange(file, fileSize, offset, 40);
        if (record == nullptr) {
            // Keeps the later sounds at their table positions.
            dbg_csol->Output("SOND: sound %u lies outside the game file\n", i);
            CreatePlaceholderSound();
            continue;
        }
        QFAL_Asset asset{};
        asset.name = TextAt(file, fileSize, ReadU32(record));
        std::memcpy(&asset.kind, record + 4, 4);
        asset.filePath = nullptr;
        if (asset.kind == 100) {
            std::memset(path, 0, sizeof path);
            const char* name = TextAt(file, fileSize, ReadU32(record + 12));
            LoadSave::_GetBundleFileName(path, sizeof path, name != nullptr ? name : "");
            asset.filePath = path;
        }
        std::memcpy(&asset.gain, record + 20, 4);
        std::memcpy(&asset.group, record + 28, 4);
        std::memcpy(&asset.indexInGroup, record + 32, 4);
        std::memcpy(&asset.duration, record + 36, 4);
        int32_t id = -1;
        CheckQFAL(QFAL_AudioCreate(&asset, &id));
    }
    return true;
}

bool Audio_WADLoadGroups(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint32_t fileSize)
{
    if (g_fNoAudio) return false;
    uint32_t count = 0;
    if (!TableFits(chunk, length, &count)) {
        dbg_csol->Output("AGRP: the group table runs past the chunk's end\n");
        return true;
    }
    const auto groupBytes = [&](const uint8_t* record) {
        if (record == nullptr) return kGroupBytes;
        return kGroupBytes + 2 * (TextBytes(file, fileSize, ReadU32(record)) + TextBytes(file, fileSize, ReadU32(record + 4)));
    };
    if (ChunkBudget budget("AGRP", length);
        !WithinBudget(budget, chunk, count, file, fileSize, "audio group", 8, groupBytes))
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * size_t(i));
        const char* name = "unused";
        const char* dataFile = "unused.dat";
        const uint8_t* record = offset != 0 ? DataRange(file, fileSize, offset, 8) : nullptr;
        if (record != nullptr) {
            name = TextAt(file, fileSize, ReadU32(record));
            dataFile = TextAt(file, fileSize, ReadU32(record + 4));
        } else if (offset != 0) {
            dbg_csol->Output("AGRP: group %u lies outside the game file\n", i);
        }
        int32_t id = -1;
        CheckQFAL(QFAL_GroupCreate(name, dataFile, &id));
    }
    return true;
}

bool Audio_WADLoadAudioDataForGroup(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t baseSize,
                                    int32_t group)
{
    if (g_fNoAudio) return false;
    std::vector<const uint8_t*> blocks;
    std::string error;
    if (!ReadAudioDataTable(chunk, length, base, baseSize, blocks, error)) {
        dbg_csol->Output("AUDO: %s\n", error.c_str());
        return true;
    }
    ChunkBudget budget("AUDO", length);
    AttachBlocks(group, blocks, &budget);
    return true;
}

// ---------------------------------------------------------------- groups from their files

namespace {

bool Audio_GroupReadDataFile(GroupRequest* request)
{
    int size = 0;
    uint8_t* data = request->path != nullptr ? LoadSave::ReadBundleFile(request->path, &size) : nullptr;
    if (data == nullptr) {
        std::printf("Failed to load %s\n", request->path != nullptr ? request->path : "");
        MemoryManager::Free(request, false);
        return false;
    }
    request->data = data;
    request->size = size;
    request->state = 2;
    request->next = g_pAudioGroupReq;
    g_pAudioGroupReq = request;
    Audio_ProcessGroupRequests();
    return true;
}

const char* StateText(qfal_agrp_state_t state)
{
    switch (state) {
    case 1: return "currently loading";
    case 2: return "already loaded";
    case 3: return "currently unloading";
    default: return "in an unknown state";
    }
}

}  // namespace

bool Audio_GroupLoad(int32_t group)
{
    if (!Audio_Running("Audio_GroupLoad")) return false;
    int32_t count = 0;
    CheckQFAL(QFAL_GroupGetCount(&count));
    if (group == 0 || group >= count) return false;
    qfal_agrp_state_t state = 0;
    const qfal_result_t result = QFAL_GroupGetLoadState(group, &state);
    if (result != QFAL_SUCCESS) {
        CheckQFAL(result);
        return false;
    }
    if (state != 0) {
        const char* name = nullptr;
        CheckQFAL(QFAL_GroupGetName(group, &name));
        dbg_csol->Output("audio_group_load() -> Group '%s' is %s\n", name != nullptr ? name : "", StateText(state));
        return false;
    }
    auto* request = static_cast<GroupRequest*>(MemoryManager::Alloc(sizeof(GroupRequest), __FILE__, __LINE__, true));
    request->group = group;
    CheckQFAL(QFAL_GroupGetPath(group, &request->path));
    return Audio_GroupReadDataFile(request);
}

void Audio_ProcessGroupRequests()
{
    GroupRequest** link = &g_pAudioGroupReq;
    while (GroupRequest* request = *link) {
        if (request->state != 2) {
            link = &request->next;
            continue;
        }
        std::vector<const uint8_t*> blocks;
        std::string error;
        if (ReadAudioGroupFile(request->data, size_t(request->size), request->path, blocks, error)) {
            AttachBlocks(request->group, blocks, nullptr);
            // The engine keeps the file until it unloads the group; refused, it stays ours.
            if (CheckQFAL(QFAL_GroupLoad(request->group, request->data)) != QFAL_SUCCESS)
                MemoryManager::Free(request->data, false);
        } else {
            if (error.rfind("Format error", 0) == 0) std::fputs(error.c_str(), stdout);
            else std::printf("Format error loading %s: %s\n", request->path, error.c_str());
            MemoryManager::Free(request->data, false);
        }
        *link = request->next;
        MemoryManager::Free(request, false);
    }
}
