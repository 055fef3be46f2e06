// The high-score file's reader on arbitrary bytes: an accepted table must be written
// back in a form that reads again to the same table and the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/run_score.h"
#include "support/harness.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    INITIALIZE_Score();
    std::string why;
    if (!HighScore_Decode(data, size, &why)) {
        if (why.empty()) abort();
        return 0;
    }
    const std::vector<uint8_t> written = HighScore_Encode();
    INITIALIZE_Score();
    if (!HighScore_Decode(written.data(), written.size(), &why)) abort();
    if (HighScore_Encode() != written) abort();
    for (int32_t p = 0; p <= HIGHSCORE_PLACES + 1; ++p) HighScore_Value(p), HighScore_Name(p);
    return 0;
}
