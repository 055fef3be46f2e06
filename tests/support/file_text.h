// A whole file read as text, for tests that check what was written; empty when the
// file cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
