// The high-score table and "hiscore.dat".
#include "runner/run_score.h"

#include <cstring>

#include "core/memory_manager.h"
#include "data/load_save.h"

const char* const HighScore_Nobody = "<nobody>";
const char* const g_pHiScoreFilename = "hiscore.dat";
bool g_HighScore_Changed = false;
int32_t newind = 0;

namespace {

struct Place {
    std::string name;
    int32_t score = 0;
};
Place g_hiScores[HIGHSCORE_PLACES];

constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kPad = 0xF0;

bool ValidPlace(int32_t place) { return place >= 1 && place <= HIGHSCORE_PLACES; }

// At most max bytes, not splitting a UTF-8 sequence. A longer name would be written
// whole, and the reader, which stops at a length over 256, would lose that place and
// every place after it at the next start.
std::string CutName(const char* name, size_t max)
{
    size_t n = strnlen(name, max + 1);
    if (n > max) {
        n = max;
        while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    }
    return std::string(name, n);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

void INITIALIZE_Score() { HighScore_Clear(); }

void HighScore_Clear()
{
    for (Place& p : g_hiScores) p = Place{HighScore_Nobody, 0};
}

void GetAll(int32_t place, const char** name, int32_t* score)
{
    if (name != nullptr) *name = GetName(place);
    if (score != nullptr) *score = GetScore(place);
}

const char* GetName(int32_t place) { return ValidPlace(place) ? g_hiScores[place - 1].name.c_str() : ""; }
int32_t GetScore(int32_t place) { return ValidPlace(place) ? g_hiScores[place - 1].score : 0; }

void SetAll(int32_t place, const char* name, int32_t score)
{
    if (!ValidPlace(place)) return;
    g_hiScores[place - 1] = Place{CutName(name != nullptr ? name : "", HIGHSCORE_NAME_MAX), score};
}

int32_t HighScore_Value(int32_t place) { return GetScore(place); }
const char* HighScore_Name(int32_t place) { return GetName(place); }
void HighScore_Show(int32_t) {}

void HighScore_Add(const char* name, int32_t score)
{
    int32_t p = 1;
    while (p <= HIGHSCORE_PLACES && g_hiScores[p - 1].score >= score) ++p;
    if (p > HIGHSCORE_PLACES) return;             // ties stay below the equal scores
    for (int32_t q = HIGHSCORE_PLACES; q > p; --q) g_hiScores[q - 1] = g_hiScores[q - 2];
    SetAll(p, name, score);
    newind = p - 1;
    g_HighScore_Changed = true;
}

std::vector<uint8_t> HighScore_Encode()
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, 0);
    for (const Place& p : g_hiScores) {
        const uint32_t length = uint32_t(p.name.size());
        PutU32(out, length);
        out.insert(out.end(), p.name.begin(), p.name.end());
        out.insert(out.end(), ((length + 3) & ~3u) - length, kPad);
        // Every place is written with its score, one read without a name too: the file
        // cannot tell an empty name from none (both are length 0), so a score written as
        // 0 for a nameless place would lose the score of one added under the empty name
        // at its second save.
        PutU32(out, uint32_t(p.score));
    }
    const uint32_t size = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(size >> (8 * i));
    return out;
}

bool HighScore_Decode(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < 8 || std::memcmp(bytes, kMagic, 4) != 0) return false;
    if (GetU32(bytes + 4) > length) return false;

    // The records are read as they stand, up to the end of the bytes read whatever the
    // size field says; a record cut by that end ends the reading as an unreadable
    // length does, and the places from there keep their values.
    size_t at = 8;
    for (Place& p : g_hiScores) {
        if (length - at < 4) break;
        const int32_t nameLength = int32_t(GetU32(bytes + at));
        if (nameLength < 0 || nameLength > HIGHSCORE_NAME_MAX) break;
        const size_t padded = (size_t(nameLength) + 3) & ~size_t(3);
        if (length - at - 4 < padded + 4) break;
        p.name.assign(reinterpret_cast<const char*>(bytes + at + 4), strnlen(reinterpret_cast<const char*>(bytes + at + 4), size_t(nameLength)));
        p.score = int32_t(GetU32(bytes + at + 4 + padded));
        at += 4 + padded + 4;
    }
    return true;
}

void HighScore_InitLoad()
{
    int length = 0;
    uint8_t* bytes = LoadSave::ReadSaveFile(g_pHiScoreFilename, &length);
    if (bytes != nullptr) {
        HighScore_Decode(bytes, size_t(length));
        MemoryManager::Free(bytes);
    }
    g_HighScore_Changed = false;
}

void FINALIZE_Score()
{
    if (!g_HighScore_Changed) return;
    const std::vector<uint8_t> bytes = HighScore_Encode();
    // Written whole or not at all: a failed write keeps the old file, without a message.
    LoadSave::WriteFileQuietly(g_pHiScoreFilename, bytes.data(), int(bytes.size()));
    g_HighScore_Changed = false;
}
