// A readable listing of a game data file: every chunk with its offset and size, and every
// record of the chunks this writer produces (names, sizes, offsets, counts, each room's
// views, layers and instances), for people checking a file and for tests. The reader
// checks every offset and count against the file and throws Error for anything outside
// it. Record layouts are read in the writer's format version; chunks of a file in another
// version are listed by tag and size only. A record that several table entries point at is
// listed once and referred to after that, texts and lists are cut at about a kilobyte, and
// a listing that would pass eight times the file's size (plus 256 KB) is an Error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

std::string DumpGameData(const std::vector<uint8_t>& file);

std::vector<uint8_t> ReadWholeFile(const std::string& path);  // throws Error

}  // namespace gamedata
