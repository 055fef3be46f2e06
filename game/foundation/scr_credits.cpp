// scr_credits: the credits screen's list of lines, from credits_text.inc. The screen
// lays them out and reads their kind markers; the lines are not looked up through L.
#include <iterator>

#include "foundation/foundation.h"
#include "support/table_literals.h"

namespace {

GameVar v_credits_lines{"credits_lines"};

#include "foundation/credits_text.inc"

}  // namespace

// A new array of the lines on every call.
QFRValue& tws_Script_credits_lines(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_credits_lines", 1);
    QFRValue lines[std::size(kCreditsLines)];
    for (size_t i = 0; i < std::size(kCreditsLines); ++i) lines[i] = Str(kCreditsLines[i]);
    result = ConstantArray(self, lines);
    return result;
}

QFRValue& tws_GlobalScript_scr_credits(SCRIPT_PARAMS)
{
    BindGlobal(v_credits_lines, tws_Script_credits_lines);
    return result;
}
