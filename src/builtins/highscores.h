// The high-score built-ins over the runner's table (runner/run_score.h), which they
// load from its file on their first use; highscore_clear never loads it.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

#define TW_HIGHSCORE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_HIGHSCORE_BUILTIN(F_HighscoreClear);
TW_HIGHSCORE_BUILTIN(F_HighscoreAdd);
TW_HIGHSCORE_BUILTIN(F_HighscoreValue);
TW_HIGHSCORE_BUILTIN(F_HighscoreName);
TW_HIGHSCORE_BUILTIN(F_DrawHighscore);

extern bool g_HighScoreSystemInitialised;         // the table was loaded or cleared once

// The rows of draw_highscore: names from (x1, y1) down, scores ending at x2, rows
// (y2 - y1) / 10 apart. The text calls are the drawing's unless given.
using HighscoreTextDraw = void (*)(float x, float y, const char* text, int separation, int wrapWidth);
using HighscoreTextWidth = int (*)(const char* text, int separation, int wrapWidth, float spacing);
void DrawHighscoreRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HighscoreTextDraw draw, HighscoreTextWidth width);
