// The runner's ten-place high-score table and its file "hiscore.dat" in the save area.
//
// File (little-endian): "HISC", u32 size of the whole file, then places 1 to 10, each
// an s32 name length L, L name bytes, 0xF0 padding up to a multiple of 4, s32 score.
// The file is read on first use and written back at quit when the table changed. A
// file without the magic or shorter than its size field says is not read; otherwise the
// records are read in order until the first one that is unreadable (a name length
// outside 0 to 256) or cut by the end of the file, and the places from there keep their
// values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HIGHSCORE_PLACES = 10;
constexpr int32_t HIGHSCORE_NAME_MAX = 256;       // bytes of a name the file holds
extern const char* const HighScore_Nobody;        // "<nobody>"
extern const char* const g_pHiScoreFilename;      // "hiscore.dat"
extern bool g_HighScore_Changed;                  // the table differs from the file
extern int32_t newind;                            // place, from 0, of the last entry added

void INITIALIZE_Score();                          // the table cleared
void FINALIZE_Score();                            // the file written when the table changed

void HighScore_Clear();                           // ten "<nobody>" places of score 0; not a change
// Places are 1 to 10; any other place has score 0 and the empty name.
int32_t HighScore_Value(int32_t place);
const char* HighScore_Name(int32_t place);
void HighScore_Add(const char* name, int32_t score);
void HighScore_Show(int32_t n);                   // nothing on this platform
void HighScore_InitLoad();                        // the file over the table

// Place accessors (1 to 10; others ignored). SetAll stores a copy, a null name as "",
// a name longer than the file can hold cut at HIGHSCORE_NAME_MAX bytes.
void GetAll(int32_t place, const char** name, int32_t* score);
const char* GetName(int32_t place);
int32_t GetScore(int32_t place);
void SetAll(int32_t place, const char* name, int32_t score);

// The file's bytes of the table, and the table from such bytes: false, with the table
// untouched, for a file that is not read.
std::vector<uint8_t> HighScore_Encode();
bool HighScore_Decode(const uint8_t* bytes, size_t length);
