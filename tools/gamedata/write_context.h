// What the chunk writers share while one file is written: the game, the builder, the
// name-to-index tables, the code table, the texture pages with their page entries and
// the instance ids. PrepareContext fills it (checking every name the game uses); then
// each chunk writer emits its chunk and leaves labels for what other chunks point at.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gamedata/binary_builder.h"
#include "gamedata/game_data.h"

namespace gamedata {

struct PageEntry {                                // one region of a texture page
    int x = 0, y = 0, width = 0, height = 0;
    int texture = 0;                              // index in the texture list
    Label label = kNone;
};

struct TexturePage {
    Image image;
    int group = 0;
    int indexInGroup = 0;
};

struct GroupMembers {
    std::vector<int> textures, sprites, fonts, tilesets;
};

using NameIndex = std::map<std::string, int>;

struct WriteContext {
    const Game& game;
    BinaryBuilder& out;

    NameIndex sprites, backgrounds, fonts, sounds, objects, rooms, scripts, timelines, shaders, groups;

    std::vector<std::string> code;                // code id -> compiled function name
    std::map<std::string, int> codeIds;

    std::vector<TexturePage> pages;
    std::vector<PageEntry> entries;
    std::vector<std::vector<int>> spriteFrameEntries;  // sprite -> frame -> entry index
    std::vector<int> backgroundEntries, fontEntries, embeddedEntries;
    std::vector<Image> tilesetImages;             // each background laid out with borders
    std::vector<int> tilesetColumns, tilesetTiles;     // per background: tiles per row, tile count
    std::vector<GroupMembers> groupMembers;

    std::vector<std::vector<int>> instanceIds;    // room -> instance -> id
    int highestInstanceId = kFirstInstanceId - 1;
    std::vector<std::vector<int>> layerIds;       // room -> layer -> id

    Label headerCrc = kNone;                      // where the header keeps the file's CRC

    WriteContext(const Game& g, BinaryBuilder& b) : game(g), out(b) {}

    // The manifest's JSON path of an entry, as the manifest reader names it:
    // "game.json.rooms[2] "rm_race"" (without the file when the game was made in code).
    std::string Path(const std::string& tail) const { return game.source.empty() ? tail : game.source + "." + tail; }
    static std::string Entry(const char* list, size_t index, const std::string& name)
    {
        return std::string(list) + "[" + std::to_string(index) + "] \"" + name + "\"";
    }

    // Index of a named asset; -1 for an empty name; throws Error naming `where` and the
    // kind of asset for an unknown one.
    int Find(const NameIndex& table, const std::string& name, const char* kind, const std::string& where) const;
    int CodeId(const std::string& name) const;    // -1 for an empty name
};

void PrepareContext(WriteContext& context);

// Chunk writers, each emitting one whole chunk (tag, length, body, padding).
void WriteHeaderChunk(WriteContext& context);     // GEN8
void WriteOptionsChunk(WriteContext& context);    // OPTN
void WriteLanguageChunk(WriteContext& context);   // LANG
void WriteExtensionChunk(WriteContext& context);  // EXTN
void WriteSoundChunk(WriteContext& context);      // SOND
void WriteAudioGroupChunk(WriteContext& context); // AGRP
void WriteAudioDataChunk(WriteContext& context);  // AUDO
void WriteSpriteChunk(WriteContext& context);     // SPRT
void WriteTilesetChunk(WriteContext& context);    // BGND
void WriteScriptChunk(WriteContext& context);     // SCPT
void WriteGlobalScriptChunk(WriteContext& context);   // GLOB
void WriteGameEndScriptChunk(WriteContext& context);  // TWEN
void WriteShaderChunk(WriteContext& context);     // SHDR
void WriteFontChunk(WriteContext& context);       // FONT
void WriteTimelineChunk(WriteContext& context);   // TMLN
void WriteObjectChunk(WriteContext& context);     // OBJT
void WriteFeatureChunk(WriteContext& context);    // FEAT
void WriteTagChunk(WriteContext& context);        // TAGS
void WriteRoomChunk(WriteContext& context);       // ROOM
void WriteEmbeddedImageChunk(WriteContext& context);  // EMBI
void WriteTexturePageChunk(WriteContext& context);    // TPAG
void WriteTextureGroupChunk(WriteContext& context);   // TGIN
void WriteTextureChunk(WriteContext& context);    // TXTR
void WriteCodeChunk(WriteContext& context);       // CODE
void WriteVariableChunk(WriteContext& context);   // VARI
void WriteFunctionChunk(WriteContext& context);   // FUNC
void WriteStringChunk(WriteContext& context);     // STRG

// Shared by the writers: a whole chunk around a body, and the action list that an
// event or a time-line moment carries (one action naming a code id, none for -1).
template <typename Body>
void WriteChunk(BinaryBuilder& out, const char (&tag)[5], Body body)
{
    out.Raw(tag, 4);
    const size_t lengthAt = out.Position();
    out.U32(0);
    body();
    out.Align(4);
    out.PatchU32(lengthAt, static_cast<uint32_t>(out.Position() - lengthAt - 4));
}

// A count, that many record offsets, then the records, each written by
// writeRecord(index).
template <typename WriteRecord>
void WriteRecordList(BinaryBuilder& out, size_t count, WriteRecord writeRecord)
{
    out.U32(static_cast<uint32_t>(count));
    std::vector<Label> records;
    for (size_t i = 0; i < count; i++) {
        records.push_back(out.NewLabel());
        out.Ref(records.back());
    }
    for (size_t i = 0; i < count; i++) {
        out.Place(records[i]);
        writeRecord(i);
    }
}

// The layer block of one room (kept apart from the room records for its size).
void WriteRoomLayers(WriteContext& context, size_t room);

constexpr int kActionRecordBytes = 36;            // the code index is its last word
void WriteActionList(BinaryBuilder& out, int codeId);

}  // namespace gamedata
