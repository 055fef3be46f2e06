// The game data file's container and its two walks, the chunks the runner owns that
// hold plain lists (strings, game-end scripts, features, texture pages, textures), and
// the debug file.
//
// Relies on the chunk owners' loaders. The second walk skips the chunks the first walk
// read and those the runtime does not use; an unknown chunk refuses the file.
#include "runner/game_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio_load.h"
#include "core/code_variable.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "draw/draw_chunks.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "gfx/gfx_chunks.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "runner/builtin_hooks.h"
#include "runner/game_header.h"
#include "runner/game_load.h"
#include "runner/language_manager.h"
#include "runner/object_main.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/start_up.h"
#include "runner/start_up_hooks.h"
#include "runner/tag_manager.h"
#include "runner/timeline_main.h"
#include "script/code_entry.h"
#include "script/llvm_vars.h"
#include "script/script_main.h"
#include "script/vm_exec.h"
#include "sequence/sequence_chunks.h"
#include "ui/ui_layers.h"
#include "world/path.h"
#include "world/world_chunks.h"

uint8_t* g_pWADEndAddress = nullptr;
uint32_t* g_ppVariables = nullptr;
int32_t g_VariableCount = 0;
uint8_t* g_pQFHeader = nullptr;
int32_t g_numGameEndScripts = 0;
int32_t* g_pGameEndScripts = nullptr;
int32_t g_numFeatureFlags = 0;
const char** g_ppFeatureFlags = nullptr;
int32_t g_nDebugInstNames = 0;
uint32_t* g_pDebugInstNames = nullptr;

namespace {

uint32_t s_texturePageLength = 0;                 // TPAG's length, for the remap

constexpr uint32_t kContainerHead = 8;           // bytes before the first chunk
constexpr uint32_t kChunkHead = 8;               // tag and length

// The tag as text for messages, a byte outside printable ASCII as '?': a damaged
// file's tag would otherwise put control bytes (a terminal's escape sequences) on the
// console, and a NUL would cut the text short.
std::string TagText(uint32_t tag)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char(tag >> (8 * i));
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Every chunk header and body inside the file, lengths multiples of four. Nothing is
// walked when this fails.
bool CheckContainer(const uint8_t* file, uint32_t length, const char* what)
{
    uint64_t at = kContainerHead;
    while (at < length) {
        if (uint64_t(length) - at < kChunkHead) {
            GameData_Error("%s: the chunk header at offset %llu runs past the end of the file (%u bytes)", what,
                           (unsigned long long)at, length);
            return false;
        }
        const uint32_t tag = ReadU32(file + at);
        const uint32_t size = ReadU32(file + at + 4);
        if (size % 4 != 0) {
            GameData_Error("%s: chunk \"%s\" at offset %llu has a length of %u, not a multiple of 4", what,
                           TagText(tag).c_str(), (unsigned long long)at, size);
            return false;
        }
        if (uint64_t(size) > uint64_t(length) - at - kChunkHead) {
            GameData_Error("%s: chunk \"%s\" at offset %llu says %u bytes, past the end of the file (%u bytes)", what,
                           TagText(tag).c_str(), (unsigned long long)at, size, length);
            return false;
        }
        at += kChunkHead + size;
    }
    return true;
}

// Visits every chunk from offset 8 (the container must have been checked).
template <typename Visit>
void WalkChunks(uint8_t* file, uint32_t length, Visit visit)
{
    uint64_t at = kContainerHead;
    while (at < length) {
        const uint32_t tag = ReadU32(file + at);
        const uint32_t size = ReadU32(file + at + 4);
        visit(tag, file + at + kChunkHead, size);
        at += kChunkHead + size;
    }
}

// A u32 count then count u32 words: the count, or -1 (reported) when the chunk is
// shorter than it says.
int64_t CountedList(const uint8_t* chunk, uint32_t length, const char* tag)
{
    if (length < 4) {
        GameData_Error("chunk \"%s\" of %u bytes has no count", tag, length);
        return -1;
    }
    const uint32_t count = ReadU32(chunk);
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"%s\" of %u bytes is shorter than its count of %u says", tag, length, count);
        return -1;
    }
    return count;
}

void ForgetOwnTables()
{
    g_ppQFString = nullptr;
    g_QFStringCount = 0;
    g_ppVariables = nullptr;
    g_VariableCount = 0;
    g_pQFHeader = nullptr;
    g_numGameEndScripts = 0;
    g_pGameEndScripts = nullptr;
    MemoryManager::Free(g_ppFeatureFlags);
    g_ppFeatureFlags = nullptr;
    g_numFeatureFlags = 0;
    g_pTexturePageChunk = nullptr;
    MemoryManager::Free(g_QFTextures);
    g_QFTextures = nullptr;
    g_NumQFTextures = 0;
    g_numGlobalScripts = 0;
    g_pGlobalScripts = nullptr;
}

using ChunkLoader = bool (*)(uint8_t* chunk, uint32_t length, uint8_t* base);

bool Skip(uint8_t*, uint32_t, uint8_t*) { return true; }

bool NineSlice(uint8_t*, uint32_t, uint8_t*)
{
    dbg_csol->Output("Nine-slice resource type not handled yet\n");
    return true;
}

bool Header(uint8_t* chunk, uint32_t length, uint8_t*) { return Header_Load(chunk, length); }
bool Options(uint8_t* chunk, uint32_t length, uint8_t*)
{
    // The answer says only whether the form was the current one; older forms leave
    // the defaults, which is not damage. Damage is reported by the loader itself.
    Option_Load(chunk, length);
    return true;
}
bool Languages(uint8_t* chunk, uint32_t length, uint8_t* base) { return CLangMan::Language_Load(chunk, length, base); }
// The audio loaders' answers say only whether audio is on: never damage.
bool Sounds(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Audio_WADLoadAssets(chunk, length, base, g_nWADSize);
    return true;
}
bool AudioGroups(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Audio_WADLoadGroups(chunk, length, base, g_nWADSize);
    return true;
}
bool AudioData(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Audio_WADLoadAudioDataForGroup(chunk, length, base, g_nWADSize, 0);
    return true;
}
bool Scripts(uint8_t* chunk, uint32_t length, uint8_t* base) { return Script_Load(chunk, length, base, g_nWADSize); }
bool Fonts(uint8_t* chunk, uint32_t length, uint8_t* base) { return Font_Load(chunk, length, base); }
bool Embedded(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    const bool ok = EmbeddedImages_Load(chunk, length, base);
    Part_SetupEmbeddedImages();
    return ok;
}

struct ChunkRow {
    uint32_t tag;
    ChunkLoader load;
};

const ChunkRow kSecondWalk[] = {
    {ChunkTag("GEN8"), Header},
    {ChunkTag("OPTN"), Options},
    {ChunkTag("LANG"), Languages},
    {ChunkTag("EXTN"), Skip},
    {ChunkTag("SOND"), Sounds},
    {ChunkTag("AGRP"), AudioGroups},
    {ChunkTag("AUDO"), AudioData},
    {ChunkTag("SPRT"), Sprite_Load},
    {ChunkTag("BGND"), Tileset_Load},
    {ChunkTag("PATH"), Path_Load},
    {ChunkTag("SCPT"), Scripts},
    {ChunkTag("GLOB"), GLOB_Load},
    {ChunkTag("TWEN"), TWEN_Load},
    {ChunkTag("SHDR"), Shader_Load},
    {ChunkTag("FONT"), Fonts},
    {ChunkTag("TMLN"), TimeLine_Load},
    {ChunkTag("OBJT"), Object_Load},
    {ChunkTag("FEAT"), FEAT_Load},
    {ChunkTag("ACRV"), AnimCurve_Load},
    {ChunkTag("SEQN"), Sequence_Load},
    {ChunkTag("TAGS"), Tags_Load},
    {ChunkTag("ROOM"), Room_Load},
    {ChunkTag("UILR"), UILayers_Load},
    {ChunkTag("EMBI"), Embedded},
    {ChunkTag("TPAG"), TPAG_Load},
    {ChunkTag("TGIN"), TextureGroupInfo_Load},
    {ChunkTag("TXTR"), Texture_Load},
    {ChunkTag("CODE"), Code_Patch},
    {ChunkTag("VARI"), Skip},
    {ChunkTag("FUNC"), FUNC_Load},
    {ChunkTag("STRG"), Skip},
    {ChunkTag("PSYS"), ParticleSystems_Load},
    {ChunkTag("PSEM"), ParticleSystem_Emitters_Load},
    {ChunkTag("FEDS"), EffectDefs_Load},
    {ChunkTag("NINE"), NineSlice},
    {ChunkTag("DAFL"), Skip},
    {ChunkTag("HELP"), Skip},
    {ChunkTag("RASP"), Skip},
    {ChunkTag("STAT"), Skip},
    {ChunkTag("PSPS"), Skip},
};

ChunkLoader FindLoader(uint32_t tag)
{
    for (const ChunkRow& row : kSecondWalk)
        if (row.tag == tag) return row.load;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- first walk

bool GetResolution(uint8_t* file, uint32_t length)
{
    GameData_ClearError();
    ForgetOwnTables();
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    g_pWADEndAddress = nullptr;
    if (file == nullptr) {
        GameData_Error("game data: no file");
        return false;
    }
    if (!CheckContainer(file, length, "game data")) return false;
    g_pWADBaseAddress = file;
    g_nWADSize = length;
    g_pWADEndAddress = file + length;
    if (length < 9) return true;

    WalkChunks(file, length, [&](uint32_t tag, uint8_t* chunk, uint32_t size) {
        if (size == 0 || GameData_Refused()) return;
        const std::string name = TagText(tag);
        ChunkBudget account(name.c_str(), size);   // what the chunk may cost its loader
        if (tag == ChunkTag("STRG")) {
            init_csol->Output("ID_STRG\n");
            STRG_Load(chunk, size, file);
        } else if (tag == ChunkTag("VARI")) {
            init_csol->Output("VARI_Load()\n");
            VARI_Load(chunk, size, file);
            g_ppVariables = reinterpret_cast<uint32_t*>(chunk);
            g_VariableCount = int32_t(size / 4);
        } else if (tag == ChunkTag("GEN8") || tag == ChunkTag("GEN7") || tag == ChunkTag("GENL")) {
            init_csol->Output("Get Header Information\n");
            // The built-ins are registered once per process: a second registration
            // of every name would report each one as registered twice.
            static bool s_registered = false;
            if (Header_LoadStartup(chunk, size) && !s_registered) {
                init_csol->Output("InitTWSFunctions\n");
                BuiltinsRegisterAll();
                s_registered = true;
            }
        } else if (tag == ChunkTag("EXTN")) {
            if (ExtensionsLoad(chunk, size, file)) ExtensionsPrepare();
            else GameData_Error("chunk \"EXTN\" is damaged");
        } else if (tag == ChunkTag("CODE")) {
            init_csol->Output("Code_Load()\n");
            g_fCompiledToVM = true;
            if (!Code_Load(chunk, size, file)) GameData_Error("chunk \"CODE\" is damaged");
        }
    });
    if (GameData_Refused()) {
        // Nothing of a refused file stays in use.
        ForgetOwnTables();
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        g_pWADEndAddress = nullptr;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- second walk

bool LoadGameData(uint8_t* file, uint32_t length)
{
    init_csol->Output("initialise everything! %p, %u\n", static_cast<void*>(file), length);
    GameData_ClearError();
    Sprite_Init();
    Tileset_Init();
    Path_Init();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Option_Init();
    // A game loaded again starts from its own cameras only.
    if (g_CM != nullptr) g_CM->Clean();
    CreateDefaultCamera();
    TextureGroupInfo_Clear();                     // the last file's groups and images point into its image
    EmbeddedImages_Clear();

    const int32_t generation = g_NewObjGCgen;
    // The compiled code's record sizes the variable tables the global struct needs; a
    // game of bytecode alone gets the struct too, since it roots the object container.
    if (g_pLLVMVars != nullptr) RegisterCompiledGlobals(g_pLLVMVars);
    MakeGlobalStruct();
    g_NewObjGCgen = 4;

    bool ok = true;
    if (file == nullptr) {
        GameData_Error("game data: no file");
        ok = false;
    } else if (file != g_pWADBaseAddress || length != g_nWADSize) {
        // The second walk patches what the first one checked, and the loaders bound
        // their reads by the first image's length.
        GameData_Error("game data: the second walk was given another image than the first");
        ok = false;
    } else if (length >= 9 && !CheckContainer(file, length, "game data")) {
        // The first walk's patches may have landed on a chunk header.
        ok = false;
    } else if (length >= 9) {
        WalkChunks(file, length, [&](uint32_t tag, uint8_t* chunk, uint32_t size) {
            const std::string name = TagText(tag);
            init_csol->Output("Process Chunk: %s   %u  (%4.2fMB)\n", name.c_str(), size, double(size) / 1048576.0);
            if (size == 0) return;
            ChunkLoader load = FindLoader(tag);
            if (load == nullptr) {
                dbg_csol->Output("unknown Chunk %s:%d\n", name.c_str(), int32_t(tag));
                GameData_Refuse(("unknown chunk \"" + name + "\"").c_str());
                return;
            }
            ChunkBudget account(name.c_str(), size);   // what the chunk may cost its loader
            if (!load(chunk, size, file))
                GameData_Refuse(("chunk \"" + name + "\" was refused by its loader").c_str());
        });
        ok = !GameData_Refused();
    }

    SetupFallbackTexture();
    Font_Setup_SDF_Shader();
    if (ok && g_pLLVMVars != nullptr && !LinkCompiledCode(g_pLLVMVars)) ok = false;
    GiveGlobalStructItsPrototype();
    g_NewObjGCgen = generation;
    if (!ok) {
        ForgetOwnTables();
        CTagManager::Clean();
        CLangMan::Clean();
    }
    return ok;
}

// ---------------------------------------------------------------- own chunks

bool STRG_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    const int64_t count = CountedList(chunk, length, "STRG");
    if (count < 0) return false;
    uint32_t* offsets = reinterpret_cast<uint32_t*>(chunk + 4);
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at == 0) continue;
        const uint8_t* head = DataRange(base, g_nWADSize, at, 4);
        if (head == nullptr || DataString(base, g_nWADSize, uint64_t(at) + 4) == nullptr) {
            GameData_Error("chunk \"STRG\": string %lld lies outside the file", (long long)i);
            return false;
        }
    }
    g_ppQFString = offsets;
    g_QFStringCount = int32_t(count);
    return true;
}

const char* GameData_String(int32_t index)
{
    if (g_ppQFString == nullptr || index < 0 || index >= g_QFStringCount) return nullptr;
    const uint32_t at = ReadU32(reinterpret_cast<const uint8_t*>(g_ppQFString + index));
    if (at == 0) return nullptr;
    return DataString(g_pWADBaseAddress, g_nWADSize, uint64_t(at) + 4);
}

bool TWEN_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    const int64_t count = CountedList(chunk, length, "TWEN");
    if (count < 0) return false;
    g_numGameEndScripts = int32_t(count);
    g_pGameEndScripts = reinterpret_cast<int32_t*>(chunk + 4);
    return true;
}

bool FEAT_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    const int64_t count = CountedList(chunk, length, "FEAT");
    if (count < 0) return false;
    const char** names = static_cast<const char**>(
        MemoryManager::Alloc(size_t(count > 0 ? count : 1) * sizeof(char*), __FILE__, __LINE__, true));
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        names[i] = at == 0 ? nullptr : DataString(base, g_nWADSize, at);
        if (at != 0 && names[i] == nullptr) {
            MemoryManager::Free(names);
            GameData_Error("chunk \"FEAT\": feature %lld's name lies outside the file", (long long)i);
            return false;
        }
    }
    MemoryManager::Free(g_ppFeatureFlags);
    g_ppFeatureFlags = names;
    g_numFeatureFlags = int32_t(count);
    return true;
}

bool IsFeatureEnabled(const char* name)
{
    if (name == nullptr) return false;
    for (int32_t i = 0; i < g_numFeatureFlags; ++i)
        if (g_ppFeatureFlags[i] != nullptr && std::strcmp(g_ppFeatureFlags[i], name) == 0) return true;
    return false;
}

bool TPAG_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    const int64_t count = CountedList(chunk, length, "TPAG");
    if (count < 0) return false;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at != 0 && DataRange(base, g_nWADSize, at, sizeof(QFTPageEntry)) == nullptr) {
            GameData_Error("chunk \"TPAG\": page entry %lld lies outside the file", (long long)i);
            return false;
        }
    }
    g_pTexturePageChunk = chunk;
    s_texturePageLength = length;
    return true;
}

bool Texture_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    constexpr uint32_t kRecordSize = 28;
    constexpr uint64_t kTextureBytes = 256;       // a texture table entry and its texture record
    // The count is signed: 0 or less makes no textures, and the load goes on.
    const bool none = length >= 4 && int32_t(ReadU32(chunk)) <= 0;
    const int64_t count = none ? 0 : CountedList(chunk, length, "TXTR");
    if (count < 0) return false;
    // Each slot makes a texture of its own from its record: one record named twice is refused.
    ChunkBudget budget("TXTR", length);
    if (!budget.Distinct(chunk + 4, uint32_t(count), "texture") || !budget.Make(uint64_t(count) * kTextureBytes))
        return false;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        const uint8_t* record = DataRange(base, g_nWADSize, at, kRecordSize);
        if (at == 0 || record == nullptr) {
            GameData_Error("chunk \"TXTR\": texture %lld's record lies outside the file", (long long)i);
            return false;
        }
        const uint32_t dataAt = ReadU32(record + 24);
        if (dataAt != 0 && DataRange(base, g_nWADSize, dataAt, ReadU32(record + 8)) == nullptr) {
            GameData_Error("chunk \"TXTR\": texture %lld's image data lies outside the file", (long long)i);
            return false;
        }
    }

    MemoryManager::Free(g_QFTextures);
    g_QFTextures = nullptr;
    g_NumQFTextures = 0;
    if (count > 0) {
        g_QFTextures = static_cast<int32_t*>(MemoryManager::Alloc(size_t(count) * 4, __FILE__, __LINE__, true));
        g_NumQFTextures = int32_t(count);
    }
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = base + ReadU32(chunk + 4 + 4 * i);
        const uint32_t flags = ReadU32(record);
        const uint32_t mips = ReadU32(record + 4);
        const uint32_t dataLength = ReadU32(record + 8);
        int16_t width, height;
        int32_t indexInGroup;
        std::memcpy(&width, record + 12, 2);
        std::memcpy(&height, record + 16, 2);
        std::memcpy(&indexInGroup, record + 20, 4);
        const uint32_t dataAt = ReadU32(record + 24);
        const int32_t id = GR_Texture_Create(QFPATCH2(dataAt, base), dataLength, false, (flags & 1) != 0);
        g_QFTextures[i] = id;
        RTexture* texture = GR_Texture_Get_NoLoad(id);
        if (texture == nullptr) continue;
        texture->dataIndex = int32_t(i);
        texture->indexInGroup = indexInGroup;
        texture->mipCount = int32_t(mips);
        if (texture->pTexture != nullptr && mips != 0) {
            texture->pTexture->mipLevels = int32_t(mips);
            texture->pTexture->flags |= kTextureWantsMips;
        }
        if (texture->pTexture == nullptr) {
            texture->width = width;
            texture->height = height;
            texture->textureWidth = width;
            texture->textureHeight = height;
            // A side of 0 would make the texel size infinite and every texture coordinate
            // drawn from it NaN (0 x infinity): 0 instead, so coordinates stay 0.
            texture->texelW = width != 0 ? 1.0f / float(width) : 0.0f;
            texture->texelH = height != 0 ? 1.0f / float(height) : 0.0f;
        }
    }

    if (g_pTexturePageChunk != nullptr) {
        // Checked again: loaders between the two chunks patch the image.
        const uint32_t pages = ReadU32(g_pTexturePageChunk);
        if (uint64_t(pages) * 4 > uint64_t(s_texturePageLength) - 4) {
            GameData_Error("chunk \"TPAG\" was overwritten before the textures were loaded");
            return false;
        }
        for (uint32_t p = 0; p < pages; ++p) {
            const uint32_t at = ReadU32(g_pTexturePageChunk + 4 + 4 * size_t(p));
            if (at == 0) continue;
            if (DataRange(base, g_nWADSize, at, sizeof(QFTPageEntry)) == nullptr) {
                GameData_Error("chunk \"TPAG\": page entry %u lies outside the file", p);
                return false;
            }
            // Entries need not be aligned: the index is read and written bytewise.
            uint8_t* index = base + at + offsetof(QFTPageEntry, tp);
            int16_t tp;
            std::memcpy(&tp, index, 2);
            if (tp >= 0 && tp < count) {
                tp = int16_t(g_QFTextures[tp]);
            } else {
                // Left as it stands it would name an unrelated texture id.
                dbg_csol->Output("what!!!!\n");
                dbg_csol->Output("texture page %u names texture %d, which the file does not have: drawn with the "
                                 "fallback texture\n", p, int(tp));
                tp = -1;
            }
            std::memcpy(index, &tp, 2);
        }
    }
    TextureGroupInfo_RemapIndices();
    TextureGroupInfo_UpdateTextureGroupIDs();
    return true;
}

// ---------------------------------------------------------------- debug file

void DebugInfo_Load(uint8_t* chunk, uint32_t length)
{
    // n record indices by code index, then m record offsets; kept as one table of
    // offsets by code index.
    const uint32_t n = ReadU32(chunk);
    if (uint64_t(n) * 4 + 8 > length) return;
    const uint32_t m = ReadU32(chunk + 4 + 4 * uint64_t(n));
    if (uint64_t(n) * 4 + 8 + uint64_t(m) * 4 > length) return;
    // Resolve in place: the index word becomes the record's offset (0 when the index
    // names no record).
    uint32_t* indices = reinterpret_cast<uint32_t*>(chunk + 4);
    const uint8_t* records = chunk + 8 + 4 * uint64_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t index;
        std::memcpy(&index, &indices[i], 4);
        const uint32_t offset = (index >= 0 && uint32_t(index) < m) ? ReadU32(records + 4 * uint64_t(index)) : 0;
        std::memcpy(&indices[i], &offset, 4);
    }
    g_ppDebugInfo = indices;
    g_nDebugInfo = int32_t(n);
}

void DebugInstNames_Load(uint8_t* chunk, uint32_t length)
{
    const uint32_t n = ReadU32(chunk);
    if (uint64_t(n) * 4 + 4 > length) return;
    g_pDebugInstNames = reinterpret_cast<uint32_t*>(chunk + 4);
    g_nDebugInstNames = int32_t(n);
}

void DebugScript_Load(uint8_t* chunk, uint32_t length)
{
    const uint32_t n = ReadU32(chunk);
    if (uint64_t(n) * 4 + 4 > length) return;
    g_ppDebugScript = reinterpret_cast<uint32_t*>(chunk + 4);
    g_nDebugScript = int32_t(n);
}

bool LoadDebugInfo(uint8_t* data, uint32_t size)
{
    g_pDEBUGBaseAddress = data;
    g_nDEBUGSize = size;
    g_ppDebugInfo = nullptr;
    g_nDebugInfo = 0;
    g_ppDebugScript = nullptr;
    g_nDebugScript = 0;
    g_pDebugInstNames = nullptr;
    g_nDebugInstNames = 0;
    if (data == nullptr || size < 8 || uint64_t(ReadU32(data + 4)) + 8 != size) return true;

    uint64_t at = kContainerHead;
    while (at < size) {
        if (uint64_t(size) - at < kChunkHead) break;
        const uint32_t tag = ReadU32(data + at);
        const uint32_t length = ReadU32(data + at + 4);
        if (length % 4 != 0 || uint64_t(length) > uint64_t(size) - at - kChunkHead) {
            dbg_csol->Output("debug file: chunk \"%s\" is damaged; the debug file is not used\n", TagText(tag).c_str());
            LoadDebugInfo(nullptr, 0);
            return false;
        }
        uint8_t* chunk = data + at + kChunkHead;
        at += kChunkHead + length;
        init_csol->Output("Process Chunk: %s   %d\n", TagText(tag).c_str(), int(length));
        if (length == 0) continue;
        if (tag == ChunkTag("DBGI")) DebugInfo_Load(chunk, length);
        else if (tag == ChunkTag("INST")) DebugInstNames_Load(chunk, length);
        else if (tag == ChunkTag("SCPT")) DebugScript_Load(chunk, length);
    }
    return true;
}

void FINALIZE_Runner_Form()
{
    ForgetOwnTables();
    Path_Quit();
    TimeLine_Quit();
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    g_pWADEndAddress = nullptr;
    FreeLinkRecord();
    LoadDebugInfo(nullptr, 0);
    MemoryManager::Free(g_pDebugFile);
    g_pDebugFile = nullptr;
    g_DebugFileSize = 0;
}

// The font records take the form of the header's format version.
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    return Font_LoadChunk(chunk, length, base, base == g_pWADBaseAddress ? g_nWADSize : 0, g_wadVersion);
}
