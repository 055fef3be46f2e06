// Reading the loaded game data: the image itself, the bounds-checked reads every chunk
// loader makes, chunk tags, the refusal of a damaged chunk, the budget every loader keeps
// to, and the record of a chunk kept as it stands. Every loader in every layer reads through
// this module; the runner, which loads the file, sets the image here and runs the walks.
//
// Relies on the debug console for refusals. The image is never freed while loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------- the image

extern uint8_t* g_pWADBaseAddress;                // the loaded game data; chunk offsets are relative to it
extern uint32_t g_nWADSize;                       // its length in bytes
extern int32_t g_IDE_Version;                     // the version of the IDE that made it (its header); 3 until known
// Whether the pointer lies inside the loaded game data, both ends included.
bool MemoryInWad(const void* pointer);

// ---------------------------------------------------------------- reads

// Bounds-checked reads of loaded data, a block [base, base + size): every offset and
// count read from a file goes through these before it is trusted. The size is wide:
// audio group files and other outside files may pass 4 GiB. While a chunk loads, the
// bytes these give are charged to its account (ChunkBudget below): past the account's
// budget they give null, as for bytes outside the block.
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
// An offset field resolved against the file base: null for 0 (none). The loaders check
// the bytes behind it with DataRange first.
inline uint8_t* QFPATCH2(uint32_t offset, uint8_t* base) { return offset != 0 ? base + offset : nullptr; }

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

// ---------------------------------------------------------------- budgets

// What one chunk may cost its loader: the memory it makes, and the bytes it reads
// (records visited, texts scanned), each at most a fixed multiple of the chunk's own
// length plus a constant. Without it, slots of an offset list that all name one record,
// or one long text, make a small chunk cost memory and time with the square of its size.
constexpr uint64_t kChunkMemoryPerByte = 16;
constexpr uint64_t kChunkMemoryAllowance = uint64_t(1) << 20;
constexpr uint64_t kChunkReadsPerByte = 64;
constexpr uint64_t kChunkReadsAllowance = uint64_t(4) << 20;
constexpr uint64_t ChunkMemoryLimit(uint64_t length) { return kChunkMemoryPerByte * length + kChunkMemoryAllowance; }
constexpr uint64_t ChunkReadLimit(uint64_t length) { return kChunkReadsPerByte * length + kChunkReadsAllowance; }

// One loader's account of one chunk. Past either limit it refuses the chunk through
// GameData_Error (once, naming the chunk) and every later charge fails too, so the
// loader stops and frees what it made, as for any other damage. While it lives it is
// the thread's current account: the readers a loader calls (a room's layers, a font's
// glyphs) charge the chunk that named them.
class ChunkBudget {
public:
    ChunkBudget(const char* tag, uint64_t length);
    ~ChunkBudget();
    ChunkBudget(const ChunkBudget&) = delete;
    ChunkBudget& operator=(const ChunkBudget&) = delete;

    static ChunkBudget* Current();                // the innermost living account; null when none

    bool Make(uint64_t bytes);                    // memory about to be made; false past the budget
    bool Read(uint64_t bytes);                    // bytes about to be read; false past the budget
    // DataRange and DataString with their bytes charged as read; null when outside the
    // block or past the budget. A text is never scanned further than the budget left.
    const uint8_t* Range(const uint8_t* base, size_t size, uint64_t offset, uint64_t length);
    const char* Text(const uint8_t* base, size_t size, uint64_t offset);
    // Refuses the chunk when two of the count offsets at slots name one record (a whole
    // thing built per slot from a few bytes); slots of 0 name none. what names a slot's
    // thing in the message ("sprite", "room").
    bool Distinct(const uint8_t* slots, uint32_t count, const char* what);

    bool Over() const { return m_over; }          // refused: every later charge fails
    uint64_t Made() const { return m_made; }      // memory charged so far, bytes
    uint64_t Visited() const { return m_read; }   // reads charged so far, bytes

private:
    bool Refuse(const char* what, uint64_t limit);

    const char* m_tag;                            // four characters, for messages
    uint64_t m_length;                            // the chunk's bytes
    uint64_t m_made = 0;
    uint64_t m_read = 0;
    bool m_over = false;
    ChunkBudget* m_outer;                         // the account current before this one
};

// ---------------------------------------------------------------- kept chunks

// A chunk of the loaded game data that its owner keeps as it stands, to read it again
// later (the UI layers' chunk, read afresh on a restart). The game data image outlives
// every record.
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
