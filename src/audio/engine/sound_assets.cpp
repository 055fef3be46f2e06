// Sound assets: the asset, name and stream tables, the lookup of sound ids,
// preparing sample data (WAV images wrapped in place, Ogg kept or decoded whole),
// the bounded in-memory WAV reader, and the asset entry points.
//
// Relies on: the core's buffers (al_core.h), groups and voices (sounds.h), the
// stream readers (streams.h) for Ogg data, the file manager's registry.
#include <algorithm>
#include <cstring>

#include "audio/engine/al_core.h"
#include "audio/engine/buffer_queue.h"
#include "audio/engine/file_manager.h"
#include "audio/engine/sounds.h"
#include "audio/engine/streams.h"

// Keeps sounds in four parallel tables and turns a single integer id into an entry of one of them.
// An asset is registered first, then gets a data block by its place in a group, and only then does
// Prepare turn that block into a playable buffer or a view of compressed bytes. The blocks belong
// to the caller and are read in place, so voices are stopped before a block or its asset goes
// away. Freed entries become null and keep their position, because ids are positions; the name,
// slot and free-count tables must change in step with the asset table.
std::vector<cAudio_Sound*> g_Sounds;
// Runs parallel to g_Sounds: same length, same index. An empty string marks a free slot, so both
// vectors have to grow and be cleared together.
std::vector<std::string> g_SoundNames;
// Holds one index per name. With duplicates the entry already there stays, and QFAL_AudioFree
// hands the name on to the lowest remaining index.
std::unordered_map<std::string, int32_t> g_SoundNameIndex;
std::vector<cAudio_Sound*> g_BufferSounds;
std::vector<cAudio_Sound*> g_QueueSounds;
std::vector<cAudio_Sound*> mStreamSounds;
// Goes up by one for each data block attached in QFAL_WADLoadAssetAudioData; a failed lookup does
// not count.
uint64_t g_AssetRecordsExamined = 0;

namespace {

// The assets by (group, position in group), so that attaching a data block finds its
// asset at once; and how many asset slots are free, so that creating one looks for a
// free slot only when there is one. Both keep loading a game file linear in its sounds.
std::unordered_map<uint64_t, int32_t> g_SoundSlots;
// Must equal the number of null entries in g_Sounds. If it were too low, QFAL_AudioCreate would
// append instead of reusing a slot.
size_t g_FreeSoundSlots = 0;

// Packs both numbers into one key without overlap, the group in the high 32 bits. Group 2,
// position 5 gives 0x0000000200000005.
uint64_t SlotKey(int32_t group, uint32_t indexInGroup) { return uint64_t(uint32_t(group)) << 32 | indexInGroup; }

constexpr const char* kSoundUnit = "QFAL/src/Audio_Sound";

qfal_result_t NoAsset() { return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio asset\n"); }
qfal_result_t NoVoice() { return qfal::error::set(QFAL_INVALID_VOICE, "Index did not map to an existing sound instance\n"); }
// For a voice that was found but whose assetId no longer leads to an asset, as opposed to NoVoice,
// where the voice itself was not found.
qfal_result_t LostAsset() { return qfal::error::set(QFAL_FAILED, "Sound instance did not map to a valid audio asset\n"); }

// A bounded little-endian reader over a memory image.
struct MemoryStream {
    // Borrowed, not copied: the image must outlive the reader. The functions below keep offset <=
    // length, which is what makes length - offset a valid count of the bytes left.
    const uint8_t* data;
    uint32_t length;
    uint32_t offset;
};

void MemoryStreamInit(MemoryStream* s, const void* data, uint32_t length)
{
    s->data = static_cast<const uint8_t*>(data);
    s->length = length;
    s->offset = 0;
}

bool MemoryStreamRead(MemoryStream* s, void* out, uint32_t n)
{
    // Compares with what is left instead of testing offset + n, which could wrap. With length 12,
    // offset 8 and n 0xFFFFFFFF the sum would wrap to 7 and seem to fit, while 4 bytes left
    // rightly refuses it. On refusal the offset stays where it was.
    if (n > s->length - s->offset) return false;
    std::memcpy(out, s->data + s->offset, n);
    s->offset += n;
    return true;
}

bool MemoryStreamSkip(MemoryStream* s, uint32_t n)
{
    if (n > s->length - s->offset) return false;
    s->offset += n;
    return true;
}

bool MemoryStreamReadU16(MemoryStream* s, uint16_t* v)
{
    uint8_t b[2];
    if (!MemoryStreamRead(s, b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool MemoryStreamReadU32(MemoryStream* s, uint32_t* v)
{
    // Read as single bytes so that the value is little-endian on any host and the source needs no
    // alignment. The top byte is widened to unsigned before its shift, since a value of 128 or
    // more would not fit a signed int.
    uint8_t b[4];
    if (!MemoryStreamRead(s, b, 4)) return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Makes a buffer over body and returns its id, or 0 on failure, deleting the half-made buffer on
// each path that has one. Only mono or stereo at 8 or 16 bits is accepted. The samples stay in the
// caller's memory, so body must live as long as the buffer.
uint32_t ALBufferData(const void* body, uint32_t size, int channels, int bits, uint32_t rate)
{
    uint32_t buffer = 0;
    qfalGenBuffers(1, &buffer);
    if (qfalGetError() != 0 || buffer == 0) return 0;
    int format;
    if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
    else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
    else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
    else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
    else {
        qfalDeleteBuffers(1, &buffer);
        return 0;
    }
    // The limit is tested on the rounded float because that is the value converted to int. A rate
    // of 2147483647 rounds up to 2147483648.0f, which an int cannot hold, and is refused; 44100 is
    // exact and passes unchanged.
    float narrowed = static_cast<float>(rate);
    // A rate of 0 never advances and one beyond an int cannot be stored: the image is refused.
    if (rate == 0 || narrowed >= 2147483648.0f) {
        qfalDeleteBuffers(1, &buffer);
        return 0;
    }
    int frequency = static_cast<int>(narrowed);
    // The cast of size cannot overflow: the chunk lies inside an image whose length came in as a
    // positive int32_t.
    qfalBufferData(buffer, format, body, static_cast<int>(size), frequency);
    if (qfalGetError() != 0) {
        qfalDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

// Gives null both for an index outside the table and for a freed slot, so callers need just one
// test.
cAudio_Sound* TableAt(std::vector<cAudio_Sound*>& table, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    return table[index];
}

// The first active, not stopping voice with this id.
CNoise* FindVoice(int32_t id)
{
    return Audio_GetNoiseFromID(id);
}

} // namespace

// The same range as bank 2 in Audio_GetSound: 200000 up to and including 299999.
bool IsAudioQueueId(int32_t id) { return id >= 200000 && id < 300000; }

// The hundred-thousands digit picks the table and the rest is the index in it: 200007 is entry 7
// of g_QueueSounds, 42 is entry 42 of g_Sounds. Negative ids, voice ids, free slots and indices
// past the end give null.
cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id < 0) return nullptr;
    // Voice ids are not sound ids; letting them reach the asset table by their low digits
    // would act on an unrelated asset.
    if (id >= BASE_SOUND_INDEX) return nullptr;
    int32_t bank = id / 100000;
    int32_t index = id % 100000;
    switch (bank) {
    case 1: return TableAt(g_BufferSounds, index);
    case 2: return TableAt(g_QueueSounds, index);
    case 3: return TableAt(mStreamSounds, index);
    default: return TableAt(g_Sounds, index);
    }
}

// Walks the RIFF chunks of a WAV image until the first data chunk and wraps its samples without
// copying. Returns 0 for anything malformed, truncated or not plain PCM. The image must stay in
// place while the buffer is in use.
uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length)
{
    if (!image || length < 12) return 0;
    MemoryStream in;
    MemoryStreamInit(&in, image, static_cast<uint32_t>(length));
    char id[4];
    // Read only to move past it. Bounds come from the real image length, so a wrong size in the
    // header cannot lead the reader outside the image.
    uint32_t riffSize;
    if (!MemoryStreamRead(&in, id, 4) || std::memcmp(id, "RIFF", 4) != 0) return 0;
    if (!MemoryStreamReadU32(&in, &riffSize)) return 0;
    if (!MemoryStreamRead(&in, id, 4) || std::memcmp(id, "WAVE", 4) != 0) return 0;
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, byteRate = 0;
    // Ends for any input: each pass consumes at least the 8 bytes of a chunk header, and a header
    // that no longer fits returns 0.
    for (;;) {
        uint32_t n;
        if (!MemoryStreamRead(&in, id, 4) || !MemoryStreamReadU32(&in, &n)) return 0;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below take 16 bytes. The check also keeps n - 16 from wrapping; an
            // extended format chunk of 18 bytes has its last 2 skipped.
            if (n < 16) return 0;
            if (!MemoryStreamReadU16(&in, &format) || !MemoryStreamReadU16(&in, &channels) ||
                !MemoryStreamReadU32(&in, &rate) || !MemoryStreamReadU32(&in, &byteRate) ||
                !MemoryStreamReadU16(&in, &blockAlign) || !MemoryStreamReadU16(&in, &bits))
                return 0;
            if (!MemoryStreamSkip(&in, n - 16)) return 0;
            // RIFF pads chunks to an even size without counting the pad byte, so a chunk of 5
            // bytes takes up 6. The result is ignored because if the pad is missing at the end,
            // the next header read fails anyway.
            if (n & 1) MemoryStreamSkip(&in, 1);
            // Format tag 1 is uncompressed PCM, the only layout whose bytes can be handed over as
            // they are.
            if (format != 1) return 0;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The format chunk has to come first, since the samples cannot be described without
            // it. A chunk that claims more bytes than remain is refused, not shortened.
            if (!haveFormat || n > in.length - in.offset) return 0;
            return ALBufferData(in.data + in.offset, n, channels, bits, rate);
        } else {
            if (!MemoryStreamSkip(&in, n)) return 0;
            if (n & 1) MemoryStreamSkip(&in, 1);
        }
    }
}

// ---- cAudio_Sound ------------------------------------------------------------------------

cAudio_Sound::~cAudio_Sound()
{
    // Releases the buffer only. dataBlock and the compressed bytes inside it are borrowed and stay
    // with whoever supplied them.
    FreeALBuffer();
    queueVoice = nullptr;
}

// Expects a freshly constructed object: the kind flags are only ever switched on here, so values
// from an earlier record would remain. The record's strings are copied and need not outlive the
// call.
void cAudio_Sound::LoadFromChunk(const QFAL_Asset& record)
{
    name = record.name;
    // A null path is allowed for sounds that are not streamed, and a std::string must not be
    // assigned from a null pointer.
    if (record.filePath) filePath = record.filePath;
    gain.Set(record.gain, 0);
    pitch = 1.0f;
    dataBlock = nullptr;
    indexInGroup = static_cast<uint32_t>(record.indexInGroup);
    buffer = 0;
    metadata.duration = record.duration;
    startPosition = 0.0f;
    group = record.group;
    decodeWhole = false;
    int kind = record.kind;
    // Kinds 0 and 101 match no branch and stay plain WAV. Kind 102 keeps its Ogg data compressed
    // for playback, while 103 sets only decodeWhole, so that Prepare expands it once into an
    // ordinary buffer.
    if (kind >= 1 && kind <= 100) {
        streamed = true;
        compressed = true;
    } else if (kind == 102) {
        compressed = true;
    } else if (kind == 103) {
        decodeWhole = true;
    } else if (kind == 104) {
        empty = true;
    }
    compressedData = nullptr;
    compressedSize = 0;
}

void cAudio_Sound::FreeALBuffer()
{
    // Both 0 and -1 mean that there is no buffer, so calling this again does nothing.
    if (buffer > 0 && qfalIsBuffer(static_cast<uint32_t>(buffer))) {
        uint32_t name32 = static_cast<uint32_t>(buffer);
        qfalDeleteBuffers(1, &name32);
        CHECK_AL("Deleting buffer", kSoundUnit, "FreeALBuffer");
    }
    buffer = -1;
}

// Makes the attached block playable according to the kind flags. Does nothing without a block, or
// for a streamed sound, whose data comes from its file. On a failed WAV image the error is logged
// and buffer keeps its value.
void cAudio_Sound::Prepare()
{
    if (!dataBlock || streamed) return;
    uint32_t length;
    // A block starts with a 4-byte length, followed by that many bytes of data. memcpy is used
    // because the block may not be aligned for a uint32_t.
    std::memcpy(&length, dataBlock, 4);
    const uint8_t* bytes = dataBlock + 4;
    if (decodeWhole) {
        compressedData = bytes;
        compressedSize = length;
        buffer = DecodeMemoryStream();
        // Decoded samples have their own allocation, unlike WAV samples, which lie in dataBlock.
        // The flag makes the buffer responsible for freeing them.
        qfalBufferMarkNeedsFreed(static_cast<uint32_t>(buffer));
        CHECK_AL("Flagging buffer", kSoundUnit, "Prepare");
        return;
    }
    // Only the view is recorded here; no buffer is made, and decoding is left to playback.
    if (compressed) {
        compressedData = bytes;
        compressedSize = length;
        return;
    }
    // The length is capped because the parameter is signed: 0x80000000 would arrive as a negative
    // number and be refused as too short.
    uint32_t made = alutCreateBufferFromFileImage(bytes, static_cast<int32_t>(std::min<uint32_t>(length, 0x7FFFFFFF)));
    if (CHECK_AL("Creating buffer from image", kSoundUnit, "Prepare") != 0) {
        qfal::log::_prelog(2, "Error: Failed to create AL buffer from file image\n");
        return;
    }
    if (made == 0) {
        qfal::log::_prelog(2, "Error: Failed to create AL buffer from file image\n");
        return;
    }
    buffer = static_cast<int32_t>(made);
}

int32_t cAudio_Sound::DecodeMemoryStream()
{
    qfal::log::_prelog(4, "Decoding %s...\n", name.c_str());
    uint32_t id = 0;
    qfalGenBuffers(1, &id);
    CHECK_AL("Generating buffer", kSoundUnit, "DecodeMemoryStream");
    std::unique_ptr<DecodingBuffer> decoded = VorbisMemoryStream::DecodeStream(compressedData, compressedSize);
    if (!decoded) {
        qfalDeleteBuffers(1, &id);
        return 0;
    }
    qfalBufferData(id, decoded->GetFormat(), decoded->GetData(), static_cast<int>(decoded->GetUsedSize()),
                   decoded->GetSampleRate());
    if (CHECK_AL("Buffering data", kSoundUnit, "DecodeMemoryStream") != 0) {
        // The core did not take the samples, so they are ours to free.
        qfal::free(decoded->GetData());
        return static_cast<int32_t>(id);
    }
    return static_cast<int32_t>(id);
}

void cAudio_Sound::FetchMetadata()
{
    // The order matters: MP3 is tested before Vorbis, and a streamed sound with neither flag is
    // read as WAV. Sounds that are not streamed are peeked at through compressedData, so they need
    // Prepare to have set it.
    if (streamed && mp3) Mp3FileStream::PeekMetadata(filePath.c_str(), metadata);
    else if (streamed && vorbis) VorbisFileStream::PeekMetadata(filePath.c_str(), metadata);
    else if (streamed) WavFileStream::PeekMetadata(filePath.c_str(), metadata);
    else VorbisMemoryStream::PeekMetadata(compressedData, compressedSize, metadata);
}

void Audio_PrepareGroup(int32_t group)
{
    if (!g_AudioGroups.GetGroup(group)) return;
    Audio_PrepareGroupAssets(group);
}

// Goes by the group number stored in each asset and scans the whole table, so it also works when
// no group object exists. Audio_PrepareGroup adds that check.
void Audio_PrepareGroupAssets(int32_t group)
{
    for (cAudio_Sound* asset : g_Sounds)
        if (asset && asset->group == group) asset->Prepare();
}

namespace {

// Stops every voice playing this sound at once, so that no source keeps reading its data.
void StopVoicesOf(int32_t id)
{
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->assetId == id) Audio_StopSoundNoise(voice, true);
}

} // namespace

// Stops no voices and does not tell the groups, so both must have let go of the assets before this
// runs. Every id handed out earlier is invalid afterwards.
void FreeAllSounds()
{
    for (auto* table : {&g_Sounds, &g_BufferSounds, &g_QueueSounds, &mStreamSounds}) {
        for (cAudio_Sound*& asset : *table) {
            delete asset;
            asset = nullptr;
        }
        table->clear();
    }
    g_SoundNames.clear();
    g_SoundNameIndex.clear();
    g_SoundSlots.clear();
    g_FreeSoundSlots = 0;
}

// ---- entry points ------------------------------------------------------------------------------

qfal_result_t QFAL_AudioCreate(const QFAL_Asset* record, int32_t* outIndex)
{
    if (!record || !outIndex || !record->name) return qfal::error::null_argument();
    auto* asset = new cAudio_Sound();
    asset->LoadFromChunk(*record);
    int32_t index = -1;
    // The linear search runs only when a slot is known to be free, so creating n sounds in a row
    // stays linear overall.
    auto free = g_FreeSoundSlots > 0 ? std::find(g_Sounds.begin(), g_Sounds.end(), nullptr) : g_Sounds.end();
    if (free != g_Sounds.end()) {
        index = static_cast<int32_t>(free - g_Sounds.begin());
        if (!g_SoundNames[index].empty()) {
            delete asset;
            return qfal::error::set(QFAL_FAILED, "Audio index already contains asset data\n");
        }
        g_Sounds[index] = asset;
        g_SoundNames[index] = asset->name;
        --g_FreeSoundSlots;
    } else {
        g_Sounds.push_back(asset);
        g_SoundNames.push_back(asset->name);
        index = static_cast<int32_t>(g_Sounds.size() - 1);
    }
    // emplace leaves an existing entry alone, so a second asset with the same name does not take
    // over the lookup.
    g_SoundNameIndex.emplace(asset->name, index);
    // Attaching takes the first asset in index order at a place in its group: a reused
    // lower slot goes before one created earlier.
    auto [slot, added] = g_SoundSlots.emplace(SlotKey(asset->group, asset->indexInGroup), index);
    // If index 7 holds the place and a new asset reuses slot 3 for the same place, the entry moves
    // to 3. This agrees with QFAL_AudioFree, which rescans from index 0.
    if (!added && index < slot->second) slot->second = index;
    if (CAudioGroup* group = g_AudioGroups.GetGroup(asset->group)) group->AddSound(asset);
    if (!asset->filePath.empty()) {
        // Assets may be created before the engine or its file manager exists; their paths are then
        // queued through the static call instead.
        if (Engine* engine = Engine::Get(); engine && engine->GetFileManager())
            engine->GetFileManager()->Add(asset->filePath.c_str(), index);
        else qfal::FileManager::QueuedAdd(asset->filePath.c_str(), index);
    }
    *outIndex = index;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioFree(int32_t index)
{
    if (g_Sounds.size() != g_SoundNames.size())
        return qfal::error::set(QFAL_FAILED, "Number of audio assets was not as expected\n");
    cAudio_Sound* asset = TableAt(g_Sounds, index);
    if (!asset) return NoAsset();
    // Has to come before the delete below, as playing voices still read through the asset and its
    // buffer.
    StopVoicesOf(index);
    CAudioGroup* group = g_AudioGroups.GetGroup(asset->group);
    if (!group) return qfal::error::set(QFAL_FAILED, "Audio asset's audio group could not be found\n");
    group->RemoveSound(asset);
    if (!asset->filePath.empty())
        if (Engine* engine = Engine::Get(); engine && engine->GetFileManager())
            engine->GetFileManager()->Remove(asset->filePath.c_str(), true);
    // The name and slot key are copied out because both tables are repaired after the asset has
    // been deleted.
    std::string name = asset->name;
    const uint64_t slot = SlotKey(asset->group, asset->indexInGroup);
    delete asset;
    g_Sounds[index] = nullptr;
    g_SoundNames[index].clear();
    ++g_FreeSoundSlots;
    // Another asset at the same place in its group takes over the slot.
    auto at = g_SoundSlots.find(slot);
    // The rescan is needed only if this asset held the entry. If assets 3 and 7 share a place,
    // freeing 7 changes nothing, while freeing 3 passes the place to 7.
    if (at != g_SoundSlots.end() && at->second == index) {
        g_SoundSlots.erase(at);
        for (size_t i = 0; i < g_Sounds.size(); ++i)
            if (g_Sounds[i] && SlotKey(g_Sounds[i]->group, g_Sounds[i]->indexInGroup) == slot) {
                g_SoundSlots.emplace(slot, static_cast<int32_t>(i));
                break;
            }
    }
    // A duplicate name keeps pointing at the asset that is left.
    auto it = g_SoundNameIndex.find(name);
    if (it != g_SoundNameIndex.end() && it->second == index) {
        g_SoundNameIndex.erase(it);
        for (size_t i = 0; i < g_SoundNames.size(); ++i) {
            if (g_Sounds[i] && g_SoundNames[i] == name) {
                g_SoundNameIndex.emplace(name, static_cast<int32_t>(i));
                break;
            }
        }
    }
    return QFAL_SUCCESS;
}

// Attaches the block without making a buffer; that is left to a later Prepare. The block is not
// copied and must stay valid while the asset uses it. With a null block, Prepare has nothing to
// work on.
qfal_result_t QFAL_WADLoadAssetAudioData(int32_t group, int32_t indexInGroup, const void* block)
{
    auto at = g_SoundSlots.find(SlotKey(group, static_cast<uint32_t>(indexInGroup)));
    cAudio_Sound* asset = at != g_SoundSlots.end() ? TableAt(g_Sounds, at->second) : nullptr;
    if (asset != nullptr) {
        ++g_AssetRecordsExamined;
        // The old buffer points into the old block: its voices stop before it goes.
        StopVoicesOf(at->second);
        asset->FreeALBuffer();
        asset->dataBlock = static_cast<const uint8_t*>(block);
        return QFAL_SUCCESS;
    }
    return qfal::error::set(QFAL_INVALID_INDEX,
                            "An audio asset from the given audio group with the given index could not be found\n");
}

qfal_result_t QFAL_AudioExists(int32_t id, bool* out)
{
    if (!out) return qfal::error::null_argument();
    if (id < BASE_SOUND_INDEX) {
        *out = Audio_GetSound(id) != nullptr;
        return QFAL_SUCCESS;
    }
    // For a voice id, existing means playing: a voice that is found but not playing gives false,
    // and the call still succeeds.
    CNoise* voice = FindVoice(id);
    *out = voice && Audio_NoiseIsPlaying(voice);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetType(int32_t id, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    cAudio_Sound* asset = Audio_GetSound(id);
    if (!asset) return NoAsset();
    *out = asset->streamed ? 1 : 0;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetCount(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    int32_t count = 0;
    // Empty assets are left out here and in QFAL_AudioGetIds. The two filters must stay the same,
    // since the caller sizes the id array from this count.
    for (cAudio_Sound* a : g_Sounds) count += a && !a->empty;
    for (auto* table : {&g_BufferSounds, &g_QueueSounds, &mStreamSounds})
        for (cAudio_Sound* a : *table) count += a != nullptr;
    *out = count;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetIds(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    int32_t n = 0;
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] && !g_Sounds[i]->empty) out[n++] = static_cast<int32_t>(i);
    // The tables are visited in bank order, so adding 100000 per table yields ids that
    // Audio_GetSound maps back: entry 4 of mStreamSounds becomes 300004.
    int32_t base = 100000;
    for (auto* table : {&g_BufferSounds, &g_QueueSounds, &mStreamSounds}) {
        for (size_t i = 0; i < table->size(); ++i)
            if ((*table)[i]) out[n++] = base + static_cast<int32_t>(i);
        base += 100000;
    }
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetName(int32_t id, const char** out)
{
    if (!out) return qfal::error::null_argument();
    if (id >= BASE_SOUND_INDEX) {
        CNoise* voice = FindVoice(id);
        if (!voice) return NoVoice();
        id = voice->assetId;
    }
    // Names are kept for the asset table only, so buffer, queue and stream ids normally give null,
    // still with success. The returned pointer refers to the table's own string and may become
    // invalid when an asset is created or freed.
    if (id < 0 || static_cast<size_t>(id) >= g_SoundNames.size() || g_SoundNames[id].empty()) *out = nullptr;
    else *out = g_SoundNames[id].c_str();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetFilepath(int32_t id, const char** out)
{
    if (!out) return qfal::error::null_argument();
    cAudio_Sound* asset = Audio_GetSound(id);
    if (!asset) return NoAsset();
    *out = asset->filePath.empty() ? nullptr : asset->filePath.c_str();
    return QFAL_SUCCESS;
}

namespace {

// The asset behind a sound id or a voice id, with the failure the caller reports.
qfal_result_t ResolveAsset(int32_t id, cAudio_Sound** asset)
{
    if (id < BASE_SOUND_INDEX) {
        *asset = Audio_GetSound(id);
        return *asset ? QFAL_SUCCESS : NoAsset();
    }
    CNoise* voice = FindVoice(id);
    if (!voice) return NoVoice();
    *asset = Audio_GetSound(voice->assetId);
    return *asset ? QFAL_SUCCESS : LostAsset();
}

} // namespace

qfal_result_t QFAL_AudioGetDuration(int32_t id, float* out)
{
    if (!out) return qfal::error::null_argument();
    cAudio_Sound* asset = nullptr;
    // QFAL_SUCCESS is 0, so the branch is taken only on failure and passes on the message
    // ResolveAsset has already recorded.
    if (qfal_result_t r = ResolveAsset(id, &asset)) return r;
    *out = static_cast<float>(asset->metadata.duration);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetGroupId(int32_t id, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    cAudio_Sound* asset = nullptr;
    if (qfal_result_t r = ResolveAsset(id, &asset)) return r;
    *out = asset->group;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetIdFromName(const char* name, int32_t* out)
{
    if (!out || !name) return qfal::error::null_argument();
    auto it = g_SoundNameIndex.find(name);
    if (it == g_SoundNameIndex.end())
        return qfal::error::set(QFAL_INVALID_VALUE, "Name did not map to an existing audio asset\n");
    *out = it->second;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_AudioGetIdFromVoice(int32_t voiceId, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    CNoise* voice = voiceId >= BASE_SOUND_INDEX ? FindVoice(voiceId) : nullptr;
    if (!voice) return NoVoice();
    *out = voice->assetId;
    return QFAL_SUCCESS;
}

// ---- streams ---------------------------------------------------------------------------------------

qfal_result_t QFAL_StreamCreate(const char* path, bool isVorbis, int32_t* out)
{
    // A missing path is refused as a missing out is: it would be looked up, named and
    // opened as text through a null pointer.
    if (!out || !path) return qfal::error::null_argument();
    Engine* engine = Engine::Get();
    if (!engine) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    if (qfal::FileManager* files = engine->GetFileManager()) {
        // A path already registered gives back its existing id and makes no second stream, so two
        // callers can share one id, and a single QFAL_StreamFree ends it for both.
        int32_t known = files->GetFileId(path);
        if (known != -1) {
            *out = known;
            return QFAL_SUCCESS;
        }
    }
    auto free = std::find(mStreamSounds.begin(), mStreamSounds.end(), nullptr);
    // Taken as an index before push_back, which may move the vector's storage and invalidate the
    // iterator. With three slots in use, slot is 3 and the new id becomes 300003.
    size_t slot = static_cast<size_t>(free - mStreamSounds.begin());
    if (free == mStreamSounds.end()) mStreamSounds.push_back(nullptr);
    auto* asset = new cAudio_Sound();
    asset->name = path;
    asset->filePath = path;
    asset->streamed = true;
    asset->compressed = true;
    // A stream named .mp3 is decoded as MP3 whatever the caller took it for.
    asset->mp3 = IsMp3Path(asset->filePath);
    asset->vorbis = isVorbis && !asset->mp3;
    asset->buffer = 0;
    asset->metadata.channels = 1;
    mStreamSounds[slot] = asset;
    int32_t id = 300000 + static_cast<int32_t>(slot);
    if (qfal::FileManager* files = engine->GetFileManager()) files->Add(path, id);
    // Runs after the path and the mp3 and vorbis flags are set, because they decide which reader
    // opens the file.
    asset->FetchMetadata();
    *out = id;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_StreamFree(int32_t id)
{
    Engine* engine = Engine::Get();
    if (!engine) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    int32_t slot = id - 300000;
    // The range test comes first, so an id from another bank cannot reach the stream table.
    if (id < 300000 || id >= BASE_SOUND_INDEX || !TableAt(mStreamSounds, slot))
        return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio stream\n");
    StopVoicesOf(id);
    cAudio_Sound* asset = mStreamSounds[slot];
    // Uses the path held by the asset, so it has to happen before the delete. Afterwards the same
    // path can be registered again as a new stream.
    if (qfal::FileManager* files = engine->GetFileManager()) files->Remove(asset->filePath.c_str(), true);
    delete asset;
    mStreamSounds[slot] = nullptr;
    return QFAL_SUCCESS;
}
