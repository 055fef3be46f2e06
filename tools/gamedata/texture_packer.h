// Packs rectangles onto texture pages: shelves filled tallest first, a one-pixel gap
// between neighbours so that filtering never samples a neighbour, pages no larger than
// the given side and trimmed to powers of two around what they hold.
#pragma once

#include <string>
#include <vector>

namespace gamedata {

struct PackItem {
    int width = 0, height = 0;
    std::string what;                             // names the item in errors
};

struct Placement {
    int page = 0;
    int x = 0, y = 0;
};

struct PageSize {
    int width = 1, height = 1;
};

struct Packing {
    std::vector<Placement> placements;            // one per item, in item order
    std::vector<PageSize> pages;
};

constexpr int kPackGap = 1;

// Throws Error naming an item larger than maxSide.
Packing PackRectangles(const std::vector<PackItem>& items, int maxSide);

// The smallest power of two not below value (1 for values below 1).
int PowerOfTwoAtLeast(int value);

}  // namespace gamedata
