// The game-data listing (`gamedata dump`) of outside bytes: every offset and count is
// checked against the file, anything outside it is an Error, and the listing stays
// within a few times the file's size however often its tables repeat a record.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "gamedata/error.h"
#include "gamedata/game_data_dump.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    fuzz::MemoryBudget budget(size);
    const std::vector<uint8_t> file(data, data + size);
    try {
        const std::string listing = gamedata::DumpGameData(file);
        fuzz::Check(!listing.empty(), "a listing names the file");
    } catch (const gamedata::Error& error) {
        fuzz::Check(error.what()[0] != '\0', "a refusal says why");
    }
    return 0;
}
