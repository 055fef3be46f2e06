// The race's expected figures, computed outside the runtime and kept in
// tests/data/game/race_traces.txt.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "support/suite_paths.h"

// The lines of race_traces.txt (tests/data/game/make_race_traces.py) that start with
// name, as key -> value maps.
inline std::vector<std::map<std::string, std::string>> Traces(const std::string& name)
{
    std::vector<std::map<std::string, std::string>> rows;
    std::ifstream in(std::string(TW_TEST_DATA) + "/game/race_traces.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != name) continue;
        std::map<std::string, std::string> row;
        for (std::string word; words >> word;) row[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
        rows.push_back(row);
    }
    return rows;
}
