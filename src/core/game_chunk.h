// Reading the loaded game data: the image itself, the bounds-checked reads every
// chunk loader makes, chunk tags, the refusal of a damaged chunk, and the record of a
// chunk kept as it stands. Every loader in every layer reads through this module; the
// runner, which loads the file, sets the image here and runs the walks.
//
// Relies on the debug console for refusals. The image is never freed while loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------- the image

extern uint8_t* g_pWADBaseAddress;                // the loaded game data; chunk offsets are relative to it
extern uint32_t g_nWADSize;                       // its length in bytes
// Whether the pointer lies inside the loaded game data.
bool MemoryInWad(const void* pointer);

// ---------------------------------------------------------------- reads

// Bounds-checked reads of loaded data, a block [base, base + size): every offset and
// count read from a file goes through these before it is trusted. The size is wide:
// audio group files and other outside files may pass 4 GiB.
inline uint32_t ReadU32(const uint8_t* p)         // unaligned, little-endian host
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
// The bytes [offset, offset + length) of the block; null when they do not all lie in it.
const uint8_t* DataRange(const uint8_t* base, size_t size, uint64_t offset, uint64_t length);
// The text at offset, terminated inside the block; null otherwise.
const char* DataString(const uint8_t* base, size_t size, uint64_t offset);

// A chunk tag as the walk compares it: the four characters as a little-endian word.
constexpr uint32_t ChunkTag(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}

// ---------------------------------------------------------------- refusals

// Refuses the file: writes "Error on load" and the message, which names the chunk, on
// the debug console and marks the walk failed. The walk goes on to its end.
void GameData_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Marks the walk failed without a console line (the caller wrote its own); the
// message is kept when it is the walk's first.
void GameData_Refuse(const char* message);
bool GameData_Refused();                          // since the last clear
// The first refusal's message of the latest walk; empty when none.
const char* GameData_LastError();
void GameData_ClearError();                       // at a walk's start, or before a loader is run on its own

// ---------------------------------------------------------------- kept chunks

// A chunk of the loaded game data that its owner keeps as it stands: the loader of a
// subsystem that is not built yet records where its chunk lies, so that the later
// loader can read it from there. The game data image outlives every record.
struct GameDataChunk {
    const uint8_t* data = nullptr;                // into the game data image; null: not met
    uint32_t length = 0;                          // bytes

    bool Record(const uint8_t* chunk, uint32_t size)
    {
        data = chunk;
        length = size;
        return true;
    }
    void Forget() { data = nullptr, length = 0; }
};
