/*
 * Serves scripts from a score table that is loaded lazily. Adding, reading and drawing go through
 * EnsureLoaded before they touch the table, and one flag records that this has happened. Clearing
 * sets the same flag, so a later call does not load the stored scores over the emptied table.
 */
#include "builtins/highscores.h"

#include <cstdio>

#include "builtins/string_steps.h"
#include "draw/text_draw.h"
#include "runner/run_score.h"
#include "script/builtin_args.h"

bool g_HighScoreSystemInitialised = false;

namespace {

void EnsureLoaded()
{
    // The flag is process-wide, so the load runs once however many built-ins are called.
    if (g_HighScoreSystemInitialised) return;
    HighScore_InitLoad();
    g_HighScoreSystemInitialised = true;
}

}  // namespace

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    HighScore_Clear();
    g_HighScoreSystemInitialised = true;
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* name = QFGetString(a.get(), 0);
    const int32_t score = QFGetInt32(a.get(), 1);
    EnsureLoaded();
    HighScore_Add(name, score);
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t place = QFGetInt32(a.get(), 0);
    EnsureLoaded();
    FREE_RValue(&result);
    SetReal(&result, HighScore_Value(place));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t place = QFGetInt32(a.get(), 0);
    EnsureLoaded();
    SetTextResult(result, HighScore_Name(place));
}

void DrawHighscoreRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, HighscoreTextDraw draw, HighscoreTextWidth width)
{
    // Whole pixels, rounded towards zero: y1 = 10 and y2 = 215 give 205 / 10 = 20, so rows start
    // at 10, 30, 50. A y2 above y1 makes the step negative and the rows climb.
    const int32_t step = (y2 - y1) / 10;
    int32_t y = y1;
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
        // Room for the longest 32-bit number, "-2147483648", which takes 12 bytes with its
        // terminator.
        char score[16];
        snprintf(score, sizeof score, "%d", HighScore_Value(place));
        draw(float(x1), float(y), HighScore_Name(place), -1, -1);
        draw(float(x2 - width(score, -1, -1, 0.0f)), float(y), score, -1, -1);
        y += step;
    }
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const int32_t x1 = QFGetInt32(a.get(), 0), y1 = QFGetInt32(a.get(), 1);
    const int32_t x2 = QFGetInt32(a.get(), 2), y2 = QFGetInt32(a.get(), 3);
    EnsureLoaded();
    DrawHighscoreRows(x1, y1, x2, y2, GR_Text_Draw, GR_Text_Width);
}
