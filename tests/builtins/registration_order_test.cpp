// The built-in table as start-up fills it: every area's rows in the order and with the
// argument counts of the listing in tests/data/builtins/registration_rows.txt, so that
// the ids compiled code and the debugger see never drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "platform/builtin_registration.h"
#include "script/code_function.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

struct ListedArea {
    std::string text;                             // the area's start-up text
    std::string after;                            // the row right before its first; empty: any
    bool unordered = false;                       // its rows stand together in any order
    std::vector<std::pair<std::string, std::string>> rows;   // name, count ("any": not fixed)
};

// "area TEXT" opens an area, "after NAME" names the row before it, "unordered" lets its
// rows come in any order; each other line is a row: name and argument count.
std::vector<ListedArea> ReadListing()
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/builtins/registration_rows.txt");
    std::vector<ListedArea> areas;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (first == "area") areas.push_back({second, "", false, {}});
        else if (first == "after" && !areas.empty()) areas.back().after = second;
        else if (first == "unordered" && !areas.empty()) areas.back().unordered = true;
        else if (!areas.empty()) areas.back().rows.emplace_back(first, second);
    }
    return areas;
}

struct TableRow {
    std::string name;
    int count;
};

std::vector<TableRow> RegisteredRows()
{
    FINALIZE_Code_Function();
    {
        OutputCapture quiet;
        InitTWSFunctions();
    }
    std::vector<TableRow> rows;
    for (int i = 0; i < the_numb; ++i) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int count = -100;
        Code_Function_GET_the_function(i, &name, &routine, &count);
        rows.push_back({name != nullptr ? name : "<none>", count});
    }
    return rows;
}

// Each listed area's rows stand together, in the listed order (or as one block, for an
// unordered area) with the listed counts, right after the row the listing names; the
// areas come in the listed order.
TEST(RegistrationOrder, EveryListedAreaRegistersItsRowsInOrder)
{
    const std::vector<ListedArea> listing = ReadListing();
    const std::vector<TableRow> table = RegisteredRows();
    ASSERT_FALSE(listing.empty());
    size_t previousEnd = 0;
    for (const ListedArea& area : listing) {
        SCOPED_TRACE(area.text);
        ASSERT_FALSE(area.rows.empty());
        size_t first = 0;
        if (area.unordered) {
            first = table.size();
            for (const auto& row : area.rows)
                for (size_t id = previousEnd; id < table.size(); ++id)
                    if (table[id].name == row.first) first = std::min(first, id);
        } else {
            while (first < table.size() && table[first].name != area.rows[0].first) ++first;
        }
        ASSERT_LT(first, table.size()) << area.rows[0].first << " is not registered";
        EXPECT_GE(first, previousEnd) << "the area comes before the one listed ahead of it";
        if (!area.after.empty()) {
            EXPECT_EQ(first > 0 ? table[first - 1].name : "<none>", area.after) << "the row before the area";
        }
        std::string differences;
        if (area.unordered) {
            // The block the area's rows should fill holds each listed row once.
            std::map<std::string, std::string> listed(area.rows.begin(), area.rows.end());
            for (size_t id = first; id < std::min(table.size(), first + area.rows.size()); ++id) {
                const auto row = listed.find(table[id].name);
                const std::string count = std::to_string(table[id].count);
                if (row == listed.end()) differences += "id " + std::to_string(id) + ": " + table[id].name + " is not listed\n";
                else if (row->second != "any" && row->second != count)
                    differences += table[id].name + " takes " + count + ", listed " + row->second + "\n";
                if (row != listed.end()) listed.erase(row);
            }
            for (const auto& [name, count] : listed) differences += name + " is not in the area's block\n";
        }
        for (size_t k = 0; k < area.rows.size() && !area.unordered; ++k) {
            const auto& [name, count] = area.rows[k];
            const size_t id = first + k;
            const std::string got =
                id < table.size() ? table[id].name + " " + std::to_string(table[id].count) : "<no row>";
            if (id < table.size() && table[id].name == name && (count == "any" || count == std::to_string(table[id].count)))
                continue;
            differences += "row " + std::to_string(k) + " (id " + std::to_string(id) + "): " + got + ", listed " + name +
                           " " + count + "\n";
        }
        EXPECT_EQ(differences, "");
        previousEnd = first + area.rows.size();
    }
    FINALIZE_Code_Function();
}

// Nothing of our own is registered past the last listed area.
TEST(RegistrationOrder, NothingFollowsTheListedAreas)
{
    const std::vector<ListedArea> listing = ReadListing();
    const std::vector<TableRow> table = RegisteredRows();
    ASSERT_FALSE(listing.empty());
    const std::string last = listing.back().rows.back().first;
    size_t end = 0;
    while (end < table.size() && table[end].name != last) ++end;
    ASSERT_LT(end, table.size()) << last << " is not registered";
    std::vector<std::string> after;
    for (size_t id = end + 1; id < table.size(); ++id) after.push_back(table[id].name);
    EXPECT_EQ(after, std::vector<std::string>{});
    FINALIZE_Code_Function();
}

}  // namespace
