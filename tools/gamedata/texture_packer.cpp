// Shelf packing of texture-page items.
#include "gamedata/texture_packer.h"

#include <algorithm>
#include <numeric>

#include "gamedata/error.h"

namespace gamedata {

// Doubles from 1 until value is reached: 300 gives 512, 256 stays 256, and 0 or a negative value
// gives 1.
int PowerOfTwoAtLeast(int value)
{
    int p = 1;
    while (p < value) {
        p *= 2;
    }
    return p;
}

namespace {

// A horizontal strip of a page. used is the x where the next item would start, with the gap after
// the last item already added.
struct Shelf {
    int y = 0, height = 0, used = 0;
};

// nextY is where the next shelf would start, gap included. usedWidth and usedHeight are the edges
// of the items themselves, without a gap, and decide the final page size.
struct OpenPage {
    std::vector<Shelf> shelves;
    int nextY = 0;
    int usedWidth = 0, usedHeight = 0;
};

// Takes the first shelf with room, else opens a new one as tall as the item. Returns false, with
// at and the page unchanged, when neither fits.
bool PlaceOn(OpenPage& page, const PackItem& item, int maxSide, Placement& at)
{
    for (Shelf& shelf : page.shelves) {
        // The gap after the item is not tested, so an item may end exactly at the page edge: with
        // maxSide 64, a width of 31 leaves used at 32, and 32 more still fits.
        if (item.height <= shelf.height && shelf.used + item.width <= maxSide) {
            at.x = shelf.used;
            at.y = shelf.y;
            shelf.used += item.width + kPackGap;
            return true;
        }
    }
    if (page.nextY + item.height > maxSide) {
        return false;
    }
    page.shelves.push_back({page.nextY, item.height, item.width + kPackGap});
    at.x = 0;
    at.y = page.nextY;
    page.nextY += item.height + kPackGap;
    return true;
}

}  // namespace

Packing PackRectangles(const std::vector<PackItem>& items, int maxSide)
{
    // After this check an item fits on an empty page, which is why the result of the second
    // PlaceOn below can be ignored.
    for (const PackItem& item : items) {
        if (item.width < 1 || item.height < 1 || item.width > maxSide || item.height > maxSide) {
            throw Error(item.what + ": " + std::to_string(item.width) + "x" + std::to_string(item.height) +
                        " does not fit on a texture page of at most " + std::to_string(maxSide) + "x" +
                        std::to_string(maxSide));
        }
    }
    // Indices are sorted rather than items, so placements stay in item order. The stable sort
    // keeps equal sizes in input order, which makes the result repeatable.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (items[a].height != items[b].height) {
            return items[a].height > items[b].height;
        }
        return items[a].width > items[b].width;
    });

    Packing packing;
    packing.placements.resize(items.size());
    std::vector<OpenPage> pages;
    for (size_t index : order) {
        const PackItem& item = items[index];
        Placement& at = packing.placements[index];
        bool placed = false;
        for (size_t p = 0; p < pages.size() && !placed; p++) {
            placed = PlaceOn(pages[p], item, maxSide, at);
            // Also set after a failed try; the loop ends at the page that took the item, or the
            // block below overwrites the value.
            at.page = static_cast<int>(p);
        }
        if (!placed) {
            pages.emplace_back();
            PlaceOn(pages.back(), item, maxSide, at);
            at.page = static_cast<int>(pages.size() - 1);
        }
        OpenPage& page = pages[static_cast<size_t>(at.page)];
        page.usedWidth = std::max(page.usedWidth, at.x + item.width);
        page.usedHeight = std::max(page.usedHeight, at.y + item.height);
    }
    for (const OpenPage& page : pages) {
        // Rounding up cannot pass maxSide when maxSide is itself a power of two, as PrepareContext
        // demands of the page size.
        packing.pages.push_back({PowerOfTwoAtLeast(page.usedWidth), PowerOfTwoAtLeast(page.usedHeight)});
    }
    return packing;
}

}  // namespace gamedata
