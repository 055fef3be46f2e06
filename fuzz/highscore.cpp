// The high-score file's reader on arbitrary bytes, with a table already in place: a
// refused file leaves the table as it was; an accepted one is written back in a form
// that reads again to the same bytes.
#include <cstdint>
#include <vector>

#include "runner/run_score.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietRuntime();
    INITIALIZE_Score();
    HighScore_Add("before", 7);
    const std::vector<uint8_t> before = HighScore_Encode();
    if (!HighScore_Decode(data, size)) {
        if (HighScore_Encode() != before) fuzz::Fail("a refused file changed the table");
        return 0;
    }
    const std::vector<uint8_t> written = HighScore_Encode();
    INITIALIZE_Score();
    if (!HighScore_Decode(written.data(), written.size())) fuzz::Fail("the written table is refused");
    if (HighScore_Encode() != written) fuzz::Fail("the written table reads back otherwise");
    for (int32_t p = -1; p <= HIGHSCORE_PLACES + 1; ++p) {
        HighScore_Value(p);
        HighScore_Name(p);
    }
    return 0;
}
