// The container, the chunk order and the file's CRC.
#include "gamedata/game_data_writer.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>

#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

using ChunkWriter = void (*)(WriteContext&);

// WriteGameData calls these from first to last, so a chunk's place in this table is its place in
// the file; a writer can also use what earlier ones left in the shared WriteContext.
constexpr ChunkWriter kChunkOrder[] = {
    WriteHeaderChunk,       WriteOptionsChunk,       WriteLanguageChunk,     WriteExtensionChunk,
    WriteSoundChunk,        WriteAudioGroupChunk,    WriteSpriteChunk,       WriteTilesetChunk,
    WriteScriptChunk,       WriteGlobalScriptChunk,  WriteGameEndScriptChunk, WriteShaderChunk,
    WriteFontChunk,         WriteTimelineChunk,      WriteObjectChunk,       WriteFeatureChunk,
    WriteTagChunk,          WriteRoomChunk,          WriteEmbeddedImageChunk, WriteTexturePageChunk,
    WriteTextureGroupChunk, WriteTextureChunk,       WriteCodeChunk,         WriteVariableChunk,
    WriteFunctionChunk,     WriteAudioDataChunk,     WriteStringChunk,
};

}  // namespace

std::vector<uint8_t> WriteGameData(const Game& game)
{
    BinaryBuilder out;
    WriteContext context(game, out);
    PrepareContext(context);
    out.Raw("FORM", 4);
    // Placeholder for the container length, patched at offset 4 once the last chunk is written:
    // the total less the 8 head bytes, so a 1000-byte file stores 992.
    out.U32(0);
    for (ChunkWriter write : kChunkOrder) {
        write(context);
    }
    out.PatchU32(4, static_cast<uint32_t>(out.Position() - 8));
    out.Finish();
    std::vector<uint8_t> bytes = out.Bytes();
    // The CRC is taken over the whole file with its own field still 0.
    const uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
    // WriteHeaderChunk stores and places this label, so its offset can be asked for only after the
    // loop has run.
    const uint32_t at = out.Offset(context.headerCrc);
    // Lowest byte first whatever the host's order: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; i++) {
        bytes[at + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return bytes;
}

void WriteGameFile(const Game& game, const std::string& path)
{
    const std::vector<uint8_t> bytes = WriteGameData(game);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk shows up in the stream state tested next
        // rather than being lost in the destructor.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw Error("cannot write \"" + temporary + "\"");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Error("cannot rename \"" + temporary + "\" to \"" + path + "\"");
    }
}

}  // namespace gamedata
