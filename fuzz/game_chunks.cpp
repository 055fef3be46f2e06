// The game data's table chunks one at a time, each loader called on its own chunk
// with the rest of the file around it, as the second walk calls it: rooms, objects,
// time lines, languages, tags and options.
//
// The input is a game data file whose first eight bytes (the container's header,
// which no chunk loader reads) are replaced by the tag of the chunk to load and the
// offset of its body; the four bytes before the body give its length, as in the file.
// Each input is loaded and unloaded twice: a refusal must free what the loader made
// (the walk reports it), and the second load and unload must leave memory as it found
// it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "runner/game_header.h"
#include "runner/language_manager.h"
#include "runner/object_main.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/tag_manager.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "support/harness.h"

namespace {

struct Reader {
    uint32_t tag;
    bool (*load)(uint8_t* chunk, uint32_t length, uint8_t* base);
    void (*unload)();
};

bool Languages(uint8_t* chunk, uint32_t length, uint8_t* base) { return CLangMan::Language_Load(chunk, length, base); }
bool Options(uint8_t* chunk, uint32_t length, uint8_t*) { return Option_Load(chunk, length); }
void Rooms()
{
    Room_Free();
    FINALIZE_Code_Main();                         // the stored instances' code entries
}
void Objects()
{
    Object_Init();
    FINALIZE_Code_Main();                         // the events' code entries
}
void TimeLines()
{
    TimeLine_Quit();
    FINALIZE_Code_Main();
}

const Reader kReaders[] = {
    {ChunkTag("ROOM"), Room_Load, Rooms},
    {ChunkTag("OBJT"), Object_Load, Objects},
    {ChunkTag("TMLN"), TimeLine_Load, TimeLines},
    {ChunkTag("LANG"), Languages, CLangMan::Clean},
    {ChunkTag("TAGS"), Tags_Load, CTagManager::Clean},
    {ChunkTag("OPTN"), Options, Option_Init},
};

const Reader* Find(uint32_t tag)
{
    for (const Reader& r : kReaders)
        if (r.tag == tag) return &r;
    return nullptr;
}

void LoadAndUnload(const Reader& reader, const uint8_t* data, size_t size, uint32_t at, uint32_t length, bool check)
{
    std::vector<uint8_t> image(data, data + size);
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(size);
    const fuzz::NothingLeft refusal;
    bool loaded;
    {
        const char tag[5] = {char(reader.tag), char(reader.tag >> 8), char(reader.tag >> 16), char(reader.tag >> 24), 0};
        ChunkBudget account(tag, length);          // as the walk opens it
        loaded = reader.load(image.data() + at, length, image.data());
    }
    if (!loaded && check) refusal.Finish("a refused chunk leaves something loaded");
    reader.unload();
    GameData_ClearError();
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    g_fQFC = true;                                // events and rooms make their code entries
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
    (void)initialised;
    if (size < 12 || size > (1u << 24)) return 0;
    const Reader* reader = Find(ReadU32(data));
    uint32_t at = ReadU32(data + 4);
    if (reader == nullptr || at < 12 || at > size) return 0;
    // The length as the chunk's header gives it, cut to the file.
    const uint32_t length = std::min<uint32_t>(ReadU32(data + at - 4), uint32_t(size) - at);
    if (length == 0) return 0;
    const fuzz::MemoryBudget budget(fuzz::ChunkLength{length});
    // The first cycle may make what lives for the process; the second must leave nothing.
    LoadAndUnload(*reader, data, size, at, length, false);
    const fuzz::NothingLeft left;
    LoadAndUnload(*reader, data, size, at, length, true);
    left.Finish("a chunk's load and unload leaves memory behind");
    return 0;
}
